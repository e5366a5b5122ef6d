/*
 * Reads a table's structure from the ODBC catalog functions and changes the table with SQL
 * statements. OpenImpl drives the reading with one cursor: the view test, the columns, the keys,
 * the privileges and the row versions. The columns have to come before the keys and row versions,
 * which only set flags on columns already stored. The steps report through the table's Status,
 * which OpenImpl tests before it goes on. Changes are composed from quoted names and the ddl
 * helpers and sent with Execute; a rename is done by creating a copy, filling it and dropping the
 * old table.
 */
#include "kyr/drivers/cli/table.h"

#include "kyr/drivers/cli/connection.h"
#include "kyr/drivers/cli/cursor.h"
#include "kyr/drivers/cli/index.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/status.h"

namespace kyr {

using namespace catalog;

KYR_DEFINE_TYPE(KyrODBCTable)

namespace {

// A primary-key column carries both flags, so that code looking only for Key finds it too.
constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};

// Null leaves a catalog search unrestricted by this name, whereas an empty text would ask for
// objects that have no catalog or schema. The pointer refers to `text`, which must stay alive and
// unchanged while it is used.
const char* Argument(const String& text, bool used) {
  return used && !text.empty() ? text.c_str() : nullptr;
}

}  // namespace

KyrODBCTable::KyrODBCTable(KyrODBCConnection* connection) : KyrSqlTable(connection) {}

KyrODBCConnection* KyrODBCTable::Odbc() const {
  return static_cast<KyrODBCConnection*>(GetConnection());
}

bool KyrODBCTable::SameName(const String& a, const String& b) const {
  return catalog::SameName(GetConnection(), a, b);
}

// Catalog functions such as SQLTables and SQLColumns read the name as a pattern in which "_"
// stands for any character: a search for A_B also finds AXB. Each row is therefore compared with
// the table's own schema and name.
bool KyrODBCTable::IsOurs(const KyrCatalogRow& row, std::size_t schemaColumn,
                          std::size_t tableColumn) const {
  return IsRowOf(row, schemaColumn, tableColumn, GetSchema(), GetName());
}

// The name is built from the table's current name, so the moment of the call matters in
// RenameImpl.
String KyrODBCTable::StatementName(NameUsage usage) {
  KyrConnection* connection = GetConnection();
  return connection ? ddl::TableName(*connection, *this, usage) : String();
}

// Reading.

KyrColumn* KyrODBCTable::MakeColumn(const String& name, std::int16_t sqlType, std::uint32_t length,
                                    std::uint16_t scale, const String& typeName, bool nullable,
                                    ColumnFlags extra) {
  // The connection is used without a test, so this may run only while the table has one.
  KyrODBCConnection* connection = Odbc();
  KyrDatabaseType type = connection->MapType(sqlType);
  // The type's name is tried first because several of a server's types can share one SQL type
  // code; the code is the fallback.
  const KyrTypeInfo* info = connection->GetColumnTypeInfo(typeName);
  if (!info) info = connection->GetColumnTypeInfo(type);
  ColumnFlags flags = extra;
  if (!info) {
    // With no type information the column counts as nullable, whatever the catalog said.
    flags.Set(ColumnFlag::Nullable);
  } else {
    // Both the column and its type must allow NULL.
    if (nullable && info->flags.Has(TypeInfoFlag::Nullable)) flags.Set(ColumnFlag::Nullable);
    // The currency type replaces the mapped one, and such a column is not marked as auto-increment
    // even if its type has that flag as well.
    if (info->flags.Has(TypeInfoFlag::Currency)) {
      type = KyrDatabaseType::Currency;
    } else if (info->flags.Has(TypeInfoFlag::AutoIncrement)) {
      flags.Set(ColumnFlag::AutoIncrement);
    }
    flags.Set(SearchFlags(*info));
  }
  KyrColumn* column = CreateColumn(name, type, length, scale, flags);
  if (column && flags.Has(ColumnFlag::AutoIncrement)) column->SetAutoIncrement();
  return column;
}

void KyrODBCTable::ReadColumns(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  cursor.Close();
  cursor.OpenColumns(catalog, schema, GetName().c_str(), nullptr);
  // Taken over at once, so that a failed catalog call is reported even though the loop below finds
  // no row.
  Status() = cursor.Status();
  KyrColumns& columns = *GetStoredColumns();
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    if (!IsOurs(row, kSchema, kTable)) continue;
    const CatalogColumn read = ReadColumn(row);
    KyrColumn* column = MakeColumn(read.name, static_cast<std::int16_t>(read.dataType), read.length,
                                   read.scale, read.typeName, read.nullable, {});
    // A column that could not be made is left out, and reading goes on with the next row.
    if (!column) continue;
    column->description = read.remarks;
    AppendColumn(columns, column);
  }
  // The loop ends at a failed move as well as at the last row; this carries the failure to
  // OpenImpl.
  if (cursor.Status().GetCode() == KyrStatusCode::Error) Status() = cursor.Status();
}

