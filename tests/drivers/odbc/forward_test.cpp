// Forward-only results, whose short columns the ODBC 3 cursor binds: every row, NULL and text
// must read as psql shows the table, whatever the row before it held.

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

/// `count` copies of `piece`.
std::string Repeated(const std::string& piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The table name is drawn once per test in the constructor; each test then creates and fills the
// table through the peer session and reads it back through the driver.
class Forward : public OdbcTest {
 protected:
  Forward() : table(Name("fw")) {}
  std::string table;
};

using PgForward = Forward;

TEST_P(PgForward, ReadsEveryRowAsTheServerHoldsIt) {
  // Each text column alternates long and short values, and NULL, so that a value left over
  // from the row before shows. VC is full with four-byte characters; UV has no declared size
  // and holds more than any size the driver guesses.
  const std::string emoji = "\xF0\x9F\x98\x80";
  // Twenty characters fill VARCHAR(20) but take 80 bytes in UTF-8, so a buffer sized by the
  // declared length in bytes would cut this value.
  const std::string full = Repeated(emoji, 20);
  // Each piece is three characters in five bytes, so the text is 6,000 characters or 10,000 bytes
  // long. Row 4 stores it twice, which makes 20,000 bytes.
  const std::string unbounded = Repeated("ab\xE2\x82\xAC", 2000);
  Peer("CREATE TABLE " + table +
       " (id INTEGER, s SMALLINT, b BOOLEAN, r REAL, dec NUMERIC(12,2), d DATE, tm TIME,"
       " ts TIMESTAMP, ch CHAR(5), vc VARCHAR(20), uv VARCHAR, txt TEXT, big BIGINT);"
       "INSERT INTO " +
       table +
       " VALUES"
       " (1, -7, true, 1.5, 12.34, '1999-12-31', '23:59:58', '1999-12-31 23:59:58.5', 'ab',"
       "  '" +
       full + "', '" + unbounded +
       "', 'x', 9007199254740993),"
       " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
       " (3, 0, false, -0.25, -0.01, '2024-02-29', '00:00:00', '2024-02-29 00:00:00', 'abcde',"
       "  '', 'short', '" +
       unbounded +
       "', -1),"
       " (4, 32767, true, 0, 0, '0001-01-01', '12:00:00', '2000-01-01 12:00:00.01', ' ',"
       "  'a', '" +
       unbounded + unbounded + "', '', 0)");
  // CHAR(5) comes back padded with blanks, so rtrim turns 'ab   ' into 'ab' and the blank of row 4
  // into an empty text. The '<null>' marker keeps a NULL apart from an empty text, which rows 3
  // and 4 both contain.
  const std::vector<std::string> expected =
      Lines(PeerQuery("SELECT coalesce(rtrim(ch), '<null>'), coalesce(vc, '<null>'),"
                      " coalesce(uv, '<null>'), coalesce(txt, '<null>') FROM " +
                      table + " ORDER BY id"));
  // The loop below indexes this vector with id - 1, so a short answer has to stop the test here.
  ASSERT_EQ(expected.size(), 4u);

  CursorRef cursor = Query(
      "SELECT id, s, b, r, dec, d, tm, ts, ch, vc, uv, txt, big FROM " + table + " ORDER BY id",
      {CursorOption::Translate, CursorOption::ForwardOnly});
  ASSERT_TRUE(cursor);
  // The typed values of one row, kept apart from the texts because they are compared through the
  // field's own conversions instead of as strings.
  struct Numbers {
    int s;
    bool b;
    double r, dec;
    Date d;
    Time tm;
    DateTime ts;
    std::int64_t big;
  };
  // Entry id - 1 belongs to row id. The empty second entry only holds the place of the NULL row
  // and is not compared. The last argument of Time counts hundredths: '.5' in row 1 is 50 and
  // '.01' in row 4 is 1.
  const Numbers numbers[] = {
      {-7, true, 1.5, 12.34, Date(31, 12, 1999), Time(23, 59, 58),
       DateTime(Date(31, 12, 1999), Time(23, 59, 58, 50)), 9007199254740993},
      {},
      {0, false, -0.25, -0.01, Date(29, 2, 2024), Time(0, 0, 0),
       DateTime(Date(29, 2, 2024), Time(0, 0, 0)), -1},
      {32767, true, 0, 0, Date(1, 1, 1), Time(12, 0, 0),
       DateTime(Date(1, 1, 2000), Time(12, 0, 0, 1)), 0},
  };
  for (int id = 1; id <= 4; ++id) {
    SCOPED_TRACE("row " + std::to_string(id));
    // The cursor already stands on row 1 after the query, so a move before the first check would
    // skip that row.
    if (id > 1) {
      ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 0)) << cursor->Status().GetMessage();
    }
    const ODbRow* row = cursor->GetCurrentRow();
    ASSERT_EQ(IntOf(row, 1), id);
    const std::string line =
        TextOf(row, 9) + "|" + TextOf(row, 10) + "|" + TextOf(row, 11) + "|" + TextOf(row, 12);
    // Comparing inside EXPECT_TRUE keeps a failure down to the short message; EXPECT_EQ would
    // print texts of up to 20,000 bytes.
    EXPECT_TRUE(line == expected[id - 1]) << "texts differ from the server's";
    // Row 1 filled all of these columns, so a NULL indicator that is ignored would show here as
    // the value of row 1.
    if (id == 2) {
      for (std::size_t column = 2; column <= 13; ++column)
        EXPECT_TRUE((*row)[column]->isNull()) << "column " << column;
      continue;
    }
    const Numbers& n = numbers[id - 1];
    EXPECT_EQ((*row)[2]->toINT32(), n.s);
    EXPECT_EQ((*row)[3]->toBOOL(), n.b);
    // 1.5 and -0.25 have exact binary forms, so widening REAL to double loses nothing and plain
    // equality holds.
    EXPECT_EQ((*row)[4]->toDouble(), n.r);
    EXPECT_EQ((*row)[5]->toDouble(), n.dec);
    EXPECT_EQ((*row)[6]->toDate(), n.d);
    EXPECT_EQ((*row)[7]->toTime(), n.tm);
    EXPECT_EQ((*row)[8]->toDateTime(), n.ts);
    // Row 1 holds 2^53 + 1, which a double cannot represent: a detour through floating point would
    // give 9007199254740992.
    EXPECT_EQ((*row)[13]->getValue().getINT64(), n.big);
  }
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 0));
}

