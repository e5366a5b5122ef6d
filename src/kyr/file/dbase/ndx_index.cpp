/*
 * Keeps the keys of one NDX file in step with one column of a dBase table. MakeKey turns values
 * into keys, KyrNDXFile changes its cached pages, and Finish either flushes them or discards them
 * and reports why. Creation builds the file from the live records, enters it in the table's list
 * file and then links it to the column; dropping undoes these. The damaged_ mark is shared by all
 * paths: once set, it stops changes and new iterators until Lock or Build clears it.
 */
#include "kyr/file/dbase/ndx_index.h"

#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/file/dbase/connection.h"
#include "kyr/file/dbase/ndx_iterator.h"
#include "kyr/file/dbase/table.h"
#include "kyr/file/file_column.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/io/config.h"

namespace kyr {
namespace {

// The list file names the table's indexes under this group, with the keys NDX1, NDX2 and so on.
constexpr const char* kListGroup = "dBase III";
constexpr std::string_view kListKey = "NDX";

}  // namespace

KyrNDXIndex::KyrNDXIndex(KyrDBFTable* table) : KyrFILEIndex(table) {}

KyrNDXIndex::~KyrNDXIndex() {
  // Close discards the cache, so changed pages have to be written before it.
  if (file_.IsOpen()) file_.Flush();
  file_.Close();
}

// Null when the index has no table or one of another kind; OpenImpl and CreateImpl then report a
// lost connection.
KyrDBFTable* KyrNDXIndex::Table() const { return dynamic_cast<KyrDBFTable*>(GetTable()); }

// Without a connection there is no folder to resolve the name in, and the entry is marked invalid;
// CreateImpl refuses such an entry by its flag.
DirEntry KyrNDXIndex::FileEntry() const {
  const KyrDBFTable* table = Table();
  const KyrFILEConnection* connection = table ? table->GetFileConnection() : nullptr;
  return connection ? connection->FileEntry(GetName(), "ndx") : DirEntry(DirEntryFlag::Invalid);
}

// Slot 0 of a column list is not a key, so a count of 2 means exactly one key column, at index 1.
// For the same reason 0 can stand for "none" in the answer, and a failed search (0xFFFF) is turned
// into it.
std::uint16_t KyrNDXIndex::KeyPosition() const {
  const KyrDBFTable* table = Table();
  const KyrColumns* keys = GetStoredColumns();
  if (!table || !keys || keys->Count() != 2 || !table->GetStoredColumns()) return 0;
  std::uint16_t position = table->GetStoredColumns()->FindPosition(keys->at(1)->name);
  return position == 0xFFFF ? 0 : position;
}

void KyrNDXIndex::SetFileError() {
  Status().SetError(file_.Stream(), KyrFileType::Index);
  // Whatever failed, the caller learns that it did, and of which file.
  if (Status().IsSuccess())
    Status().SetError(static_cast<std::uint32_t>(IoError::General), KyrFileType::Index,
                      FileEntry().GetFull());
  // Left in place, the error would be taken for that of a later operation on the same stream.
  file_.Stream().ResetError();
}

// Puts the index out of use besides setting the status: IsUsable and CreateIterator refuse it from
// here on.
void KyrNDXIndex::SetBadData() {
  damaged_ = true;
  String message = KyrResId(KyrMessage::BadFileData);
  SearchAndReplace(message, "%%d", FileEntry().GetFull());
  SearchAndReplace(message, "%%t", KyrStatus::TypeToString(KyrFileType::Index));
  Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
}

// A NULL, and likewise a value that cannot be converted, becomes the empty text or the number 0,
// so a deletion arrives at the same key as the insertion did. With record 0 the key matches by
// value alone in searches.
KyrNDXKey KyrNDXIndex::MakeKey(KyrRowPosition record, const ODbVariant& value) const {
  if (file_.Header().keyType == NdxKeyType::Character) {
    wum::OUString text;
    try {
      if (!value.isNull()) text = value.toString();
    } catch (const Exception&) {
    }
    return file_.TextKey(text, record);
  }
  double number = 0;
  try {
    if (!value.isNull()) number = value.toDouble();
  } catch (const Exception&) {
  }
  return file_.NumberKey(number, record);
}

// Learns the key column from the file, whose header names it, and adds a copy of that column to
// the index's own list. The file stays open on success.
bool KyrNDXIndex::OpenImpl() {
  KyrDBFTable* table = Table();
  if (!table || !table->GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  using enum StreamMode;
  // This opening is for reading only and lets others write; a table opened for writing needs
  // Lock(false) before its index accepts changes.
  NdxResult result = file_.Open(FileEntry().GetFull(), StreamModes{Read, NoCreate, ShareDenyNone},
                                table->GetEncoding());
  if (result == NdxResult::IoError) {
    SetFileError();
    return false;
  }
  if (result == NdxResult::Damaged) {
    SetBadData();
    file_.Close();
    return false;
  }
  // The header holds the name in the table's character set, while the columns are searched by
  // names in the system's.
  const String name =
      ConvertString(file_.Header().expression, table->GetEncoding(), TextEncoding::System);
  KyrColumn* column = table->GetStoredColumns()->Find(name);
  if (!column) {
    String message = KyrResId(KyrMessage::IndexColumnMissing);
    SearchAndReplace(message, "#", GetName());
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
    file_.Close();
    return false;
  }
  // Keys of another kind than the column's values were not made from them.
  if (KyrNDXKey::IsText(column->type) != (file_.Header().keyType == NdxKeyType::Character)) {
    SetBadData();
    file_.Close();
    return false;
  }
  ODbRef<KyrColumn> key(column->Clone());
  // The copy is numbered within the index: with only slot 0 present the count is 1, and the key
  // gets position 1. The table's own column keeps its position, which KeyPosition looks up by
  // name.
  key->position = GetStoredColumns()->Count();
  GetStoredColumns()->Append(key);
  if (file_.Header().unique) SetFlags(IndexFlags{IndexFlag::Unique});
  return true;
}

// All conditions are tested before anything is written. After that the order is file, list entry,
// link to the column, so a failure has only the earlier steps to undo.
bool KyrNDXIndex::CreateImpl() {
  KyrDBFTable* table = Table();
  const KyrColumns* keys = GetColumns();
  if (!table || !table->GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  const DirEntry entry = FileEntry();
  // An existing file must be refused here, because a failure further on deletes whatever has this
  // name.
  if (entry.GetFlag() != DirEntryFlag::Normal || entry.Exists()) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists),
                      KyrFileType::Index, entry.GetFull());
    return false;
  }
  if (!keys || keys->Count() != 2) {
    Status().SetDriverNotCapableError();
    return false;
  }
  const String& name = keys->at(1)->name;
  auto* column = dynamic_cast<KyrFILEColumn*>(table->GetStoredColumns()->Find(name));
  String message;
  if (!column) {
    message = KyrResId(KyrMessage::IndexKeyNotInTable);
    SearchAndReplace(message, "#", name);
    SearchAndReplace(message, "%", table->GetName());
  } else if (column->GetIndex()) {
    // A column points to one index at most, so a second one on it is refused.
    message = KyrResId(KyrMessage::ColumnIndexedAlready);
    SearchAndReplace(message, "#", name);
  } else if (column->type == KyrDatabaseType::LongVarChar ||
             column->type == KyrDatabaseType::LongVarBinary ||
             (KyrNDXKey::IsText(column->type) &&
              (column->length == 0 || column->length > NdxValue(NdxLayout::MaxKeyLength)))) {
    // Text keys may have 1 to 128 bytes: a column of 128 passes, one of 129 does not. Other types
    // are stored as 8-byte numbers, so their column length does not matter.
    message = KyrResId(KyrMessage::IndexKeyTooLong);
    SearchAndReplace(message, "#", name);
  }
  if (!message.empty()) {
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
    return false;
  }
  if (!Build(*column)) return false;
  if (!CreateINFEntry()) {
    // The file is closed and removed again, since one left behind without a list entry would make
    // the next attempt fail as already existing.
    file_.Close();
    entry.Kill();
    return false;
  }
  // DropImpl takes back both this link and the key flag.
  column->SetIndex(this);
  if (IsUnique()) column->flags.Set(ColumnFlag::Key);
  // The table holds its indexes open as it holds its own file. The index is made whatever this
  // answers: one that cannot be opened now is opened again by the next change that needs it.
  if (!Lock(table->IsOpenedReadOnly())) Status() = KyrStatus();
  return true;
}

