/*
 * Reads the structure of a table of a JDBC database from the driver's catalog and changes the
 * table by SQL statements. Opening runs ReadStructure, which sends one cursor through columns,
 * result description, view test, keys, privileges and row versions, filling the stored columns as
 * it goes. These steps share `schemaRead_`, the schema that ReadColumns settles on, so that one
 * must come first. Creating, dropping and renaming run statements on the table's own connection;
 * altering first plans the whole list and then runs it in a transaction on a second connection.
 */
#include "kyr/drivers/jdbc/table.h"

#include <algorithm>
#include <optional>

#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/drivers/jdbc/connection.h"
#include "kyr/drivers/jdbc/cursor.h"
#include "kyr/drivers/jdbc/index.h"
#include "kyr/drivers/jdbc/java/sql_connection.h"
#include "kyr/drivers/jdbc/java/sql_meta_data.h"
#include "kyr/drivers/jdbc/types.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"

namespace kyr {

using namespace catalog;

KYR_DEFINE_TYPE(KyrJDBCTable)

namespace {

constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};

/// getColumns' IS_AUTOINCREMENT, which JDBC adds to the columns of the catalog functions.
constexpr std::size_t kIsAutoIncrement = 23;

/// The bits of `MetaInfo::SqlGrammar` that core grammar (and extended grammar) sets.
constexpr std::int16_t kCoreGrammar = 0x03;

/// One row of getColumns.
struct ColumnRow {
  // The rows are kept until the last one is read, since only then is it known which schema's
  // columns count.
  catalog::CatalogColumn column;
  bool autoIncrement;
};

bool Can(const XDatabaseDescriptorRef& meta, AlterTableAbility ability) {
  return (meta::Int16(meta, MetaInfo::AlterTable) & ToUnderlying(ability)) != 0;
}

/// The names of the primary-key columns, in order.
std::vector<String> PrimaryKeyOf(const KyrColumns& columns) {
  // The names follow the columns' places in the list, not a sequence that the catalog gives for
  // the key.
  std::vector<String> keys;
  for (std::uint16_t i = 1; i < columns.Count(); ++i)
    if (columns.at(i)->flags.Has(kPrimaryKey)) keys.push_back(columns.at(i)->name);
  return keys;
}

}  // namespace

KyrJDBCTable::KyrJDBCTable(KyrJDBCConnection* connection) : KyrSqlTable(connection) {}

KyrJDBCConnection* KyrJDBCTable::Jdbc() const {
  return static_cast<KyrJDBCConnection*>(GetConnection());
}

bool KyrJDBCTable::SameName(const String& a, const String& b) const {
  return catalog::SameName(GetConnection(), a, b);
}

bool KyrJDBCTable::IsOurs(const KyrCatalogRow& row, std::size_t schemaColumn,
                          std::size_t tableColumn) const {
  // Compares with `schemaRead_`, so the answer is meaningful only after ReadColumns has chosen the
  // schema.
  return IsRowOf(row, schemaColumn, tableColumn, schemaRead_, GetName());
}

// Built from the name the table bears at the moment, so the result changes with SetName;
// RenameImpl relies on this to name the old and the new table in turn. Empty without a connection.
String KyrJDBCTable::StatementName(NameUsage usage) {
  KyrConnection* connection = GetConnection();
  return connection ? ddl::TableName(*connection, *this, usage) : String();
}

// The connection is a parameter because AlterImpl runs its statements on a second one. Its status
// replaces the table's, success included, so a caller that must keep an earlier failure saves it
// first.
bool KyrJDBCTable::Run(KyrConnection& connection, const String& statement) {
  connection.ExecuteSQL(statement);
  Status() = connection.Status();
  return Status().IsSuccess();
}

// The JDBC calls that list columns, tables and privileges take search patterns, in which the
// underscore of a plain name such as MY_TABLE stands for any character. No name gives no pattern,
// which leaves the schema open. Needs a connection.
std::optional<String> KyrJDBCTable::Pattern(const String* name) const {
  if (!name) return std::nullopt;
  return Jdbc()->SearchPattern(*name);
}

// Takes over errors alone: running out of rows is the normal end of a fetch loop, and the table's
// status stays as it is when the cursor has no error.
void KyrJDBCTable::CheckFetch(const KyrJDBCCursor& cursor) {
  if (cursor.Status().GetCode() == KyrStatusCode::Error) Status() = cursor.Status();
}

