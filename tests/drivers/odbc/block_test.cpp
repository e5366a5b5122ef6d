// Forward-only results that the ODBC 3 cursor fetches in blocks of rows: every row reads as it
// does one row a fetch (the ODBC 2 cases), across the blocks' boundaries, with NULLs and texts
// longer than their bound buffers, in results of about a block's size; a result left half read
// leaves its statement and connection ready; a row that the driver fails on, and a lost server,
// fail the move.

#include <cstddef>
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

/// The ids that `cursor` reads from `sql`, which must open, standing on the last one read: all
/// of them, or the first `most`.
std::vector<int> ReadIds(KyrCursor& cursor, const std::string& sql, std::size_t most = SIZE_MAX) {
  std::vector<int> ids;
  const bool opened = cursor.Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
  EXPECT_TRUE(opened) << cursor.Status().GetMessage();
  for (bool onRow = opened && !cursor.IsEOF(); onRow;) {
    ids.push_back(IntOf(cursor.GetCurrentRow(), 1));
    onRow = ids.size() < most && cursor.Move(KyrCursorPosition::Next, 0);
  }
  return ids;
}

std::vector<int> Sequence(int from, int to) {
  std::vector<int> ids;
  for (int id = from; id <= to; ++id) ids.push_back(id);
  return ids;
}

// Results of as many rows as a block holds, one row fewer or more, and none, read whole: the
// last block, full or not, ends the result without a failure.
TEST_P(Blocks, ResultsAroundTheBlockSizeReadEveryRow) {
  std::vector<KyrConnection*> connections{&Connection()};
  if (IsPostgres()) connections.push_back(&Portioned(128));
  for (KyrConnection* connection : connections) {
    for (const int rows : {0, 1, 127, 128, 129, 255, 256, 257}) {
      SCOPED_TRACE(std::to_string(rows) + " rows");
      const std::string count = std::to_string(rows);
      const std::string sql =
          IsPostgres() ? "SELECT id FROM generate_series(1, " + count + ") AS id"
                       : "WITH RECURSIVE s(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM s WHERE "
                         "id < " +
                             count + ") SELECT id FROM s WHERE id <= " + count;
      CursorRef cursor(connection->CreateCursor(
          1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
      ASSERT_TRUE(cursor);
      EXPECT_EQ(ReadIds(*cursor, sql), Sequence(1, rows));
      EXPECT_NE(cursor->Status().GetCode(), KyrStatusCode::Error) << cursor->Status().GetMessage();
    }
  }
}

// A result left half read, in the middle of a block, leaves the connection to a second statement
// and its own statement to the next result, of other columns, read one row a fetch or in blocks.
TEST_P(Blocks, AHalfReadResultLeavesTheConnectionAndStatementReady) {
  Peer("CREATE TABLE " + table + " (id INTEGER, name VARCHAR(10), note TEXT)");
  std::string insert;
  for (int id = 1; id <= kRows; ++id)
    insert += "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", 'n" +
              std::to_string(id) + "', 'note " + std::to_string(id) + "');";
  Peer("BEGIN;" + insert + "COMMIT;");
  std::vector<KyrConnection*> connections{&Connection()};
  if (IsPostgres()) connections.push_back(&Portioned(20));
  // The text column is read by itself, which leaves its result read one row a fetch.
  const std::string bound = "SELECT id, name FROM " + table + " ORDER BY id";
  const std::string byItself = "SELECT id, name, note FROM " + table + " ORDER BY id";
  for (KyrConnection* connection : connections) {
    const auto forward = [connection] {
      return CursorRef(connection->CreateCursor(
          1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
    };
    CursorRef cursor = forward();
    for (const std::string& sql : {bound, byItself, bound, bound}) {
      SCOPED_TRACE(sql);
      EXPECT_EQ(ReadIds(*cursor, sql, 150), Sequence(1, 150));
      {
        CursorRef other = forward();
        EXPECT_EQ(ReadIds(*other, "SELECT id FROM " + table + " WHERE id > 290 ORDER BY id"),
                  Sequence(291, kRows));
      }
      std::vector<int> rest;
      while (cursor->Move(KyrCursorPosition::Next, 0) && rest.size() < 50)
        rest.push_back(IntOf(cursor->GetCurrentRow(), 1));
      EXPECT_EQ(rest, Sequence(151, 200)) << cursor->Status().GetMessage();
      EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "n201");
      cursor->Close();
    }
    EXPECT_EQ(ReadIds(*cursor, bound), Sequence(1, kRows));
    EXPECT_NE(cursor->Status().GetCode(), KyrStatusCode::Error) << cursor->Status().GetMessage();
  }
}

// The server goes away while the driver reads the result from it in portions: the move after
// the rows it had fails with the lost connection, and never reads as the end of the result.
TEST_P(PgBlocks, ALostServerFailsTheMove) {
  constexpr int kResultRows = 100000;
  KyrConnection& connection = Portioned(20);
  const auto forward = [&connection] {
    return CursorRef(connection.CreateCursor(
        1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
  };
  CursorRef backend = forward();
  ASSERT_TRUE(backend->Open("SELECT pg_backend_pid()", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << backend->Status().GetMessage();
  const std::string pid = std::to_string(IntOf(backend->GetCurrentRow(), 1));
  backend->Close();
  CursorRef cursor = forward();
  const std::vector<int> before = ReadIds(
      *cursor, "SELECT id FROM generate_series(1, " + std::to_string(kResultRows) + ") AS id", 50);
  ASSERT_EQ(before, Sequence(1, 50));
  EXPECT_EQ(PeerQuery("SELECT pg_terminate_backend(" + pid + ")"), "t");
  int read = 50;
  while (cursor->Move(KyrCursorPosition::Next, 0)) ++read;
  EXPECT_LT(read, kResultRows);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << "after " << read << " rows";
  EXPECT_FALSE(cursor->Status().GetMessage().empty());
}

INSTANTIATE_TEST_SUITE_P(Odbc, Blocks, ::testing::ValuesIn(AllCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Odbc, PgBlocks, ::testing::ValuesIn(PostgresCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Odbc, PgBlocks3,
                         ::testing::Values(OdbcCase{Source::PgAnsi, 3},
                                           OdbcCase{Source::PgUnicode, 3}),
                         CaseName);

}  // namespace
}  // namespace kyr::test
