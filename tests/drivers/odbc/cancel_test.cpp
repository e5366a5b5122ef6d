// A cancel from another thread while a statement runs on the server.

#include <thread>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

using Cancelling = OdbcTest;

// Open blocks until the server answers, so it runs on a thread of its own while this one watches
// the server and cancels.
TEST_P(Cancelling, AnOdbc2CancelStopsTheRunningStatement) {
  // The alias marks this statement, so that the poll below does not take another sleep for it.
  const std::string mark = Bare(Name("sleep"));
  CursorRef cursor(Connection().CreateCursor(
      1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
  ASSERT_TRUE(cursor);
  bool opened = true;
  std::thread running([&] {
    opened =
        cursor->Open("SELECT pg_sleep(120) AS " + mark, false, KyrCursor::kKeep, KyrCursor::kKeep);
  });
  // The server shows the statement once it runs.
  while (PeerQuery("SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
                   "'SELECT pg_sleep(120) AS " +
                   mark + "%'") != "1") {
    // The pattern must match from the start of the query text, so the poll, which starts with
    // SELECT COUNT, does not count itself.
    std::this_thread::yield();
  }
  cursor->Cancel();
  // Joining first makes the other thread's writes to `opened` and the status readable here.
  running.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
}

INSTANTIATE_TEST_SUITE_P(Odbc, Cancelling,
                         ::testing::Values(OdbcCase{Source::PgAnsi, 2},
                                           OdbcCase{Source::PgUnicode, 2}),
                         CaseName);

}  // namespace
}  // namespace kyr::test
