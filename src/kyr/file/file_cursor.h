#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/ref.h"
#include "kyr/file/assign_row.h"
#include "kyr/file/file_set.h"
#include "kyr/file/file_table.h"
#include "kyr/file/record_test.h"
#include "kyr/file/sort_index.h"
#include "kyr/file/sql_analyzer.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

class KyrFILEConnection;
class KyrSqlParseNode;

/// The analyzer of the file cursor: its column operands ask the index of their column.
class KyrFILEAnalyzer : public KyrSQLAnalyzer {
 public:
  using KyrSQLAnalyzer::KyrSQLAnalyzer;
  std::unique_ptr<KyrOperandAttr> CreateOperandAttr(const KyrColumn* column) override;
};

/// The statement a file cursor runs.
enum class KyrFileStatementKind : std::uint8_t {
  None = 0,
  Select = 1,
  Count = 2,  ///< SELECT COUNT(*)
  Insert = 3,
  Update = 4,
  Delete = 5,
};

/// Runs one SQL statement on one table of a local file database itself: SELECT with WHERE,
/// ORDER BY of up to ten columns, DISTINCT or COUNT(*) alone; INSERT ... VALUES; UPDATE ...
/// SET ... [WHERE]; DELETE [WHERE]. The WHERE condition is compiled once per preparation and
/// evaluated for every candidate row; when it has no OR, the indexes of compared columns choose
/// the candidates first, anew at every execution.
///
/// A SELECT without ORDER BY and DISTINCT finds its rows as the cursor moves forward; with
/// them, the whole result is found at opening. Only row positions are kept: moving reads each
/// row again. A bookmark is the 1-based position of a row in the result. COUNT(*) gives one
/// row with the number of qualifying rows. INSERT, UPDATE and DELETE give no rows: the status's
/// row count says how many rows they changed, and the cursor's row count is 1.
///
/// Refused: several tables, GROUP BY, HAVING, select expressions other than COUNT(*) alone,
/// ORDER BY expressions or more than ten keys (13, "S1000", 10017); a column that the table
/// lacks, in ORDER BY or among the values to write ("S0022", 10027); a table that the directory
/// lacks, or a name leading outside it ("S0002"); a changing statement on a table opened read-only
/// ("42001", 10021) or on a table whose driver cannot write ("S1C00", 10014). A read error or a
/// cancel during execution or a move is reported (13 or 15), never taken for the end of the result.
///
/// Every execution, move and row change holds the table's lock. Opening and moves may be
/// cancelled from another thread; the cancel takes effect at the next row.
class KyrFILECursor : public KyrCursor {
 public:
  KyrFILECursor(KyrFILEConnection* connection, KyrCursorType type, std::uint16_t options);
  ~KyrFILECursor() override;

  void DescribeResult() override;
  /// Every move, editing in place, and driver bookmarks in column 0.
  bool IsCapable(KyrCursorCapability capability) const override;
  /// Each parameter compared with a column takes that column's description.
  void DescribeParameter() override;

  /// The statement's kind, once translated.
  KyrFileStatementKind GetStatementKind() const { return kind_; }
  /// The table of the statement; null before preparing.
  KyrFILETable* GetTable() const { return table_.get(); }

 protected:
  bool PrepareImpl() override;
  bool OpenImpl(KyrCursorType type, std::uint16_t options) override;
  bool CloseImpl() override;
  bool InsertImpl() override;
  bool UpdateImpl() override;
  bool DeleteImpl() override;
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override;
  bool MoveImpl(const XaqAny& bookmark, KyrCursorMode& mode, bool data) override;
  bool DetermineRowCountImpl(std::int32_t& count) override;
  bool SetUpdatableImpl(bool on) override;
  bool OnOpen() override;
  void DriverTranslate() override;

 private:
  static constexpr std::uint16_t kNoColumn = 0xFFFF;

  // Preparing (file_cursor.cpp).
  void Reset();
  bool FindTable();
  bool GetTableName(String& name, String& alias);
  void GetColumnNames();
  void AnalyzeSQL();
  void SetOrderByColumn(std::size_t key, const KyrSqlParseNode* column,
                        const KyrSqlParseNode* direction);
  /// Reports a column that the table lacks, by the name the statement gave it.
  void SetColumnNotFound(const String& name);
  bool RefuseUnsupportedClauses();
  bool CheckWritable();
  void Bind();
  KyrFILEConnection* GetFileConnection() const;

  // Executing (file_cursor_open.cpp).
  void Execute();
  void ExecuteSelect();
  bool WalkIndexInOrder();
  void SortRows();
  void RemoveDuplicates();
  void ExecuteCount();
  /// Says, after a statement that failed, that the table could not put back all it had
  /// changed, and why, besides why the statement failed.
  void ReportChangesKept();
  void ExecuteInsert();
  /// Visits every qualifying row once, from the start or through the pre-filter.
  void Scan();
  /// Moves the table to the next row the statement wants and applies the statement to it.
  void ExecuteRow(KyrFileCursorPosition position, std::int64_t offset, bool evaluate,
                  bool withValues);
  bool Qualifies();
  void ApplyToRow(bool evaluate);
  /// Hands the condition row's position and ORDER BY values to the sort.
  bool AddToSort();
  void ReportProgress(std::uint32_t& counter);
  bool HasOrderBy() const { return orderBy_[0] != kNoColumn; }

