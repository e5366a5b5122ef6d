/*
 * Faults and limits are switched on by the option text given to OpenWrapped, and the tests check
 * how connections and cursors report them. A query already stands on its first row when it
 * returns, so a fault in row 1 shows in the cursor's status at once, while one in row 2 shows at
 * the first Move. CursorHold keeps a cursor for the length of its scope, which the statement limit
 * test uses to hold several open together.
 */
#include <vector>

#include "jdbc_fixture.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/variant.h"

// What neither H2 nor PostgreSQL readily gives, from the tests' own JDBC driver around H2.

namespace kyr::test {
namespace {

class JdbcTestDriver : public H2Test {
 protected:
  // Makes three rows of 20000 bytes each over a plain connection and closes it before the caller
  // opens a wrapped one. A failed ASSERT leaves just this helper, not the calling test.
  void MakeBinaryTable() {
    KyrConnection* connection = Open();
    ASSERT_NE(connection, nullptr);
    Execute(*connection, "CREATE TABLE T(ID INT, B VARBINARY(30000))");
    Execute(*connection,
            "INSERT INTO T SELECT X, CAST(REPEAT('ab', 10000) AS VARBINARY) FROM "
            "SYSTEM_RANGE(1, 3)");
    connection->Close();
  }
};

TEST_F(JdbcTestDriver, ACursorPastTheStatementLimitQueriesOnItsOwnConnectionOnly) {
  KyrConnection* connection = OpenWrapped("limit=2");
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE TABLE T(ID INT)");
  {
    // The first two cursors use up the limit of 2 and stay open, so the third needs a connection
    // of its own. It counts the sessions itself and must find 2.
    CursorHold first(Query(*connection, "SELECT 1"));
    CursorHold second(Query(*connection, "SELECT 2"));
    CursorHold third(Query(*connection, "SELECT COUNT(*) FROM INFORMATION_SCHEMA.SESSIONS"));
    ASSERT_TRUE(third->Status().IsSuccess()) << third->Status().GetMessage();
    EXPECT_EQ(TextOf(third->GetCurrentRow()->getValue(1)), "2") << "the shared and its own";
    // Past the limit too, a write stays inside the connection's transaction.
    ASSERT_TRUE(connection->BeginTrans());
    // Had this insert gone to a separate connection, the rollback would not undo it and the count
    // below would be 1.
    Execute(*connection, "INSERT INTO T VALUES (1)");
    ASSERT_TRUE(connection->RollbackTrans());
  }
  // The shell opens the database only when no Java connection of ours holds it.
  EXPECT_EQ(Peer("SELECT COUNT(*) FROM T"), (PeerRows{{"0"}}));
}

TEST_F(JdbcTestDriver, AWarningIsAnErrorOnceAndClearedWhenReported) {
  KyrConnection* connection = OpenWrapped("warn");
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(connection->Status().GetMessage(), "the test warning");
  // The warning was already reported at the opening. A later call that met it again would fail
  // here or in the query below.
  EXPECT_FALSE(connection->GetTypeList().empty());
  CursorHold cursor(Query(*connection, "SELECT 1"));
  EXPECT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
}

TEST_F(JdbcTestDriver, AWarningThatAReadGivesFailsTheMoveOfThatRow) {
  KyrConnection* connection = OpenWrapped("warnrow=2");
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(Query(*connection, "SELECT X, CAST(X AS VARCHAR) FROM SYSTEM_RANGE(1, 3)"));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  // Opening reads row 1, so this Move is the one that reads row 2, where the warning is set. The
  // row counts as failed although the warning is no exception.
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(cursor->Status().GetMessage(), "the read warning");
}

TEST_F(JdbcTestDriver, AnIsolationLevelThatTheDatabaseRefusesIsNotRecorded) {
  KyrConnection* connection = OpenWrapped("fixedlevel");
  ASSERT_NE(connection, nullptr);
  // The level is remembered instead of being written out, since the test depends on it staying the
  // same and not on which one it is.
  const KyrIsolationLevel before = connection->GetIsolationLevel();
  connection->SetIsolationLevel(KyrIsolationLevel::ReadUncommitted);
  EXPECT_EQ(connection->Status().GetMessage(), "the isolation level is fixed");
  EXPECT_EQ(connection->GetIsolationLevel(), before);
}

TEST_F(JdbcTestDriver, ANextThatThrowsIsAFailureNotTheEnd) {
  KyrConnection* connection = OpenWrapped("failnext=2");
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(Query(*connection, "SELECT X FROM SYSTEM_RANGE(1, 3)"));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
  // Error is the point here: a plain end of the rows gives NoData, and a caller would then take
  // one row as the whole result.
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(cursor->Status().GetMessage(), "next failed");
}

TEST_F(JdbcTestDriver, ALongBinaryValueArrivesWholeInPieces) {
  MakeBinaryTable();
  KyrConnection* connection = OpenWrapped("longbinary");
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(Query(*connection, "SELECT B FROM T ORDER BY ID"));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  // The column was created as VARBINARY; the driver option makes it arrive as the long type, which
  // this check confirms before the value is read.
  EXPECT_EQ(cursor->GetResultColumns()->at(1)->type, KyrDatabaseType::LongVarBinary);
  const ByteSequence bytes = ODbVariant(cursor->GetCurrentRow()->getValue(1)).toBytes();
  std::vector<std::uint8_t> expected;
  // Compared in full length, 10000 times two bytes, so a lost, repeated or swapped piece would
  // show.
  for (int i = 0; i < 10000; ++i) expected.insert(expected.end(), {'a', 'b'});
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST_F(JdbcTestDriver, AStreamThatThrowsGivesNoCutValue) {
  MakeBinaryTable();
  KyrConnection* connection = OpenWrapped("longbinary,failstream");
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(Query(*connection, "SELECT B FROM T ORDER BY ID"));
  // The value of row 1 is read while the query opens, so the error is there without any Move.
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_NE(cursor->Status().GetContext().find("the stream failed"), String::npos)
      << cursor->Status().GetContext();
}

}  // namespace
}  // namespace kyr::test
