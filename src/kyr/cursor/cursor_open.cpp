/*
 * Brings a cursor from statement text to an opened result: it prepares, opens and reopens
 * statements, chooses the key set that finds rows again, and places the cursor for its first read.
 * The Open() overloads narrow down to the one that runs OpenImpl(), after which OnOpen() sets up
 * position, rows, cache and key set, in that order. Inserts into a whole table can take a bulk
 * route, where OpenBulk() swaps the SELECT for a prepared INSERT. A final row count from the
 * driver is kept only while the key set, if there is one, knows at least as many keys.
 */
#include <algorithm>

#include "kyr/cursor/bookmark_set.h"
#include "kyr/cursor/cursor.h"
#include "kyr/cursor/key_set.h"
#include "kyr/cursor/row_cache.h"
#include "kyr/cursor/value_set.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/table.h"
#include "kyr/platform/sql/parse_node.h"

namespace kyr {
namespace {

/// Holds one reference to a tree object for a scope.
class ObjectReference {
 public:
  // A null object is allowed and makes the guard do nothing, so a caller can take the reference
  // first and test the pointer afterwards, as OpenBulk() does.
  explicit ObjectReference(KyrObj* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ObjectReference(const ObjectReference&) = delete;
  ObjectReference& operator=(const ObjectReference&) = delete;
  ~ObjectReference() {
    if (object_) object_->ReleaseRef();
  }

 private:
  KyrObj* object_;
};

}  // namespace

String KyrCursor::TableStatement(const String& table) {
  String statement = "Select * FROM " + GetConnection()->QuoteTableName(table);
  // A condition that is never true still yields the table's columns, which is all an append-only
  // cursor needs, but none of its rows.
  if (options_.Has(CursorOption::AppendOnly)) statement += " WHERE 0 = 1 ";
  return statement;
}

bool KyrCursor::Prepare(const String& text, bool table) {
  // Tested before the statement is built, because TableStatement() quotes the name through the
  // connection without a check of its own.
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  statement_ = table ? TableStatement(text) : text;
  return Answer(Prepare());
}

bool KyrCursor::Prepare() {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  // There is no return between this call and the one for endHook, so the two stay paired whether
  // or not the preparation succeeds.
  CallHook(&KyrEnvironment::beginHook);
  DropParseTree();
  // What a preparation described belongs to its statement, not to the one prepared now. Columns
  // that a caller set up on a cursor that holds no preparation are kept.
  if (IsPrepared()) {
    parameterColumns_ = GetConnection()->CreateColumns();
    resultColumns_ = GetConnection()->CreateColumns();
    fetchRow_ = nullptr;
    currentRow_ = nullptr;
  }
  const bool prepared = PrepareImpl();
  state_.Set(CursorState::Prepared, prepared);
  // A row made for an earlier statement may have a different number of parameters.
  if (prepared && parameterColumns_ &&
      (!parameterRow_ || parameterRow_->size() != parameterColumns_->Count()))
    parameterRow_ = new ODbRow(*parameterColumns_, true);
  CallHook(&KyrEnvironment::endHook);
  return Answer(prepared);
}

bool KyrCursor::Open(const String& text, bool table, KyrCursorType type, std::uint16_t options) {
  qev::OGuard guard(mutex_);
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  // Stricter than the overloads without text: those reopen a prepared cursor, while this one would
  // replace the statement that the preparation belongs to.
  if (CountsAsOpen() || IsPrepared()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  // The test of the status further down must see only what the steps from here on report, not a
  // failure left by an earlier call.
  Status().SetCode(KyrStatusCode::Success);
  if (type != kKeep) type_ = type;
  if (options != kKeep) SetOptions(CursorOptions::FromBits(options));
  if (!table) {
    statement_ = text;
  } else {
    statement_ = TableStatement(text);
    // The result of OpenBulk() is not looked at here; a failure arrives through the status tested
    // below.
    if (IsInsertOnly() && connection->IsCapable(KyrCapability::BulkInsert)) OpenBulk(text, type);
  }
  if (!Status().IsSuccess()) return Answer(false);
  // The stored values are passed, so the next overload finds both equal to its own and hands kKeep
  // on to OpenImpl().
  return Answer(Open(type_, options_.ToBits()));
}

bool KyrCursor::OpenBulk(const String& tableName, KyrCursorType type) {
  KyrConnection* connection = GetConnection();
  KyrTable* table = connection->OpenTable(tableName);
  // Takes a reference of its own before any of the early returns, so the table lives until this
  // function ends, whichever way it leaves.
  ObjectReference hold(table);
  // Without this option Translate() stops before it parses the statement.
  options_.Set(CursorOption::Translate);
  if (!table) {
    Status() = connection->Status();
    return false;
  }
  if (!table->GetPrivileges().Has(TablePrivilege::Insert)) {
    Status().Set(KyrStatusCode::Error, sqlstate::kNotCapable, KyrResId(KyrMessage::CannotEditRows),
                 0, {});
    return false;
  }
  if (!OpenImpl(type, options_.ToBits()) || !OnOpen()) return false;
  // The result only described the table: what remains is an INSERT with a parameter per
  // writable column, prepared once and executed per row.
  const ODbRef<KyrColumns> columns = resultColumns_;
  // The local reference keeps the column list alive whatever Close() does to the member; the list
  // is put back before the INSERT is built.
  Close();
  resultColumns_ = columns;
  statement_ = BuildBulkSQL(tableName);
  if (!PrepareImpl()) return false;
  privileges_ = CursorPrivilege::Insert;
  // Bulk sends the open that follows into the branch that skips OpenImpl(), and Prepared keeps it
  // from being refused as out of sequence.
  state_.Set({CursorState::Bulk, CursorState::Prepared});
  return true;
}

bool KyrCursor::Open(KyrCursorType type, std::uint16_t options) {
  // A prepared cursor opened again must not be read by the counting of its last result, which
  // would otherwise see the fields change under it.
  if (keySet_ && (IsPrepared() || !CountsAsOpen())) keySet_->prepareDelete();
  // Only a real change is passed on. If the stored type equals the one given, OpenImpl() receives
  // kKeep; a different one is stored and passed.
  KyrCursorType typePassed = kKeep;
  if (type != kKeep && type != type_) typePassed = type_ = type;
  std::uint16_t optionsPassed = kKeep;
  if (options != kKeep && options != options_.ToBits()) {
    optionsPassed = options;
    SetOptions(CursorOptions::FromBits(options));
  }
  if (options_.Has(CursorOption::AppendOnly) && !IsBulk()) {
    // The flag protects the caller's limit across reopens. With a limit of 500, the first open
    // saves 500 and sets 1; a second open finds the flag set and does not save that 1 over the
    // 500.
    if (!rowsLimitedForAppend_) callersMaxRows_ = maxRows_;
    rowsLimitedForAppend_ = true;
    maxRows_ = 1;
  }
  return Answer(Open(true, typePassed, optionsPassed));
}

bool KyrCursor::Open(bool notify, KyrCursorType type, std::uint16_t options) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  // A prepared cursor may be executed again while it is open; an unprepared one has to be closed
  // first.
  if (!IsPrepared() && CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  // Stops the counting timer and thread before the count and rows they work on are reset. A second
  // call finds nothing left to stop and does no harm.
  if (keySet_) keySet_->prepareDelete();
  Status().SetCode(KyrStatusCode::Success);
  if (notify) {
    CallHook(&KyrEnvironment::beginHook);
    CallHook(&KyrEnvironment::progressHook);
  }
  SetRowCountField(0);
  SetCountFinal(false);
  if (!resultColumns_) resultColumns_ = connection->CreateColumns();
  bool result;
  // A bulk cursor has nothing to read: it stands at the end with a final count of zero, and its
  // only privilege is to insert.
  if (IsBulk()) {
    position_ = 0;
    SetBOF(false);
    SetEOF(true);
    mode_ = NoRow;
    SetCountFinal(true);
    SetOpenBit(true);
    state_.Set(CursorState::Prepared);
    privileges_ = CursorPrivilege::Insert;
    InitResultRow();
    result = true;
  } else {
    privileges_ = CursorPrivilege::Read;
    const bool executed = OpenImpl(type, options);
    // A prepared cursor goes on after a failed execution, so that OnOpen() can still set it up
    // unless the status is an error or a cancel; it is marked closed again at the end.
    if (!executed && !IsPrepared()) {
      CallHook(&KyrEnvironment::endHook);
      return Answer(false);
    }
    // OnOpen() ends by setting the status to success, so the outcome of the execution is kept here
    // to be put back.
    const KyrStatus afterExecution = Status();
    SetOpenBit(OnOpen());
    if (CountsAsOpen()) CountWithTheKeys();
    // Settled before the first move, so an empty result does not turn this value to false.
    result = executed && CountsAsOpen();
    if (CountsAsOpen()) {
      // Entry 0 of a column list is not a result column, so a count of 2 means one real column.
      const bool hasColumns = resultColumns_ && resultColumns_->Count() >= 2;
      const bool appendOnly = options_.Has(CursorOption::AppendOnly);
      KyrCursorMode mode = NoRow;
      if (!options_.Has(CursorOption::NoFirstMove)) {
        if (!hasColumns) {
          StandAtEnd();
        } else if (appendOnly) {
          // Calls MoveImpl() directly with a local mode, so the cursor's own mode is not handed to
          // this one read; StandAtEnd() then sets the final state.
          MoveImpl(KyrCursorPosition::Next, 1, mode);
          StandAtEnd();
        } else {
          Move(KyrCursorPosition::Next, 1);
        }
      } else if (hasColumns && appendOnly) {
        MoveImpl(KyrCursorPosition::Next, 1, mode);
        // Even after the read the cursor is put before the first row, with a final count of zero,
        // because the caller asked for no first move.
        position_ = -1;
        SetBOF(true);
        SetEOF(false);
        mode_ = NoRow;
        SetCountFinal(true);
        SetRowCountField(0);
      }
    }
    if (!executed) {
      SetOpenBit(false);
      Status() = afterExecution;
    }
  }
  CallHook(&KyrEnvironment::endHook);
  return Answer(result);
}

void KyrCursor::CountWithTheKeys() {
  // A final count means that every row is known by its key: the moves rely on it. A count the
  // driver knew before the key set read its rows is one the key set reaches by reading.
  if (!IsRowCountFinal() || KnowsEveryKey(GetRowCount())) return;
  // With 100 rows promised by the driver and no key read yet, the count drops to 0 and grows again
  // as keys are read. The final mark must go first, since startCounting() returns at once while it
  // is set.
  SetCountFinal(false);
  SetRowCountField(static_cast<std::int32_t>(keySet_->count()));
  keySet_->startCounting();
}

bool KyrCursor::KnowsEveryKey(std::int32_t rows) const {
  // A negative row count is treated as zero; cast directly, -1 would become 4294967295 and no key
  // set could satisfy it.
  return !keySet_ || keySet_->count() >= static_cast<std::uint32_t>(std::max(rows, 0));
}

// Runs no statement of its own: it goes straight to OnOpen(), so the result to be shown must
// already be in place.
bool KyrCursor::Open4Info() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  options_.Set({CursorOption::ReadOnly, CursorOption::ForwardOnly, CursorOption::Info});
  options_.Clear(CursorOption::AppendOnly);
  SetRowCountField(0);
  SetCountFinal(false);
  if (!resultColumns_) resultColumns_ = connection->CreateColumns();
  SetOpenBit(OnOpen());
  // An empty result opens as well as any other; its first move leaves status 12.
  bool empty = false;
  if (CountsAsOpen()) {
    CountWithTheKeys();
    if (resultColumns_->Count() >= 2 && !options_.Has(CursorOption::NoFirstMove)) {
      // Running out of data on the first move is remembered as an empty result, because the status
      // alone would make the answer below false.
      empty = !Move(KyrCursorPosition::Next, 1) && Status().GetCode() == KyrStatusCode::NoData;
    } else {
      StandAtEnd();
    }
  }
  return Answer(CountsAsOpen() && (empty || Status().IsSuccess()));
}

void KyrCursor::StandAtEnd() {
  // Position 0 together with the end mark stands for an empty result, which OKeySet::insertRow()
  // tests for; before the first row the position is -1.
  position_ = 0;
  SetBOF(false);
  SetEOF(true);
  mode_ = NoRow;
  SetCountFinal(true);
}

bool KyrCursor::OnOpen() {
  if (Status().GetCode() == KyrStatusCode::Error || Status().GetCode() == KyrStatusCode::Cancelled)
    return false;
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  position_ = -1;
  SetBOF(true);
  SetEOF(false);
  mode_ = NoRow;
  SetOpenBit(true);
  DropKeySet();
  InitResultRow();
  const bool hasColumns = resultColumns_->Count() >= 2;
  if (hasColumns) {
    // The cache has to exist before ChooseKeySet() runs, because the constructor of a key set
    // starts counting, and counting does not start without a cache. A cache size of 0 therefore
    // means no background counting.
    rowCache_.reset();
    if (cacheSize_ != 0) rowCache_ = std::make_unique<ORowCache>(*this, cacheSize_, true);
    NameResultColumns();
  }
  if (hasColumns &&
      (state_.Has(CursorState::HadKeySet) || !options_.Has(CursorOption::ForwardOnly)))
    ChooseKeySet();
  if (!options_.Has(CursorOption::ReadOnly) &&
      (keySet_ || !options_.Has(CursorOption::ForwardOnly) || IsInsertOnly()))
    SetUpdatable(true);
  // A failed walk in NameResultColumns() leaves its status behind; it does not fail the open.
  Status().SetCode(KyrStatusCode::Success);
  return true;
}

void KyrCursor::NameResultColumns() {
  // An existing iterator means this tree was already walked, so the names are not merged a second
  // time.
  if (!parseTree_ || treeIterator_) return;
  treeIterator_ = std::make_unique<KyrSqlParseTreeIterator>(GetConnection(), parseTree_.get());
  treeIterator_->TraverseAll();
  if (!treeIterator_->Status().IsSuccess()) Status() = treeIterator_->Status();
  // A condition too complex for the walk does not make the select columns wrong: what they say
  // of real names and expressions holds once their own walk succeeded.
  const KyrColumns* select = treeIterator_->GetSelectColumns();
  if (!treeIterator_->SelectColumnsNamed() || !select) return;
  constexpr ColumnFlags kTaken{ColumnFlag::Nullable, ColumnFlag::Hidden};
  // The two lists are paired by position from entry 1, and the shorter one sets the limit: extra
  // columns on either side stay as they are.
  for (std::uint16_t i = 1; i < resultColumns_->Count() && i < select->Count(); ++i) {
    KyrColumn& result = *resultColumns_->at(i);
    KyrColumn& source = *select->at(i);
    result.realName = source.realName;
    if (source.origin.computed) {
      result.origin.computed = true;
      result.flags.Clear(ColumnFlag::Writable);
    }
    result.flags.Set(source.flags & kTaken);
    // Copied back after the merge, so the select list and the result carry the same flags.
    source.flags = result.flags;
  }
}

String KyrCursor::SingleTableName() const {
  const KyrConnection* connection = GetConnection();
  if (!treeIterator_ || !connection ||
      treeIterator_->GetStatementType() != KyrStatementKind::Select ||
      treeIterator_->GetTableRanges().Count() != 1)
    return {};
  KyrTable* table = treeIterator_->GetTableRanges().GetTable(0);
  return table ? const_cast<KyrConnection*>(connection)->QuoteTableName(table->GetFullName())
               : String();
}

void KyrCursor::ChooseKeySet() {
  // The value set below turns on ForwardOnly, which would make OnOpen() skip the key set next
  // time; this bit records that one is wanted all the same.
  state_.Set(CursorState::HadKeySet);
  DropKeySet();
  const KyrConnection* connection = GetConnection();
  // False only when the connection can write and the cursor itself cannot update; the value set is
  // used then.
  const bool writesThroughDriver = !(connection->IsCapable(KyrCapability::Writable) &&
                                     !IsCapable(KyrCursorCapability::Updatable));
  std::unique_ptr<OKeySet> keySet;
  if (IsCapable(KyrCursorCapability::BookmarksInUse) && writesThroughDriver &&
      state_.Has(CursorState::BookmarksAllowed)) {
    keySet = std::make_unique<OBookmarkSet>(*this);
  } else {
    options_.Set(CursorOption::ForwardOnly);
    keySet = std::make_unique<OValueSet>(*this);
  }
  // The set is fully built before the guard is taken, so the guard is held just while the pointer
  // is exchanged.
  qev::OGuard guard(cancelGuard_);
  keySet_ = std::move(keySet);
}

}  // namespace kyr
