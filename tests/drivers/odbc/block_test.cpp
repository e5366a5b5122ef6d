// Forward-only results that the ODBC 3 cursor fetches in blocks of rows: every row reads as it
// does one row a fetch (the ODBC 2 cases), across the blocks' boundaries, with NULLs and texts
// longer than their bound buffers; a row that the driver fails on fails its move.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/drivers/cli/entry_points.h"

namespace kyr::test {
namespace {

decltype(pSQLFetch) theFetch = nullptr;
int theFetches = 0;

SQLRETURN CountedFetch(SQLHSTMT statement) {
  ++theFetches;
  return theFetch(statement);
}

/// A driver that reads the first block but one row of it, which it reports it could not read:
/// the statuses of the rows are where the cursor last pointed the statement's row status.
decltype(pODBC3SQLSetStmtAttr) theSetStmtAttr = nullptr;
SQLUSMALLINT* theRowStatuses = nullptr;
constexpr SQLINTEGER kRowStatusPointer = 25;
constexpr int kUnreadRow = 5;

SQLRETURN NotingSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER length) {
  if (attribute == kRowStatusPointer) theRowStatuses = static_cast<SQLUSMALLINT*>(value);
  return theSetStmtAttr(statement, attribute, value, length);
}

SQLRETURN FetchMissingARow(SQLHSTMT statement) {
  const SQLRETURN rc = theFetch(statement);
  if (theFetches++ > 0 || !cli::Succeeded(rc) || !theRowStatuses) return rc;
  theRowStatuses[kUnreadRow] = cli::kRowError;
  return cli::kSuccessWithInfo;
}

class Blocks : public OdbcTest {
 protected:
  Blocks() : table(Name("blk")) {}

  decltype(pSQLFetch)& FetchVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLFetch : pSQLFetch;
  }

  /// A connection of the case's flavour whose driver reads a result from the server in portions
  /// of `portion` rows (psqlODBC's own option), which the fixture closes.
  KyrConnection& Portioned(int portion) {
    const std::string connect =
        ConnectString() + ";UseDeclareFetch=1;Fetch=" + std::to_string(portion);
    KyrConnection* connection = GetParam().flavour == 3
                                    ? environment->CreateConnection(connect)
                                    : new KyrODBC2Connection(environment.get(), connect);
    EXPECT_TRUE(connection);
    connection->AddRef();
    portioned_.push_back(connection);
    EXPECT_TRUE(connection->Open()) << connection->Status().GetMessage();
    return *connection;
  }

  ~Blocks() override {
    for (KyrConnection* connection : portioned_) {
      if (connection->CountsAsOpen()) connection->Close();
      connection->ReleaseRef();
    }
  }

  std::string table;

 private:
  std::vector<KyrConnection*> portioned_;
};

constexpr int kRows = 300;

/// The row's text: NULL every seventh row, a long text (longer than any buffer the driver's
/// reported size gives) every 50th from the third, else a short one.
std::string TextFor(int id) {
  if (id % 50 == 3) return std::string(3000 + id, static_cast<char>('a' + id % 26));
  return "t" + std::to_string(id);
}
bool TextIsNull(int id) { return id % 7 == 0; }
bool DateIsNull(int id) { return id % 11 == 0; }
Date DateFor(int id) { return Date(1 + id % 28, 1 + id % 12, 1990 + id % 30); }

