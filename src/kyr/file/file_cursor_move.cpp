#include <algorithm>

#include "kyr/cursor/bookmark_set.h"
#include "kyr/engine/messages.h"
#include "kyr/file/file_cursor.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

bool KyrFILECursor::MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) {
  return MoveInResult(static_cast<KyrFileCursorPosition>(position), offset, mode, true);
}

bool KyrFILECursor::MoveImpl(const XaqAny& bookmark, KyrCursorMode& mode, bool data) {
  if (bookmark.getTypeClass() != TypeClass::Int32)
    throw IllegalArgumentException(
        StringToOUString(KyrResId(KyrMessage::BookmarkNotInteger), TextEncoding::System), {}, 0);
  return MoveInResult(KyrFileCursorPosition::Bookmark, bookmark.getINT32(), mode, data);
}

bool KyrFILECursor::MoveInResult(KyrFileCursorPosition position, std::int32_t offset,
                                 KyrCursorMode& mode, bool withValues) {
  mode = OnRow;
  Status().SetCode(KyrStatusCode::Success);
  const std::int32_t old = resultPosition_;
  if (!table_) {
    Status().Set(KyrStatusCode::NoData);
    PlaceAfterMiss(position, offset, old);
    return false;
  }
  const auto lock = table_->Lock();
  bool found = false;
  switch (kind_) {
    case KyrFileStatementKind::Count:
      found = MoveCount(position, offset, old);
      break;
    case KyrFileStatementKind::Select:
      found = MoveSelect(position, offset, old, withValues);
      break;
    default:
      Status().Set(KyrStatusCode::NoData);
      break;
  }
  if (!found && Status().GetCode() == KyrStatusCode::NoData) PlaceAfterMiss(position, offset, old);
  // A row that another cursor deleted after it was found stays in the result as a hole.
  if (Status().IsSuccess() && !showDeleted_ && tableRow_ && tableRow_->isDeleted()) mode = NoRow;
  return Status().IsSuccess();
}

bool KyrFILECursor::MoveCount(KyrFileCursorPosition position, std::int32_t offset,
                              std::int32_t old) {
  std::int32_t wanted = old;
  switch (position) {
    case KyrFileCursorPosition::Next:
      wanted = old + 1;
      break;
    case KyrFileCursorPosition::Prior:
      wanted = old - 1;
      break;
    case KyrFileCursorPosition::First:
    case KyrFileCursorPosition::Last:
      wanted = 0;
      break;
    case KyrFileCursorPosition::Relative:
      wanted = old + offset;
      break;
    case KyrFileCursorPosition::Absolute:
    case KyrFileCursorPosition::Bookmark:
      wanted = offset - 1;
      break;
  }
  ODbRow* fetch = GetFetchRow();
  if (wanted != 0 || !fetch || fetch->size() != 2) {
    Status().Set(KyrStatusCode::NoData);
    return false;
  }
  XaqAny count;
  count.setINT32(affectedRows_);
  if ((*fetch)[1]) AssignValue(*(*fetch)[1], count);
  SetRowPositionValue(*fetch, 1);
  resultPosition_ = 0;
  return true;
}

bool KyrFILECursor::MoveSelect(KyrFileCursorPosition position, std::int32_t offset,
                               std::int32_t old, bool withValues) {
  if (!result_ || !tableRow_) {
    Status().Set(KyrStatusCode::NoData);
    return false;
  }
  // Where the table row holds every selected value of the fetch row, reading it filled them.
  const bool inPlace = withValues && LendFetchValues();
  std::int64_t wanted = old;
  switch (position) {
    case KyrFileCursorPosition::Next:
      wanted = std::int64_t{old} + 1;
      break;
    case KyrFileCursorPosition::Prior:
      wanted = old < 0 ? old : std::int64_t{old} - 1;
      break;
    case KyrFileCursorPosition::First:
      wanted = 0;
      break;
    case KyrFileCursorPosition::Last:
      // The last row of a growing result is known only once every row was evaluated.
      if (!result_->IsComplete()) {
        FindMoreRows(INT64_MAX, withValues);
        if (Status().GetCode() != KyrStatusCode::NoData) return false;
        Status().SetCode(KyrStatusCode::Success);
      }
      wanted = static_cast<std::int64_t>(result_->Count()) - 1;
      break;
    case KyrFileCursorPosition::Relative:
      wanted = std::int64_t{old} + offset;
      break;
    case KyrFileCursorPosition::Absolute:
    case KyrFileCursorPosition::Bookmark:
      wanted = std::int64_t{offset} - 1;
      break;
  }
  if (wanted < 0) {
    Status().Set(KyrStatusCode::NoData);
    return false;
  }
  if (wanted >= static_cast<std::int64_t>(result_->Count())) {
    // A complete result is never extended by scanning, also not for a bookmark beyond it.
    if (result_->IsComplete()) {
      Status().Set(KyrStatusCode::NoData);
      return false;
    }
    if (!FindMoreRows(wanted, withValues)) return false;
    table_->Status().SetCode(KyrStatusCode::Success);
    if (!table_->FetchRow(*tableRow_, *tableColumns_, withValues)) {
      CopyTableStatus();
      return false;
    }
  } else if (!ReadResultRow(static_cast<std::size_t>(wanted), withValues)) {
    return false;
  }
  resultPosition_ = static_cast<std::int32_t>(wanted);
  FillFetchRow(resultPosition_ + 1, withValues && !inPlace);
  return true;
}