// Works in two passes: the columns of unique indexes get the Key flag, then those of the primary
// key get both key flags. An index list that cannot be opened skips the first pass only.
void KyrODBCTable::ReadKeys(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  KyrColumns& columns = *GetStoredColumns();
  cursor.Close();
  if (cursor.OpenIndices(catalog, schema, GetName().c_str(), true)) {
    const KyrCatalogRow row(cursor);
    for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      // SQLStatistics also returns a row about the table as a whole, which names no index. A row
      // without a type is treated the same way.
      if (row.NumberOr(kStatisticsType, kTableStatistics) == kTableStatistics) continue;
      if (!IsUniqueIndexRow(row) || !IsOurs(row, kSchema, kTable)) continue;
      // An index part need not be a stored column, so the search may find nothing.
      if (KyrColumn* column = columns.Find(row.Text(kIndexColumnName)))
        column->flags.Set(ColumnFlag::Key);
    }
    if (!CatalogReadWhole(cursor, Status())) return;
  }
  // The cursor is used again for the next catalog call, so the previous result has to be closed
  // first.
  cursor.Close();
  // Cleared before reading, so that a table without a primary key keeps no name from an earlier
  // opening. FillIndexNames compares index names with it.
  SetPrimaryKeyName({});
  if (cursor.OpenPrimaryKeys(catalog, schema, GetName().c_str())) {
    const KyrCatalogRow row(cursor);
    bool first = true;
    for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      if (!IsOurs(row, kSchema, kTable)) continue;
      // There is one row per key column and each repeats the key's name, so the first row is
      // enough.
      if (first) SetPrimaryKeyName(row.Text(kKeyName));
      first = false;
      if (KyrColumn* column = columns.Find(row.Text(kKeyColumnName)))
        column->flags.Set(kPrimaryKey);
    }
    CatalogReadWhole(cursor, Status());
  }
}

void KyrODBCTable::ReadPrivileges(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  KyrODBCConnection* connection = Odbc();
  TablePrivileges privileges;
  // Three cases: a connection that cannot write allows only Select, a table without a schema or in
  // the user's own gets the owner's privileges, and for any other the catalog is asked.
  if (!connection->IsCapable(KyrCapability::Writable)) {
    privileges.Set(TablePrivilege::Select);
  } else if (GetSchema().empty() || SameName(GetSchema(), connection->GetUser())) {
    privileges = OwnPrivileges(*connection, IsView());
  } else {
    cursor.Close();
    cursor.OpenTablePrivileges(catalog, schema, GetName().c_str());
    const KyrCatalogRow row(cursor);
    // No rows at all are taken as permission to read. Once there are rows, only those granted to
    // this user count, and without one the set stays empty.
    if (!row.OnRow()) privileges.Set(TablePrivilege::Select);
    for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      if (!IsOurs(row, kSchema, kTable) || !SameName(row.Text(kGrantee), connection->GetUser()))
        continue;
      if (const auto granted = GrantedPrivilege(row.Text(kPrivilege))) privileges.Set(*granted);
    }
  }
  SetPrivileges(privileges);
}

void KyrODBCTable::ReadRowVersions(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  KyrColumns& columns = *GetStoredColumns();
  cursor.Close();
  // A driver that cannot answer this is no obstacle to opening: no column is hidden and the
  // table's status is left alone.
  if (!cursor.OpenSpecialColumns(catalog, schema, GetName().c_str())) return;
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // A row version that is no column of the table (a server's pseudo-column) is left out:
    // "SELECT *" does not give it, and the table's columns must be the ones the rows have.
    if (KyrColumn* column = columns.Find(row.Text(kVersionName)))
      column->flags.Set(ColumnFlag::Hidden);
  }
}

