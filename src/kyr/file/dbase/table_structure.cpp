#include <algorithm>
#include <array>
#include <memory>

#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/tools.h"
#include "kyr/file/dbase/connection.h"
#include "kyr/file/dbase/ndx_index.h"
#include "kyr/file/dbase/table.h"
#include "kyr/file/file_column.h"
#include "kyr/platform/io/file_stat.h"
#include "kyr/platform/number/dbase_converter.h"
#include "kyr/platform/storage/sibling_file.h"
#include "kyr/platform/text/string.h"

namespace kyr {
namespace {

constexpr std::uint16_t kMaxLength = 0xFFFF;
/// The write buffer of the file that a rebuilt table is copied into.
constexpr std::size_t kCopyBufferSize = 32768;
/// The extension of a scratch file that could not be removed.
constexpr std::string_view kLeftOverExtension = "del";
/// Appended to a table file's extension for the scratch files that hold a whole table, so that
/// neither the folder's listing nor another program takes them for tables of the database.
constexpr char kScratchTableMark = '~';

// The extension of a scratch file that holds a whole table of the given table file.
String ScratchTableExtension(const DirEntry& table) {
  return table.GetExtension() + kScratchTableMark;
}

std::uint16_t Layout(DbfLayout value) { return static_cast<std::uint16_t>(value); }

// The header, descriptors and terminator of a table file without records.
std::string HeaderBytes(std::uint8_t version, const std::vector<DbfField>& fields,
                        std::uint16_t recordLength, std::uint32_t records) {
  DbfHeader header;
  header.version = version;
  const Date today = Date::Today();
  header.date = {static_cast<std::uint8_t>(today.GetYear() % 100),
                 static_cast<std::uint8_t>(today.GetMonth()),
                 static_cast<std::uint8_t>(today.GetDay())};
  header.recordCount = records;
  header.headerLength = DbfHeader::LengthFor(fields.size()).value_or(0);
  header.recordLength = recordLength;
  std::string bytes(header.headerLength, '\0');
  header.Encode(std::span<std::uint8_t, 32>(reinterpret_cast<std::uint8_t*>(bytes.data()), 32));
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i].Encode(std::span<std::uint8_t, 32>(
        reinterpret_cast<std::uint8_t*>(bytes.data()) + 32 * (i + 1), 32));
  bytes[32 * (fields.size() + 1)] = static_cast<char>(kDbfHeaderTerminator);
  return bytes;
}

// Whether a new table may put its file where `present` looked: no file is there, or, where
// `empty` allows, an empty one. A name that could not be examined may stand for a file of worth,
// so the create stops and says why.
bool Vacant(KyrStatus& status, const FileStat& present, bool empty, KyrFileType type,
            const DirEntry& file) {
  if (present.GetError() == IoError::NotFound) return true;
  if (present.GetError() != IoError::None) {
    status.SetError(static_cast<std::uint32_t>(present.GetError()), type, file.GetFull());
    return false;
  }
  if (empty && present.GetKind() == FileKind::File && present.GetSize() == 0) return true;
  status.SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists), type,
                  file.GetFull());
  return false;
}

bool HasMemoField(const std::vector<DbfField>& fields) {
  for (const DbfField& field : fields)
    if (HoldsMemoBlock(field.type)) return true;
  return false;
}

// Removes a scratch file. One that cannot be removed is at least renamed off its extension,
// so that no one takes it for a file of a table; answers where it is left, or None.
DirEntry Discard(const DirEntry& file) {
  if (file.GetFlag() != DirEntryFlag::Normal) return DirEntry(DirEntryFlag::None);
  const IoError error = file.Kill();
  if (error == IoError::None || error == IoError::NotFound) return DirEntry(DirEntryFlag::None);
  DirEntry aside = file;
  aside.SetExtension(kLeftOverExtension);
  return file.MoveTo(aside) == IoError::None ? aside : file;
}

// Files of one table that are being written, removed unless they were put in place.
struct ScratchFiles {
  DirEntry table;
  DirEntry memo;
  std::vector<DirEntry> indexes;
  bool kept = false;
  ~ScratchFiles() {
    if (kept) return;
    Discard(table);
    Discard(memo);
    for (const DirEntry& index : indexes) Discard(index);
  }
};

// Finishes the files of a table written anew: its record count goes into the header, then each
// file is closed. False, with the status of the first file that did not reach its disk.
bool FinishNewFiles(KyrStatus& status, QwFileStream& table, std::uint32_t records,
                    KyrDBFMemoFile* memo, const std::vector<KyrNDXFile*>& indexes) {
  std::array<std::uint8_t, 4> count{};
  for (int i = 0; i < 4; ++i) count[i] = static_cast<std::uint8_t>(records >> (8 * i));
  table.Seek(4);
  table.Write(count.data(), count.size());
  const bool tableWritten =
      table.GetError() == IoError::None || table.GetError() == IoError::EndOfData;
  if (!table.Close() || !tableWritten) {
    status.SetError(table, KyrFileType::Table);
    return false;
  }
  if (memo && !memo->Close()) {
    status.SetError(memo->Stream(), KyrFileType::Memo);
    return false;
  }
  for (KyrNDXFile* file : indexes) {
    const bool flushed = file->Flush();
    if (!file->Stream().Close() || !flushed) {
      status.SetError(file->Stream(), KyrFileType::Index);
      return false;
    }
  }
  return true;
}

