/*
 * Writes changed rows back to the key table with SQL text built for each call, and keeps the key
 * rows in step with what was written. An insert, update or delete composes its statement, collects
 * a parameter list and hands both to run(), which closes whatever the key cursor did before and
 * uses it again. Markers and values are paired by order alone, so appendWhere() and parameters()
 * must choose the same columns in the same sequence. Updates and deletes aim at the row at
 * position_, and run only after MatchesOneRow() has agreed.
 */
#include <algorithm>

#include "kyr/cursor/value_set.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

/// The text an empty stamp column starts from.
constexpr const char* kFirstStamp = "000000000000000001";

// Answers 0 to 15, or -1 for a character that is no hexadecimal digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Adds one digit by digit from the right, so the length is not bound by an integer type: "00FF"
// turns both F into 0 and raises the digit before them, giving "0100".
String NextStamp(const String& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  String digits;
  // Spaces are dropped and other foreign characters count as 0, so the loop below meets
  // hexadecimal digits only.
  for (const char c : text) {
    if (c == ' ') continue;
    digits +=
        HexDigit(c) < 0 ? '0' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // An empty or blank text counts as 0 and so becomes 1.
  if (digits.empty()) digits = "0";
  // The whole text is one number: a stamp never saturates and never repeats.
  std::size_t i = digits.size();
  for (;;) {
    if (i == 0) {
      // The carry has left the first digit: "FF" has become "00" and grows to "100".
      digits.insert(digits.begin(), '1');
      break;
    }
    --i;
    const int digit = HexDigit(digits[i]);
    if (digit < 15) {
      digits[i] = kDigits[digit + 1];
      break;
    }
    digits[i] = '0';
  }
  // Dropped spaces are made up for with zeros: " 9F" gives "A0" and then "0A0".
  if (digits.size() < text.size()) digits.insert(0, text.size() - digits.size(), '0');
  return digits;
}

// Both the SET list and parameters() ask this, so a column left out of the one gets no value in
// the other. Inserts follow a rule of their own, because they may fill auto-increment columns.
bool OValueSet::IsWritten(const KyrColumn& column) const {
  return !column.flags.Has(ColumnFlag::AutoIncrement) && column.flags.Has(ColumnFlag::Writable) &&
         !column.origin.computed;
}

// Answers false when no condition came out, and a write is then given up instead of running with
// an empty WHERE. With `all` and the CompareUnchanged option the values last read are compared
// too, so a row changed by someone else no longer matches. A NULL value makes a condition without
// a marker: a key of 7 and NULL gives two conditions and one marker.
bool OValueSet::appendWhere(String& statement, std::size_t row, bool all) const {
  String conditions;
  const auto add = [&](const KyrColumn& column, const XaqAny& value) {
    if (!conditions.empty()) conditions += " AND ";
    conditions += ColumnName(column) + (value.hasValue() ? " = ?" : " IS NULL");
  };
  // The values come from the key row and not from the fetch row, so a key column the caller has
  // just changed is still looked up under its old value.
  for (std::size_t entry = 0; entry < storedColumns_.size(); ++entry)
    if (storedColumns_[entry].key)
      add(*resultColumns_->at(storedColumns_[entry].position), keyRows_[row].getValue(entry));
  if (all && cursor_.options_.Has(CursorOption::CompareUnchanged)) {
    const ODbRow& fetchRow = *cursor_.fetchRow_;
    // If the result has hidden columns, these alone are compared. Otherwise a modified column must
    // stay out, because the fetch row already holds its new value, which the source does not have
    // yet.
    const bool hidden = resultColumns_->Count() != resultColumns_->GetVisibleCount();
    // Place 0 of the fetch row holds the bookmark, so table columns start at 1.
    for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
      const KyrColumn& column = *resultColumns_->at(p);
      const bool compared = hidden ? column.flags.Has(ColumnFlag::Hidden)
                                   : !column.flags.Has(ColumnFlag::Key) &&
                                         column.flags.Has(ColumnFlag::Searchable) && fetchRow[p] &&
                                         !fetchRow[p]->isModified();
      if (compared) add(column, fetchRow.getValue(p));
    }
  }
  statement += conditions;
  return !conditions.empty();
}

