/*
 * Lets a cursor return to rows it has read by keeping part of each row in memory and reading the
 * rest again by key through a second cursor. Construction looks for a table whose key is in the
 * result, splits the result columns into stored and re-read lists and prepares the key statement;
 * without such a table all columns from 1 up are stored. fetchNext then appends one record per row
 * read, and seekPositioned rebuilds the row at position_ in the cursor's fetch row. The Key flags
 * link these steps: checkColumns sets them, createCursor and prepareCursor read them.
 */
#include "kyr/cursor/value_set.h"

#include <algorithm>
#include <set>

#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/cursor/query_analyzer.h"
#include "kyr/engine/index.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/table.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

OValueSet::OValueSet(KyrCursor& cursor) : OKeySet(cursor) {
  ChooseKeyTable();
  // Only a successful createCursor leaves a key cursor behind. Otherwise the lists are rebuilt
  // with each result column but 0, the bookmark, so that seekPositioned can answer from memory
  // alone.
  if (keyCursor_) return;
  storedColumns_.clear();
  rereadColumns_.clear();
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) storedColumns_.push_back({false, p});
  notKeyable_ = true;
}

OValueSet::~OValueSet() {
  prepareDelete();
  closeKeyCursor();
  if (keyCursor_) keyCursor_->ReleaseRef();
}

void OValueSet::closeKeyCursor() {
  if (keyCursor_) keyCursor_->Close();
}

void OValueSet::ChooseKeyTable() {
  KyrSqlParseTreeIterator* iterator = cursor_.treeIterator_.get();
  if (!iterator || iterator->GetStatementType() != KyrStatementKind::Select ||
      iterator->GetTableRanges().Count() == 0)
    return;
  KyrQueryAnalyzer analyser(iterator);
  if (!analyser.execute()) return;
  for (KyrTable* candidate : analyser.GetKeyTables()) {
    const KyrTableRef table(candidate);
    if (MayKey(table) && checkColumns(table)) {
      // The first table that passes both tests is the only one tried; if its statement cannot be
      // prepared, the constructor falls back to storing the columns.
      createCursor(table);
      return;
    }
  }
}

bool OValueSet::MayKey(const KyrTableRef& table) const {
  const KyrSqlParseTreeIterator* iterator = cursor_.treeIterator_.get();
  if (!table || !iterator->SelectColumnsNamed()) return false;
  // The select columns say where each result column comes from, position by position.
  const KyrColumns* select = iterator->GetSelectColumns();
  if (!select || select->Count() != resultColumns_->Count()) return false;
  const KyrTableRangeMap& ranges = iterator->GetTableRanges();
  // Column origins are later compared by table name, so a table used twice, as in FROM t a, t b,
  // would leave open which use a column belongs to; it counts 2 here and is refused.
  int named = 0;
  for (std::uint32_t i = 0; i < ranges.Count(); ++i)
    if (ranges.GetTable(i) == table.get()) ++named;
  return named == 1;
}

bool OValueSet::checkColumns(const KyrTableRef& table) {
  const KyrColumns* stored = table ? table->GetStoredColumns() : nullptr;
  if (!stored) return false;
  std::size_t primaryKeys = 0;
  bool anyKey = false;
  for (std::uint16_t i = 1; i < stored->Count(); ++i) {
    const ColumnFlags flags = stored->at(i)->flags;
    anyKey = anyKey || flags.Has(ColumnFlag::Key);
    if (flags.Has({ColumnFlag::Key, ColumnFlag::PrimaryKey})) ++primaryKeys;
  }
  if (!anyKey) return false;
  const String fullName = table->GetFullName();
  const KyrColumns* select = cursor_.treeIterator_->GetSelectColumns();
  std::set<const KyrColumn*> primaryMatched;
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
    KyrColumn& result = *resultColumns_->at(p);
    const KyrColumn* source = select->at(p);
    if (!source || source->origin.sourceTable != fullName || source->origin.computed) continue;
    const KyrColumn* own = stored->Find(result.realName);
    if (!own || !own->flags.Has(ColumnFlag::Key)) continue;
    result.flags.Set(ColumnFlag::Key);
    if (own->flags.Has(ColumnFlag::AutoIncrement)) result.SetAutoIncrement();
    if (own->flags.Has(ColumnFlag::PrimaryKey)) {
      result.flags.Set(ColumnFlag::PrimaryKey);
      // A set counts a key column once however often it is selected: with primary key (a, b),
      // SELECT a, a matches 1 of 2 and fails, while SELECT a, a, b matches both.
      primaryMatched.insert(own);
    }
  }
  if (primaryKeys != 0 && primaryMatched.size() == primaryKeys) {
    for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
      KyrColumn& result = *resultColumns_->at(p);
      if (!result.flags.Has({ColumnFlag::Key, ColumnFlag::PrimaryKey}))
        result.flags.Clear(ColumnFlag::Key);
    }
    return true;
  }
  std::vector<std::uint16_t> keyColumns;
  const std::uint16_t indexes = table->GetIndexCount();
  for (std::uint16_t i = 0; i < indexes && keyColumns.empty(); ++i) {
    const KyrIndex* index = table->OpenIndex(table->GetIndexName(i));
    if (!index || !index->IsUnique() || !index->GetStoredColumns()) continue;
    const KyrColumns& keys = *index->GetStoredColumns();
    std::vector<std::uint16_t> found;
    for (std::uint16_t k = 1; k < keys.Count(); ++k) {
      const std::uint16_t position = OwnColumn(keys.at(k)->realName, keys.at(k)->name, fullName);
      if (position == KyrColumns::kNotFound) break;
      found.push_back(position);
    }
    // The count includes entry 0, so an index over (x, y) has count 3. Both columns found gives 2
    // + 1 = 3 and the index is taken; if y is not selected, found stays at 1 and the next index is
    // tried.
    if (keys.Count() > 1 && found.size() + 1 == keys.Count()) keyColumns = found;
  }
  // A partly matched primary key may fit several rows, so its marks go before the index's columns
  // are marked; with no usable index the table is refused.
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p)
    resultColumns_->at(p)->flags.Clear({ColumnFlag::Key, ColumnFlag::PrimaryKey});
  for (const std::uint16_t position : keyColumns)
    resultColumns_->at(position)->flags.Set(ColumnFlag::Key);
  return !keyColumns.empty();
}

