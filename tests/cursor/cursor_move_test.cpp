/*
 * Moves cursors over small results of the test driver and checks which row they reach, the
 * position they report, whether they stand before or after the rows, and whether the row count is
 * final. Rows and driver abilities are set before a cursor is opened, and opening normally lands
 * on row 1, so steps count from there. Where cost matters, the driver's move counter is compared
 * around a step, which tells a row answered from the cache window from one that was fetched. The
 * later tests cancel moves through a link or make driver moves fail, then check what the next move
 * finds.
 */
#include <gtest/gtest.h>

#include "cursor/cursor_fixture.h"
#include "kyr/cursor/row_cache.h"
#include "kyr/platform/component/exception.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;
using CursorMove = CursorTest;

constexpr std::uint16_t Bits(CursorOptions options) { return options.ToBits(); }

// Two positions are in play: `GetPosition` counts from 0, so row 6 is 5, while `GetCurrentPos`
// counts from 1. Without a key set no row can be fetched again, so a far move has to step over the
// rows between.
TEST_F(CursorMove, AForwardOnlyResultIsSteppedToAFarRowAndDeliversEveryRowOnce) {
  Rows(10);
  CursorRef cursor = Open(Bits(CursorOption::ForwardOnly));
  ASSERT_EQ(cursor->GetKeySet(), nullptr);
  ASSERT_TRUE(cursor->Move(Position::Relative, 2));
  EXPECT_EQ(cursor->GetPosition(), 2);
  const int moves = source.moves;
  ASSERT_TRUE(cursor->Move(Position::Absolute, 6));
  EXPECT_EQ(Id(*cursor), 6);
  EXPECT_EQ(cursor->GetPosition(), 5);
  EXPECT_EQ(source.moves - moves, 3) << "rows 4 and 5 on the way, then 6";
  ASSERT_TRUE(cursor->Move(Position::Relative, 3));
  EXPECT_EQ(Id(*cursor), 9);

  // A new cursor runs the query again and starts at row 1, which opening has already read; the
  // list therefore begins with that row before the first `Next`.
  CursorRef again = Open(Bits(CursorOption::ForwardOnly));
  std::vector<std::int32_t> ids{Id(*again)};
  while (again->Move(Position::Next, 1)) ids.push_back(Id(*again));
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(again->IsEOF());
  EXPECT_TRUE(again->IsRowCountFinal());
  EXPECT_EQ(again->GetRowCount(), 10);
  // After the end the position is the row count plus one: 10 + 1 = 11.
  EXPECT_EQ(again->GetCurrentPos(), 11);
}

// The cursor already stands on row 1, so `First` succeeds with nothing to fetch; a driver call
// here could only lead forwards, away from the row.
TEST_F(CursorMove, FirstOnARowZeroThatCannotGoBackStaysWithoutTheDriver) {
  Rows(3);
  CursorRef cursor = Open(Bits(CursorOption::ForwardOnly));
  const int moves = source.moves;
  EXPECT_TRUE(cursor->Move(Position::First, 0));
  EXPECT_EQ(source.moves, moves);
  EXPECT_EQ(Id(*cursor), 1);
}

// An empty result has one place to stand, after the end, even when `First` was asked for. Both
// moves fail, and the position is 0 rows + 1 = 1.
TEST_F(CursorMove, FirstOrLastOfAnEmptyResultStandAfterItsEnd) {
  for (const std::uint16_t cache : {0, 10}) {
    BookmarkDriver();
    Rows(0);
    CursorRef cursor = Open(0, cache);
    for (const Position position : {Position::First, Position::Last}) {
      EXPECT_FALSE(cursor->Move(position, 0)) << cache;
      EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
      EXPECT_TRUE(cursor->IsEOF()) << cache;
      EXPECT_FALSE(cursor->IsBOF()) << cache;
      EXPECT_TRUE(cursor->IsRowCountFinal());
      EXPECT_EQ(cursor->GetRowCount(), 0);
      EXPECT_EQ(cursor->GetCurrentPos(), 1) << cache;
    }
  }
}