// Lists the values in the order of the markers: SET values for an update, then the key, then the
// compared columns unless it is a delete. Changing `name` on key `id` with `note` compared gives
// name, id, note. NULLs are left out of the conditions, which use IS NULL, but a NULL to be set
// keeps its marker and stays in the list.
std::vector<OValueSet::Parameter> OValueSet::parameters(Statement statement) const {
  std::vector<Parameter> list;
  const ODbRow& fetchRow = *cursor_.fetchRow_;
  if (statement == Statement::Update) {
    for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p)
      if (fetchRow[p] && fetchRow[p]->isModified() && IsWritten(*resultColumns_->at(p)))
        list.push_back({p, fetchRow.getValue(p)});
  }
  const OValueRow& keyRow = keyRows_[static_cast<std::size_t>(position_)];
  for (std::size_t entry = 0; entry < storedColumns_.size(); ++entry)
    if (storedColumns_[entry].key && keyRow.getValue(entry).hasValue())
      list.push_back({storedColumns_[entry].position, keyRow.getValue(entry)});
  if (statement != Statement::Delete && cursor_.options_.Has(CursorOption::CompareUnchanged)) {
    // The same choice as in appendWhere(); if only one of the two is changed, values slide to the
    // wrong markers.
    const bool hidden = resultColumns_->Count() != resultColumns_->GetVisibleCount();
    for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
      const KyrColumn& column = *resultColumns_->at(p);
      const bool compared = hidden ? column.flags.Has(ColumnFlag::Hidden)
                                   : !column.flags.Has(ColumnFlag::Key) &&
                                         column.flags.Has(ColumnFlag::Searchable) && fetchRow[p] &&
                                         !fetchRow[p]->isModified();
      if (compared && fetchRow.getValue(p).hasValue()) list.push_back({p, fetchRow.getValue(p)});
    }
  }
  return list;
}

void OValueSet::appendParameterColumns(const std::vector<Parameter>& list) {
  KyrConnection* connection = cursor_.GetConnection();
  KyrColumns* columns = keyCursor_->GetParameterColumns();
  if (!columns) return;
  for (const Parameter& parameter : list) {
    ODbRef<KyrColumn> column = connection->CreateColumn(*resultColumns_->at(parameter.column));
    column->flags.Set(ColumnFlag::InputParameter);
    // Taken before the append, so it is the index the column is about to get.
    column->position = columns->Count();
    columns->Append(column);
  }
}

void OValueSet::setParameterValues(const std::vector<Parameter>& list) {
  ODbRow* row = keyCursor_->GetParameterRow();
  if (!row) return;
  // Place 0 of the parameter row is skipped: list[0] goes to place 1.
  for (std::size_t j = 0; j < list.size() && j + 1 < row->size(); ++j)
    if ((*row)[j + 1]) (*row)[j + 1]->set(list[j].value.get(), list[j].value.getReflection());
}

// The parameter columns are described before Prepare(), their values set between it and Open(). On
// success the key cursor stays open, since the caller still reads a count or rows from it and then
// has to close it.
bool OValueSet::run(const String& statement, const std::vector<Parameter>& list) {
  closeKeyCursor();
  appendParameterColumns(list);
  if (keyCursor_->Prepare(statement, false)) {
    setParameterValues(list);
    if (keyCursor_->Open()) return true;
  }
  cursor_.Status() = keyCursor_->Status();
  closeKeyCursor();
  return false;
}

// A negative count is answered as 0, which doUpdateRow() takes as nothing changed.
std::int32_t OValueSet::changedRows() const {
  // The rows a statement changed are the status's count: every driver leaves it there, while
  // the row count of a statement without a result may stand for the one row of its answer.
  return std::max(keyCursor_->Status().GetRowCount(), 0);
}

// Counts by reading: a first row without a second one is a match. It occupies the key cursor, so
// it has to come before the write is run, not between run() and changedRows().
bool OValueSet::MatchesOneRow() {
  // Only a key with NULLs can fit several rows: a primary key has none, and a unique index
  // tells apart every row whose key is complete.
  if (!HasNullKey(static_cast<std::size_t>(position_))) return true;
  String statement = "SELECT * FROM " + tableName_ + " WHERE ";
  appendWhere(statement, static_cast<std::size_t>(position_), false);
  // The Delete list holds the key values alone, as this WHERE without compared columns needs.
  if (!run(statement, parameters(Statement::Delete))) return false;
  const bool one = keyCursor_->GetMode() != KyrCursor::NoRow &&
                   !keyCursor_->Move(KyrCursorPosition::Next, 1) && !keyCursor_->Status().IsError();
  const bool none = keyCursor_->GetMode() == KyrCursor::NoRow && keyCursor_->GetRowCount() == 0;
  closeKeyCursor();
  if (one) return true;
  if (none) {
    cursor_.Status().Set(KyrStatusCode::Error, sqlstate::kWarning,
                         KyrResId(KyrMessage::RowChangedByOthers), 0, {});
  } else {
    String message = KyrResId(KyrMessage::KeyNotUnique);
    const auto at = message.find("$name$");
    if (at != String::npos) message.replace(at, 6, tableName_);
    cursor_.Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
  }
  return false;
}

