/*
 * Interprets catalog results about a table's columns, indexes and privileges for the server
 * drivers. ReadIndexKeys is the one function here that moves a cursor: it filters the rows and
 * gives those of its index to AddIndexKey, which sets the unique flag, copies the table's column
 * and appends it through AppendColumn. A failure is left in the index's status, which also stops
 * the reading. The other functions judge a single row, type, name or table, and both privilege
 * functions for whole tables rest on AltersColumns.
 */
#include "kyr/drivers/common/table_catalog.h"

#include "kyr/cursor/cursor.h"

#include "kyr/drivers/common/catalog_row.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/index.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/sql_table.h"
#include "kyr/engine/type_info.h"
#include "kyr/engine/value_kind.h"

namespace kyr::catalog {

namespace {

/// The result's NULLABLE of a column that takes no NULL.
constexpr std::int64_t kNoNulls = 0;

/// Searchabilities of a type: LIKE only, the other comparisons only, or both.

}  // namespace

CatalogColumn ReadColumn(const KyrCatalogRow& row) {
  CatalogColumn column;
  column.schema = row.Text(kSchema);
  column.name = row.Text(kColumnName);
  column.dataType = static_cast<std::int32_t>(row.NumberOr(kDataType, 0));
  column.typeName = row.Text(kTypeName);
  column.length = static_cast<std::uint32_t>(row.NumberOr(kColumnSize, 0));
  column.scale = static_cast<std::uint16_t>(row.NumberOr(kDecimalDigits, 0));
  // A row that gives no value counts as 1, and any value but 0 means nullable, so a column is
  // never taken as NOT NULL on doubt.
  column.nullable = row.NumberOr(kNullable, 1) != kNoNulls;
  column.remarks = row.Text(kRemarks);
  return column;
}

// The two tests are independent, so kSearchAll passes both and sets both flags.
ColumnFlags SearchFlags(const KyrTypeInfo& info) {
  ColumnFlags flags;
  if (info.searchability == kSearchLikeOnly || info.searchability == kSearchAll)
    flags.Set(ColumnFlag::LikeSearchable);
  if (info.searchability == kSearchExceptLike || info.searchability == kSearchAll)
    flags.Set(ColumnFlag::Searchable);
  return flags;
}

void AppendColumn(KyrColumns& columns, KyrColumn* column) {
  // Reading the count before appending makes the position equal to the column's index in the list.
  column->position = columns.Count();
  columns.Append(column);
}

bool IsUniqueIndexRow(const KyrCatalogRow& row) {
  if (row.IsNull(kNonUnique)) return false;
  // Text is judged before a number is read: "FALSE" and "0" mean unique, while "true", "1" or any
  // other text does not.
  if (row.IsText(kNonUnique)) {
    const String text = row.Text(kNonUnique);
    return EqualsIgnoreCase(text, "false") || text == "0";
  }
  return row.Number(kNonUnique) == 0;
}

// The unique flag is only ever set here, never cleared, and it is set before the column lookup, so
// it stays even when the column is missing.
bool AddIndexKey(KyrIndex& index, KyrTable& table, const KyrCatalogRow& row) {
  if (IsUniqueIndexRow(row)) index.SetFlags(IndexFlag::Unique);
  const String name = row.Text(kIndexColumnName);
  const KyrColumn* column = table.GetStoredColumns()->Find(name);
  if (!column) {
    String message = KyrResId(KyrMessage::IndexKeyNotInTable);
    SearchAndReplace(message, "#", name);
    SearchAndReplace(message, "%", table.GetFullName());
    index.Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
    return false;
  }
  // The key is a separate column object, so marking it descending leaves the table's own column
  // unchanged.
  KyrColumn* key = table.CreateColumn(*column);
  if (row.Text(kCollation) == "D") key->flags.Set(ColumnFlag::Descending);
  AppendColumn(*index.GetStoredColumns(), key);
  return true;
}

// The comparison is exact, so "select" grants nothing. Alter and Drop have no text here; they come
// from OwnPrivileges and NewTablePrivileges.
std::optional<TablePrivilege> GrantedPrivilege(const String& text) {
  struct Grant {
    const char* text;
    TablePrivilege privilege;
  };
  static constexpr Grant kGrants[] = {
      {"SELECT", TablePrivilege::Select},         {"INSERT", TablePrivilege::Insert},
      {"UPDATE", TablePrivilege::Update},         {"DELETE", TablePrivilege::Delete},
      {"REFERENCES", TablePrivilege::References},
  };
  for (const Grant& grant : kGrants)
    if (text == grant.text) return grant.privilege;
  return std::nullopt;
}

bool IsRowOf(const KyrCatalogRow& row, std::size_t schemaColumn, std::size_t tableColumn,
             const String& schema, const String& name) {
  if (row.Text(tableColumn) != name) return false;
  return schema.empty() || row.IsNull(schemaColumn) || row.Text(schemaColumn) == schema;
}

bool AltersColumns(KyrConnection& connection) {
  // Either bit is enough: a source that can add columns but not drop them counts as altering.
  return (meta::Int16(connection.GetMetaData(), MetaInfo::AlterTable) &
          (ToUnderlying(AlterTableAbility::AddColumn) |
           ToUnderlying(AlterTableAbility::DropColumn))) != 0;
}

TablePrivileges OwnPrivileges(KyrConnection& connection, bool view) {
  if (view) return {TablePrivilege::Select, TablePrivilege::Drop};
  TablePrivileges privileges{TablePrivilege::Select,     TablePrivilege::Insert,
                             TablePrivilege::Update,     TablePrivilege::Delete,
                             TablePrivilege::References, TablePrivilege::Drop};
  if (AltersColumns(connection)) privileges.Set(TablePrivilege::Alter);
  return privileges;
}

// References depends on AltersColumns here but not in OwnPrivileges, so a source that can neither
// add nor drop columns has it for an existing table and not for a new one.
TablePrivileges NewTablePrivileges(KyrConnection& connection) {
  TablePrivileges privileges{TablePrivilege::Select, TablePrivilege::Insert, TablePrivilege::Update,
                             TablePrivilege::Delete, TablePrivilege::Drop};
  if (AltersColumns(connection))
    privileges.Set({TablePrivilege::Alter, TablePrivilege::References});
  return privileges;
}

void ReadIndexKeys(KyrIndex& index, KyrTable& table, KyrCursor& cursor, QualifierRule rule) {
  const KyrConnection* connection = index.GetConnection();
  // Without a connection, names are compared without regard to case.
  const bool caseSensitive = connection && connection->HasCaseSensitiveTableNames();
  const auto same = [&](const String& a, const String& b) {
    return caseSensitive ? a == b : EqualsIgnoreCase(a, b);
  };
  const auto takesQualifier = [&](const KyrCatalogRow& row) {
    if (row.IsNull(kIndexQualifier)) return true;
    const String qualifier = row.Text(kIndexQualifier);
    // With IgnoreEmptyRows an index without a qualifier refuses a row with "Q" but takes one with
    // an empty text. With IgnoreWhenUnset that index takes both, while an index with "Q" refuses
    // the empty text.
    if (rule == QualifierRule::IgnoreEmptyRows ? qualifier.empty() : index.GetQualifier().empty())
      return true;
    return same(qualifier, index.GetQualifier());
  };
  const KyrCatalogRow row(cursor);
  // An index whose status already holds an error reads no rows.
  for (; row.OnRow() && index.Status().IsSuccess(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // A row without a type counts as the table's own statistics and is skipped. The table name
    // must match exactly, whatever the case rule for index names and qualifiers.
    if (row.NumberOr(kStatisticsType, kTableStatistics) == kTableStatistics ||
        row.Text(kTable) != table.GetName() || !takesQualifier(row))
      continue;
    if (row.IsNull(kIndexName) || !same(row.Text(kIndexName), index.GetName())) continue;
    if (!AddIndexKey(index, table, row)) break;
  }
}

bool NamesPrimaryKey(const KyrTable& table, const String& name) {
  const auto* sqlTable = dynamic_cast<const KyrSqlTable*>(&table);
  // Without the test for an empty name, an unnamed index would match a table whose primary key has
  // no name.
  return sqlTable && !name.empty() && sqlTable->GetPrimaryKeyName() == name;
}

// Case follows the identifier setting here, not the table-name setting that ReadIndexKeys asks
// for; a null connection ignores case.
bool SameName(const KyrConnection* connection, const String& a, const String& b) {
  return connection && connection->GetIdentifierCase() == IdentifierCase::CaseSensitive
             ? a == b
             : EqualsIgnoreCase(a, b);
}

}  // namespace kyr::catalog
