#include "kyr/cursor/row_cache.h"

#include <algorithm>

#include "kyr/cursor/cursor.h"

namespace kyr {
namespace {

using Position = KyrCursorPosition;

constexpr std::uint8_t ToByte(Position position) { return static_cast<std::uint8_t>(position); }

}  // namespace

ORowCache::ORowCache(KyrCursor& cursor, std::uint16_t size, bool atStart)
    : cursor_(cursor),
      beforeFirst_(new ODbRow()),
      afterLast_(new ODbRow()),
      slots_(static_cast<std::size_t>(size) + 2),
      blockSize_(static_cast<std::uint32_t>(size / 2)) {
  if (atStart) {
    slot(0) = beforeFirst_;
    return;
  }
  if (cursor_.GetPosition() == KyrCursor::kUnknownPosition) return;
  if (cursor_.IsBOF()) {
    slot(0) = beforeFirst_;
    return;
  }
  if (cursor_.IsEOF()) {
    slot(0) = afterLast_;
    return;
  }
  // The row the caller sees, which the position stands on; the fetch row may hold another that
  // an earlier window read ahead.
  const ODbRow& shown = cursor_.currentRow_ ? *cursor_.currentRow_ : *cursor_.fetchRow_;
  // A cursor that shows no row while its position stands on one, as after an append, holds only
  // an empty buffer: that row is read when a move reaches it, never made up from the buffer.
  if (cursor_.mode_ == KyrCursor::NoRow && (shown.size() == 0 || !shown.getValue(0).hasValue()))
    return;
  if (cursor_.IsOnFirst()) {
    slot(0) = beforeFirst_;
    slot(1) = new ODbRow(shown);
    current_ = driver_ = 1;
  } else if (cursor_.IsOnLast()) {
    slot(0) = new ODbRow(shown);
    slot(1) = afterLast_;
  } else {
    slot(0) = new ODbRow(shown);
  }
  cursor_.currentRow_ = slot(current_);
  cursor_.currentRow_->setModified(false);
}

ORowCache::~ORowCache() = default;

bool ORowCache::holdsRow(const ODbRef<ODbRow>& content) const {
  return content && content != beforeFirst_ && content != afterLast_;
}

bool ORowCache::isObsolete(const ODbRef<ODbRow>& row) const {
  if (!row) return false;
  if (row->getState() == RowState::DeletedHere) return true;
  if (cursor_.GetOptions().Has(CursorOption::ShowDeleted)) return false;
  return row->isDeleted();
}

void ORowCache::clear(KyrDirection direction, std::int32_t from) {
  const std::int32_t count = slotCount();
  if (direction == KyrDirection::Forward) {
    for (std::int32_t i = std::max(from, 0); i < count; ++i) slot(i) = nullptr;
  } else {
    for (std::int32_t i = std::min(from, count - 1); i >= 0; --i) slot(i) = nullptr;
  }
}

void ORowCache::clearAll() {
  for (ODbRef<ODbRow>& content : slots_) content = nullptr;
  head_ = 0;
}

ORowCache::Window ORowCache::save() const {
  Window window{{}, current_, driver_};
  window.slots.reserve(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) window.slots.push_back(slot(i));
  return window;
}

void ORowCache::restore(const Window& window) {
  head_ = 0;
  slots_ = window.slots;
  current_ = window.current;
  driver_ = window.driver;
}

void ORowCache::takeFetchRow(std::size_t index) {
  ODbRef<ODbRow>& content = slot(index);
  if (holdsRow(content)) {
    *content = *cursor_.fetchRow_;
  } else {
    content = new ODbRow(*cursor_.fetchRow_);
  }
}

bool ORowCache::makeCurrent() {
  ODbRow* row = slot(current_).get();
  cursor_.currentRow_ = row;
  row->setModified(false);
  cursor_.mode_ = row->isDeleted() ? KyrCursor::NoRow : KyrCursor::OnRow;
  cursor_.Status().SetCode(KyrStatusCode::Success);
  return true;
}

bool ORowCache::failAtEnd() {
  cursor_.mode_ = KyrCursor::NoRow;
  if (!cursor_.Status().IsError()) cursor_.Status().Set(KyrStatusCode::NoData);
  return false;
}

bool ORowCache::fetch(std::uint8_t position, std::int32_t rows) {
  const auto target = static_cast<Position>(position);
  const bool moved = cursor_.DoMove(target, rows, false, false, true);
  const KyrStatusCode code = cursor_.Status().GetCode();
  if (moved || code == KyrStatusCode::Cancelled) {
    takeFetchRow(driver_);
    return code != KyrStatusCode::Cancelled;
  }
  // A failure says nothing about where the result ends.
  if (code == KyrStatusCode::Error) return false;
  const std::int32_t d = driver_;
  if (target == Position::Prior || (target == Position::Relative && rows < 0) ||
      (target == Position::Relative && rows == 0 && cursor_.IsBOFBit())) {
    slot(d) = beforeFirst_;
    if (d > 0) clear(KyrDirection::Backward, d - 1);
  } else if (target == Position::First || target == Position::Last ||
             target == Position::Absolute) {
    clearAll();
    slot(0) = beforeFirst_;
    slot(1) = afterLast_;
    driver_ = current_ = 1;
  } else {
    slot(d) = afterLast_;
    if (d + 1 < static_cast<std::int64_t>(slotCount())) clear(KyrDirection::Forward, d + 1);
    // A failed far step forgets the position, but the place after the last row is known once
    // the count is: the window keeps its bearings.
    if (cursor_.position_ == KyrCursor::kUnknownPosition && cursor_.IsRowCountFinal()) {
      cursor_.position_ = std::max(cursor_.GetRowCount(), 0);
      cursor_.SetEOF(true);
      cursor_.SetBOF(false);
    }
  }
  cursor_.Status().SetCode(KyrStatusCode::Success);
  return false;
}

void ORowCache::fill(KyrDirection direction, std::uint32_t count) {
  const auto failed = [this] { return cursor_.Status().IsError(); };
  std::int32_t delta = static_cast<std::int32_t>(current_) - driver_;
  if (delta < 0) {
    if (cursor_.IsEOFBit()) {
      --driver_;
      if (!fetch(ToByte(Position::Last), 1)) return;
      clear(KyrDirection::Forward, driver_ + 1);
      ++delta;
    }
    driver_ = current_;
    if (delta != 0) fetch(ToByte(Position::Relative), delta);
  } else if (delta > 0) {
    if (isBeforeFirst(slot(driver_))) {
      ++driver_;
      if (!fetch(ToByte(Position::First), 1)) return;
      --delta;
    }
    driver_ = current_;
    if (delta != 0) fetch(ToByte(Position::Relative), delta);
  } else {
    if (cursor_.IsBOFBit() && !fetch(ToByte(Position::First), 1)) return;
    if (cursor_.IsEOFBit() && !fetch(ToByte(Position::Last), 1)) return;
  }
  if (failed()) return;
  std::uint32_t left = count == 0 ? slotCount() : count - 1u;
  if (direction == KyrDirection::Backward) {
    while (left > 0 && driver_ > 0 && !isBeforeFirst(slot(driver_)) && !failed()) {
      --driver_;
      fetch(ToByte(Position::Prior), 1);
      --left;
    }
  } else {
    while (left > 0 && driver_ + 1 < slotCount() && !isAfterLast(slot(driver_)) && !failed()) {
      ++driver_;
      fetch(ToByte(Position::Next), 1);
      --left;
    }
  }
}

void ORowCache::shift(KyrDirection direction, std::uint32_t by) {
  const std::uint32_t n = slotCount();
  const std::uint32_t k = std::min<std::uint32_t>(by == 0 ? blockSize_ : by, n);
  if (direction == KyrDirection::Forward) {
    // The underlying position moves along first, so that it stays inside the window.
    if (driver_ < k) {
      if (cursor_.IsBOFBit()) {
        ++driver_;
        if (!fetch(ToByte(Position::First), 1)) return;
      }
      while (!cursor_.IsBOFBit() && driver_ < k) {
        ++driver_;
        if (!fetch(ToByte(Position::Next), 1)) break;
      }
      if (driver_ < k || cursor_.Status().IsError()) return;
    }
    for (std::uint32_t i = 0; i < k; ++i) slot(i) = nullptr;
    head_ = (head_ + k) % n;
    current_ = static_cast<std::uint32_t>(current_ - std::min(current_, k));
    driver_ = static_cast<std::uint32_t>(driver_ - k);
    shifted_ += k;
  } else {
    if (driver_ >= n - k) {
      if (cursor_.IsEOFBit()) {
        --driver_;
        if (!fetch(ToByte(Position::Last), 1)) return;
      }
      while (driver_ >= n - k && !cursor_.IsBOFBit()) {
        --driver_;
        if (!fetch(ToByte(Position::Prior), 1)) break;
      }
      if (driver_ >= n - k || cursor_.Status().IsError()) return;
    }
    for (std::uint32_t i = n - k; i < n; ++i) slot(i) = nullptr;
    head_ = (head_ + n - k) % n;
    current_ = static_cast<std::uint32_t>(current_ + k);
    driver_ = static_cast<std::uint32_t>(driver_ + k);
    shifted_ -= k;
  }
}

bool ORowCache::implPositionRelative(KyrDirection direction, bool checkEnds) {
  std::uint32_t origin;
  if (direction == KyrDirection::Backward) {
    if (checkEnds && offLeft()) return false;
    if (current_ == 0) shift(KyrDirection::Backward, 1);
    if (current_ == 0) return false;
    origin = current_--;
  } else {
    if (checkEnds && offRight(false)) return false;
    if (current_ + 1 == slotCount()) shift(KyrDirection::Forward, 1);
    if (current_ + 1 == slotCount()) return false;
    origin = current_++;
  }
  if (!slot(current_)) fill(direction, blockSize_);
  if (cursor_.Status().IsError()) {
    // Stand on the row the step started from, so that it can be tried again.
    current_ = origin;
    return false;
  }
  return holdsRow(slot(current_));
}

bool ORowCache::positionRelative(KyrDirection direction, std::uint32_t rows) {
  const std::uint32_t origin = current_;
  const std::int64_t shiftedBefore = shifted_;
  std::uint32_t made = 0;
  while (made < rows && implPositionRelative(direction)) ++made;
  if (made == rows && holdsRow(slot(current_))) return makeCurrent();
  if (cursor_.Status().IsError()) {
    const std::int64_t back = static_cast<std::int64_t>(origin) - (shifted_ - shiftedBefore);
    current_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(back, 0, slotCount() - 1));
  }
  return failAtEnd();
}