// Standing on the last row does not reveal that it is the last. After two steps the cursor is on
// row 3 of 3 with the count still open; only the step that finds nothing settles it at 3 and
// leaves the cursor at 4, from where `Prior` returns to row 3.
TEST_F(CursorMove, NextAtTheLastRowMakesTheCountFinal) {
  BookmarkDriver();
  Rows(3);
  CursorRef cursor = Open();
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_FALSE(cursor->IsRowCountFinal());
  EXPECT_FALSE(cursor->Move(Position::Next, 1));
  EXPECT_TRUE(cursor->IsRowCountFinal());
  EXPECT_EQ(cursor->GetRowCount(), 3);
  EXPECT_EQ(cursor->GetCurrentPos(), 4);
  EXPECT_TRUE(cursor->Move(Position::Prior, 1));
  EXPECT_EQ(Id(*cursor), 3);
}

TEST_F(CursorMove, AFarMoveBeforeTheFirstRowEndsBeforeItWithOrWithoutACache) {
  BookmarkDriver();
  Rows(40);
  for (const std::uint16_t cache : {0, 4}) {
    CursorRef cursor = Open(0, cache);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 20));
    // 20 - 30 lies before row 1. The move must fail and leave the cursor before the first row, not
    // stop at the nearest row it can reach.
    EXPECT_FALSE(cursor->Move(Position::Relative, -30)) << cache;
    EXPECT_TRUE(cursor->IsBOF()) << cache;
    // The place before the first row is reported as -1, not 0, so plain addition would put the
    // next step at -1 + 12 = 11 instead of row 12.
    EXPECT_EQ(cursor->GetCurrentPos(), -1) << cache;
    // From before the first row, the n-th row is row n.
    ASSERT_TRUE(cursor->Move(Position::Relative, 12)) << cache;
    EXPECT_EQ(Id(*cursor), 12) << cache;
    EXPECT_EQ(cursor->GetCurrentPos(), 12) << cache;
    ASSERT_TRUE(cursor->Move(Position::Last, 0));
    EXPECT_FALSE(cursor->Move(Position::Relative, -45)) << cache << ": not the first row";
    EXPECT_TRUE(cursor->IsBOF());
  }
}

// Without a cache, moves skip deleted rows, but those rows keep their numbers: positions stay
// those of the full result of ten.
TEST_F(CursorMove, RowsDeletedByOthersArePassedOverAndCountInThePosition) {
  BookmarkDriver();
  TestData& data = Rows(10);
  CursorRef cursor = Open();
  // Going to the end and back reads the whole result while all ten rows still exist, so the
  // deletions below hit rows the cursor has already met.
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  // IDs start at 1 and the driver's rows at index 0, hence `gone - 1`.
  for (const int gone : {2, 3, 7, 10}) data.rows[gone - 1].deleted = true;
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 4);
  EXPECT_EQ(cursor->GetCurrentPos(), 4);
  // A relative step counts only rows that are left: from 4 the three steps are 5, 6 and 8, as 7 is
  // gone.
  ASSERT_TRUE(cursor->Move(Position::Relative, 3));
  EXPECT_EQ(Id(*cursor), 8);
  EXPECT_EQ(cursor->GetCurrentPos(), 8);
  // Row 10 is gone, so the last row is 9.
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(Id(*cursor), 9);
  EXPECT_EQ(cursor->GetCurrentPos(), 9);
  // An absolute move to a deleted row goes on forwards: 2 and 3 are gone, so it ends on 4. `Prior`
  // then passes the same two rows backwards and ends on 1.
  ASSERT_TRUE(cursor->Move(Position::Absolute, 2));
  EXPECT_EQ(Id(*cursor), 4);
  EXPECT_EQ(cursor->GetCurrentPos(), 4);
  ASSERT_TRUE(cursor->Move(Position::Prior, 1));
  EXPECT_EQ(Id(*cursor), 1);
  EXPECT_EQ(cursor->GetCurrentPos(), 1);

  CursorRef shows = Open(Bits(CursorOption::ShowDeleted));
  ASSERT_TRUE(shows->Move(Position::Next, 1));
  EXPECT_EQ(Id(*shows), 2) << "a row marked deleted is returned like the others";
}

