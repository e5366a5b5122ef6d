#include <algorithm>
#include <cmath>

#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/tools.h"
#include "kyr/engine/value_kind.h"
#include "kyr/file/dbase/connection.h"
#include "kyr/file/dbase/file_bytes.h"
#include "kyr/file/dbase/ndx_index.h"
#include "kyr/file/dbase/table.h"
#include "kyr/file/file_column.h"
#include "kyr/platform/component/exception.h"

namespace kyr {
namespace {

using namespace dbase;

std::span<char> FieldOf(std::string& record, const DbfField& field) {
  return std::span<char>(record.data() + field.offset, field.length);
}

std::string_view FieldBytes(const std::string& record, const DbfField& field) {
  return std::string_view(record).substr(field.offset, field.length);
}

}  // namespace

void KyrDBFTable::SetValueError(const KyrColumn& column, bool withSize) {
  String message = KyrResId(KyrMessage::ValueNotStorable);
  SearchAndReplace(message, "$name$", column.name);
  String context;
  if (withSize) {
    context = KyrResId(KyrMessage::FieldSizeContext);
    SearchAndReplace(context, "$name$", column.name);
    SearchAndReplace(context, "#length#", std::to_string(column.length));
    SearchAndReplace(context, "#scale#", std::to_string(column.scale));
  }
  Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, context);
}

bool KyrDBFTable::EncodeValue(const KyrColumn& column, const DbfField& field, ODbVariant& value,
                              std::string& record, std::vector<PendingMemo>& memos,
                              const KyrDBFMemoFile& memoFile) {
  std::span<char> bytes = FieldOf(record, field);
  if (value.isNull()) {
    EncodeDbfNull(bytes);
    return true;
  }
  try {
    switch (field.type) {
      case 'N':
      case 'F': {
        double stored = 0;
        double number = value.toDouble();
        if (!std::isfinite(number) || !EncodeDbfNumber(number, field.decimals, bytes, stored)) {
          SetValueError(column, true);
          return false;
        }
        XaqAny content;
        content.setDouble(stored);
        AssignValue(value, content);
        return true;
      }
      case 'D':
        if (!EncodeDbfDate(value.toDate(), bytes)) {
          SetValueError(column, false);
          return false;
        }
        return true;
      case 'L':
        EncodeDbfLogical(value.toBOOL(), bytes);
        return true;
      case 'M': {
        DbfMemoValue memo;
        if (KindOf(value.getValue()) == ValueKind::Bytes) {
          ByteSequence sequence = value.toBytes();
          memo.bytes.assign(reinterpret_cast<const char*>(sequence.getConstArray()),
                            sequence.getLen());
          memo.binary = true;
        } else {
          memo.bytes = OUStringToString(value.toString(), GetEncoding());
        }
        // Without its memo file, or in a layout that would cut it, the value would be lost.
        if (!memoFile.IsOpen() || !memoFile.CanStore(memo)) {
          SetValueError(column, false);
          return false;
        }
        if (memo.bytes.empty()) {
          EncodeDbfNull(bytes);
          return true;
        }
        memos.push_back({&field, &column, std::move(memo)});
        return true;
      }
      default: {
        // A text value is read where it is, without the copy that toString makes.
        const TextEncoding encoding = GetEncoding();
        const XaqAny& content = value.getValue();
        const std::string text = content.getTypeClass() == TypeClass::String
                                     ? OUStringToString(content.getString(), encoding)
                                     : OUStringToString(value.toString(), encoding);
        EncodeDbfText(text, encoding, bytes);
        return true;
      }
    }
  } catch (const Exception&) {
    SetValueError(column, false);
    return false;
  }
}

bool KyrDBFTable::EncodeRow(const ODbRow& row, std::string& record,
                            std::vector<PendingMemo>& memos) {
  const KyrColumns* columns = GetStoredColumns();
  const KyrColumns* rowColumns = row.getColumns();
  for (std::uint16_t i = 1; columns && i < columns->Count() && i <= fields_.size(); ++i) {
    const KyrColumn& column = *columns->at(i);
    // A row over the table's own columns (what statements write) needs no look-up by name;
    // field names are unique, so the same name in the same place is that column.
    const bool samePlace =
        !rowColumns || rowColumns == columns ||
        (i < rowColumns->Count() &&
         (rowColumns->at(i) == &column || rowColumns->at(i)->realName == column.realName));
    std::uint16_t at = samePlace ? i : rowColumns->GetColumnNumberByRealName(column.realName);
    if (at >= row.size() || !row[at] || !row[at]->isModified()) continue;
    if (!EncodeValue(column, fields_[i - 1u], *row[at], record, memos, memo_)) return false;
  }
  return true;
}

