// Failures of the driver manager, injected by wrapping the entry-point variables: a read or a
// send that fails is reported, a warning stops nothing, a failed binding runs nothing.

#include <algorithm>
#include <functional>
#include <vector>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/drivers/cli/entry_points.h"
#include "kyr/drivers/odbc/cursor.h"
#include "kyr/engine/table.h"
#include "kyr/engine/value_kind.h"

namespace kyr::test {
namespace {

/// What the wrappers do: the call numbered `strike` (from 1) answers `answer` instead of the
/// driver's, or, with `passThrough`, after the driver's.
struct Injection {
  // Counted by Strikes across whichever wrappers are installed, so a test starts it again from 0
  // before the calls that it wants to number.
  int calls = 0;
  // With 0 nothing strikes, because the first call already counts as 1.
  int strike = 0;
  SQLRETURN answer = cli::kError;
  bool passThrough = false;
};
Injection theInjection;

// The wrappers call on through these variables. They start as null, so a wrapper may only be
// installed by a Wrapped that is given its variable as well.
decltype(pSQLGetData) theGetData = nullptr;
decltype(pSQLPutData) thePutData = nullptr;
decltype(pSQLBindParameter) theBindParameter = nullptr;

decltype(pSQLGetFunctions) theGetFunctions = nullptr;
/// The function ids that the wrapped SQLGetFunctions says the driver lacks.
std::vector<SQLUSMALLINT> theMissingFunctions;

decltype(pSQLNumResultCols) theNumResultCols = nullptr;
decltype(pSQLFreeStmt) theFreeStmt = nullptr;

decltype(pODBC3SQLSetPos) theSetPos = nullptr;
decltype(pODBC3SQLBulkOperations) theBulkOperations = nullptr;

// Counts and compares in one step, so a wrapper has to ask exactly once per call. With strike 2
// the calls answer false, true, false: one call fails and the later ones reach the driver again.
bool Strikes() { return ++theInjection.calls == theInjection.strike; }

// A strike leaves the driver uncalled, so the row on the server stays as it was.
SQLRETURN SetPos(SQLHSTMT statement, SQLULEN row, SQLUSMALLINT operation, SQLUSMALLINT lock) {
  if (Strikes()) return theInjection.answer;
  return theSetPos(statement, row, operation, lock);
}

SQLRETURN BulkOperations(SQLHSTMT statement, SQLSMALLINT operation) {
  if (Strikes()) return theInjection.answer;
  return theBulkOperations(statement, operation);
}

// On a strike the count is not written, so the caller has only the return code to go by.
SQLRETURN NumResultCols(SQLHSTMT statement, SQLSMALLINT* count) {
  if (Strikes()) return theInjection.answer;
  return theNumResultCols(statement, count);
}

/// A driver that gives no length even for the last piece of a value, which it delivers whole.
SQLRETURN NoTotalGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type,
                         SQLPOINTER buffer, SQLLEN size, SQLLEN* indicator) {
  const SQLRETURN rc = theGetData(statement, column, type, buffer, size, indicator);
  // Plain success marks the last piece; a piece that was cut comes with a warning and passes
  // unchanged. A negative indicator, such as the one for NULL, is kept too.
  if (rc == cli::kSuccess && *indicator >= 0) *indicator = cli::kNoTotal;
  return rc;
}

/// A driver that cannot close a result: SQL_CLOSE fails and leaves it open.
SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
  // Only closing fails. The other options, such as unbinding columns, still reach the driver.
  if (option == cli::kClose) return cli::kError;
  return theFreeStmt(statement, option);
}

SQLRETURN GetFunctions(SQLHDBC connection, SQLUSMALLINT function, SQLUSMALLINT* available) {
  const SQLRETURN rc = theGetFunctions(connection, function, available);
  // The driver answers first and its answer is then overwritten, so functions that are not listed
  // keep the driver's own.
  if (std::find(theMissingFunctions.begin(), theMissingFunctions.end(), function) !=
      theMissingFunctions.end())
    *available = 0;
  return rc;
}

SQLRETURN GetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER buffer,
                  SQLLEN size, SQLLEN* indicator) {
  if (Strikes() && !theInjection.passThrough) return theInjection.answer;
  return theGetData(statement, column, type, buffer, size, indicator);
}

