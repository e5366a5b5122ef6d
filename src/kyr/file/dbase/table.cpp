/*
 * Gives access to a dBase table file, with its memo file, its NDX indexes and the journal of an
 * unfinished statement. Opening decodes the header and the field descriptors, and an opening for
 * writing also puts a journal's rows back. SeekRow() loads one record into record_, and FetchRow()
 * and the record test then work on those bytes, so a seek must come before a fetch. Fields are
 * stored from 0 but columns count from 1, because column 0 is the row position. Failures are
 * reported through Status().
 */
#include "kyr/file/dbase/table.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/tools.h"
#include "kyr/engine/value_kind.h"
#include "kyr/file/dbase/connection.h"
#include "kyr/file/dbase/ndx_index.h"
#include "kyr/file/dbase/record_test.h"
#include "kyr/file/file_column.h"
#include "kyr/file/text_match.h"
#include "kyr/platform/io/config.h"
#include "kyr/platform/io/file_stat.h"
#include "kyr/platform/number/dbase_converter.h"

namespace kyr {
namespace {

// The buffer that a table file is read and written through grows with the file.
enum FileSize : std::uint64_t {
  kLargeFile = 1'000'000,
  kMediumFile = 100'000,
  kSmallFile = 10'000,
};
enum FileBuffer : std::size_t {
  kLargeFileBuffer = 32768,
  kMediumFileBuffer = 16384,
  kSmallFileBuffer = 4096,
  kTableBuffer = 1024,  ///< for a table file smaller than that
};

// The limits are exclusive: a file of 10,000 bytes still gets `smallest`, one of 10,001 bytes gets
// 4096. The caller chooses `smallest`, which is 1024 for the table and the block size for a memo
// file.
std::size_t BufferSizeFor(std::uint64_t size, std::size_t smallest) {
  if (size > kLargeFile) return kLargeFileBuffer;
  if (size > kMediumFile) return kMediumFileBuffer;
  if (size > kSmallFile) return kSmallFileBuffer;
  return smallest;
}

struct ColumnShape {
  KyrDatabaseType type;
  ColumnFlags flags;
};

ColumnShape ShapeOf(char letter, bool memoOpen) {
  using enum ColumnFlag;
  const ColumnFlags searchable{Nullable, Writable, LikeSearchable, Searchable};
  switch (letter) {
    case 'C':
      return {KyrDatabaseType::VarChar, searchable};
    case 'D':
      return {KyrDatabaseType::Date, searchable};
    case 'F':
    case 'N':
      return {KyrDatabaseType::Decimal, ColumnFlags{Nullable, Writable, Searchable}};
    case 'L':
      return {KyrDatabaseType::Bit, searchable};
    case 'M':
      // A memo column cannot be compared, only matched with LIKE, and it is writable only while
      // the memo file is open, since its text is kept there and not in the record.
      return {KyrDatabaseType::LongVarChar, memoOpen
                                                ? ColumnFlags{Nullable, Writable, LikeSearchable}
                                                : ColumnFlags{Nullable, LikeSearchable}};
    default:
      return {KyrDatabaseType::Other, ColumnFlags{Nullable, Writable}};
  }
}

void SetVoid(ODbVariant& value) { AssignValue(value, XaqAny()); }

}  // namespace

KyrDBFTable::KyrDBFTable(KyrDBFConnection* connection) : KyrFILETable(connection) {}

KyrDBFTable::~KyrDBFTable() { FileClose(); }

TextEncoding KyrDBFTable::GetEncoding() const {
  const KyrConnection* connection = GetConnection();
  // A table without a connection still needs an encoding for its names and texts, so one is fixed
  // here.
  return connection ? connection->GetCharacterSet() : TextEncoding::Ibm437;
}

String KyrDBFTable::FilePath(std::string_view extension) const {
  const KyrFILEConnection* connection = GetFileConnection();
  return connection ? connection->FileEntry(GetName(), extension).GetFull() : String();
}

void KyrDBFTable::SetBadData(KyrFileType type, const String& file) {
  String message = KyrResId(KyrMessage::BadFileData);
  SearchAndReplace(message, "%%d", file);
  SearchAndReplace(message, "%%t", KyrStatus::TypeToString(type));
  Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
}

// Tells whether the stream holds an error, moves that error into Status() and clears it on the
// stream, so that the next operation does not meet it again.
bool KyrDBFTable::StreamFailed(QwStream& stream, KyrFileType type) {
  IoError error = stream.GetError();
  if (error == IoError::None) return false;
  // A write that waited in the buffer may have failed with it: the file's size is asked again.
  if (&stream == &stream_) fileSize_.reset();
  // A stream of another class still counts as failed, but the status is left as it was because
  // there is no file name to report.
  if (auto* file = dynamic_cast<QwFileStream*>(&stream)) {
    if (error == IoError::EndOfData)
      SetBadData(type, file->GetFileName());  // a file shorter than its header says
    else
      Status().SetError(*file, type);
  }
  stream.ResetError();
  return true;
}

bool KyrDBFTable::OpenImpl() {
  SetPrivileges(TablePrivileges{TablePrivilege::Select});
  journalLeft_ = false;
  if (!KyrFILETable::OpenImpl()) {
    SetPrivileges(TablePrivileges{});
    return false;
  }
  // Only an opening for writing may put a journal's rows back: one that opens for reading
  // because another opener writes leaves the journal to the statement that keeps it. Once the
  // table has been opened for writing, its openings again after a create, rename or rebuild
  // find no journal that it did not leave itself.
  if (!IsOpenedReadOnly() && !journalChecked_ && !Recover()) {
    // The status is kept aside because closing the table may change it, and the caller must see
    // why the recovery failed.
    const KyrStatus failure = Status();
    CloseImpl();
    SetPrivileges(TablePrivileges{});
    Status() = failure;
    return false;
  }
  return true;
}

// Returns whether the opening may go on. journalChecked_ becomes true once nothing is left to put
// back: no journal, a foreign one, one that does not fit this table, or one that has been dealt
// with and deleted. When the result is false it stays false, so the next opening for writing tries
// again.
bool KyrDBFTable::Recover() {
  const String path = FilePath(KyrDBFJournal::kExtension);
  QwFileStream stream;
  using enum StreamMode;
  if (!stream.Open(path, StreamModes{Read, Write, NoCreate, ShareDenyWrite})) {
    journalChecked_ = stream.GetError() == IoError::NotFound;
    if (journalChecked_) return true;
    Status().SetError(stream, KyrFileType::Table);
    return false;
  }
  KyrDBFJournal::Contents contents;
  const KyrDBFJournal::ReadResult result = KyrDBFJournal::Read(stream, contents);
  if (result == KyrDBFJournal::ReadResult::IoError) {
    Status().SetError(stream, KyrFileType::Table);
    return false;
  }
  // A file of that name that is no journal is another program's.
  journalChecked_ = result == KyrDBFJournal::ReadResult::Foreign;
  if (journalChecked_) return true;
  // Any result other than Ok, Foreign and IoError puts nothing back and goes straight to the
  // deletion of the journal below.
  if (result == KyrDBFJournal::ReadResult::Ok) {
    const KyrDBFJournal::Identity& identity = contents.identity;
    std::array<std::uint8_t, 32> head{};
    header_.Encode(head);
    const std::uint64_t size = stream_.GetSize();
    if (StreamFailed(stream_, KyrFileType::Table)) return false;
    // The journal fits only if header, file size and memo state are those it noted and its record
    // numbers exist: with 10 records, one that names record 0 or 11 is refused as a whole. Writing
    // old bytes into a table that has changed since would damage it, so a refusal writes nothing,
    // leaves the journal in place and lets the table open with a warning.
    const bool same =
        head == identity.header && size == identity.tableSize && identity.memo == memo_.IsOpen() &&
        std::all_of(contents.records.begin(), contents.records.end(), [&](const auto& record) {
          return record.first >= 1 && record.first <= header_.recordCount;
        });
    if (!same) {
      String message = KyrResId(KyrMessage::JournalNotApplied);
      SearchAndReplace(message, "%%d", path);
      SearchAndReplace(message, "#", GetName());
      Status().Set(KyrStatusCode::SuccessWithInfo, sqlstate::kWarning, message, 0, {});
      journalChecked_ = true;
      return true;
    }
    // Last kept first, so that a record kept twice ends with the bytes it had at the start.
    for (auto record = contents.records.rbegin(); record != contents.records.rend(); ++record)
      if (!WriteRecord(record->first, record->second, false)) return false;
    // The rows must leave the buffer, and a write error must show, while the journal still exists;
    // once it is deleted they could not be put back a second time.
    stream_.Flush();
    if (StreamFailed(stream_, KyrFileType::Table)) return false;
    if (identity.memo) {
      KyrDBFMemoFile::Mark mark;
      mark.size = identity.memoSize;
      std::copy(identity.nextFree.begin(), identity.nextFree.end(), std::begin(mark.nextFree));
      if (!memo_.PutBack(mark, std::move(contents.memos))) {
        StreamFailed(memo_.Stream(), KyrFileType::Memo);
        return false;
      }
    }
    // The statement may have been cut short within an index's change: each is built anew.
    for (const IndexedColumn& indexed : Indexes()) {
      if (indexed.index->Rebuild(*GetStoredColumns()->at(indexed.position))) continue;
      Status() = indexed.index->Status();
      // An index may fail without a status of its own; it is then reported as damaged, so that a
      // false result carries an error.
      if (Status().IsSuccess()) SetBadData(KyrFileType::Index, indexed.index->GetName());
      return false;
    }
  }
  // Until the journal is gone, another opening puts the same bytes back again.
  stream.Close();
  const IoError error = DirEntry(path).Kill();
  // A journal that has already vanished is as good as deleted.
  journalChecked_ = error == IoError::None || error == IoError::NotFound;
  if (journalChecked_) return true;
  Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Table, path);
  return false;
}