bool KyrNDXIndex::Rebuild(const KyrColumn& column) {
  // Header() returns a reference into file_, and Build hands the header to Create on that same
  // object, so it works from a copy.
  const NdxHeader header = file_.Header();
  file_.Close();
  return Build(column, &header) && Lock(false);
}

// Reads the table from its first record to its last and inserts a key for each live one. The pages
// are flushed once at the end, and success leaves the file open.
bool KyrNDXIndex::Build(const KyrColumn& column, const NdxHeader* rebuilt) {
  KyrDBFTable* table = Table();
  const bool text = KyrNDXKey::IsText(column.type);
  const auto keyLength =
      static_cast<std::uint16_t>(text ? column.length : NdxValue(NdxLayout::NumericKeyLength));
  const String expression = ConvertString(column.name, TextEncoding::System, table->GetEncoding());
  const NdxHeader header =
      rebuilt ? *rebuilt
              : NdxHeader::ForKey(text ? NdxKeyType::Character : NdxKeyType::Numeric, keyLength,
                                  IsUnique(), expression);
  const DirEntry entry = FileEntry();
  if (!file_.Create(entry.GetFull(), header, table->GetEncoding())) {
    SetFileError();
    file_.Close();
    if (!rebuilt) entry.Kill();
    return false;
  }
  // The key column must be known before keys are read back for the unique check.
  if (GetStoredColumns()->Count() < 2) {
    ODbRef<KyrColumn> key(column.Clone());
    key->position = GetStoredColumns()->Count();
    GetStoredColumns()->Append(key);
  }
  damaged_ = false;
  const std::uint16_t position = column.position;
  std::string record;
  bool built = true;
  // Records count from 1; a record number of 0 in a key means any record.
  for (std::uint32_t number = 1; built && number <= table->GetRecordCount(); ++number) {
    if (!table->ReadRecord(number, record)) {
      Status() = table->Status();
      built = false;
      break;
    }
    // A deleted record gets no key, so its value does not block a unique index either.
    if (KyrDBFTable::IsDeleted(record)) continue;
    ODbVariant value;
    table->DecodeValue(position, record, value);
    // The check comes before this record's own key goes in and sees the keys of earlier records:
    // with equal values in records 3 and 7, the build stops at 7.
    if (IsUnique() && IsValueTaken(value, number)) {
      String message = KyrResId(KyrMessage::DuplicateKeyInBuild);
      SearchAndReplace(message, "#", GetName());
      Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
      built = false;
      break;
    }
    // The key goes straight to file_ and not through this class's Insert, whose Finish would flush
    // after every record.
    if (file_.Insert(MakeKey(number, value)) != NdxResult::Ok) built = false;
  }
  if (built && file_.Flush()) return true;
  // A failed read or a duplicate has filled the status already, and that message must stay; a
  // failed insertion or flush is reported from the stream.
  if (Status().IsSuccess()) SetFileError();
  file_.Close();
  if (rebuilt) return false;
  entry.Kill();
  GetStoredColumns()->Reset();
  return false;
}

