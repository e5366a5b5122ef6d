// The connection's catalog reading: table names, data types and foreign keys.

#include <vector>

#include "kyr/drivers/cli/connection.h"
#include "kyr/drivers/cli/cursor.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/foreign_keys.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrODBCRelation)

namespace {

/// The bit of the catalog and schema usages that lets names carry the part in statements.
constexpr auto kNamesInStatements = static_cast<std::uint32_t>(NameUsage::DataManipulation);

/// The columns of the SQLGetTypeInfo result.
enum TypeInfoColumn : std::size_t {
  kTypeName = 1,
  kDataType = 2,
  kPrecision = 3,
  kLiteralPrefix = 4,
  kLiteralSuffix = 5,
  kCreateParameters = 6,
  kNullable = 7,
  kSearchable = 9,
  kMoney = 11,
  kAutoIncrement = 12,
  kMinimumScale = 14,
  kMaximumScale = 15,
};

/// The columns of the SQLTables result.
enum TablesColumn : std::size_t { kTableCatalog = 1, kTableSchema = 2, kTableName = 3 };

/// The foreign-key rows of the driver manager: a row without KEY_SEQ ends them, and a rule of
/// no known value or bit cascades.
KyrForeignKeyReading ForeignKeyReading(const KyrODBCConnection& connection) {
  // Each usage is masked with the statement bit alone, so a data source that takes catalogs or
  // schemas just in other places, such as table definitions, yields names without them here.
  KyrForeignKeyReading reading;
  reading.useCatalog = (connection.CatalogUsage() & kNamesInStatements) != 0;
  reading.separator = connection.GetCatalogSeparator();
  reading.useSchema = (connection.SchemaUsage() & kNamesInStatements) != 0;
  reading.endAtMissingSequence = true;
  reading.otherRule = RelationRule::Cascade;
  return reading;
}

}  // namespace

// Asks the driver for its types and appends one entry per usable row to the list, which is not
// cleared first. A row whose SQL type maps to Other is passed over and gets no entry.
void KyrODBCConnection::FillTypeList(KyrTypeInfoList& types) {
  const catalog::CatalogCursor<KyrODBCCursor> holder(*this);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor) return;
  cursor->OpenTypeInfo(0);
  Status() = cursor->Status();
  const KyrCatalogRow row(*cursor);
  // Points to an entry that the list owns. Growing the list moves the owning pointers, not the
  // entries, so the address stays valid until the flag is set after the loop. With several entries
  // of that name the last one counts.
  const KyrTypeInfo* timestamp = nullptr;
  SQLSMALLINT timestampType = 0;
  for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
    const auto sqlType = static_cast<SQLSMALLINT>(row.NumberOr(kDataType, 0));
    const KyrDatabaseType type = MapType(sqlType);
    if (type == KyrDatabaseType::Other) continue;
    auto info = std::make_unique<KyrTypeInfo>();
    info->flags = TypeInfoFlags{};
    info->type = type;
    info->typeName = row.Text(kTypeName);
    info->precision = static_cast<std::uint32_t>(row.NumberOr(kPrecision, 0));
    info->minimumScale = static_cast<std::uint8_t>(row.NumberOr(kMinimumScale, 0));
    info->maximumScale = static_cast<std::uint8_t>(row.NumberOr(kMaximumScale, 0));
    if (row.NumberOr(kMoney, 0) != 0) info->flags.Set(TypeInfoFlag::Currency);
    info->literalPrefix = row.Text(kLiteralPrefix);
    info->literalSuffix = row.Text(kLiteralSuffix);
    info->createParameters = row.Text(kCreateParameters);
    // A money type without create parameters becomes Currency; one that has them keeps the type
    // mapped from its SQL type. The money flag has to be set before this test.
    if (info->flags.Has(TypeInfoFlag::Currency) && row.IsNull(kCreateParameters))
      info->type = KyrDatabaseType::Currency;
    if (row.NumberOr(kAutoIncrement, 0) & 0x01) info->flags.Set(TypeInfoFlag::AutoIncrement);
    // A missing answer counts as 1, and ODBC's 2 for unknown is nonzero as well, so a type is
    // nullable unless the driver says 0.
    if (row.NumberOr(kNullable, 1) != 0) info->flags.Set(TypeInfoFlag::Nullable);
    // The driver manager's SEARCHABLE values are the engine's; any other searches fully.
    const std::int64_t searchable = row.NumberOr(kSearchable, kSearchAll);
    info->searchability = searchable >= kSearchNone && searchable <= kSearchExceptLike
                              ? static_cast<std::int32_t>(searchable)
                              : kSearchAll;
    // The address is taken before the move below empties the local pointer.
    if (EqualsIgnoreCase(info->typeName, "timestamp")) {
      timestamp = info.get();
      timestampType = sqlType;
    }
    types.push_back(std::move(info));
  }
  // A "timestamp" that is no date and time stamps row versions.
  constexpr SQLSMALLINT kOdbc2Timestamp = 11;
  constexpr SQLSMALLINT kOdbc3Timestamp = 93;
  // For example, a "timestamp" that the driver reports as binary (-2) gets the flag, while one
  // reported as 93 does not.
  if (timestamp && timestampType != kOdbc2Timestamp && timestampType != kOdbc3Timestamp)
    const_cast<KyrTypeInfo*>(timestamp)->flags.Set(TypeInfoFlag::RowVersion);
}

