#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "kyr/cursor/row.h"
#include "kyr/engine/ref.h"
#include "kyr/engine/table.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

class KyrFILEConnection;
class KyrFILERecordTest;
struct KyrFILELiteralTerm;

/// Where `KyrFILETable::SeekRow` goes. `Next` to `Absolute` have the numbers of the cursor's
/// `KyrCursorPosition`.
enum class KyrFileCursorPosition : std::uint8_t {
  Next = 0,
  Prior = 1,
  First = 2,
  Last = 3,
  Relative = 4,  ///< by the offset
  Absolute = 5,  ///< to the offset
  Bookmark = 6,  ///< to the row position given as the offset
};

/// The 32-bit value by which a file table identifies a row: the 1-based record number of a
/// dBase table, the byte offset of a text table's line. Cursors, row sets, sort entries and
/// index iterators carry rows as row positions.
using KyrRowPosition = std::uint32_t;

/// Value 0 of a row holds its row position as a 32-bit integer; these convert both ways.
void SetRowPositionValue(ODbRow& row, KyrRowPosition position);
KyrRowPosition GetRowPositionValue(const ODbRow& row);

/// A table stored in a file of the database directory: the base that the file cursor reads and
/// writes rows through, and that the dBase and text drivers implement.
///
/// The table holds one current record that its driver reads into a record buffer; every cursor
/// on the same table object shares it. A cursor therefore holds the table's `Lock` for the
/// whole of each operation that seeks, reads or changes rows; the lock is re-entrant.
///
/// Opening tries the file for writing first, then for reading only; a table opened read-only
/// reports `IsOpenedReadOnly`. Dropping is refused while a file cursor uses the table, and
/// renaming refuses a target that exists already. Names leading outside the database directory
/// are refused as tables that do not exist.
class KyrFILETable : public KyrTable {
 public:
  explicit KyrFILETable(KyrFILEConnection* connection);
  ~KyrFILETable() override;

  /// The parent connection; null once it has gone.
  KyrFILEConnection* GetFileConnection() const;

  /// Holds the table's mutex while the guard lives.
  [[nodiscard]] std::unique_lock<qev::OMutex> Lock() {
    return std::unique_lock<qev::OMutex>(mutex_);
  }

  // Rows. Each leaves its outcome in `Status()`; the caller holds `Lock()`.

  /// Moves to a row and reads its record. `rowPosition` comes in as the caller's current row
  /// position and goes out as the new one; for `Bookmark` the offset is the row position to
  /// read. True when a row was read; beyond either end 12 (no data) and false; a file error
  /// leaves 13.
  virtual bool SeekRow(KyrFileCursorPosition position, std::int64_t offset,
                       KyrRowPosition& rowPosition) = 0;
  /// Writes the current row position into value 0 of `row` (when the row has that value
  /// object) and, with `withValues`, the current record into every value of `row` from 1 on
  /// that exists (read as the column of `columns` at its position), and sets the row's deleted
  /// state when the record is marked deleted.
  virtual bool FetchRow(ODbRow& row, const KyrColumns& columns, bool withValues) = 0;
  /// Appends a record from `row`, a row over the table's stored columns: a value that is
  /// present and marked modified is written, every other field stays empty. Writes the new
  /// row position into value 0 of the row; `flush` asks for the file to be flushed after the
  /// write. The base refuses: "S1C00".
  virtual bool InsertRow(const ODbRef<ODbRow>& row, bool flush);
  /// Rewrites the current record (the one read last) from `newValues`, a row over the table's
  /// stored columns: a value that is present and marked modified is written, the other fields
  /// keep what they hold. `oldValues`, over the same columns, holds every value of the record
  /// before the change (the cursor reads it under the same lock), for the indexes. The base
  /// refuses: "S1C00".
  virtual bool UpdateRow(const ODbRef<ODbRow>& newValues, const ODbRow* oldValues);
  /// Marks the current record (the one the last `SeekRow` read) deleted. The base refuses:
  /// "S1C00".
  virtual bool DeleteRow();
  /// Starts a statement that may change several rows, so that it changes all of them or none:
  /// until `FinishChanges` the table remembers what each row change replaces. False, with the
  /// status set, when the table could not be readied for that. The base has nothing to remember.
  virtual bool BeginChanges() { return true; }
  /// Ends the statement that `BeginChanges` began. With `keep` its changes stay and the answer
  /// is true, or false when they could not be kept: the status then says why, and they wait for
  /// `FinishChanges(false)` to take them back. Without `keep` every row it changed gets its old
  /// record back, with its memos and index keys, and the answer tells whether all of it went
  /// back. The status is left as it was when it did; otherwise it tells why not.
  virtual bool FinishChanges(bool keep) {
    (void)keep;
    return true;
  }
  /// The number of rows when the table knows it without reading them; -1 when it does not.
  virtual std::int32_t GetRowCount() { return -1; }
  /// Tells the table that `SeekRow` will read the rows at `rowPositions` next, by `Bookmark`
  /// and in this order, so that it may read a leading part of them ahead in fewer calls, and
  /// answers how many it read ahead. A row is still read as it is when it is sought: a table
  /// reads ahead only while no other opener can change its file, and forgets what it read
  /// ahead once it writes. The base reads nothing ahead.
  virtual std::size_t ReadAhead(std::span<const KyrRowPosition> rowPositions) {
    (void)rowPositions;
    return 0;
  }

