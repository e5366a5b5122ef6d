/*
 * Supplies the type descriptions that let address-book structures travel inside an `XaqAny`.
 * `ValueToAny` and `AnyToValue` ask `AddressBookReflection` for them, and nearly all its
 * specializations share one template that creates, copies, compares and destroys a `T`. Each type
 * gets a single reflection object, made at first use.
 */
#include "kyr/platform/addressbook/records.h"

#include <new>

namespace kyr {
namespace {

/// A structure that travels by copy; equal as its `==` says.
template <class T>
class RecordReflection final : public Reflection {
 public:
  explicit RecordReflection(const char16_t* name) : Reflection(TypeClass::Struct, name) {}

  std::size_t getSize() const override { return sizeof(T); }
  // `object` is raw storage of at least `getSize()` bytes provided by the caller. Without a source
  // it gets a default `T`, otherwise a copy; for an `AddressBookValueList` that copy shares its
  // values with the source.
  void initObject(void* object, const void* source) const override {
    if (source == nullptr) {
      new (object) T();
    } else {
      new (object) T(*static_cast<const T*>(source));
    }
  }
  // Ends the object's life but does not free its storage, which stays with the caller.
  void deinitObject(void* object) const override { static_cast<T*>(object)->~T(); }
  bool equalObjects(const void* a, const void* b) const override {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
  }
};

// Never destroyed, like the runtime's own reflections, so that values in static objects may
// outlive the end of main.
template <class T>
const Reflection* Made(const char16_t* name) {
  // Each `T` has its own static, so `name` counts only in the first call for that type.
  static const Reflection* const reflection = new RecordReflection<T>(name);
  return reflection;
}

}  // namespace

// Texts use the runtime's own reflection, so they are the same type to `AnyToValue` as texts put
// into a value elsewhere.
template <>
const Reflection* AddressBookReflection<wum::OUString>() {
  return OUString_getReflection();
}
template <>
const Reflection* AddressBookReflection<XInterfaceRef>() {
  return Made<XInterfaceRef>(u"XInterface");
}
template <>
const Reflection* AddressBookReflection<DatabaseDriverAddressBookTableField>() {
  return Made<DatabaseDriverAddressBookTableField>(u"DatabaseDriverAddressBookTableField");
}
template <>
const Reflection* AddressBookReflection<DatabaseDriverAddressBookTableDefinition>() {
  return Made<DatabaseDriverAddressBookTableDefinition>(
      u"DatabaseDriverAddressBookTableDefinition");
}
template <>
const Reflection* AddressBookReflection<DatabaseDriverAddressBookSourceDefinition>() {
  return Made<DatabaseDriverAddressBookSourceDefinition>(
      u"DatabaseDriverAddressBookSourceDefinition");
}
template <>
const Reflection* AddressBookReflection<AddressBookPropertyParameterInfo>() {
  return Made<AddressBookPropertyParameterInfo>(u"AddressBookPropertyParameterInfo");
}
template <>
const Reflection* AddressBookReflection<AddressBookParameteredProperty>() {
  return Made<AddressBookParameteredProperty>(u"AddressBookParameteredProperty");
}
template <>
const Reflection* AddressBookReflection<AddressBookParameteredValue>() {
  return Made<AddressBookParameteredValue>(u"AddressBookParameteredValue");
}
// The registered name differs from the C++ class name.
template <>
const Reflection* AddressBookReflection<AddressBookValueList>() {
  return Made<AddressBookValueList>(u"AddressBookParameteredValues");
}
template <>
const Reflection* AddressBookReflection<AddressBookPropertyValues>() {
  return Made<AddressBookPropertyValues>(u"AddressBookPropertyValues");
}
template <>
const Reflection* AddressBookReflection<AddressBookSortInfo>() {
  return Made<AddressBookSortInfo>(u"AddressBookSortInfo");
}

}  // namespace kyr
