#include "kyr/cursor/key_set.h"

#include <algorithm>
#include <thread>

#include "kyr/cursor/row_counter.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/thread/application.h"
#include "kyr/platform/thread/timer.h"

namespace kyr {
namespace {

using Position = KyrCursorPosition;

/// Whether a read stopped for a failure or a cancel, rather than at the end of the result.
bool Stopped(const KyrStatus& status) {
  return status.IsError() || status.GetCode() == KyrStatusCode::Cancelled;
}

/// How long the counting thread waits before it tries a busy mutex again.
constexpr std::chrono::milliseconds kRetryAfter{5};

/// Counting reads rows behind the caller's back: the cursor's status and fetch row are as they
/// were when it is done.
class CountingScope {
 public:
  CountingScope(KyrCursor& cursor, const ODbRef<ODbRow>& fetchRow)
      : cursor_(cursor),
        status_(cursor.Status()),
        fetchRow_(fetchRow),
        kept_(fetchRow ? new ODbRow(*fetchRow) : nullptr) {}
  CountingScope(const CountingScope&) = delete;
  CountingScope& operator=(const CountingScope&) = delete;
  ~CountingScope() {
    if (fetchRow_ && kept_) *fetchRow_ = *kept_;
    cursor_.Status() = status_;
  }

  /// Whether the driver failed while counting.
  bool Failed() const { return cursor_.Status().IsError(); }

 private:
  KyrCursor& cursor_;
  KyrStatus status_;
  ODbRef<ODbRow> fetchRow_;
  ODbRef<ODbRow> kept_;
};

/// Holds the cursor's mutex, taken with a try, for a scope.
class TriedLock {
 public:
  explicit TriedLock(qev::OMutex& mutex) : mutex_(mutex), held_(mutex.tryToAcquire()) {}
  TriedLock(const TriedLock&) = delete;
  TriedLock& operator=(const TriedLock&) = delete;
  ~TriedLock() {
    if (held_) mutex_.release();
  }
  bool Held() const { return held_; }

 private:
  qev::OMutex& mutex_;
  bool held_;
};

}  // namespace

OKeySet::OKeySet(KyrCursor& cursor)
    : cursor_(cursor),
      resultColumns_(cursor.resultColumns_),
      bufferRow_(new ODbRow(*cursor.resultColumns_, false)) {
  startCounting();
}

OKeySet::~OKeySet() { prepareDelete(); }

bool OKeySet::isUpdatable() const {
  return privileges_.HasAny(
      {CursorPrivilege::Insert, CursorPrivilege::Update, CursorPrivilege::Delete});
}

bool OKeySet::isCounting() const {
  std::lock_guard lock(countingMutex_);
  return counter_ && counter_->isRunning();
}

bool OKeySet::setUpdatable(bool on) {
  if (!on) {
    cursor_.privileges_ = CursorPrivilege::Read;
    return true;
  }
  if (notKeyable_ && isUpdatable())
    privileges_.Clear({CursorPrivilege::Insert, CursorPrivilege::Update, CursorPrivilege::Delete});
  cursor_.privileges_ = cursor_.privileges_ | privileges_;
  return isUpdatable();
}

// Counting.

void OKeySet::startCounting() {
  if (!cursor_.rowCache_ || cursor_.IsRowCountFinal()) return;
  std::lock_guard lock(countingMutex_);
  if (counter_ && !counter_->isRunning()) {
    counter_->join();
    counter_.reset();
  }
  if (cursor_.state_.Has(CursorState::BackgroundCounting)) {
    if (counter_ || timer_) return;
    timer_ = std::make_unique<Timer>();
    timer_->SetTimeoutHdl(Link(this, &LinkStubonTimeout));
    timer_->SetTimeout(kThreadDelay);
    timer_->Start();
  } else if (!timer_) {
    timer_ = std::make_unique<Timer>();
    timer_->SetTimeoutHdl(Link(this, &LinkStubonCount));
    timer_->SetTimeout(kTickInterval);
    timer_->Start();
  }
}

void OKeySet::prepareDelete() {
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(countingMutex_);
    timer = std::move(timer_);
  }
  // A tick that runs on the host's thread ends before its timer goes, and may have started
  // the thread; it takes the counting mutex, so the timer goes without it.
  timer.reset();
  std::unique_ptr<ORowCounter> counter;
  {
    std::lock_guard lock(countingMutex_);
    counter = std::move(counter_);
  }
  if (counter) {
    counter->terminate();
    counter->join();
  }
}