// The counterpart of the test above: with a cache the move returns true on the deleted row 2 and
// does not pass on to 3. A caller has to look at the mode or at the row's deleted mark, since the
// result of the move alone does not show it.
TEST_F(CursorMove, WithACacheAMoveMayStopOnARowDeletedByOthers) {
  BookmarkDriver();
  TestData& data = Rows(10);
  data.rows[1].deleted = true;
  CursorRef cursor = Open(0, 6);
  EXPECT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
  EXPECT_TRUE(cursor->GetCurrentRow()->isDeleted());
  EXPECT_EQ(cursor->GetCurrentPos(), 2);
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 3);
}

// A cache of 10 reads in blocks of 5, so driver calls come five at a time at the edge of the
// window and not at all inside it.
TEST_F(CursorMove, TheCacheFillsInBlocksAndAnswersInsideItsWindow) {
  BookmarkDriver();
  Rows(30);
  CursorRef cursor = Open(0, 10);
  // Opening read rows 1 to 5 in one block.
  const int afterOpen = source.moves;
  EXPECT_EQ(afterOpen, 5);
  for (int id = 2; id <= 5; ++id) {
    ASSERT_TRUE(cursor->Move(Position::Next, 1));
    EXPECT_EQ(Id(*cursor), id);
  }
  EXPECT_EQ(source.moves, afterOpen) << "rows 2 to 5 come from the window";
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 6);
  EXPECT_EQ(source.moves, afterOpen + 5) << "rows 6 to 10 come in one block";
  XaqAny third;
  ASSERT_TRUE(cursor->Move(Position::Relative, -3));
  // Column 0 of a row holds its bookmark; the query's own columns start at 1.
  third = cursor->GetCurrentRow()->getValue(0);
  // Steps off row 3, so that the bookmark has to bring the cursor back and does not just confirm
  // where it is.
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  const int before = source.moves;
  ASSERT_TRUE(cursor->MoveBookmark(third));
  EXPECT_EQ(Id(*cursor), 3);
  EXPECT_EQ(source.moves, before) << "a bookmark in the window needs no driver call";
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  EXPECT_EQ(source.moves, before) << "the first row is in the window";
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(Id(*cursor), 30);
  // On the last row and after the end are different states: `IsOnLast` holds here while `IsEOF`
  // does not.
  EXPECT_TRUE(cursor->IsOnLast());
  EXPECT_FALSE(cursor->IsEOF());
}

TEST_F(CursorMove, AWindowKeepsItsPositionWhenAFarStepMeetsTheEnd) {
  BookmarkDriver();
  Rows(26);
  // The whole result fits in the window: the last row goes to its second last slot and the
  // block read backwards reaches the place before the first row.
  CursorRef cursor = Open(0, 60);
  ASSERT_TRUE(cursor->Move(Position::Absolute, 26));
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  ASSERT_TRUE(cursor->Move(Position::Prior, 1));
  ASSERT_TRUE(cursor->AppendRow());
  // Column 1 is the ID. The new row becomes the 27th, after the 26 of the driver.
  SetValue(cursor->GetCurrentRow(), 1, Int(27));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  // Past the end: the window reads on from the underlying position, far before the current row,
  // in one step that meets the end.
  EXPECT_FALSE(cursor->Move(Position::Relative, 7));
  EXPECT_TRUE(cursor->IsEOF());
  // With the appended row there are 27 rows, so the place after the end is 28.
  EXPECT_EQ(cursor->GetCurrentPos(), 28);
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(Id(*cursor), 27);
  EXPECT_FALSE(cursor->IsBOF());
  EXPECT_EQ(cursor->GetCurrentPos(), 27);
  ASSERT_TRUE(cursor->Move(Position::Prior, 1)) << cursor->Status().GetMessage();
  EXPECT_EQ(Id(*cursor), 26);
  // Repeats the far step from row 26, this time followed by `First`, so that both ends of the
  // result are tried after a step that ran past the end.
  EXPECT_FALSE(cursor->Move(Position::Relative, 7));
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  EXPECT_EQ(Id(*cursor), 1);
  EXPECT_FALSE(cursor->IsBOF());
  EXPECT_EQ(cursor->GetCurrentPos(), 1);
  ASSERT_TRUE(cursor->Move(Position::Next, 1)) << cursor->Status().GetMessage();
  EXPECT_EQ(Id(*cursor), 2);
}

