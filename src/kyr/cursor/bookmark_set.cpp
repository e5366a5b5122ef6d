/*
 * Keeps the bookmarks of the rows read as an ascending list and reaches a row by handing its
 * bookmark back to the driver. Reading, seeking, inserting and deleting share one driver position:
 * driverPosition_ tracks it, void when unknown, and lastKeyRead_ marks where reading resumes.
 * fetchNext compares the two and moves the driver back first when they differ. getBookmarkPos
 * relies on the ascending order, so whatever adds to the list must keep it.
 */
#include "kyr/cursor/bookmark_set.h"

#include <algorithm>

#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

OBookmarkSet::OBookmarkSet(KyrCursor& cursor) : OKeySet(cursor) {
  tableName_ = cursor.SingleTableName();
}

OBookmarkSet::~OBookmarkSet() { prepareDelete(); }

// Leaves lastKeyRead_ alone: while that is void, fetchNext makes no seek and just passes over
// bookmarks up to highestRead_.
void OBookmarkSet::appendRow(const XaqAny& bookmark) {
  bookmarks_.push_back(bookmark.getINT32());
  highestRead_ = std::max(highestRead_, bookmarks_.back());
  anyRead_ = true;
}

bool OBookmarkSet::setUpdatable(bool on) {
  const bool updatable = cursor_.SetUpdatableImpl(on);
  privileges_ = cursor_.privileges_;
  return updatable;
}

bool OBookmarkSet::moveDriverTo(const XaqAny& bookmark, KyrCursor::KyrCursorMode& mode, bool data) {
  const bool moved = cursor_.MoveImpl(bookmark, mode, data);
  // Where a failed move leaves the driver is not known.
  driverPosition_ = moved ? bookmark : XaqAny();
  return moved;
}

bool OBookmarkSet::fetchNext(KyrCursor::KyrCursorMode& mode) {
  if (!cursor_.CountsAsOpen()) return false;
  if (lastKeyRead_.hasValue() && !areEqual(lastKeyRead_, driverPosition_)) {
    KyrCursor::KyrCursorMode ignored = KyrCursor::OnRow;
    // Only an error or a cancel ends the read here; after any other failed move the loop reads on
    // from wherever the driver is.
    if (!moveDriverTo(lastKeyRead_, ignored, false) &&
        (cursor_.Status().IsError() || cursor_.Status().GetCode() == KyrStatusCode::Cancelled))
      return false;
  }
  // With highestRead_ at 3, a delivered 3 goes round again and a 4 ends the loop.
  for (;;) {
    if (!cursor_.MoveImpl(KyrCursorPosition::Next, 1, mode)) {
      driverPosition_.clear();
      return false;
    }
    driverPosition_ = cursor_.fetchRow_->getValue(0);
    // Moved back to the last row read, the driver delivers again rows the set had read and
    // dropped since (a deleted row stays in its result as a hole); every row is listed once.
    if (!anyRead_ || driverPosition_.getINT32() > highestRead_) break;
  }
  anyRead_ = true;
  highestRead_ = driverPosition_.getINT32();
  lastKeyRead_ = driverPosition_;
  bookmarks_.push_back(driverPosition_.getINT32());
  return true;
}

bool OBookmarkSet::seekPositioned(bool data) {
  if (position_ < 0 || position_ >= static_cast<std::int32_t>(bookmarks_.size())) return false;
  XaqAny bookmark;
  bookmark.setINT32(bookmarks_[static_cast<std::size_t>(position_)]);
  KyrCursor::KyrCursorMode mode = KyrCursor::OnRow;
  // A move can succeed and still report a mode other than OnRow; that counts as not found.
  return moveDriverTo(bookmark, mode, data) && mode == KyrCursor::OnRow;
}

bool OBookmarkSet::getBookmarkPos(std::int32_t& position, const XaqAny& bookmark) const {
  if (bookmark.getTypeClass() != TypeClass::Int32)
    throw IllegalArgumentException(
        StringToOUString(KyrResId(KyrMessage::BookmarkNotInteger), TextEncoding::System), {}, 0);
  const std::int32_t wanted = bookmark.getINT32();
  // In 1, 2, 4 a search for 3 stops at 4, which differs, so the result is false and `position`
  // stays untouched.
  const auto found = std::lower_bound(bookmarks_.begin(), bookmarks_.end(), wanted);
  if (found == bookmarks_.end() || *found != wanted) return false;
  position = static_cast<std::int32_t>(found - bookmarks_.begin());
  return true;
}