void OKeySet::pauseCounting() {
  std::lock_guard lock(countingMutex_);
  if (counter_ && counter_->isRunning()) counter_->sleep(kPause);
}

long OKeySet::LinkStubonTimeout(void* self, void* timer) {
  return static_cast<OKeySet*>(self)->onTimeout(timer);
}

long OKeySet::LinkStubonCount(void* self, void* timer) {
  return static_cast<OKeySet*>(self)->onCount(timer);
}

long OKeySet::onTimeout(void*) {
  std::lock_guard lock(countingMutex_);
  if (!cursor_.IsRowCountFinal() && !counter_) {
    counter_ = std::make_unique<ORowCounter>(*this);
    if (counter_->createSuspended()) {
      counter_->setPriority(qev::ThreadPriority::Lowest);
      counter_->resume();
    } else {
      counter_.reset();
    }
  }
  // The handler deletes its own timer; the platform allows it.
  timer_.reset();
  return 1;
}

bool OKeySet::ApplicationMutexTry() { return GetpApp()->GetFerroMutex().tryToAcquire(); }

void OKeySet::announce() { cursor_.rowCountLink_.Call(static_cast<KyrObj*>(&cursor_)); }

long OKeySet::onCount(void*) {
  const std::uint32_t quota = GetpApp()->AnyInput(static_cast<std::uint16_t>(InputKind::Any))
                                  ? kRowsPerBusyTick
                                  : kRowsPerTick;
  // A busy cursor lets the tick pass: whoever holds its mutex may be deleting this timer, which
  // waits for the tick to end.
  TriedLock cursorLock(cursor_.mutex_);
  if (!cursorLock.Held()) {
    std::lock_guard lock(countingMutex_);
    if (timer_) timer_->Start();
    return 1;
  }
  bool notified = true;
  bool more = !cursor_.IsRowCountFinal();
  bool failed = false;
  std::uint32_t rows = 0;
  {
    CountingScope scope(cursor_, cursor_.fetchRow_);
    unBind();
    while (more && !cursor_.IsRowCountFinal() && rows < quota) {
      more = getNext(rows, true);
      if (more) {
        cursor_.AddToRowCount(1);
        notified = false;
      }
      failed = scope.Failed();
      if ((more && rows == quota - 1) || (!more && rows != 0)) {
        if (ApplicationMutexTry()) {
          notified = true;
          announce();
          GetpApp()->GetFerroMutex().release();
        }
      }
    }
    bind();
  }
  while (!notified) {
    if (ApplicationMutexTry()) {
      notified = true;
      announce();
      GetpApp()->GetFerroMutex().release();
    } else {
      std::this_thread::sleep_for(kRetryAfter);
    }
  }
  std::lock_guard lock(countingMutex_);
  // A failure ends the counting without making the count final; the next reading reports it.
  if (cursor_.IsRowCountFinal() || failed) {
    timer_.reset();
  } else if (timer_) {
    timer_->Start();
  }
  return 1;
}

void OKeySet::countInThread(ORowCounter& thread) {
  bool more = !cursor_.IsRowCountFinal();
  bool notified = true;
  std::uint32_t rows = 0;
  while (thread.schedule() && more && !cursor_.IsRowCountFinal()) {
    TriedLock lock(cursor_.mutex_);
    if (!lock.Held()) {
      thread.sleep(kRetryAfter);
      continue;
    }
    bool read;
    {
      CountingScope scope(cursor_, cursor_.fetchRow_);
      read = getNext(rows, true, true);
      if (read) {
        cursor_.AddToRowCount(1);
        notified = false;
      }
      more = read || !scope.Failed();
      if (!read) more = false;
    }
    // The link is called with the cursor's mutex still held: whatever the link asks of the
    // cursor then never waits for a thread that is joining this one while holding it.
    if ((read && rows >= kBatch) || (!read && rows != 0)) {
      if (ApplicationMutexTry()) {
        notified = true;
        announce();
        GetpApp()->GetFerroMutex().release();
      }
      rows = 0;
    }
  }
  while (thread.schedule() && !notified) {
    TriedLock lock(cursor_.mutex_);
    if (lock.Held() && ApplicationMutexTry()) {
      notified = true;
      announce();
      GetpApp()->GetFerroMutex().release();
    } else {
      thread.sleep(kRetryAfter);
    }
  }
}

