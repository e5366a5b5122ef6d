// What the ODBC 2 cursor says it can do follows the driver's fetch directions; a forward-only
// result is read with SQLFetch and refuses every other move. The rows that a statement affected
// are asked for only where the driver offers SQLRowCount.

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/drivers/cli/entry_points.h"

namespace kyr::test {
namespace {

// Receives the real function when a test puts the wrapper in place; the wrapper calls through it
// and must not run before that.
decltype(pSQLGetInfo) theGetInfo = nullptr;
/// The fetch directions that the wrapped SQLGetInfo answers; 0 passes the driver's own on.
SQLUINTEGER theDirections = 0;
/// What the driver itself answered.
SQLUINTEGER theDriversDirections = 0;

// The driver is asked first and its answer is noted before it is replaced. If it answers 0x3F
// while theDirections is 0x09, the caller sees 0x09 and theDriversDirections keeps 0x3F.
SQLRETURN DirectionsGetInfo(SQLHDBC handle, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT size,
                            SQLSMALLINT* length) {
  const SQLRETURN rc = theGetInfo(handle, info, value, size, length);
  if (info == static_cast<SQLUSMALLINT>(cli::Info::FetchDirection) && value) {
    theDriversDirections = *static_cast<SQLUINTEGER*>(value);
    if (theDirections != 0) *static_cast<SQLUINTEGER*>(value) = theDirections;
  }
  return rc;
}

decltype(pSQLFetch) theFetch = nullptr;
decltype(pSQLExtendedFetch) theExtendedFetch = nullptr;
// The counters are globals shared by all cases, so a test sets them to zero before it counts.
int theFetches = 0;
int theExtendedFetches = 0;

SQLRETURN CountedFetch(SQLHSTMT statement) {
  ++theFetches;
  return theFetch(statement);
}

SQLRETURN CountedExtendedFetch(SQLHSTMT statement, SQLUSMALLINT orientation, SQLLEN offset,
                               SQLULEN* fetched, SQLUSMALLINT* rowStatus) {
  ++theExtendedFetches;
  return theExtendedFetch(statement, orientation, offset, fetched, rowStatus);
}

decltype(pSQLGetFunctions) theGetFunctions = nullptr;
bool theRowCountOffered = true;
decltype(pSQLRowCount) theRowCount = nullptr;
int theRowCounts = 0;

// Changes the answer for SQLRowCount alone, and only after the real call, which would otherwise
// overwrite the zero. Other functions keep the driver's answer.
SQLRETURN RowCountGetFunctions(SQLHDBC handle, SQLUSMALLINT function, SQLUSMALLINT* available) {
  const SQLRETURN rc = theGetFunctions(handle, function, available);
  if (function == static_cast<SQLUSMALLINT>(cli::Function::RowCount) && !theRowCountOffered)
    *available = 0;
  return rc;
}

SQLRETURN CountedRowCount(SQLHSTMT statement, SQLLEN* rows) {
  ++theRowCounts;
  return theRowCount(statement, rows);
}

class Moving : public OdbcTest {
 protected:
  Moving() {
    // Loaded first, so that a wrapper put in place is not overwritten by the loading.
    String library;
    // The ODBC 3 and ODBC 2 connections use separate sets of entry points, and the tests wrap
    // pointers of both, so both are loaded here.
    KyrODBC3Connection::EnvironmentHandle(environment.get(), library);
    KyrODBC2Connection::EnvironmentHandle(environment.get(), library);
  }
};

TEST_P(Moving, WhatTheCursorCanDoFollowsTheDriversFetchDirections) {
  struct Case {
    const char* what;
    SQLUINTEGER directions;  // 0: the driver's own
  };
  struct Move {
    KyrCursorCapability capability;
    SQLUINTEGER bit;  // of SQL_FETCH_DIRECTION
  };
  // Pairs each capability with its bit in the mask. The six bits together make 0x3F, the case
  // "every move".
  const Move moves[] = {
      {KyrCursorCapability::MoveNext, 0x01},     {KyrCursorCapability::MovePrior, 0x08},
      {KyrCursorCapability::MoveFirst, 0x02},    {KyrCursorCapability::MoveLast, 0x04},
      {KyrCursorCapability::MoveRelative, 0x20}, {KyrCursorCapability::MoveAbsolute, 0x10},
  };
  for (const Case& c : {Case{"the driver's own", 0}, Case{"next only", 0x01},
                        Case{"next and prior", 0x09}, Case{"every move", 0x3F}}) {
    SCOPED_TRACE(c.what);
    // The wrapper and the wanted mask have to be in place before the connection opens, so that the
    // new connection cannot see the driver's own answer first.
    const Wrapped wrap(pSQLGetInfo, theGetInfo, &DirectionsGetInfo);
    theDirections = c.directions;
    KyrODBCConnection* connection = OpenAnother();
    ASSERT_NE(connection, nullptr);
    // In the first case the expected mask is what the wrapper noted from the driver, which is
    // known only once the connection has asked for it.
    const SQLUINTEGER served = c.directions != 0 ? c.directions : theDriversDirections;
    CursorRef scrolling(
        connection->CreateCursor(1, CursorOptions{CursorOption::ReadOnly}.ToBits()));
    CursorRef forward(connection->CreateCursor(
        1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
    ASSERT_TRUE(scrolling && forward);
    for (const Move& m : moves) {
      const bool next = m.capability == KyrCursorCapability::MoveNext;
      EXPECT_EQ(scrolling->IsCapable(m.capability), (served & m.bit) != 0)
          << "capability " << static_cast<int>(m.capability) << " of " << served;
      // A forward-only cursor keeps at most MoveNext. With the mask 0x09 the scrolling cursor can
      // move next and prior, the forward one next only.
      EXPECT_EQ(forward->IsCapable(m.capability), next && (served & m.bit) != 0)
          << "capability " << static_cast<int>(m.capability) << " of " << served;
    }
    // These stay off whatever the mask says, even when it offers every move.
    for (const KyrCursorCapability never :
         {KyrCursorCapability::Updatable, KyrCursorCapability::Bookmarks,
          KyrCursorCapability::BookmarksInUse})
      EXPECT_FALSE(scrolling->IsCapable(never)) << static_cast<int>(never);
    EXPECT_TRUE(scrolling->IsCapable(KyrCursorCapability::Always));
  }
}

TEST_P(Moving, AForwardOnlyResultIsFetchedAndRefusesEveryOtherMove) {
  const std::string t = Name("m");
  Peer("CREATE TABLE " + t + " (id INTEGER)");
  // The rows go in unsorted, so that the order read back comes from ORDER BY and not from the
  // order of insertion.
  Peer("INSERT INTO " + t + " VALUES (4), (1), (3), (2)");
  std::vector<std::string> expected;
  {
    const std::string rows = PeerQuery("SELECT id FROM " + t + " ORDER BY id");
    for (std::size_t from = 0; from <= rows.size();) {
      // The last line has no line break, so find returns npos and min cuts it to the size. For
      // "1\n2\n3\n4" the last piece starts at 6 and ends at 7; from then becomes 8 and the loop
      // stops.
      const std::size_t end = std::min(rows.find('\n', from), rows.size());
      expected.push_back(rows.substr(from, end - from));
      from = end + 1;
    }
  }
  ASSERT_EQ(expected.size(), 4u);
  // Both wrappers are declared before the cursor, so the cursor is destroyed first and they are
  // still in place during its last calls.
  const Wrapped fetch(pSQLFetch, theFetch, &CountedFetch);
  const Wrapped extended(pSQLExtendedFetch, theExtendedFetch, &CountedExtendedFetch);
  theFetches = theExtendedFetches = 0;
  CursorRef cursor(Connection().CreateCursor(
      1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
  ASSERT_TRUE(cursor);
  ASSERT_TRUE(cursor->Open("SELECT id FROM " + t + " ORDER BY id", false, KyrCursor::kKeep,
                           KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  // Opening already reads the first row, which counts as one of the fetches checked at the end.
  ASSERT_EQ(cursor->GetMode(), KyrCursor::OnRow);
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 1), expected[0]);
  // On the first row, the first row is where the cursor stands: no driver move is needed.
  EXPECT_TRUE(cursor->Move(KyrCursorPosition::First, 0)) << cursor->Status().GetMessage();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 1), expected[0]);
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 1), expected[1]);
  struct Refused {
    KyrCursorPosition position;
    std::int32_t offset;
  };
  // One refused move names a direction and the other a negative offset. S1C00 is the ODBC 2 state
  // for a driver that is not capable of the request.
  for (const Refused& r :
       {Refused{KyrCursorPosition::Prior, 1}, Refused{KyrCursorPosition::Relative, -2}}) {
    EXPECT_FALSE(cursor->Move(r.position, r.offset)) << static_cast<int>(r.position);
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_EQ(cursor->Status().GetSQLState(), "S1C00") << cursor->Status().GetMessage();
  }
  // A refused move reads nothing: the next row is the one after the last row read.
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1)) << cursor->Status().GetMessage();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 1), expected[2]);
  EXPECT_EQ(theExtendedFetches, 0);
  // Three rows were read: one by Open and two by Move. Repeated reads of the current row and the
  // refused moves need no fetch, and a further fetch is allowed.
  EXPECT_GE(theFetches, 3);
}

