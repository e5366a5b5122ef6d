/*
 * Reads a table's description through the ODBC catalog functions and changes the table by SQL
 * statements. Opening sends one cursor through several catalog results: it settles whether the
 * name is a view, reads the columns, and only if that worked reads keys, privileges and row
 * versions, which rely on the columns stored before. Changes are built as text from the table's
 * current name and go through `Run`, which hands the connection's status to the table. Renaming
 * copies the rows into a new table and drops the old one, so the order of its steps protects the
 * data.
 */
#include "kyr/drivers/odbc/table.h"

#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/odbc/connection.h"
#include "kyr/drivers/odbc/cursor.h"
#include "kyr/drivers/odbc/index.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/status.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrODBCTable)

namespace {

// Forward-only also keeps the ODBC 3 cursor from asking the driver for a static result with
// bookmarks.
constexpr CursorOptions kCatalogCursor{CursorOption::ReadOnly, CursorOption::ForwardOnly};
constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};

/// Columns of SQLColumns.
enum ColumnsColumn : std::size_t {
  kSchema = 2,
  kTable = 3,
  kColumnName = 4,
  kDataType = 5,
  kTypeName = 6,
  kColumnSize = 7,
  kDecimalDigits = 9,
  kNullable = 11,
  kRemarks = 12,
};

/// Columns of SQLStatistics.
enum StatisticsColumn : std::size_t {
  kNonUnique = 4,
  kIndexQualifier = 5,
  kIndexName = 6,
  kStatisticsType = 7,
  kStatisticsColumnName = 9,
};

/// Columns of SQLPrimaryKeys, SQLTablePrivileges and SQLSpecialColumns.
enum OtherColumn : std::size_t {
  // Positions of three different results share this enum, so numbers repeat: 6 is the key's name
  // in one and the privilege in another. Use a constant only with the result it belongs to.
  kKeyColumnName = 4,
  kKeyName = 6,
  kGrantee = 5,
  kPrivilege = 6,
  kSpecialName = 2,
  kSpecialType = 3,
  kSpecialTypeName = 4,
  kSpecialSize = 5,
  kSpecialDigits = 7,
};

/// SQLStatistics' TYPE of the row that describes the table rather than an index.
constexpr std::int64_t kTableStatistics = 0;

/// A catalog cursor that the table releases when it is done.
class CatalogCursor {
 public:
  // Holds one reference for its lifetime. A cursor that could not be made, or is no ODBC cursor,
  // leaves a null pointer, which users of `get` must check.
  explicit CatalogCursor(KyrConnection& connection)
      : cursor_(dynamic_cast<KyrODBCCursor*>(connection.CreateCursor(1, kCatalogCursor.ToBits()))) {
    if (cursor_) cursor_->AddRef();
  }
  // A copy would release the same reference twice.
  CatalogCursor(const CatalogCursor&) = delete;
  CatalogCursor& operator=(const CatalogCursor&) = delete;
  ~CatalogCursor() {
    if (cursor_) cursor_->ReleaseRef();
  }
  KyrODBCCursor* get() const { return cursor_; }

 private:
  KyrODBCCursor* cursor_;
};

// To a catalog function a null name means no restriction, while an empty one asks for objects that
// have no catalog or schema. The pointer belongs to `text`, which must outlive its use.
const char* Argument(const String& text, bool used) {
  return used && !text.empty() ? text.c_str() : nullptr;
}

}  // namespace

KyrODBCTable::KyrODBCTable(KyrODBCConnection* connection) : KyrSqlTable(connection) {}

// The cast holds because the constructor takes nothing but an ODBC connection. The result can be
// null, so entry points check it before use.
KyrODBCConnection* KyrODBCTable::Odbc() const {
  return static_cast<KyrODBCConnection*>(GetConnection());
}

// Without a connection the case rule is unknown, and names are compared without regard to case.
bool KyrODBCTable::SameName(const String& a, const String& b) const {
  const KyrConnection* connection = GetConnection();
  return connection && connection->GetIdentifierCase() == IdentifierCase::CaseSensitive
             ? a == b
             : EqualsIgnoreCase(a, b);
}

bool KyrODBCTable::IsOurs(const KyrCatalogRow& row, std::size_t schemaColumn,
                          std::size_t tableColumn) const {
  // Catalog functions take names as patterns: "A_B" finds "AxB" too.
  if (row.Text(tableColumn) != GetName()) return false;
  // The schema decides only when both sides name one; a driver that leaves the column null does
  // not lose its rows.
  return GetSchema().empty() || row.IsNull(schemaColumn) || row.Text(schemaColumn) == GetSchema();
}