bool KyrFILECursor::FindMoreRows(std::int64_t wanted, bool withValues) {
  // Go on behind the last row found, unless the table position still stands there from the
  // last scan: the tables move on from the position they are given.
  const bool standsBehindLast =
      resumeCount_ == result_->Count() && resumePosition_ == tablePosition_;
  if (!preFilter_ && !result_->Empty() && !standsBehindLast) {
    table_->Status().SetCode(KyrStatusCode::Success);
    if (!table_->SeekRow(KyrFileCursorPosition::Bookmark, result_->At(result_->Count() - 1),
                         tablePosition_)) {
      CopyTableStatus();
      return false;
    }
  }
  // A scan may be long: it can be cancelled, inside the caller's section or one of its own.
  // Its own opens once it reads a second record: a move that finds its row in the first is as
  // short as one within the rows already found, which opens none.
  sectionDeferred_ = OpenSections() == 0;
  for (bool first = true;
       Status().IsSuccess() && wanted >= static_cast<std::int64_t>(result_->Count());
       first = false) {
    if (!first) OpenDeferredSection();
    if (!preFilter_) {
      ExecuteRow(KyrFileCursorPosition::Next, 1, true, withValues);
      continue;
    }
    const std::size_t next = preFilter_->GetWalkIndex();
    if (next >= preFilter_->Count()) {
      Status().Set(KyrStatusCode::NoData);
      break;
    }
    preFilter_->SetWalkIndex(next + 1);
    ExecuteRow(KyrFileCursorPosition::Bookmark, preFilter_->At(next), true, withValues);
    // A candidate that does not qualify is no end: the walk goes on. One that could not be
    // read, or whose reading was cancelled, is tried again by the next move.
    if (Status().GetCode() == KyrStatusCode::NoData)
      Status().SetCode(KyrStatusCode::Success);
    else if (!Status().IsSuccess())
      preFilter_->SetWalkIndex(next);
  }
  // The status tells whether the scan saw a cancel; one that came after the row was found is
  // too late to undo the move.
  sectionDeferred_ = false;
  if (sectionOpened_) {
    sectionOpened_ = false;
    EndCancelable();
  }
  if (Status().IsSuccess()) {
    if (!preFilter_) {
      resumeCount_ = result_->Count();
      resumePosition_ = tablePosition_;
    }
    return true;
  }
  // Only the end of the rows completes the result; a read error or a cancel stays what it is.
  if (Status().GetCode() == KyrStatusCode::NoData) {
    result_->SetComplete(true);
    preFilter_.reset();
  }
  return false;
}

void KyrFILECursor::OpenDeferredSection() {
  if (!sectionDeferred_) return;
  sectionDeferred_ = false;
  sectionOpened_ = true;
  BeginCancelable();
}

namespace {

/// The first window of rows read ahead; each next one is four times as large.
constexpr std::size_t kFirstReadAhead = 64;

}  // namespace

bool KyrFILECursor::ReadResultRow(std::size_t index, bool withValues) {
  if (index < aheadBegin_ || index >= aheadEnd_) ReadAheadFrom(index);
  lastRead_ = index;
  ExecuteRow(KyrFileCursorPosition::Bookmark, result_->At(index), false, withValues);
  return Status().IsSuccess();
}

