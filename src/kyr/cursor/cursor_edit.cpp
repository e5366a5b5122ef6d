/*
 * Edits rows through a cursor: append, change, delete, count, and bulk insert. AppendRow and
 * EditRow save the state and set mode_, the caller fills currentRow_, and UpdateRow then writes it
 * or CancelRow puts the saved state back. A write goes through fetchRow_, which serves the key set
 * if there is one and otherwise the driver's Impl methods. A deletion leaves its mark on
 * currentRow_, and the next move uses that mark to correct the position.
 */
#include <algorithm>

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/key_set.h"
#include "kyr/cursor/row_cache.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/operation.h"
#include "kyr/engine/sql_state.h"

namespace kyr {

void KyrCursor::RefuseEdit() {
  // A cursor left read-only because the source failed to describe its table says why.
  const KyrStatus* failure = treeIterator_ ? &treeIterator_->SourceFailure() : nullptr;
  // A caller who asked for a read-only cursor gets the sequence error even if the source also
  // failed, as does a caller whose cursor is closed.
  if (CountsAsOpen() && failure && failure->IsError() && !options_.Has(CursorOption::ReadOnly))
    Status() = *failure;
  else
    Status().SetSequenceError();
}

bool KyrCursor::AppendRow() {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen() || !HasPrivilege(CursorPrivilege::Insert)) {
    RefuseEdit();
    return Answer(false);
  }
  if (IsInsertOnly()) {
    InitResultRow();
  } else {
    // CancelRow undoes a pending append or edit first; in NoRow it does no more than reset the
    // status.
    if (mode_ != OnRow) CancelRow();
    // The save comes before currentRow_ and mode_ change, because RestoreStatus is what later
    // takes the cursor off the appended row.
    SaveStatus();
    currentRow_ = new ODbRow(*resultColumns_, true);
  }
  mode_ = Appending;
  return Answer(true);
}

void KyrCursor::PrepareAppendRow(const ODbRef<ODbRow>& row) {
  if (keySet_) keySet_->prepareAppendRow(row);
}

bool KyrCursor::EditRow() {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen() || IsBOF() || IsEOF()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  // No row to edit is reported as NoData, while a cursor before the first or after the last row
  // gets a sequence error above.
  if (mode_ == NoRow) {
    Status().Set(KyrStatusCode::NoData);
    return Answer(false);
  }
  // A row deleted through the cursor is gone; the key set's position is already on the row
  // before it.
  if (!HasPrivilege(CursorPrivilege::Update)) {
    RefuseEdit();
    return Answer(false);
  }
  if (IsInsertOnly() || (currentRow_ && currentRow_->getState() == RowState::DeletedHere)) {
    Status().SetSequenceError();
    return Answer(false);
  }
  if (rowCache_ && !rowCache_->synchronize(false)) {
    if (Status().IsError()) return Answer(false);
    Status().Set(KyrStatusCode::NoData);
    mode_ = NoRow;
    // Deleted, not DeletedHere: Move lowers the position by one for DeletedHere, which is right
    // for a row this cursor deleted itself.
    if (currentRow_) currentRow_->setState(RowState::Deleted);
    return Answer(false);
  }
  // An append or edit still pending is undone first, so the state saved next is not that of a
  // half-changed row.
  if (mode_ != OnRow) RestoreStatus();
  SaveStatus();
  mode_ = Editing;
  return Answer(true);
}

// Move and MoveBookmark call this before leaving a row, so moving away drops pending changes
// instead of writing them.
void KyrCursor::CancelRow() {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return;
  }
  if (mode_ == Appending || mode_ == Editing) RestoreStatus();
}

bool KyrCursor::UpdateRow() {
  qev::OGuard guard(mutex_);
  if (!StartConnectedOperation(*this)) return Answer(false);
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  bool result;
  if (mode_ == Appending) {
    // The sequence error below also runs on to the end hook, so each begin hook called here is
    // matched by an end hook.
    result = InsertAppendedRow();
  } else if (mode_ == Editing || options_.Has(CursorOption::NoFirstMove)) {
    // With NoFirstMove a row can be written without a preceding EditRow.
    result = WriteEditedRow();
  } else {
    Status().SetSequenceError();
    result = false;
  }
  CallHook(&KyrEnvironment::endHook);
  return Answer(result);
}