String KyrODBCTable::StatementName(NameUsage usage) {
  KyrConnection* connection = GetConnection();
  return connection ? ddl::TableName(*connection, *this, usage) : String();
}

bool KyrODBCTable::Run(const String& statement) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  connection->ExecuteSQL(statement);
  // The caller looks at the table's status, so it must be replaced after each statement, by a
  // success as well.
  Status() = connection->Status();
  return Status().IsSuccess();
}

// Reading.

KyrColumn* KyrODBCTable::MakeColumn(const String& name, std::int16_t sqlType, std::uint32_t length,
                                    std::uint16_t scale, const String& typeName, bool nullable,
                                    ColumnFlags extra) {
  KyrODBCConnection* connection = Odbc();
  KyrDatabaseType type = connection->MapType(sqlType);
  // The server's type name is tried first, because several server types, such as a plain and a
  // counting integer, can share one SQL type number. The mapped type is the second choice.
  const KyrTypeInfo* info = connection->GetColumnTypeInfo(typeName);
  if (!info) info = connection->GetColumnTypeInfo(type);
  ColumnFlags flags = extra;
  if (!info) {
    // With nothing known about the type, the column counts as nullable whatever the catalog said,
    // and as not searchable.
    flags.Set(ColumnFlag::Nullable);
  } else {
    // Both the column and its type must allow nulls.
    if (nullable && info->flags.Has(TypeInfoFlag::Nullable)) flags.Set(ColumnFlag::Nullable);
    if (info->flags.Has(TypeInfoFlag::Currency)) {
      type = KyrDatabaseType::Currency;
    } else if (info->flags.Has(TypeInfoFlag::AutoIncrement)) {
      flags.Set(ColumnFlag::AutoIncrement);
    }
    // A searchability of 1 sets only the LIKE flag, 2 only the general one, 3 both and 0 neither.
    if (info->searchability == 1 || info->searchability == 3) flags.Set(ColumnFlag::LikeSearchable);
    if (info->searchability == 2 || info->searchability == 3) flags.Set(ColumnFlag::Searchable);
  }
  KyrColumn* column = CreateColumn(name, type, length, scale, flags);
  if (column && flags.Has(ColumnFlag::AutoIncrement)) column->SetAutoIncrement();
  return column;
}

void KyrODBCTable::ReadColumns(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  cursor.Close();
  cursor.OpenColumns(catalog, schema, GetName().c_str(), nullptr);
  Status() = cursor.Status();
  KyrColumns& columns = *GetStoredColumns();
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    if (!IsOurs(row, kSchema, kTable)) continue;
    // Missing numbers become 0, but a missing nullability becomes 1. ODBC's 2 for unknown also
    // counts as nullable, so only a clear 0 forbids nulls.
    KyrColumn* column =
        MakeColumn(row.Text(kColumnName), static_cast<std::int16_t>(row.NumberOr(kDataType, 0)),
                   static_cast<std::uint32_t>(row.NumberOr(kColumnSize, 0)),
                   static_cast<std::uint16_t>(row.NumberOr(kDecimalDigits, 0)), row.Text(kTypeName),
                   row.NumberOr(kNullable, 1) != 0, {});
    if (!column) continue;
    column->description = row.Text(kRemarks);
    // Index 0 is set apart for the bookmark, so the count before appending is the column's own
    // index: 1 for the first.
    column->position = columns.Count();
    columns.Append(column);
  }
  // An error in the middle of the rows replaces the status of the open, so that a partial list is
  // not taken for the whole table.
  if (cursor.Status().GetCode() == KyrStatusCode::Error) Status() = cursor.Status();
}