TEST_P(Blocks, ReadEveryRowAsOneRowAFetchDoes) {
  // SQLite keeps texts longer than the declared size, which its driver then reports.
  Peer("CREATE TABLE " + table + " (id INTEGER, txt " + (IsPostgres() ? "VARCHAR" : "VARCHAR(8)") +
       ", x DOUBLE PRECISION, d DATE)");
  std::string insert;
  for (int id = 1; id <= kRows; ++id) {
    const Date d = DateFor(id);
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", d.GetYear(), d.GetMonth(), d.GetDay());
    insert += "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", " +
              (TextIsNull(id) ? "NULL" : "'" + TextFor(id) + "'") + ", " +
              std::to_string(id / 4.0) + ", " +
              (DateIsNull(id) ? "NULL" : "'" + std::string(day) + "'") + ");";
  }
  Peer("BEGIN;" + insert + "COMMIT;");
  const std::vector<std::string> texts =
      Lines(PeerQuery("SELECT coalesce(txt, '<null>') FROM " + table + " ORDER BY id"));
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kRows));

  // The PostgreSQL drivers also read the result from the server in portions smaller than a
  // block, where standing on a row to read its cut text again works on the portions' rows.
  std::vector<KyrConnection*> connections{&Connection()};
  if (IsPostgres()) connections.push_back(&Portioned(20));
  const std::string sql = "SELECT id, txt, x, d FROM " + table + " ORDER BY id";
  for (KyrConnection* connection : connections) {
    SCOPED_TRACE(connection == connections.front() ? "whole result" : "in portions");
    // The client library is loaded: the wrapper replaces its entry point.
    const Wrapped wrap(FetchVariable(), theFetch, &CountedFetch);
    theFetches = 0;
    CursorRef cursor(connection->CreateCursor(
        1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    int id = 0;
    for (bool onRow = !cursor->IsEOF(); onRow; onRow = cursor->Move(KyrCursorPosition::Next, 0)) {
      ++id;
      SCOPED_TRACE("row " + std::to_string(id));
      const ODbRow* row = cursor->GetCurrentRow();
      ASSERT_EQ(IntOf(row, 1), id);
      EXPECT_TRUE(TextOf(row, 2) == texts[id - 1]) << TextOf(row, 2).size() << " bytes";
      EXPECT_EQ((*row)[3]->toDouble(), id / 4.0);
      EXPECT_EQ((*row)[4]->isNull(), DateIsNull(id));
      if (!DateIsNull(id)) {
        EXPECT_EQ((*row)[4]->toDate(), DateFor(id));
      }
    }
    EXPECT_EQ(id, kRows);
    EXPECT_NE(cursor->Status().GetCode(), KyrStatusCode::Error) << cursor->Status().GetMessage();
    // The ODBC 3 cursor asks for many rows a fetch where the driver can read a cut text again
    // within the block (the PostgreSQL drivers); the ODBC 2 one always for one.
    if (GetParam().flavour == 3 && IsPostgres()) {
      EXPECT_LT(theFetches, kRows / 10);
    } else {
      EXPECT_GT(theFetches, kRows);
    }
    cursor->Close();
  }

  // A cursor that may scroll over the same result reads the same rows in any order.
  CursorRef scrolling = Query(sql);
  ASSERT_TRUE(scrolling);
  for (const int at : {kRows, 1, 129, 203, 128}) {
    ASSERT_TRUE(scrolling->Move(KyrCursorPosition::Absolute, at))
        << at << ": " << scrolling->Status().GetMessage();
    const ODbRow* row = scrolling->GetCurrentRow();
    EXPECT_EQ(IntOf(row, 1), at);
    EXPECT_TRUE(TextOf(row, 2) == texts[at - 1]) << at;
  }
}

using PgBlocks = Blocks;

/// What psql shows of a query that it reads in portions of `portion` rows: the rows before the
/// failing portion, and the server's message.
struct Shown {
  int rows;
  std::string error;
};
Shown PsqlReads(const std::string& sql, int portion) {
  const std::string psql =
      "psql -X -q -At -v FETCH_COUNT=" + std::to_string(portion) + " -c " + ShellQuoted(sql);
  const std::string rows = RunCommand(psql + " 2>/dev/null; true");
  return {rows.empty() ? 0 : static_cast<int>(Lines(rows).size()),
          RunCommand(psql + " 2>&1 >/dev/null; true")};
}

// The server fails on a row while the driver reads the result from it in portions. The driver
// asks the server for a block's rows at once: the moves give the rows of the portions read
// whole, as psql shows them reading in portions of the same size, then fail with the server's
// message.
TEST_P(PgBlocks, ARowTheServerFailsOnFailsItsMove) {
  constexpr int kPortion = 20;
  const std::string sql = "SELECT id, 1000 / (id - 150) FROM generate_series(1, 300) AS id";
  KyrConnection* connection = &Portioned(kPortion);
  const Wrapped wrap(FetchVariable(), theFetch, &CountedFetch);
  theFetches = 0;
  CursorRef cursor(connection->CreateCursor(
      1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
  ASSERT_TRUE(cursor);
  int read = 0;
  int firstBlock = 0;
  if (cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) {
    for (bool onRow = !cursor->IsEOF(); onRow; onRow = cursor->Move(KyrCursorPosition::Next, 0)) {
      ++read;
      if (theFetches == 1) firstBlock = read;
      ASSERT_EQ(IntOf(cursor->GetCurrentRow(), 1), read);
    }
  }
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  const std::string message = cursor->Status().GetMessage();
  cursor->Close();

  const Shown shown = PsqlReads(sql, GetParam().flavour == 3 ? firstBlock : kPortion);
  ASSERT_NE(shown.error.find("division by zero"), std::string::npos) << shown.error;
  ASSERT_GE(shown.rows, kPortion);
  EXPECT_EQ(read, shown.rows);
  EXPECT_NE(message.find("division by zero"), std::string::npos) << message;
}

using PgBlocks3 = Blocks;

// A row of a block that the driver reports it could not read fails its own move, after the
// rows before it were given as they are.
TEST_P(PgBlocks3, ARowTheDriverCouldNotReadFailsItsMove) {
  Connection();  // loads the client library, whose entry points the wrappers then replace
  const Wrapped noting(pODBC3SQLSetStmtAttr, theSetStmtAttr, &NotingSetStmtAttr);
  const Wrapped fetching(pODBC3SQLFetch, theFetch, &FetchMissingARow);
  theFetches = 0;
  theRowStatuses = nullptr;
  CursorRef cursor(Connection().CreateCursor(
      1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
  ASSERT_TRUE(cursor);
  ASSERT_TRUE(cursor->Open("SELECT id FROM generate_series(1, 300) AS id", false, KyrCursor::kKeep,
                           KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  int read = 0;
  for (bool onRow = !cursor->IsEOF(); onRow; onRow = cursor->Move(KyrCursorPosition::Next, 0))
    EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), ++read);
  ASSERT_NE(theRowStatuses, nullptr) << "the result was not fetched in blocks";
  EXPECT_EQ(read, kUnreadRow);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
}

INSTANTIATE_TEST_SUITE_P(Odbc, Blocks, ::testing::ValuesIn(AllCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Odbc, PgBlocks, ::testing::ValuesIn(PostgresCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Odbc, PgBlocks3,
                         ::testing::Values(OdbcCase{Source::PgAnsi, 3},
                                           OdbcCase{Source::PgUnicode, 3}),
                         CaseName);

}  // namespace
}  // namespace kyr::test