// Reading keys.

bool OKeySet::getNext(std::uint32_t& rows, bool unbind) { return getNext(rows, unbind, false); }

bool OKeySet::getNext(std::uint32_t& rows, bool unbind, bool onThread) {
  const bool rebind = unbind && bound_;
  if (rebind) unBind();
  KyrCursor::KyrCursorMode mode = KyrCursor::OnRow;
  const bool read = fetchNext(mode);
  if (read) {
    ++rows;
    if (rows == kProgressAt) {
      const KyrConnection* connection = cursor_.GetConnection();
      const KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr;
      if (environment && (!onThread || ApplicationMutexTry())) {
        environment->progressHook.Call(static_cast<KyrObj*>(&cursor_));
        if (onThread) GetpApp()->GetFerroMutex().release();
      }
    }
  } else if (!Stopped(cursor_.Status())) {
    // A failure or a cancel is not the end of the result.
    cursor_.SetCountFinal(true);
  }
  if (rebind) bind();
  return read;
}

bool OKeySet::fillSet(std::uint32_t target) {
  const bool rebind = bound_;
  if (rebind) unBind();
  std::uint32_t rows = 0;
  position_ = static_cast<std::int32_t>(count()) - 1;
  BeginCancelable();
  bool read;
  for (;;) {
    read = getNext(rows, false);
    if (!read || target <= count() || WasCanceled(false)) break;
    ++position_;
    if (rows == kBatch) {
      cursor_.AddToRowCount(static_cast<std::int32_t>(rows));
      announce();
      rows = 0;
    }
  }
  if (rows != 0) {
    cursor_.AddToRowCount(static_cast<std::int32_t>(rows));
    announce();
  }
  ++position_;
  EndCancelable();
  if (rebind) bind();
  return read;
}

void OKeySet::determineRowCount() {
  if (cursor_.IsRowCountFinal()) return;
  prepareDelete();
  const bool rebind = bound_;
  if (rebind) unBind();
  std::uint32_t rows = 0;
  BeginCancelable();
  while (!cursor_.IsRowCountFinal() && !WasCanceled(false)) {
    const bool read = getNext(rows, false);
    if ((read && rows == kBatch) || (!read && rows != 0)) {
      cursor_.AddToRowCount(static_cast<std::int32_t>(rows));
      announce();
      rows = 0;
    }
    if (!read) break;
  }
  if (rows != 0) {
    cursor_.AddToRowCount(static_cast<std::int32_t>(rows));
    announce();
  }
  EndCancelable();
  if (rebind) bind();
}

// Seeking.

bool OKeySet::seek(KyrCursorPosition position, std::int32_t rows, KyrCursor::KyrCursorMode& mode,
                   bool data) {
  const std::int32_t before = position_;
  const auto size = static_cast<std::int32_t>(count());
  switch (position) {
    case Position::Next:
      ++position_;
      break;
    case Position::Prior:
      if (position_ >= 0) --position_;
      break;
    case Position::First:
      position_ = 0;
      break;
    case Position::Last:
      position_ = size - 1;
      break;
    case Position::Relative:
    case Position::Absolute: {
      // A target beyond the keys read so far: the keys before it are read first, and the seek
      // then reads the target's row as the next one.
      const std::int64_t target =
          position == Position::Relative ? std::int64_t{position_} + rows : std::int64_t{rows} - 1;
      if (target > size && !fillSet(static_cast<std::uint32_t>(target))) {
        if (Stopped(cursor_.Status())) position_ = before;
        return false;
      }
      position_ = static_cast<std::int32_t>(target);
      break;
    }
  }
  const bool found = seekAt(mode, data);
  if (found) return true;
  if (Stopped(cursor_.Status())) {
    // A failure or a cancel must not move the set: the same seek may be tried again.
    position_ = before;
    return false;
  }
  const auto after = static_cast<std::int32_t>(count());
  switch (position) {
    case Position::Prior:
    case Position::First:
      position_ = -1;
      break;
    default:
      if (rows > 0 || position == Position::Next || position == Position::Last) {
        position_ = after;
      } else if (rows < 0) {
        position_ = -1;
      }
      break;
  }
  return false;
}

