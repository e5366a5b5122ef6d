#include "kyr/cursor/cursor.h"

#include "kyr/cursor/key_set.h"
#include "kyr/cursor/row_cache.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/sql/parse_node.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrCursor)

KyrCursor::KyrCursor(KyrConnection* connection, KyrCursorType type, std::uint16_t options)
    : KyrObj(connection), type_(type) {
  SetOptions(CursorOptions::FromBits(options));
  if (connection) {
    resultColumns_ = connection->CreateColumns();
    parameterColumns_ = connection->CreateColumns();
  }
}

KyrCursor::~KyrCursor() {
  DropKeySet();
  rowCache_.reset();
  DropParseTree();
}

void KyrCursor::QueryDelete() {
  // The driver is still whole here; once destruction starts, a counting thread must not reach it.
  if (keySet_) keySet_->prepareDelete();
  KyrObj::QueryDelete();
}

KyrConnection* KyrCursor::GetConnection() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrConnection::StaticType()) ? static_cast<KyrConnection*>(parent)
                                                            : nullptr;
}

void KyrCursor::SetOptions(CursorOptions options) {
  if (options.Has(CursorOption::ReadOnly)) options.Clear(CursorOption::AppendOnly);
  options_ = options;
}

void KyrCursor::CallHook(const Link KyrEnvironment::*hook) {
  const KyrConnection* connection = GetConnection();
  if (const KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr)
    (environment->*hook).Call(static_cast<KyrObj*>(this));
}

bool KyrCursor::IsInsertOnly() const {
  return options_.Has(CursorOption::AppendOnly) && !options_.Has(CursorOption::NoFirstMove);
}

void KyrCursor::DropParseTree() {
  treeIterator_.reset();
  parameterNodes_.clear();
  parseTree_.reset();
}

void KyrCursor::SetParseTree(std::unique_ptr<KyrSqlParseNode> tree) {
  DropParseTree();
  parseTree_ = std::move(tree);
}

void KyrCursor::DropKeySet() {
  if (!keySet_) return;
  keySet_->prepareDelete();
  std::unique_ptr<OKeySet> keySet;
  {
    qev::OGuard guard(cancelGuard_);
    keySet = std::move(keySet_);
  }
}

void KyrCursor::Close() {
  qev::OGuard guard(mutex_);
  DropKeySet();
  {
    qev::OGuard cancelGuard(cancelGuard_);
    CloseImpl();
  }
  rowCache_.reset();
  DropParseTree();
  currentRow_ = nullptr;
  parameterRow_ = nullptr;
  savedRow_ = nullptr;
  fetchRow_ = nullptr;
  KyrConnection* connection = GetConnection();
  if (connection && connection->CountsAsOpen()) {
    resultColumns_ = connection->CreateColumns();
    parameterColumns_ = connection->CreateColumns();
  } else {
    resultColumns_ = nullptr;
    parameterColumns_ = nullptr;
  }
  statement_.clear();
  parameterText_.clear();
  SetRowCountField(0);
  position_ = kUnknownPosition;
  SetCountFinal(false);
  SetOpenBit(false);
  state_.Clear({CursorState::Prepared, CursorState::Bulk});
  state_.Set({CursorState::BeforeFirst, CursorState::AfterLast, CursorState::BookmarksAllowed});
  privileges_ = CursorPrivilege::Read;
  mode_ = savedMode_ = NoRow;
  if (rowsLimitedForAppend_) {
    maxRows_ = callersMaxRows_;
    rowsLimitedForAppend_ = false;
  }
  Status().SetCode(KyrStatusCode::Success);
}

bool KyrCursor::Compare(const KyrObj& other) const {
  return other.IsA(KyrCursor::StaticType()) &&
         static_cast<const KyrCursor&>(other).statement_ == statement_;
}

bool KyrCursor::Refresh() { return Answer(Move(KyrCursorPosition::Relative, 0)); }