void KyrFILECursor::ReadAheadFrom(std::size_t index) {
  // Only a walk forward is worth it: a row read at random would bring a window for nothing.
  if (!result_->IsComplete() || index != lastRead_ + 1) {
    aheadBegin_ = aheadEnd_ = 0;
    aheadNext_ = 0;
    return;
  }
  const std::vector<std::uint32_t>& rows = result_->Entries();
  const std::size_t window = std::max(aheadNext_, kFirstReadAhead);
  const std::size_t taken =
      table_->ReadAhead(std::span(rows.data() + index, std::min(window, rows.size() - index)));
  readingAhead_ = readingAhead_ || taken > 0;
  aheadBegin_ = index;
  aheadEnd_ = index + std::max<std::size_t>(taken, 1);
  aheadNext_ = std::min(window * 4, rows.size());
}

bool KyrFILECursor::LendFetchValues() {
  ODbRow* fetch = GetFetchRow();
  if (!fetch) return false;
  bool inPlace = true;
  // Backwards, so that a column selected twice is read into its first place.
  for (std::size_t i = std::min(fetch->size(), resultToTable_.size()); i-- > 1;) {
    const std::uint16_t position = resultToTable_[i];
    if (position >= tableRow_->size()) continue;
    ODbRef<ODbVariant>& mine = (*tableRow_)[position];
    if (!(*fetch)[i]) {
      // The key set holds the lent value aside while it reads bookmarks only: it must keep
      // what it holds.
      if (mine && mine->referenceCount() > 1) mine = new ODbVariant();
      continue;
    }
    if (mine.get() == (*fetch)[i].get()) continue;
    // A column selected twice lends its value to the first place only; the others copy it.
    if (mine) inPlace = false;
    mine = (*fetch)[i];
  }
  return inPlace;
}

void KyrFILECursor::FillFetchRow(std::int32_t bookmark, bool withValues) {
  ODbRow* fetch = GetFetchRow();
  if (!fetch) return;
  // A move for the bookmark alone leaves the values, which may hold a pending edit.
  for (std::size_t i = 1; withValues && i < fetch->size() && i < resultToTable_.size(); ++i) {
    const std::uint16_t position = resultToTable_[i];
    if (!(*fetch)[i] || position >= tableRow_->size() || !(*tableRow_)[position]) continue;
    if ((*fetch)[i].get() == (*tableRow_)[position].get()) continue;  // read in place
    AssignValue(*(*fetch)[i], (*tableRow_)[position]->getValue());
  }
  SetRowPositionValue(*fetch, static_cast<KyrRowPosition>(bookmark));
  fetch->setState(tableRow_->getState());
}

void KyrFILECursor::PlaceAfterMiss(KyrFileCursorPosition position, std::int32_t offset,
                                   std::int32_t old) {
  if (old == -1) return;
  const std::int32_t after =
      result_ ? static_cast<std::int32_t>(result_->Count()) : std::int32_t{-1};
  switch (position) {
    case KyrFileCursorPosition::Next:
    case KyrFileCursorPosition::Last:
      resultPosition_ = after;
      break;
    case KyrFileCursorPosition::Relative:
    case KyrFileCursorPosition::Absolute:
      if (offset > 0) resultPosition_ = after;
      if (offset < 0) resultPosition_ = -1;
      break;
    case KyrFileCursorPosition::Prior:
    case KyrFileCursorPosition::First:
      resultPosition_ = -1;
      break;
    case KyrFileCursorPosition::Bookmark:
      resultPosition_ = old;
      break;
  }
}

bool KyrFILECursor::OnOpen() {
  if (!KyrCursor::OnOpen()) return false;
  if (result_ && result_->IsComplete())
    if (auto* bookmarks = dynamic_cast<OBookmarkSet*>(GetKeySet()))
      for (std::size_t i = 1; i <= result_->Count(); ++i) {
        XaqAny bookmark;
        bookmark.setINT32(static_cast<std::int32_t>(i));
        bookmarks->appendRow(bookmark);
      }
  // Making the cursor updatable may have set a status, which forgot the rows changed.
  if (affectedRows_ >= 0 && kind_ != KyrFileStatementKind::Select)
    Status().SetRowCount(affectedRows_);
  return true;
}

bool KyrFILECursor::DetermineRowCountImpl(std::int32_t& count) {
  if (affectedRows_ >= 0) {
    count = 1;
    return true;
  }
  if (result_ && result_->IsComplete()) {
    count = static_cast<std::int32_t>(result_->Count());
    return true;
  }
  return false;
}

}  // namespace kyr