  /// A quick test of the current record for a condition made of `terms` joined by AND, read
  /// into rows like `conditionRow`; null when the driver has none for all of them. The base
  /// has none.
  virtual std::unique_ptr<KyrFILERecordTest> CreateRecordTest(
      const std::vector<KyrFILELiteralTerm>& terms, const ODbRow& conditionRow);

  // Files and columns.

  /// Fills the stored column list from the file, once.
  virtual bool DescribeColumns() = 0;
  /// Completes the columns after `DescribeColumns` (links them to their indexes).
  virtual void ExtDescribeColumns() {}
  /// Opens the table's files for writing (false) or for reading only (true); failures are
  /// reported in the status.
  virtual bool FileOpen(bool readOnly) = 0;
  virtual void FileClose() = 0;
  virtual bool IsFileOpen() const = 0;

  /// True while the file is not open for writing.
  bool IsOpenedReadOnly() const { return openedReadOnly_; }
  /// The row position of the row the driver read last; kept by the driver.
  KyrRowPosition GetCurrentRowPosition() const { return currentRowPosition_; }
  void SetCurrentRowPosition(KyrRowPosition position) { currentRowPosition_ = position; }

  /// Makes the table go with its last reference rather than stay in its connection.
  void MarkPrivate() { SetDeleteAtOnce(true); }

  /// The file cursors that use the table; a used table cannot be dropped or packed.
  std::int32_t GetCursorCount() const { return cursorCount_.load(); }
  // Cursors of several threads open and close on one table.
  void AddCursor() { ++cursorCount_; }
  void RemoveCursor() { --cursorCount_; }

 protected:
  /// Opens the file for writing, else for reading, then describes the columns.
  bool OpenImpl() override;
  /// Closes the file; the table counts as read-only again.
  void CloseImpl() override;
  /// Deletes the table's file; refused with "40001" while a cursor uses the table. The driver
  /// removes its other files.
  bool DropImpl() override;
  /// Closes the table and renames its file; a target that exists is refused with "42001". On
  /// failure the table is opened again under its old name.
  bool RenameImpl(const String& newName) override;
  /// No index: drivers with indexes replace it.
  KyrIndex* CreateIndexImpl() override { return nullptr; }
  void FillIndexNames(std::vector<String>&) override {}

  /// The file of the table, or an `Invalid` entry for a name outside the directory.
  DirEntry TableFile() const;
  /// Leaves "S0002" for a table whose name leads outside the directory; false then.
  bool CheckTableFile();
  /// Drops the index links of the stored columns; closing and destroying the table do it.
  void UnlinkIndexes();
  /// The table's status as the driver left it, reset to 10 when it holds no error.
  void ResetStatus();
  void SetOpenedReadOnly(bool on) { openedReadOnly_ = on; }

 private:
  qev::OMutex mutex_;
  KyrRowPosition currentRowPosition_ = 0;
  std::atomic<std::int32_t> cursorCount_{0};
  bool openedReadOnly_ = true;
};

}  // namespace kyr