// `IsOnFirst` and `IsOnLast` look like plain questions but may make the window read. Whatever they
// read, the current row and its position must stay as they were.
TEST_F(CursorMove, PositionTestsThatReadAheadToTheEndKeepThePosition) {
  BookmarkDriver();
  Rows(25);
  CursorRef cursor = Open(0, 3);
  ASSERT_TRUE(cursor->Move(Position::Absolute, 25));
  const XaqAny last = cursor->GetCurrentRow()->getValue(0);
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  // The window holds the last row alone; the tests read around it and meet the end.
  ASSERT_TRUE(cursor->MoveBookmark(last));
  EXPECT_FALSE(cursor->IsOnFirst());
  EXPECT_TRUE(cursor->IsOnLast());
  EXPECT_FALSE(cursor->IsEOF());
  EXPECT_TRUE(cursor->IsRowCountFinal());
  EXPECT_EQ(cursor->GetRowCount(), 25);
  EXPECT_EQ(cursor->GetCurrentPos(), 25);
  // Relative moves would show a window that had slipped during the tests: 25 - 4 must give row 21,
  // and the next step row 22.
  ASSERT_TRUE(cursor->Move(Position::Relative, -4)) << cursor->Status().GetMessage();
  EXPECT_EQ(Id(*cursor), 21);
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 22);
}

// The cursor reads the driver's data live, so marking row 3 after the move is what another user's
// delete looks like. With `ShowDeleted` the row stays current and is only marked; without it the
// cursor is on no row, yet still keeps position 3.
TEST_F(CursorMove, ReReadingARowDeletedByOthersShowsItGone) {
  BookmarkDriver();
  TestData& data = Rows(5);
  for (const bool shows : {false, true}) {
    // Both passes share the data, and the first one leaves row 3 deleted.
    data.rows[2].deleted = false;
    CursorRef cursor = Open(shows ? Bits(CursorOption::ShowDeleted) : 0);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
    const XaqAny third = cursor->GetCurrentRow()->getValue(0);
    data.rows[2].deleted = true;
    EXPECT_EQ(cursor->Refresh(), shows);
    EXPECT_EQ(cursor->GetMode(), shows ? KyrCursor::OnRow : KyrCursor::NoRow);
    EXPECT_TRUE(cursor->GetCurrentRow()->isDeleted());
    EXPECT_EQ(cursor->GetCurrentPos(), 3) << "the re-read does not move";
    ASSERT_TRUE(cursor->Move(Position::Next, 1));
    EXPECT_EQ(Id(*cursor), 4);
    // The bookmark was taken while the row existed. Moving to it fails without `ShowDeleted`, but
    // still sets position 3, so `Prior` finds row 2 in both passes.
    EXPECT_EQ(cursor->MoveBookmark(third), shows);
    EXPECT_EQ(cursor->GetMode(), shows ? KyrCursor::OnRow : KyrCursor::NoRow);
    EXPECT_EQ(cursor->GetCurrentPos(), 3);
    ASSERT_TRUE(cursor->Move(Position::Prior, 1));
    EXPECT_EQ(Id(*cursor), 2);
  }
}

TEST_F(CursorMove, RowsReadOnByAMoveThatFailsAreCounted) {
  BookmarkDriver();
  TestData& data = Rows(25);
  CursorRef cursor = Open();
  ASSERT_TRUE(cursor->Move(Position::Absolute, 24));
  data.Add({Int(26), Text("row 26")});  // found by reading on
  // 24 + 5 = 29 is past the end, but on the way the move reads rows 25 and 26. The count must
  // include them although the move fails; a count left at 25 would make `Last` miss the added row.
  EXPECT_FALSE(cursor->Move(Position::Relative, 5));
  EXPECT_EQ(cursor->GetRowCount(), 26);
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(Id(*cursor), 26);
  EXPECT_EQ(cursor->GetCurrentPos(), 26);
  EXPECT_TRUE(cursor->IsOnLast());
}