bool KyrDBFTable::WriteMemos(std::vector<PendingMemo>& memos, std::string& record,
                             KyrDBFMemoFile& memo) {
  for (PendingMemo& pending : memos) {
    const DbfField& field = *pending.field;
    std::uint32_t block = DecodeDbfMemoBlock(FieldBytes(record, field));
    DbfMemoResult result = memo.Write(pending.value, block);
    if (result == DbfMemoResult::IoError) {
      // The memo file's own error, or the journal's that had to keep what the value overwrites.
      if (!StreamFailed(memo.Stream(), KyrFileType::Memo) &&
          !StreamFailed(journal_.Stream(), KyrFileType::Table))
        Status().SetError(static_cast<std::uint32_t>(IoError::General), KyrFileType::Memo,
                          memo.Stream().GetFileName());
      return false;
    }
    if (result != DbfMemoResult::Ok || !EncodeDbfMemoBlock(block, FieldOf(record, field))) {
      SetValueError(*pending.column, false);
      return false;
    }
  }
  return true;
}

bool KyrDBFTable::WriteRecord(std::uint32_t record, std::string_view bytes, bool flush) {
  ForgetReadAhead();
  const std::uint64_t offset = header_.RecordOffset(record);
  stream_.Seek(offset);
  stream_.Write(bytes.data(), bytes.size());
  if (record > header_.recordCount) {
    std::uint8_t count[4];
    Put32(count, record);
    stream_.Seek(4);
    stream_.Write(count, sizeof count);
  }
  if (flush) stream_.Flush();
  if (StreamFailed(stream_, KyrFileType::Table)) {
    // What part of the write reached the file is unknown.
    fileSize_.reset();
    return false;
  }
  if (fileSize_) fileSize_ = std::max(*fileSize_, offset + bytes.size());
  return true;
}

bool KyrDBFTable::CheckIndexes(const std::vector<IndexedColumn>& indexes,
                               const std::string* oldRecord, const std::string& newRecord,
                               std::uint32_t record) {
  if (!indexFailure_.IsSuccess()) {
    Status() = indexFailure_;
    return false;
  }
  for (const IndexedColumn& indexed : indexes) {
    // An index that could not be opened with the table, or since, gets another try.
    if (!indexed.index->File().IsOpen()) indexed.index->Lock(IsOpenedReadOnly());
    if (!indexed.index->IsUsable()) {
      Status() = indexed.index->Status();
      if (Status().IsSuccess())
        Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::Locked), KyrFileType::Index,
                          indexed.index->GetName());
      return false;
    }
    const DbfField& field = fields_[indexed.position - 1u];
    const bool deletion = oldRecord && &newRecord == oldRecord;
    if (oldRecord && !deletion && FieldBytes(*oldRecord, field) == FieldBytes(newRecord, field))
      continue;
    ODbVariant oldValue;
    ODbVariant value;
    if (oldRecord) DecodeValue(indexed.position, *oldRecord, oldValue);
    DecodeValue(indexed.position, newRecord, value);
    if (!indexed.index->CanChange(record, oldRecord ? &oldValue : nullptr,
                                  deletion ? nullptr : &value)) {
      Status() = indexed.index->Status();
      return false;
    }
    if (deletion || !indexed.index->IsUnique() || !indexed.index->IsValueTaken(value, record))
      continue;
    const String& name = GetStoredColumns()->at(indexed.position)->name;
    String message = KyrResId(KyrMessage::UniqueValueInUse);
    SearchAndReplace(message, "#", name);
    String context = KyrResId(KyrMessage::ColumnContext);
    SearchAndReplace(context, "$col$", name);
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, context);
    return false;
  }
  return true;
}

