#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kyr/engine/relation.h"
#include "kyr/engine/status.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrConnection;
class KyrCursor;
class KyrRelation;
class KyrTable;
template <class T>
class KyrKeyContainer;

/// One foreign key as a catalog lists it (the columns of a foreign-key result: PKTABLE_CAT 1,
/// PKTABLE_SCHEM 2, PKTABLE_NAME 3, PKCOLUMN_NAME 4, FKCOLUMN_NAME 8, KEY_SEQ 9, UPDATE_RULE 10,
/// DELETE_RULE 11, FK_NAME 12): its rows gathered by referenced table and constraint name, its
/// column pairs in key order.
struct KyrForeignKey {
  String name;  ///< empty when the catalog gives none
  String referenced;
  std::uint16_t updateRule = 0;
  std::uint16_t deleteRule = 0;
  struct Pair {
    std::int64_t sequence;
    String referencing;
    String referenced;
  };
  std::vector<Pair> pairs;
};

/// How a driver reads the foreign-key rows of its catalog.
struct KyrForeignKeyReading {
  /// The name parts that `ComposeTableName` puts before the referenced table's name.
  bool useCatalog = false;
  char separator = '.';
  bool useSchema = false;
  /// Whether a row without KEY_SEQ ends the rows; otherwise it is skipped.
  bool endAtMissingSequence = false;
  /// The engine's rule of a referential rule that neither a known value nor a known bit names.
  std::uint16_t otherRule = RelationRule::Restrict;
};

/// The engine's `RelationRule` of a catalog's referential rule: `RelationRule::None` for NULL,
/// `otherRule` for a value that neither a known value nor a known bit names.
std::uint16_t ForeignKeyRule(std::optional<std::int64_t> rule, std::uint16_t otherRule);

/// Reads the rows of a foreign-key cursor from where it stands to its end. Rows of one
/// constraint name and referenced table belong to one key wherever they stand (some catalogs
/// interleave two keys to one table); rows without a name begin a key at sequence 1. Whether
/// the last fetch failed is the cursor's status.
std::vector<KyrForeignKey> ReadForeignKeys(KyrCursor& cursor, const KyrForeignKeyReading& reading);

/// Replaces the relation's column pairs by those of the key; false, changing nothing, when a
/// column is missing from either table.
bool FillRelationPairs(KyrRelation& relation, const KyrForeignKey& key, const KyrTable& referencing,
                       const KyrTable& referenced);

/// Opens a relation, made by `make` with the key's name, from the table `referencingName` (open
/// as `referencing`) to the key's referenced table (open as `referenced`), with the key's rules
/// and column pairs, and appends it to `relations` under its name. False, appending nothing,
/// when a column is missing from either table.
bool AppendForeignKeyRelation(const KyrForeignKey& key, const String& referencingName,
                              const KyrTable& referencing, const KyrTable& referenced,
                              const std::function<KyrRelation*(const String& name)>& make,
                              KyrKeyContainer<KyrRelation>& relations);

/// Appends the relations of the keys that the table `tableName` holds, as
/// `AppendForeignKeyRelation` does. A key whose referenced table does not open, or with a
/// missing column, is left out and the others stay; when the table itself does not open, no
/// further key is read. The tables open through the connection, which keeps their status.
void AppendTableRelations(KyrConnection& connection, const String& tableName,
                          const std::vector<KyrForeignKey>& keys,
                          const std::function<KyrRelation*(const String& name)>& make,
                          KyrKeyContainer<KyrRelation>& relations);

/// The key that an existing relation stands for among the keys of its referencing table, of
/// which `refersToReferenced` tells those to its referenced table. A relation of the data
/// source's name is matched by that name; one of a temporary name by its column pairs, or, when
/// it has none yet, by being the key to that table that no listed relation (`isListed`) stands
/// for. Null when none matches.
const KyrForeignKey* MatchForeignKey(
    const std::vector<KyrForeignKey>& keys, const KyrRelation& relation,
    const std::function<bool(const KyrForeignKey&)>& refersToReferenced,
    const std::function<bool(const String&)>& isListed);

/// Re-reads a relation of the connection from the keys that its referencing table holds: the
/// key that `MatchForeignKey` finds among those to the open `referenced` table gives the
/// relation its name (where the key has one), its rules and its column pairs. False with the
/// status of a missing relation when no key matches; status 13 when a column is missing.
bool RefreshRelation(KyrConnection& connection, KyrRelation& relation,
                     const std::vector<KyrForeignKey>& keys, const KyrTable& referencing,
                     const KyrTable& referenced);

/// The driver connection of a relation about to be read again, its status set to success
/// first. Null, with a sequence error for a relation that is not open, or with the lost
/// connection's error for one whose connection is gone or of another driver.
template <class Connection>
Connection* RefreshingConnection(KyrRelation& relation) {
  relation.Status().SetCode(KyrStatusCode::Success);
  if (!relation.CountsAsOpen()) {
    relation.Status().SetSequenceError();
    return nullptr;
  }
  auto* connection = dynamic_cast<Connection*>(relation.GetConnection());
  if (!connection) relation.Status().SetConnectionLost();
  return connection;
}

/// One foreign key as a catalog view lists it in one row: both tables by their full names, the
/// columns in key order, a referencing one and its referenced one at the same place.
struct KyrListedForeignKey {
  String name;
  String referencing;
  String referenced;
  std::uint16_t updateRule = 0;
  std::uint16_t deleteRule = 0;
  std::vector<String> columns;
  std::vector<String> referencedColumns;
};

/// The names of a column list whose names are separated by blanks (runs of them too).
std::vector<String> SplitColumnList(const String& list);
/// The text without blanks at either end.
String TrimBlanks(const String& text);

/// Opens a relation, made by `make` with the key's name, for each listed key whose tables and
/// columns the connection has, and appends it to `relations` under its name. A key with a
/// missing table or column, or whose column lists do not pair up, is left out; the others stay.
void AppendListedRelations(KyrConnection& connection, const std::vector<KyrListedForeignKey>& keys,
                           const std::function<KyrRelation*(const String& name)>& make,
                           KyrKeyContainer<KyrRelation>& relations);

}  // namespace kyr