std::uint16_t OValueSet::OwnColumn(const String& name, const String& keyName,
                                   const String& table) const {
  // Found by the result's name, it must also be that table's own column and not an expression
  // or another table's column of the same name.
  const std::uint16_t position = resultColumns_->FindPosition(name);
  if (position == KyrColumns::kNotFound || position == 0) return KyrColumns::kNotFound;
  const KyrColumn* source = cursor_.treeIterator_->GetSelectColumns()->at(position);
  const KyrColumn& result = *resultColumns_->at(position);
  // The real name is tested too because an alias can borrow the key's name: for SELECT b AS id,
  // the lookup of id lands on b, which must not stand in for the key.
  if (!source || source->origin.computed || source->origin.sourceTable != table ||
      !(result.realName == keyName || result.realName == name))
    return KyrColumns::kNotFound;
  return position;
}

bool OValueSet::createCursor(const KyrTableRef& table) {
  if (!table) return false;
  KyrConnection* connection = cursor_.GetConnection();
  if (!connection) return false;
  const String fullName = table->GetFullName();
  tableName_ = connection->QuoteTableName(fullName);
  const KyrColumns* select = cursor_.treeIterator_->GetSelectColumns();
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
    KyrColumn& column = *resultColumns_->at(p);
    const KyrColumn* source = select->at(p);
    // Each column from 1 up lands in one list. Keys are stored so that they can be bound, the key
    // table's other columns are read again, and columns from elsewhere keep a stored value and
    // stop being writable, since the key statement reads only this one table.
    if (column.flags.Has(ColumnFlag::Key)) {
      // A hidden key column is kept and bound like any other.
      storedColumns_.push_back({true, p});
    } else if ((cursor_.options_.Has(CursorOption::CompareUnchanged) &&
                column.flags.Has(ColumnFlag::Hidden)) ||
               (source && source->origin.sourceTable == fullName)) {
      rereadColumns_.push_back(p);
    } else {
      column.flags.Clear({ColumnFlag::AutoIncrement, ColumnFlag::Writable});
      storedColumns_.push_back({false, p});
    }
  }
  if (prepareCursor(tableName_, nullptr)) {
    const auto rights = ToUnderlying(TablePrivilege::Select) |
                        ToUnderlying(TablePrivilege::Insert) |
                        ToUnderlying(TablePrivilege::Update) | ToUnderlying(TablePrivilege::Delete);
    privileges_ = privileges_ | CursorPrivileges::FromBits(static_cast<std::uint8_t>(
                                    table->GetPrivileges().ToBits() & rights));
    return true;
  }
  // Everything is undone, because the constructor takes a remaining key cursor as success.
  tableName_.clear();
  if (keyCursor_) {
    keyCursor_->ReleaseRef();
    keyCursor_ = nullptr;
  }
  storedColumns_.clear();
  rereadColumns_.clear();
  return false;
}

String OValueSet::ColumnName(const KyrColumn& column) const {
  if (column.origin.computed) return column.realName;
  return cursor_.GetConnection()->IdentifierQuotation(column.realName);
}