using RowCounts = Moving;

TEST_P(RowCounts, AreAskedForOnlyWhereTheDriverOffersThem) {
  const std::string t = Name("r");
  Peer("CREATE TABLE " + t + " (id INTEGER)");
  Peer("INSERT INTO " + t + " VALUES (1), (2), (3), (40)");
  KyrODBCConnection& connection = Connection();
  const bool three = GetParam().flavour == 3;
  for (const bool offered : {true, false}) {
    SCOPED_TRACE(offered ? "offered" : "not offered");
    // Both branches are variables of the same type, so the conditional yields the variable itself
    // and the wrapper replaces the pointer that this flavour calls.
    const Wrapped functions(three ? pODBC3SQLGetFunctions : pSQLGetFunctions, theGetFunctions,
                            &RowCountGetFunctions);
    const Wrapped counts(three ? pODBC3SQLRowCount : pSQLRowCount, theRowCount, &CountedRowCount);
    theRowCountOffered = offered;
    theRowCounts = 0;
    ASSERT_TRUE(connection.ExecuteSQL("UPDATE " + t + " SET id = id + 1 WHERE id < 10"))
        << connection.Status().GetMessage();
    // Counting after the update is sound because the values only grow from 1, 2, 3 to 3, 4, 5 over
    // the two rounds and stay below 10, so the count is 3 each time.
    const std::string changed = PeerQuery("SELECT COUNT(*) FROM " + t + " WHERE id < 10");
    // When the function is not offered, the count stays 0 although three rows changed.
    EXPECT_EQ(connection.Status().GetRowCount(), offered ? std::stoi(changed) : 0);
    EXPECT_EQ(theRowCounts > 0, offered);
  }
  // Each of the three small values has grown by 2, so the update also ran in the round that
  // reported no count; 40 is outside the condition and stays.
  EXPECT_EQ(PeerQuery("SELECT id FROM " + t + " ORDER BY id"), "3\n4\n5\n40");
}

// The Moving tests wrap the ODBC 2 fetch functions and expect an ODBC 2 state, so they run only
// with that flavour.
std::vector<OdbcCase> Odbc2Cases() {
  std::vector<OdbcCase> cases;
  for (const OdbcCase& c : AllCases())
    if (c.flavour == 2) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Odbc, Moving, ::testing::ValuesIn(Odbc2Cases()), CaseName);
// The alias gives the row count test a suite name of its own, so it can run with both flavours
// while the Moving tests keep to one.
INSTANTIATE_TEST_SUITE_P(Odbc, RowCounts, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kyr::test