SQLRETURN PutData(SQLHSTMT statement, SQLPOINTER data, SQLLEN length) {
  const bool strikes = Strikes();
  if (strikes && !theInjection.passThrough) return theInjection.answer;
  const SQLRETURN rc = thePutData(statement, data, length);
  // The answer replaces only a success, so a real failure of the driver is not hidden behind an
  // injected warning.
  return strikes && cli::Succeeded(rc) ? theInjection.answer : rc;
}

SQLRETURN BindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT kind,
                        SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                        SQLPOINTER data, SQLLEN length, SQLLEN* indicator) {
  if (Strikes()) return theInjection.answer;
  return theBindParameter(statement, number, kind, cType, sqlType, size, digits, data, length,
                          indicator);
}

// The type description given along with the sequence makes the value count as bytes rather than
// text, which is what the binary column takes.
XaqAny Bytes(const std::string& bytes) {
  const ByteSequence sequence(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()));
  XaqAny any;
  any.set(&sequence, ByteSequence_getReflection());
  return any;
}

// Gives each test a table with a text and a binary column, and the means to wrap the entry points
// that its flavour uses.
class Failures : public OdbcTest {
 protected:
  Failures() : table(Name("f")) {
    Peer("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, txt TEXT, bin BYTEA)");
    // The injection is global, so what an earlier test left in it has to be cleared.
    theInjection = {};
    // Connects now, before a test installs a wrapper, so that connecting is neither counted nor
    // struck.
    Connection();
  }

  // Each flavour calls through its own set of variables. A wrapper put on the other set would not
  // be called, and the injected failure would not happen. The variable is returned by reference so
  // that it can be replaced in place; the accessors below work the same way.
  decltype(pSQLGetData)& GetDataVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLGetData : pSQLGetData;
  }
  decltype(pSQLGetFunctions)& GetFunctionsVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLGetFunctions : pSQLGetFunctions;
  }
  decltype(pSQLNumResultCols)& NumResultColsVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLNumResultCols : pSQLNumResultCols;
  }
  decltype(pSQLFreeStmt)& FreeStmtVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLFreeStmt : pSQLFreeStmt;
  }
  decltype(pSQLPutData)& PutDataVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLPutData : pSQLPutData;
  }
  decltype(pSQLBindParameter)& BindVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLBindParameter : pSQLBindParameter;
  }

  /// Appends (id, text, bytes) through an insert-only table cursor; the cursor's status lands in
  /// `status`.
  bool Append(int id, const std::string& text, const XaqAny& bytes, KyrStatus& status) {
    KyrTable* t = Connection().OpenTable(table);
    EXPECT_NE(t, nullptr);
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
    // so the null case returns by hand. `status` is then left as the caller passed it.
    if (!t) return false;
    // An insert-only cursor writes with a prepared statement and its parameters.
    CursorRef cursor(t->OpenCursor(
        1, CursorOptions{CursorOption::AppendOnly, CursorOption::Translate}.ToBits()));
    EXPECT_TRUE(cursor);
    if (!cursor || !cursor->AppendRow()) return false;
    SetValue(cursor->GetCurrentRow(), 1, Int(id));
    SetValue(cursor->GetCurrentRow(), 2, Text(text));
    SetValue(cursor->GetCurrentRow(), 3, bytes);
    // Opening the table and the cursor may have gone through the wrapper as well; starting again
    // here makes the strike number count only the calls of the write itself.
    theInjection.calls = 0;
    const bool written = cursor->UpdateRow();
    // Taken before the cursor goes out of scope at the return.
    status = cursor->Status();
    return written;
  }

  std::string table;
};