void KyrDBFTable::CloseImpl() {
  UnlockIndexes();
  KyrFILETable::CloseImpl();
}

bool KyrDBFTable::FileOpen(bool readOnly) {
  const DirEntry file = TableFile();
  // A false result here sets no error, and it comes before FileClose(), so a file that is already
  // open stays open.
  if (!readOnly && FileStat::GetReadOnlyFlag(file)) return false;
  FileClose();
  Status().SetCode(KyrStatusCode::Success);
  using enum StreamMode;
  // A reader lets others read and write, while a writer shuts out other writers. SeekRow() and
  // ReadAhead() rely on this when they trust the record count and the bytes read in advance.
  const StreamModes mode = readOnly ? StreamModes{Read, NoCreate, ShareDenyNone}
                                    : StreamModes{Read, Write, NoCreate, ShareDenyWrite};
  if (!stream_.Open(file.GetFull(), mode)) {
    // Held for writing by another opener: the caller tries again for reading.
    if (!readOnly && stream_.GetError() == IoError::Locked) return false;
    Status().SetError(stream_, KyrFileType::Table);
    FileClose();
    return false;
  }
  if (!ReadHeader()) {
    FileClose();
    return false;
  }
  if (!OpenMemo(readOnly)) {
    FileClose();
    return false;
  }
  // The sizes only tune the buffers: one that cannot be learnt must not stay as the streams'
  // error for the next change to meet.
  std::uint64_t size = stream_.GetSize();
  stream_.ResetError();
  stream_.SetBufferSize(BufferSizeFor(size, kTableBuffer));
  if (memo_.IsOpen()) {
    memo_.Stream().SetBufferSize(BufferSizeFor(memo_.Size(), memo_.BlockSize()));
    memo_.Stream().ResetError();
  }
  SetOpenedReadOnly(readOnly);
  // Position 0 is before the first record, so the first Next reads record 1.
  SetCurrentRowPosition(0);
  LockIndexes();
  if (!Status().IsSuccess()) {
    FileClose();
    return false;
  }
  TablePrivileges privileges{TablePrivilege::Select};
  if (!readOnly) {
    using enum TablePrivilege;
    privileges = TablePrivileges{Alter, Drop, Select, Insert, Update};
    const KyrFILEConnection* connection = GetFileConnection();
    // Deleting is granted only where the connection hides deleted rows, and not at all without a
    // connection.
    if (connection && !connection->ShowsDeleted()) privileges.Set(Delete);
  }
  SetPrivileges(privileges);
  return true;
}

