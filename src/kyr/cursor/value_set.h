#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "kyr/cursor/key_set.h"
#include "kyr/cursor/table_range_map.h"
#include "kyr/cursor/value_row.h"

namespace kyr {

/// The key set of a result whose driver gives no usable bookmarks: it numbers the rows itself
/// and tells them apart by the values of key columns, the primary key or a unique index of one
/// table of the statement (the key table) whose key columns are all in the result. For every
/// row read it keeps a key row with the values of its stored columns: the key columns, and the
/// columns that cannot be read again (those of other tables of a join, computed ones). The
/// other columns of the key table are read again with a generated SELECT on a second cursor of
/// the same connection, and rows are written back with generated INSERT, UPDATE and DELETE
/// statements on that cursor.
///
/// When no table offers such a key the set is not keyable: each key row keeps the whole row,
/// rows are served from the set without asking the source again, and the cursor stays
/// read-only.
///
/// A write needs the key to match exactly one row: a key with NULL values that matches none or
/// several is refused.
class OValueSet : public OKeySet {
 public:
  /// One column whose values every key row keeps.
  struct StoredColumn {
    bool key;
    std::uint16_t position;  ///< in the result columns
  };

  explicit OValueSet(KyrCursor& cursor);
  ~OValueSet() override;

  std::uint32_t count() const override { return static_cast<std::uint32_t>(keyRows_.size()); }

  /// Whether the rows can be told apart by key columns of the table; marks those result
  /// columns as keys.
  bool checkColumns(const KyrTableRef& table);
  /// Makes the table the key table: fills the column lists and prepares the re-read statement.
  bool createCursor(const KyrTableRef& table);
  /// Builds the re-read statement on the quoted table name and prepares it on the key cursor.
  /// With `keyValues`, key columns whose value there is NULL are compared with IS NULL.
  bool prepareCursor(const String& tableName, const ODbRow* keyValues);

  const std::vector<StoredColumn>& getStoredColumns() const { return storedColumns_; }
  const std::vector<std::uint16_t>& getRereadColumns() const { return rereadColumns_; }
  /// The second cursor that runs the set's statements; null for a set that is not keyable.
  KyrCursor* getKeyCursor() const { return keyCursor_; }
  const OValueRow& getKeyRow(std::size_t index) const { return keyRows_[index]; }

 protected:
  void bind() override;
  void unBind() override;
  bool doInsertRow() override;
  bool doUpdateRow() override;
  bool doDeleteRow() override;
  bool fetchNext(KyrCursor::KyrCursorMode& mode) override;
  bool seekPositioned(bool data) override;
  bool getBookmarkPos(std::int32_t& position, const XaqAny& bookmark) const override;

 private:
  /// The statement a parameter list serves.
  enum class Statement : std::uint8_t { Update, Check, Delete };
  struct Parameter {
    std::uint16_t column;
    XaqAny value;
  };

  void ChooseKeyTable();
  /// The candidate qualifies only when the statement names it once and the select columns pair
  /// with the result columns.
  bool MayKey(const KyrTableRef& table) const;
  /// Finds a result column by name that is the table's own column `keyName`.
  std::uint16_t OwnColumn(const String& name, const String& keyName, const String& table) const;
  /// The name of a result column in a statement: as it stands for an expression, else quoted.
  String ColumnName(const KyrColumn& column) const;
  bool IsWritten(const KyrColumn& column) const;
  bool HasNullKey(std::size_t row) const;

  // Writing (value_set_write.cpp).
  bool appendWhere(String& statement, std::size_t row, bool all) const;
  std::vector<Parameter> parameters(Statement statement) const;
  void appendParameterColumns(const std::vector<Parameter>& parameters);
  void setParameterValues(const std::vector<Parameter>& parameters);
  /// Prepares and runs a statement with its parameters on the key cursor; the cursor's status
  /// takes the key cursor's on failure.
  bool run(const String& statement, const std::vector<Parameter>& parameters);
  /// The number of rows that the statement run last on the key cursor changed.
  std::int32_t changedRows() const;
  /// Refuses a write whose key (holding NULLs) does not match exactly one row.
  bool MatchesOneRow();
  void checkConcurrency();
  /// Reads generated values for the auto-increment columns the caller left empty.
  void ReadGeneratedValues(bool stamps);
  void closeKeyCursor();

  KyrCursor* keyCursor_ = nullptr;
  std::vector<StoredColumn> storedColumns_;
  std::vector<std::uint16_t> rereadColumns_;
  std::deque<OValueRow> keyRows_;
};

/// The next stamp after `text`, a hexadecimal number: one more, upper case, as wide as `text`
/// or wider when the number needs more digits.
String NextStamp(const String& text);

}  // namespace kyr
