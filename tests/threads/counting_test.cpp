// Row counting, in its thread and on the application's timers pumped by another thread, while
// the cursor's own thread moves, edits, closes and drops the cursor.

#include <map>
#include <random>

#include "threads/threads_fixture.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;
using std::chrono::milliseconds;

constexpr int kRows = 600;

class CountingAgainstTheCaller : public ThreadsDbase, public ::testing::WithParamInterface<bool> {
 protected:
  bool InThread() const { return GetParam(); }
};

// Each round opens the table with a row cache, so that counting starts, and then moves, edits
// and either closes the cursor or drops it, at a point the round's seed chooses, while the
// counting runs.
TEST_P(CountingAgainstTheCaller, MovesEditsAndClosesLoseNothing) {
  MakeTable("t", kRows);
  KyrConnection& connection = *Connection();
  std::map<std::int32_t, std::string> names;
  for (int id = 1; id <= kRows; ++id) names[id] = "row " + std::to_string(id);
  // The counting thread starts 1500 ms after the key set; the timer's ticks are 100 ms apart.
  TimerPump pump(milliseconds(InThread() ? 500 : 100));
  std::mt19937 random(15);
  for (int round = 0; round < 12; ++round) {
    CursorRef cursor = Query(connection, "SELECT ID, NAME FROM t", 20, InThread());
    ASSERT_TRUE(cursor);
    const int steps = static_cast<int>(random() % 40);
    for (int step = 0; step < steps; ++step) {
      const auto id = static_cast<std::int32_t>(1 + random() % kRows);
      ASSERT_TRUE(cursor->Move(Position::Absolute, id)) << cursor->Status().GetMessage();
      ASSERT_EQ(IntOf(cursor->GetCurrentRow(), 1), id);
      if (step % 3 == 0) {
        ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
        names[id] = "round " + std::to_string(round);
        SetValue(cursor->GetCurrentRow(), 2, Text(names[id]));
        ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
      }
      if (step % 5 == 0) {
        ASSERT_TRUE(cursor->Move(Position::Next, 1) || id == kRows);
        ASSERT_TRUE(cursor->Move(Position::Prior, 1) || id == 1);
      }
      // While the cursor is open the count only grows, and never beyond the table.
      const std::int32_t count = cursor->GetRowCount();
      ASSERT_LE(count, kRows);
      if (cursor->IsRowCountFinal()) {
        ASSERT_EQ(count, kRows);
      }
    }
    if (round % 2 == 0) cursor->Close();
    // The last reference goes here: a counting thread or a timer tick must be over by then.
  }
  CursorRef reader = Query(connection, "SELECT ID, NAME FROM t");
  ASSERT_TRUE(reader);
  std::map<std::int32_t, std::string> read;
  for (bool on = reader->GetMode() == KyrCursor::OnRow; on; on = reader->Move(Position::Next, 1))
    read[IntOf(reader->GetCurrentRow(), 1)] = TextOf(reader->GetCurrentRow(), 2);
  EXPECT_EQ(read, names);
}

// The count reaches the table's size on its own, also when the caller moved while it ran.
TEST_P(CountingAgainstTheCaller, TheCountBecomesFinalAfterTheCallersMoves) {
  MakeTable("t", kRows);
  TimerPump pump(milliseconds(InThread() ? 500 : 100));
  CursorRef cursor = Query(*Connection(), "SELECT ID, NAME FROM t", 20, InThread());
  ASSERT_TRUE(cursor);
  for (int move = 0; move < 200; ++move) {
    const std::int32_t id = move % 50 + 1;
    ASSERT_TRUE(cursor->Move(Position::Absolute, id)) << cursor->Status().GetMessage();
    ASSERT_EQ(IntOf(cursor->GetCurrentRow(), 1), id);
    std::this_thread::yield();
  }
  // Not a measure of speed: a count that never becomes final fails here rather than hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!cursor->IsRowCountFinal() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  ASSERT_TRUE(cursor->IsRowCountFinal());
  EXPECT_EQ(cursor->GetRowCount(), kRows);
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), kRows);
}

INSTANTIATE_TEST_SUITE_P(Threads, CountingAgainstTheCaller, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InItsThread" : "OnTheTimer";
                         });

}  // namespace
}  // namespace kyr::test