bool OValueSet::doUpdateRow() {
  if (!cursor_.CountsAsOpen() || !cursor_.GetConnection() || !keyCursor_) return false;
  if (position_ < 0 || position_ >= static_cast<std::int32_t>(keyRows_.size())) return false;
  const ODbRow& fetchRow = *cursor_.fetchRow_;
  String statement = "UPDATE " + tableName_ + " SET ";
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
    const KyrColumn& column = *resultColumns_->at(p);
    if (fetchRow[p] && fetchRow[p]->isModified() && IsWritten(column))
      statement += cursor_.GetConnection()->IdentifierQuotation(column.realName) + " = ?,";
  }
  if (statement.ends_with(',')) statement.pop_back();
  statement += " WHERE ";
  if (!appendWhere(statement, static_cast<std::size_t>(position_), true)) return false;
  if (!MatchesOneRow()) return false;
  if (!run(statement, parameters(Statement::Update))) return false;
  // Read while the key cursor is still open on the update.
  const std::int32_t changed = changedRows();
  if (changed == 0) {
    closeKeyCursor();
    checkConcurrency();
    closeKeyCursor();
    return false;
  }
  cursor_.Status().SetRowCount(changed);
  // A changed key column: the key row follows it, so that the row is found again.
  OValueRow& keyRow = keyRows_[static_cast<std::size_t>(position_)];
  // This has to wait until the update has run, because parameters() takes the old key from the key
  // row.
  for (std::size_t entry = 0; entry < storedColumns_.size(); ++entry) {
    const std::uint16_t p = storedColumns_[entry].position;
    if (storedColumns_[entry].key && fetchRow[p] && fetchRow[p]->isModified())
      keyRow.setValue(entry, fetchRow.getValue(p));
  }
  closeKeyCursor();
  return true;
}

// Finds out why an update changed nothing by selecting with the same WHERE. No row means that
// somebody else changed or removed it, which is an error; any other outcome is NoData. It does not
// use run(), which would put the key cursor's status in place of NoData on failure. The caller
// closes the key cursor before and after.
void OValueSet::checkConcurrency() {
  String statement = "SELECT * FROM " + tableName_ + " WHERE ";
  if (!appendWhere(statement, static_cast<std::size_t>(position_), true)) {
    cursor_.Status().Set(KyrStatusCode::NoData);
    return;
  }
  const std::vector<Parameter> list = parameters(Statement::Check);
  appendParameterColumns(list);
  if (!keyCursor_->Prepare(statement, false)) {
    cursor_.Status().Set(KyrStatusCode::NoData);
    return;
  }
  setParameterValues(list);
  if (keyCursor_->Open() && keyCursor_->GetMode() == KyrCursor::NoRow &&
      std::max(keyCursor_->GetRowCount(), 0) == 0) {
    cursor_.Status().Set(KyrStatusCode::Error, sqlstate::kWarning,
                         KyrResId(KyrMessage::RowChangedByOthers), 0, {});
    return;
  }
  cursor_.Status().Set(KyrStatusCode::NoData);
}

bool OValueSet::doDeleteRow() {
  if (!cursor_.CountsAsOpen() || !cursor_.GetConnection() || !keyCursor_) return false;
  if (position_ < 0 || position_ >= static_cast<std::int32_t>(keyRows_.size())) return false;
  // For a row already marked as deleted no statement is run; only its key row goes.
  if (!cursor_.fetchRow_->isDeleted()) {
    String statement = "DELETE FROM " + tableName_ + " WHERE ";
    if (!appendWhere(statement, static_cast<std::size_t>(position_), false)) return false;
    if (!MatchesOneRow()) return false;
    if (!run(statement, parameters(Statement::Delete))) return false;
    const std::int32_t deleted = changedRows();
    if (deleted > 0) cursor_.Status().SetRowCount(deleted);
    closeKeyCursor();
  }
  keyRows_.erase(keyRows_.begin() + position_);
  // The rows behind have moved up: after index 3 is erased position_ is 2, and one step forward
  // meets the row that followed.
  --position_;
  return true;
}

