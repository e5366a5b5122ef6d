/*
 * Finds the table definition for a source and turns the source's schemata into columns.
 * Definitions are picked by pattern and then by name, and sorted for binary search. The matching
 * schemata are folded one after another into a list of properties ordered by name, and each
 * property then yields the columns that the definition's fields name. Two orders of parameter
 * lists are in use: fields follow FieldLower, merged parameter infos follow isLower, and they must
 * not be swapped.
 */
#include <algorithm>
#include <vector>

#include "kyr/drivers/addressbook/cursor.h"
#include "kyr/drivers/addressbook/table.h"
#include "kyr/engine/columns.h"
#include "kyr/platform/component/service_manager.h"
#include "kyr/platform/text/encoding.h"
#include "kyr/platform/text/wild_card.h"

namespace kyr {
namespace {

constexpr std::uint32_t kCharLength = 255;
constexpr ColumnFlags kColumnFlags{ColumnFlag::Nullable, ColumnFlag::Writable,
                                   ColumnFlag::LikeSearchable, ColumnFlag::Searchable};

using Strings = Sequence<wum::OUString>;

/// The field order of parameter lists: the shorter first, then the first differing element.
bool FieldLower(const Strings& a, const Strings& b) {
  if (a.getLen() != b.getLen()) return a.getLen() < b.getLen();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

bool Matches(const wum::OUString& pattern, const wum::OUString& text) {
  return WildCard(OUStringToString(pattern, TextEncoding::System))
      .Matches(OUStringToString(text, TextEncoding::System));
}

// Merges two lists in one pass, which needs both to ascend by isLower already; otherwise equal
// parameter lists can miss each other and stay as two entries.
Sequence<AddressBookPropertyParameterInfo> MergeInfos(
    const Sequence<AddressBookPropertyParameterInfo>& mine,
    const Sequence<AddressBookPropertyParameterInfo>& theirs) {
  std::vector<AddressBookPropertyParameterInfo> merged;
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  while (i < mine.getLen() && j < theirs.getLen()) {
    if (isLower(theirs[j].parameters, mine[i].parameters)) {
      merged.push_back(theirs[j++]);
    } else if (isEqual(theirs[j].parameters, mine[i].parameters)) {
      AddressBookPropertyParameterInfo info = mine[i++];
      info.leastValues = std::max(info.leastValues, theirs[j].leastValues);
      // The index moves on only here, after both counts of the entry have been read. Limits of 2
      // and 3 for the same parameters merge to 3.
      info.mostValues = std::max(info.mostValues, theirs[j++].mostValues);
      merged.push_back(info);
    } else {
      merged.push_back(mine[i++]);
    }
  }
  for (; i < mine.getLen(); ++i) merged.push_back(mine[i]);
  for (; j < theirs.getLen(); ++j) merged.push_back(theirs[j]);
  return {merged.data(), static_cast<std::uint32_t>(merged.size())};
}

// Keeps the entries ordered by name with one entry per name, which its own binary search relies on
// at the next call.
void Merge(std::vector<AddressBookParameteredProperty>& entries,
           const AddressBookParameteredProperty& property) {
  const auto at = std::lower_bound(entries.begin(), entries.end(), property.name,
                                   [](const AddressBookParameteredProperty& entry,
                                      const wum::OUString& name) { return entry.name < name; });
  if (at == entries.end() || at->name != property.name) {
    entries.insert(at, property);
    return;
  }
  if (!at->valueType->equals(property.valueType)) {
    // Nothing remembers the conflict. If three schemata give a property as text, number and text,
    // the second removes it and the third inserts it anew, with the counts of the third alone.
    entries.erase(at);
    return;
  }
  at->leastValues = std::max(at->leastValues, property.leastValues);
  at->mostValues = std::max(at->mostValues, property.mostValues);
  // An empty list means that the property has no parameter infos, and it wins over the other side.
  // createFieldNames then looks only for a field without parameters.
  if (at->parameterInfos.getLen() == 0 || property.parameterInfos.getLen() == 0) {
    at->parameterInfos = {};
  } else {
    at->parameterInfos = MergeInfos(at->parameterInfos, property.parameterInfos);
  }
}

}  // namespace

// Compares from the last element back, unlike FieldLower: {b, c} is lower than {a, d} here because
// c is below d, while FieldLower puts {a, d} first because a is below b. Equal lists give false,
// as a strict order requires.
bool isLower(const Strings& a, const Strings& b) {
  if (a.getLen() != b.getLen()) return a.getLen() < b.getLen();
  for (std::uint32_t i = a.getLen(); i > 0; --i)
    if (a[i - 1] != b[i - 1]) return a[i - 1] < b[i - 1];
  return false;
}

bool isEqual(const Strings& a, const Strings& b) {
  // The length test comes first because std::equal reads as many elements from the second list as
  // the first one has.
  return a.getLen() == b.getLen() && std::equal(a.begin(), a.end(), b.begin());
}

bool KyrADDRTable::getSourceDefinition(const wum::OUString& source,
                                       DatabaseDriverAddressBookSourceDefinition& definition) {
  const auto settings = XPropertySetRef::query(
      xaq::getProcessServiceManager()->createInstance(addressbook::kSettingsService));
  Sequence<DatabaseDriverAddressBookSourceDefinition> sources;
  if (!settings || !AnyToValue(settings->getPropertyValue(addressbook::kSources), sources))
    return false;
  // The first match wins, so an entry with a broad pattern hides later, narrower ones for the same
  // source.
  for (const DatabaseDriverAddressBookSourceDefinition& candidate : sources) {
    if (Matches(candidate.sourcePattern, source)) {
      definition = candidate;
      return true;
    }
  }
  return false;
}

bool KyrADDRTable::getTableDefinition(const wum::OUString& source, const wum::OUString& table,
                                      DatabaseDriverAddressBookTableDefinition& definition) {
  DatabaseDriverAddressBookSourceDefinition sourceDefinition;
  if (!getSourceDefinition(source, sourceDefinition)) return false;
  // Only the tables of the one matching source definition are searched; a table listed under a
  // later definition that also matches is not found.
  for (const DatabaseDriverAddressBookTableDefinition& candidate : sourceDefinition.tables) {
    if (candidate.tableName == table) {
      definition = candidate;
      return true;
    }
  }
  return false;
}

// The parameters are sorted before the fields because the field order compares them. The result
// must agree with the comparison in getFieldByAddressBookNameAndParameters, or its search misses
// fields.
void KyrADDRTable::sortTableDefinition(DatabaseDriverAddressBookTableDefinition& definition) {
  std::uint32_t count = definition.fields.getLen();
  DatabaseDriverAddressBookTableField* fields = definition.fields.getArray();
  for (std::uint32_t i = 0; i < count; ++i) {
    wum::OUString* parameters = fields[i].parameters.getArray();
    std::sort(parameters, parameters + fields[i].parameters.getLen());
  }
  std::sort(fields, fields + count, [](const auto& a, const auto& b) {
    if (a.propertyName != b.propertyName) return a.propertyName < b.propertyName;
    return FieldLower(a.parameters, b.parameters);
  });
}

Sequence<AddressBookParameteredProperty> KyrADDRTable::mergeSchemata(const XNameAccessRef& schemata,
                                                                     const wum::OUString& pattern) {
  std::vector<AddressBookParameteredProperty> entries;
  if (!schemata) return {};
  // The order of the names matters when value types differ, since a conflict removes what earlier
  // schemata brought. A schema without readable properties is passed over and the others still
  // count.
  for (const wum::OUString& name : schemata->getElementNames()) {
    if (!Matches(pattern, name)) continue;
    XInterfaceRef object;
    AnyToValue(schemata->getByName(name), object);
    const auto schema = XPropertySetRef::query(object);
    Sequence<AddressBookParameteredProperty> properties;
    if (!schema || !AnyToValue(schema->getPropertyValue(addressbook::kProperties), properties))
      continue;
    for (const AddressBookParameteredProperty& property : properties) Merge(entries, property);
  }
  return {entries.data(), static_cast<std::uint32_t>(entries.size())};
}

void KyrADDRTable::AppendColumns(KyrConnection& connection,
                                 const DatabaseDriverAddressBookTableDefinition& definition,
                                 const Sequence<AddressBookParameteredProperty>& properties,
                                 KyrColumns& columns) {
  // Properties come in name order, so column positions follow the property names and not the order
  // of the fields in the settings.
  for (const AddressBookParameteredProperty& property : properties) {
    for (const wum::OUString& name : KyrADDRCursor::createFieldNames(definition, property)) {
      ODbRef<KyrColumn> column(connection.CreateColumn(OUStringToString(name, TextEncoding::System),
                                                       KyrDatabaseType::Char, kCharLength, 0,
                                                       kColumnFlags));
      // Stops at the first column that cannot be created; those appended before it stay.
      if (!column) return;
      // Taken before the append, so the position equals the column's index in the list: with one
      // entry present, the new column gets position 1.
      column->position = columns.Count();
      columns.Append(column);
    }
  }
}

}  // namespace kyr