TEST_P(Failures, AFailedReadFailsTheMoveAndNeverGivesACutValue) {
  const std::string text(10000, 'x');
  Peer("INSERT INTO " + table + " VALUES (1, repeat('x', 10000), NULL)");
  // Each round lets one more read succeed before the failure. The row has two columns, so a third
  // read takes place only because the long text arrives in more than one piece, and that failure
  // falls in the middle of a value.
  for (const int strike : {1, 2, 3}) {
    // Declared before the cursor, so the cursor is destroyed while the wrapper is still in place.
    const Wrapped wrap(GetDataVariable(), theGetData, &GetData);
    theInjection = {0, strike, cli::kError, false};
    // Read forwards only, so that the driver's own reading is what the cursor shows.
    CursorRef cursor(Connection().CreateCursor(
        1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
    cursor->Open("SELECT id, txt FROM " + table, false, KyrCursor::kKeep, KyrCursor::kKeep);
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << "strike " << strike;
    // The cursor may or may not stand on a row after the failure; if it does, the text has to be
    // complete.
    if (cursor->GetMode() == KyrCursor::OnRow) {
      const std::string got = TextOf(cursor->GetCurrentRow(), 2);
      // Compared as a bool so that a mismatch reports the length and does not print 10000
      // characters.
      EXPECT_TRUE(got == text) << "a read that failed gave " << got.size() << " bytes";
    }
  }
  // With the wrapper gone the same query gives the whole text, so the failures above came from the
  // injection and not from the data.
  CursorRef cursor = Query("SELECT id, txt FROM " + table);
  ASSERT_TRUE(cursor);
  EXPECT_TRUE(TextOf(cursor->GetCurrentRow(), 2) == text);
}

// A query whose result the driver cannot describe fails; it never passes for a statement
// without a result.
TEST_P(Failures, AResultThatCannotBeDescribedFailsTheQuery) {
  Peer("INSERT INTO " + table + " VALUES (1, 'one', NULL)");
  const Wrapped wrap(NumResultColsVariable(), theNumResultCols, &NumResultCols);
  // The first question for the number of columns fails. Taken for a count of 0, it would make the
  // SELECT look like a statement that returns no rows, and Open would succeed.
  theInjection = {0, 1, cli::kError, false};
  CursorRef cursor(Connection().CreateCursor(1, 0));
  ASSERT_TRUE(cursor);
  EXPECT_FALSE(
      cursor->Open("SELECT id, txt FROM " + table, false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_TRUE(cursor->Status().IsError()) << cursor->Status().GetMessage();
}

// A statement whose result cannot be closed is replaced, so that the cursor runs its next
// statement.
TEST_P(Failures, AResultThatCannotBeClosedLeavesTheCursorUsable) {
  Peer("INSERT INTO " + table + " VALUES (1, 'one', NULL), (2, 'two', NULL)");
  const CursorOptions forward{CursorOption::ReadOnly, CursorOption::ForwardOnly};
  CursorRef cursor(Connection().CreateCursor(1, forward.ToBits()));
  ASSERT_TRUE(cursor);
  // Declared after the cursor, so it ends first and the cursor is destroyed with the real function
  // back in place.
  const Wrapped wrap(FreeStmtVariable(), theFreeStmt, &FreeStmt);
  // The second round is the actual test: it opens after a Close that the driver refused. The texts
  // differ, so a row left over from the first result would be noticed.
  for (const char* text : {"one", "two"}) {
    ASSERT_TRUE(cursor->Open("SELECT txt FROM " + table + " WHERE txt = '" + text + "'", false,
                             KyrCursor::kKeep, KyrCursor::kKeep))
        << text << ": " << cursor->Status().GetMessage();
    EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 1), text);
    cursor->Close();
  }
}

// A last piece that comes without its length gives what the driver delivered, no more.
TEST_P(Failures, ALastPieceWithoutItsLengthAddsNothingStale) {
  // A short value and one long enough to be read in pieces. When a buffer is used again, the end
  // of the last piece is followed by bytes of the piece before, and only the terminator tells them
  // apart.
  Peer("INSERT INTO " + table + " VALUES (1, 'one', NULL), (2, repeat('y', 9000), NULL)");
  const Wrapped wrap(GetDataVariable(), theGetData, &NoTotalGetData);
  CursorRef cursor = Query("SELECT id, txt FROM " + table + " ORDER BY id");
  ASSERT_TRUE(cursor);
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "one");
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 0)) << cursor->Status().GetMessage();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), std::string(9000, 'y'));
}