bool OBookmarkSet::bindsValues() const {
  return cursor_.CountsAsOpen() && !notKeyable_ && cursor_.fetchRow_;
}

void OBookmarkSet::bind() {
  if (bound_) return;
  bound_ = true;
  if (!bindsValues()) return;
  ODbRow& fetchRow = *cursor_.fetchRow_;
  for (std::size_t i = 1; i < bufferRow_->size() && i < fetchRow.size(); ++i) {
    if (!(*bufferRow_)[i]) continue;
    // The value objects themselves change hands, so what the driver fetches lands in the buffer
    // row's own objects. Column 0, the bookmark, stays with the fetch row.
    fetchRow[i] = (*bufferRow_)[i];
    (*bufferRow_)[i] = nullptr;
  }
}

void OBookmarkSet::unBind() {
  if (!bound_) return;
  bound_ = false;
  if (!bindsValues()) return;
  ODbRow& fetchRow = *cursor_.fetchRow_;
  for (std::size_t i = 1; i < bufferRow_->size() && i < fetchRow.size(); ++i) {
    (*bufferRow_)[i] = fetchRow[i];
    fetchRow[i] = nullptr;
  }
}

bool OBookmarkSet::doInsertRow() {
  const bool allKnown = cursor_.IsRowCountFinal();
  const bool inserted = cursor_.InsertImpl();
  // An insert leaves the driver on the new row, or anywhere: it is moved back before reading on.
  driverPosition_.clear();
  // While rows remain unread the new key is not listed: with 3 read, listing a new 10 would raise
  // highestRead_ and make fetchNext skip 4 to 9.
  if (!inserted || !allKnown) return inserted;
  lastKeyRead_ = cursor_.fetchRow_->getValue(0);
  bookmarks_.push_back(lastKeyRead_.getINT32());
  highestRead_ = std::max(highestRead_, bookmarks_.back());
  anyRead_ = true;
  const std::int32_t position = position_;
  // position_ points at the new row just for this seek, which reads its data, and is then
  // restored.
  position_ = static_cast<std::int32_t>(count()) - 1;
  seekPositioned(true);
  position_ = position;
  cursor_.Status().SetCode(KyrStatusCode::Success);
  cursor_.Status().SetRowCount(1);
  return true;
}

bool OBookmarkSet::doUpdateRow() {
  if (!seekPositioned(false)) {
    // An error the driver has already set is kept; the general message only fills in when there is
    // none.
    if (!cursor_.Status().IsError())
      cursor_.Status().Set(KyrStatusCode::Error, sqlstate::kWarning,
                           KyrResId(KyrMessage::RowChangedByOthers), 0, {});
    return false;
  }
  if (!cursor_.UpdateImpl()) return false;
  cursor_.Status().SetRowCount(1);
  return true;
}

bool OBookmarkSet::doDeleteRow() {
  if (position_ < 0 || position_ >= static_cast<std::int32_t>(bookmarks_.size())) return false;
  XaqAny deleted;
  deleted.setINT32(bookmarks_[static_cast<std::size_t>(position_)]);
  if (!cursor_.fetchRow_->isDeleted()) {
    // The driver deletes the row it stands on, which after an insert or a failed move is not
    // this one.
    bool present = true;
    if (!areEqual(driverPosition_, deleted)) {
      present = seekPositioned(false);
      // A row that is not found, without an error, is already gone: DeleteImpl is skipped and just
      // its key is dropped.
      if (!present && cursor_.Status().IsError()) return false;
    }
    if (present && !cursor_.DeleteImpl()) return false;
  }
  bookmarks_.erase(bookmarks_.begin() + position_);
  // Steps to the row before the deleted one, or to -1 when the first was deleted.
  --position_;
  const bool wasLastRead = areEqual(lastKeyRead_, driverPosition_);
  if (position_ >= 0) {
    driverPosition_.setINT32(bookmarks_[static_cast<std::size_t>(position_)]);
  } else {
    driverPosition_.clear();
  }
  if (wasLastRead) lastKeyRead_ = driverPosition_;
  cursor_.Status().SetRowCount(1);
  return true;
}

void OBookmarkSet::determineRowCount() {
  if (cursor_.IsRowCountFinal()) return;
  // Copied first because counting may move the driver; a void position is not restored.
  const XaqAny stoodOn = driverPosition_;
  OKeySet::determineRowCount();
  if (stoodOn.hasValue() && !areEqual(stoodOn, driverPosition_)) {
    KyrCursor::KyrCursorMode mode = KyrCursor::OnRow;
    moveDriverTo(stoodOn, mode, false);
  }
}

}  // namespace kyr