bool KyrODBCTable::OpenImpl() {
  KyrODBCConnection* connection = Odbc();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  const CatalogCursor<KyrODBCCursor> holder(*connection);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor) {
    Status() = connection->Status();
    return false;
  }
  if (!cursor->Status().IsSuccess()) {
    Status() = cursor->Status();
    return false;
  }
  // Bit 0x01 of a usage word means that the name may appear in data manipulation statements.
  // Without it the name is not used to narrow the search.
  const char* catalog = Argument(GetCatalog(), connection->CatalogUsage() & 0x01);
  const char* schema = Argument(GetSchema(), connection->SchemaUsage() & 0x01);
  bool view = false;
  // The driver is asked for views only, so a row of this table proves that it is one. If the list
  // cannot be opened, the table is taken not to be a view.
  if (cursor->OpenTables(catalog, schema, GetName().c_str(), "VIEW")) {
    const KyrCatalogRow row(*cursor);
    for (; row.OnRow() && !view; cursor->Move(KyrCursorPosition::Next, 1))
      view = IsOurs(row, kSchema, kTable);
    if (!CatalogReadWhole(*cursor, Status())) return false;
  }
  SetView(view);
  ReadColumns(*cursor, catalog, schema);
  // A table whose columns, keys or privileges could not all be read does not open with the
  // part that was.
  if (Status().IsError()) return false;
  // Reaching the end of the column rows may have left NoData; the following steps start from a
  // clean status.
  Status().SetCode(KyrStatusCode::Success);
  ReadKeys(*cursor, catalog, schema);
  if (!Status().IsError()) ReadPrivileges(*cursor, catalog, schema);
  if (!Status().IsError()) ReadRowVersions(*cursor, catalog, schema);
  if (Status().IsError()) return false;
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
  // The loops over columns in this code start at 1, as position 0 is no column of the table. A
  // count of 2 is thus one real column, and a table without any does not open.
  return GetStoredColumns()->Count() >= 2;
}

void KyrODBCTable::FillIndexNames(std::vector<String>& names) {
  KyrODBCConnection* connection = Odbc();
  if (!connection) return;
  const CatalogCursor<KyrODBCCursor> holder(*connection);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor) return;
  if (!cursor->OpenIndices(GetCatalog().empty() ? nullptr : GetCatalog().c_str(),
                           GetSchema().empty() ? nullptr : GetSchema().c_str(), GetName().c_str(),
                           false)) {
    // Only a real error is passed on; otherwise the list of names simply stays as it was.
    if (cursor->Status().IsError()) Status() = cursor->Status();
    return;
  }
  const KyrCatalogRow row(*cursor);
  for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
    if (row.NumberOr(kStatisticsType, kTableStatistics) == kTableStatistics) continue;
    if (!IsOurs(row, kSchema, kTable)) continue;
    const String index = row.Text(kIndexName);
    // The index behind the primary key is not listed among the others.
    if (index == GetPrimaryKeyName()) continue;
    const String name = row.IsNull(kIndexQualifier) || row.Text(kIndexQualifier).empty()
                            ? index
                            : row.Text(kIndexQualifier) + "." + index;
    // An index has one row per column and SQLStatistics orders its rows by index, so comparing
    // with the last name is enough: an index over three columns adds one name.
    if (!names.empty() && SameName(names.back(), name)) continue;
    names.push_back(name);
  }
  if (!CatalogReadWhole(*cursor, Status())) return;
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
}

KyrIndex* KyrODBCTable::CreateIndexImpl() { return new KyrODBCIndex(this); }

// Changing.

bool KyrODBCTable::CreateFrom(const KyrColumns& columns) {
  // Callers make sure that there is a connection. The table is created under the name the object
  // has at this moment.
  KyrConnection* connection = GetConnection();
  const XDatabaseDescriptorRef meta = connection->GetMetaData();
  // A table made without knowing whether NOT NULL is understood could lose its key's rule.
  std::uint16_t nullability = 0;
  // Asked directly and not through the metadata, whose 0 would hide a failed call; here a failure
  // ends in Status.
  if (!Odbc()->AskODBCInfo(cli::Info::NonNullableColumns, nullability, Status())) return false;
  const bool notNull = nullability == 1;
  const bool primaryKey = (meta::Int16(meta, MetaInfo::SqlGrammar) & 0x03) != 0;
  const String statement = ddl::CreateTable(*connection, StatementName(NameUsage::TableDefinitions),
                                            columns, notNull, primaryKey);
  // An empty statement means that the columns could not be expressed for this server, and nothing
  // is sent.
  if (statement.empty()) {
    Status().SetDriverNotCapableError();
    return false;
  }
  return Execute(statement);
}

bool KyrODBCTable::CreateImpl() {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  if (!CreateFrom(*GetColumns())) return false;
  // Set only after the server has accepted the statement.
  SetPrivileges(NewTablePrivileges(*GetConnection()));
  return true;
}

bool KyrODBCTable::DropImpl() {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  return Execute("DROP TABLE " + StatementName(NameUsage::TableDefinitions));
}