// Only adds flags to stored columns, so `ReadColumns` must have run. A driver without these
// catalog functions does not make the open fail, as the table's status is left alone.
void KyrODBCTable::ReadKeys(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  KyrColumns& columns = *GetStoredColumns();
  cursor.Close();
  if (cursor.OpenIndices(catalog, schema, GetName().c_str(), true)) {
    const KyrCatalogRow row(cursor);
    for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      // This row carries counts for the whole table and names no column; a row without a type is
      // treated the same way.
      if (row.NumberOr(kStatisticsType, kTableStatistics) == kTableStatistics) continue;
      // An index that does not say whether it is unique counts as not unique.
      if (row.NumberOr(kNonUnique, 1) != 0 || !IsOurs(row, kSchema, kTable)) continue;
      if (KyrColumn* column = columns.Find(row.Text(kStatisticsColumnName)))
        column->flags.Set(ColumnFlag::Key);
    }
  }
  cursor.Close();
  // Cleared first, so that a table opened again after losing its key does not keep the old name.
  SetPrimaryKeyName({});
  if (cursor.OpenPrimaryKeys(catalog, schema, GetName().c_str())) {
    const KyrCatalogRow row(cursor);
    bool first = true;
    for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      if (!IsOurs(row, kSchema, kTable)) continue;
      // A key of two columns gives two rows that repeat its name, so the first row is enough.
      if (first) SetPrimaryKeyName(row.Text(kKeyName));
      first = false;
      if (KyrColumn* column = columns.Find(row.Text(kKeyColumnName)))
        column->flags.Set(kPrimaryKey);
    }
  }
}

// The catalog is asked only for a table under another user's schema. A connection that cannot
// write gets Select alone, and a user's own table gets its rights by assumption. Rights read from
// the catalog do not include Drop or Alter.
void KyrODBCTable::ReadPrivileges(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  KyrODBCConnection* connection = Odbc();
  TablePrivileges privileges;
  const bool alters = (meta::Int16(connection->GetMetaData(), MetaInfo::AlterTable) &
                       (ToUnderlying(AlterTableAbility::AddColumn) |
                        ToUnderlying(AlterTableAbility::DropColumn))) != 0;
  if (!connection->IsCapable(KyrCapability::Writable)) {
    privileges.Set(TablePrivilege::Select);
  } else if (GetSchema().empty() || SameName(GetSchema(), connection->GetUser())) {
    if (IsView()) {
      privileges.Set({TablePrivilege::Select, TablePrivilege::Drop});
    } else {
      privileges.Set({TablePrivilege::Select, TablePrivilege::Insert, TablePrivilege::Update,
                      TablePrivilege::Delete, TablePrivilege::References, TablePrivilege::Drop});
      if (alters) privileges.Set(TablePrivilege::Alter);
    }
  } else {
    cursor.Close();
    cursor.OpenTablePrivileges(catalog, schema, GetName().c_str());
    const KyrCatalogRow row(cursor);
    // A result with no rows counts as a driver that reports nothing, and reading is assumed. Rows
    // that name only other grantees give no rights at all.
    if (!row.OnRow()) privileges.Set(TablePrivilege::Select);
    for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      if (!IsOurs(row, kSchema, kTable) || !SameName(row.Text(kGrantee), connection->GetUser()))
        continue;
      const String privilege = row.Text(kPrivilege);
      if (privilege == "SELECT") privileges.Set(TablePrivilege::Select);
      if (privilege == "INSERT") privileges.Set(TablePrivilege::Insert);
      if (privilege == "UPDATE") privileges.Set(TablePrivilege::Update);
      if (privilege == "DELETE") privileges.Set(TablePrivilege::Delete);
      if (privilege == "REFERENCES") privileges.Set(TablePrivilege::References);
    }
  }
  SetPrivileges(privileges);
}

// This result has no table or schema column, so `IsOurs` cannot be applied; the lookup among the
// stored columns does the filtering.
void KyrODBCTable::ReadRowVersions(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  KyrColumns& columns = *GetStoredColumns();
  cursor.Close();
  if (!cursor.OpenSpecialColumns(catalog, schema, GetName().c_str())) return;
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // A row version that is no column of the table (a server's pseudo-column) is left out:
    // "SELECT *" does not give it, and the table's columns must be the ones the rows have.
    if (KyrColumn* column = columns.Find(row.Text(kSpecialName)))
      column->flags.Set(ColumnFlag::Hidden);
  }
}

