// Row counting in the background: on the application's timer, driven by a fake clock, and in a
// thread of its own, which the cursor moves, cancels, re-opens and destroys under.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cursor/cursor_fixture.h"
#include "kyr/platform/thread/application.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;
using std::chrono::milliseconds;

/// Counts the calls of a cursor's row-count link; with `probe` the link asks the cursor
/// something, as an application showing the count does.
struct CountLink {
  // Atomic because the link can be called on the counting thread while the test reads the number.
  std::atomic<int> calls{0};
  bool probe = false;
  static long Called(void* self, void* cursor) {
    auto& link = *static_cast<CountLink*>(self);
    ++link.calls;
    // A void pointer has to be cast back to the type it was made from, here KyrObj, before the
    // step down to KyrCursor; a direct cast could give a wrong address.
    if (link.probe) static_cast<KyrCursor*>(static_cast<KyrObj*>(cursor))->IsEOF();
    return 0;
  }
  Link Get() { return Link(this, &Called); }
};

// Puts the application on a fake clock that moves through Pass alone, so a test decides to the
// millisecond which timers are due. The counting thread still runs in real time, and AwaitFinal
// waits for it.
class Counting : public CursorTest {
 protected:
  Counting() {
    GetpApp()->SetClock([this] { return now.load(); });
  }
  // The clock reads this fixture through its captured pointer, so it must be taken out before the
  // fixture is gone. The input probe goes too, so that a test that ends early leaves none behind.
  ~Counting() override {
    GetpApp()->SetClock({});
    GetpApp()->SetInputProbe({});
  }

  /// Lets fake time pass and runs the timers that fall due.
  void Pass(milliseconds time) {
    // This is a load and a store, not one atomic step, which is enough as long as a single thread
    // calls Pass.
    now = now.load() + time;
    GetpApp()->RunDueTimers();
  }

  /// Waits, in real time, until the count is final; false when it does not become final soon.
  static bool AwaitFinal(const KyrCursor& cursor) {
    // The deadline uses the real clock, because fake time stands still during the wait and would
    // never reach it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cursor.IsRowCountFinal()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
  }

  std::atomic<milliseconds> now{milliseconds(1'000'000)};
};

TEST_F(Counting, ACursorWithoutACacheOrWithAFinalCountNeverCounts) {
  BookmarkDriver();
  Rows(8);
  CursorRef plain = Open();
  ASSERT_NE(plain->GetKeySet(), nullptr);
  CursorRef small = Open(0, 20);  // the first block of ten meets the end
  ASSERT_TRUE(small->IsRowCountFinal());
  // Taken after both cursors are open, so a later move of the source could come from background
  // counting alone.
  const int moves = source.moves;
  Pass(milliseconds(5000));
  EXPECT_EQ(source.moves, moves);
  // The count is still open after five seconds of fake time, so the plain cursor was idle for lack
  // of a cache and not because it had finished.
  EXPECT_FALSE(plain->IsRowCountFinal());
  EXPECT_FALSE(GetpApp()->TimeToNextTimer().has_value());
}

TEST_F(Counting, TheTimerCountsABatchATickLeavingStatusAndRowAlone) {
  BookmarkDriver();
  Rows(120);
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  // Turning this off selects counting by timer ticks on the calling thread; the tests that leave
  // it alone get the counting thread.
  cursor->SetBackgroundCounting(false);
  cursor->SetCacheSize(4);
  CountLink link;
  cursor->SetRowCountLink(link.Get());
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  // The cursor stands on row 2 and the status holds a text of the caller's before the first tick,
  // so the checks below would notice if counting moved the one or overwrote the other.
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  const std::int32_t start = cursor->GetRowCount();
  cursor->Status().Set(KyrStatusCode::SuccessWithInfo, "01004", "the caller's", 0, {});
  Pass(milliseconds(100));
  // One tick of 100 ms reads 25 rows. With the 5 rows of the next tick, made while the probe
  // reports input, the count is 30 above the start.
  EXPECT_EQ(cursor->GetRowCount(), start + 25);
  EXPECT_EQ(link.calls, 2) << "after the 24th row and at the end of the tick";
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::SuccessWithInfo);
  EXPECT_EQ(cursor->Status().GetMessage(), "the caller's");
  EXPECT_EQ(Id(*cursor), 2);
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "row 2");

  GetpApp()->SetInputProbe([](std::uint16_t) { return true; });
  Pass(milliseconds(100));
  EXPECT_EQ(cursor->GetRowCount(), start + 30) << "5 rows while the user is giving input";
  GetpApp()->SetInputProbe({});

  // At most 90 of the 120 rows are left, about four ticks of 25, so ten is a bound that keeps a
  // stuck count from looping for ever.
  for (int tick = 0; tick < 10 && !cursor->IsRowCountFinal(); ++tick) {
    Pass(milliseconds(100));
    // The cursor moves between the ticks over the rows counted so far.
    const std::int32_t counted = cursor->GetRowCount();
    ASSERT_TRUE(cursor->Move(Position::Absolute, counted));
    EXPECT_EQ(Id(*cursor), counted);
    ASSERT_TRUE(cursor->Move(Position::First, 0));
  }
  EXPECT_TRUE(cursor->IsRowCountFinal());
  EXPECT_EQ(cursor->GetRowCount(), 120);
  EXPECT_FALSE(GetpApp()->TimeToNextTimer().has_value()) << "the timer went with the final count";
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(Id(*cursor), 120);
  ASSERT_TRUE(cursor->Move(Position::Prior, 1));
  EXPECT_EQ(Id(*cursor), 119);
}