bool KyrDBFTable::UpdateIndexes(const std::vector<IndexedColumn>& indexes,
                                const std::string* oldRecord, const std::string& newRecord,
                                std::uint32_t record) {
  // Moves the keys of one index from one record image to the other.
  auto change = [&](const IndexedColumn& indexed, const std::string* from, const std::string& to) {
    const DbfField& field = fields_[indexed.position - 1u];
    if (from && FieldBytes(*from, field) == FieldBytes(to, field)) return true;
    ODbVariant newValue;
    DecodeValue(indexed.position, to, newValue);
    if (!from) return indexed.index->Insert(record, newValue);
    ODbVariant oldValue;
    DecodeValue(indexed.position, *from, oldValue);
    return indexed.index->Update(record, oldValue, newValue);
  };
  for (std::size_t done = 0; done < indexes.size(); ++done) {
    if (change(indexes[done], oldRecord, newRecord)) continue;
    Status() = indexes[done].index->Status();
    if (Status().IsSuccess()) SetBadData(KyrFileType::Index, indexes[done].index->GetName());
    // The indexes changed so far go back, so that they agree with the record the caller
    // restores.
    while (done-- > 0) {
      const IndexedColumn& indexed = indexes[done];
      if (oldRecord) {
        change(indexed, &newRecord, *oldRecord);
      } else {
        ODbVariant value;
        DecodeValue(indexed.position, newRecord, value);
        indexed.index->Delete(record, value);
      }
    }
    return false;
  }
  return true;
}

bool KyrDBFTable::MarkMemos(const std::vector<PendingMemo>& memos, KyrDBFMemoFile::Mark& mark) {
  if (memos.empty()) return true;
  // A statement's first memo marks the memo file for the whole statement too.
  if (changes_ && !changes_->memoMark) {
    KyrDBFMemoFile::Mark statement;
    if (!memo_.GetMark(statement)) {
      StreamFailed(memo_.Stream(), KyrFileType::Memo);
      return false;
    }
    changes_->memoMark = statement;
  }
  if (memo_.GetMark(mark, changes_.has_value())) return true;
  StreamFailed(memo_.Stream(), KyrFileType::Memo);
  return false;
}

void KyrDBFTable::CutBack(std::uint64_t tableSize, const std::vector<PendingMemo>& memos,
                          const KyrDBFMemoFile::Mark& memoMark) {
  const KyrStatus failure = Status();
  ForgetReadAhead();
  if (!memos.empty()) memo_.CutBack(memoMark);
  // The record and the count may have reached the file in part, or wait in the buffer.
  std::uint8_t count[4];
  Put32(count, header_.recordCount);
  stream_.ResetError();
  stream_.Seek(4);
  stream_.Write(count, sizeof count);
  if (stream_.SetStreamSize(tableSize) && stream_.Flush())
    fileSize_ = tableSize;
  else
    fileSize_.reset();
  stream_.ResetError();
  Status() = failure;
}

bool KyrDBFTable::InsertRow(const ODbRef<ODbRow>& row, bool flush) {
  Status().SetCode(KyrStatusCode::Success);
  if (!stream_.IsOpen() || IsOpenedReadOnly()) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AccessDenied),
                      KyrFileType::Table, GetName());
    return false;
  }
  if (journalLeft_) return RefuseAfterJournal();
  if (header_.recordCount == UINT32_MAX) {
    SetBadData(KyrFileType::Table, stream_.GetFileName());
    return false;
  }
  // Records beyond a file shorter than its count says would leave a gap of garbage. Asking
  // the file once is enough: only our own writes change its size (see fileSize_).
  if (!fileSize_) {
    const std::uint64_t size = stream_.GetSize();
    if (StreamFailed(stream_, KyrFileType::Table)) return false;
    fileSize_ = size;
  }
  const std::uint64_t tableSize = *fileSize_;
  if (tableSize < header_.RecordOffset(header_.recordCount + 1)) {
    SetBadData(KyrFileType::Table, stream_.GetFileName());
    return false;
  }
  std::string record(header_.recordLength, ' ');
  std::vector<PendingMemo> memos;
  const std::uint32_t number = header_.recordCount + 1;
  const std::vector<IndexedColumn> indexes = Indexes();
  if (!EncodeRow(*row, record, memos) || !CheckIndexes(indexes, nullptr, record, number))
    return false;
  KyrDBFMemoFile::Mark memoMark;
  if (!MarkMemos(memos, memoMark)) return false;
  if (!WriteMemos(memos, record, memo_) || !WriteRecord(number, record, flush)) {
    CutBack(tableSize, memos, memoMark);
    return false;
  }
  if (!UpdateIndexes(indexes, nullptr, record, number)) {
    CutBack(tableSize, memos, memoMark);
    return false;
  }
  header_.recordCount = number;
  record_ = record;
  SetCurrentRowPosition(number);
  SetRowPositionValue(*row, number);
  return true;
}