bool KyrDBFTable::ReadHeader() {
  std::array<std::uint8_t, 32> bytes{};
  stream_.RefreshBuffer();
  stream_.Seek(0);
  if (stream_.Read(bytes.data(), bytes.size()) != bytes.size()) {
    // A short read may leave no error on the stream; the file is then reported as damaged, so that
    // the caller does not get a failure without a status.
    if (!StreamFailed(stream_, KyrFileType::Table))
      SetBadData(KyrFileType::Table, stream_.GetFileName());
    return false;
  }
  header_ = DbfHeader::Decode(bytes);
  if (!header_.IsValid()) {
    SetBadData(KyrFileType::Table, stream_.GetFileName());
    return false;
  }
  // The first 32 bytes are already read, and the rest of the header holds the field descriptors. A
  // header length of 161 leaves 129 bytes: four descriptors of 32 bytes and the end mark. The
  // subtraction needs a header length of at least 32.
  std::string descriptors(header_.headerLength - 32u, '\0');
  std::size_t got = stream_.Read(descriptors.data(), descriptors.size());
  // A file that ends within its header is no failure yet: the error is dropped, the buffer is cut
  // to the bytes received, and DecodeDbfFields() judges whether they are enough.
  stream_.ResetError();
  descriptors.resize(got);
  if (!DecodeDbfFields(descriptors, header_, fields_)) {
    SetBadData(KyrFileType::Table, stream_.GetFileName());
    return false;
  }
  // The buffer has the full record length from the start, filled with blanks, so fields have bytes
  // to be read from before the first seek.
  record_.assign(header_.recordLength, ' ');
  return true;
}