TEST_F(Counting, AFailureStopsTheCountingWithoutMakingTheCountFinal) {
  BookmarkDriver();
  Rows(200);
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  cursor->SetBackgroundCounting(false);
  cursor->SetCacheSize(4);
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  // Set after Open, so the failing read falls into the timer's tick and not into the opening.
  source.Fail("Move", {"08S01", "link lost", 0, 10, 1});
  Pass(milliseconds(100));
  EXPECT_FALSE(cursor->IsRowCountFinal());
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Success) << "the caller's status stays";
  EXPECT_FALSE(GetpApp()->TimeToNextTimer().has_value());
  // The failed tick has ended the counting but not the cursor: a move to the last row reads on to
  // row 200 and brings the count with it.
  ASSERT_TRUE(cursor->Move(Position::Last, 0)) << cursor->Status().GetMessage();
  EXPECT_EQ(Id(*cursor), 200);
  EXPECT_EQ(cursor->GetRowCount(), 200);
}

TEST_F(Counting, TheTimerStopsWithTheCacheAndWithTheCursor) {
  BookmarkDriver();
  Rows(500);
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  cursor->SetBackgroundCounting(false);
  cursor->SetCacheSize(4);
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  Pass(milliseconds(100));
  cursor->SetCacheSize(0);
  EXPECT_FALSE(GetpApp()->TimeToNextTimer().has_value());
  const std::int32_t counted = cursor->GetRowCount();
  // Time for ten ticks of 100 ms; the count must stay where it was when the cache was dropped.
  Pass(milliseconds(1000));
  EXPECT_EQ(cursor->GetRowCount(), counted);
  cursor->SetCacheSize(4);
  Pass(milliseconds(100));
  EXPECT_GT(cursor->GetRowCount(), counted) << "a new cache counts again";
  // Gives up the cursor while its timer is pending, so the timer has to go with it.
  cursor.reset();
  EXPECT_FALSE(GetpApp()->TimeToNextTimer().has_value());
  Pass(milliseconds(1000));  // nothing may run on the destroyed cursor
}

TEST_F(Counting, TheThreadStartsAfterItsDelayAndReachesTheTrueCount) {
  BookmarkDriver();
  Rows(3000);
  CountLink link;
  // The link now calls IsEOF from inside the announcement, so the cursor must be able to answer
  // while its own counting is calling out.
  link.probe = true;
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  cursor->SetCacheSize(6);
  cursor->SetRowCountLink(link.Get());
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  // The thread's delay is 1500 ms: at 1499 nothing may be counting, and one millisecond more sets
  // it off.
  Pass(milliseconds(1499));
  EXPECT_FALSE(cursor->GetKeySet()->isCounting());
  Pass(milliseconds(1));
  ASSERT_TRUE(AwaitFinal(*cursor));
  EXPECT_EQ(cursor->GetRowCount(), 3000);
  // 3000 rows at one announcement per hundred make 30; it is a lower bound because further calls
  // are allowed.
  EXPECT_GE(link.calls, 30) << "an announcement per hundred rows";
  EXPECT_EQ(Id(*cursor), 1);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Success);
  ASSERT_TRUE(cursor->Move(Position::Absolute, 2999));
  EXPECT_EQ(Id(*cursor), 2999);
  EXPECT_TRUE(cursor->IsOnLast() == false);
}

TEST_F(Counting, TheThreadCountsWhileTheCursorMovesAndStopsForCloseReopenAndDestruction) {
  BookmarkDriver();
  // A large result gives the thread work to do while the cursor moves and while each round ends in
  // its own way.
  Rows(20000);
  CountLink link;
  link.probe = true;
  connection = OpenTestConnection();
  for (int round = 0; round < 3; ++round) {
    CursorRef cursor(connection->CreateCursor(1, 0));
    cursor->SetCacheSize(8);
    cursor->SetRowCountLink(link.Get());
    ASSERT_TRUE(cursor->Prepare(kQuery, false));
    ASSERT_TRUE(cursor->Open());
    Pass(milliseconds(1500));
    // Moves inside the rows read so far compete with the thread for the cursor.
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(cursor->Move(Position::Next, 1)) << cursor->Status().GetMessage();
      // Open leaves the cursor on row 1, so the first move (i = 0) reaches row 2 and the last (i =
      // 49) row 51.
      ASSERT_EQ(Id(*cursor), i + 2);
    }
    ASSERT_TRUE(cursor->Move(Position::First, 0));
    cursor->BeginCancelable();
    cursor->Cancel();
    cursor->EndCancelable();
    switch (round) {
      case 0:
        ASSERT_TRUE(cursor->Open());  // a prepared cursor executes anew
        EXPECT_EQ(Id(*cursor), 1);
        // Executing again starts a new count, and the thread waits for its full delay once more,
        // hence the second Pass of 1500 ms.
        EXPECT_FALSE(cursor->IsRowCountFinal());
        Pass(milliseconds(1500));
        ASSERT_TRUE(AwaitFinal(*cursor));
        EXPECT_EQ(cursor->GetRowCount(), 20000);
        break;
      case 1:
        cursor->Close();
        break;
      default:
        break;  // destroyed while counting
    }
  }
  // Each cursor is destroyed at the end of its round, so no counting thread is left reading these
  // rows.
  source.data.clear();
}