// Reading.

void KyrJDBCTable::ReadColumns(KyrJDBCCursor& cursor, const String* catalog, const String* schema) {
  cursor.Close();
  const std::optional<String> schemaPattern = Pattern(schema);
  const String tablePattern = Jdbc()->SearchPattern(GetName());
  cursor.OpenColumns(catalog, schemaPattern ? &*schemaPattern : nullptr, &tablePattern, nullptr);
  if (cursor.Status().GetCode() == KyrStatusCode::NoData) return;
  if (!cursor.Status().IsSuccess()) {
    Status() = cursor.Status();
    return;
  }
  std::vector<ColumnRow> rows;
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // Compares with the schema that was asked for, as `schemaRead_` is not set yet.
    if (!IsRowOf(row, kSchema, kTable, GetSchema(), GetName())) continue;
    rows.push_back({ReadColumn(row), row.Text(kIsAutoIncrement) == "YES"});
  }
  CheckFetch(cursor);
  // Columns are made only once the whole list has come through, so a broken fetch stores none.
  if (Status().GetCode() == KyrStatusCode::Error) return;

  // A bare name that several schemas hold is the current schema's, else the first one's.
  schemaRead_ = GetSchema();
  // Say the name is found in the schemas A and B. If B is the current schema, its columns are
  // taken; if C is, which has no such table, those of the schema whose row came first.
  if (schemaRead_.empty() && !rows.empty()) {
    schemaRead_ = rows.front().column.schema;
    const bool several = std::any_of(rows.begin(), rows.end(), [&](const ColumnRow& r) {
      return r.column.schema != schemaRead_;
    });
    if (several) {
      // A driver that cannot name the current schema is no failure of the table, so this status is
      // thrown away.
      KyrStatus ignored;
      const String current =
          Jdbc()->GetJAVAConnection() ? Jdbc()->GetJAVAConnection()->getSchema() : String();
      KyrJDBCCursor::SetStatus(ignored, Jdbc()->GetJAVAConnection());
      if (std::any_of(rows.begin(), rows.end(),
                      [&](const ColumnRow& r) { return r.column.schema == current; }))
        schemaRead_ = current;
    }
  }

  KyrJDBCConnection* connection = Jdbc();
  KyrColumns& columns = *GetStoredColumns();
  for (const auto& [read, autoIncrement] : rows) {
    if (read.schema != schemaRead_) continue;
    KyrDatabaseType type = javaTyp2KyrTyp(read.dataType);
    // The type's name is tried before its code because it is more exact: several database types
    // may share one java.sql.Types code.
    const KyrTypeInfo* info = connection->GetColumnTypeInfo(read.typeName);
    if (!info) info = connection->GetColumnTypeInfo(type);
    ColumnFlags flags;
    if (read.nullable) flags.Set(ColumnFlag::Nullable);
    if (info) {
      if (info->flags.Has(TypeInfoFlag::Currency)) type = KyrDatabaseType::Currency;
      flags.Set(SearchFlags(*info));
    }
    KyrColumn* column = CreateColumn(read.name, type, read.length, read.scale, flags);
    if (!column) continue;
    if (autoIncrement) column->SetAutoIncrement();
    column->description = read.remarks;
    AppendColumn(columns, column);
  }
}

void KyrJDBCTable::ReadResultDescription(KyrJDBCCursor& cursor, const String* catalog,
                                         const String* schema) {
  KyrJDBCConnection& connection = *Jdbc();
  // Without auto-commit the query would run in a transaction: where a failed statement aborts
  // it (PostgreSQL), one that the user may not run would cost the caller its work, and its
  // locks would keep an alteration's second connection waiting.
  if (!connection.IsAutoCommit()) return;
  // The condition is never true, so the query brings no rows but still describes its columns. For
  // the schema app and the table t, with double quotes as quotation, it reads SELECT * FROM
  // "app"."t" WHERE 0 = 1.
  String statement = "SELECT * FROM ";
  if (catalog)
    statement += connection.IdentifierQuotation(*catalog) + connection.GetCatalogSeparator();
  if (schema) statement += connection.IdentifierQuotation(*schema) + '.';
  statement += connection.IdentifierQuotation(GetName()) + " WHERE 0 = 1";
  cursor.Close();
  // A query that fails changes nothing: the catalog's description stands, and the cursor's status
  // is not taken over.
  if (cursor.Open(statement, false, KyrCursor::kKeep, KyrCursor::kKeep) &&
      cursor.GetResultColumns()) {
    const KyrColumns& result = *cursor.GetResultColumns();
    KyrColumns& columns = *GetStoredColumns();
    for (std::uint16_t i = 1; i < result.Count(); ++i) {
      const KyrColumn& described = *result.at(i);
      KyrColumn* column = columns.Find(described.name);
      if (!column) continue;
      column->type = described.type;
      // The larger figure wins, so that a 0 from one source does not wipe out what the other
      // knows: 10 from the catalog and 0 from the query stay 10.
      column->length = std::max(column->length, described.length);
      column->scale = std::max(column->scale, described.scale);
      // Replaces the flags instead of adding to them. Key and hidden flags set earlier would be
      // lost here, so ReadKeys and ReadRowVersions must run later.
      column->flags = described.flags;
      column->formatKey = described.formatKey;
    }
  }
  cursor.Close();
}