bool KyrDBFTable::OpenMemo(bool readOnly) {
  if (!HasMemoFile(header_.version)) return true;
  const String path = FilePath(OwnMemoExtension());
  using enum StreamMode;
  const StreamModes mode = readOnly ? StreamModes{Read, NoCreate, ShareDenyNone}
                                    : StreamModes{Read, Write, NoCreate, ShareDenyWrite};
  bool opened = memo_.Open(path, mode);
  // A memo file that another opener holds for writing is opened for reading instead, even though
  // the table itself is open for writing.
  if (!opened && !readOnly && memo_.Stream().GetError() == IoError::Locked)
    opened = memo_.Open(path, StreamModes{Read, NoCreate, ShareDenyNone});
  if (opened && memo_.ReadHeader(header_.version) == DbfMemoResult::Ok) return true;
  // Only a memo file that is not there reads as NULL memos; one that is there but cannot be
  // opened or read fails the opening, so that no read passes its memos off as NULL.
  if (const IoError error = memo_.Stream().GetError();
      !IsSuccess(error) && error != IoError::NotFound) {
    Status().SetError(memo_.Stream(), KyrFileType::Memo);
    memo_.Close();
    return false;
  }
  // The table opens without its memo file. The closed memo_ makes ShapeOf() describe memo columns
  // that cannot be written, and DecodeField() yields NULL for them.
  memo_.Close();
  String message = KyrResId(KyrMessage::ObjectNotFound);
  SearchAndReplace(message, "%%d", path);
  SearchAndReplace(message, "%%t", KyrStatus::TypeToString(KyrFileType::Memo));
  Status().Set(KyrStatusCode::SuccessWithInfo, sqlstate::kWarning, message, 0, {});
  return true;
}

void KyrDBFTable::FileClose() {
  fileSize_.reset();
  ForgetReadAhead();
  memo_.Close();
  if (stream_.IsOpen() && stream_.IsWritable()) stream_.Flush();
  stream_.Close();
}

bool KyrDBFTable::DescribeColumns() {
  KyrColumns* columns = GetStoredColumns();
  if (!columns) return false;
  // Column 0 is there before any field is described, so more than one column means that the work
  // is done.
  if (columns->Count() > 1) return true;
  const TextEncoding encoding = GetEncoding();
  int counter = 0;
  for (const DbfField& field : fields_) {
    // A name that is already taken gives way to a numbered one, and the counter runs on over all
    // fields: three fields called NAME become NAME, Column1 and Column2.
    String name = ConvertString(field.name, encoding, TextEncoding::System);
    while (columns->Find(name)) name = "Column" + std::to_string(++counter);
    const ColumnShape shape = ShapeOf(field.type, memo_.IsOpen());
    // The width of a memo field is that of its block number and says nothing about the length of
    // its text, so such a column gets length 0.
    std::uint32_t length = field.length;
    if (shape.type == KyrDatabaseType::Decimal)
      length = QwDbaseConverter::ConvertPrecisionToOdbc(field.length, field.decimals);
    else if (shape.type == KyrDatabaseType::LongVarChar)
      length = 0;
    ODbRef<KyrColumn> column(
        new KyrFILEColumn(name, shape.type, length, field.decimals, shape.flags, 0));
    // The position is taken before the column is appended and so equals its place in the list: the
    // first field gets 1, which is why fields are read as fields_[position - 1].
    column->position = columns->Count();
    columns->Append(column);
  }
  if (Status().IsSuccess()) ExtDescribeColumns();
  // A table without a single field counts as a failure.
  return Status().IsSuccess() && columns->Count() > 1;
}

