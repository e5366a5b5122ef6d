#pragma once

#include <cstddef>
#include <cstdint>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The kind of a value, by the numbers that the engine tests. Numbers without an enumerator
/// are valid type classes that only a caller's own reflections use.
enum class TypeClass : std::uint16_t {
  Void = 0,       ///< no value
  Char = 1,       ///< one UTF-16 unit, `char16_t`
  Boolean = 2,    ///< `bool`
  Byte = 3,       ///< `std::uint8_t`
  Int16 = 4,      ///< `std::int16_t`
  Int32 = 6,      ///< `std::int32_t`
  Int64 = 8,      ///< `std::int64_t`
  Float = 10,     ///< IEEE single precision
  Double = 11,    ///< IEEE double precision
  String = 12,    ///< `wum::OUString`
  Struct = 17,    ///< a structure, told apart by its reflection
  Sequence = 20,  ///< a `BaseSequence`, told apart by its reflection
};

/// Describes one type to the component runtime, so that values of it can travel inside an
/// `XaqAny`: how big an object is, how to copy and destroy one and when two are equal.
///
/// A type's reflection lives as long as any value of it. Two reflections are equal when they
/// are one object or have the same type class and name; equal reflections must describe the
/// same C++ type.
class Reflection {
 public:
  Reflection(TypeClass typeClass, wum::OUString name);
  Reflection(const Reflection&) = delete;
  Reflection& operator=(const Reflection&) = delete;
  virtual ~Reflection();

  TypeClass getTypeClass() const { return typeClass_; }
  const wum::OUString& getName() const { return name_; }
  /// Whether `other` describes the same type. A null `other` describes none.
  bool equals(const Reflection* other) const;

  /// The size in bytes of one object. Objects are aligned as `operator new` aligns them.
  virtual std::size_t getSize() const = 0;
  /// Constructs an object at `object`: a copy of `source`, or a default one when `source` is
  /// null.
  virtual void initObject(void* object, const void* source) const = 0;
  /// Destroys the object at `object`, which `initObject` made.
  virtual void deinitObject(void* object) const = 0;
  /// Whether the objects at `a` and `b` hold equal values. By default only an object is equal
  /// to itself, so that values of a structure compare equal only as copies of one value.
  virtual bool equalObjects(const void* a, const void* b) const;

 protected:
  /// For types that are trivially copyable, fit 8 bytes and whose default value is all zero
  /// bytes: `XaqAny` keeps their values in place and copies them bytewise, without calling
  /// `initObject` or `deinitObject`.
  struct InPlace {};
  Reflection(TypeClass typeClass, wum::OUString name, InPlace);

 private:
  friend class XaqAny;

  TypeClass typeClass_;
  bool inPlace_ = false;
  wum::OUString name_;
};

/// The reflections of the runtime's own types. Each call gives the same object.
const Reflection* Void_getReflection();
const Reflection* Char_getReflection();
const Reflection* BOOL_getReflection();
const Reflection* BYTE_getReflection();
const Reflection* INT16_getReflection();
const Reflection* INT32_getReflection();
const Reflection* INT64_getReflection();
const Reflection* Float_getReflection();
const Reflection* Double_getReflection();
const Reflection* OUString_getReflection();
/// The calendar structures `Date`, `Time` and `DateTime` (type class 17).
const Reflection* Date_getReflection();
const Reflection* Time_getReflection();
const Reflection* DateTime_getReflection();

/// The reflection of a sequence of `element` (type class 20), nested `dimensions` deep:
/// with 2, a sequence of sequences of `element`. Its objects are `BaseSequence`s. The same
/// arguments give the same object; 0 dimensions give `element` itself. `element` must not be
/// null.
const Reflection* Xaq_getSequenceReflection(const Reflection* element, std::uint32_t dimensions);

}  // namespace kyr