// Without keyValues each key column gets a placeholder; with them a NULL key is written as IS
// NULL, because a comparison = NULL is never true in SQL. For key (a, b) with b NULL the clause is
// a = ? AND b IS NULL, and only a becomes a parameter.
bool OValueSet::prepareCursor(const String& tableName, const ODbRow* keyValues) {
  KyrConnection* connection = cursor_.GetConnection();
  if (!cursor_.CountsAsOpen() || !connection) return false;
  String list;
  // The order of this list fixes the result layout: entry k comes back as column k + 1, which
  // seekPositioned relies on.
  for (const std::uint16_t position : rereadColumns_) {
    const KyrColumn& column = *resultColumns_->at(position);
    if (column.origin.computed) {
      list += column.realName;
      if (column.realName != column.name)
        list += " AS " + connection->IdentifierQuotation(column.name);
    } else {
      list += connection->IdentifierQuotation(column.realName);
    }
    list += ',';
  }
  if (list.empty()) list = "*";
  while (list.ends_with(',')) list.pop_back();
  String conditions;
  std::vector<std::uint16_t> parameters;
  for (std::uint16_t p = 1; p < resultColumns_->Count(); ++p) {
    const KyrColumn& column = *resultColumns_->at(p);
    if (!column.flags.Has(ColumnFlag::Key)) continue;
    if (!conditions.empty()) conditions += " AND ";
    conditions += ColumnName(column);
    if (keyValues && !keyValues->getValue(p).hasValue()) {
      conditions += " IS NULL";
    } else {
      conditions += " = ?";
      parameters.push_back(p);
    }
  }
  const String statement = "SELECT " + list + " FROM " + tableName + " WHERE " + conditions;
  if (keyCursor_) {
    keyCursor_->Close();
  } else {
    keyCursor_ = connection->CreateCursor(
        1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly, CursorOption::Translate}
               .ToBits());
    if (!keyCursor_) return false;
    keyCursor_->AddRef();
  }
  KyrColumns* parameterColumns = keyCursor_->GetParameterColumns();
  if (!parameterColumns) return false;
  for (const std::uint16_t p : parameters) {
    ODbRef<KyrColumn> parameter = connection->CreateColumn(*resultColumns_->at(p));
    parameter->flags.Set(ColumnFlag::InputParameter);
    parameter->position = parameterColumns->Count();
    parameterColumns->Append(parameter);
  }
  return keyCursor_->Prepare(statement, false);
}

bool OValueSet::HasNullKey(std::size_t row) const {
  for (std::size_t entry = 0; entry < storedColumns_.size(); ++entry)
    if (storedColumns_[entry].key && !keyRows_[row].getValue(entry).hasValue()) return true;
  return false;
}

bool OValueSet::fetchNext(KyrCursor::KyrCursorMode& mode) {
  if (!cursor_.MoveImpl(KyrCursorPosition::Next, 1, mode)) return false;
  // Numbers start at 1 and rise by one per row read, so records are appended in the ascending
  // order that the search in getBookmarkPos needs.
  const std::int32_t bookmark = lastKeyRead_.hasValue() ? lastKeyRead_.getINT32() + 1 : 1;
  lastKeyRead_.setINT32(bookmark);
  keyRows_.emplace_back(bookmark, *cursor_.fetchRow_, *this);
  if ((*cursor_.fetchRow_)[0]) AssignValue(*(*cursor_.fetchRow_)[0], lastKeyRead_);
  return true;
}

bool OValueSet::getBookmarkPos(std::int32_t& position, const XaqAny& bookmark) const {
  if (bookmark.getTypeClass() != TypeClass::Int32)
    throw IllegalArgumentException(
        StringToOUString(KyrResId(KyrMessage::BookmarkNotInteger), TextEncoding::System), {}, 1);
  const std::int32_t wanted = bookmark.getINT32();
  // The answer is an index, not the bookmark: with records numbered 1, 2, 4, looking for 4 gives
  // 2, while looking for 3 stops at 4 and fails.
  const auto found = std::lower_bound(
      keyRows_.begin(), keyRows_.end(), wanted,
      [](const OValueRow& row, std::int32_t number) { return row.getBookmark() < number; });
  if (found == keyRows_.end() || found->getBookmark() != wanted) return false;
  position = static_cast<std::int32_t>(found - keyRows_.begin());
  return true;
}