bool KyrDBFTable::UpdateRow(const ODbRef<ODbRow>& newValues, const ODbRow*) {
  Status().SetCode(KyrStatusCode::Success);
  if (!stream_.IsOpen() || IsOpenedReadOnly()) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AccessDenied),
                      KyrFileType::Table, GetName());
    return false;
  }
  if (journalLeft_) return RefuseAfterJournal();
  const std::uint32_t number = GetCurrentRowPosition();
  std::string old;
  if (!ReadRecord(number, old)) {
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::NoData);
    return false;
  }
  std::string record = old;
  std::vector<PendingMemo> memos;
  // Records marked deleted have no keys.
  const std::vector<IndexedColumn> indexes =
      IsDeleted(old) ? std::vector<IndexedColumn>{} : Indexes();
  if (!EncodeRow(*newValues, record, memos) || !CheckIndexes(indexes, &old, record, number) ||
      !Keep(number, old))
    return false;
  KyrDBFMemoFile::Mark memoMark;
  if (!MarkMemos(memos, memoMark)) return false;
  if (!WriteMemos(memos, record, memo_) || !WriteRecord(number, record, true)) {
    const KyrStatus failure = Status();
    if (!memos.empty()) memo_.CutBack(memoMark);
    // The record may have reached the file in part: its old bytes go back.
    stream_.ResetError();
    WriteRecord(number, old, true);
    Status() = failure;
    return false;
  }
  if (!UpdateIndexes(indexes, &old, record, number)) {
    const KyrStatus failure = Status();
    if (!memos.empty()) memo_.CutBack(memoMark);
    WriteRecord(number, old, true);
    Status() = failure;
    return false;
  }
  if (changes_) changes_->records.push_back({number, std::move(old), record});
  record_ = record;
  return true;
}

bool KyrDBFTable::DeleteRow() {
  Status().SetCode(KyrStatusCode::Success);
  if (!stream_.IsOpen() || IsOpenedReadOnly()) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AccessDenied),
                      KyrFileType::Table, GetName());
    return false;
  }
  if (journalLeft_) return RefuseAfterJournal();
  const std::uint32_t number = GetCurrentRowPosition();
  std::string old;
  if (!ReadRecord(number, old)) {
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::NoData);
    return false;
  }
  if (IsDeleted(old)) return true;
  const std::vector<IndexedColumn> indexes = Indexes();
  if (!CheckIndexes(indexes, &old, old, number) || !Keep(number, old)) return false;
  std::string marked = old;
  marked[0] = kDbfDeletedRecord;
  if (!WriteRecord(number, marked, true)) {
    // The mark may have reached the file all the same.
    const KyrStatus failure = Status();
    WriteRecord(number, old, true);
    Status() = failure;
    return false;
  }
  for (std::size_t done = 0; done < indexes.size(); ++done) {
    ODbVariant value;
    DecodeValue(indexes[done].position, old, value);
    if (indexes[done].index->Delete(number, value)) continue;
    Status() = indexes[done].index->Status();
    if (Status().IsSuccess()) SetBadData(KyrFileType::Index, indexes[done].index->GetName());
    const KyrStatus failure = Status();
    // The keys taken so far go back and the record loses its mark, so that the row stays whole.
    while (done-- > 0) {
      DecodeValue(indexes[done].position, old, value);
      indexes[done].index->Insert(number, value);
    }
    WriteRecord(number, old, true);
    Status() = failure;
    return false;
  }
  if (changes_) changes_->records.push_back({number, std::move(old), marked});
  record_ = marked;
  return true;
}

bool KyrDBFTable::Keep(std::uint32_t number, const std::string& old) {
  if (!changes_) return true;
  if (!journal_.IsBegun() && !BeginJournal()) return false;
  if (journal_.KeepRecord(number, old)) return true;
  StreamFailed(journal_.Stream(), KyrFileType::Table);
  return false;
}