void KyrJDBCTable::ReadKeys(KyrJDBCCursor& cursor, const String* catalog, const String* schema) {
  KyrColumns& columns = *GetStoredColumns();
  cursor.Close();
  // Cleared first, so that a table read again does not keep the name of a key it no longer has.
  SetPrimaryKeyName({});
  cursor.OpenPrimaryKeys(catalog, schema, &GetName());
  if (cursor.Status().IsSuccess()) {
    const KyrCatalogRow row(cursor);
    bool first = true;
    for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      if (!IsOurs(row, kSchema, kTable)) continue;
      // Each row is one column of the same key, so the first row that is ours gives the name.
      if (first && !row.IsNull(kKeyName)) SetPrimaryKeyName(row.Text(kKeyName));
      first = false;
      if (KyrColumn* column = columns.Find(row.Text(kKeyColumnName)))
        column->flags.Set(kPrimaryKey);
    }
  }
  // A table without its keys would be another table, whose rows an edit could not tell apart.
  CheckFetch(cursor);
  if (Status().GetCode() == KyrStatusCode::Error) return;
  cursor.Close();
  cursor.OpenIndices(catalog, schema, &GetName(), true);
  if (!cursor.Status().IsSuccess()) {
    CheckFetch(cursor);
    return;
  }
  // The columns of the first unique index that the catalog lists.
  std::optional<String> unique;
  String qualifier;
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // A row of table statistics describes no index; a row without a type is treated as one.
    if (row.NumberOr(kStatisticsType, kTableStatistics) == kTableStatistics) continue;
    if (!IsOurs(row, kSchema, kTable)) continue;
    const String name = row.Text(kIndexName);
    // The first unique index fixes `unique`; later rows count only with the same name and, where
    // one is given, the same qualifier. With rows ux1 on a, ux1 on b and ux2 on c, the columns a
    // and b are marked and c is not.
    if (!unique) {
      if (!IsUniqueIndexRow(row)) continue;
      unique = name;
      qualifier = row.Text(kIndexQualifier);
    } else if (!SameName(*unique, name) ||
               (!row.IsNull(kIndexQualifier) && !SameName(qualifier, row.Text(kIndexQualifier)))) {
      continue;
    }
    if (KyrColumn* column = columns.Find(row.Text(kIndexColumnName)))
      column->flags.Set(ColumnFlag::Key);
  }
  CheckFetch(cursor);
}

void KyrJDBCTable::ReadPrivileges(KyrJDBCCursor& cursor, const String* catalog,
                                  const String* schema) {
  KyrJDBCConnection* connection = Jdbc();
  const XDatabaseDescriptorRef meta = connection->GetMetaData();
  TablePrivileges privileges;
  // There are three sources, tried in this order: a read-only database allows reading alone; a
  // table without a schema or in the user's own gets the owner's privileges; for others the grants
  // in the catalog count. The owner's case asks IsView, so ReadStructure must have set it before.
  if (meta::Bool(meta, MetaInfo::ReadOnly)) {
    privileges.Set(TablePrivilege::Select);
  } else if (GetSchema().empty() || SameName(GetSchema(), connection->GetUser())) {
    privileges = OwnPrivileges(*connection, IsView());
  } else {
    cursor.Close();
    const std::optional<String> schemaPattern = Pattern(schema);
    const String tablePattern = connection->SearchPattern(GetName());
    cursor.OpenTablePrivileges(catalog, schemaPattern ? &*schemaPattern : nullptr, &tablePattern);
    const KyrCatalogRow row(cursor);
    if (!cursor.Status().IsSuccess() || !row.OnRow()) privileges.Set(TablePrivilege::Select);
    for (; cursor.Status().IsSuccess() && row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      // The list may hold grants to other users as well; only those to the connected user count.
      if (!IsOurs(row, kSchema, kTable) || !SameName(row.Text(kGrantee), connection->GetUser()))
        continue;
      if (const auto granted = GrantedPrivilege(row.Text(kPrivilege))) privileges.Set(*granted);
    }
    if (Status().IsSuccess()) CheckFetch(cursor);
  }
  SetPrivileges(privileges);
}

