/*
 * Gives file tables their shared opening, closing, dropping and renaming, and refuses row changes
 * for drivers that do not support them. Opening, dropping and renaming check the table's file
 * entry first and then work through the driver's FileOpen and FileClose. Failures are left in the
 * table's one status, so a step that goes on after a failure has to clear or restore it.
 */
#include "kyr/file/file_table.h"

#include "kyr/file/file_column.h"
#include "kyr/file/file_connection.h"
#include "kyr/file/record_test.h"
#include "kyr/platform/io/io_error.h"

namespace kyr {

// A row without values, or without an object in place 0, is left alone. Positions above 2147483647
// are stored as negative numbers, 4294967295 as -1, and the cast in GetRowPositionValue turns them
// back.
void SetRowPositionValue(ODbRow& row, KyrRowPosition position) {
  if (row.size() == 0) return;
  ODbRef<ODbVariant>& value = row[0];
  if (!value) return;
  value->getValueToFill().setINT32(static_cast<std::int32_t>(position));
}

KyrRowPosition GetRowPositionValue(const ODbRow& row) {
  return static_cast<KyrRowPosition>(row.getValue(0).getINT32());
}

KyrFILETable::KyrFILETable(KyrFILEConnection* connection) : KyrTable(connection) {}

KyrFILETable::~KyrFILETable() { UnlinkIndexes(); }

void KyrFILETable::UnlinkIndexes() {
  // While the table still stands: an index that goes takes itself out of its table.
  if (KyrColumns* columns = GetStoredColumns())
    for (const ODbRef<KyrColumn>& column : *columns)
      if (auto* file = dynamic_cast<KyrFILEColumn*>(column.get())) file->SetIndex(nullptr);
}

KyrFILEConnection* KyrFILETable::GetFileConnection() const {
  return static_cast<KyrFILEConnection*>(GetConnection());
}

bool KyrFILETable::InsertRow(const ODbRef<ODbRow>&, bool) {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrFILETable::UpdateRow(const ODbRef<ODbRow>&, const ODbRow*) {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrFILETable::DeleteRow() {
  Status().SetDriverNotCapableError();
  return false;
}

std::unique_ptr<KyrFILERecordTest> KyrFILETable::CreateRecordTest(
    const std::vector<KyrFILELiteralTerm>&, const ODbRow&) {
  return nullptr;
}

DirEntry KyrFILETable::TableFile() const {
  const KyrFILEConnection* connection = GetFileConnection();
  return connection ? connection->FileEntry(GetName()) : DirEntry(DirEntryFlag::Invalid);
}

bool KyrFILETable::CheckTableFile() {
  if (TableFile().GetFlag() == DirEntryFlag::Normal) return true;
  Status().SetError(static_cast<std::uint32_t>(IoError::NotFound), KyrFileType::Table, GetName());
  return false;
}

void KyrFILETable::ResetStatus() {
  // Only a failure is overwritten; any status that counts as success keeps its code.
  if (!Status().IsSuccess()) Status().SetCode(KyrStatusCode::Success);
}

bool KyrFILETable::OpenImpl() {
  if (!CheckTableFile()) return false;
  if (FileOpen(false)) {
    openedReadOnly_ = false;
  } else {
    // Not writable: the driver's refusal of the writing open is no error of the table.
    ResetStatus();
    // The status left by this second attempt decides the answer, which is why the first refusal
    // had to be cleared.
    if (!FileOpen(true)) return Status().IsSuccess();
    openedReadOnly_ = true;
  }
  // Indexes are linked only to columns that were described without error. The status is read once
  // more below because linking can fail too.
  if (DescribeColumns() && Status().IsSuccess()) ExtDescribeColumns();
  return Status().IsSuccess();
}

void KyrFILETable::CloseImpl() {
  UnlinkIndexes();
  FileClose();
  openedReadOnly_ = true;
}

bool KyrFILETable::DropImpl() {
  if (cursorCount_ != 0) {
    Status().SetError(static_cast<std::uint32_t>(IoError::Locked), KyrFileType::Table, GetName());
    return false;
  }
  if (!CheckTableFile()) return false;
  // Some systems refuse to delete an open file, so the close comes before Kill.
  FileClose();
  // The result of Kill is passed on untested, so the answer relies on the status taking
  // IoError::None as success.
  Status().SetError(static_cast<std::uint32_t>(TableFile().Kill()), KyrFileType::Table, GetName());
  return Status().IsSuccess();
}

bool KyrFILETable::RenameImpl(const String& newName) {
  const KyrFILEConnection* connection = GetFileConnection();
  if (!connection || !CheckTableFile()) return false;
  const DirEntry target = connection->FileEntry(newName);
  if (target.GetFlag() != DirEntryFlag::Normal) {
    Status().SetError(static_cast<std::uint32_t>(IoError::InvalidName), KyrFileType::Table,
                      newName);
    return false;
  }
  CloseImpl();
  // The table still has its old name here, so TableFile gives the file to be moved.
  const DirEntry source = TableFile();
  const IoError error = source.MoveTo(target);
  if (error == IoError::None) return true;
  Status().SetError(static_cast<std::uint32_t>(error), KyrFileType::Table, source.GetFull());
  // This must be a copy: OpenImpl writes to the same status and could otherwise replace the reason
  // for the failed rename. The answer stays false even when the reopening succeeds.
  const KyrStatus failure = Status();
  OpenImpl();
  Status() = failure;
  return false;
}

}  // namespace kyr