bool KyrNDXIndex::CreateINFEntry() {
  KyrDBFTable* table = Table();
  const KyrFILEConnection* connection = table ? table->GetFileConnection() : nullptr;
  if (!connection) return false;
  Config list(connection->FileEntry(table->GetName(), "inf").GetFull());
  list.SetGroup(kListGroup);
  // Counting gives only a first guess, as earlier removals can leave gaps: with NDX1 and NDX3
  // present the guess is NDX3, which is taken, so the entry becomes NDX4.
  std::size_t number = list.GetKeyCount() + 1;
  while (list.HasKey(String(kListKey) + std::to_string(number))) ++number;
  list.WriteKey(String(kListKey) + std::to_string(number), FileEntry().GetName());
  if (list.Flush()) return true;
  Status().SetError(static_cast<std::uint32_t>(list.GetError()), KyrFileType::Index, GetName());
  return false;
}

void KyrNDXIndex::RemoveINFEntry() {
  KyrDBFTable* table = Table();
  const KyrFILEConnection* connection = table ? table->GetFileConnection() : nullptr;
  if (!connection) return;
  const DirEntry entry = FileEntry();
  Config list(connection->FileEntry(table->GetName(), "inf").GetFull());
  list.SetGroup(kListGroup);
  for (std::size_t i = 0; i < list.GetKeyCount(); ++i) {
    if (list.GetKeyName(i).substr(0, 3) != kListKey) continue;
    // The listed name is reduced to its base and resolved the way FileEntry resolves this index's
    // name, so files are compared and not spellings.
    if (connection->FileEntry(DirEntry(list.ReadKey(i)).GetBase(), "ndx") == entry) {
      list.DeleteKey(list.GetKeyName(i));
      break;
    }
  }
}