TEST_P(Failures, AFailedSendIsReportedAndWritesNothing) {
  const Wrapped wrap(PutDataVariable(), thePutData, &PutData);
  // The first send has gone through when the second fails, so the insert is already waiting for
  // the rest of its data and has to be given up, not completed with what arrived.
  theInjection = {0, 2, cli::kError, false};
  KyrStatus status;
  EXPECT_FALSE(Append(1, std::string(20000, 'y'), Bytes(std::string(20000, 'z')), status));
  EXPECT_EQ(status.GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(PeerQuery("SELECT COUNT(*) FROM " + table), "0");
}

TEST_P(Failures, AWarningWhileSendingStopsNothing) {
  const Wrapped wrap(PutDataVariable(), thePutData, &PutData);
  // The first piece does reach the driver and only the return code is changed to a warning.
  theInjection = {0, 1, cli::kSuccessWithInfo, true};
  KyrStatus status;
  ASSERT_TRUE(Append(1, std::string(20000, 'y'), Bytes(std::string(9000, 'z')), status))
      << status.GetMessage();
  // Exact lengths show that no piece was dropped after the warning and that none was sent twice.
  EXPECT_EQ(PeerQuery("SELECT octet_length(txt), octet_length(bin) FROM " + table), "20000|9000");
}

TEST_P(Failures, AFailedBindingRunsNothing) {
  // Strike 1 fails before anything is bound, strike 2 with one parameter already in place. The
  // strike is also the row's id, so the second attempt cannot fail merely because the first one
  // left its key behind.
  for (const int strike : {1, 2}) {
    const Wrapped wrap(BindVariable(), theBindParameter, &BindParameter);
    theInjection = {0, strike, cli::kError, false};
    KyrStatus status;
    EXPECT_FALSE(Append(strike, "text", Bytes("b"), status));
    EXPECT_EQ(status.GetCode(), KyrStatusCode::Error);
  }
  EXPECT_EQ(PeerQuery("SELECT COUNT(*) FROM " + table), "0");
}

TEST_P(Failures, ABinaryParameterTakesOnlyBytes) {
  KyrStatus status;
  // No wrapper is installed here: the number itself has to be refused for the binary column.
  EXPECT_FALSE(Append(1, "text", Int(42), status));
  EXPECT_EQ(status.GetCode(), KyrStatusCode::Error);
  // The message has to name the column, so that a caller can tell which of the three values was
  // refused.
  EXPECT_NE(status.GetMessage().find("bin"), String::npos) << status.GetMessage();
  EXPECT_EQ(PeerQuery("SELECT COUNT(*) FROM " + table), "0");
}

/// Changes where an ODBC 3 static cursor stands.
using PositionedFailures = Failures;

TEST_P(PositionedFailures, AFailedPositionedChangeIsReportedAndChangesNothing) {
  Peer("INSERT INTO " + table + " VALUES (1, 'one', NULL)");
  CursorRef cursor = Query("SELECT id, txt FROM " + table);
  ASSERT_TRUE(cursor);
  // The bookmarks show that this cursor changes rows where it stands. A cursor that finds its rows
  // by key writes with generated statements instead, and the wrapped functions would not be
  // reached.
  ASSERT_TRUE(cursor->IsCapable(KyrCursorCapability::BookmarksInUse));
  {
    const Wrapped wrap(pODBC3SQLSetPos, theSetPos, &SetPos);
    theInjection = {0, 1, cli::kError, false};
    ASSERT_TRUE(cursor->EditRow());
    SetValue(cursor->GetCurrentRow(), 2, Text("changed"));
    EXPECT_FALSE(cursor->UpdateRow());
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    // Gives up the edit that failed, so that the delete starts from the unchanged row.
    cursor->CancelRow();
    // The update has already used up call 1. Without a new count the delete would be call 2, miss
    // strike 1 and really remove the row.
    theInjection = {0, 1, cli::kError, false};
    EXPECT_FALSE(cursor->DeleteRow());
  }
  {
    // An appended row goes through SQLBulkOperations rather than SQLSetPos, so it needs a wrapper
    // of its own.
    const Wrapped wrap(pODBC3SQLBulkOperations, theBulkOperations, &BulkOperations);
    theInjection = {0, 1, cli::kError, false};
    ASSERT_TRUE(cursor->AppendRow());
    SetValue(cursor->GetCurrentRow(), 1, Int(2));
    EXPECT_FALSE(cursor->UpdateRow());
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    cursor->CancelRow();
  }
  // One result covers all three changes: the text is still "one", the row was not deleted, and
  // there is no row 2.
  EXPECT_EQ(PeerQuery("SELECT id, txt FROM " + table), "1|one");
}

TEST_P(Failures, ACatalogFunctionTheDriverLacksIsNotCalled) {
  KyrODBCConnection& connection = Connection();
  // The schema goes to the catalog functions as an argument of its own, so the table is passed by
  // its bare name. The lambdas below hold `name`, which points into this string, so the string has
  // to outlive them.
  const std::string bare = Bare(table);
  const char* name = bare.c_str();
  struct Case {
    const char* what;
    SQLUSMALLINT function;  // the SQL_API_ number
    std::function<bool(KyrODBCCursor&)> open;
  };
  // Each entry pairs a catalog function with the cursor method that depends on it. Empty strings
  // and null both occur for the catalog argument.
  const Case cases[] = {
      {"SQLPrimaryKeys", 65,
       [&](KyrODBCCursor& c) { return c.OpenPrimaryKeys(nullptr, "public", name); }},
      {"SQLTablePrivileges", 70,
       [&](KyrODBCCursor& c) { return c.OpenTablePrivileges(nullptr, "public", name); }},
      {"SQLStatistics", 53,
       [&](KyrODBCCursor& c) { return c.OpenIndices(nullptr, "public", name, false); }},
      {"SQLForeignKeys", 60,
       [&](KyrODBCCursor& c) {
         return c.OpenForeignKeys(nullptr, nullptr, nullptr, nullptr, "public", name);
       }},
      {"SQLProcedures", 67, [&](KyrODBCCursor& c) { return c.OpenProcedures("", "public", "%"); }},
      {"SQLProcedureColumns", 66,
       [&](KyrODBCCursor& c) { return c.OpenProcedureColumns("", "public", "%", "%"); }},
      {"SQLSpecialColumns", 52,
       [&](KyrODBCCursor& c) { return c.OpenSpecialColumns(nullptr, "public", name); }},
  };
  const CursorOptions catalog{CursorOption::ReadOnly, CursorOption::ForwardOnly};
  for (const Case& c : cases) {
    // Run first with the driver's own answer, to show that the method works with this driver; the
    // failure below is then due to the missing function alone.
    CursorRef present(connection.CreateCursor(1, catalog.ToBits()));
    EXPECT_TRUE(c.open(static_cast<KyrODBCCursor&>(*present)))
        << c.what << ": " << present->Status().GetMessage();

    // Lives for the rest of this round only, so the next round's first cursor asks the real
    // function again.
    const Wrapped wrap(GetFunctionsVariable(), theGetFunctions, &GetFunctions);
    theMissingFunctions = {c.function};
    CursorRef absent(connection.CreateCursor(1, catalog.ToBits()));
    EXPECT_FALSE(c.open(static_cast<KyrODBCCursor&>(*absent))) << c.what;
    EXPECT_EQ(absent->Status().GetCode(), KyrStatusCode::Error) << c.what;
    // The ODBC 2 state for an optional feature that the driver lacks, expected in both flavours;
    // ODBC 3 itself calls it HYC00.
    EXPECT_EQ(absent->Status().GetSQLState(), "S1C00") << c.what;
    // The tables of the data source need no function of their own.
    EXPECT_TRUE(static_cast<KyrODBCCursor&>(*absent).OpenTables(nullptr, "public", name, nullptr))
        << c.what << ": " << absent->Status().GetMessage();
    // The list is global and would otherwise still name this function after the round.
    theMissingFunctions.clear();
  }
}

// Flavour 3 only, because the wrapped SQLSetPos and SQLBulkOperations are the ODBC 3 variables.
INSTANTIATE_TEST_SUITE_P(Odbc, PositionedFailures,
                         ::testing::Values(OdbcCase{Source::PgAnsi, 3},
                                           OdbcCase{Source::PgUnicode, 3}),
                         CaseName);

// PostgreSQL only, as the table and its rows use BYTEA and repeat(); both wrapper sets are covered
// through the flavour of each case.
INSTANTIATE_TEST_SUITE_P(Odbc, Failures, ::testing::ValuesIn(PostgresCases()), CaseName);

}  // namespace
}  // namespace kyr::test