TEST_P(PgForward, ACursorOpenedAgainReadsItsNewResult) {
  Peer("CREATE TABLE " + table + " (id INTEGER, vc VARCHAR(10), d DATE);" + "INSERT INTO " + table +
       " VALUES (1, 'one', '2001-01-01'), (2, NULL, NULL), (3, 'three', '2003-03-03')");
  const std::string sql = "SELECT id, vc FROM " + table + " ORDER BY id";
  const CursorOptions forward{CursorOption::Translate, CursorOption::ForwardOnly};
  CursorRef cursor(Connection().CreateCursor(1, forward.ToBits()));
  ASSERT_TRUE(cursor);
  ASSERT_TRUE(cursor->Prepare(sql, false)) << cursor->Status().GetMessage();
  // Expects a cursor that has just been opened, standing on its first row or at the end, and reads
  // it to the end. Fields count from 1 and size() includes position 0, so two columns give a size
  // of 3 and the row reads "1,one;".
  const auto rows = [&] {
    std::string seen;
    for (bool onRow = !cursor->IsEOF(); onRow; onRow = cursor->Move(KyrCursorPosition::Next, 0)) {
      const ODbRow* row = cursor->GetCurrentRow();
      for (std::size_t column = 1; column < row->size(); ++column)
        seen += TextOf(row, column) + (column + 1 < row->size() ? "," : ";");
    }
    return seen;
  };
  // A prepared statement runs again into the same buffers.
  for (int run = 0; run < 2; ++run) {
    // There is no Close between the two runs, so the second Open meets a cursor that has been read
    // to its end.
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
    EXPECT_EQ(rows(), "1,one;2,<null>;3,three;") << "run " << run;
  }
  // Another statement on the same cursor binds its own columns.
  cursor->Close();
  // Column 1 changes from INTEGER to VARCHAR and a DATE joins in, so bindings kept from the
  // prepared statement would give wrong values.
  ASSERT_TRUE(cursor->Open("SELECT vc, d, id FROM " + table + " ORDER BY id DESC", false,
                           KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  const std::string peer = PeerQuery(
      "SELECT coalesce(vc, '<null>'), coalesce(d::text, '<null>'),"
      " id FROM " +
      table + " ORDER BY id DESC");
  std::string expected;
  // Brings the peer's answer into the form that rows() builds: "one|2001-01-01|1" becomes
  // "one,2001-01-01,1". The last line has no line break after it, which is why the comparison adds
  // the final semicolon.
  for (char c : peer) expected += c == '|' ? ',' : c == '\n' ? ';' : c;
  EXPECT_EQ(rows(), expected + ";");
}

INSTANTIATE_TEST_SUITE_P(Odbc, PgForward, ::testing::ValuesIn(PostgresCases()), CaseName);

}  // namespace
}  // namespace kyr::test