// The file goes first: when it cannot be deleted, the list entry and the column's link stay and
// the index remains known.
bool KyrNDXIndex::DropImpl() {
  KyrDBFTable* table = Table();
  file_.Close();
  const DirEntry entry = FileEntry();
  const IoError error = entry.Kill();
  // A file that is already gone counts as deleted, so that the list entry and the link can still
  // be cleared.
  if (error != IoError::None && error != IoError::NotFound) {
    Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Index, GetName());
    return false;
  }
  RemoveINFEntry();
  const KyrColumns* keys = GetStoredColumns();
  if (table && table->GetStoredColumns() && keys && keys->Count() == 2) {
    // The column is released only if it points to this very index; a link to another one stays.
    if (auto* column =
            dynamic_cast<KyrFILEColumn*>(table->GetStoredColumns()->Find(keys->at(1)->name));
        column && column->GetIndex() == this) {
      column->flags.Clear(ColumnFlag::Key);
      column->SetIndex(nullptr);
    }
  }
  return true;
}

void KyrNDXIndex::Close() {
  file_.Close();
  KyrIndex::Close();
}

bool KyrNDXIndex::DoRefresh() {
  if (!IsNew()) file_.Close();
  return KyrIndex::DoRefresh();
}

bool KyrNDXIndex::Lock(bool readOnly) {
  Status().SetCode(KyrStatusCode::Success);
  const KyrDBFTable* table = Table();
  using enum StreamMode;
  const StreamModes mode = readOnly ? StreamModes{Read, NoCreate, ShareDenyNone}
                                    : StreamModes{Read, Write, NoCreate, ShareDenyWrite};
  NdxResult result =
      file_.Open(FileEntry().GetFull(), mode, table ? table->GetEncoding() : TextEncoding::System);
  // Cleared before the result is judged, because SetBadData sets it again when this opening finds
  // damage. After an I/O error the closed file alone keeps the index unusable.
  damaged_ = false;
  if (result == NdxResult::Damaged) {
    SetBadData();
    return false;
  }
  if (result != NdxResult::Ok) {
    SetFileError();
    file_.Close();
    return false;
  }
  return true;
}

void KyrNDXIndex::UnLock() { file_.Close(); }

// For a table opened for writing, a stream open only for reading is not enough. The cast is needed
// because Stream() is not const; nothing is changed through it.
bool KyrNDXIndex::IsUsable() const {
  const KyrDBFTable* table = Table();
  if (!file_.IsOpen() || damaged_) return false;
  return !table || table->IsOpenedReadOnly() ||
         const_cast<KyrNDXFile&>(file_).Stream().IsWritable();
}

// Runs the searches of a change without making it, so that trouble shows while the file is still
// as it was.
bool KyrNDXIndex::CanChange(KyrRowPosition record, const ODbVariant* oldKey,
                            const ODbVariant* newKey) {
  if (!IsUsable()) return false;
  NdxResult result = NdxResult::Ok;
  if (oldKey) result = file_.Find(MakeKey(record, *oldKey));
  KyrNDXFile::Position at;
  // The position found is not used; the search is made to load the pages on the new key's way.
  if (result == NdxResult::Ok && newKey) result = file_.LowerBound(MakeKey(record, *newKey), at);
  if (result == NdxResult::Ok) return true;
  // A key that the record has but the index lacks: the index is out of step with the table.
  if (result == NdxResult::NotFound || result == NdxResult::Damaged)
    SetBadData();
  else
    SetFileError();
  return false;
}

