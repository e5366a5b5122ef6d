#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kyr/file/dbase/dbf_format.h"
#include "kyr/file/dbase/journal.h"
#include "kyr/file/dbase/memo_file.h"
#include "kyr/file/file_table.h"
#include "kyr/platform/io/file_stream.h"

namespace kyr {

class KyrDBFConnection;
class KyrFILEColumn;
class KyrNDXIndex;

/// A dBase table: a table file of fixed-length records, its memo file ("dbt", or "fpt" for
/// FoxPro tables) and the NDX indexes that its index list file ("inf") names. The driver reads
/// the versions that `IsReadableDbfVersion` admits and writes dBase III files; rows are record
/// numbers from 1, deleted records keep their place until the table is packed.
///
/// Opening reads the header, the fields and the index list; a missing or damaged memo file
/// leaves 11 and memo values NULL, and such a table can be read and changed but not packed or
/// altered. A table that another program (or connection) holds for writing opens read-only.
///
/// Every change encodes and checks the whole record first, so that a refused value (13,
/// "S1000", 10078), a duplicate in a unique index (13, "01000", 10042) or an unusable index
/// leaves file, memo file and indexes as they were. Keys are taken from the record's bytes.
/// Indexes hold the live records only.
///
/// A statement over several rows (`BeginChanges`) keeps a journal beside the table file while
/// it runs (`KyrDBFJournal`), so that a process killed part-way leaves none of its rows
/// changed once the table is opened again: an opening for writing that finds the journal puts
/// the old records and memo bytes back, builds every index of the table anew, and removes the
/// journal. A journal of another state of the table is not applied (SuccessWithInfo, 10371).
/// Statements that change one row and insertions keep no journal.
class KyrDBFTable : public KyrFILETable {
 public:
  explicit KyrDBFTable(KyrDBFConnection* connection);
  ~KyrDBFTable() override;

  bool SeekRow(KyrFileCursorPosition position, std::int64_t offset,
               KyrRowPosition& rowPosition) override;
  bool FetchRow(ODbRow& row, const KyrColumns& columns, bool withValues) override;
  bool InsertRow(const ODbRef<ODbRow>& row, bool flush) override;
  bool UpdateRow(const ODbRef<ODbRow>& newValues, const ODbRow* oldValues) override;
  bool DeleteRow() override;
  /// Remembers the old bytes of every record that the statement changes, and what memo values
  /// written in place overwrite, until the statement ends; the journal holds them too. A
  /// statement whose journal cannot be removed at its end cannot keep its changes.
  bool BeginChanges() override;
  bool FinishChanges(bool keep) override;
  /// Texts of 'C' fields and numbers of 'N', 'F' and 'D' fields against literals; none when
  /// the condition row holds a memo value, whose reading could fail.
  std::unique_ptr<KyrFILERecordTest> CreateRecordTest(const std::vector<KyrFILELiteralTerm>& terms,
                                                      const ODbRow& conditionRow) override;
  /// The records of the file, deleted ones included.
  std::int32_t GetRowCount() override { return static_cast<std::int32_t>(header_.recordCount); }
  /// Reads ahead while the table holds its file for writing, up to a few MiB of records.
  std::size_t ReadAhead(std::span<const KyrRowPosition> rowPositions) override;

  bool DescribeColumns() override;
  /// Links each column to the index on it, and marks the columns of unique indexes.
  void ExtDescribeColumns() override;
  bool FileOpen(bool readOnly) override;
  void FileClose() override;
  bool IsFileOpen() const override { return stream_.IsOpen(); }

  /// Packs the table: a new file of the live records (dBase III, with a new memo file when the
  /// table has memo fields) takes the place of the old one once it is complete, and every index
  /// is rebuilt. Refused while a cursor uses the table (13, "40001") or the memo file is
  /// missing (13, "01000", 10058); any failure leaves the old files as they were.
  bool Compress();
  /// After a failed Compress: whether the table was packed and only its new files could not be
  /// opened again.
  bool IsPackedButClosed() const;

  // What the indexes read.

  /// The connection's character set.
  TextEncoding GetEncoding() const;
  std::uint32_t GetRecordCount() const { return header_.recordCount; }
  /// Reads a record's bytes; false, with the status set, when it cannot be read.
  bool ReadRecord(std::uint32_t record, std::string& bytes);
  /// The value of stored column `position` in a record's bytes; void for NULL.
  void DecodeValue(std::uint16_t position, std::string_view record, ODbVariant& value);
  /// Whether the field of stored column `position` holds NULL in the record.
  bool IsNullAt(std::uint32_t record, std::uint16_t position);
  static bool IsDeleted(std::string_view record) {
    return !record.empty() && record[0] == kDbfDeletedRecord;
  }

 protected:
  bool OpenImpl() override;
  void CloseImpl() override;
  bool CreateImpl() override;
  bool AlterImpl() override;
  bool RenameImpl(const String& newName) override;
  bool DropImpl() override;
  KyrIndex* CreateIndexImpl() override;
  void FillIndexNames(std::vector<String>& names) override;
  /// The index files that the table's index list names, whether they exist or not; false, with
  /// the status set, when the list is there and cannot be read.
  bool ListedIndexFiles(std::vector<DirEntry>& files);

 private:
  struct PendingMemo {
    const DbfField* field;
    const KyrColumn* column;
    DbfMemoValue value;
  };
  struct IndexedColumn {
    KyrNDXIndex* index;
    std::uint16_t position;
  };