struct Move {
  DirEntry from;
  DirEntry to;
};

// Makes every move, or undoes those made when one fails. The moves from `optional` on are
// skipped when their file is not there.
IoError MoveAll(const std::vector<Move>& moves, std::size_t optional = SIZE_MAX) {
  std::vector<const Move*> made;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const IoError error = moves[i].from.MoveTo(moves[i].to);
    if (error == IoError::None) {
      made.push_back(&moves[i]);
      continue;
    }
    if (error == IoError::NotFound && i >= optional) continue;
    for (auto move = made.rbegin(); move != made.rend(); ++move) (*move)->to.MoveTo((*move)->from);
    return error;
  }
  return IoError::None;
}

// Moves a table file and its companions (memo and index list files, each skipped when it is not
// there) so that the table is whole under one of its names at every moment: the companions get
// their new names beside the old ones, the move of the table file switches the table, and the
// old names of the companions go last. Where the file system has no links the files are moved
// one by one, the table file first.
IoError MoveTable(const Move& table, const std::vector<Move>& companions) {
  std::vector<const Move*> linked;
  auto unlink = [&] {
    for (const Move* move : linked) move->to.Kill();
  };
  for (const Move& move : companions) {
    const IoError error = move.from.LinkTo(move.to);
    if (error == IoError::None) {
      linked.push_back(&move);
      continue;
    }
    if (error == IoError::NotFound) continue;
    unlink();
    if (error == IoError::AlreadyExists) return error;
    std::vector<Move> moves = {table};
    moves.insert(moves.end(), companions.begin(), companions.end());
    return MoveAll(moves, 1);
  }
  if (const IoError error = table.from.MoveTo(table.to); error != IoError::None) {
    unlink();
    return error;
  }
  for (const Move* move : linked) move->from.Kill();
  return IoError::None;
}

// Puts a rebuilt table in place of the old one: `table` moves the new table file to the table's
// name, `arriving` the new indexes and then the new memo file to theirs, and `oldMemo` (None
// when there is none) is the old memo file. The old table file leaves first and the new one
// arrives last, so that a table file under the table's name has its own memo file and indexes
// beside it at every moment. Until the end the old table file and memo file stay together under
// one scratch base name, which a file of that base with the extension "bak" marks; they go once
// everything is in place, and on a failure every file goes back.
IoError ReplaceTable(const DirEntry& directory, const Move& table, const DirEntry& oldMemo,
                     const std::vector<Move>& arriving, std::vector<DirEntry>& left) {
  // The new files grant what the old ones granted; one without an old file, what the table did.
  // A memo file made in another layout than the old one has another extension, and still
  // replaces the old memo file, whose readers must not gain or lose access by it.
  auto isMemo = [](const DirEntry& file) {
    const String extension = file.GetExtension();
    return EqualsIgnoreCase(extension, "dbt") || EqualsIgnoreCase(extension, "fpt");
  };
  const bool hadMemo = oldMemo.GetFlag() == DirEntryFlag::Normal && oldMemo.Exists();
  for (const Move& move : arriving) {
    const DirEntry& granting = move.to.Exists()             ? move.to
                               : hadMemo && isMemo(move.to) ? oldMemo
                                                            : table.to;
    if (const IoError error = move.from.TakeModeOf(granting); error != IoError::None) return error;
  }
  if (const IoError error = table.from.TakeModeOf(table.to); error != IoError::None) return error;
  const DirEntry marker = directory.TempName("bak");
  if (marker.GetFlag() != DirEntryFlag::Normal) return IoError::AccessDenied;
  std::vector<Move> moves;
  std::vector<DirEntry> backups;
  auto away = [&](const DirEntry& old, const DirEntry& backup) {
    if (!old.Exists()) return;
    backups.push_back(backup);
    moves.push_back({old, backup});
  };
  auto beside = [&](const String& extension) {
    DirEntry backup = marker;
    backup.SetExtension(extension);
    return backup;
  };
  away(table.to, beside(ScratchTableExtension(table.to)));
  if (oldMemo.GetFlag() == DirEntryFlag::Normal) away(oldMemo, beside(oldMemo.GetExtension()));
  for (const Move& move : arriving) {
    if (move.to == oldMemo) continue;
    const DirEntry backup = directory.TempName(move.to.GetExtension());
    if (backup.GetFlag() != DirEntryFlag::Normal) {
      marker.Kill();
      return IoError::AccessDenied;
    }
    // The name must be free for the move, and nothing has moved yet.
    if (const IoError error = backup.Kill(); error != IoError::None) {
      marker.Kill();
      return error;
    }
    away(move.to, backup);
  }
  moves.insert(moves.end(), arriving.begin(), arriving.end());
  moves.push_back(table);
  const IoError error = MoveAll(moves);
  if (error == IoError::None)
    for (const DirEntry& backup : backups)
      if (DirEntry stray = Discard(backup); stray.GetFlag() == DirEntryFlag::Normal)
        left.push_back(std::move(stray));
  // Without its backups the marker marks nothing; one that stays is no table either.
  if (marker.Kill() != IoError::None && error == IoError::None) left.push_back(marker);
  return error;
}

