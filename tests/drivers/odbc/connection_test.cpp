// Connecting in both flavours, transactions and statements, judged by the data source's own
// program.

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

using Connecting = OdbcTest;

// Changes made through the connection are read back by the data source's own program, so a wrong
// row cannot be hidden by a matching mistake in the cursor.
TEST_P(Connecting, RunsStatementsAndQueriesInItsFlavour) {
  const std::string t = Name("t");
  Peer("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
  KyrODBCConnection& connection = Connection();
  EXPECT_EQ(connection.IsOdbc3CallSet(), GetParam().flavour == 3);
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO " + t + " VALUES (1, 'one')"))
      << connection.Status().GetMessage();
  EXPECT_EQ(connection.Status().GetRowCount(), 1);
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO " + t + " VALUES (2, 'two')"));
  EXPECT_EQ(PeerQuery("SELECT id, name FROM " + t + " ORDER BY id"), "1|one\n2|two");

  CursorRef cursor = Query("SELECT id, name FROM " + t + " ORDER BY id");
  ASSERT_TRUE(cursor);
  std::vector<std::string> names;
  // Opening already puts the cursor on the first row, so the loop tests the mode before it moves;
  // a Move up front would skip "one", and an empty result runs no round at all.
  for (bool on = cursor->GetMode() == KyrCursor::OnRow; on;
       on = cursor->Move(KyrCursorPosition::Next, 1))
    names.push_back(TextOf(cursor->GetCurrentRow(), 2));
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));

  ASSERT_TRUE(connection.ExecuteSQL("UPDATE " + t + " SET name = 'none' WHERE id = 99"))
      << "a change that meets no row succeeds: " << connection.Status().GetMessage();
  // An ODBC 3 driver may answer SQL_NO_DATA for an update that meets no row; this must come out as
  // success with a count of 0 in both flavours.
  EXPECT_EQ(connection.Status().GetRowCount(), 0);
  EXPECT_FALSE(connection.ExecuteSQL("UPDATE nowhere_at_all SET a = 1"));
  EXPECT_EQ(connection.Status().GetCode(), KyrStatusCode::Error);
  EXPECT_FALSE(connection.Status().GetMessage().empty());
}

// The two transactions insert different ids, so the lone 2 at the end shows both that the commit
// kept its row and that row 1 did not come along from the rolled back one.
TEST_P(Connecting, CommitsAndRollsBack) {
  const std::string t = Name("t");
  Peer("CREATE TABLE " + t + " (id INTEGER)");
  KyrODBCConnection& connection = Connection();
  ASSERT_TRUE(connection.BeginTrans());
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO " + t + " VALUES (1)"));
  ASSERT_TRUE(connection.RollbackTrans()) << connection.Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT COUNT(*) FROM " + t), "0");
  ASSERT_TRUE(connection.BeginTrans());
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO " + t + " VALUES (2)"));
  ASSERT_TRUE(connection.CommitTrans()) << connection.Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT id FROM " + t), "2");
}

INSTANTIATE_TEST_SUITE_P(Odbc, Connecting, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

using Limits = OdbcTest;

TEST_P(Limits, TheCallersRowLimitReachesTheDriver) {
  const std::string t = Name("l");
  Peer("CREATE TABLE " + t + " (id INTEGER, txt VARCHAR(100))");
  Peer("INSERT INTO " + t + " VALUES (1, 'abcdefghijklmnop'), (2, 'b'), (3, 'c'), (4, 'd')");
  // Created by hand because the row limit has to be set between creating the cursor and opening
  // it.
  CursorRef cursor(Connection().CreateCursor(
      1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
  cursor->SetMaxRows(2);
  ASSERT_TRUE(cursor->Open("SELECT id, txt FROM " + t + " ORDER BY id", false, KyrCursor::kKeep,
                           KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  std::vector<std::string> texts;
  for (bool on = cursor->GetMode() == KyrCursor::OnRow; on;
       on = cursor->Move(KyrCursorPosition::Next, 1))
    texts.push_back(TextOf(cursor->GetCurrentRow(), 2));
  // Two of the four rows arrive. The first text has 16 characters, so a limit of 2 that was
  // applied to the length of values instead of the number of rows would show here as a cut text.
  EXPECT_EQ(texts, (std::vector<std::string>{"abcdefghijklmnop", "b"}));
}

INSTANTIATE_TEST_SUITE_P(Odbc, Limits, ::testing::ValuesIn(PostgresCases()), CaseName);

}  // namespace
}  // namespace kyr::test