  /// What a statement over several rows has changed so far (`BeginChanges`).
  struct Changes {
    /// One record change: the record, its bytes before and after.
    struct Record {
      std::uint32_t number;
      std::string old;
      std::string now;
    };
    /// Each changed record, in the order of the changes.
    std::vector<Record> records;
    /// The memo file before the first memo that the statement wrote, when it wrote one.
    std::optional<KyrDBFMemoFile::Mark> memoMark;
  };

  /// Records read ahead, in the order in which they will be sought.
  struct ReadAheadRecords {
    std::vector<std::uint32_t> records;  ///< 0 for one that could not be read ahead
    std::string bytes;                   ///< the records' bytes, one after the other
    std::size_t next = 0;                ///< the one sought next
  };

  /// Takes the record into the record buffer when it was read ahead and is sought in turn.
  bool TakeReadAhead(std::uint32_t record);
  void ForgetReadAhead();
  bool ReadHeader();
  /// Opens the memo file; false, with an error status, when one is there but fails.
  bool OpenMemo(bool readOnly);
  void SetBadData(KyrFileType type, const String& file);
  bool StreamFailed(QwStream& stream, KyrFileType type);
  bool WriteRecord(std::uint32_t record, std::string_view bytes, bool flush);
  /// Encodes the assigned values of `row` into `record`; the memos it needs go to `memos`.
  bool EncodeRow(const ODbRow& row, std::string& record, std::vector<PendingMemo>& memos);
  /// `memo` is the memo file the value will go to.
  bool EncodeValue(const KyrColumn& column, const DbfField& field, ODbVariant& value,
                   std::string& record, std::vector<PendingMemo>& memos,
                   const KyrDBFMemoFile& memo);
  bool WriteMemos(std::vector<PendingMemo>& memos, std::string& record, KyrDBFMemoFile& memo);
  /// `encoding` is the connection's character set (`GetEncoding`), asked once by the caller.
  bool DecodeField(const DbfField& field, std::string_view record, TextEncoding encoding,
                   ODbVariant& value);
  std::vector<IndexedColumn> Indexes() const;
  bool CheckIndexes(const std::vector<IndexedColumn>& indexes, const std::string* oldRecord,
                    const std::string& newRecord, std::uint32_t record);
  /// Marks the memo file before `memos` are written; false, with the status set, when the
  /// mark cannot be taken.
  bool MarkMemos(const std::vector<PendingMemo>& memos, KyrDBFMemoFile::Mark& mark);
  /// Before a statement's change overwrites record `number`: keeps its old bytes in the
  /// journal, beginning the journal with the statement's first change. False, with the status
  /// set, when they cannot be kept; nothing is overwritten then.
  bool Keep(std::uint32_t number, const std::string& old);
  bool BeginJournal();
  /// Ends the statement's journal; false, with the status set, when it stays with its entries.
  bool EndJournal();
  /// Refuses a row change while a journal that could not be ended stands beside the table.
  bool RefuseAfterJournal();
  /// Puts back what a journal left by a statement cut short kept, when the opening finds one.
  bool Recover();
  /// Puts table and memo file back as they were before an insertion that failed.
  void CutBack(std::uint64_t tableSize, const std::vector<PendingMemo>& memos,
               const KyrDBFMemoFile::Mark& memoMark);
  /// Moves the keys of every index from the old record to the new (inserts them when there is
  /// no old one). When one fails, those moved go back, and the status names the failure.
  bool UpdateIndexes(const std::vector<IndexedColumn>& indexes, const std::string* oldRecord,
                     const std::string& newRecord, std::uint32_t record);
  void LockIndexes();
  void UnlockIndexes();
  bool CanRebuild();
  /// Puts the complete new files of a rebuild (`table`, `memo` or None, and each index's new
  /// file with the index file it replaces) in place of the table's files; false, with the
  /// status set and the old files back in place, when that fails.
  /// The table file's own header in place of `head`, which gives it the new date and count.
  bool KeepStoredHeader(std::string& head);
  /// Puts the rebuilt files in place of the old ones; `left` receives the scratch files that
  /// could not be removed afterwards, by full path.
  bool PutInPlace(const DirEntry& table, const DirEntry& memo,
                  const std::vector<std::pair<DirEntry, DirEntry>>& indexes, String& left);
  /// After a rebuild that succeeded: status 11 naming the scratch files left, when there are.
  void ReportLeftOver(const String& left);
  /// The fields that hold `columns`, as a new file lays them out; false with the status set
  /// for a column that no field can hold.
  bool FieldsFor(const KyrColumns& columns, std::vector<DbfField>& fields,
                 std::uint16_t& recordLength);
  String FilePath(std::string_view extension) const;
  std::string_view OwnMemoExtension() const { return MemoExtension(header_.version); }
  void SetValueError(const KyrColumn& column, bool withSize);

  DbfHeader header_;
  std::vector<DbfField> fields_;
  /// Why row changes are refused: a listed index that could not be opened.
  KyrStatus indexFailure_;
  std::string record_;  ///< the current record
  QwFileStream stream_;
  /// The table file's size as our own writes leave it, learnt once it is needed: while the
  /// stream holds the file for writing, no other opener can change it. None when unknown.
  std::optional<std::uint64_t> fileSize_;
  ReadAheadRecords ahead_;
  KyrDBFMemoFile memo_;
  std::optional<Changes> changes_;
  KyrDBFJournal journal_;
  /// A journal stands beside the table that this opening could not end: row changes wait for
  /// the next opening, which puts back what the journal kept.
  bool journalLeft_ = false;
  /// This table object has looked for a journal at an opening for writing, and found none to
  /// put back or put it back; a new table has none.
  bool journalChecked_ = false;
};

}  // namespace kyr