void KyrJDBCTable::ReadRowVersions(KyrJDBCCursor& cursor, const String* catalog,
                                   const String* schema) {
  KyrColumns& columns = *GetStoredColumns();
  cursor.Close();
  cursor.OpenVersionColumns(catalog, schema, &GetName());
  if (!cursor.Status().IsSuccess()) {
    CheckFetch(cursor);
    return;
  }
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // A row version that is no column of the table (a server's pseudo-column) is left out:
    // "SELECT *" does not give it, and no definition may name it.
    if (KyrColumn* column = columns.Find(row.Text(kVersionName)))
      column->flags.Set(ColumnFlag::Hidden);
  }
  CheckFetch(cursor);
}

// The steps after the columns go on only while the table's status is good. The result is true once
// columns, keys and privileges have been read without an error; trouble with row versions
// afterwards does not change it.
bool KyrJDBCTable::ReadStructure() {
  KyrJDBCConnection* connection = Jdbc();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  const CatalogCursor<KyrJDBCCursor> holder(*connection);
  KyrJDBCCursor* cursor = holder.get();
  if (!cursor) {
    Status() = connection->Status();
    return false;
  }
  Status() = cursor->Status();
  if (!Status().IsSuccess()) return false;
  const auto dml = static_cast<KyrJDBCConnection::NameUsages>(NameUsage::DataManipulation);
  // A catalog or schema is passed on only if the table has one and the database uses it in the
  // names of data manipulation. Null asks the driver without that restriction.
  const String* catalog =
      !GetCatalog().empty() && (connection->GetCatalogUsage() & dml) ? &GetCatalog() : nullptr;
  const String* schema =
      !GetSchema().empty() && (connection->GetSchemaUsage() & dml) ? &GetSchema() : nullptr;

  ReadColumns(*cursor, catalog, schema);
  if (Status().GetCode() == KyrStatusCode::Error) {
    if (cursor->Status().GetCode() != KyrStatusCode::Error) {
      String message = KyrResId(KyrMessage::TableNotFound);
      SearchAndReplace(message, "'#'", QualifiedName());
      Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
    }
    return false;
  }
  // Entry 0 is no column of the table, so a count of 1 means that none was found.
  if (GetStoredColumns()->Count() < 2) return false;
  // The schema found is named from now on, so that no other schema's rows come back.
  const String* found = schema ? schema : (schemaRead_.empty() ? nullptr : &schemaRead_);
  // The query names the schema whose rows were read, where names carry schemas.
  ReadResultDescription(*cursor, catalog,
                        schema || !(connection->GetSchemaUsage() & dml) ? schema : found);

  bool view = false;
  cursor->Close();
  const std::optional<String> schemaPattern = Pattern(found);
  const String tablePattern = connection->SearchPattern(GetName());
  cursor->OpenTables(catalog, schemaPattern ? &*schemaPattern : nullptr, &tablePattern, "VIEW");
  if (cursor->Status().IsSuccess()) {
    const KyrCatalogRow row(*cursor);
    for (; row.OnRow() && !view; cursor->Move(KyrCursorPosition::Next, 1))
      view = IsOurs(row, kSchema, kTable);
    CheckFetch(*cursor);
  }
  SetView(view);
  if (Status().IsSuccess()) ReadKeys(*cursor, catalog, found);
  if (Status().IsSuccess()) ReadPrivileges(*cursor, catalog, found);
  // A list that a failed fetch cut short would describe another table.
  const bool described = Status().GetCode() != KyrStatusCode::Error;
  // Row versions only hide columns: a database that cannot tell them leaves why in a warning
  // of the table, which opens all the same, its keys telling its rows apart.
  if (Status().IsSuccess()) {
    ReadRowVersions(*cursor, catalog, found);
    if (Status().IsError() || Status().GetCode() == KyrStatusCode::Cancelled)
      Status().SetCode(KyrStatusCode::SuccessWithInfo);
  }
  cursor->Close();
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
  return described;
}