// A scratch name could not be made in the folder: the system refused files there.
bool ScratchNameRefused(KyrStatus& status, const String& directory) {
  status.SetError(static_cast<std::uint32_t>(IoError::AccessDenied), KyrFileType::Table, directory);
  return false;
}

}  // namespace

bool KyrDBFTable::FieldsFor(const KyrColumns& columns, std::vector<DbfField>& fields,
                            std::uint16_t& recordLength) {
  fields.clear();
  std::uint32_t length = 1;
  const TextEncoding encoding = GetEncoding();
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    const KyrColumn& column = *columns.at(i);
    DbfField field;
    field.name = ConvertString(column.name, TextEncoding::System, encoding);
    if (field.name.size() > Layout(DbfLayout::MaxNameLength)) {
      String message = KyrResId(KyrMessage::ColumnNameTooLongForFile);
      SearchAndReplace(message, "#", column.name);
      Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
      return false;
    }
    for (std::uint16_t j = 1; j < i; ++j) {
      if (!EqualsIgnoreCase(columns.at(j)->name, column.name)) continue;
      String message = KyrResId(KyrMessage::ColumnNameTwiceInFile);
      SearchAndReplace(message, "#", column.name);
      Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
      return false;
    }
    bool storable = true;
    switch (column.type) {
      case KyrDatabaseType::Char:
      case KyrDatabaseType::VarChar:
        if (column.length > Layout(DbfLayout::MaxTextLength)) {
          String message = KyrResId(KyrMessage::TextColumnTooLong);
          SearchAndReplace(message, "#", column.name);
          Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
          return false;
        }
        field.type = 'C';
        field.length = static_cast<std::uint16_t>(column.length);
        storable = column.length > 0;
        break;
      case KyrDatabaseType::Date:
        field.type = 'D';
        field.length = Layout(DbfLayout::DateFieldLength);
        break;
      case KyrDatabaseType::Bit:
        field.type = 'L';
        field.length = Layout(DbfLayout::LogicalFieldLength);
        break;
      case KyrDatabaseType::Currency:
        field.type = 'N';
        field.length = Layout(DbfLayout::CurrencyFieldLength);
        field.decimals = static_cast<std::uint8_t>(Layout(DbfLayout::CurrencyDecimals));
        break;
      case KyrDatabaseType::TinyInt:
      case KyrDatabaseType::BigInt:
      case KyrDatabaseType::Numeric:
      case KyrDatabaseType::Decimal:
      case KyrDatabaseType::Integer:
      case KyrDatabaseType::SmallInt:
      case KyrDatabaseType::Real:
      case KyrDatabaseType::Double: {
        field.type = 'N';
        std::uint32_t length =
            QwDbaseConverter::ConvertPrecisionToDbase(column.length, column.scale);
        storable =
            column.length >= column.scale && column.scale <= 0xFF && length > 0 && length <= 0xFF;
        field.length = static_cast<std::uint16_t>(length);
        field.decimals = static_cast<std::uint8_t>(column.scale);
        break;
      }
      case KyrDatabaseType::LongVarChar:
      case KyrDatabaseType::LongVarBinary:
        field.type = 'M';
        field.length = Layout(DbfLayout::MemoFieldLength);
        break;
      default:
        storable = false;
    }
    if (!storable) {
      Status().Set(KyrStatusCode::Error, sqlstate::kWarning,
                   KyrResId(KyrMessage::ColumnTypeNotStorable), 0, {});
      return false;
    }
    field.offset = length;
    length += field.length;
    fields.push_back(std::move(field));
  }
  if (fields.empty() || length > kMaxLength || !DbfHeader::LengthFor(fields.size())) {
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning,
                 KyrResId(KyrMessage::ColumnTypeNotStorable), 0, {});
    return false;
  }
  recordLength = static_cast<std::uint16_t>(length);
  return true;
}

