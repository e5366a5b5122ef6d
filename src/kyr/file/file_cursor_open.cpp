#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/file/file_column.h"
#include "kyr/file/file_connection.h"
#include "kyr/file/file_cursor.h"
#include "kyr/file/file_index.h"

namespace kyr {
namespace {

/// Rows between two calls of the progress hook.
constexpr std::uint32_t kProgressInterval = 1000;

/// The bytes by which DISTINCT tells two values apart: equal for equal values, NULLs equal.
void AppendKey(std::string& key, const ODbVariant* value) {
  if (!value || value->isNull()) {
    key += 'N';
    return;
  }
  const XaqAny& content = value->getValue();
  switch (content.getTypeClass()) {
    case TypeClass::Double: {
      double number = content.getDouble();
      if (number == 0) number = 0;  // -0 and 0 are one value
      key += 'D';
      key.append(reinterpret_cast<const char*>(&number), sizeof number);
      return;
    }
    case TypeClass::String: {
      const wum::OUString& text = content.getString();
      const std::uint64_t length = text.size();
      key += 'S';
      key.append(reinterpret_cast<const char*>(&length), sizeof length);
      key.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
      return;
    }
    case TypeClass::Sequence: {
      // Bytes (a long or binary memo) have no text, and are told apart as they are.
      const ByteSequence bytes = value->toBytes();
      const std::uint64_t length = bytes.getLen();
      key += 'B';
      key.append(reinterpret_cast<const char*>(&length), sizeof length);
      key.append(reinterpret_cast<const char*>(bytes.getConstArray()), bytes.getLen());
      return;
    }
    default: {
      const wum::OUString text = value->toString();
      const std::uint64_t length = text.size();
      key += 'O';
      key.append(reinterpret_cast<const char*>(&length), sizeof length);
      key.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    }
  }
}

}  // namespace

bool KyrFILECursor::OpenImpl(KyrCursorType, std::uint16_t) {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  if (!IsPrepared() && !PrepareImpl()) return false;
  if (!table_) {
    Status().SetSequenceError();
    return false;
  }
  if (!CountsAsOpen()) {
    DescribeResult();
    if (!Status().IsSuccess()) return false;
    InitResultRow();
  }
  if (GetResultColumns() && GetResultColumns()->Count() > 1) Bind();

  // Parameters first: the index walks of the pre-filter read their values.
  ODbRef<ODbRow> parameters = IsPrepared() ? GetParameterRow() : nullptr;
  KyrColumns* parameterColumns = GetParameterColumns();
  if (parameterColumns && (!parameters || parameters->size() < parameterColumns->Count()))
    parameters = new ODbRow(*parameterColumns, true);
  if (parameters) {
    if (assignRow_) assignRow_->TakeParameters(*parameters);
    analyzer_.BindParameterRow(parameters);
  }

  result_.reset();
  preFilter_.reset();
  aheadBegin_ = aheadEnd_ = 0;
  aheadNext_ = 0;
  lastRead_ = SIZE_MAX;
  if (!conditionRow_) {
    // A change needs the whole old record: the table keeps its indexes from it.
    const bool whole =
        kind_ == KyrFileStatementKind::Update || kind_ == KyrFileStatementKind::Delete;
    conditionRow_ = new ODbRow(*tableColumns_, whole);
    if (!whole) (*conditionRow_)[0] = new ODbVariant();
  }
  // Bound and asked anew at every execution: the index answers depend on the parameters.
  preFilter_ = analyzer_.BindResultRow(conditionRow_);
  // Built anew with the binding: a column that the index answered is left out of it.
  recordTest_.reset();
  if (const auto terms = LiteralConjunction(analyzer_.GetCodeList()))
    recordTest_ = table_->CreateRecordTest(*terms, *conditionRow_);
  tablePosition_ = 0;
  resultPosition_ = -1;
  affectedRows_ = -1;
  resumeCount_ = 0;

  // Executing may take long: it runs in a cancelable section, the caller's or its own.
  const bool ownSection = OpenSections() == 0;
  if (ownSection) BeginCancelable();
  {
    const auto lock = table_->Lock();
    tableRowCount_ = table_->GetRowCount();
    Execute();
  }
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
  tablePosition_ = 0;
  if (ownSection) EndCancelable();
  return Status().IsSuccess();
}

void KyrFILECursor::Execute() {
  if (kind_ == KyrFileStatementKind::Select)
    for (std::size_t k = 0; k < kMaxSortKeys && orderBy_[k] != kNoColumn; ++k)
      if (!(*conditionRow_)[orderBy_[k]]) (*conditionRow_)[orderBy_[k]] = new ODbVariant();
  // A condition row that holds no value, as for a scan without condition, needs no decoding.
  conditionDecodes_ = false;
  for (std::size_t i = 1; i < conditionRow_->size(); ++i)
    conditionDecodes_ = conditionDecodes_ || (*conditionRow_)[i];
  switch (kind_) {
    case KyrFileStatementKind::Select:
      return ExecuteSelect();
    case KyrFileStatementKind::Count:
    case KyrFileStatementKind::Update:
    case KyrFileStatementKind::Delete:
      return ExecuteCount();
    case KyrFileStatementKind::Insert:
      return ExecuteInsert();
    case KyrFileStatementKind::None:
      return;
  }
}

void KyrFILECursor::ExecuteSelect() {
  if (HasOrderBy()) {
    if (!WalkIndexInOrder()) SortRows();
  } else if (distinct_) {
    result_ = std::make_unique<KyrFILESet>();
    Scan();
    result_->SetComplete(true);
  } else {
    // Rows are found as the cursor moves.
    result_ = std::make_unique<KyrFILESet>();
    return;
  }
  if (Status().IsError() || Status().GetCode() == KyrStatusCode::Cancelled) return;
  if (distinct_) RemoveDuplicates();
  if (result_ && result_->IsComplete()) SetRowCount(static_cast<std::uint32_t>(result_->Count()));
}

bool KyrFILECursor::WalkIndexInOrder() {
  // An index walked backwards would give rows of equal keys in descending record order, while
  // the sort keeps them in record order; the answer must not depend on the index.
  if (!analyzer_.GetCodeList().empty() || orderBy_[1] != kNoColumn || !ascending_[0]) return false;
  const auto* column = dynamic_cast<const KyrFILEColumn*>(tableColumns_->at(orderBy_[0]));
  KyrFILEIndex* index = column ? column->GetIndex() : nullptr;
  if (!index) return false;
  const std::unique_ptr<KyrTermIterator> walk = index->CreateIterator(nullptr, nullptr);
  if (!walk || !walk->IsUsable()) return false;
  auto set = std::make_unique<KyrFILESet>();
  for (std::uint32_t row = walk->First(); row != KyrTermIterator::kEnd; row = walk->Next())
    set->Append(row);
  // A walk that broke off knows only part of the rows: the sort finds them all.
  if (!walk->IsUsable()) return false;
  set->SetComplete(true);
  result_ = std::move(set);
  return true;
}

void KyrFILECursor::SortRows() {
  std::array<KyrKeyType, kMaxSortKeys> types{};
  for (std::size_t k = 0; k < kMaxSortKeys && orderBy_[k] != kNoColumn; ++k)
    types[k] = KeyTypeOf(tableColumns_->at(orderBy_[k])->type);
  sort_ = std::make_unique<KyrFILESortIndex>(types, ascending_);
  Scan();
  if (!Status().IsError() && Status().GetCode() != KyrStatusCode::Cancelled)
    result_ = sort_->CreateKeySet();
  preFilter_.reset();
  sort_.reset();
}

void KyrFILECursor::RemoveDuplicates() {
  // One pass that remembers the selected values of every row kept: the first of each group of
  // equal rows, in result order, stays.
  std::unordered_set<std::string> seen;
  auto kept = std::make_unique<KyrFILESet>();
  kept->Reserve(result_->Count());
  std::string key;
  for (std::size_t i = 0; i < result_->Count(); ++i) {
    ExecuteRow(KyrFileCursorPosition::Bookmark, result_->At(i), false, true);
    if (!Status().IsSuccess()) return;
    key.clear();
    for (std::size_t c = 1; c < resultToTable_.size(); ++c) {
      const std::uint16_t position = resultToTable_[c];
      AppendKey(key, position < tableRow_->size() ? (*tableRow_)[position].get() : nullptr);
    }
    if (seen.insert(key).second) kept->Append(result_->At(i));
  }
  kept->SetComplete(true);
  result_ = std::move(kept);
}

void KyrFILECursor::ExecuteCount() {
  affectedRows_ = 0;
  // A statement that changes rows changes all it should or, when it fails, none.
  const bool changes = kind_ != KyrFileStatementKind::Count;
  table_->Status().SetCode(KyrStatusCode::Success);
  if (changes && !table_->BeginChanges()) {
    CopyTableStatus();
  } else {
    try {
      Scan();
    } catch (...) {
      if (changes) table_->FinishChanges(false);
      throw;
    }
    if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
    if (changes) {
      // Changes that could not be kept are taken back like those of a statement that failed,
      // and the table says why.
      if (Status().IsSuccess() && !table_->FinishChanges(true)) CopyTableStatus();
      if (!Status().IsSuccess()) {
        if (table_->FinishChanges(false))
          affectedRows_ = 0;
        else
          ReportChangesKept();
      }
    }
  }
  preFilter_.reset();
  SetRowCount(1);
  // The status tells how many rows qualified or changed, also when a failure stopped the work:
  // none changed when they all went back.
  Status().SetRowCount(affectedRows_);
}

void KyrFILECursor::ReportChangesKept() {
  // A cancel has no message of its own to tell why the statement stopped.
  const String cause = Status().GetCode() == KyrStatusCode::Cancelled
                           ? String(KyrResId(KyrMessage::StatementCancelled))
                           : Status().GetMessage();
  const KyrStatus& undone = table_->Status();
  String message = KyrResId(KyrMessage::ChangesNotPutBack);
  SearchAndReplace(message, "$cause$", cause);
  SearchAndReplace(message, "$reason$", undone.GetMessage());
  Status().Set(KyrStatusCode::Error, undone.GetSQLState(), message, undone.GetNativeError(),
               undone.GetContext());
}

void KyrFILECursor::ExecuteInsert() {
  table_->Status().SetCode(KyrStatusCode::Success);
  if (!table_->InsertRow(ODbRef<ODbRow>(assignRow_.get()), true)) {
    CopyTableStatus();
    return;
  }
  affectedRows_ = 1;
  SetRowCount(1);
  Status().SetRowCount(affectedRows_);
}

void KyrFILECursor::Scan() {
  std::uint32_t counter = 0;
  const bool counting = affectedRows_ >= 0;
  if (preFilter_) {
    // Each candidate once, each one counted when it qualifies.
    for (std::size_t i = 0; i < preFilter_->Count(); ++i) {
      ReportProgress(counter);
      preFilter_->SetWalkIndex(i + 1);
      ExecuteRow(KyrFileCursorPosition::Bookmark, preFilter_->At(i), true, true);
      if (Status().IsSuccess()) {
        if (counting) ++affectedRows_;
      } else if (Status().GetCode() == KyrStatusCode::NoData) {
        Status().SetCode(KyrStatusCode::Success);
      } else {
        return;
      }
    }
    Status().Set(KyrStatusCode::NoData);
    return;
  }
  while (Status().IsSuccess()) {
    ReportProgress(counter);
    ExecuteRow(KyrFileCursorPosition::Next, 1, true, true);
    if (Status().IsSuccess() && counting) ++affectedRows_;
  }
}

void KyrFILECursor::ReportProgress(std::uint32_t& counter) {
  if (counter++ <= kProgressInterval) return;
  counter = 0;
  if (KyrConnection* connection = GetConnection())
    if (KyrEnvironment* environment = connection->GetEnvironment())
      environment->progressHook.Call(this);
}

void KyrFILECursor::ExecuteRow(KyrFileCursorPosition position, std::int64_t offset, bool evaluate,
                               bool withValues) {
  if (!GetConnection()) return Status().SetConnectionLost();
  Status().SetCode(KyrStatusCode::Success);
  std::uint32_t counter = 0;
  for (;;) {
    if (counter != 0) OpenDeferredSection();
    if (WasCanceled(true)) return Status().Set(KyrStatusCode::Cancelled);
    ReportProgress(counter);
    if (position == KyrFileCursorPosition::Next && tableRowCount_ >= 0 &&
        tablePosition_ == static_cast<KyrRowPosition>(tableRowCount_))
      return Status().Set(KyrStatusCode::NoData);
    table_->Status().SetCode(KyrStatusCode::Success);
    if (!table_->SeekRow(position, offset, tablePosition_)) return CopyTableStatus();
    if (!evaluate) {
      if (!table_->FetchRow(*tableRow_, *tableColumns_, withValues)) return CopyTableStatus();
      return;
    }
    if (!recordTest_ || !recordTest_->Refuses()) {
      if (!table_->FetchRow(*conditionRow_, *tableColumns_, conditionDecodes_))
        return CopyTableStatus();
      if (Qualifies()) break;
      if (!Status().IsSuccess()) return;  // a value the condition could not read
    }
    switch (position) {
      case KyrFileCursorPosition::Bookmark:
        return Status().Set(KyrStatusCode::NoData);
      case KyrFileCursorPosition::Last:
      case KyrFileCursorPosition::Prior:
        position = KyrFileCursorPosition::Prior;
        offset = 1;
        break;
      case KyrFileCursorPosition::Relative:
        position = offset < 0 ? KyrFileCursorPosition::Prior : KyrFileCursorPosition::Next;
        offset = 1;
        break;
      default:
        position = KyrFileCursorPosition::Next;
        offset = 1;
        break;
    }
  }
  ApplyToRow(evaluate);
}

bool KyrFILECursor::Qualifies() {
  if (conditionRow_->isDeleted() && !showDeleted_) return false;
  return analyzer_.Evaluate();
}

void KyrFILECursor::ApplyToRow(bool evaluate) {
  switch (kind_) {
    case KyrFileStatementKind::Select:
      if (!evaluate) return;
      if (sort_) {
        if (!AddToSort())
          Status().Set(KyrStatusCode::Error, sqlstate::kNotCapable,
                       KyrResId(KyrMessage::SortCapacityExceeded), 0, {});
      } else if (result_) {
        result_->Append(GetRowPositionValue(*conditionRow_));
      }
      return;
    case KyrFileStatementKind::Update:
      table_->Status().SetCode(KyrStatusCode::Success);
      if (!table_->UpdateRow(ODbRef<ODbRow>(assignRow_.get()), conditionRow_.get()))
        CopyTableStatus();
      return;
    case KyrFileStatementKind::Delete:
      table_->Status().SetCode(KyrStatusCode::Success);
      if (!table_->DeleteRow()) CopyTableStatus();
      return;
    default:
      return;
  }
}

bool KyrFILECursor::AddToSort() {
  std::array<const ODbVariant*, kMaxSortKeys> values{};
  std::size_t keys = 0;
  for (; keys < kMaxSortKeys && orderBy_[keys] != kNoColumn; ++keys)
    values[keys] = (*conditionRow_)[orderBy_[keys]].get();
  return sort_->AddRow(GetRowPositionValue(*conditionRow_), std::span(values.data(), keys));
}

}  // namespace kyr