bool KyrJDBCTable::OpenImpl() { return ReadStructure(); }

void KyrJDBCTable::FillIndexNames(std::vector<String>& names) {
  KyrJDBCConnection* connection = Jdbc();
  if (!connection) return;
  const CatalogCursor<KyrJDBCCursor> holder(*connection);
  KyrJDBCCursor* cursor = holder.get();
  if (!cursor) return;
  const String* schema =
      !GetSchema().empty() ? &GetSchema() : (schemaRead_.empty() ? nullptr : &schemaRead_);
  cursor->OpenIndices(GetCatalog().empty() ? nullptr : &GetCatalog(), schema, &GetName(), false);
  if (!cursor->Status().IsSuccess()) {
    CheckFetch(*cursor);
    return;
  }
  const std::size_t listed = names.size();
  const KyrCatalogRow row(*cursor);
  for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
    if (row.NumberOr(kStatisticsType, kTableStatistics) == kTableStatistics) continue;
    if (!IsOurs(row, kSchema, kTable)) continue;
    const String index = row.Text(kIndexName);
    // The index behind the primary key is left out by its name, which works where the database
    // names both alike.
    if (index == GetPrimaryKeyName()) continue;
    // The qualifier is the index's catalog: where names carry no catalog, or it only repeats
    // the one the table lives in, it names nothing.
    const String qualifier = row.Text(kIndexQualifier);
    const bool named = !qualifier.empty() && connection->GetCatalogUsage() != 0 &&
                       qualifier != GetCatalog() && qualifier != connection->GetCurrentCatalog();
    const String name = named ? qualifier + "." + index : index;
    // An index over several columns has one row for each. Only the last name is compared, so this
    // relies on the rows of an index following one another.
    if (!names.empty() && SameName(names.back(), name)) continue;
    names.push_back(name);
  }
  // A list that a failed fetch cut short would pass for the whole: none is given, and the
  // table tells why.
  if (cursor->Status().GetCode() == KyrStatusCode::Error) {
    names.resize(listed);
    Status() = cursor->Status();
  }
}

KyrIndex* KyrJDBCTable::CreateIndexImpl() { return new KyrJDBCIndex(this); }

// Changing.

bool KyrJDBCTable::CreateFrom(const KyrColumns& columns) {
  KyrConnection* connection = GetConnection();
  const XDatabaseDescriptorRef meta = connection->GetMetaData();
  const bool notNull = meta::IsCapable(meta, MetaCapability::NotNullColumns);
  // A database that claims no grammar level may still have primary keys.
  const bool primaryKey =
      (meta::Int16(meta, MetaInfo::SqlGrammar) & kCoreGrammar) == kCoreGrammar ||
      connection->IsCapable(KyrCapability::PrimaryKeys);
  const String statement = ddl::CreateTable(*connection, StatementName(NameUsage::TableDefinitions),
                                            columns, notNull, primaryKey);
  // An empty statement means that the columns could not be put into a definition for this
  // database, so nothing is run.
  if (statement.empty()) {
    Status().SetDriverNotCapableError();
    return false;
  }
  return Run(*connection, statement);
}

bool KyrJDBCTable::CreateImpl() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  if (!CreateFrom(*GetColumns())) return false;
  SetPrivileges(NewTablePrivileges(*connection));
  return true;
}

// Drops the table under the name it bears at the moment; RenameImpl uses this to remove either the
// source or the copy.
bool KyrJDBCTable::DropImpl() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  return Run(*connection, "DROP TABLE " + StatementName(NameUsage::TableDefinitions));
}