// Deleting row 2 leaves the window beginning with a row that is gone. `Prior` from row 3 must
// still find row 1, and being first must depend on the result and not on the slot the row is in.
TEST_F(CursorMove, TheFirstRowIsFirstWhereverTheWindowStandsOnTheResult) {
  BookmarkDriver();
  Rows(5);
  CursorRef cursor = Open();
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  // The window starts with row 2 in its first slot.
  cursor->SetCacheSize(3);
  ASSERT_TRUE(cursor->DeleteRow());
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 3);
  ASSERT_TRUE(cursor->Move(Position::Prior, 1));
  EXPECT_EQ(Id(*cursor), 1);
  EXPECT_TRUE(cursor->IsOnFirst());
  EXPECT_EQ(cursor->GetCurrentPos(), 1);
}

// Two wrong bookmarks end differently: one of the wrong type throws, while an integer that belongs
// to no row makes the move return false. Neither may leave the cursor stuck.
TEST_F(CursorMove, ABookmarkThatIsNotAnIntegerIsRefusedWithAnException) {
  BookmarkDriver();
  Rows(5);
  for (const std::uint16_t cache : {0, 4}) {
    CursorRef cursor = Open(0, cache);
    EXPECT_THROW(cursor->MoveBookmark(Text("1")), IllegalArgumentException);
    EXPECT_EQ(cursor->GetCurrentPos(), KyrCursor::kUnknownPosition);
    XaqAny unknown = Int(99);
    EXPECT_FALSE(cursor->MoveBookmark(unknown));
    ASSERT_TRUE(cursor->Move(Position::First, 0)) << "the cursor still moves";
  }
}

TEST_F(CursorMove, RefusesMovesThatNeedAPositionItDoesNotHave) {
  BookmarkDriver();
  Rows(5);
  CursorRef cursor = Open();
  // A bookmark of no row leaves the position unknown.
  EXPECT_FALSE(cursor->MoveBookmark(Int(999)));
  EXPECT_EQ(cursor->GetCurrentPos(), KyrCursor::kUnknownPosition);
  // These three moves start from the current position, so each is refused while there is none.
  // `Absolute` names its row outright and gives the cursor a position again.
  for (const Position position : {Position::Next, Position::Prior, Position::Relative}) {
    EXPECT_FALSE(cursor->Move(position, 1));
    EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
  }
  ASSERT_TRUE(cursor->Move(Position::Absolute, 4));
  EXPECT_EQ(Id(*cursor), 4);
  cursor->Close();
  // After closing, even `First`, which needs no position, is refused.
  EXPECT_FALSE(cursor->Move(Position::First, 0));
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
}

/// Calls the cursor's `Cancel` from its row-count link, which the counting calls between
/// batches.
long CancelOnCount(void*, void* cursor) {
  // A void pointer may only be cast back to the type it came from, so it becomes a `KyrObj` first
  // and then a cursor; a direct cast would ignore any offset between the two.
  static_cast<KyrCursor*>(static_cast<KyrObj*>(cursor))->Cancel();
  return 0;
}

TEST_F(CursorMove, ACancelledMoveToTheLastRowGoesBackToTheRowItStartedFrom) {
  BookmarkDriver();
  // The link is called between batches of the counting, so the result must be longer than one
  // batch or nothing would cancel the move.
  Rows(500);
  for (const std::uint16_t cache : {0, 8}) {
    CursorRef cursor = Open(0, cache);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
    // Set only now, so that the move to row 3 cannot be cancelled.
    cursor->SetRowCountLink(Link(nullptr, &CancelOnCount));
    EXPECT_FALSE(cursor->Move(Position::Last, 0)) << cache;
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled) << cache;
    EXPECT_FALSE(cursor->IsRowCountFinal());
    EXPECT_EQ(Id(*cursor), 3) << cache;
    EXPECT_EQ(cursor->GetCurrentPos(), 3) << cache;
    // With the link removed the same move runs through: a cancel ends one move and does not stay
    // in force.
    cursor->SetRowCountLink({});
    ASSERT_TRUE(cursor->Move(Position::Last, 0));
    EXPECT_EQ(Id(*cursor), 500);
  }
}