  // Moving (file_cursor_move.cpp).
  bool MoveInResult(KyrFileCursorPosition position, std::int32_t offset, KyrCursorMode& mode,
                    bool withValues);
  bool MoveCount(KyrFileCursorPosition position, std::int32_t offset, std::int32_t old);
  bool MoveSelect(KyrFileCursorPosition position, std::int32_t offset, std::int32_t old,
                  bool withValues);
  bool FindMoreRows(std::int64_t wanted, bool withValues);
  /// Opens the cancelable section that a scan for more rows put off, if it did.
  void OpenDeferredSection();
  bool ReadResultRow(std::size_t index, bool withValues);
  /// Lets the table read ahead the rows after `index` of a complete result while the cursor
  /// walks it forward, in windows that grow from row to row.
  void ReadAheadFrom(std::size_t index);
  void PlaceAfterMiss(KyrFileCursorPosition position, std::int32_t offset, std::int32_t old);
  /// Lets the table row hold the fetch row's value objects at the selected columns, so that
  /// reading the table row fills the fetch row without a copy. A value the key set took out of
  /// the fetch row is not lent. Answers whether every selected value is lent, so that reading
  /// the table row leaves nothing to copy.
  bool LendFetchValues();
  /// Sets the fetch row's bookmark and, with `withValues`, copies the table row's values that
  /// it does not share.
  void FillFetchRow(std::int32_t bookmark, bool withValues);

  // Changing (file_cursor_edit.cpp).
  void GetAssignValues();
  void GetInsertValues(const KyrSqlParseNode& root);
  void GetUpdateValues(const KyrSqlParseNode& root);
  void ParseAssignValue(const String& column, const KyrSqlParseNode& value);
  void SetAssignValue(const String& column, const String& text, bool isNull,
                      std::uint32_t parameter);
  std::uint32_t AddParameter(const KyrSqlParseNode& parameter, const KyrColumn* column);
  /// A row over the table's columns holding the fetch row's values at their table positions.
  ODbRef<ODbRow> FetchRowAsTableRow() const;
  /// Seeks the row the cursor stands on, so that the table's current record is ours.
  bool SeekOwnRow();

  void CopyTableStatus();

  KyrFILEAnalyzer analyzer_;
  std::array<std::uint16_t, kMaxSortKeys> orderBy_;
  std::array<bool, kMaxSortKeys> ascending_;
  std::unique_ptr<KyrFILESortIndex> sort_;
  std::unique_ptr<KyrFILESet> result_;
  std::unique_ptr<KyrFILESet> preFilter_;
  /// Refuses most rows that fail the condition from their record, before they are decoded.
  std::unique_ptr<KyrFILERecordTest> recordTest_;
  ODbRef<ODbAssignRow> assignRow_;
  ODbRef<ODbRow> conditionRow_;
  ODbRef<ODbRow> tableRow_;
  ODbRef<KyrColumns> tableColumns_;
  /// The table position of each result column, from 1; `kNoColumn` for COUNT(*).
  std::vector<std::uint16_t> resultToTable_;
  QwRef<KyrFILETable> table_;
  /// The connection's listed object of the table, when `table_` is a private one.
  QwRef<KyrFILETable> listedTable_;
  String alias_;
  /// The result rows from `aheadBegin_` to before `aheadEnd_` were handed to the table to read
  /// ahead; `aheadNext_` rows go to the next window, `lastRead_` is the row read last.
  std::size_t aheadBegin_ = 0;
  std::size_t aheadEnd_ = 0;
  std::size_t aheadNext_ = 0;
  std::size_t lastRead_ = SIZE_MAX;
  bool readingAhead_ = false;  ///< the table read a window ahead for this cursor
  std::int32_t affectedRows_ = -1;
  std::int32_t resultPosition_ = -1;
  KyrRowPosition tablePosition_ = 0;
  /// Where the last scan left the table: behind result entry `resumeCount_` - 1, at
  /// `resumePosition_`.
  std::size_t resumeCount_ = 0;
  KyrRowPosition resumePosition_ = 0;
  std::int32_t tableRowCount_ = -1;
  /// The scan for more rows owes a cancelable section, opened once it reads a second record.
  /// The condition row holds a value to decode for each row.
  bool conditionDecodes_ = true;
  bool sectionDeferred_ = false;
  bool sectionOpened_ = false;  ///< the scan for more rows opened its section
  KyrFileStatementKind kind_ = KyrFileStatementKind::None;
  bool showDeleted_ = false;
  bool distinct_ = false;
  bool ownOrderBy_ = false;
  bool counted_ = false;  ///< the table's cursor count holds this cursor
};

}  // namespace kyr