// Opens the listed indexes and attaches each to the column it is built on. The first failure is
// kept in indexFailure_ while Status() is put back at the end, so a table with an unreadable index
// can still describe its columns.
void KyrDBFTable::ExtDescribeColumns() {
  KyrColumns* columns = GetStoredColumns();
  if (!columns) return;
  const bool wasOpen = IsOpenBitSet();
  SetOpenBit(true);
  IndexesChanged();
  indexFailure_ = KyrStatus();
  const KyrStatus kept = Status();
  for (std::uint16_t i = 0; i < GetIndexCount(); ++i) {
    KyrIndex* index = OpenIndex(GetIndexName(i));
    auto* ndx = dynamic_cast<KyrNDXIndex*>(index);
    // A usable index has exactly two columns: column 0, as in a table, and its one key column at
    // 1.
    if (!ndx || ndx->GetStoredColumns()->Count() != 2) {
      // A listed index that cannot be read would fall out of step with every change.
      if (indexFailure_.IsSuccess()) {
        const KyrFILEConnection* connection = GetFileConnection();
        SetBadData(KyrFileType::Index,
                   connection ? connection->FileEntry(GetIndexName(i), "ndx").GetFull() : String());
        indexFailure_ = Status();
      }
      continue;
    }
    auto* column =
        dynamic_cast<KyrFILEColumn*>(columns->Find(ndx->GetStoredColumns()->at(1)->name));
    // An index on a column that this table does not have is passed over without counting as a
    // failure.
    if (!column) continue;
    column->SetIndex(ndx);
    if (ndx->IsUnique()) column->flags.Set(ColumnFlag::Key);
  }
  Status() = kept;
  SetOpenBit(wasOpen);
  // The locking in FileOpen() reaches only indexes that are already attached to columns; those
  // attached just now are locked here, in the mode the table was opened in.
  LockIndexes();
}

std::vector<KyrDBFTable::IndexedColumn> KyrDBFTable::Indexes() const {
  std::vector<IndexedColumn> indexes;
  const KyrColumns* columns = GetStoredColumns();
  if (!columns) return indexes;
  // Column 0 is the row position and has no index.
  for (std::uint16_t i = 1; i < columns->Count(); ++i) {
    // Every row written asks: the exact type is compared first, which costs less than a search
    // of the class tree.
    KyrColumn* stored = columns->at(i);
    auto* column = stored && typeid(*stored) == typeid(KyrFILEColumn)
                       ? static_cast<KyrFILEColumn*>(stored)
                       : dynamic_cast<KyrFILEColumn*>(stored);
    if (column && column->GetIndex())
      indexes.push_back({static_cast<KyrNDXIndex*>(column->GetIndex()), i});
  }
  return indexes;
}

void KyrDBFTable::LockIndexes() {
  if (!stream_.IsOpen()) return;
  for (const IndexedColumn& indexed : Indexes()) indexed.index->Lock(IsOpenedReadOnly());
}

void KyrDBFTable::UnlockIndexes() {
  for (const IndexedColumn& indexed : Indexes()) indexed.index->UnLock();
}

bool KyrDBFTable::ReadRecord(std::uint32_t record, std::string& bytes) {
  bytes.resize(header_.recordLength);
  // Records count from 1. A number out of range fails without setting a status, whereas a read
  // that stops short goes through StreamFailed().
  if (record == 0 || record > header_.recordCount) return false;
  stream_.Seek(header_.RecordOffset(record));
  if (stream_.Read(bytes.data(), bytes.size()) == bytes.size()) return true;
  StreamFailed(stream_, KyrFileType::Table);
  return false;
}

namespace {

/// The most bytes of records read ahead at once.
constexpr std::size_t kReadAheadBytes = 16u << 20;
/// Records closer together than this in the file are read in one call, with what lies between.
constexpr std::uint64_t kReadAheadGap = 16u << 10;
/// The most bytes one call reads.
constexpr std::uint64_t kReadAheadCall = 1u << 20;

}  // namespace

void KyrDBFTable::ForgetReadAhead() {
  // The memory goes too: a table may stay open long after its last cursor.
  ahead_ = {};
}