// Lends fetchRow_ to the insert and gives it its old contents back on success and failure alike.
// After a failure this method leaves mode_ and currentRow_ as they are, so UpdateRow can be called
// again.
bool KyrCursor::InsertAppendedRow() {
  const ODbRef<ODbRow> kept = new ODbRow(*fetchRow_);
  *fetchRow_ = *currentRow_;
  // Index 0 holds the bookmark, so the columns start at 1. Values that are present but unmarked
  // are marked as changed; nulls and auto-increment columns stay as they are.
  for (std::size_t i = 1; i < fetchRow_->size(); ++i) {
    ODbVariant* value = (*fetchRow_)[i].get();
    const KyrColumn* column = resultColumns_->at(static_cast<std::uint16_t>(i));
    if (value && !value->isNull() && !value->isModified() && column &&
        !column->flags.Has(ColumnFlag::AutoIncrement))
      value->setModified(true);
  }
  bool inserted;
  if (keySet_) {
    inserted = keySet_->insertRow();
  } else if (IsBulk()) {
    options_.Set(CursorOption::Translate);
    inserted = BulkCopy();
  } else {
    inserted = InsertImpl();
  }
  if (inserted) {
    const bool insertOnly = IsInsertOnly();
    // RaiseRowCount leaves a final count alone, so the new row must be added here: 10 becomes 11.
    // A count that is not final still grows as moves reach further rows.
    if (!insertOnly && IsRowCountFinal()) {
      AddToRowCount(1);
      SetEOF(false);
    }
    if (position_ != kUnknownPosition && rowCache_) rowCache_->rowInserted();
    fetchRow_->setModified(false);
    if (!insertOnly) {
      // The bookmark is read while fetchRow_ still holds the inserted row; the copy from kept
      // below replaces it.
      lastBookmark_ = fetchRow_->getValue(0);
      RestoreStatus();
    }
  }
  *fetchRow_ = *kept;
  return inserted;
}

bool KyrCursor::WriteEditedRow() {
  // An edit that changed nothing ends successfully without a write.
  if (!currentRow_ || !currentRow_->isModified()) {
    mode_ = OnRow;
    return true;
  }
  if (!ChangesWritableColumn()) return false;
  // A position test since the edit began may have read the window on: the write goes to the
  // row the caller edited.
  if (rowCache_ && !rowCache_->align()) return false;
  // The edit must outlive a failed write, so that it can be tried again: the fetch row goes
  // back to what the source holds, the current row keeps the caller's values.
  if (currentRow_ == fetchRow_) currentRow_ = new ODbRow(*fetchRow_);
  *fetchRow_ = *currentRow_;
  const bool updated = keySet_ ? keySet_->updateRow() : UpdateImpl();
  if (!updated) {
    if (savedRow_) *fetchRow_ = *savedRow_;
    return false;
  }
  if (!keySet_) Status().SetRowCount(1);
  // The marks are cleared before the copy back, so that currentRow_ also ends up unmodified and a
  // second UpdateRow finds nothing to write.
  fetchRow_->setModified(false);
  *currentRow_ = *fetchRow_;
  savedRow_ = nullptr;
  mode_ = OnRow;
  if (!IsInsertOnly()) lastBookmark_ = currentRow_->getValue(0);
  return true;
}

