// Statements through the DB2 driver: cancelling, isolation levels and reads that fail part-way,
// judged by psql on the database behind the stand-in client.
#include <chrono>
#include <thread>

#include "drivers/db2/db2_fixture.h"
#include "kyr/engine/status.h"

namespace kyr::test {
namespace {

using Db2Statements = Db2Test;

TEST_F(Db2Statements, ACancelFromAnotherThreadStopsTheRunningStatement) {
  Peer("CREATE TABLE slow (id integer)");
  CursorRef cursor(Connection().CreateCursor(1, 0));
  const std::string marker = "kyr_cancel_" + User();
  bool opened = true;
  std::thread runner([&] {
    opened =
        cursor->Open("INSERT INTO SLOW SELECT 1 FROM (SELECT PG_SLEEP(60) AS " + marker + ") X",
                     false, KyrCursor::kKeep, KyrCursor::kKeep);
  });
  // The cancel is sent once the server runs the statement.
  bool running = false;
  for (int attempt = 0; attempt < 1200 && !running; ++attempt) {
    running = PeerQuery(
                  "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                  "query LIKE '%" +
                  marker + "%' AND pid <> pg_backend_pid()") == "1";
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(running) << "the statement never ran";
  cursor->Cancel();
  runner.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM slow"), "0") << "the statement was stopped";
}

TEST_F(Db2Statements, IsolationLevelsReachTheServerAndOthersAreRefused) {
  KyrDB2Connection& connection = Connection();
  struct Case {
    KyrIsolationLevel level;
    const char* server;
  };
  for (const Case& c : {Case{KyrIsolationLevel::ReadUncommitted, "read uncommitted"},
                        Case{KyrIsolationLevel::ReadCommitted, "read committed"},
                        Case{KyrIsolationLevel::RepeatableRead, "repeatable read"},
                        Case{KyrIsolationLevel::Serializable, "serializable"}}) {
    connection.SetIsolationLevel(c.level);
    EXPECT_TRUE(connection.Status().IsSuccess())
        << c.server << ": " << connection.Status().GetMessage();
    EXPECT_EQ(connection.GetIsolationLevel(), c.level);
    EXPECT_EQ(Rows("SELECT CURRENT_SETTING('transaction_isolation')"),
              std::vector<std::string>{c.server});
  }
  // A level between the four is refused and changes nothing.
  connection.SetIsolationLevel(static_cast<KyrIsolationLevel>(2));
  EXPECT_EQ(connection.Status().GetSQLState(), "S1C00");
  EXPECT_EQ(connection.GetIsolationLevel(), KyrIsolationLevel::Serializable);
  EXPECT_EQ(Rows("SELECT CURRENT_SETTING('transaction_isolation')"),
            std::vector<std::string>{"serializable"});
}

TEST_F(Db2Statements, AReadThatFailsFailsTheMoveWithTheClientsError) {
  // Texts and bytes longer than one piece; the failure comes at the first, second or third.
  Peer(
      "CREATE TABLE f (id integer PRIMARY KEY, txt text, bin bytea); INSERT INTO f VALUES (1, "
      "repeat('\xC3\xA9', 6000), decode(repeat('00ff', 6000), 'hex'))");
  struct Case {
    const char* column;
    int failingRead;
    bool noTotal;
  };
  for (const Case& c : {Case{"TXT", 1, false}, Case{"TXT", 2, false}, Case{"TXT", 3, true},
                        Case{"BIN", 2, false}, Case{"BIN", 2, true}}) {
    SCOPED_TRACE(std::string(c.column) + " read " + std::to_string(c.failingRead) +
                 (c.noTotal ? " without total" : ""));
    SetNoTotal(c.noTotal);
    CursorRef cursor(Connection().CreateCursor(
        1, CursorOptions{CursorOption::ForwardOnly, CursorOption::NoFirstMove}.ToBits()));
    ASSERT_TRUE(cursor->Open(std::string("SELECT ") + c.column + " FROM F", false, KyrCursor::kKeep,
                             KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    FailRead(c.failingRead);
    const bool moved = cursor->Move(KyrCursorPosition::Next, 1);
    FailRead(0);
    EXPECT_FALSE(moved && cursor->GetCurrentRow()->getValue(1).hasValue())
        << "a value that could not be read is neither NULL nor cut";
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_EQ(cursor->Status().GetSQLState(), "58004");
  }
  SetNoTotal(false);
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(Db2Statements, AForwardOnlyCursorMovesOnlyToTheNextRow) {
  // Every move is claimed, so that the engine leaves scrolling to its key sets; one the
  // statement itself is asked for, other than the next row, is refused.
  Peer("CREATE TABLE fwd (id integer); INSERT INTO fwd VALUES (1), (2), (3)");
  CursorRef cursor(Connection().CreateCursor(
      1, CursorOptions{CursorOption::ForwardOnly, CursorOption::ReadOnly}.ToBits()));
  ASSERT_TRUE(
      cursor->Open("SELECT ID FROM FWD ORDER BY ID", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  for (const KyrCursorCapability move :
       {KyrCursorCapability::MoveNext, KyrCursorCapability::MovePrior,
        KyrCursorCapability::MoveFirst, KyrCursorCapability::MoveLast,
        KyrCursorCapability::MoveRelative, KyrCursorCapability::MoveAbsolute})
    EXPECT_TRUE(cursor->IsCapable(move)) << static_cast<int>(move);
  EXPECT_FALSE(cursor->IsCapable(KyrCursorCapability::Updatable));
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(Show(cursor->GetCurrentRow()->getValue(1)), "2");
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Prior, 1));
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1C00");
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(Db2Statements, RowAndLengthLimitsReachTheClient) {
  Peer(
      "CREATE TABLE lim (id integer, txt varchar(100)); INSERT INTO lim VALUES (1, "
      "'abcdefghijklmnop'), (2, 'b'), (3, 'c'), (4, 'd')");
  CursorRef cursor(Connection().CreateCursor(
      1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
  cursor->SetMaxRows(2);
  cursor->SetMaxFieldLength(5);
  ASSERT_TRUE(cursor->Open("SELECT ID, TXT FROM LIM ORDER BY ID", false, KyrCursor::kKeep,
                           KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  std::vector<std::string> rows;
  for (bool on = cursor->GetMode() == KyrCursor::OnRow; on;
       on = cursor->Move(KyrCursorPosition::Next, 1))
    rows.push_back(Show(cursor->GetCurrentRow()->getValue(1)) + "|" +
                   Show(cursor->GetCurrentRow()->getValue(2)));
  EXPECT_EQ(rows, (std::vector<std::string>{"1|abcde", "2|b"}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// What a result column may be used for is the client's answer: an expression cannot be
// written, a long text is searched with LIKE only, bytes of a BLOB not at all.
TEST_F(Db2Statements, ResultColumnsAreUsedAsTheClientSays) {
  Peer("CREATE TABLE uses (id integer PRIMARY KEY, note text, data bytea)");
  CursorRef cursor = Query("SELECT id, note, data, id * 2 AS twice FROM uses");
  ASSERT_TRUE(cursor);
  const KyrColumns& columns = *cursor->GetResultColumns();
  ASSERT_EQ(columns.Count(), 5);
  struct Case {
    std::uint16_t column;
    ColumnFlags flags;
  };
  using F = ColumnFlag;
  const ColumnFlags use{F::Writable, F::Searchable, F::LikeSearchable};
  for (const Case& c :
       {Case{1, ColumnFlags{F::Writable, F::Searchable, F::LikeSearchable}},
        Case{2, ColumnFlags{F::Writable, F::LikeSearchable}}, Case{3, ColumnFlags{F::Writable}},
        Case{4, ColumnFlags{F::Searchable, F::LikeSearchable}}}) {
    EXPECT_EQ((columns.at(c.column)->flags & use).ToBits(), c.flags.ToBits())
        << columns.at(c.column)->name;
  }
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// The server's process ends in the middle of a fetch: the rows still on the server are not
// read, and every later call fails with status 13, never "no data".
TEST_F(Db2Statements, AServerLostInTheMiddleOfAFetchFailsTheMove) {
  constexpr int kRows = 5000;
  Peer("CREATE TABLE lost AS SELECT generate_series(1, " + std::to_string(kRows) + ") AS id");
  CursorRef backend = Query("SELECT pg_backend_pid()");
  ASSERT_TRUE(backend);
  const std::string pid = TextOf(backend->GetCurrentRow(), 1);
  backend.reset();
  const CursorOptions forward{CursorOption::ReadOnly, CursorOption::ForwardOnly};
  CursorRef cursor(Connection().CreateCursor(1, forward.ToBits()));
  ASSERT_TRUE(
      cursor->Open("SELECT ID FROM LOST ORDER BY ID", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  int read = 1;
  for (; read < 10; ++read) ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(PeerQuery("SELECT pg_terminate_backend(" + pid + ")"), "t");
  while (cursor->Move(KyrCursorPosition::Next, 1)) ++read;
  EXPECT_LT(read, kRows);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << cursor->Status().GetMessage();
  cursor->Close();
  EXPECT_FALSE(Connection().ExecuteSQL("SELECT 1"));
  EXPECT_EQ(Connection().Status().GetCode(), KyrStatusCode::Error);
  Connection().Close();
}

}  // namespace
}  // namespace kyr::test