bool ORowCache::positionAbsolute(std::uint32_t position, bool reload) {
  const std::uint32_t n = slotCount();
  const Window before = save();
  bool failed = false;
  if (position == 0 || position == 1) {
    std::uint32_t i = 0;
    while (i < n && !isBeforeFirst(slot(i))) ++i;
    if (!reload && i + 2 < n && slot(i + 1) && !isAfterLast(slot(i + 1)) && slot(i + 2)) {
      current_ = static_cast<std::uint32_t>(i + 1);
    } else {
      clearAll();
      slot(0) = beforeFirst_;
      driver_ = current_ = 1;
      if (fetch(ToByte(Position::First), 1)) fill(KyrDirection::Forward, blockSize_);
      failed = cursor_.Status().IsError();
    }
  } else if (position == kLast) {
    std::int32_t i = n - 1;
    while (i >= 0 && !isAfterLast(slot(i))) --i;
    if (!reload && i > 1 && slot(i - 1) && !isBeforeFirst(slot(i - 1)) && slot(i - 2)) {
      current_ = static_cast<std::uint32_t>(i - 1);
    } else {
      current_ = driver_ = static_cast<std::uint32_t>(n - 2);
      if (fetch(ToByte(Position::Last), 1)) {
        const ODbRef<ODbRow> last = new ODbRow(*slot(current_));
        clearAll();
        slot(current_) = last;
        slot(n - 1) = afterLast_;
        fill(KyrDirection::Backward, blockSize_);
        failed = cursor_.Status().IsError();
      } else if (cursor_.Status().GetCode() == KyrStatusCode::Cancelled) {
        // The cancelled move went back to the row it started from, the current one, or did not
        // move at all.
        const XaqAny reached = cursor_.fetchRow_->getValue(0);
        restore(before);
        if (holdsRow(slot(current_)) && reached.hasValue() &&
            areEqual(reached, slot(current_)->getValue(0)))
          driver_ = current_;
        // Back on the row it started from, which is current again; the move still failed.
        if (holdsRow(slot(current_)) && !isObsolete(slot(current_))) {
          makeCurrent();
          cursor_.Status().Set(KyrStatusCode::Cancelled);
        } else {
          cursor_.mode_ = KyrCursor::NoRow;
        }
        return false;
      } else {
        failed = cursor_.Status().IsError();
      }
    }
  } else {
    clearAll();
    driver_ = current_ = 0;
    if (fetch(ToByte(Position::Absolute), static_cast<std::int32_t>(position)))
      fill(KyrDirection::Forward, blockSize_);
    failed = cursor_.Status().IsError();
  }
  if (failed) {
    // The driver failed: the window stays as it was and nothing is taken for the end.
    restore(before);
    cursor_.mode_ = KyrCursor::NoRow;
    return false;
  }
  if (holdsRow(slot(current_))) return makeCurrent();
  cursor_.currentRow_ = nullptr;
  cursor_.mode_ = KyrCursor::NoRow;
  if (cursor_.Status().GetCode() != KyrStatusCode::Cancelled)
    cursor_.Status().Set(KyrStatusCode::NoData);
  cursor_.SetEOF(true);
  cursor_.SetBOF(false);
  return false;
}