// One writable change is enough. If columns 2 (computed) and 3 (writable) changed, the answer is
// true and column 2 passes without a message; if column 2 alone changed, the write is refused and
// the message names it.
bool KyrCursor::ChangesWritableColumn() {
  const ODbRow& row = *currentRow_;
  const KyrColumn* refused = nullptr;
  for (std::uint16_t i = 1; i < resultColumns_->Count() && i < row.size(); ++i) {
    if (!row[i] || !row[i]->isModified()) continue;
    const KyrColumn* column = resultColumns_->at(i);
    if (column->flags.Has(ColumnFlag::Writable) && !column->origin.computed &&
        !column->flags.Has(ColumnFlag::AutoIncrement))
      return true;
    if (!refused) refused = column;
  }
  if (!refused) return true;
  // Every change is to a column that no write carries: the row would be reported written while
  // nothing was.
  String message = KyrResId(KyrMessage::ColumnNotWritable);
  if (const auto at = message.find("$name$"); at != String::npos)
    message.replace(at, 6, refused->name);
  Status().Set(KyrStatusCode::Error, sqlstate::kNotCapable, message, 0, {});
  return false;
}

bool KyrCursor::DeleteRow() {
  qev::OGuard guard(mutex_);
  if (!StartConnectedOperation(*this)) return Answer(false);
  // A second delete of a deleted row would hit the row the key set went back to.
  if (!HasPrivilege(CursorPrivilege::Delete)) {
    RefuseEdit();
    return Answer(false);
  }
  if (IsInsertOnly() || (currentRow_ && currentRow_->getState() == RowState::DeletedHere)) {
    Status().SetSequenceError();
    return Answer(false);
  }
  if (IsBOF() || IsEOF()) {
    Status().Set(KyrStatusCode::NoData);
    return Answer(false);
  }
  switch (mode_) {
    case Appending:
      // An appended row is written by UpdateRow alone, so dropping it needs no call to the source.
      mode_ = NoRow;
      return Answer(Status().IsSuccess());
    case Editing:
      RestoreStatus();
      break;
    case NoRow:
      Status().SetSequenceError();
      return Answer(false);
    case OnRow:
      break;
  }
  if (rowCache_ && !rowCache_->synchronize(false)) {
    if (Status().IsError()) return Answer(false);
    // A row that is gone already is still taken out of the key set.
    if (Status().GetCode() != KyrStatusCode::NoData) {
      Status().Set(KyrStatusCode::NoData);
      mode_ = NoRow;
      if (currentRow_) currentRow_->setState(RowState::DeletedHere);
      return Answer(false);
    }
  }
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  const bool deleted = keySet_ ? keySet_->deleteRow() : DeleteImpl();
  if (deleted) {
    if (Status().IsSuccess()) {
      if (!keySet_) Status().SetRowCount(1);
    } else {
      // A deletion that worked must not be reported as failed because of a status such as the
      // NoData left by synchronize.
      Status().SetCode(KyrStatusCode::Success);
    }
    // The position is left for the next move to correct. Without a row cache, deleting at
    // position_ 4 of 10 rows makes the count 9 and keeps position_ 4. Move then steps to 3, so
    // Next lands on 4 again and Prior rereads 3.
    if (currentRow_) currentRow_->setState(RowState::DeletedHere);
    if (GetRowCount() > 0) AddToRowCount(-1);
  } else if (Status().IsSuccess()) {
    // A failure that left no code of its own must not look like success to the caller.
    Status().Set(KyrStatusCode::Error);
  }
  CallHook(&KyrEnvironment::endHook);
  return Answer(deleted && Status().IsSuccess());
}

void KyrCursor::DetermineRowCount() {
  qev::OGuard guard(mutex_);
  if (IsRowCountFinal()) return;
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return;
  }
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return;
  }
  Status().SetCode(KyrStatusCode::Success);
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  std::int32_t rows = GetRowCount();
  // The driver's count will do only when the key set knows every row it counts.
  if (DetermineRowCountImpl(rows) && KnowsEveryKey(rows)) {
    SetRowCountField(rows);
    SetCountFinal(true);
  } else if (keySet_) {
    // Counting through the key set may overwrite fetchRow_, so the row is copied and put back
    // afterwards.
    const ODbRef<ODbRow> kept = new ODbRow(*fetchRow_);
    BeginCancelable();
    keySet_->determineRowCount();
    EndCancelable();
    *fetchRow_ = *kept;
    if (WasCanceled(false)) {
      SetCountFinal(false);
    } else if (Status().GetCode() == KyrStatusCode::NoData) {
      // NoData here means that the count reached the end, as it should. A real error stays in the
      // status, where DoMove looks for it before it seeks the last row.
      Status().SetCode(KyrStatusCode::Success);
    }
  }
  CallHook(&KyrEnvironment::endHook);
}