// Runs one SQLTables query per type on a single cursor and merges the names into the map, where
// false marks a view. The map is not cleared, and a later type overwrites an earlier one: a name
// listed as TABLE and then as VIEW ends as false.
void KyrODBCConnection::FillTableNames(KyrStringStlMap* names) {
  const catalog::CatalogCursor<KyrODBCCursor> holder(*this);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor || !names) return;
  const bool useCatalog = (catalogUsage_ & kNamesInStatements) != 0;
  const bool useSchema = (schemaUsage_ & kNamesInStatements) != 0;
  // A list that could not be read whole says so, and holds the names that were read.
  KyrStatus outcome;
  outcome.SetCode(KyrStatusCode::Success);
  for (const char* type : {"TABLE", "SYNONYM", "VIEW", "ALIAS"}) {
    // BeginCatalog refuses a cursor that is still open, so the previous type's result is closed
    // first.
    cursor->Close();
    if (!cursor->OpenTables(nullptr, nullptr, nullptr, type)) {
      if (cursor->Status().IsError() && !outcome.IsError()) outcome = cursor->Status();
      continue;
    }
    const KyrCatalogRow row(*cursor);
    for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
      // A null schema drops the schema part even where schemas are used in names.
      const String name = ComposeTableName(
          row.Text(kTableCatalog), useCatalog, GetCatalogSeparator(), row.Text(kTableSchema),
          useSchema && !row.IsNull(kTableSchema), row.Text(kTableName));
      (*names)[name] = std::string_view(type) != "VIEW";
    }
    // Skipped once an error is held, so the first failure is the one that the caller sees.
    if (!outcome.IsError()) CatalogReadWhole(*cursor, outcome);
  }
  cursor->Close();
  Status() = outcome;
}

// Asks for the foreign keys that the given table holds: its name goes to the referencing side, and
// the referenced side stays null to match any table. True means that a first row is ready; no keys
// and a failed call both give false.
bool KyrODBCConnection::OpenRelationCursor(const String& catalog, const String& schema,
                                           const String& table, KyrODBCCursor& cursor) {
  cursor.Close();
  // An empty or unused part is passed as null, which leaves it out of the search.
  const bool useCatalog = (catalogUsage_ & kNamesInStatements) != 0 && !catalog.empty();
  const bool useSchema = (schemaUsage_ & kNamesInStatements) != 0 && !schema.empty();
  cursor.OpenForeignKeys(nullptr, nullptr, nullptr, useCatalog ? catalog.c_str() : nullptr,
                         useSchema ? schema.c_str() : nullptr, table.c_str());
  return KyrCatalogRow(cursor).OnRow();
}

void KyrODBCConnection::FillAllRelations(KyrRelationList& relations) {
  KyrStringStlMap* names = GetTableNameMap();
  if (!names) return;
  std::vector<String> tables;
  // Takes the entries marked true, so views are not asked for keys. The loop below walks this
  // copy, and a change to the map while keys are read cannot break it.
  for (const auto& [name, isTable] : *names)
    if (isTable) tables.push_back(name);
  const catalog::CatalogCursor<KyrODBCCursor> holder(*this);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor) return;
  for (const String& table : tables) FillRelation(relations, table, *cursor);
}

// Appends the relations of one table through a cursor that the caller owns, which lets
// FillAllRelations reuse one cursor for its tables.
void KyrODBCConnection::FillRelation(KyrRelationList& relations, const String& tableName,
                                     KyrODBCCursor& cursor) {
  String catalog;
  String schema;
  String table;
  QualifiedNameComponents(tableName, catalog, schema, table);
  if (!OpenRelationCursor(catalog, schema, table, cursor)) return;
  const std::vector<KyrForeignKey> keys = ReadForeignKeys(cursor, ForeignKeyReading(*this));
  AppendTableRelations(
      *this, tableName, keys, [&](const String& name) { return new KyrODBCRelation(this, name); },
      relations);
}

bool KyrODBCConnection::FillRelation(KyrODBCRelation& relation) {
  // Held by reference, so a failure recorded below lands in the relation, where DoRefresh looks
  // for it.
  KyrStatus& status = relation.Status();
  status.SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    status.SetSequenceError();
    return false;
  }
  KyrTable* referencing = OpenTable(relation.GetReferencingTable());
  KyrTable* referenced = OpenTable(relation.GetReferencedTable());
  if (!referencing || !referenced) {
    // A table that is missing without an error on the connection gives true and leaves the
    // relation as it was.
    status = Status();
    return status.IsSuccess();
  }
  const catalog::CatalogCursor<KyrODBCCursor> holder(*this);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor) {
    status = Status();
    return false;
  }
  // Stays empty when no key row was found; RefreshRelation is called in that case too.
  std::vector<KyrForeignKey> keys;
  if (OpenRelationCursor(referencing->GetCatalog(), referencing->GetSchema(),
                         referencing->GetName(), *cursor))
    keys = ReadForeignKeys(*cursor, ForeignKeyReading(*this));
  return RefreshRelation(*this, relation, keys, *referencing, *referenced);
}

bool KyrODBCRelation::DoRefresh() {
  auto* connection = RefreshingConnection<KyrODBCConnection>(*this);
  if (!connection) return false;
  // The outcome is taken from the relation's status, which FillRelation resets first, and not from
  // the returned value.
  connection->FillRelation(*this);
  return Status().IsSuccess();
}

}  // namespace kyr
