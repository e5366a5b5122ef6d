/*
 * Steps a service cursor over address book records, hands accepted ones to the fetch row, and
 * writes modified columns back. A move fills the work row from the current record, has the
 * analyzer judge it, and copies it to the fetch row once the wanted record is reached. Storing
 * goes the other way: modified columns are traced by name to a field and value number, then put
 * into the record's value lists between the service's begin and store calls. Both directions
 * number a field's values in list order, so they must keep counting alike.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "kyr/cursor/row.h"
#include "kyr/drivers/addressbook/cursor.h"
#include "kyr/drivers/addressbook/table.h"
#include "kyr/engine/columns.h"
#include "kyr/file/sql_analyzer.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using Field = DatabaseDriverAddressBookTableField;
using Strings = Sequence<wum::OUString>;

// Field parameters are kept in ascending order and lists compare element by element, so a value's
// {b, a} finds the field {a, b} only once sorted.
Strings Sorted(const Strings& parameters) {
  Strings sorted = parameters;
  std::sort(sorted.getArray(), sorted.getArray() + sorted.getLen());
  return sorted;
}

std::int32_t ColumnCount(const Field& field) { return std::max<std::int32_t>(field.valueCount, 1); }

/// The value as a row holds it: an empty text is no value, as the services count it.
XaqAny RowValue(const XaqAny& value) {
  if (value.getTypeClass() == TypeClass::String && value.getString().empty()) return {};
  return value;
}

}  // namespace

void KyrADDRCursor::FixResultRow() {
  ODbRow& row = *workRow_;
  // Emptied before anything is read, so that no value of the previous record stays behind where
  // this one has none or where there is no current record.
  for (std::size_t i = 0; i < row.size(); ++i) AssignValue(*row[i], XaqAny());
  if (bookmarkCursor_) AssignValue(*row[0], bookmarkCursor_->getBookmark());
  const XPropertySetRef record = serviceCursor_->getCurrentRecord();
  Sequence<AddressBookPropertyValues> values;
  if (!record || !AnyToValue(record->getPropertyValue(addressbook::kValues), values)) return;
  const KyrColumns& columns = *GetResultColumns();
  for (const AddressBookPropertyValues& property : values) {
    // Values are numbered per field, wherever in the list they stand.
    std::map<wum::OUString, std::int32_t> numbers;
    for (const AddressBookParameteredValue& value : property.values.values()) {
      Field field;
      if (!getFieldByAddressBookNameAndParameters(definition_, property.name,
                                                  Sorted(value.parameters), field))
        continue;
      // The number goes up even for values that find no column. With a value count of 2, three
      // matching values get 0, 1 and 2: the first two fill the columns with suffix 1 and 2, the
      // third is passed over.
      const std::int32_t number = numbers[field.columnName]++;
      if (number >= ColumnCount(field)) continue;
      const KyrColumn* column =
          columns.Find(OUStringToString(makeFieldName(field, number), TextEncoding::System));
      if (column && column->position < row.size())
        AssignValue(*row[column->position], RowValue(value.value));
    }
  }
}

// The rows are separate so that records rejected during a scan never show; a scan that finds
// nothing leaves the fetch row as it was. Null slots of the fetch row are skipped.
void KyrADDRCursor::CopyToFetchRow() {
  ODbRow* fetch = GetFetchRow();
  if (!fetch) return;
  for (std::size_t i = 0; i < fetch->size() && i < workRow_->size(); ++i)
    if ((*fetch)[i]) AssignValue(*(*fetch)[i], (*workRow_)[i]->getValue());
}

void KyrADDRCursor::SetBookmarkColumn() {
  ODbRow* fetch = GetFetchRow();
  if (fetch && fetch->size() > 0 && (*fetch)[0])
    AssignValue(*(*fetch)[0], bookmarkCursor_ ? bookmarkCursor_->getBookmark() : XaqAny());
}

// False means that the status holds an error. A record that is merely rejected gives true with
// accepted set to false.
bool KyrADDRCursor::ReadRecord(bool& accepted) {
  FixResultRow();
  accepted = analyzer_->Evaluate();
  return !Status().IsError();
}

bool KyrADDRCursor::MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) {
  if (!serviceCursor_ || !workRow_) {
    Status().SetSequenceError();
    return false;
  }
  mode = OnRow;
  try {
    bool onRecord = false;
    std::int32_t direction = 1;
    // The accepted records to reach; rejected ones are passed over without counting. Wide
    // enough for the distance of the smallest offset.
    std::int64_t wanted = 1;
    // The first step picks the starting record and the direction in which the scan goes on after a
    // rejection. Last scans backwards, so it ends on the last accepted record even if later ones
    // are rejected.
    switch (position) {
      case KyrCursorPosition::Next:
        onRecord = serviceCursor_->move(1);
        break;
      case KyrCursorPosition::Prior:
        direction = -1;
        onRecord = serviceCursor_->move(-1);
        break;
      case KyrCursorPosition::First:
        onRecord = serviceCursor_->first();
        break;
      case KyrCursorPosition::Last:
        direction = -1;
        onRecord = serviceCursor_->last();
        break;
      case KyrCursorPosition::Absolute:
        direction = offset < 0 ? -1 : 1;
        // Offset 3 takes the third accepted record from the start: if only record 2 is rejected,
        // that is record 4. Offset -2 counts back from the end in the same way, and offset 0 makes
        // no move and ends as no data.
        wanted = std::abs(std::int64_t{offset});
        onRecord = wanted > 0 && (offset > 0 ? serviceCursor_->first() : serviceCursor_->last());
        break;
      case KyrCursorPosition::Relative:
        if (offset == 0) {
          // The record stays; one that no longer passes shows as deleted.
          if (!serviceCursor_->move(0)) break;
          bool accepted = false;
          if (!ReadRecord(accepted)) return false;
          if (!accepted) mode = NoRow;
          // Copied even when the record is rejected, so the row shows its present values together
          // with NoRow.
          CopyToFetchRow();
          return true;
        }
        direction = offset < 0 ? -1 : 1;
        wanted = std::abs(std::int64_t{offset});
        onRecord = serviceCursor_->move(direction);
        break;
    }
    while (onRecord) {
      bool accepted = false;
      if (!ReadRecord(accepted)) return false;
      // Only accepted records lower the count, because the decrement is not reached for others. It
      // starts at 1 or more whenever the loop is entered, so it hits zero exactly on the wanted
      // record.
      if (accepted && --wanted == 0) {
        CopyToFetchRow();
        return true;
      }
      onRecord = serviceCursor_->move(direction);
    }
    Status().Set(KyrStatusCode::NoData);
    return false;
  } catch (const Exception& failure) {
    ServiceFailed(failure.what());
    return false;
  }
}

// The analyzer is not asked here, so a bookmark also reaches a record that a scan would pass over.
// Without data, only the bookmark column changes and the other fetch columns keep their former
// values.
bool KyrADDRCursor::MoveImpl(const XaqAny& bookmark, KyrCursorMode& mode, bool data) {
  if (!bookmarkCursor_ || !workRow_) {
    Status().Set(KyrStatusCode::NoData);
    return false;
  }
  try {
    if (!bookmarkCursor_->moveToBookmark(bookmark)) {
      Status().Set(KyrStatusCode::NoData);
      return false;
    }
    mode = OnRow;
    if (data) {
      FixResultRow();
      CopyToFetchRow();
    } else {
      SetBookmarkColumn();
    }
    return true;
  } catch (const IllegalArgumentException&) {
    // Unlike other failures, an illegal argument goes on to the caller after the status is set.
    // Handlers are tried in order, so this one must stand before the general one.
    Status().Set(KyrStatusCode::NoData);
    throw;
  } catch (const Exception& failure) {
    ServiceFailed(failure.what());
    return false;
  }
}

XDatabaseUpdateCursorRef KyrADDRCursor::UpdateCursor() {
  return XDatabaseUpdateCursorRef::query(XInterfaceRef(serviceCursor_.get()));
}

// Changes only the value lists of the current record; StoreRecord must have begun the edit before
// and stores it afterwards.
bool KyrADDRCursor::UpdateRecord() {
  const XPropertySetRef record = serviceCursor_->getCurrentRecord();
  const ODbRow* fetch = GetFetchRow();
  const KyrColumns* columns = GetResultColumns();
  if (!record || !fetch || !columns) {
    Status().SetSequenceError();
    return false;
  }
  // Every target is found before anything changes, since removing a value renumbers those
  // after it.
  struct Removal {
    std::vector<AddressBookParameteredValue>* values;
    std::size_t index;
  };
  std::vector<Removal> removals;
  std::vector<std::pair<AddressBookParameteredValue*, XaqAny>> replacements;
  std::vector<std::pair<AddressBookValueList, AddressBookParameteredValue>> additions;
  for (std::uint16_t i = 1; i < columns->Count() && i < fetch->size(); ++i) {
    const ODbRef<ODbVariant>& value = (*fetch)[i];
    if (!value || !value->isModified()) continue;
    const wum::OUString name = StringToOUString(columns->at(i)->realName, TextEncoding::System);
    const Field* field = nullptr;
    std::int32_t number = 0;
    // Turns the column name back into field and number: for a field Phone with a value count of 3,
    // Phone2 gives number 1. A column that belongs to no field is passed over.
    for (const Field& candidate : definition_.fields) {
      for (std::int32_t k = 0; k < ColumnCount(candidate) && !field; ++k)
        if (makeFieldName(candidate, k) == name) field = &candidate, number = k;
      if (field) break;
    }
    if (!field) continue;
    AddressBookValueList list;
    if (!AnyToValue(record->getPropertyValue(field->propertyName), list)) {
      // No list has been touched yet, so refusing here also leaves the changes of earlier columns
      // unapplied.
      Status().SetDriverNotCapableError();
      return false;
    }
    std::vector<AddressBookParameteredValue>& values = list.values();
    // The list's size stands for a value that does not exist yet. For number 1 of a home field and
    // the values home, work, home, the search skips index 1 and stops at index 2.
    std::size_t target = values.size();
    for (std::size_t v = 0, seen = 0; v < values.size(); ++v) {
      if (!isEqual(Sorted(values[v].parameters), field->parameters)) continue;
      if (static_cast<std::int32_t>(seen++) == number) {
        target = v;
        break;
      }
    }
    XaqAny content;
    if (!value->isNull()) content.setString(value->toString());
    // Null and empty text both ask for removal, and where there was no value nothing happens.
    if (!RowValue(content).hasValue()) {
      if (target < values.size()) removals.push_back({&values, target});
    } else if (target < values.size()) {
      replacements.emplace_back(&values[target], content);
    } else {
      additions.push_back({list, {field->parameters, content}});
    }
  }
  // Replacements come first because they go through pointers into the vectors, which erasing or
  // appending can invalidate.
  for (auto& [target, content] : replacements) target->value = content;
  // Highest index first: erasing 2 and then 0 hits both targets, while erasing 0 first would shift
  // the other to 1. One sort serves several lists, since each list's own removals still come in
  // descending order.
  std::sort(removals.begin(), removals.end(),
            [](const Removal& a, const Removal& b) { return a.index > b.index; });
  for (const Removal& removal : removals)
    removal.values->erase(removal.values->begin() + removal.index);
  for (auto& [list, addition] : additions) list.values().push_back(addition);
  return true;
}

bool KyrADDRCursor::InsertImpl() { return StoreRecord(true); }

bool KyrADDRCursor::UpdateImpl() { return StoreRecord(false); }

bool KyrADDRCursor::StoreRecord(bool isNew) {
  const XDatabaseUpdateCursorRef update = UpdateCursor();
  if (!update) {
    Status().SetDriverNotCapableError();
    return false;
  }
  try {
    if (isNew)
      update->beginNewRecord();
    else
      update->beginEditRecord();
    if (!UpdateRecord()) return false;
    // The service can also report failure by returning 0 without throwing, so both ways are turned
    // into a status.
    if (update->storeRecord() == 0) {
      Status().Set(KyrStatusCode::Error);
      return false;
    }
    SetBookmarkColumn();
    return true;
  } catch (const Exception& failure) {
    ServiceFailed(failure.what());
    return false;
  }
}

bool KyrADDRCursor::DeleteImpl() {
  const XDatabaseUpdateCursorRef update = UpdateCursor();
  if (!update) {
    Status().SetDriverNotCapableError();
    return false;
  }
  try {
    if (update->deleteRecord() != 0) return true;
    Status().Set(KyrStatusCode::Error);
    return false;
  } catch (const Exception& failure) {
    ServiceFailed(failure.what());
    return false;
  }
}

}  // namespace kyr
