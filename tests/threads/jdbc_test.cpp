// The JDBC driver over H2 with threads: connections of their own, and a cancel that meets the
// statements being replaced and dropped.

#include "drivers/jdbc/jdbc_fixture.h"
#include "threads/threads_fixture.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

using JdbcThreads = H2Test;

TEST_F(JdbcThreads, ThreadsWithConnectionsOfTheirOwn) {
  std::vector<KyrConnection*> connections;
  for (int thread = 0; thread < 3; ++thread) connections.push_back(Open());
  std::atomic<int> wrong{0};
  Crowd crowd;
  for (KyrConnection* connection : connections)
    crowd.Add([&wrong, connection] {
      for (int round = 0; round < 5; ++round) {
        CursorHold cursor(connection ? Query(*connection, "SELECT SUM(X) FROM SYSTEM_RANGE(1, 120)")
                                     : nullptr);
        if (!cursor.get() || TextOf(cursor->GetCurrentRow()->getValue(1)) != "7260") ++wrong;
      }
    });
  crowd.Join();
  EXPECT_EQ(wrong, 0);
}

// Each round makes the driver's statements anew and drops them again while cancels arrive.
TEST_F(JdbcThreads, ACancelMeetsStatementsMadeAndDropped) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(connection->CreateCursor(1, 0));
  std::atomic<bool> done{false};
  int cancelled = 0;
  Crowd crowd;
  crowd.Add([&] {
    for (int round = 0; round < 20; ++round) {
      if (cursor->Open("SELECT X FROM SYSTEM_RANGE(1, 300)", false, KyrCursor::kKeep,
                       KyrCursor::kKeep) &&
          !cursor->Move(Position::Last, 0) &&
          cursor->Status().GetCode() == KyrStatusCode::Cancelled)
        ++cancelled;
      cursor->Close();
    }
    done = true;
  });
  crowd.Add([&] {
    while (!done) cursor->Cancel();
  });
  crowd.Join();
  // The cursor and its connection work on after every cancel.
  ASSERT_TRUE(
      cursor->Open("SELECT X FROM SYSTEM_RANGE(1, 300)", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  ASSERT_TRUE(cursor->Move(Position::Last, 0)) << cursor->Status().GetMessage();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow()->getValue(1)), "300");
  RecordProperty("cancelled", cancelled);
}

}  // namespace
}  // namespace kyr::test