// Ends each insertion, deletion and update. A flush is tried only after success; otherwise the
// cached change is dropped, so a half-made one is not written by a later flush.
bool KyrNDXIndex::Finish(NdxResult result) {
  if (result == NdxResult::Ok && file_.Flush()) return true;
  // What is left of the change must not reach the file; what reached it already cannot be
  // taken back, and then the index is out of step with its table until it is built again.
  const bool partial = file_.IsTouched();
  // The touched flag is read before this point because Discard resets it. NotFound sets no status:
  // nothing was written, and the caller sees only false.
  if (result == NdxResult::Damaged) {
    SetBadData();
  } else if (partial) {
    SetOutOfStep();
  } else if (result != NdxResult::NotFound) {
    SetFileError();
  }
  // Discard reads the header again; when that fails too, nothing reliable is left in memory and
  // the index goes out of use.
  if (file_.Discard() != NdxResult::Ok) damaged_ = true;
  return false;
}

void KyrNDXIndex::SetOutOfStep() {
  damaged_ = true;
  String message = KyrResId(KyrMessage::IndexOutOfStep);
  SearchAndReplace(message, "%%d", FileEntry().GetFull());
  Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
}

// Does not test uniqueness, which is the caller's part with IsValueTaken. An unusable index
// answers false and leaves the status as it is.
bool KyrNDXIndex::Insert(KyrRowPosition record, const ODbVariant& key) {
  if (!IsUsable()) return false;
  return Finish(file_.Insert(MakeKey(record, key)));
}

bool KyrNDXIndex::Delete(KyrRowPosition record, const ODbVariant& key) {
  if (!IsUsable()) return false;
  return Finish(file_.Delete(MakeKey(record, key)));
}

bool KyrNDXIndex::Update(KyrRowPosition record, const ODbVariant& oldKey,
                         const ODbVariant& newKey) {
  if (!IsUsable()) return false;
  // One write for both halves, so that a failure leaves the old key or the new one.
  NdxResult result = file_.Delete(MakeKey(record, oldKey));
  // Skipped when the old key was not found. When it fails, Finish discards the cached deletion
  // along with it.
  if (result == NdxResult::Ok) result = file_.Insert(MakeKey(record, newKey));
  return Finish(result);
}

// False stands for a missing key as well as for a failed search, and no status is set; CanChange
// is the call that reports the reason.
bool KyrNDXIndex::Find(KyrRowPosition record, const ODbVariant& key) {
  if (!file_.IsOpen()) return false;
  return file_.Find(MakeKey(record, key)) == NdxResult::Ok;
}

// Starts at the first key of the value, whatever its record, and walks the run of equal keys until
// a record other than `except` really holds the value.
bool KyrNDXIndex::IsValueTaken(const ODbVariant& value, KyrRowPosition except) {
  KyrDBFTable* table = Table();
  const std::uint16_t position = KeyPosition();
  const KyrNDXKey key = MakeKey(0, value);
  // Say record 2 is NULL and record 5 holds 0, both under the key 0: a new 0 passes over record 2
  // and is stopped by record 5. Text keys get no such test, so NULL and blank text count as the
  // same value.
  const bool numericZero = file_.Header().keyType == NdxKeyType::Numeric && key.GetNumber() == 0;
  KyrNDXFile::Position at;
  NdxResult result = file_.LowerBound(key, at);
  for (; result == NdxResult::Ok && at.IsValid() &&
         at.Key().CompareValue(key) == StringCompare::Equal;
       result = file_.Next(at)) {
    const std::uint32_t record = at.Key().GetRecord();
    // The record's own key may still be in the index and must not count against it.
    if (record == except) continue;
    // A numeric NULL is stored as 0: the record says which of the two it is.
    if (numericZero && table && table->IsNullAt(record, position) != value.isNull()) continue;
    return true;
  }
  return result != NdxResult::Ok;  // an index that cannot be read admits nothing
}

std::unique_ptr<KyrTermIterator> KyrNDXIndex::CreateIterator(const KyrBoolOperator* op,
                                                             const KyrOperand* operand) const {
  const KyrDBFTable* table = Table();
  const KyrFILEConnection* connection = table ? table->GetFileConnection() : nullptr;
  // A damaged index may lack records, so it offers no iterator.
  if (!connection || connection->ShowsDeleted() || damaged_) return nullptr;
  // The iterator opens the file itself when it is closed, and so needs an index that it may
  // change.
  return std::make_unique<KyrNDXIterator>(const_cast<KyrNDXIndex&>(*this), op, operand);
}

}  // namespace kyr