bool KyrDBFTable::BeginJournal() {
  KyrDBFJournal::Identity identity;
  header_.Encode(identity.header);
  if (!fileSize_) {
    const std::uint64_t size = stream_.GetSize();
    if (StreamFailed(stream_, KyrFileType::Table)) return false;
    fileSize_ = size;
  }
  identity.tableSize = *fileSize_;
  if (memo_.IsOpen()) {
    // The memo file is marked for the whole statement here, before its first change.
    KyrDBFMemoFile::Mark mark;
    if (!memo_.GetMark(mark)) {
      StreamFailed(memo_.Stream(), KyrFileType::Memo);
      return false;
    }
    changes_->memoMark = mark;
    identity.memo = true;
    identity.memoSize = mark.size;
    std::copy(std::begin(mark.nextFree), std::end(mark.nextFree), identity.nextFree.begin());
  }
  if (!journal_.Begin(FilePath(KyrDBFJournal::kExtension), identity)) {
    StreamFailed(journal_.Stream(), KyrFileType::Table);
    journal_.End();
    return false;
  }
  memo_.SetKeeper([this](std::uint64_t offset, std::string_view old) {
    return journal_.KeepMemo(offset, old);
  });
  return true;
}

bool KyrDBFTable::EndJournal() {
  memo_.SetKeeper({});
  const IoError error = journal_.End();
  if (error == IoError::None) return true;
  Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Table, journal_.Path());
  return false;
}

bool KyrDBFTable::RefuseAfterJournal() {
  String message = KyrResId(KyrMessage::JournalLeft);
  SearchAndReplace(message, "#", GetName());
  SearchAndReplace(message, "%%d", journal_.Path());
  Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
  return false;
}

bool KyrDBFTable::BeginChanges() {
  if (journalLeft_) return RefuseAfterJournal();
  changes_.emplace();
  return true;
}

bool KyrDBFTable::FinishChanges(bool keep) {
  if (!changes_) return true;
  if (keep) {
    // The changes stand once the journal is gone. One that stays would take them back at the
    // next opening, so they stay to be taken back now and the statement fails.
    if (!EndJournal()) return false;
    changes_.reset();
    return true;
  }
  std::optional<Changes> changes = std::move(changes_);
  changes_.reset();
  const KyrStatus failure = Status();
  // An index that the failure itself left in part takes no keys back; the failure names it.
  std::vector<IndexedColumn> indexes;
  for (const IndexedColumn& indexed : Indexes())
    if (indexed.index->IsUsable()) indexes.push_back(indexed);
  // The first step of the way back that failed, which the caller learns besides the failure.
  std::optional<KyrStatus> undone;
  const auto step = [&](const auto& run) {
    // A step's error gets its own texts, not those of the failure before it.
    Status().SetCode(KyrStatusCode::Success);
    const bool done = run();
    if (!done && !undone) undone = Status();
    return done;
  };
  // Whether every record and memo went back, so that the journal no longer needs to hold them.
  bool rowsBack = true;
  // Last change first, so that a record changed twice ends with the bytes it had at the start.
  // The record goes back first: one that cannot keeps its keys, which then agree with it. The
  // keys go back from the bytes the change wrote (none for a record it marked deleted), each
  // index on its own: one that refuses, and names itself, keeps no other from its keys.
  for (auto change = changes->records.rbegin(); change != changes->records.rend(); ++change) {
    // Named, not bound, so that the steps below can take them.
    const std::uint32_t number = change->number;
    const std::string& old = change->old;
    const std::string& now = change->now;
    stream_.ResetError();
    if (!step([&] { return WriteRecord(number, old, true); })) {
      rowsBack = false;
      continue;
    }
    if (number == GetCurrentRowPosition()) record_ = old;
    if (!IsDeleted(old))
      for (const IndexedColumn& indexed : indexes)
        step([&] {
          if (UpdateIndexes({indexed}, IsDeleted(now) ? nullptr : &now, old, number)) return true;
          // The index keeps a key that the record no longer has, whatever reached its file.
          indexed.index->SetOutOfStep();
          Status() = indexed.index->Status();
          return false;
        });
  }
  const auto cutBackMemos = [&] {
    if (memo_.CutBack(*changes->memoMark)) return true;
    Status().SetError(static_cast<std::uint32_t>(IoError::WriteFault), KyrFileType::Memo,
                      memo_.Stream().GetFileName());
    return false;
  };
  if (changes->memoMark && !step(cutBackMemos)) rowsBack = false;
  memo_.SetKeeper({});
  // Rows that could not be put back the journal still holds, for the next opening; a journal
  // that cannot go once they all went back only holds the bytes they have again.
  const bool ended = rowsBack && EndJournal();
  if (!ended) journal_.Leave();
  journalLeft_ = !ended;
  if (journalLeft_) journalChecked_ = false;
  Status() = undone ? *undone : failure;
  return !undone;
}

}  // namespace kyr