// Here the cursor is on no row when the move starts, so there is nothing to go back to. The status
// must still be the cancel and not an error from trying to return.
TEST_F(CursorMove, ACancelledMoveWithoutAStartingRowOnlyReportsTheCancel) {
  BookmarkDriver();
  Rows(300);
  CursorRef cursor = Open();
  EXPECT_FALSE(cursor->Move(Position::Absolute, 0));
  ASSERT_EQ(cursor->GetMode(), KyrCursor::NoRow);
  cursor->SetRowCountLink(Link(nullptr, &CancelOnCount));
  EXPECT_FALSE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
}

/// A driver failure in the middle of reading.
struct FailureCase {
  // True gives the driver's cursors bookmarks, scrolling and editing through `BookmarkDriver`;
  // false leaves the abilities the driver starts with.
  bool bookmarks;
  // The size given to `SetCacheSize`; 0 runs without a window.
  std::uint16_t cache;
};

class CursorReadFailure : public CursorTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CursorReadFailure, StaysAnErrorAndARetryReadsTheRowsThatFollow) {
  if (GetParam().bookmarks) BookmarkDriver();
  Rows(12);
  CursorRef cursor = Open(0, GetParam().cache);
  std::vector<std::int32_t> ids{Id(*cursor)};
  // The second driver move from here fails, inside a block of the cache when there is one.
  source.Fail("Move", {"08S01", "link lost", 0, 1, 1});
  bool failed = false;
  // Eleven steps reach row 12, one fails and one meets the end, so 30 tries are ample; the limit
  // only stops a cursor that never reports its end.
  for (int tries = 0; tries < 30 && !cursor->IsEOF(); ++tries) {
    if (cursor->Move(Position::Next, 1)) {
      ids.push_back(Id(*cursor));
      continue;
    }
    // A move that returns false without an error is the end of the data, which ends the loop
    // through `IsEOF`. Only an error counts as the failure looked for.
    if (cursor->Status().IsError()) {
      failed = true;
      EXPECT_EQ(cursor->Status().GetSQLState(), "08S01");
      EXPECT_FALSE(cursor->IsRowCountFinal()) << "a failure is not the end of the data";
      EXPECT_FALSE(cursor->IsEOF());
    }
  }
  EXPECT_TRUE(failed);
  // The retry goes on exactly where reading broke off: no row is missing and none comes twice.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(cursor->GetRowCount(), 12);
  // Reading back over the rows gives them all again, none marked deleted.
  for (std::int32_t id = 12; id >= 1; --id) {
    ASSERT_TRUE(cursor->Move(Position::Absolute, id));
    EXPECT_EQ(Id(*cursor), id);
    EXPECT_FALSE(cursor->GetCurrentRow()->isDeleted());
  }
}

TEST_P(CursorReadFailure, AFailureOnTheWayToTheLastRowFindsNoLastRow) {
  if (GetParam().bookmarks) BookmarkDriver();
  Rows(12);
  CursorRef cursor = Open(0, GetParam().cache);
  ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
  // Reading on to the end breaks off a few rows further on.
  source.Fail("Move", {"08S01", "link lost", 0, 3, 1});
  EXPECT_FALSE(cursor->Move(Position::Last, 0)) << "the last row read is not the last row";
  EXPECT_EQ(cursor->Status().GetSQLState(), "08S01");
  // Unlike a cancelled move, which returns to its starting row, a failed one leaves the cursor on
  // no row.
  EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
  EXPECT_FALSE(cursor->IsRowCountFinal());
  ASSERT_TRUE(cursor->Move(Position::Last, 0)) << cursor->Status().GetMessage();
  EXPECT_EQ(Id(*cursor), 12);
  EXPECT_EQ(cursor->GetCurrentPos(), 12);
  EXPECT_EQ(cursor->GetRowCount(), 12);
}

// Crosses both driver kinds with no cache and a cache of 6, so each of the two tests runs four
// times.
INSTANTIATE_TEST_SUITE_P(KeySetsAndCaches, CursorReadFailure,
                         ::testing::Values(FailureCase{true, 0}, FailureCase{true, 6},
                                           FailureCase{false, 0}, FailureCase{false, 6}));

}  // namespace
}  // namespace kyr::test