void KyrCursor::SetCacheSize(std::uint16_t size) {
  qev::OGuard guard(mutex_);
  if (size <= kNoCacheLimit || IsInsertOnly()) size = 0;
  if (size == cacheSize_) return;
  const bool open = CountsAsOpen();
  // Handing the cache over moves the source back onto the current row, which a forward-only
  // result without key set cannot do: the rows read ahead would be lost.
  if (open && rowCache_ && options_.Has(CursorOption::ForwardOnly) && !keySet_ &&
      position_ != kUnknownPosition && rowCache_->readAhead())
    return;
  // An edit or append in progress outlives the change: the rows change hands, the caller's
  // values and their marks stay.
  const KyrCursorMode pending = mode_;
  const bool changing = open && (pending == Appending || pending == Editing) && currentRow_;
  const ODbRef<ODbRow> appended = changing && pending == Appending ? currentRow_ : nullptr;
  const ODbRef<ODbRow> edited = changing ? new ODbRow(*currentRow_) : nullptr;
  if (rowCache_ && open) {
    // Counting serves the cache; without one it would only compete for the driver.
    if (keySet_) keySet_->prepareDelete();
    if (position_ != kUnknownPosition) rowCache_->handOver();
    rowCache_.reset();
  }
  if (open) {
    if (size > 0) rowCache_ = std::make_unique<ORowCache>(*this, size, false);
    cacheSize_ = rowCache_ ? size : 0;
  } else {
    cacheSize_ = size;
  }
  if (changing) {
    if (appended) {
      currentRow_ = appended;
    } else {
      if (!rowCache_) currentRow_ = fetchRow_;
      *currentRow_ = *edited;
    }
    mode_ = pending;
  }
  if (rowCache_ && keySet_) keySet_->startCounting();
}

void KyrCursor::StandBeforeFirst() {
  if (!keySet_) return;
  keySet_->standBeforeFirst();
  position_ = -1;
  SetBOF(true);
  SetEOF(false);
}

void KyrCursor::StandAfterLast() {
  if (!keySet_ || !IsRowCountFinal()) return;
  keySet_->standAfterLast();
  position_ = std::max(GetRowCount(), 0);
  SetBOF(false);
  SetEOF(true);
}

void KyrCursor::InitResultRow() {
  if (!fetchRow_) {
    fetchRow_ = new ODbRow(*resultColumns_, true);
  } else {
    fetchRow_->reset();
  }
  currentRow_ = fetchRow_;
}

void KyrCursor::SaveStatus() {
  // Without a current row (a failed move with a cache) there is no row to go back to, but the
  // mode still is: an earlier save must not come back in its place.
  savedMode_ = mode_;
  savedRow_ = nullptr;
  if (!currentRow_) return;
  currentRow_->setModified(false);
  savedRow_ = new ODbRow(*currentRow_);
}

void KyrCursor::RestoreStatus() {
  mode_ = savedMode_;
  if (savedRow_ && currentRow_) *currentRow_ = *savedRow_;
}

// Cancelling.

void KyrCursor::Cancel() {
  KyrCancelable::Cancel();
  if (OpenSections() == 0) return;
  // The operation may end meanwhile and the cursor close: the guard keeps the statement whole.
  qev::OGuard guard(cancelGuard_);
  CancelExecution();
  if (keySet_ && keySet_->OpenSections() > 0) keySet_->Cancel();
}

bool KyrCursor::WasCanceled(bool onlyInSection) {
  if (returning_.load() > 0) return false;
  if (KyrCancelable::WasCanceled(onlyInSection)) return true;
  return keySet_ && keySet_->WasCanceled(onlyInSection);
}

bool KyrCursor::EndCancelable() {
  if (!KyrCancelable::EndCancelable()) return false;
  // The status is the cursor's: the counting thread reads it under the cursor's mutex.
  qev::OGuard guard(mutex_);
  Status().Set(KyrStatusCode::Cancelled);
  return true;
}

// The driver contract's defaults.

bool KyrCursor::MoveImpl(const XaqAny&, KyrCursorMode& mode, bool) {
  mode = NoRow;
  return false;
}

bool KyrCursor::DetermineRowCountImpl(std::int32_t&) { return false; }

bool KyrCursor::SetUpdatableImpl(bool on) {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  if (!IsCapable(KyrCursorCapability::Updatable)) {
    Status().Set(KyrStatusCode::Error, sqlstate::kNotCapable, KyrResId(KyrMessage::CannotEditRows),
                 0, {});
  } else {
    privileges_ = on ? CursorPrivileges{CursorPrivilege::Read, CursorPrivilege::Insert,
                                        CursorPrivilege::Update, CursorPrivilege::Delete}
                     : CursorPrivileges{CursorPrivilege::Read};
  }
  return Status().IsSuccess();
}

}  // namespace kyr