// Reads the records of the coming bookmark seeks into one window and returns how many positions it
// covers, counted from the front. With 0 nothing is held, and the seeks read their records one by
// one.
std::size_t KyrDBFTable::ReadAhead(std::span<const KyrRowPosition> rowPositions) {
  ForgetReadAhead();
  // Another writer could change a record between reading it ahead and seeking it; while the
  // stream holds the file for writing there is none but this table, which forgets on writing.
  const std::size_t length = header_.recordLength;
  if (!stream_.IsOpen() || !stream_.IsWritable() || IsOpenedReadOnly() || length == 0 ||
      stream_.GetError() != IoError::None)
    return 0;
  // Records of 100 bytes give a window of at most 167,772 rows. A record longer than the whole
  // limit still gets a window of one.
  const std::size_t count =
      std::min(rowPositions.size(), std::max<std::size_t>(1, kReadAheadBytes / length));
  ahead_.records.assign(rowPositions.begin(), rowPositions.begin() + count);
  ahead_.bytes.resize(count * length);
  // In file order, so that records close together come in one call: each record number with
  // its place in the window in one word, so that the sort compares the words themselves.
  std::vector<std::uint64_t> order(count);
  // Record 7 asked for at place 2 becomes the word 7 << 32 | 2. A record asked for twice gives two
  // neighbouring words, and each place gets its own copy.
  for (std::uint32_t i = 0; i < count; ++i) order[i] = std::uint64_t{ahead_.records[i]} << 32 | i;
  std::sort(order.begin(), order.end());
  const auto placeOf = [&](std::size_t i) { return static_cast<std::uint32_t>(order[i]); };
  const auto recordOf = [&](std::size_t i) { return static_cast<std::uint32_t>(order[i] >> 32); };
  std::string span;
  for (std::size_t i = 0; i < count;) {
    const std::uint32_t first = recordOf(i);
    if (first == 0 || first > header_.recordCount) {
      // The place stays in the window under record 0, which no seek looks for. TakeReadAhead()
      // finds no match from there on, and the remaining rows are read singly.
      ahead_.records[placeOf(i++)] = 0;
      continue;
    }
    const std::uint64_t begin = header_.RecordOffset(first);
    std::uint64_t end = begin + length;
    std::size_t last = i + 1;
    for (; last < count; ++last) {
      const std::uint32_t record = recordOf(last);
      // Only the upper bound needs a test, because zeros sort to the front and the first record of
      // this call is not 0.
      if (record > header_.recordCount) break;
      const std::uint64_t at = header_.RecordOffset(record);
      // With records of 100 bytes a call that starts with record 1 takes in record 165, which
      // begins exactly 16,384 bytes after record 1 ends, but not record 166. The first record is
      // not tested, so one longer than the limit for a call is still read.
      if (at > end + kReadAheadGap || at + length - begin > kReadAheadCall) break;
      end = std::max(end, at + length);
    }
    span.resize(static_cast<std::size_t>(end - begin));
    stream_.Seek(begin);
    if (stream_.Read(span.data(), span.size()) != span.size()) {
      // Seeking the records reads them one by one and reports what fails.
      stream_.ResetError();
      // As in StreamFailed(), the failure may come from a buffered write, so the remembered size
      // can no longer be relied on.
      fileSize_.reset();
      ForgetReadAhead();
      return 0;
    }
    for (; i < last; ++i) {
      const std::size_t at = static_cast<std::size_t>(header_.RecordOffset(recordOf(i)) - begin);
      // The bytes were read in file order but are laid down in the order of the request, which is
      // the order TakeReadAhead() hands them out in.
      std::memcpy(ahead_.bytes.data() + std::size_t{placeOf(i)} * length, span.data() + at, length);
    }
  }
  return count;
}

// Only the next place of the window is compared: with 9, 4, 7 read ahead, a seek to 4 before 9
// finds nothing and leaves the window as it is. Handing out the last record frees the memory.
bool KyrDBFTable::TakeReadAhead(std::uint32_t record) {
  if (ahead_.next >= ahead_.records.size() || ahead_.records[ahead_.next] != record) return false;
  const std::size_t length = header_.recordLength;
  record_.assign(ahead_.bytes, ahead_.next * length, length);
  if (++ahead_.next == ahead_.records.size()) ForgetReadAhead();
  return true;
}

