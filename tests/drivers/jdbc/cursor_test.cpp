/*
 * Runs statements through the JDBC driver's cursors: plain and prepared queries, row limits,
 * parameters, calls with output values, cancelling and results that fail to close. Prepared
 * statements go through Prepare, then Set where there are parameters, then Open, which leaves a
 * query on its first row. Failures are read from the cursor's status, and changes to tables mostly
 * from Peer. OpenWrapped supplies connections whose driver misbehaves in a chosen way.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "jdbc_fixture.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/adabas_kernel_state.h"
#include "kyr/engine/columns.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {
namespace {

// Gives parameters as text whatever the column's type, so that a "1" for an INT column also tests
// the conversion on the way to the database.
XaqAny Text(const char* text) {
  XaqAny value;
  value.setString(StringToOUString(text, TextEncoding::System));
  return value;
}

// Parameters are counted from 1, and the row has one more slot than there are parameters. The
// tests call this after Prepare and before Open.
void Set(KyrCursor& cursor, std::size_t parameter, const XaqAny& value) {
  (*cursor.GetParameterRow())[parameter]->set(value.get(), value.getReflection());
}

using JdbcCursor = H2Test;

TEST_F(JdbcCursor, ReportsTheRowsThatAStatementChanged) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE TABLE T(ID INT)");
  Execute(*connection, "INSERT INTO T VALUES (1), (2), (3)");
  // Changes rows 2 and 3 only, so the expected count differs from the three rows of the insert
  // before it and cannot be left over from there.
  Execute(*connection, "UPDATE T SET ID = ID + 10 WHERE ID > 1");
  EXPECT_EQ(connection->Status().GetRowCount(), 2);
}

TEST_F(JdbcCursor, RepeatedResultNamesAreNumberedAndEachColumnFoundByItsOwn) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE TABLE T(ID INT, V INT)");
  Execute(*connection, "INSERT INTO T VALUES (1, 2)");
  CursorHold cursor(Query(*connection, "SELECT ID, V AS ID, ID + 10 AS ID FROM T"));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  const KyrColumns& columns = *cursor->GetResultColumns();
  // Count is one more than the three result columns, whose positions start at 1.
  ASSERT_EQ(columns.Count(), 4u);
  // Each column holds a different value, so a name that led to the wrong position would show. For
  // the row (1, 2) the third column gives 1 + 10 = 11.
  const struct {
    const char* name;
    std::uint16_t position;
    const char* value;
  } cases[] = {{"ID", 1, "1"}, {"ID1", 2, "2"}, {"ID2", 3, "11"}};
  for (const auto& c : cases) {
    ASSERT_NE(columns.Find(c.name), nullptr) << c.name;
    EXPECT_EQ(columns.Find(c.name)->position, c.position) << c.name;
    EXPECT_EQ(TextOf(cursor->GetCurrentRow()->getValue(c.position)), c.value) << c.name;
  }
}

// None of these texts begins with the word SELECT at its first character: one has white space
// before it, one starts with WITH and one with a bracket. Each must still be treated as a query
// with a row to read.
TEST_F(JdbcCursor, RunsPreparedQueriesWhateverTheirFirstWord) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  for (const char* query :
       {"\n  select 5 AS N", "WITH X(N) AS (SELECT 5) SELECT N FROM X", "(SELECT 5 AS N)"}) {
    CursorHold cursor(connection->CreateCursor(1, 0));
    ASSERT_TRUE(cursor->Prepare(query, false)) << query << ": " << cursor->Status().GetMessage();
    ASSERT_TRUE(cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep))
        << query << ": " << cursor->Status().GetMessage();
    EXPECT_EQ(TextOf(cursor->GetCurrentRow()->getValue(1)), "5") << query;
    EXPECT_EQ(cursor->GetResultColumns()->at(1)->name, "N") << query;
  }
}

TEST_F(JdbcCursor, PassesTheRowLimitToTheStatement) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(connection->CreateCursor(1, 0));
  // The limit has to be set before Open, which runs the statement.
  cursor->SetMaxRows(3);
  ASSERT_TRUE(
      cursor->Open("SELECT X FROM SYSTEM_RANGE(1, 10)", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  // Open already stands on the first row, so counting starts at 1. Two moves succeed and the third
  // ends with NoData, which makes 3 of the 10 rows.
  int rows = 1;
  while (cursor->Move(KyrCursorPosition::Next, 1)) ++rows;
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
}

TEST_F(JdbcCursor, ABadParameterExecutesNothing) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE TABLE T(ID INT PRIMARY KEY, V VARCHAR(10))");
  CursorHold insert(connection->CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(insert->Prepare("INSERT INTO T (ID, V) VALUES (?, ?)", false))
      << insert->Status().GetMessage();
  Set(*insert.get(), 1, Text("1"));
  Set(*insert.get(), 2, Text("one"));
  // A good row goes in first, which shows that the statement and the text parameters work and that
  // the later refusal is due to the unfit value alone.
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  insert->Close();
  ASSERT_TRUE(insert->Prepare("INSERT INTO T (ID, V) VALUES (?, ?)", false));
  Set(*insert.get(), 1, Text("2"));
  // A value that no text can stand for.
  XaqAny unfit;
  unfit.set(nullptr, AdabasKernelState_getReflection());
  Set(*insert.get(), 2, unfit);
  EXPECT_FALSE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ(insert->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_NE(insert->Status().GetMessage().find("could not be passed"), String::npos)
      << insert->Status().GetMessage();
  // Had the statement run despite the bad value, a second row with ID 2 would be here.
  EXPECT_EQ(Peer("SELECT ID, V FROM T ORDER BY ID"), (PeerRows{{"1", "one"}}));
}

TEST_F(JdbcCursor, ACallGivesBackItsOutputParameter) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE ALIAS REVERSE_BITS FOR \"java.lang.Integer.reverse\"");
  CursorHold call(connection->CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(call->Prepare("{? = call REVERSE_BITS(?)}", false)) << call->Status().GetMessage();
  // Two parameters and the extra slot: number 1 is the call's return value, number 2 its argument.
  // Only the argument is given a value before the call.
  ASSERT_EQ(call->GetParameterRow()->size(), 3u);
  EXPECT_TRUE(call->GetParameterColumns()->at(1)->flags.Has(ColumnFlag::OutputParameter));
  Set(*call.get(), 2, Text("1"));
  // H2 reads the value from the call's one result row, so that no row remains.
  call->Open(KyrCursor::kKeep, KyrCursor::kKeep);
  // The result of Open is not tested, since a call that leaves no row need not count as opened;
  // only an error is a failure.
  EXPECT_NE(call->Status().GetCode(), KyrStatusCode::Error) << call->Status().GetMessage();
  // Reversing the 32 bits of 1 moves bit 0 to bit 31, which as a signed integer is -2147483648.
  EXPECT_EQ(TextOf(call->GetParameterRow()->getValue(1)), "-2147483648");
}

TEST_F(JdbcCursor, AResultThatFailsToCloseCostsTheNextStatementNothing) {
  PeerScript("CREATE TABLE T(ID INT); INSERT INTO T VALUES (1); CREATE VIEW V AS SELECT ID FROM T");
  KyrConnection* connection = OpenWrapped("failclose");
  ASSERT_NE(connection, nullptr);
  // The view test of a table's open asks for the table types, whose result it closes first.
  KyrTable* view = connection->OpenTable("V");
  ASSERT_NE(view, nullptr) << connection->Status().GetMessage();
  EXPECT_TRUE(view->IsView());
  // The failed close must not linger in the status of the object that was opened after it.
  EXPECT_TRUE(view->Status().IsSuccess()) << view->Status().GetMessage();
  CursorHold cursor(Query(*connection, "SELECT ID FROM T"));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  cursor->Close();
  // The same cursor is opened again after its own result was closed. The value 1 + 1 = 2 can come
  // only from the new statement, as the old one gave 1.
  EXPECT_TRUE(cursor->Open("SELECT ID + 1 FROM T", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow()->getValue(1)), "2");
  EXPECT_TRUE(connection->ExecuteSQL("INSERT INTO T VALUES (2)"))
      << connection->Status().GetMessage();
}

// The row is already written when the cancel arrives, and a cancel cannot take it back. Reporting
// Cancelled would lead a caller to believe that nothing had changed and perhaps to insert the row
// again.
TEST_F(JdbcCursor, ACancelAfterTheStatementRanIsNoCancel) {
  PeerScript("CREATE TABLE T(ID INT)");
  KyrConnection* connection = OpenWrapped("lateexecute=1500");
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(connection->CreateCursor(1, 0));
  std::thread canceller([&] {
    // The pause lets Open start its statement first; the cancel then falls into the time before
    // the wrapped driver returns from it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cursor->Cancel();
  });
  const bool opened =
      cursor->Open("INSERT INTO T VALUES (1)", false, KyrCursor::kKeep, KyrCursor::kKeep);
  canceller.join();
  EXPECT_TRUE(opened);
  EXPECT_NE(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
  EXPECT_EQ(Peer("SELECT ID FROM T"), (PeerRows{{"1"}}));
}

// H2 and LocalDate count by the Gregorian rules for all years, while Java's older date classes
// switch to the Julian calendar before October 1582. In March 1500 the two lie ten days apart:
// 1500-03-11 would read as 1500-03-01. A driver that takes day, month and year from the older
// classes without allowing for this gives back the wrong day.
TEST_F(JdbcCursor, ACallGivesBackADayBeforeTheGregorianCalendarAsTheDatabaseHoldsIt) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection,
          "CREATE ALIAS NEXT_DAY AS 'java.time.LocalDate nextDay(java.time.LocalDate day, int n) "
          "{ return day.plusDays(n); }'");
  // Asks the database for the same day without a call parameter first, so that a mistake in the
  // alias is not blamed on the driver.
  PeerRows peer = Peer("CALL NEXT_DAY(DATE '1500-03-10', 1)");
  ASSERT_EQ(peer, (PeerRows{{"1500-03-11"}}));
  connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold call(connection->CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(call->Prepare("{? = call NEXT_DAY(?, 1)}", false)) << call->Status().GetMessage();
  ASSERT_EQ(call->GetParameterRow()->size(), 3u);
  // Both types are set after Prepare has made the parameter columns and before Open runs the call.
  // The constant 1 in the call is no parameter, so the row still has three slots.
  call->GetParameterColumns()->at(1)->type = KyrDatabaseType::Date;
  call->GetParameterColumns()->at(2)->type = KyrDatabaseType::Date;
  const Date day(10, 3, 1500);
  (*call->GetParameterRow())[2]->set(&day, Date_getReflection());
  call->Open(KyrCursor::kKeep, KyrCursor::kKeep);
  EXPECT_NE(call->Status().GetCode(), KyrStatusCode::Error) << call->Status().GetMessage();
  EXPECT_EQ(ODbVariant(call->GetParameterRow()->getValue(1)).toDate(), Date(11, 3, 1500));
}

TEST_F(JdbcCursor, AnotherThreadCancelsARunningQuery) {
  KyrConnection* connection = Open();
  // A second connection is needed to watch, because the first is busy inside Open until the query
  // ends.
  KyrConnection* watcher = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_NE(watcher, nullptr);
  CursorHold cursor(connection->CreateCursor(1, 0));
  std::atomic<bool> done{false};
  // H2 forgets a cancel that comes before its statement runs: wait until it shows it running.
  std::thread canceller([&] {
    // The cancel is repeated for as long as the query is seen running, so one that is lost does no
    // harm. The loop ends however Open returns, since done is set right after it.
    while (!done.load()) {
      // The watcher's own text starts with SELECT COUNT and so does not match the pattern; the
      // count is 1 only while the long query runs.
      CursorHold running(Query(*watcher,
                               "SELECT COUNT(*) FROM INFORMATION_SCHEMA.SESSIONS "
                               "WHERE EXECUTING_STATEMENT LIKE 'SELECT SUM%'"));
      if (TextOf(running->GetCurrentRow()->getValue(1)) == "1") cursor->Cancel();
    }
  });
  const bool opened = cursor->Open("SELECT SUM(X * X) FROM SYSTEM_RANGE(1, 1000000000000)", false,
                                   KyrCursor::kKeep, KyrCursor::kKeep);
  done = true;
  canceller.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
  // A cancel is meant for one statement: the connection must run the next as usual.
  CursorHold next(Query(*connection, "SELECT 1"));
  EXPECT_TRUE(next->Status().IsSuccess()) << next->Status().GetMessage();
  EXPECT_EQ(TextOf(next->GetCurrentRow()->getValue(1)), "1");
}

}  // namespace
}  // namespace kyr::test