bool OValueSet::seekPositioned(bool data) {
  if (!cursor_.CountsAsOpen() || !cursor_.GetConnection()) return false;
  if (position_ < 0 || position_ >= static_cast<std::int32_t>(keyRows_.size())) return false;
  if (!data) return true;
  cursor_.Status().SetCode(KyrStatusCode::Success);
  ODbRow& fetchRow = *cursor_.fetchRow_;
  const OValueRow& keyRow = keyRows_[static_cast<std::size_t>(position_)];
  // The stored values must be in the fetch row first, because prepareCursor below looks there for
  // the NULL keys.
  keyRow.getRow(fetchRow, *this);
  if (!keyCursor_) return true;
  const bool nullKey = HasNullKey(static_cast<std::size_t>(position_));
  // A statement with IS NULL fits only rows with the same NULLs, so it is prepared for this row
  // and the general one is put back at the end.
  if (nullKey) {
    if (!prepareCursor(tableName_, &fetchRow)) {
      cursor_.Status() = keyCursor_ ? keyCursor_->Status() : cursor_.Status();
      return false;
    }
  } else if (!keyCursor_->IsPrepared() && !prepareCursor(tableName_, nullptr)) {
    cursor_.Status() = keyCursor_->Status();
    return false;
  }
  ODbRow* parameterRow = keyCursor_->GetParameterRow();
  // j counts placeholders, not keys, and a NULL key has none: for keys (a, b, c) with b NULL, a
  // goes to 1 and c to 2.
  std::size_t j = 1;
  for (std::size_t entry = 0; entry < storedColumns_.size(); ++entry) {
    if (!storedColumns_[entry].key || !keyRow.getValue(entry).hasValue()) continue;
    if (parameterRow && j < parameterRow->size() && (*parameterRow)[j])
      AssignValue(*(*parameterRow)[j], keyRow.getValue(entry));
    ++j;
  }
  bool present = keyCursor_->Open(false, KyrCursor::kKeep, KyrCursor::kKeep);
  if (!present) {
    cursor_.Status() = keyCursor_->Status();
  } else if (keyCursor_->GetMode() == KyrCursor::NoRow || !keyCursor_->GetCurrentRow()) {
    // No row has the key any more: the row is gone, and its values are not someone else's.
    if (keyCursor_->Status().IsError()) cursor_.Status() = keyCursor_->Status();
    present = false;
  } else {
    const ODbRow& found = *keyCursor_->GetCurrentRow();
    // With rereadColumns_ holding 3 and 5, found columns 1 and 2 go to positions 3 and 5.
    for (std::size_t k = 0; k < rereadColumns_.size(); ++k) {
      const std::uint16_t position = rereadColumns_[k];
      if (position < fetchRow.size() && fetchRow[position])
        AssignValue(*fetchRow[position], found.getValue(k + 1));
    }
    fetchRow.setModified(false);
    // A key with NULLs may fit several rows, and then none of them is known to be this one.
    if (nullKey && keyCursor_->Move(KyrCursorPosition::Next, 1)) present = false;
  }
  if (!present) {
    // The value objects may still hold another row's data, so the re-read columns are emptied; the
    // stored columns keep what this row's record supplied.
    for (const std::uint16_t position : rereadColumns_)
      if (position < fetchRow.size() && fetchRow[position])
        AssignValue(*fetchRow[position], XaqAny());
    fetchRow.setModified(false);
  }
  if (nullKey) prepareCursor(tableName_, nullptr);
  return present;
}

void OValueSet::bind() {
  const bool moves = cursor_.CountsAsOpen() && cursor_.GetConnection() && !bound_ && !notKeyable_;
  bound_ = true;
  if (!moves || !cursor_.fetchRow_) return;
  ODbRow& fetchRow = *cursor_.fetchRow_;
  for (std::size_t p = 1; p < bufferRow_->size() && p < fetchRow.size(); ++p) {
    // A null entry has nothing to give back, and copying it would drop the value object in the
    // fetch row.
    if (!(*bufferRow_)[p]) continue;
    fetchRow[p] = (*bufferRow_)[p];
    (*bufferRow_)[p] = nullptr;
  }
}

void OValueSet::unBind() {
  // Only the re-read columns leave: every row read while unbound still needs the stored
  // columns for its key row.
  if (cursor_.CountsAsOpen() && cursor_.GetConnection() && !notKeyable_ && bound_ &&
      cursor_.fetchRow_) {
    // The value objects are parked in the buffer row until bind returns them, and the null left
    // behind makes getRow and seekPositioned skip the column.
    ODbRow& fetchRow = *cursor_.fetchRow_;
    for (const std::uint16_t p : rereadColumns_) {
      if (p >= fetchRow.size() || p >= bufferRow_->size()) continue;
      (*bufferRow_)[p] = fetchRow[p];
      fetchRow[p] = nullptr;
    }
  }
  bound_ = false;
}

}  // namespace kyr