bool KyrDBFTable::CreateImpl() {
  const KyrFILEConnection* connection = GetFileConnection();
  const KyrColumns* columns = GetColumns();
  if (!connection || !columns) {
    Status().SetConnectionLost();
    return false;
  }
  if (!CheckTableFile()) return false;
  const DirEntry file = TableFile();
  const FileStat table(file);
  if (!Vacant(Status(), table, true, KyrFileType::Table, file)) return false;
  std::vector<DbfField> fields;
  std::uint16_t recordLength = 0;
  if (!FieldsFor(*columns, fields, recordLength)) return false;
  const bool memo = HasMemoField(fields);
  const DirEntry memoFile = connection->FileEntry(GetName(), "dbt");
  if (memo && !Vacant(Status(), FileStat(memoFile), false, KyrFileType::Memo, memoFile))
    return false;
  const auto version =
      static_cast<std::uint8_t>(memo ? DbfVersion::DBase3Memo : DbfVersion::DBase3);
  IoError error = IoError::None;
  if (memo && !KyrDBFMemoFile::Create(memoFile.GetFull(), error)) {
    Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Memo, memoFile.GetFull());
    // There was no memo file of this name before: what stands there now is ours, in part.
    memoFile.Kill();
    return false;
  }
  // The table file arrives whole, after its memo file, so that its name never stands for a cut
  // header or a table without its memos. It replaces only an empty file of its name.
  const std::string bytes = HeaderBytes(version, fields, recordLength, 0);
  SiblingFile written;
  error = written.Create(file.GetFull());
  if (error == IoError::None) error = written.Append(bytes);
  if (error == IoError::None) {
    // The bytes are on the disk once it is installed; the stream that it opens reads nothing.
    QwFileStream installed;
    error = written.Install(installed, StreamModes{StreamMode::Read},
                            table.GetError() == IoError::None);
  }
  if (error != IoError::None) {
    Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Table, file.GetFull());
    if (memo) memoFile.Kill();
    return false;
  }
  using enum TablePrivilege;
  TablePrivileges privileges{Alter, Drop, Select, Insert, Update};
  if (!connection->ShowsDeleted()) privileges.Set(Delete);
  SetPrivileges(privileges);
  journalChecked_ = true;
  return true;
}

bool KyrDBFTable::DropImpl() {
  auto guard = Lock();
  if (GetCursorCount() != 0) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::Locked), KyrFileType::Table,
                      GetName());
    return false;
  }
  const KyrFILEConnection* connection = GetFileConnection();
  // The index files go with the table, so the list that names them must be read first.
  std::vector<DirEntry> indexes;
  if (!connection || !CheckTableFile() || !ListedIndexFiles(indexes)) return false;
  const std::string_view memoExtension = OwnMemoExtension();
  const bool memo = HasMemoFile(header_.version);
  UnlockIndexes();
  FileClose();
  const IoError error = TableFile().Kill();
  if (Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Table, GetName()))
    return false;
  if (memo) connection->FileEntry(GetName(), memoExtension).Kill();
  for (const DirEntry& index : indexes) index.Kill();
  connection->FileEntry(GetName(), "inf").Kill();
  connection->FileEntry(GetName(), KyrDBFJournal::kExtension).Kill();
  return true;
}

bool KyrDBFTable::RenameImpl(const String& newName) {
  auto guard = Lock();
  const KyrFILEConnection* connection = GetFileConnection();
  if (!connection || !CheckTableFile()) return false;
  const DirEntry target = connection->FileEntry(newName);
  if (target.GetFlag() != DirEntryFlag::Normal) {
    Status().SetError(static_cast<std::uint32_t>(IoError::InvalidName), KyrFileType::Table,
                      newName);
    return false;
  }
  const std::string_view memoExtension = OwnMemoExtension();
  const bool memo = HasMemoFile(header_.version);
  CloseImpl();
  // Every file of the table moves, or none does.
  std::vector<Move> companions;
  if (memo)
    companions.push_back({connection->FileEntry(GetName(), memoExtension),
                          connection->FileEntry(newName, memoExtension)});
  companions.push_back(
      {connection->FileEntry(GetName(), "inf"), connection->FileEntry(newName, "inf")});
  companions.push_back({connection->FileEntry(GetName(), KyrDBFJournal::kExtension),
                        connection->FileEntry(newName, KyrDBFJournal::kExtension)});
  const IoError error = MoveTable({TableFile(), target}, companions);
  if (error == IoError::None) return true;
  Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Table,
                    error == IoError::AlreadyExists ? newName : GetName());
  const KyrStatus failure = Status();
  OpenImpl();
  Status() = failure;
  return false;
}

bool KyrDBFTable::CanRebuild() {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  if (GetCursorCount() != 0) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::Locked), KyrFileType::Table,
                      GetName());
    return false;
  }
  if (!stream_.IsOpen() || IsOpenedReadOnly()) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AccessDenied),
                      KyrFileType::Table, GetName());
    return false;
  }
  if (HasMemoFile(header_.version) && HasMemoField(fields_) && !memo_.IsOpen()) {
    String message = KyrResId(KyrMessage::MemoFileMissing);
    SearchAndReplace(message, "%%d", FilePath(OwnMemoExtension()));
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
    return false;
  }
  if (!indexFailure_.IsSuccess()) {
    Status() = indexFailure_;
    return false;
  }
  return true;
}