// Moves to a record and loads it into record_. Besides the records there are two places without a
// row: 0 before the first and count + 1 after the last. With 10 records, Next from 10 ends at 11
// and Prior from 1 at 0, both with NoData. Deleted records are not skipped; FetchRow() marks them.
bool KyrDBFTable::SeekRow(KyrFileCursorPosition position, std::int64_t offset,
                          KyrRowPosition& rowPosition) {
  Status().SetCode(KyrStatusCode::Success);
  const std::int64_t count = header_.recordCount;
  const std::int64_t previous = rowPosition;
  std::int64_t current = rowPosition;
  using enum KyrFileCursorPosition;
  switch (position) {
    case Next:
      ++current;
      break;
    case Prior:
      if (current > 0) --current;
      break;
    case First:
      current = 1;
      break;
    case Last:
      current = count;
      break;
    case Relative:
      current = std::max<std::int64_t>(0, current + offset);
      break;
    case Absolute:
    case Bookmark:
      current = std::max<std::int64_t>(0, offset);
      break;
  }
  if (current > count) current = count + 1;
  if (current != 0 && current != count + 1) {
    auto record = static_cast<std::uint32_t>(current);
    // The positions change only once the record is loaded, so a read error leaves both where they
    // were. Only bookmark seeks use the window, as it was filled from a list of positions.
    if ((position == Bookmark && TakeReadAhead(record)) || ReadRecord(record, record_)) {
      rowPosition = record;
      SetCurrentRowPosition(record);
      return true;
    }
    // A record that the count promises but the file lacks, or a read error: not the end.
    if (Status().IsSuccess()) SetBadData(KyrFileType::Table, stream_.GetFileName());
    return false;
  }
  // Chooses where a move without a row ends. In an empty table First turns from 1 to 0 and Last
  // from 0 to 1, so each stays on its own side. A bookmark that does not exist leaves the cursor
  // where it was.
  switch (position) {
    case Prior:
    case First:
      current = 0;
      break;
    case Bookmark:
      current = previous;
      break;
    default:
      if (offset > 0 || position == Next || position == Last)
        current = count + 1;
      else if (offset < 0)
        current = 0;
  }
  Status().Set(KyrStatusCode::NoData);
  rowPosition = static_cast<KyrRowPosition>(current);
  SetCurrentRowPosition(rowPosition);
  return false;
}

// Decodes one field into `value`, with NULL for a blank or unreadable content. Only a memo can
// make it return false, since it alone needs another file, and the status then tells why.
bool KyrDBFTable::DecodeField(const DbfField& field, std::string_view record, TextEncoding encoding,
                              ODbVariant& value) {
  if (field.offset + field.length > record.size()) {
    SetVoid(value);
    return true;
  }
  const std::string_view bytes = record.substr(field.offset, field.length);
  // The plain kinds are decoded into the value itself, which keeps its text's storage from row
  // to row.
  XaqAny& target = value.getValueToFill();
  switch (field.type) {
    case 'C': {
      std::string_view text = DecodeDbfText(bytes);
      if (text.empty())
        target.clear();
      else
        StringToOUString(text, encoding, target.setStringToFill());
      return true;
    }
    case 'N':
    case 'F':
      if (auto number = DecodeDbfNumber(bytes))
        target.setDouble(*number);
      else
        target.clear();
      return true;
    case 'D':
      if (auto day = DecodeDbfDayNumber(bytes))
        target.setDouble(*day);
      else
        target.clear();
      return true;
    case 'L':
      if (auto truth = DecodeDbfLogical(bytes))
        target.setDouble(*truth ? 1.0 : 0.0);
      else
        target.clear();
      return true;
    case 'M':
      break;
    default:
      return true;  // a field of another program's kind is not read
  }
  // The memo is built apart from the target and moved in at the end, so a failed read returns
  // before the value is assigned.
  XaqAny content;
  std::uint32_t block = DecodeDbfMemoBlock(bytes);
  // Block 0 means that the row has no memo; it reads as NULL, as does any memo while the file is
  // closed.
  if (block != 0 && memo_.IsOpen()) {
    DbfMemoValue memo;
    DbfMemoResult result = memo_.Read(block, memo);
    if (result == DbfMemoResult::Damaged) {
      SetBadData(KyrFileType::Memo, memo_.Stream().GetFileName());
      return false;
    }
    if (result != DbfMemoResult::Ok) {
      // A failure that left no error on the stream is reported as a read fault, so the caller
      // finds a status in either case.
      if (!StreamFailed(memo_.Stream(), KyrFileType::Memo))
        Status().SetError(static_cast<std::uint32_t>(IoError::ReadFault), KyrFileType::Memo,
                          memo_.Stream().GetFileName());
      return false;
    }
    // A binary memo becomes a byte sequence even when it is empty, while an empty text memo stays
    // NULL.
    if (memo.binary) {
      ByteSequence sequence(reinterpret_cast<const std::uint8_t*>(memo.bytes.data()),
                            static_cast<std::uint32_t>(memo.bytes.size()));
      content.set(&sequence, ByteSequence_getReflection());
    } else if (!memo.bytes.empty()) {
      content.setString(StringToOUString(memo.bytes, encoding));
    }
  }
  target = std::move(content);
  return true;
}

void KyrDBFTable::DecodeValue(std::uint16_t position, std::string_view record, ODbVariant& value) {
  if (position == 0 || position > fields_.size()) {
    SetVoid(value);
    return;
  }
  DecodeField(fields_[position - 1u], record, GetEncoding(), value);
}

bool KyrDBFTable::IsNullAt(std::uint32_t record, std::uint16_t position) {
  std::string bytes;
  // A record that cannot be read also gives false, so this result alone does not prove that there
  // is a value.
  if (!ReadRecord(record, bytes)) return false;
  ODbVariant value;
  DecodeValue(position, bytes, value);
  return value.isNull();
}