bool ORowCache::positionBeforeFirst() {
  positionAbsolute(0, false);
  if (cursor_.Status().IsError()) return false;
  std::uint32_t i = 0;
  while (i < slotCount() && !isBeforeFirst(slot(i))) ++i;
  if (i < slotCount()) current_ = i;
  return failAtEnd();
}

bool ORowCache::positionBookmark(const XaqAny& bookmark) {
  const std::uint32_t n = slotCount();
  const auto matches = [&](const ODbRef<ODbRow>& content) {
    return holdsRow(content) && content->size() > 0 && areEqual(content->getValue(0), bookmark);
  };
  std::int32_t found = -1;
  for (std::uint32_t i = current_; i < n && found < 0; ++i) {
    if (isAfterLast(slot(i))) break;
    if (matches(slot(i))) found = i;
  }
  for (std::int32_t i = current_; i >= 0 && found < 0; --i) {
    if (isBeforeFirst(slot(i))) break;
    if (matches(slot(i))) found = i;
  }
  if (found >= 0) {
    current_ = static_cast<std::uint32_t>(found);
    return makeCurrent();
  }
  const Window before = save();
  clearAll();
  driver_ = current_ = 1;
  bool moved;
  try {
    moved = cursor_.DoMove(bookmark, false, true);
  } catch (...) {
    restore(before);
    throw;
  }
  const KyrStatusCode code = cursor_.Status().GetCode();
  if (!moved && code == KyrStatusCode::Error) {
    restore(before);
    cursor_.mode_ = KyrCursor::NoRow;
    return false;
  }
  if (code == KyrStatusCode::Cancelled) {
    restore(before);
    cursor_.currentRow_ = nullptr;
    cursor_.mode_ = KyrCursor::NoRow;
    return false;
  }
  if (!moved) {
    slot(0) = beforeFirst_;
    slot(1) = afterLast_;
    cursor_.Status().SetCode(KyrStatusCode::Success);
  } else {
    takeFetchRow(1);
  }
  if (holdsRow(slot(current_))) return makeCurrent();
  cursor_.currentRow_ = nullptr;
  cursor_.mode_ = KyrCursor::NoRow;
  cursor_.Status().Set(KyrStatusCode::NoData);
  cursor_.position_ = KyrCursor::kUnknownPosition;
  cursor_.SetBOF(false);
  cursor_.SetEOF(false);
  return false;
}