// The result tells whether the table has columns. Failures in reading keys, privileges or row
// versions do not change it.
bool KyrODBCTable::OpenImpl() {
  KyrODBCConnection* connection = Odbc();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  const CatalogCursor holder(*connection);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor) {
    Status() = connection->Status();
    return false;
  }
  if (!cursor->Status().IsSuccess()) {
    Status() = cursor->Status();
    return false;
  }
  // A name the table has is still held back as null when the connection's usage mask lacks bit
  // 0x01.
  const char* catalog = Argument(GetCatalog(), connection->CatalogUsage() & 0x01);
  const char* schema = Argument(GetSchema(), connection->SchemaUsage() & 0x01);
  bool view = false;
  if (cursor->OpenTables(catalog, schema, GetName().c_str(), "VIEW")) {
    const KyrCatalogRow row(*cursor);
    for (; row.OnRow() && !view; cursor->Move(KyrCursorPosition::Next, 1))
      view = IsOurs(row, kSchema, kTable);
  }
  // Must be set before `ReadPrivileges`, which gives a view fewer rights than a table.
  SetView(view);
  ReadColumns(*cursor, catalog, schema);
  // No data is the normal end of a catalog result and counts as success; a real error skips the
  // remaining reads.
  if (Status().IsSuccess() || Status().GetCode() == KyrStatusCode::NoData) {
    Status().SetCode(KyrStatusCode::Success);
    ReadKeys(*cursor, catalog, schema);
    ReadPrivileges(*cursor, catalog, schema);
    ReadRowVersions(*cursor, catalog, schema);
  }
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
  // Index 0 is the bookmark's, so 2 means at least one real column.
  return GetStoredColumns()->Count() >= 2;
}

void KyrODBCTable::FillIndexNames(std::vector<String>& names) {
  KyrODBCConnection* connection = Odbc();
  if (!connection) return;
  const CatalogCursor holder(*connection);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor) return;
  if (!cursor->OpenIndices(GetCatalog().empty() ? nullptr : GetCatalog().c_str(),
                           GetSchema().empty() ? nullptr : GetSchema().c_str(), GetName().c_str(),
                           false))
    return;
  const KyrCatalogRow row(*cursor);
  for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
    if (row.NumberOr(kStatisticsType, kTableStatistics) == kTableStatistics) continue;
    if (!IsOurs(row, kSchema, kTable)) continue;
    const String index = row.Text(kIndexName);
    // The index behind the primary key is not listed; its name is known from `ReadKeys`.
    if (index == GetPrimaryKeyName()) continue;
    const String name = row.IsNull(kIndexQualifier) || row.Text(kIndexQualifier).empty()
                            ? index
                            : row.Text(kIndexQualifier) + "." + index;
    // An index over two columns gives two rows. ODBC sorts the rows by qualifier and name, so
    // comparing with the last entry is enough: I1, I1, I2 becomes I1, I2.
    if (!names.empty() && SameName(names.back(), name)) continue;
    names.push_back(name);
  }
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
}

KyrIndex* KyrODBCTable::CreateIndexImpl() { return new KyrODBCIndex(this); }

// Changing.

bool KyrODBCTable::CreateFrom(const KyrColumns& columns) {
  // Callers have checked the connection. The target is the table's current name, which
  // `RenameImpl` changes before calling this.
  KyrConnection* connection = GetConnection();
  const XDatabaseDescriptorRef meta = connection->GetMetaData();
  const bool notNull = meta::IsCapable(meta, MetaCapability::NotNullColumns);
  const bool primaryKey = (meta::Int16(meta, MetaInfo::SqlGrammar) & 0x03) != 0;
  const String statement = ddl::CreateTable(*connection, StatementName(NameUsage::TableDefinitions),
                                            columns, notNull, primaryKey);
  // An empty text means that no statement could be made, and nothing has been sent to the server.
  if (statement.empty()) {
    Status().SetDriverNotCapableError();
    return false;
  }
  return Run(statement);
}

bool KyrODBCTable::CreateImpl() {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  if (!CreateFrom(*GetColumns())) return false;
  // The rights of the new table are assumed, not read back. Alter and References are added only
  // where the server can add or drop columns.
  TablePrivileges privileges{TablePrivilege::Select, TablePrivilege::Insert, TablePrivilege::Update,
                             TablePrivilege::Delete, TablePrivilege::Drop};
  if (meta::Int16(GetConnection()->GetMetaData(), MetaInfo::AlterTable) &
      (ToUnderlying(AlterTableAbility::AddColumn) | ToUnderlying(AlterTableAbility::DropColumn)))
    privileges.Set({TablePrivilege::Alter, TablePrivilege::References});
  SetPrivileges(privileges);
  return true;
}

bool KyrODBCTable::DropImpl() {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  return Run("DROP TABLE " + StatementName(NameUsage::TableDefinitions));
}

