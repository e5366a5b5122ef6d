#pragma once

#include <vector>

#include "kyr/engine/table.h"
#include "kyr/platform/addressbook/interfaces.h"
#include "kyr/platform/addressbook/records.h"

namespace kyr {

class KyrADDRConnection;
class KyrColumns;

/// A table of an address book: the definition of one table for one source. Its schema is the
/// source's name, its name the definition's; its columns, all CHAR(255), come from the
/// definition's fields and the properties of the source's schemata that its schema pattern
/// matches. It cannot be created, altered, renamed or dropped, and has no indexes.
class KyrADDRTable : public KyrTable {
 public:
  explicit KyrADDRTable(KyrADDRConnection* connection);

  // Layouts (table_layout.cpp). Each makes the services it needs anew and lets what they throw
  // pass.

  /// The first definition of the settings whose source pattern matches the whole source name;
  /// false when there is none or no settings service.
  static bool getSourceDefinition(const wum::OUString& source,
                                  DatabaseDriverAddressBookSourceDefinition& definition);
  /// The table definition of that exact name (case counts) for the source.
  static bool getTableDefinition(const wum::OUString& source, const wum::OUString& table,
                                 DatabaseDriverAddressBookTableDefinition& definition);
  /// Sorts every field's parameters, then the fields by property and parameters, so that
  /// fields are found by binary search.
  static void sortTableDefinition(DatabaseDriverAddressBookTableDefinition& definition);
  /// The properties of the schemata whose names match the pattern, merged by name, in name
  /// order. A property whose value type differs from that of an earlier schema drops out until
  /// a later schema brings it again; merged counts are the larger ones, and parameter infos
  /// are merged by parameter list (none when either side has none).
  static Sequence<AddressBookParameteredProperty> mergeSchemata(const XNameAccessRef& schemata,
                                                                const wum::OUString& pattern);
  /// Appends one column per column name of the merged properties (see
  /// `KyrADDRCursor::createFieldNames`): CHAR(255), nullable, writable and searchable.
  static void AppendColumns(KyrConnection& connection,
                            const DatabaseDriverAddressBookTableDefinition& definition,
                            const Sequence<AddressBookParameteredProperty>& properties,
                            KyrColumns& columns);

 protected:
  /// The address books' structure cannot be changed: the driver-not-capable error. Renaming
  /// asks the user nothing first, since it could never go on.
  bool CreateImpl() override;
  bool AlterImpl() override;
  bool RenameImpl(const String& name) override;
  bool DropImpl() override;
  /// Reads the columns. False when the source or the definition is unknown, when no column
  /// results, and with 13 when a service fails.
  bool OpenImpl() override;
  void CloseImpl() override {}
  KyrIndex* CreateIndexImpl() override { return nullptr; }
  void FillIndexNames(std::vector<String>&) override {}
};

/// The order of parameter lists by which schemata are merged: the shorter list first; of two
/// of one length, the last element that differs decides.
bool isLower(const Sequence<wum::OUString>& a, const Sequence<wum::OUString>& b);
/// The same length and equal elements.
bool isEqual(const Sequence<wum::OUString>& a, const Sequence<wum::OUString>& b);

}  // namespace kyr