bool OKeySet::seek(const XaqAny& bookmark, KyrCursor::KyrCursorMode& mode, bool data) {
  const std::int32_t before = position_;
  if (!getBookmarkPos(position_, bookmark)) {
    cursor_.Status().Set(KyrStatusCode::NoData);
    return false;
  }
  const bool found = seekAt(mode, data);
  if (!found) position_ = before;
  return found;
}

bool OKeySet::seekAt(KyrCursor::KyrCursorMode& mode, bool data) {
  const auto size = static_cast<std::int32_t>(count());
  if (position_ == size &&
      !(cursor_.IsRowCountFinal() && size >= std::max(cursor_.GetRowCount(), 0))) {
    pauseCounting();
    // A move that reads on finds rows as counting does: each is known, and the end is final.
    // The cursor's own count of the move may not see them, for a move that goes on and fails.
    const bool read = fetchNext(mode);
    if (read && !cursor_.IsRowCountFinal()) {
      cursor_.SetRowCountField(std::max(cursor_.GetRowCount(), static_cast<std::int32_t>(count())));
    } else if (!read && !Stopped(cursor_.Status())) {
      cursor_.SetCountFinal(true);
    }
    return read;
  }
  if (position_ < 0 || position_ >= size) {
    cursor_.Status().Set(KyrStatusCode::NoData);
    return false;
  }
  pauseCounting();
  const bool present = seekPositioned(data);
  if (!present && Stopped(cursor_.Status())) return false;
  mode = present ? KyrCursor::OnRow : KyrCursor::NoRow;
  return true;
}

// Writing.

void OKeySet::prepareAppendRow(const ODbRef<ODbRow>& row) {
  KyrConnection* connection = cursor_.GetConnection();
  if (!connection || !row || tableName_.empty()) return;
  String list;
  std::vector<std::uint16_t> columns;
  for (std::uint16_t i = 1; i < resultColumns_->Count(); ++i) {
    const KyrColumn* column = resultColumns_->at(i);
    if (!column->flags.Has(ColumnFlag::AutoIncrement)) continue;
    list += "MAX(";
    list += column->origin.computed ? column->realName
                                    : connection->IdentifierQuotation(column->realName);
    list += "),";
    columns.push_back(i);
  }
  if (columns.empty()) return;
  list.pop_back();
  KyrCursor* reader = connection->CreateCursor(1, ToUnderlying(CursorOption::ForwardOnly));
  if (!reader) return;
  reader->AddRef();
  if (reader->Open("SELECT " + list + " FROM " + tableName_, false, KyrCursor::kKeep,
                   KyrCursor::kKeep) &&
      reader->GetCurrentRow()) {
    const ODbRow& maxima = *reader->GetCurrentRow();
    for (std::size_t k = 0; k < columns.size() && k + 1 < maxima.size(); ++k) {
      ODbVariant* value = (*row)[columns[k]].get();
      if (!value) continue;
      const XaqAny& highest = maxima.getValue(k + 1);
      XaqAny next;
      try {
        if (!highest.hasValue()) {
          next.setINT32(1);
        } else if (highest.getTypeClass() == TypeClass::Int64) {
          // A BIGINT key is carried whole.
          next.setINT64(highest.getINT64() + 1);
        } else {
          next.setINT32(ODbVariant(highest).toINT32() + 1);
        }
      } catch (const CannotConvertException&) {
        continue;
      }
      AssignValue(*value, next);
      value->setModified(false);
    }
  }
  reader->ReleaseRef();
}

bool OKeySet::insertRow() {
  if (!doInsertRow()) return false;
  // Into an empty result: the set stands on the new row, as the cursor does below its row
  // cache, whatever the cache shows.
  if (position_ < 0 && cursor_.GetPosition() == 0 && cursor_.IsEOFBit()) position_ = 0;
  return true;
}

bool OKeySet::updateRow() {
  if (!doUpdateRow()) return false;
  // The write went through; a row that cannot be read again afterwards does not undo it.
  const KyrStatus written = cursor_.Status();
  seekPositioned(true);
  cursor_.Status() = written;
  return true;
}

bool OKeySet::deleteRow() { return doDeleteRow(); }

}  // namespace kyr