bool KyrDBFTable::Compress() {
  auto guard = Lock();
  Status().SetCode(KyrStatusCode::Success);
  if (!CanRebuild()) return false;
  if (const KyrConnection* connection = GetConnection())
    if (const KyrEnvironment* environment = connection->GetEnvironment())
      environment->progressHook.Call(this);
  const KyrFILEConnection* connection = GetFileConnection();
  const DirEntry directory(connection->GetDirectory());
  ScratchFiles scratch;
  scratch.table = directory.TempName(ScratchTableExtension(TableFile()));
  if (scratch.table.GetFlag() != DirEntryFlag::Normal)
    return ScratchNameRefused(Status(), connection->GetDirectory());
  // A table with its memo file keeps its version and memo layout, so that every value in the
  // memo file, of whatever field and kind, is copied as it is stored.
  const bool ownLayout = HasMemoFile(header_.version) && memo_.IsOpen();
  const bool memo = ownLayout || HasMemoField(fields_);
  const auto version =
      ownLayout ? header_.version
                : static_cast<std::uint8_t>(memo ? DbfVersion::DBase3Memo : DbfVersion::DBase3);
  KyrDBFMemoFile newMemo;
  if (memo) {
    scratch.memo = scratch.table;
    scratch.memo.SetExtension(ownLayout ? OwnMemoExtension() : "dbt");
    IoError error = IoError::None;
    using enum StreamMode;
    const bool created =
        !scratch.memo.Exists() &&
        (ownLayout ? KyrDBFMemoFile::CreateLike(scratch.memo.GetFull(), memo_, error)
                   : KyrDBFMemoFile::Create(scratch.memo.GetFull(), error));
    if (!created ||
        !newMemo.Open(scratch.memo.GetFull(), StreamModes{Read, Write, NoCreate, ShareDenyWrite}) ||
        newMemo.ReadHeader(version) != DbfMemoResult::Ok) {
      Status().SetError(
          static_cast<std::uint32_t>(error == IoError::None ? IoError::AccessDenied : error),
          KyrFileType::Memo, scratch.memo.GetFull());
      return false;
    }
  }
  // The indexes are built beside the new file, so that they take their places with it.
  const std::vector<IndexedColumn> indexes = Indexes();
  std::vector<std::unique_ptr<KyrNDXFile>> newIndexes;
  for (const IndexedColumn& indexed : indexes) {
    scratch.indexes.push_back(directory.TempName("ndx"));
    if (scratch.indexes.back().GetFlag() != DirEntryFlag::Normal)
      return ScratchNameRefused(Status(), connection->GetDirectory());
    auto file = std::make_unique<KyrNDXFile>();
    if (!file->Create(scratch.indexes.back().GetFull(), indexed.index->File().Header(),
                      GetEncoding())) {
      Status().SetError(file->Stream(), KyrFileType::Index);
      return false;
    }
    newIndexes.push_back(std::move(file));
  }
  QwFileStream out;
  using enum StreamMode;
  if (!out.Open(scratch.table.GetFull(), StreamModes{Read, Write, Truncate, ShareDenyWrite})) {
    Status().SetError(out, KyrFileType::Table);
    return false;
  }
  out.SetBufferSize(kCopyBufferSize);
  std::string head = HeaderBytes(version, fields_, header_.recordLength, 0);
  if (ownLayout && !KeepStoredHeader(head)) return false;
  out.Write(head.data(), head.size());
  std::uint32_t copied = 0;
  std::string record;
  for (std::uint32_t number = 1; number <= header_.recordCount; ++number) {
    if (!ReadRecord(number, record)) {
      if (Status().IsSuccess()) SetBadData(KyrFileType::Table, stream_.GetFileName());
      return false;
    }
    if (IsDeleted(record)) continue;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const DbfField& field = fields_[i];
      if (field.type != 'M' && !(ownLayout && HoldsMemoBlock(field.type))) continue;
      std::span<char> bytes(record.data() + field.offset, field.length);
      std::uint32_t block = DecodeDbfMemoBlock(std::string_view(bytes.data(), bytes.size()));
      if (block == 0) continue;
      // A failed read is the old memo file's; a failed write the new one's.
      DbfMemoResult result = newMemo.Copy(memo_, block);
      if (result == DbfMemoResult::Damaged)
        SetBadData(KyrFileType::Memo, memo_.Stream().GetFileName());
      if (result == DbfMemoResult::IoError && !StreamFailed(memo_.Stream(), KyrFileType::Memo)) {
        Status().SetError(newMemo.Stream(), KyrFileType::Memo);
        newMemo.Stream().ResetError();
      }
      if (result == DbfMemoResult::Damaged || result == DbfMemoResult::IoError) return false;
      if (block == 0) {
        EncodeDbfNull(bytes);
        continue;
      }
      if (result != DbfMemoResult::Ok || !EncodeDbfMemoBlock(block, bytes)) {
        SetValueError(*GetStoredColumns()->at(static_cast<std::uint16_t>(i + 1)), false);
        return false;
      }
    }
    out.Write(record.data(), record.size());
    ++copied;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      ODbVariant value;
      DecodeValue(indexes[i].position, record, value);
      if (newIndexes[i]->Insert(indexes[i].index->MakeKey(copied, value)) != NdxResult::Ok) {
        Status().SetError(newIndexes[i]->Stream(), KyrFileType::Index);
        return false;
      }
    }
  }
  std::vector<KyrNDXFile*> indexFiles;
  indexFiles.reserve(newIndexes.size());
  for (std::unique_ptr<KyrNDXFile>& file : newIndexes) indexFiles.push_back(file.get());
  if (!FinishNewFiles(Status(), out, copied, memo ? &newMemo : nullptr, indexFiles)) return false;
  // The new files are complete: only now do they take the old ones' places.
  std::vector<std::pair<DirEntry, DirEntry>> arriving;
  for (std::size_t i = 0; i < indexes.size(); ++i)
    arriving.emplace_back(scratch.indexes[i],
                          connection->FileEntry(indexes[i].index->GetName(), "ndx"));
  UnlockIndexes();
  FileClose();
  String left;
  if (!PutInPlace(scratch.table, scratch.memo, arriving, left)) {
    const KyrStatus failure = Status();
    FileOpen(false);
    Status() = failure;
    return false;
  }
  scratch.kept = true;
  if (!FileOpen(false)) {
    // The table is packed; only its new files could not be opened. The reason is the context.
    String message = KyrResId(KyrMessage::PackedNotReopened);
    SearchAndReplace(message, "#", GetName());
    const String reason = Status().GetMessage();
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, reason);
    return false;
  }
  ReportLeftOver(left);
  return true;
}