void KyrCursor::SetRowCount(std::uint32_t count) {
  // A count can be preset before the cursor is open, and just once, since the first call makes it
  // final.
  if (IsRowCountFinal() || CountsAsOpen()) return;
  SetRowCountField(static_cast<std::int32_t>(count));
  SetCountFinal(true);
  Status().SetRowCount(static_cast<std::int32_t>(count));
}

bool KyrCursor::IsUpdateAllowed() const { return !keySet_ || keySet_->isKeyable(); }

bool KyrCursor::SetUpdatable(bool on) {
  qev::OGuard guard(mutex_);
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  if (!CountsAsOpen() || (options_.Has(CursorOption::ForwardOnly) && !keySet_ && !IsInsertOnly())) {
    Status().SetSequenceError();
    return Answer(false);
  }
  Status().SetCode(KyrStatusCode::Success);
  const bool updatable = keySet_ ? keySet_->setUpdatable(on) : SetUpdatableImpl(on);
  if (updatable) {
    if (!on) {
      privileges_ = CursorPrivilege::Read;
    } else if (IsInsertOnly()) {
      // An insert-only cursor has no fetched rows to change or delete. If Insert is missing too,
      // nothing is left to edit with, so the call fails and the cursor falls back to reading.
      privileges_.Clear({CursorPrivilege::Update, CursorPrivilege::Delete});
      if (!privileges_.Has(CursorPrivilege::Insert)) {
        Status().Set(KyrStatusCode::Error, sqlstate::kNotCapable,
                     KyrResId(KyrMessage::CannotEditRows), 0, {});
        privileges_ = CursorPrivilege::Read;
      }
    }
  }
  return Answer(Status().IsSuccess());
}

// Writable columns A and B in table T give, quoting aside, INSERT INTO T (A,B) VALUES (?,?); the
// last comma of each half becomes the closing bracket. Each call also appends the matching
// parameters to parameterColumns_.
String KyrCursor::BuildBulkSQL(const String& table) const {
  KyrConnection* connection = GetConnection();
  String text = "INSERT INTO " + connection->QuoteTableName(table) + " (";
  String values = " VALUES (";
  for (std::uint16_t i = 1; i < resultColumns_->Count(); ++i) {
    const KyrColumn* column = resultColumns_->at(i);
    if (!column->flags.Has(ColumnFlag::Writable)) continue;
    ODbRef<KyrColumn> parameter = connection->CreateColumn(*column);
    parameter->flags.Set(ColumnFlag::InputParameter);
    // Taken before Append, so the position equals the index at which the parameter is stored.
    parameter->position = parameterColumns_->Count();
    parameterColumns_->Append(parameter);
    text += connection->IdentifierQuotation(column->name) + ",";
    values += "?,";
  }
  if (text.ends_with(',')) text.back() = ')';
  if (values.ends_with(',')) values.back() = ')';
  return text + values;
}

bool KyrCursor::BulkCopy() {
  if (!parameterRow_) {
    // The parameters share the fetch row's value objects: every value the caller puts in the
    // row is the statement's.
    parameterRow_ = new ODbRow(*parameterColumns_, false);
    // Runs over the writable columns in the order BuildBulkSQL used, so values and placeholders
    // match: with columns 1 and 3 writable, parameter 2 takes the value of column 3.
    std::size_t parameter = 1;
    for (std::uint16_t i = 1; i < resultColumns_->Count() && parameter < parameterRow_->size();
         ++i) {
      if (resultColumns_->at(i)->flags.Has(ColumnFlag::Writable))
        (*parameterRow_)[parameter++] = (*fetchRow_)[i];
    }
  }
  return OpenImpl(kKeep, kKeep);
}

}  // namespace kyr