// Renames by making a second table, copying the rows and dropping the first. For a renamed to b:
// CREATE TABLE b, INSERT INTO b (x,y) SELECT x,y FROM a, DROP TABLE a. Only the columns as CREATE
// TABLE writes them, and the rows, reach the new table. The object bears its old name on every
// return, on success too.
bool KyrJDBCTable::RenameImpl(const String& newName) {
  KyrConnection* connection = GetConnection();
  if (!connection || !GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  // The copy is made of what the table holds, not of the caller's unsaved edits, and by name.
  const KyrColumns& stored = *GetStoredColumns();
  String columns;
  for (std::uint16_t i = 1; i < stored.Count(); ++i) {
    const KyrColumn& column = *stored.at(i);
    if (column.type == KyrDatabaseType::Other) {
      // Its values would not survive the trip through a type of ours.
      Status().SetDriverNotCapableError();
      return false;
    }
    if (!columns.empty()) columns += ',';
    columns += connection->IdentifierQuotation(column.name);
  }
  KyrUiActionDescription question;
  // Asked after the checks and before the first statement, so a no leaves the database as it was.
  question.text = KyrResId(KyrMessage::RenameByCopy);
  if (!KyrUiActionDescription::MayGoOn(DoUiAction(question))) {
    Status().Set(KyrStatusCode::Cancelled);
    return false;
  }
  const String oldName = GetName();
  const String source = StatementName(NameUsage::DataManipulation);
  SetName(newName);
  if (!CreateFrom(stored)) {
    SetName(oldName);
    return false;
  }
  const String target = StatementName(NameUsage::DataManipulation);
  const String copy =
      "INSERT INTO " + target + " (" + columns + ") SELECT " + columns + " FROM " + source;
  if (Run(*connection, copy)) {
    // The old name comes back so that DropImpl removes the source and not the copy.
    SetName(oldName);
    if (DropImpl()) return true;
    // Two tables of the same rows would be worse than none renamed.
    const KyrStatus failure = Status();
    // Now DropImpl has to hit the copy. Its outcome is then overwritten, so the caller learns why
    // the source could not be dropped.
    SetName(newName);
    DropImpl();
    SetName(oldName);
    Status() = failure;
    return false;
  }
  const KyrStatus failure = Status();
  // The name is still the new one here, so this removes the unfinished copy and leaves the source
  // alone.
  DropImpl();
  Status() = failure;
  SetName(oldName);
  return false;
}

// Compares the stored columns with the edited ones and only writes statements; nothing runs here.
// One change that cannot be expressed refuses the whole alteration, and `statements` is filled
// only after the last refusal, so it is untouched then.
bool KyrJDBCTable::PlanAlteration(std::vector<String>& statements) {
  KyrConnection& connection = *GetConnection();
  const XDatabaseDescriptorRef meta = connection.GetMetaData();
  const bool notNull = meta::IsCapable(meta, MetaCapability::NotNullColumns);
  const bool canAdd = Can(meta, AlterTableAbility::AddColumn);
  const bool canDrop = Can(meta, AlterTableAbility::DropColumn);
  const String table = StatementName(NameUsage::TableDefinitions);
  const KyrColumns& stored = *GetStoredColumns();
  const KyrColumns& edited = *GetColumns();
  const auto refuse = [&] {
    Status().SetDriverNotCapableError();
    return false;
  };

  std::vector<String> alters;
  std::vector<String> adds;
  std::vector<String> drops;
  for (std::uint16_t i = 1; i < stored.Count(); ++i) {
    const KyrColumn& column = *stored.at(i);
    // Columns are matched by name. One renamed from a to b in the edited list is therefore an ADD
    // of b and a DROP of a.
    const KyrColumn* target = edited.Find(column.name);
    if (!target) {
      if (!canDrop) return refuse();
      drops.push_back("ALTER TABLE " + table + " DROP " +
                      connection.IdentifierQuotation(column.name));
      continue;
    }
    // None of the statements planned here turns auto-increment on or off, so a difference is
    // refused.
    if (column.flags.Has(ColumnFlag::AutoIncrement) != target->flags.Has(ColumnFlag::AutoIncrement))
      return refuse();
    if (!ddl::AlterColumn(connection, table, column, *target, alters)) return refuse();
  }
  for (std::uint16_t i = 1; i < edited.Count(); ++i) {
    const KyrColumn& column = *edited.at(i);
    if (stored.Find(column.name)) continue;
    String definition;
    if (!canAdd || !ddl::ColumnDefinition(connection, column, notNull, definition)) return refuse();
    adds.push_back("ALTER TABLE " + table + " ADD " + definition);
  }

  const std::vector<String> keyBefore = PrimaryKeyOf(stored);
  const std::vector<String> keyAfter = PrimaryKeyOf(edited);
  // An unchanged key is left in place. Going from (id) to (id, c) drops the constraint and adds a
  // new one; going from no key to (id) only adds.
  const bool dropsKey = keyBefore != keyAfter && !keyBefore.empty();
  // A key without a constraint name cannot be dropped, nor one added where nothing can be.
  if (dropsKey && GetPrimaryKeyName().empty()) return refuse();
  if (keyBefore != keyAfter && !keyAfter.empty() && !canAdd) return refuse();

  // The old key goes first, so that its constraint does not stand in the way when its columns are
  // changed.
  if (dropsKey)
    statements.push_back("ALTER TABLE " + table + " DROP CONSTRAINT " +
                         connection.IdentifierQuotation(GetPrimaryKeyName()));
  statements.insert(statements.end(), alters.begin(), alters.end());
  statements.insert(statements.end(), adds.begin(), adds.end());
  // Comes after the adds, because the new key may name a column that has only just been added.
  if (keyBefore != keyAfter && !keyAfter.empty()) {
    String list;
    for (const String& name : keyAfter) list += connection.IdentifierQuotation(name) + ',';
    // Each name left a comma behind it, and the last one becomes the closing bracket: "id","c",
    // turns into "id","c"). This needs at least one name, which the condition above ensures.
    list.back() = ')';
    statements.push_back("ALTER TABLE " + table + " ADD PRIMARY KEY (" + list);
  }
  // Last: until here a failure has cost no column its rows.
  statements.insert(statements.end(), drops.begin(), drops.end());
  return true;
}

// Runs the whole plan on a second connection inside one transaction, so that a failure can be
// rolled back where the database allows this for definitions. An empty plan succeeds without
// opening that connection.
bool KyrJDBCTable::AlterImpl() {
  Status().SetCode(KyrStatusCode::Success);
  KyrConnection* connection = GetConnection();
  KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr;
  if (!environment || !GetColumns() || !GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  // The second connection would wait for the locks of the transaction that is open here, as
  // it is whenever auto-commit is off.
  if (!connection->IsAutoCommit()) {
    Status().SetSequenceError();
    return false;
  }
  std::vector<String> statements;
  if (!PlanAlteration(statements)) return false;
  if (statements.empty()) return true;

  KyrConnection* clone = environment->OpenConnection(*connection);
  if (!clone) {
    Status() = environment->Status();
    return false;
  }
  // Ours is the only reference: letting it go closes the second connection.
  clone->AddRef();
  // Assumed until the driver says otherwise; if it is wrong, a failed alteration merely reads the
  // structure once more.
  bool commitsAtOnce = true;
  if (const java_sql_DatabaseMetaData* meta = Jdbc()->GetJAVADatabaseMetaData()) {
    commitsAtOnce =
        meta->Ask(java_sql_DatabaseMetaData::Flag::dataDefinitionCausesTransactionCommit);
    KyrStatus ignored;
    KyrJDBCCursor::SetStatus(ignored, Jdbc()->GetJAVAConnection());
  }
  bool done = false;
  clone->BeginTrans();
  Status() = clone->Status();
  if (Status().IsSuccess()) {
    // Stops at the first statement that fails, and Run has then left its error in the table's
    // status.
    done = std::all_of(statements.begin(), statements.end(),
                       [&](const String& statement) { return Run(*clone, statement); });
    if (!done) {
      // Kept so that the statement's error, not the outcome of the rollback, reaches the caller.
      const KyrStatus failure = Status();
      clone->RollbackTrans();
      Status() = failure;
    } else if (!clone->CommitTrans()) {
      Status() = clone->Status();
      clone->RollbackTrans();
      done = false;
    }
  }
  clone->ReleaseRef();
  // Where definitions obey the transaction, the rollback has undone them and the stored columns
  // still hold.
  if (!done && commitsAtOnce) {
    // What ran stays done: the stored columns are read again to say so.
    const KyrStatus failure = Status();
    // ReadStructure appends to the stored list, so it needs a new one; otherwise the old columns
    // would stay beside those read. It also sets the table's status, hence the saved failure.
    SetStoredColumns(connection->CreateColumns());
    ReadStructure();
    Status() = failure;
  }
  return done;
}

// Single columns are not changed directly, here or in the two methods below: AlterImpl works out
// the difference between the edited and the stored columns.
bool KyrJDBCTable::DropColumn(const KyrColumn*) {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrJDBCTable::AddColumns(const std::vector<KyrColumn*>&) {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrJDBCTable::AlterColumn(const KyrColumn*, const KyrColumn*) {
  Status().SetDriverNotCapableError();
  return false;
}

}  // namespace kyr