// Copies into a new table, then drops the old one. On return the object carries its old name,
// whatever the outcome.
bool KyrODBCTable::RenameImpl(const String& newName) {
  KyrConnection* connection = GetConnection();
  if (!connection || !GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  KyrUiActionDescription question;
  question.text = KyrResId(KyrMessage::RenameByCopy);
  // Asked before anything is sent, so a refusal leaves the server unchanged.
  if (!KyrUiActionDescription::MayGoOn(DoUiAction(question))) {
    Status().Set(KyrStatusCode::Cancelled);
    return false;
  }
  // The copy is made of what the table holds, not of the caller's unsaved edits.
  const KyrColumns& stored = *GetStoredColumns();
  String columns;
  for (std::uint16_t i = 1; i < stored.Count(); ++i) {
    // Hidden columns are row versions, which the server fills itself, so they stay out of the
    // insert.
    if (stored.at(i)->flags.Has(ColumnFlag::Hidden)) continue;
    if (!columns.empty()) columns += ',';
    columns += connection->IdentifierQuotation(stored.at(i)->name);
  }
  const String oldName = GetName();
  // `StatementName` uses the current name, so the source has to be built before `SetName`.
  const String source = StatementName(NameUsage::DataManipulation);
  SetName(newName);
  if (!CreateFrom(stored)) {
    SetName(oldName);
    return false;
  }
  const String target = StatementName(NameUsage::DataManipulation);
  if (Run("INSERT INTO " + target + " (" + columns + ") SELECT " + columns + " FROM " + source)) {
    // `DropImpl` drops whatever the current name says. Going back to the old name, only after the
    // rows were copied, makes it drop the original.
    SetName(oldName);
    return DropImpl();
  }
  // The name is still the new one here, so the drop removes the unfinished copy. It also
  // overwrites the status, so the insert's error is kept and put back.
  const KyrStatus failure = Status();
  DropImpl();
  Status() = failure;
  SetName(oldName);
  return false;
}

bool KyrODBCTable::DropColumn(const KyrColumn* column) {
  return Run("ALTER TABLE " + StatementName(NameUsage::TableDefinitions) + " DROP " +
             GetConnection()->IdentifierQuotation(column->name));
}

// Sends one statement for each column. If the third is refused, the first two stay in the table.
bool KyrODBCTable::AddColumns(const std::vector<KyrColumn*>& columns) {
  const bool notNull =
      meta::IsCapable(GetConnection()->GetMetaData(), MetaCapability::NotNullColumns);
  for (const KyrColumn* column : columns) {
    String definition;
    if (!ddl::ColumnDefinition(*GetConnection(), *column, notNull, definition)) {
      Status().SetDriverNotCapableError();
      return false;
    }
    if (!Run("ALTER TABLE " + StatementName(NameUsage::TableDefinitions) + " ADD " + definition))
      return false;
  }
  return true;
}

// Sends only what differs: a column that merely loses its nulls gets a single SET NOT NULL. A
// changed name is not carried out here, and a type change stays if the second statement is
// refused.
bool KyrODBCTable::AlterColumn(const KyrColumn* stored, const KyrColumn* edited) {
  KyrConnection& connection = *GetConnection();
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
    if (!Run(prefix + " SET DATA TYPE " + type)) return false;
  }
  const bool wasNullable = stored->flags.Has(ColumnFlag::Nullable);
  const bool nullable = edited->flags.Has(ColumnFlag::Nullable);
  if (wasNullable != nullable && !Run(prefix + (nullable ? " DROP NOT NULL" : " SET NOT NULL")))
    return false;
  return true;
}

bool KyrODBCTable::CreatePrimaryKey() {
  const KyrColumns& stored = *GetStoredColumns();
  const KyrColumns& edited = *GetColumns();
  // Collects the key's names in column order, so (A, B) and (B, A) count as different keys. Equal
  // lists send nothing; otherwise the base class makes the key.
  const auto keyOf = [](const KyrColumns& columns) {
    std::vector<String> keys;
    for (std::uint16_t i = 1; i < columns.Count(); ++i)
      if (columns.at(i)->flags.Has(kPrimaryKey)) keys.push_back(columns.at(i)->name);
    return keys;
  };
  if (keyOf(stored) == keyOf(edited)) return true;
  return KyrSqlTable::CreatePrimaryKey();
}

}  // namespace kyr
