/*
 * Translates between address book fields and column names, and finds the field that belongs to a
 * property and its parameters. The lookup is a binary search, so the definition must first have
 * been sorted by property and parameters, with each parameter list in ascending order. Table
 * layout, reading and writing all build names through the same method, which keeps their columns
 * matching.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "kyr/drivers/addressbook/cursor.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using Field = DatabaseDriverAddressBookTableField;
using Strings = Sequence<wum::OUString>;

/// The field order of parameter lists.
bool FieldLower(const Strings& a, const Strings& b) {
  if (a.getLen() != b.getLen()) return a.getLen() < b.getLen();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

/// How many columns a field has: its value count, at least one.
std::int32_t ColumnCount(const Field& field) { return std::max<std::int32_t>(field.valueCount, 1); }

// A count of zero or less appends nothing.
void AppendNames(const Field& field, std::int32_t count, std::vector<wum::OUString>& names) {
  for (std::int32_t k = 0; k < count; ++k) names.push_back(KyrADDRCursor::makeFieldName(field, k));
}

Strings ToSequence(const std::vector<wum::OUString>& names) {
  return {names.data(), static_cast<std::uint32_t>(names.size())};
}

}  // namespace

wum::OUString KyrADDRCursor::makeFieldName(const Field& field, std::int32_t index) {
  // Numbers start at 0 inside and at 1 in names: with a value count of 3, index 0 of Phone is
  // Phone1. With a value count of 1 the name stays Phone, whatever the index.
  if (field.valueCount <= 1) return field.columnName;
  return field.columnName + StringToOUString(std::to_string(index + 1), TextEncoding::System);
}

bool KyrADDRCursor::getFieldByAddressBookNameAndParameters(
    const DatabaseDriverAddressBookTableDefinition& definition, const wum::OUString& property,
    const Strings& parameters, Field& field) {
  const auto lower = [](const Field& a, const Field& b) {
    if (a.propertyName != b.propertyName) return a.propertyName < b.propertyName;
    return FieldLower(a.parameters, b.parameters);
  };
  Field wanted;
  wanted.propertyName = property;
  wanted.parameters = parameters;
  const Field* found =
      std::lower_bound(definition.fields.begin(), definition.fields.end(), wanted, lower);
  // The search stops at the first field not below the wanted one; if the wanted one is not below
  // it either, the two are equal. The caller's field is written only on success.
  if (found == definition.fields.end() || lower(wanted, *found)) return false;
  field = *found;
  return true;
}

Strings KyrADDRCursor::createFieldNames(const Field& field) {
  std::vector<wum::OUString> names;
  AppendNames(field, field.valueCount, names);
  return ToSequence(names);
}

Strings KyrADDRCursor::createFieldNames(const DatabaseDriverAddressBookTableDefinition& definition,
                                        const AddressBookParameteredProperty& property) {
  std::vector<wum::OUString> names;
  Field field;
  // Without parameter infos, only a field that has no parameters itself can match.
  if (property.parameterInfos.getLen() == 0) {
    if (getFieldByAddressBookNameAndParameters(definition, property.name, {}, field))
      AppendNames(field, std::min<std::int32_t>(field.valueCount, property.mostValues), names);
    return ToSequence(names);
  }
  for (const AddressBookPropertyParameterInfo& info : property.parameterInfos) {
    Strings parameters = info.parameters;
    std::sort(parameters.getArray(), parameters.getArray() + parameters.getLen());
    // The smaller count decides how many columns appear, but the suffix still follows the field: a
    // value count of 3 with at most 1 value gives Phone1, not Phone.
    if (getFieldByAddressBookNameAndParameters(definition, property.name, parameters, field))
      AppendNames(field, std::min<std::int32_t>(field.valueCount, info.mostValues), names);
  }
  return ToSequence(names);
}

// Tries the generated names one by one, so both Phone1 and Phone2 lead to the same property. A
// name that no field produces comes back unchanged.
wum::OUString KyrADDRCursor::DBNameToFieldName(
    const DatabaseDriverAddressBookTableDefinition& definition, const wum::OUString& column) {
  for (const Field& field : definition.fields)
    for (std::int32_t k = 0; k < ColumnCount(field); ++k)
      if (makeFieldName(field, k) == column) return field.propertyName;
  return column;
}

}  // namespace kyr