bool KyrDBFTable::IsPackedButClosed() const {
  String message = KyrResId(KyrMessage::PackedNotReopened);
  SearchAndReplace(message, "#", GetName());
  return Status().IsError() && Status().GetMessage() == message;
}

bool KyrDBFTable::KeepStoredHeader(std::string& head) {
  std::string stored(header_.headerLength, '\0');
  stream_.Seek(0);
  if (stream_.Read(stored.data(), stored.size()) != stored.size()) {
    if (!StreamFailed(stream_, KyrFileType::Table))
      SetBadData(KyrFileType::Table, stream_.GetFileName());
    return false;
  }
  // Another program's header bytes and descriptor flags stay; the date and the record count
  // are the new file's.
  constexpr std::size_t kDateAndCount = 7;
  std::copy_n(head.begin() + 1, kDateAndCount, stored.begin() + 1);
  head = std::move(stored);
  return true;
}

bool KyrDBFTable::PutInPlace(const DirEntry& table, const DirEntry& memo,
                             const std::vector<std::pair<DirEntry, DirEntry>>& indexes,
                             String& left) {
  std::vector<Move> arriving;
  arriving.reserve(indexes.size());
  for (const auto& [from, to] : indexes) arriving.push_back({from, to});
  const KyrFILEConnection* connection = GetFileConnection();
  const DirEntry oldMemo = HasMemoFile(header_.version)
                               ? connection->FileEntry(GetName(), OwnMemoExtension())
                               : DirEntry(DirEntryFlag::None);
  // A new memo file keeps the extension it was made with: that of the table's layout.
  if (memo.GetFlag() == DirEntryFlag::Normal)
    arriving.push_back({memo, connection->FileEntry(GetName(), memo.GetExtension())});
  std::vector<DirEntry> strays;
  const IoError error = ReplaceTable(DirEntry(connection->GetDirectory()), {table, TableFile()},
                                     oldMemo, arriving, strays);
  for (const DirEntry& stray : strays) left += (left.empty() ? "" : ", ") + stray.GetFull();
  if (error == IoError::None) return true;
  Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Table, GetName());
  return false;
}

namespace {

bool IsText(KyrDatabaseType type) {
  return type == KyrDatabaseType::Char || type == KyrDatabaseType::VarChar;
}

// Whether a column of type `to` can take the values of a column of type `from`.
bool Accepts(KyrDatabaseType to, KyrDatabaseType from) {
  using enum KyrDatabaseType;
  switch (to) {
    case Char:
    case VarChar:
      return true;
    case LongVarChar:
      return IsText(from);
    case Bit:
    case TinyInt:
    case BigInt:
    case Numeric:
    case Decimal:
    case Integer:
    case SmallInt:
    case Real:
    case Double:
    case Currency:
      return !IsText(from) && from != LongVarChar && from != LongVarBinary && from != Date;
    case Date:
      return from == Date || from == Time || from == Timestamp || from == Other;
    default:
      return false;
  }
}

// A number, date or truth as the text a text column takes.
String AsText(const DbfField& field, const ODbVariant& value) {
  if (field.type == 'D') return KyrTools::ToDateString(KyrTools::ToDate(value.toDouble()));
  if (field.type == 'L') return value.toDouble() != 0 ? "T" : "F";
  if (field.type == 'N' || field.type == 'F')
    return KyrTools::ToString(value.toDouble(), field.decimals, 'F');
  return OUStringToString(value.toString(), TextEncoding::System);
}

}  // namespace