// Needs a connection and a table whose columns have been read. The object carries its old name
// again on every return, success included.
bool KyrODBCTable::RenameImpl(const String& newName) {
  KyrConnection* connection = GetConnection();
  if (!connection || !GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  KyrUiActionDescription question;
  question.text = KyrResId(KyrMessage::RenameByCopy);
  if (!KyrUiActionDescription::MayGoOn(DoUiAction(question))) {
    Status().Set(KyrStatusCode::Cancelled);
    return false;
  }
  // The copy is made of what the table holds, not of the caller's unsaved edits.
  const KyrColumns& stored = *GetStoredColumns();
  String columns;
  for (std::uint16_t i = 1; i < stored.Count(); ++i) {
    // Hidden columns, the row versions, are left out of both column lists, so their values are not
    // copied.
    if (stored.at(i)->flags.Has(ColumnFlag::Hidden)) continue;
    if (!columns.empty()) columns += ',';
    columns += connection->IdentifierQuotation(stored.at(i)->name);
  }
  const String oldName = GetName();
  // Has to be built before SetName, as it must name the old table.
  const String source = StatementName(NameUsage::DataManipulation);
  // CreateFrom and the target name below take the new name from the object.
  SetName(newName);
  if (!CreateFrom(stored)) {
    SetName(oldName);
    return false;
  }
  const String target = StatementName(NameUsage::DataManipulation);
  // For columns a and b this sends INSERT INTO new (a,b) SELECT a,b FROM old, with the names
  // quoted. Using one list twice keeps the values in their columns.
  if (Execute("INSERT INTO " + target + " (" + columns + ") SELECT " + columns + " FROM " +
              source)) {
    // The old name must be back before the drop, or the new copy would be removed instead of the
    // old table.
    SetName(oldName);
    return DropImpl();
  }
  // Kept aside because the drop that follows writes its own outcome into Status. The object still
  // has the new name at that point, so the incomplete copy is what gets dropped.
  const KyrStatus failure = Status();
  DropImpl();
  Status() = failure;
  SetName(oldName);
  return false;
}

// The connection and the column must exist; neither is tested here.
bool KyrODBCTable::DropColumn(const KyrColumn* column) {
  return Execute("ALTER TABLE " + StatementName(NameUsage::TableDefinitions) + " DROP " +
                 GetConnection()->IdentifierQuotation(column->name));
}

bool KyrODBCTable::AddColumns(const std::vector<KyrColumn*>& columns) {
  std::uint16_t nullability = 0;
  if (!Odbc()->AskODBCInfo(cli::Info::NonNullableColumns, nullability, Status())) return false;
  const bool notNull = nullability == 1;
  // Each column gets a statement of its own. The first failure ends the loop, and nothing here
  // takes back the columns added before it.
  for (const KyrColumn* column : columns) {
    String definition;
    if (!ddl::ColumnDefinition(*GetConnection(), *column, notNull, definition)) {
      Status().SetDriverNotCapableError();
      return false;
    }
    if (!Execute("ALTER TABLE " + StatementName(NameUsage::TableDefinitions) + " ADD " +
                 definition))
      return false;
  }
  return true;
}

bool KyrODBCTable::AlterColumn(const KyrColumn* stored, const KyrColumn* edited) {
  KyrConnection& connection = *GetConnection();
  // The stored name is used, because that is the one the server knows; a changed name is not dealt
  // with here.
  const String prefix = "ALTER TABLE " + StatementName(NameUsage::TableDefinitions) +
                        " ALTER COLUMN " + connection.IdentifierQuotation(stored->name);
  // The standard's in-place forms keep the column's rows; a server that lacks them refuses.
  const bool typeChanged = !stored->CompareWithOutName(*edited, 0);
  if (typeChanged) {
    String type;
    if (!ddl::ColumnType(connection, *edited, type)) {
      Status().SetDriverNotCapableError();
      return false;
    }
    // The type goes first; if it is refused, the nullability is not touched.
    if (!Execute(prefix + " SET DATA TYPE " + type)) return false;
  }
  const bool wasNullable = stored->flags.Has(ColumnFlag::Nullable);
  const bool nullable = edited->flags.Has(ColumnFlag::Nullable);
  // A statement is sent only when the flag differs: from nullable to not nullable, the prefix is
  // followed by SET NOT NULL.
  if (wasNullable != nullable && !Execute(prefix + (nullable ? " DROP NOT NULL" : " SET NOT NULL")))
    return false;
  return true;
}

bool KyrODBCTable::CreatePrimaryKey() {
  const KyrColumns& stored = *GetStoredColumns();
  const KyrColumns& edited = *GetColumns();
  // Collects the names of the primary-key columns in column order, starting at 1.
  const auto keyOf = [](const KyrColumns& columns) {
    std::vector<String> keys;
    for (std::uint16_t i = 1; i < columns.Count(); ++i)
      if (columns.at(i)->flags.Has(kPrimaryKey)) keys.push_back(columns.at(i)->name);
    return keys;
  };
  // With the same key names in the same order there is nothing to send, and the call succeeds.
  // Otherwise the base class creates the key.
  if (keyOf(stored) == keyOf(edited)) return true;
  return KyrSqlTable::CreatePrimaryKey();
}

}  // namespace kyr
