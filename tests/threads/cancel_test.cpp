// Cancel from another thread: while the cursor counts its rows, and while its connection goes.

#include "drivers/odbc/odbc_fixture.h"
#include "threads/threads_fixture.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

constexpr int kRows = 1500;

using CancelOnDbase = ThreadsDbase;

// Cancels keep arriving while the cursor reads to the end. A cancelled count is not final and
// leaves the cursor where it stood; the next count, uncancelled, is the table's size.
TEST_F(CancelOnDbase, ACancelStopsTheCountingAndLeavesTheCursorUsable) {
  MakeTable("t", kRows);
  int cancelled = 0;
  for (int round = 0; round < 6; ++round) {
    CursorRef cursor = Query(*Connection(), "SELECT ID, NAME FROM t");
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 7));
    std::atomic<bool> done{false};
    Crowd crowd;
    crowd.Add([&] {
      cursor->DetermineRowCount();
      done = true;
    });
    crowd.Add([&] {
      while (!done) cursor->Cancel();
    });
    crowd.Join();
    if (cursor->Status().GetCode() == KyrStatusCode::Cancelled) {
      ++cancelled;
      EXPECT_FALSE(cursor->IsRowCountFinal());
      EXPECT_LT(cursor->GetRowCount(), kRows);
    } else {
      EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Success)
          << cursor->Status().GetMessage();
    }
    EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), 7);
    cursor->DetermineRowCount();
    EXPECT_TRUE(cursor->IsRowCountFinal());
    EXPECT_EQ(cursor->GetRowCount(), kRows);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 1000));
    EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), 1000);
  }
  EXPECT_GT(cancelled, 0) << "no round was cancelled";
}

using CancelOnOdbc = OdbcTest;

// A cancel reaches the driver's statement; a close of the connection, on another thread, frees
// it. The one must not meet the other half done.
TEST_P(CancelOnOdbc, ACancelMeetsAClosingConnectionSafely) {
  const std::string table = Name("cancelclose");
  Peer("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)");
  Peer("INSERT INTO " + table + " SELECT generate_series(1, 200)");
  for (int round = 0; round < 8; ++round) {
    KyrODBCConnection* connection = OpenAnother();
    ASSERT_NE(connection, nullptr);
    CursorRef cursor(connection->CreateCursor(1, 0));
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(cursor->Open("SELECT id FROM " + table + " ORDER BY id", false, KyrCursor::kKeep,
                             KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    std::atomic<bool> closed{false};
    Crowd crowd;
    crowd.Add([&] {
      cursor->Move(Position::Last, 0);
      connection->Close();
      closed = true;
    });
    crowd.Add([&] {
      while (!closed) cursor->Cancel();
    });
    crowd.Join();
    EXPECT_FALSE(cursor->CountsAsOpen());
    EXPECT_FALSE(cursor->Move(Position::First, 0));
  }
  Peer("DROP TABLE " + table);
}

INSTANTIATE_TEST_SUITE_P(Threads, CancelOnOdbc,
                         ::testing::Values(OdbcCase{Source::PgAnsi, 3},
                                           OdbcCase{Source::PgAnsi, 2}),
                         CaseName);

}  // namespace
}  // namespace kyr::test
