#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/platform/component/any.h"
#include "kyr/platform/component/interface.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/component/sequence.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// One column of an address-book table: which values of which property it shows. A field with
/// a value count above 1 stands for that many columns, numbered from 1 after the column name.
struct DatabaseDriverAddressBookTableField {
  wum::OUString columnName;
  wum::OUString propertyName;
  /// The parameters that the property's values must carry (a telephone's "home", "fax").
  Sequence<wum::OUString> parameters;
  std::int16_t valueCount = 1;

  friend bool operator==(const DatabaseDriverAddressBookTableField&,
                         const DatabaseDriverAddressBookTableField&) = default;
};

/// A table of a source: its name, the wildcard pattern of the schemata it draws on, its fields.
struct DatabaseDriverAddressBookTableDefinition {
  wum::OUString tableName;
  wum::OUString schemaPattern;
  Sequence<DatabaseDriverAddressBookTableField> fields;

  friend bool operator==(const DatabaseDriverAddressBookTableDefinition&,
                         const DatabaseDriverAddressBookTableDefinition&) = default;
};

/// The tables of every source whose name matches the wildcard pattern.
struct DatabaseDriverAddressBookSourceDefinition {
  wum::OUString sourcePattern;
  Sequence<DatabaseDriverAddressBookTableDefinition> tables;

  friend bool operator==(const DatabaseDriverAddressBookSourceDefinition&,
                         const DatabaseDriverAddressBookSourceDefinition&) = default;
};

/// The values with one parameter list that a property may carry.
struct AddressBookPropertyParameterInfo {
  Sequence<wum::OUString> parameters;
  std::int16_t leastValues = 0;
  std::int16_t mostValues = 0;

  friend bool operator==(const AddressBookPropertyParameterInfo&,
                         const AddressBookPropertyParameterInfo&) = default;
};

/// A property that a schema describes: how many values it may carry, of which type, and with
/// which parameter lists. No parameter infos: its values carry no parameters.
struct AddressBookParameteredProperty {
  wum::OUString name;
  std::int16_t leastValues = 0;
  std::int16_t mostValues = 0;
  /// The type of the values; never null.
  const Reflection* valueType = OUString_getReflection();
  Sequence<AddressBookPropertyParameterInfo> parameterInfos;

  friend bool operator==(const AddressBookParameteredProperty& a,
                         const AddressBookParameteredProperty& b) {
    return a.name == b.name && a.leastValues == b.leastValues && a.mostValues == b.mostValues &&
           a.valueType->equals(b.valueType) && a.parameterInfos == b.parameterInfos;
  }
};

/// One value of a property, with its parameters. A void value or an empty text is no value.
struct AddressBookParameteredValue {
  Sequence<wum::OUString> parameters;
  XaqAny value;

  friend bool operator==(const AddressBookParameteredValue&,
                         const AddressBookParameteredValue&) = default;
};

/// The values of one property of one record. Copies share the values, so that a change made
/// through any copy is seen by the record it came from; `Copy` gives values of their own.
class AddressBookValueList {
 public:
  AddressBookValueList() : values_(std::make_shared<std::vector<AddressBookParameteredValue>>()) {}
  explicit AddressBookValueList(std::vector<AddressBookParameteredValue> values)
      : values_(std::make_shared<std::vector<AddressBookParameteredValue>>(std::move(values))) {}

  std::vector<AddressBookParameteredValue>& values() const { return *values_; }
  AddressBookValueList Copy() const { return AddressBookValueList(*values_); }

  /// Whether both share their values.
  friend bool operator==(const AddressBookValueList& a, const AddressBookValueList& b) {
    return a.values_ == b.values_;
  }

 private:
  std::shared_ptr<std::vector<AddressBookParameteredValue>> values_;
};

/// A property of a record with its values: one element of a record's "Values".
struct AddressBookPropertyValues {
  wum::OUString name;
  AddressBookValueList values;

  friend bool operator==(const AddressBookPropertyValues&,
                         const AddressBookPropertyValues&) = default;
};

/// One key of a sort: a property, ascending unless `descending`.
struct AddressBookSortInfo {
  wum::OUString propertyName;
  bool descending = false;

  friend bool operator==(const AddressBookSortInfo&, const AddressBookSortInfo&) = default;
};

/// The reflections under which the records travel in an `XaqAny` (type class 17), and that of
/// an interface reference (`XInterfaceRef`, also 17). Sequences of them take
/// `Xaq_getSequenceReflection`.
template <class T>
const Reflection* AddressBookReflection();
template <>
const Reflection* AddressBookReflection<wum::OUString>();
template <>
const Reflection* AddressBookReflection<XInterfaceRef>();
template <>
const Reflection* AddressBookReflection<DatabaseDriverAddressBookTableField>();
template <>
const Reflection* AddressBookReflection<DatabaseDriverAddressBookTableDefinition>();
template <>
const Reflection* AddressBookReflection<DatabaseDriverAddressBookSourceDefinition>();
template <>
const Reflection* AddressBookReflection<AddressBookPropertyParameterInfo>();
template <>
const Reflection* AddressBookReflection<AddressBookParameteredProperty>();
template <>
const Reflection* AddressBookReflection<AddressBookParameteredValue>();
template <>
const Reflection* AddressBookReflection<AddressBookValueList>();
template <>
const Reflection* AddressBookReflection<AddressBookPropertyValues>();
template <>
const Reflection* AddressBookReflection<AddressBookSortInfo>();

/// A value holding `object`; `AnyToValue` reads it back.
template <class T>
XaqAny ValueToAny(const T& object) {
  return XaqAny(&object, AddressBookReflection<T>());
}
template <class T>
XaqAny ValueToAny(const Sequence<T>& sequence) {
  return XaqAny(static_cast<const BaseSequence*>(&sequence),
                Xaq_getSequenceReflection(AddressBookReflection<T>(), 1));
}

/// Sets `object` from a value of its type and answers true; false, leaving it, for a value of
/// any other type.
template <class T>
bool AnyToValue(const XaqAny& any, T& object) {
  if (!any.getReflection()->equals(AddressBookReflection<T>())) return false;
  object = *static_cast<const T*>(any.get());
  return true;
}
template <class T>
bool AnyToValue(const XaqAny& any, Sequence<T>& sequence) {
  if (!any.getReflection()->equals(Xaq_getSequenceReflection(AddressBookReflection<T>(), 1)))
    return false;
  // A sequence value holds a `BaseSequence` whose elements are T's; `Sequence<T>` adds nothing
  // to it.
  sequence = static_cast<const Sequence<T>&>(*static_cast<const BaseSequence*>(any.get()));
  return true;
}

}  // namespace kyr
