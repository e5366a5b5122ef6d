#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/column.h"
#include "kyr/engine/table.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrCatalogRow;
class KyrIndex;
struct KyrTypeInfo;

/// What the server drivers read from catalog results to describe a table. The call-level
/// interface's catalog functions (SQLColumns, SQLStatistics ...) and JDBC's metadata
/// (getColumns, getIndexInfo ...) give their results the same leading columns, so that one
/// set of column numbers serves both.
namespace catalog {

/// Every result about a table's parts names the table in these columns.
enum TableColumn : std::size_t { kSchema = 2, kTable = 3 };

/// Columns of the columns result (SQLColumns, getColumns).
enum ColumnsColumn : std::size_t {
  kColumnName = 4,
  kDataType = 5,
  kTypeName = 6,
  kColumnSize = 7,
  kDecimalDigits = 9,
  kNullable = 11,
  kRemarks = 12,
};

/// Columns of the index result (SQLStatistics, getIndexInfo).
enum StatisticsColumn : std::size_t {
  kNonUnique = 4,
  kIndexQualifier = 5,
  kIndexName = 6,
  kStatisticsType = 7,
  kIndexColumnName = 9,
  kCollation = 10,
};

/// The index result's TYPE of the row that describes the table rather than an index.
constexpr std::int64_t kTableStatistics = 0;

/// Columns of the primary-key result (SQLPrimaryKeys, getPrimaryKeys).
enum PrimaryKeyColumn : std::size_t { kKeyColumnName = 4, kKeyName = 6 };

/// Columns of the privilege result (SQLTablePrivileges, getTablePrivileges).
enum PrivilegeColumn : std::size_t { kGrantee = 5, kPrivilege = 6 };

/// Columns of the row-version result (SQLSpecialColumns, getVersionColumns).
enum RowVersionColumn : std::size_t { kVersionName = 2 };

/// One row of a columns result.
struct CatalogColumn {
  String schema;
  String name;
  std::int32_t dataType = 0;  ///< the client's type number
  String typeName;            ///< the source's name of the type
  std::uint32_t length = 0;   ///< 0 when the result gives none
  std::uint16_t scale = 0;    ///< 0 when the result gives none
  bool nullable = true;       ///< false only when the result says the column takes no NULL
  String remarks;             ///< empty when the result gives none
};

/// Reads the current row of a columns result.
CatalogColumn ReadColumn(const KyrCatalogRow& row);

/// The search flags that a type's searchability gives a column: LIKE for 1 and 3, the other
/// comparisons for 2 and 3, none for another value.
ColumnFlags SearchFlags(const KyrTypeInfo& info);

/// Gives the column the next position of the list and appends it there.
void AppendColumn(KyrColumns& columns, KyrColumn* column);

/// Whether the row's NON_UNIQUE says that its index is unique. It is a truth value, which a
/// client may also give as a number or as the text "true" or "false" (in any case); NULL or
/// another text counts as not unique.
bool IsUniqueIndexRow(const KyrCatalogRow& row);

/// Takes an index result's row of the index: marks the index unique when the row says so and
/// appends a copy of the table's column that the row names to the index's stored keys,
/// descending where the row's collation is "D". False, with status 13, "01000" and the
/// message that names the column and the table, when the table has no such column.
bool AddIndexKey(KyrIndex& index, KyrTable& table, const KyrCatalogRow& row);

/// Which rows of an index result an index takes by their INDEX_QUALIFIER. A row without one
/// (NULL) is always taken.
enum class QualifierRule {
  IgnoreEmptyRows,  ///< an empty qualifier of a row matches any; another must be the index's
  IgnoreWhenUnset,  ///< an index without a qualifier takes any; one with takes only its own
};

/// Reads the keys of `index` from the index result on `cursor`, as `AddIndexKey` takes them:
/// the rows about an index of the table's own name whose INDEX_NAME is the index's name and
/// whose qualifier the rule accepts, names and qualifiers compared with the connection's case
/// of table names. Reads until the rows end, the index's status is no success or a key is
/// missing from the table.
void ReadIndexKeys(KyrIndex& index, KyrTable& table, KyrCursor& cursor, QualifierRule rule);

/// Whether the table, a table of a server driver, gives its primary key this name (not empty).
bool NamesPrimaryKey(const KyrTable& table, const String& name);

/// The privilege that a PRIVILEGE text of a privilege result grants; none for a text that
/// names no privilege of a table.
std::optional<TablePrivilege> GrantedPrivilege(const String& text);

/// Whether a catalog row is about the table `name` itself, not one that the name matches as a
/// pattern ("A_B" matches "AXB"): its TABLE_NAME is exactly the name, and its schema is
/// `schema` unless that is empty or the row names no schema.
bool IsRowOf(const KyrCatalogRow& row, std::size_t schemaColumn, std::size_t tableColumn,
             const String& schema, const String& name);

/// Whether the data source can add or drop columns (and so alter a table's structure).
bool AltersColumns(KyrConnection& connection);

/// The privileges of a table or view of the user's own schema, or of a source without schemas:
/// a view may be read and dropped; a table besides written, referred to and, where the source
/// can add or drop columns, altered.
TablePrivileges OwnPrivileges(KyrConnection& connection, bool view);

/// The privileges of a table just created: it may be read, written and dropped, and where the
/// source can add or drop columns also altered and referred to.
TablePrivileges NewTablePrivileges(KyrConnection& connection);

/// Whether two names of the connection's data source are one: exactly where it tells case
/// apart, otherwise without regard to case.
bool SameName(const KyrConnection* connection, const String& a, const String& b);

/// A driver's catalog cursor (read-only and forward-only, of cursor type 1, unless given
/// otherwise), referenced for a scope. Null when the connection made none, or none of the
/// driver's class.
template <class Cursor>
class CatalogCursor {
 public:
  explicit CatalogCursor(KyrConnection& connection, KyrCursorType type = kCursorType,
                         CursorOptions options = kOptions)
      : cursor_(dynamic_cast<Cursor*>(connection.CreateCursor(type, options.ToBits()))) {
    if (cursor_) cursor_->AddRef();
  }
  CatalogCursor(const CatalogCursor&) = delete;
  CatalogCursor& operator=(const CatalogCursor&) = delete;
  ~CatalogCursor() {
    if (cursor_) cursor_->ReleaseRef();
  }
  Cursor* get() const { return cursor_; }

 private:
  static constexpr KyrCursorType kCursorType = 1;
  static constexpr CursorOptions kOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly};
  Cursor* cursor_;
};

}  // namespace catalog
}  // namespace kyr
