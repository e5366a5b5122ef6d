#include <algorithm>
#include <cstdlib>

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/key_set.h"
#include "kyr/cursor/row_cache.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/component/exception.h"

namespace kyr {
namespace {

using Position = KyrCursorPosition;

/// Calls the environment's end hook when it goes, on every way out of a move.
class EndHookCall {
 public:
  explicit EndHookCall(KyrCursor& cursor) : cursor_(cursor) {}
  EndHookCall(const EndHookCall&) = delete;
  EndHookCall& operator=(const EndHookCall&) = delete;
  ~EndHookCall() {
    const KyrConnection* connection = cursor_.GetConnection();
    if (const KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr)
      environment->endHook.Call(static_cast<KyrObj*>(&cursor_));
  }

 private:
  KyrCursor& cursor_;
};

bool MovesForward(Position position, std::int32_t offset) {
  return position == Position::Next || (position == Position::Relative && offset > 0);
}

bool MovesBackward(Position position, std::int32_t offset) {
  return position == Position::Prior || (position == Position::Relative && offset < 0);
}

}  // namespace

bool KyrCursor::Move(KyrCursorPosition position, std::int32_t offset) {
  qev::OGuard guard(mutex_);
  const KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  if (!CountsAsOpen() || IsInsertOnly() ||
      (position_ == kUnknownPosition &&
       (position == Position::Next || position == Position::Prior ||
        position == Position::Relative))) {
    Status().SetSequenceError();
    return Answer(false);
  }
  if (position == Position::Next && Streams(*connection)) return Answer(StreamNext());
  CancelRow();
  Status().SetCode(KyrStatusCode::Success);
  CallHook(&KyrEnvironment::beginHook);
  EndHookCall endHook(*this);
  if (currentRow_ && currentRow_->getState() == RowState::DeletedHere) {
    if (position == Position::Relative && offset == 0) {
      Status().SetSequenceError();
      return Answer(false);
    }
    StepOffDeletedRow();
    // The row before the deleted one is now current: prior means this row, and a backward
    // move has one row less to go.
    if (position == Position::Prior) {
      position = Position::Relative;
      offset = 0;
    } else if (position == Position::Relative && offset < 0) {
      ++offset;
    }
    if (position == Position::Relative) {
      if (!rowCache_) return Answer(DoMove(Position::Relative, offset, true, true, true));
      if (offset > 0) return Answer(rowCache_->positionRelative(KyrDirection::Forward, offset));
      if (offset == 0) return Answer(rowCache_->refresh());
      return Answer(
          rowCache_->positionRelative(KyrDirection::Backward, -static_cast<std::int64_t>(offset)));
    }
  }
  if (rowCache_) return Answer(MoveInCache(position, offset));
  return Answer(DoMove(position, offset, true, true, true));
}

bool KyrCursor::Streams(const KyrConnection& connection) const {
  if (!options_.Has(CursorOption::ForwardOnly) || keySet_ || rowCache_ || mode_ != OnRow ||
      position_ < 0 || IsEOFBit() || !currentRow_ || currentRow_ != fetchRow_ ||
      currentRow_->getState() == RowState::DeletedHere)
    return false;
  const KyrEnvironment* environment = connection.GetEnvironment();
  return !environment || (!environment->beginHook.IsSet() && !environment->endHook.IsSet());
}

bool KyrCursor::StreamNext() {
  Status().SetCode(KyrStatusCode::Success);
  const bool showDeleted = options_.Has(CursorOption::ShowDeleted);
  std::int32_t skipped = 0;
  bool found = false;
  for (;;) {
    mode_ = OnRow;
    found = StreamImpl(mode_);
    if (!found) break;
    fetchRow_->setState(mode_ != OnRow ? RowState::Deleted : RowState::Present);
    if (showDeleted || !fetchRow_->isDeleted()) break;
    ++skipped;
  }
  if (!found && (Status().IsError() || Status().GetCode() == KyrStatusCode::Cancelled)) {
    // As on the ordinary way: nothing is recorded, so that the move can be tried again.
    mode_ = NoRow;
    return false;
  }
  if (!found && Status().IsSuccess()) Status().Set(KyrStatusCode::NoData);
  SetPositionFlags(found, Position::Next, 1, skipped);
  if (!found) {
    mode_ = NoRow;
    return false;
  }
  fetchRow_->setModified(false);
  return true;
}

bool KyrCursor::StreamImpl(KyrCursorMode& mode) { return MoveImpl(Position::Next, 1, mode); }

void KyrCursor::StepOffDeletedRow() {
  if (position_ != kUnknownPosition) --position_;
  if (position_ < 0 && position_ != kUnknownPosition) SetBOF(true);
  if (rowCache_) rowCache_->rowDeleted();
  currentRow_->setState(RowState::Deleted);
}

bool KyrCursor::MoveInCache(KyrCursorPosition position, std::int32_t offset) {
  const auto far = [this](std::uint32_t target) {
    BeginCancelable();
    const bool moved = rowCache_->positionAbsolute(target, false);
    return EndCachedMove(moved);
  };
  switch (position) {
    case Position::Next:
      return rowCache_->positionRelative(KyrDirection::Forward, 1);
    case Position::Prior:
      return rowCache_->positionRelative(KyrDirection::Backward, 1);
    case Position::First:
      return rowCache_->positionAbsolute(0, false);
    case Position::Last:
      return far(ORowCache::kLast);
    case Position::Relative: {
      const std::uint32_t distance = static_cast<std::uint32_t>(std::abs(std::int64_t{offset}));
      if (distance <= cacheSize_) {
        if (offset > 0) return rowCache_->positionRelative(KyrDirection::Forward, distance);
        if (offset == 0) return rowCache_->refresh();
        return rowCache_->positionRelative(KyrDirection::Backward, distance);
      }
      // From before the first row the n-th row is row n. A target before row 1 must not read
      // as the first or the last row.
      const std::int64_t from = IsBOF() ? 0 : GetCurrentPos();
      const std::int64_t target = from + offset;
      if (target < 1) return rowCache_->positionBeforeFirst();
      return far(static_cast<std::uint32_t>(std::min<std::int64_t>(target, ORowCache::kLast - 1)));
    }
    case Position::Absolute:
      if (offset < 1) return rowCache_->positionBeforeFirst();
      return far(static_cast<std::uint32_t>(offset));
  }
  return false;
}

bool KyrCursor::DoMove(KyrCursorPosition position, std::int32_t offset, bool skipDeleted,
                       bool setCurrent, bool data) {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  if ((IsEOFBit() && MovesForward(position, offset)) ||
      (!IsEOFBit() && IsBOFBit() &&
       (position == Position::Prior || (position == Position::Relative && offset <= 0)))) {
    // No row there, as when the step itself finds none.
    mode_ = NoRow;
    Status().Set(KyrStatusCode::NoData);
    return false;
  }
  XaqAny start;
  if (mode_ != NoRow && currentRow_ && currentRow_->size() > 0) start = currentRow_->getValue(0);

  switch (position) {
    case Position::First:
      if (position_ == -1) {
        position = Position::Next;
        offset = 1;
      } else if (position_ == 0 && !keySet_ && !IsCapable(KyrCursorCapability::MoveFirst)) {
        return mode_ != NoRow;
      }
      break;
    case Position::Last:
      if (!IsRowCountFinal()) {
        BeginCancelable();
        DetermineRowCount();
        if (EndCancelable()) {
          if (keySet_) ReturnAfterCancel(start, setCurrent, data);
          Status().Set(KyrStatusCode::Cancelled);
          return false;
        }
        // Reading to the end failed: the last row known so far is not the last row, and
        // seeking it would read it again and report success.
        if (Status().IsError()) {
          if (setCurrent) mode_ = NoRow;
          return false;
        }
      }
      break;
    case Position::Relative:
      if (offset == 1) {
        position = Position::Next;
      } else if (offset >= 2 && options_.Has(CursorOption::ForwardOnly) && !keySet_) {
        if (!StepForward(offset)) return false;
      }
      break;
    case Position::Absolute:
      if (options_.Has(CursorOption::ForwardOnly) && !keySet_ && position_ != kUnknownPosition &&
          offset > position_ + 1) {
        std::int32_t remaining = offset - position_ - 1;
        if (!StepForward(remaining)) return false;
        position = Position::Relative;
        offset = remaining;
        if (offset == 1) position = Position::Next;
      }
      break;
    default:
      break;
  }

  std::int32_t skipped = 0;
  const bool found = skipDeleted && !options_.Has(CursorOption::ShowDeleted)
                         ? SkipDeleted(position, offset, data, skipped)
                         : Seek(position, offset, data);
  if (!found && (Status().IsError() || Status().GetCode() == KyrStatusCode::Cancelled)) {
    // A failure or a cancel is neither the end of the data nor a deleted row: nothing is
    // recorded, so that the move can be tried again.
    if (setCurrent) mode_ = NoRow;
    return false;
  }
  // The end of the rows, whether or not the driver said so.
  if (!found && Status().IsSuccess()) Status().Set(KyrStatusCode::NoData);
  SetPositionFlags(found, position, offset, skipped);
  if (found) fetchRow_->setModified(false);
  if (setCurrent) {
    if (!found) {
      mode_ = NoRow;
    } else {
      currentRow_ = fetchRow_;
      // Only a re-read can stop on a row that someone else deleted: it is shown as gone.
      if (skipDeleted && !options_.Has(CursorOption::ShowDeleted) && fetchRow_->isDeleted()) {
        mode_ = NoRow;
        Status().Set(KyrStatusCode::NoData);
      }
    }
  }
  return found && mode_ != NoRow;
}

void KyrCursor::ReturnAfterCancel(const XaqAny& bookmark, bool setCurrent, bool data) {
  // The cancel that stopped the move still stands for the sections around it, and one may come
  // meanwhile: neither must stop the way back, or the cursor would stand nowhere.
  struct Shield {
    std::atomic<std::uint32_t>& count;
    explicit Shield(std::atomic<std::uint32_t>& c) : count(c) { ++count; }
    Shield(const Shield&) = delete;
    Shield& operator=(const Shield&) = delete;
    ~Shield() { --count; }
  } shield(returning_);
  // Counting moved neither the position nor the key set: only the driver goes back. A row
  // that is gone leaves the place as it was.
  const std::int32_t position = position_;
  const CursorStates state = state_;
  const KyrCursorMode mode = mode_;
  const auto stay = [&] {
    position_ = position;
    state_ = state;
    mode_ = mode;
  };
  if (bookmark.hasValue() && DoMove(bookmark, setCurrent, data)) return;
  stay();
  // A row deleted through the cursor, which the move had stepped off onto the row before it:
  // that row is read again.
  if (currentRow_ && currentRow_->isDeleted() && position_ >= 0 && !IsBOFBit() && !IsEOFBit() &&
      !DoMove(Position::Relative, 0, true, setCurrent, data))
    stay();
}

bool KyrCursor::StepForward(std::int32_t& remaining) {
  // Without a key set a forward-only result cannot go back: a cancelled or failed stepping
  // stays on the row it reached.
  BeginCancelable();
  bool stepped = true;
  do {
    if (WasCanceled(true)) break;
    stepped = DoMove(Position::Next, 1, true, true, true);
    if (!stepped) break;
    --remaining;
  } while (remaining > 1);
  if (EndCancelable()) return false;
  return stepped;
}

bool KyrCursor::Seek(KyrCursorPosition position, std::int32_t offset, bool data) {
  mode_ = OnRow;
  const bool found =
      keySet_ ? keySet_->seek(position, offset, mode_, data) : MoveImpl(position, offset, mode_);
  if (found) fetchRow_->setState(mode_ != OnRow ? RowState::Deleted : RowState::Present);
  return found;
}

bool KyrCursor::SkipDeleted(KyrCursorPosition position, std::int32_t offset, bool data,
                            std::int32_t& skipped) {
  Position direction = Position::Next;
  std::int32_t steps = std::abs(offset);
  switch (position) {
    case Position::Last:
      direction = Position::Prior;
      steps = 1;
      break;
    case Position::Prior:
      direction = Position::Prior;
      break;
    case Position::Relative:
      direction = offset < 0 ? Position::Prior : Position::Next;
      break;
    case Position::First:
    case Position::Absolute:
      steps = 1;
      break;
    case Position::Next:
      break;
  }
  if (position == Position::Relative) {
    if (offset == 0) return Seek(Position::Relative, 0, data);
    bool found = false;
    for (std::int32_t passed = 0; passed < steps;) {
      found = Seek(direction, 1, data);
      if (!found) break;
      if (fetchRow_->isDeleted()) {
        ++skipped;
      } else {
        ++passed;
      }
    }
    return found;
  }
  bool found = Seek(position, offset, data);
  while (found && fetchRow_->isDeleted()) {
    ++skipped;
    found = Seek(direction, 1, data);
  }
  return found;
}

void KyrCursor::ShiftPosition(KyrCursorPosition position, std::int32_t offset,
                              std::int32_t skipped) {
  if (skipped == 0 || position_ == kUnknownPosition) return;
  if (MovesBackward(position, offset)) {
    position_ -= skipped;
  } else {
    position_ += skipped;
    RaiseRowCount(true, 1);
  }
}

void KyrCursor::SetPositionFlags(bool found, KyrCursorPosition position, std::int32_t offset,
                                 std::int32_t skipped) {
  // Rows marked deleted that a move passed over count in the position like any other.
  if (position == Position::Next || position == Position::Prior || position == Position::Relative) {
    ShiftPosition(position, offset, skipped);
  } else if (!found && skipped > 0) {
    // Every row from the target on was marked deleted: the move ran off the end it went to.
    if (position == Position::Last) {
      position_ = 0;
      position = Position::Prior;
    } else {
      position_ = (position == Position::First ? 0 : offset - 1) + skipped - 1;
      RaiseRowCount(true, 1);
      position = Position::Next;
    }
  }
  std::int32_t direction = offset;
  switch (position) {
    case Position::Next:
      direction = 1;
      if (found) {
        if (position_ != kUnknownPosition) ++position_;
        RaiseRowCount(true, 1);
      } else if (!IsRowCountFinal() && position_ != kUnknownPosition &&
                 GetRowCount() == position_ + 1) {
        SetCountFinal(true);
      }
      break;
    case Position::Prior:
      direction = -1;
      if (found && position_ > -1) --position_;
      break;
    case Position::First:
    case Position::Last:
      direction = 1;
      if (!found) {
        position_ = -1;
        SetRowCountField(0);
        SetCountFinal(true);
      } else if (position == Position::First) {
        position_ = skipped;
        RaiseRowCount(true, 1);
      } else if (IsRowCountFinal()) {
        position_ = std::max(GetRowCount() - 1, 0) - skipped;
        RaiseRowCount(true, 1);
      } else {
        position_ = kUnknownPosition;
      }
      break;
    case Position::Relative:
      if (found) {
        if (position_ != kUnknownPosition) position_ += offset;
      } else if (offset < 0 && position_ != kUnknownPosition && -offset > position_) {
        // Backwards past the first row: the cursor stands before it.
        position_ = 0;
      } else if (!StandsPastTheEnd(offset)) {
        position_ = kUnknownPosition;
      }
      break;
    case Position::Absolute:
      if (found) {
        if (offset > 0) position_ = offset - 1 + skipped;
      } else if (offset < 1 && !rowCache_) {
        position_ = 0;
        direction = -1;
      } else if (!StandsPastTheEnd(offset)) {
        position_ = kUnknownPosition;
      }
      break;
  }
  if (found && (position == Position::Relative || position == Position::Absolute))
    RaiseRowCount(true, 1);
  if (found) {
    SetBOF(false);
    SetEOF(false);
    mode_ = OnRow;
  } else if (position_ != kUnknownPosition) {
    SetEOF(direction >= 0);
    SetBOF(direction < 0);
    position_ += direction >= 0 ? 1 : -1;
  } else {
    SetBOF(false);
    SetEOF(false);
  }
}

bool KyrCursor::StandsPastTheEnd(std::int32_t offset) {
  // A far move forwards that found no row met the end, which made the count final: the cursor
  // stands after the last row. A row cache keeps its own account of a far move.
  if (offset <= 0 || rowCache_ || !IsRowCountFinal()) return false;
  position_ = std::max(GetRowCount(), 0) - 1;
  return true;
}

void KyrCursor::RaiseRowCount(bool found, std::int32_t rows) {
  if (found && !IsRowCountFinal() && position_ != kUnknownPosition)
    SetRowCountField(std::max(GetRowCount(), position_ + rows));
}

bool KyrCursor::MoveBookmark(const XaqAny& bookmark) {
  qev::OGuard guard(mutex_);
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  if (!CountsAsOpen() || IsInsertOnly()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  CancelRow();
  Status().SetCode(KyrStatusCode::Success);
  // Already there, unless the row there was deleted through the cursor: its bookmark finds
  // nothing any more.
  if (mode_ != NoRow && bookmark.hasValue() && currentRow_ && currentRow_->size() > 0 &&
      currentRow_->getState() != RowState::DeletedHere &&
      areEqual(bookmark, currentRow_->getValue(0)))
    return Answer(true);
  CallHook(&KyrEnvironment::beginHook);
  EndHookCall endHook(*this);
  if (currentRow_ && currentRow_->getState() == RowState::DeletedHere) StepOffDeletedRow();
  if (!rowCache_) return Answer(DoMove(bookmark, true, true));
  BeginCancelable();
  bool moved;
  try {
    moved = rowCache_->positionBookmark(bookmark);
  } catch (...) {
    EndCancelable();
    throw;
  }
  return Answer(EndCachedMove(moved));
}

bool KyrCursor::EndCachedMove(bool moved) {
  // A cancel that comes once the cache stands on its row has nothing left to stop: the move is
  // done, and answering false would leave the cursor on a row the caller takes for not reached.
  if (EndCancelable() && moved) Status().Set(KyrStatusCode::Success);
  return moved;
}

bool KyrCursor::DoMove(const XaqAny& bookmark, bool setCurrent, bool data) {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  if (!keySet_) {
    Status().SetSequenceError();
    return false;
  }
  mode_ = OnRow;
  bool found;
  try {
    found = keySet_->seek(bookmark, mode_, data);
  } catch (const IllegalArgumentException&) {
    position_ = kUnknownPosition;
    SetBOF(false);
    SetEOF(false);
    if (setCurrent) mode_ = NoRow;
    throw;
  }
  SetBOF(false);
  SetEOF(false);
  if (!found) {
    position_ = kUnknownPosition;
    if (setCurrent) mode_ = NoRow;
    return false;
  }
  fetchRow_->setState(mode_ != OnRow ? RowState::Deleted : RowState::Present);
  position_ = keySet_->getPosition();
  mode_ = OnRow;
  fetchRow_->setModified(false);
  if (!setCurrent) return true;
  currentRow_ = fetchRow_;
  // The row of a bookmark that someone else deleted is shown as gone, as a re-read shows it.
  if (!options_.Has(CursorOption::ShowDeleted) && fetchRow_->isDeleted()) {
    mode_ = NoRow;
    Status().Set(KyrStatusCode::NoData);
    return false;
  }
  return true;
}

bool KyrCursor::IsBOF() const {
  qev::OGuard guard(mutex_);
  return rowCache_ ? rowCache_->isOffLeft() : IsBOFBit();
}

bool KyrCursor::IsEOF() const {
  qev::OGuard guard(mutex_);
  return rowCache_ ? rowCache_->isOffRight(true) : IsEOFBit();
}

bool KyrCursor::IsOnFirst() const {
  qev::OGuard guard(mutex_);
  if (rowCache_) return rowCache_->isOnFirst();
  return !IsEOFBit() && position_ == 0;
}

bool KyrCursor::IsOnLast() const {
  qev::OGuard guard(mutex_);
  if (rowCache_) return rowCache_->isOnLast();
  if (!IsRowCountFinal() || IsBOF() || IsEOF()) return false;
  const std::int32_t rows = std::max(GetRowCount(), 0);
  if (currentRow_ && currentRow_->getState() == RowState::DeletedHere) return rows == position_;
  return rows == position_ + 1;
}

std::int32_t KyrCursor::GetCurrentPos() const {
  qev::OGuard guard(mutex_);
  if (position_ == kUnknownPosition) return kUnknownPosition;
  if (IsBOF()) return -1;
  if (IsEOF()) return GetRowCount() + 1;
  if (rowCache_) return rowCache_->getCurrentPos() + 1;
  return position_ + 1;
}

}  // namespace kyr