// Takes MAX() of each such column over the whole table. With `stamps` it is called before the
// insert and makes the next value itself; without, it is called after the insert and takes the
// maximum as the value the source gave.
void OValueSet::ReadGeneratedValues(bool stamps) {
  ODbRow& fetchRow = *cursor_.fetchRow_;
  String list;
  std::vector<std::uint16_t> columns;
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
    const KyrColumn& column = *resultColumns_->at(p);
    if (!column.flags.Has(ColumnFlag::AutoIncrement)) continue;
    // A value the caller gave is the row's; only the others are the source's to give.
    if (fetchRow[p] && fetchRow[p]->isModified() && !fetchRow[p]->isNull()) continue;
    list += "MAX(" + ColumnName(column) + "),";
    columns.push_back(p);
  }
  if (columns.empty()) return;
  list.pop_back();
  closeKeyCursor();
  KyrColumns* results = keyCursor_->GetResultColumns();
  if (stamps && results) {
    KyrConnection* connection = cursor_.GetConnection();
    for (const std::uint16_t p : columns) {
      ODbRef<KyrColumn> copy = connection->CreateColumn(*resultColumns_->at(p));
      copy->position = results->Count();
      results->Append(copy);
    }
  }
  if (keyCursor_->Open("SELECT " + list + " FROM " + tableName_, false, KyrCursor::kKeep,
                       KyrCursor::kKeep) &&
      keyCursor_->GetCurrentRow()) {
    const ODbRow& maxima = *keyCursor_->GetCurrentRow();
    for (std::size_t j = 0; j < columns.size(); ++j) {
      ODbVariant* value = fetchRow[columns[j]].get();
      if (!value) continue;
      XaqAny generated = maxima.getValue(j + 1);
      if (stamps) {
        // With no maximum, or one that cannot be converted, counting starts at kFirstStamp, so the
        // first stamp handed out ends in 2.
        String text = kFirstStamp;
        if (generated.hasValue()) {
          try {
            text = OUStringToString(ODbVariant(generated).toString(), TextEncoding::System);
          } catch (const CannotConvertException&) {
          }
        }
        generated.setString(StringToOUString(NextStamp(text), TextEncoding::System));
      } else if (!generated.hasValue()) {
        generated.setINT32(1);
      }
      AssignValue(*value, generated);
      // The value is not the caller's edit; doInsertRow() picks it up by the auto-increment flag
      // instead.
      value->setModified(false);
    }
  }
  closeKeyCursor();
}

bool OValueSet::doInsertRow() {
  if (!cursor_.CountsAsOpen() || !cursor_.GetConnection() || !keyCursor_) return false;
  ODbRow& fetchRow = *cursor_.fetchRow_;
  if (!cursor_.IsRowCountFinal()) {
    // The new row would otherwise be met again when the set reads on, and not be counted.
    const ODbRef<ODbRow> kept = new ODbRow(fetchRow);
    determineRowCount();
    fetchRow = *kept;
    if (cursor_.Status().IsError()) return false;
    cursor_.Status().SetCode(KyrStatusCode::Success);
  }
  bool stamps = false;
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
    const KyrColumn& column = *resultColumns_->at(p);
    if (column.flags.Has(ColumnFlag::AutoIncrement) && !column.defaultValue.empty()) stamps = true;
  }
  // Which columns the caller filled, before any are made here.
  std::vector<bool> given(resultColumns_->Count(), false);
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p)
    given[p] = fetchRow[p] && fetchRow[p]->isModified();
  if (stamps) ReadGeneratedValues(true);
  KyrConnection* connection = cursor_.GetConnection();
  String names;
  String markers;
  std::vector<Parameter> list;
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
    const KyrColumn& column = *resultColumns_->at(p);
    const bool autoIncrement = column.flags.Has(ColumnFlag::AutoIncrement);
    if (!(given[p] || (stamps && autoIncrement))) continue;
    // An auto-increment column passes even if it is not writable, as the caller or
    // ReadGeneratedValues() has filled it.
    if (!(autoIncrement || (column.flags.Has(ColumnFlag::Writable) && !column.origin.computed)))
      continue;
    names += connection->IdentifierQuotation(column.realName) + ",";
    markers += "?,";
    list.push_back({p, fetchRow.getValue(p)});
  }
  if (list.empty()) {
    cursor_.Status().Set(KyrStatusCode::Error);
    return false;
  }
  // The last comma becomes the closing bracket: "a,b," turns into "a,b)".
  names.back() = ')';
  markers.back() = ')';
  if (!run("INSERT INTO " + tableName_ + " (" + names + " VALUES (" + markers, list)) return false;
  closeKeyCursor();
  if (!stamps) ReadGeneratedValues(false);
  // Bookmarks go on from the last one read, and deleting does not lower it: after 1, 2 and 3, with
  // 3 deleted, the new row gets 4.
  const std::int32_t bookmark = lastKeyRead_.hasValue() ? lastKeyRead_.getINT32() + 1 : 1;
  lastKeyRead_.setINT32(bookmark);
  keyRows_.emplace_back(bookmark, fetchRow, *this);
  if (fetchRow[0]) AssignValue(*fetchRow[0], lastKeyRead_);
  // The set moves to the new row for one seek and back again. The seek's answer is not used, since
  // the row is already in the table, and the status is set to success afterwards.
  const std::int32_t position = position_;
  position_ = static_cast<std::int32_t>(count()) - 1;
  seekPositioned(true);
  position_ = position;
  cursor_.Status().SetCode(KyrStatusCode::Success);
  cursor_.Status().SetRowCount(1);
  return true;
}

}  // namespace kyr