bool KyrDBFTable::AlterImpl() {
  auto guard = Lock();
  Status().SetCode(KyrStatusCode::Success);
  const KyrColumns* edited = GetColumns();
  const KyrColumns* stored = GetStoredColumns();
  if (!edited || !stored) {
    Status().SetConnectionLost();
    return false;
  }
  if (!CanRebuild()) return false;
  std::vector<DbfField> fields;
  std::uint16_t recordLength = 0;
  if (!FieldsFor(*edited, fields, recordLength)) return false;

  // Which old column feeds each new one (0: none); an old column feeds the last that takes it.
  std::vector<std::uint16_t> source(edited->Count(), 0);
  for (std::uint16_t i = 1; i < edited->Count(); ++i) {
    const KyrColumn& column = *edited->at(i);
    std::uint16_t from = 0;
    if (i < stored->Count() && column.Compare(*stored->at(i), ToUnderlying(ColumnFlag::Nullable))) {
      from = i;
    } else if (std::uint16_t named = stored->FindPosition(column.name);
               named != 0xFFFF && named > 0) {
      if (Accepts(column.type, stored->at(named)->type) || column.type == stored->at(named)->type) {
        from = named;
      } else {
        // The values would be lost: refuse unless the old column holds none.
        std::string record;
        for (std::uint32_t r = 1; r <= header_.recordCount; ++r) {
          if (!ReadRecord(r, record)) return false;
          ODbVariant value;
          DecodeValue(named, record, value);
          if (!IsDeleted(record) && !value.isNull()) {
            SetValueError(column, false);
            return false;
          }
        }
      }
    }
    if (from != 0) {
      for (std::uint16_t j = 1; j < i; ++j)
        if (source[j] == from) source[j] = 0;
    } else if (i < stored->Count() && stored->at(i)->type == column.type &&
               !edited->Find(stored->at(i)->name) &&
               std::find(source.begin(), source.end(), i) == source.end()) {
      // An unnamed old column in the same place, which no new column claims by name.
      from = i;
    }
    source[i] = from;
  }

  const KyrFILEConnection* connection = GetFileConnection();
  const DirEntry directory(connection->GetDirectory());
  ScratchFiles scratch;
  scratch.table = directory.TempName(ScratchTableExtension(TableFile()));
  const bool memo = HasMemoField(fields);
  KyrDBFMemoFile newMemo;
  using enum StreamMode;
  if (scratch.table.GetFlag() != DirEntryFlag::Normal)
    return ScratchNameRefused(Status(), connection->GetDirectory());
  if (memo) {
    scratch.memo = scratch.table;
    scratch.memo.SetExtension("dbt");
    IoError error = IoError::None;
    if (scratch.memo.Exists() || !KyrDBFMemoFile::Create(scratch.memo.GetFull(), error) ||
        !newMemo.Open(scratch.memo.GetFull(), StreamModes{Read, Write, NoCreate, ShareDenyWrite}) ||
        newMemo.ReadHeader(static_cast<std::uint8_t>(DbfVersion::DBase3Memo)) !=
            DbfMemoResult::Ok) {
      Status().SetError(
          static_cast<std::uint32_t>(error == IoError::None ? IoError::AccessDenied : error),
          KyrFileType::Memo, scratch.memo.GetFull());
      return false;
    }
  }

  // Every index whose column lives on is built anew over it; the others go.
  struct Survivor {
    KyrNDXIndex* index;
    std::uint16_t column;  // in the new list
    std::unique_ptr<KyrNDXFile> file;
  };
  std::vector<Survivor> survivors;
  std::vector<KyrNDXIndex*> dropped;
  for (const IndexedColumn& indexed : Indexes()) {
    auto target = std::find(source.begin(), source.end(), indexed.position);
    const std::uint16_t j =
        target == source.end() ? 0 : static_cast<std::uint16_t>(target - source.begin());
    const KyrColumn* column = j ? edited->at(j) : nullptr;
    const DbfField* field = j ? &fields[j - 1u] : nullptr;
    if (!column || field->type == 'M' ||
        (field->type == 'C' && field->length > NdxValue(NdxLayout::MaxKeyLength))) {
      dropped.push_back(indexed.index);
      continue;
    }
    const bool text = field->type == 'C';
    const NdxHeader header = NdxHeader::ForKey(
        text ? NdxKeyType::Character : NdxKeyType::Numeric,
        static_cast<std::uint16_t>(text ? field->length : NdxValue(NdxLayout::NumericKeyLength)),
        indexed.index->IsUnique(), field->name);
    scratch.indexes.push_back(directory.TempName("ndx"));
    if (scratch.indexes.back().GetFlag() != DirEntryFlag::Normal)
      return ScratchNameRefused(Status(), connection->GetDirectory());
    auto file = std::make_unique<KyrNDXFile>();
    if (!file->Create(scratch.indexes.back().GetFull(), header, GetEncoding())) {
      Status().SetError(file->Stream(), KyrFileType::Index);
      return false;
    }
    survivors.push_back({indexed.index, j, std::move(file)});
  }

  QwFileStream out;
  if (!out.Open(scratch.table.GetFull(), StreamModes{Read, Write, Truncate, ShareDenyWrite})) {
    Status().SetError(out, KyrFileType::Table);
    return false;
  }
  out.SetBufferSize(kCopyBufferSize);
  const auto version =
      static_cast<std::uint8_t>(memo ? DbfVersion::DBase3Memo : DbfVersion::DBase3);
  const std::string head = HeaderBytes(version, fields, recordLength, 0);
  out.Write(head.data(), head.size());
  std::uint32_t copied = 0;
  std::string record;
  for (std::uint32_t number = 1; number <= header_.recordCount; ++number) {
    if (!ReadRecord(number, record)) {
      if (Status().IsSuccess()) SetBadData(KyrFileType::Table, stream_.GetFileName());
      return false;
    }
    if (IsDeleted(record)) continue;
    std::string target(recordLength, ' ');
    std::vector<PendingMemo> memos;
    for (std::uint16_t j = 1; j < edited->Count(); ++j) {
      if (source[j] == 0) continue;
      const DbfField& from = fields_[source[j] - 1u];
      const DbfField& to = fields[j - 1u];
      if (from.type == to.type && from.length == to.length && from.decimals == to.decimals &&
          to.type != 'M') {
        // The same field: its bytes, since a number read and written again may lose digits.
        target.replace(to.offset, to.length, record, from.offset, from.length);
        continue;
      }
      ODbVariant value;
      DecodeValue(source[j], record, value);
      if (!Status().IsSuccess()) return false;
      if (!value.isNull() && (to.type == 'C' || to.type == 'M') && from.type != 'C' &&
          from.type != 'M') {
        XaqAny text;
        text.setString(StringToOUString(AsText(from, value), TextEncoding::System));
        AssignValue(value, text);
      }
      if (!EncodeValue(*edited->at(j), to, value, target, memos, newMemo)) return false;
    }
    if (!WriteMemos(memos, target, newMemo)) return false;
    out.Write(target.data(), target.size());
    ++copied;
    for (Survivor& survivor : survivors) {
      ODbVariant value;
      DecodeField(fields[survivor.column - 1u], target, GetEncoding(), value);
      KyrNDXKey key =
          survivor.file->Header().keyType == NdxKeyType::Character
              ? survivor.file->TextKey(value.isNull() ? wum::OUString() : value.toString(), copied)
              : survivor.file->NumberKey(value.isNull() ? 0 : value.toDouble(), copied);
      KyrNDXKey byValue(key);
      byValue.SetRecord(0);
      // Converted values may meet where the old ones did not.
      if (survivor.file->Header().unique && !value.isNull() &&
          survivor.file->Find(byValue) == NdxResult::Ok) {
        String message = KyrResId(KyrMessage::DuplicateKeyInBuild);
        SearchAndReplace(message, "#", survivor.index->GetName());
        Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
        return false;
      }
      if (survivor.file->Insert(key) != NdxResult::Ok) {
        Status().SetError(survivor.file->Stream(), KyrFileType::Index);
        return false;
      }
    }
  }
  std::vector<KyrNDXFile*> indexFiles;
  indexFiles.reserve(survivors.size());
  for (Survivor& survivor : survivors) indexFiles.push_back(survivor.file.get());
  if (!FinishNewFiles(Status(), out, copied, memo ? &newMemo : nullptr, indexFiles)) return false;

  std::vector<std::pair<DirEntry, DirEntry>> arriving;
  for (std::size_t i = 0; i < survivors.size(); ++i)
    arriving.emplace_back(scratch.indexes[i],
                          connection->FileEntry(survivors[i].index->GetName(), "ndx"));
  UnlockIndexes();
  FileClose();
  String left;
  if (!PutInPlace(scratch.table, scratch.memo, arriving, left)) {
    const KyrStatus failure = Status();
    FileOpen(false);
    Status() = failure;
    return false;
  }
  scratch.kept = true;
  // The indexes of columns that are gone go with them; the table is read anew afterwards.
  // One whose file cannot be deleted still leaves the index list, so that it cannot hold back
  // the table's changes; the file stays as a stray that nothing reads.
  for (KyrNDXIndex* index : dropped)
    if (!index->Drop()) index->RemoveINFEntry();
  ReportLeftOver(left);
  return true;
}

void KyrDBFTable::ReportLeftOver(const String& left) {
  if (left.empty()) return;
  String message = KyrResId(KyrMessage::ScratchFilesLeft);
  SearchAndReplace(message, "#", left);
  Status().Set(KyrStatusCode::SuccessWithInfo, sqlstate::kWarning, message, 0, {});
}

}  // namespace kyr