bool ORowCache::refresh() {
  if (cursor_.GetPosition() == KyrCursor::kUnknownPosition) return false;
  if (onFirst()) return positionAbsolute(0, true);
  if (onLast()) return positionAbsolute(kLast, true);
  // Off either end the window is reloaded and the cursor stays off it: there is no row to show,
  // as a re-read there finds none without a cache.
  if (offLeft()) return positionAbsolute(0, true) && positionRelative(KyrDirection::Backward, 1);
  if (!offRight(true))
    return positionAbsolute(static_cast<std::uint32_t>(getCurrentPos() + 1), true);
  return positionAbsolute(kLast, true) && positionRelative(KyrDirection::Forward, 1);
}

bool ORowCache::synchronize(bool data) {
  if (offLeft() || offRight(true) || isObsolete(slot(current_))) return true;
  const std::int32_t distance = static_cast<std::int32_t>(current_) - driver_;
  const bool moved = cursor_.DoMove(Position::Relative, distance, false, false, data);
  KyrStatus& status = cursor_.Status();
  // A row that vanished from the source reads as found but marked deleted.
  const bool vanished = moved && cursor_.fetchRow_->isDeleted();
  if (status.IsSuccess() && !vanished) {
    if (data) takeFetchRow(current_);
    cursor_.currentRow_ = slot(current_);
    driver_ = current_;
    if (cursor_.currentRow_) cursor_.currentRow_->setModified(false);
    return true;
  }
  if (status.GetCode() == KyrStatusCode::NoData || vanished) {
    if (vanished) status.Set(KyrStatusCode::NoData);
    cursor_.currentRow_ = slot(current_);
    driver_ = current_;
    if (cursor_.currentRow_) {
      cursor_.currentRow_->setModified(false);
      cursor_.currentRow_->setState(RowState::Deleted);
    }
    return false;
  }
  return false;
}

