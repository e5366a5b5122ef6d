/*
 * Checks how a cancel request is recorded, held back and passed on. The first tests use a bare
 * cancelable with nested sections and a second thread. The later ones use a cursor with its key
 * set, where source.cancelExecutions shows whether a request got as far as the driver.
 */
#include <gtest/gtest.h>

#include <thread>

#include "cursor/cursor_fixture.h"
#include "kyr/cursor/cancelable.h"

namespace kyr::test {
namespace {

/// A cancelable of its own, to watch the sections without a cursor.
class Section : public KyrCancelable {
 public:
  ~Section() = default;
};

TEST(Cancelable, RecordsARequestOnlyInsideASection) {
  Section section;
  // This request comes before any section is open, so it must leave no trace in the section begun
  // next.
  section.Cancel();
  section.BeginCancelable();
  EXPECT_FALSE(section.WasCanceled(true));
  EXPECT_FALSE(section.EndCancelable());

  section.BeginCancelable();
  section.BeginCancelable();
  section.Cancel();
  EXPECT_TRUE(section.EndCancelable());
  EXPECT_TRUE(section.EndCancelable()) << "closing a section does not clear the request";
  // The argument decides whether an open section is required: with true the answer is false once
  // both sections are closed, with false the old request still shows.
  EXPECT_FALSE(section.WasCanceled(true)) << "no section is open";
  EXPECT_TRUE(section.WasCanceled(false));

  section.BeginCancelable();
  section.BeginCancelable();
  section.Cancel();
  EXPECT_TRUE(section.EndCancelable());
  section.BeginCancelable();  // a nested begin clears the request
  EXPECT_FALSE(section.EndCancelable());
  EXPECT_FALSE(section.EndCancelable());
  EXPECT_EQ(section.OpenSections(), 0);
}

TEST(Cancelable, CancelWaitsForACoreCallToReturn) {
  Section section;
  section.BeginCancelable();
  std::atomic<bool> cancelled{false};
  std::thread canceller;
  {
    KyrCancelable::KyrCancelableCoreCall call(section);
    EXPECT_TRUE(section.IsCoreCall());
    canceller = std::thread([&] {
      section.Cancel();
      cancelled = true;
    });
    // The canceller cannot record its request while the call holds the object.
    std::this_thread::yield();
    EXPECT_FALSE(cancelled.load());
  }
  // The join has to stand after the block: Cancel returns once the call object is destroyed, so a
  // join inside the block would wait for ever.
  canceller.join();
  EXPECT_FALSE(section.IsCoreCall());
  EXPECT_TRUE(cancelled.load());
  EXPECT_TRUE(section.EndCancelable());
}

using CursorCancel = CursorTest;

TEST_F(CursorCancel, EndingASectionWithARequestLeavesStatus15WithTheOldTexts) {
  Rows(3);
  CursorRef cursor = Open();
  cursor->Status().Set(KyrStatusCode::SuccessWithInfo, "01004", "cut short", 7, {});
  cursor->BeginCancelable();
  cursor->Cancel();
  EXPECT_TRUE(cursor->EndCancelable());
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
  // Putting just the code back brings out the earlier state and message, which shows that ending
  // the section changed the code and kept the texts.
  cursor->Status().SetCode(KyrStatusCode::SuccessWithInfo);
  EXPECT_EQ(cursor->Status().GetSQLState(), "01004");
  EXPECT_EQ(cursor->Status().GetMessage(), "cut short");
  EXPECT_EQ(source.cancelExecutions, 1);

  cursor->Status().SetCode(KyrStatusCode::Success);
  cursor->Cancel();  // no section open: nothing happens
  cursor->BeginCancelable();
  EXPECT_FALSE(cursor->EndCancelable());
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Success);
  EXPECT_EQ(source.cancelExecutions, 1);
}

TEST_F(CursorCancel, ReachesTheKeySetOnlyThroughAnOpenSectionOfTheCursor) {
  BookmarkDriver();
  Rows(3);
  CursorRef cursor = Open();
  OKeySet* keySet = cursor->GetKeySet();
  ASSERT_NE(keySet, nullptr);

  // The key set has a section of its own open here, yet the cursor has none, so the cursor's
  // Cancel must stop at the cursor.
  keySet->BeginCancelable();
  cursor->Cancel();
  EXPECT_FALSE(keySet->WasCanceled(true)) << "the cursor had no section open";
  EXPECT_EQ(source.cancelExecutions, 0);

  cursor->BeginCancelable();
  cursor->Cancel();
  EXPECT_TRUE(keySet->WasCanceled(true));
  EXPECT_EQ(source.cancelExecutions, 1);
  EXPECT_TRUE(cursor->EndCancelable());
  keySet->EndCancelable();

  cursor->BeginCancelable();
  keySet->BeginCancelable();
  // Now the request takes the other direction: it is made on the key set and must be seen through
  // the cursor.
  keySet->Cancel();
  EXPECT_TRUE(cursor->WasCanceled(true)) << "the key set's request counts for the cursor";
  keySet->EndCancelable();
  cursor->EndCancelable();
}

TEST_F(CursorCancel, ACancelDuringCloseNeverReachesADeletedKeySet) {
  BookmarkDriver();
  Rows(50);
  // The threads meet at a different point in each round, so the race between Cancel and Close is
  // run twenty times.
  for (int round = 0; round < 20; ++round) {
    CursorRef cursor = Open();
    cursor->BeginCancelable();
    std::atomic<bool> stop{false};
    std::thread canceller([&] {
      while (!stop) cursor->Cancel();
    });
    cursor->Close();
    stop = true;
    // The canceller uses cursor and stop by reference, so it must have ended before either goes
    // out of scope.
    canceller.join();
    cursor->EndCancelable();
  }
}

}  // namespace
}  // namespace kyr::test
