#pragma once

namespace kyr {

/// The run-time type of an engine class: the address of its static `CreateType`.
using KyrTypeId = void* (*)();

}  // namespace kyr

/// Declares the type-info members of a class whose type chain ends with itself.
#define KYR_DECLARE_ROOT_TYPE()                                        \
 public:                                                               \
  static void* CreateType();                                           \
  static ::kyr::KyrTypeId StaticType() { return &CreateType; }         \
  static bool IsOf(::kyr::KyrTypeId id) { return id == StaticType(); } \
  virtual ::kyr::KyrTypeId Type() const { return StaticType(); }       \
  virtual bool IsA(::kyr::KyrTypeId id) const { return IsOf(id); }

/// Declares the type-info members of a class whose `IsOf` defers to `Base`.
#define KYR_DECLARE_TYPE(Base)                                                           \
 public:                                                                                 \
  static void* CreateType();                                                             \
  static ::kyr::KyrTypeId StaticType() { return &CreateType; }                           \
  static bool IsOf(::kyr::KyrTypeId id) { return id == StaticType() || Base::IsOf(id); } \
  ::kyr::KyrTypeId Type() const override { return StaticType(); }                        \
  bool IsA(::kyr::KyrTypeId id) const override { return IsOf(id); }

/// Defines `CreateType` in one source file. Each body reads a variable of its own, so that no
/// linker folds two classes' functions into one address.
#define KYR_DEFINE_TYPE(Class)             \
  void* Class::CreateType() {              \
    static volatile const char unique = 0; \
    (void)unique;                          \
    return nullptr;                        \
  }