void ORowCache::handOver() {
  // A row deleted through the cursor has no key left to stand on; the position below is still
  // on its place, where the next move steps off it, also at either end.
  const ODbRef<ODbRow>& content = slot(current_);
  if (content && content->getState() == RowState::DeletedHere) return;
  if (offLeft()) return cursor_.StandBeforeFirst();
  if (offRight(true)) return cursor_.StandAfterLast();
  // A row someone else deleted cannot be read again, but its place can be reached.
  if (isObsolete(slot(current_))) {
    align();
    return;
  }
  synchronize(true);
}

bool ORowCache::align() {
  if (driver_ == current_ || !holdsRow(slot(current_))) return true;
  const KyrCursor::KyrCursorMode mode = cursor_.mode_;
  const std::int32_t distance = static_cast<std::int32_t>(current_) - driver_;
  cursor_.DoMove(Position::Relative, distance, false, false, false);
  cursor_.mode_ = mode;
  if (cursor_.Status().IsError()) return false;
  driver_ = current_;
  cursor_.Status().SetCode(KyrStatusCode::Success);
  return true;
}

void ORowCache::rowInserted() {
  for (std::uint32_t i = 0; i < slotCount(); ++i) {
    if (!isAfterLast(slot(i))) continue;
    if (i + 1 < slotCount()) slot(i + 1) = afterLast_;
    slot(i) = new ODbRow(*cursor_.fetchRow_);
    return;
  }
}

void ORowCache::rowDeleted() {
  if (current_ == 0) {
    slot(0) = nullptr;
    fetch(ToByte(Position::Relative), 0);
    return;
  }
  for (std::uint32_t i = current_; i + 1 < slotCount(); ++i) slot(i) = slot(i + 1);
  slot(slotCount() - 1) = nullptr;
  --current_;
  if (driver_ > 0) --driver_;
  // The row before the deleted one may never have been read into the window; the underlying
  // position stands on it.
  if (!slot(driver_)) fetch(ToByte(Position::Relative), 0);
}

std::int32_t ORowCache::getCurrentPos() const {
  const std::int32_t position = cursor_.GetPosition();
  if (position == KyrCursor::kUnknownPosition) return KyrCursor::kUnknownPosition;
  return static_cast<std::int32_t>(current_) - driver_ + position;
}

bool ORowCache::isOffLeft() const { return const_cast<ORowCache*>(this)->offLeft(); }
bool ORowCache::isOffRight(bool probe) const {
  return const_cast<ORowCache*>(this)->offRight(probe);
}
bool ORowCache::isOnFirst() const { return const_cast<ORowCache*>(this)->onFirst(); }
bool ORowCache::isOnLast() const { return const_cast<ORowCache*>(this)->onLast(); }