TEST_F(Counting, DeterminingTheCountStopsTheThreadAndCountsOnTheCallersThread) {
  BookmarkDriver();
  Rows(5000);
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  cursor->SetCacheSize(6);
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  Pass(milliseconds(1500));
  // No wait is needed: the call returns with the count final and the thread stopped, and the
  // cursor is still on row 1.
  cursor->DetermineRowCount();
  EXPECT_TRUE(cursor->IsRowCountFinal());
  EXPECT_EQ(cursor->GetRowCount(), 5000);
  EXPECT_FALSE(cursor->GetKeySet()->isCounting());
  EXPECT_EQ(Id(*cursor), 1);
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 2);
}

TEST_F(Counting, EachBatchOfAHundredKeysCallsTheProgressHookAtItsFiftiethRow) {
  BookmarkDriver();
  CountLink progress;
  environment->progressHook = progress.Get();
  enum class Reader { DetermineRowCount, MoveFar, Thread };
  struct Case {
    Reader reader;
    int rows;         // in the result
    int alreadyRead;  // keys read when opening
    int hooks;        // progress calls of the batches
  };
  // The hook count follows from the keys still to be read, in batches of 100 with a call at the
  // 50th. With 1 of 151 rows read, 150 remain: one full batch and 50 more, so two calls. With 150
  // rows, 149 remain and the second batch ends at 49, so one call. MoveFar has one key less to
  // batch: 252 - 1 - 1 = 250 gives three calls. The thread starts after 3 keys: 253 - 3 = 250,
  // again three.
  for (const Case& c : {Case{Reader::DetermineRowCount, 50, 1, 0},
                        {Reader::DetermineRowCount, 51, 1, 1},
                        {Reader::DetermineRowCount, 150, 1, 1},
                        {Reader::DetermineRowCount, 151, 1, 2},
                        {Reader::MoveFar, 51, 1, 0},  // the last row is read as the target
                        {Reader::MoveFar, 52, 1, 1},
                        {Reader::MoveFar, 252, 1, 3},
                        {Reader::Thread, 52, 3, 0},
                        {Reader::Thread, 253, 3, 3}}) {
    Rows(c.rows);
    CursorRef cursor(OpenTestConnection()->CreateCursor(1, 0));
    if (c.reader == Reader::Thread) cursor->SetCacheSize(6);
    ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
    // The expected numbers rest on how far opening has read: 1 key without a cache, 3 with the
    // cache of 6.
    ASSERT_EQ(static_cast<int>(cursor->GetKeySet()->count()), c.alreadyRead);
    // Reset after Open, so that calls made while opening are not counted as calls of the batches.
    progress.calls = 0;
    int own = 0;  // the calls of the operation itself
    switch (c.reader) {
      case Reader::DetermineRowCount:
        cursor->DetermineRowCount();
        // DetermineRowCount makes one progress call besides those of its batches.
        own = 1;
        break;
      case Reader::MoveFar:
        ASSERT_TRUE(cursor->Move(Position::Absolute, c.rows));
        break;
      case Reader::Thread:
        Pass(milliseconds(1500));
        ASSERT_TRUE(AwaitFinal(*cursor));
        cursor->GetKeySet()->prepareDelete();
        break;
    }
    // Moving to the last row reads all the keys but does not look past the end, so the number is
    // right without being final.
    EXPECT_EQ(cursor->IsRowCountFinal(), c.reader != Reader::MoveFar);
    EXPECT_EQ(cursor->GetRowCount(), c.rows);
    EXPECT_EQ(progress.calls, own + c.hooks) << static_cast<int>(c.reader) << " over " << c.rows;
  }
}

TEST_F(Counting, AValueKeySetIsCountedTheSameWay) {
  // BookmarkDriver is not called here, so the key set has to do without the driver's bookmarks;
  // the assertion below makes sure there is one.
  Rows(2500);
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  cursor->SetCacheSize(10);
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  ASSERT_NE(cursor->GetKeySet(), nullptr);
  Pass(milliseconds(1500));
  ASSERT_TRUE(AwaitFinal(*cursor));
  EXPECT_EQ(cursor->GetRowCount(), 2500);
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(Id(*cursor), 2500);
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "row 2500");
}

}  // namespace
}  // namespace kyr::test