bool KyrDBFTable::FetchRow(ODbRow& row, const KyrColumns&, bool withValues) {
  row.setState(IsDeleted(record_) ? RowState::Deleted : RowState::Present);
  SetRowPositionValue(row, GetCurrentRowPosition());
  if (!withValues) return true;
  const TextEncoding encoding = GetEncoding();
  // Slot 0 already holds the row position. The row may have fewer or more slots than the table has
  // fields, and the shorter of the two ends the loop.
  for (std::size_t i = 1; i < row.size() && i <= fields_.size(); ++i) {
    // A slot without a value object has nothing to decode into and is left out, which also spares
    // the reading of its memo.
    if (!row[i]) continue;
    if (!DecodeField(fields_[i - 1], record_, encoding, *row[i])) break;
  }
  return Status().IsSuccess();
}

// Builds a test that can refuse a row from its raw bytes before anything is decoded. A null result
// means that no quick test is possible: one term that cannot be judged this way is enough to give
// up the whole test.
std::unique_ptr<KyrFILERecordTest> KyrDBFTable::CreateRecordTest(
    const std::vector<KyrFILELiteralTerm>& terms, const ODbRow& conditionRow) {
  // Decoding a memo can fail and set a status. A row refused from its record alone would hide that
  // failure, so a condition that reads a memo gets no test.
  for (std::size_t i = 1; i < conditionRow.size() && i <= fields_.size(); ++i)
    if (conditionRow[i] && fields_[i - 1].type == 'M') return nullptr;
  std::vector<KyrDBFRecordTest::Term> tests;
  for (const KyrFILELiteralTerm& term : terms) {
    if (term.column == 0 || term.column > fields_.size()) return nullptr;
    const DbfField& field = fields_[term.column - 1u];
    KyrDBFRecordTest::Term test{field.offset,     field.length, field.type, term.code,
                                term.columnFirst, {},           0};
    const bool number = field.type == 'N' || field.type == 'F' || field.type == 'D';
    if (term.comparison == KyrComparison::Text && field.type == 'C' &&
        term.literal.getTypeClass() == TypeClass::String) {
      // The test brings each byte of the field to upper case before comparing, so the literal is
      // converted once here and not for every row.
      for (const char16_t unit : term.literal.getString())
        test.upperText.push_back(ToUpperCase(unit));
    } else if (term.comparison == KyrComparison::Numeric && number &&
               term.literal.getReflection() == Double_getReflection()) {
      test.number = term.literal.getDouble();
    } else {
      return nullptr;
    }
    tests.push_back(std::move(test));
  }
  if (tests.empty()) return nullptr;
  // The test keeps a reference to record_ and so sees each record that SeekRow() loads; it must
  // not outlive the table.
  return std::make_unique<KyrDBFRecordTest>(record_, std::move(tests),
                                            GetEncoding() != TextEncoding::System);
}

KyrIndex* KyrDBFTable::CreateIndexImpl() { return new KyrNDXIndex(this); }

void KyrDBFTable::FillIndexNames(std::vector<String>& names) {
  std::vector<DirEntry> files;
  ListedIndexFiles(files);
  // A listed file that does not exist gives no name, and a list that cannot be read gives none at
  // all.
  for (const DirEntry& file : files)
    if (file.Exists()) names.push_back(file.GetBase());
}

bool KyrDBFTable::ListedIndexFiles(std::vector<DirEntry>& files) {
  const KyrFILEConnection* connection = GetFileConnection();
  if (!connection) return false;
  Config list(FilePath("inf"));
  if (!IsSuccess(list.GetError())) {
    Status().SetError(static_cast<std::uint32_t>(list.GetError()), KyrFileType::Table,
                      FilePath("inf"));
    return false;
  }
  list.SetGroup("dBase III");
  for (std::size_t i = 0; i < list.GetKeyCount(); ++i) {
    // Other keys of the group are ignored; only those that begin with NDX, such as NDX1, name an
    // index file.
    if (list.GetKeyName(i).substr(0, 3) != "NDX") continue;
    // Only the base name of the entry counts: whatever directory or extension the list gives, the
    // file is looked up as an ndx file of this connection.
    const DirEntry file = connection->FileEntry(DirEntry(list.ReadKey(i)).GetBase(), "ndx");
    if (file.GetFlag() == DirEntryFlag::Normal) files.push_back(file);
  }
  return true;
}

}  // namespace kyr