void ORowCache::readAhead(KyrDirection direction) {
  const std::int64_t origin = current_;
  const std::int64_t shiftedBefore = shifted_;
  // A test changes nothing the caller sees: an edit or append in progress stays as it was, and
  // so does a row shown as gone.
  const KyrCursor::KyrCursorMode mode = cursor_.mode_;
  const ODbRef<ODbRow> row = cursor_.currentRow_;
  // The test that reads ahead is the one that would ask whether it may: it may.
  implPositionRelative(direction, false);
  // Back on the row the test started from, wherever a shift has moved it.
  const std::int64_t back = origin - (shifted_ - shiftedBefore);
  current_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(back, 0, slotCount() - 1));
  cursor_.mode_ = mode;
  cursor_.currentRow_ = row;
  cursor_.Status().SetCode(KyrStatusCode::Success);
}

bool ORowCache::offRight(bool probe) {
  const ODbRef<ODbRow>& content = slot(current_);
  if (isAfterLast(content)) return true;
  if (isBeforeFirst(content)) return false;
  if (content && !isObsolete(content)) return false;
  if (cursor_.IsRowCountFinal()) return getCurrentPos() >= std::max(cursor_.GetRowCount(), 0);
  if (current_ + 1 < slotCount()) {
    const ODbRef<ODbRow>& next = slot(current_ + 1);
    if (isAfterLast(next)) return true;
    if (next) return false;
  }
  // Reading ahead from a row deleted through the cursor would move the underlying position
  // before the next move has stepped off that row.
  if (!probe || (content && content->getState() == RowState::DeletedHere)) return false;
  readAhead(KyrDirection::Forward);
  return cursor_.IsRowCountFinal() && getCurrentPos() >= std::max(cursor_.GetRowCount(), 0);
}

bool ORowCache::offLeft() {
  const ODbRef<ODbRow>& content = slot(current_);
  if (isBeforeFirst(content)) return true;
  if (getCurrentPos() == KyrCursor::kUnknownPosition) return true;
  if (!content || !isObsolete(content)) return false;
  if (getCurrentPos() == 0) return true;
  if (current_ > 0) {
    const ODbRef<ODbRow>& previous = slot(current_ - 1);
    if (isBeforeFirst(previous)) return true;
    if (previous) return false;
  }
  // A row deleted through the cursor at a position above 0 has rows before it.
  if (content->getState() == RowState::DeletedHere) return false;
  readAhead(KyrDirection::Backward);
  return getCurrentPos() == 0;
}

bool ORowCache::onFirst() {
  const ODbRef<ODbRow>& content = slot(current_);
  if (!content || isObsolete(content) || cursor_.GetPosition() == KyrCursor::kUnknownPosition ||
      offLeft() || offRight(true))
    return false;
  // The window may start with the current row while the underlying position is further on.
  if (current_ == 0) return getCurrentPos() == 0;
  if (slot(current_ - 1)) return getCurrentPos() == 0;
  const std::int32_t position = getCurrentPos();
  readAhead(KyrDirection::Backward);
  driver_ = static_cast<std::uint32_t>(
      std::clamp<std::int32_t>(cursor_.GetPosition() + current_ - position, 0, slotCount() - 1));
  return getCurrentPos() == 0;
}

bool ORowCache::onLast() {
  const ODbRef<ODbRow>& content = slot(current_);
  if (!content || isObsolete(content) || cursor_.GetPosition() == KyrCursor::kUnknownPosition ||
      offLeft() || offRight(true))
    return false;
  if (cursor_.IsRowCountFinal()) return getCurrentPos() + 1 == std::max(cursor_.GetRowCount(), 0);
  if (current_ + 1 < slotCount() && slot(current_ + 1)) return false;
  const std::int32_t position = getCurrentPos();
  readAhead(KyrDirection::Forward);
  driver_ = static_cast<std::uint32_t>(
      std::clamp<std::int32_t>(cursor_.GetPosition() + current_ - position, 0, slotCount() - 1));
  return cursor_.IsRowCountFinal() && getCurrentPos() + 1 == std::max(cursor_.GetRowCount(), 0);
}

}  // namespace kyr
