/*
 * Runs SQL statements against small text files and compares the rows, column descriptions or error
 * states that come back. Each test writes its files first, then opens a connection with a header
 * line, then queries. Rows are compared as texts, with NULL written out as a word. Statements that
 * cannot run are expected to report a status with an SQL state, and the parameter cases also
 * require that opening does not throw.
 */
#include <gtest/gtest.h>

#include "file/text_fixture.h"
#include "kyr/engine/columns.h"

namespace kyr::test {
namespace {

using FileCursor = TextTest;

TEST_F(FileCursor, Smoke) {
  // The name in the last record is empty, and an empty field reads as NULL, not as an empty
  // string.
  Write("t.txt", "id;name;price\n1;apple;2\n2;pear;3\n3;;5\n");
  Connection(";HDR=1");
  EXPECT_EQ(Query("SELECT * FROM t"),
            (Rows{{"1", "apple", "2"}, {"2", "pear", "3"}, {"3", "NULL", "5"}}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(FileCursor, RefusedStatementsGiveTheirStatus) {
  Write("t.txt", "a;b;m\n1;x;y\n2;y;z\n");
  // This table exists so that the query over t and u is refused for naming two tables, not because
  // one of them is missing.
  Write("u.txt", "1\n");
  Connection(";HDR=1");
  // Compared again after the loop, to prove that no refused statement created, changed or removed
  // a file.
  const std::map<std::string, std::string> before = folder.Snapshot();
  struct Case {
    const char* sql;
    const char* state;
  };
  // An unknown name gets a different state depending on where it stands: S0022 in ORDER BY, S1000
  // in the select list and S0002 as a table. Table names that point outside the folder by a path
  // get the same S0002 as a table that does not exist.
  for (const Case& c : {
           Case{"SELECT a FROM t GROUP BY a", "S1000"},
           Case{"SELECT a FROM t GROUP BY a HAVING a > 1", "S1000"},
           Case{"SELECT a, COUNT(*) FROM t", "S1000"},
           Case{"SELECT COUNT(*), a FROM t", "S1000"},
           Case{"SELECT a + 1 FROM t", "S1000"},
           Case{"SELECT * FROM t, u", "S1000"},
           Case{"SELECT * FROM t ORDER BY a + 1", "S1000"},
           Case{"SELECT * FROM t ORDER BY a, a, a, a, a, a, a, a, a, a, a", "S1000"},
           Case{"SELECT * FROM t ORDER BY u.a", "S1000"},
           Case{"SELECT * FROM t ORDER BY nothere", "S0022"},
           Case{"SELECT nothere FROM t", "S1000"},
           Case{"SELECT * FROM t WHERE NOT a = 1", "S1000"},
           Case{"SELECT * FROM t WHERE a BETWEEN 1 AND 2", "S1000"},
           Case{"SELECT * FROM t WHERE a IN (1, 2)", "S1000"},
           Case{"SELECT * FROM t WHERE 5 = a", "S1000"},
           Case{"SELECT * FROM nothere", "S0002"},
           Case{"SELECT * FROM \"../t\"", "S0002"},
           Case{"SELECT * FROM \"/etc/passwd\"", "S0002"},
           Case{"SELECT * FROM t UNION SELECT * FROM t", "S1000"},
       }) {
    const KyrStatus status = Refusal(c.sql);
    EXPECT_EQ(status.GetCode(), KyrStatusCode::Error) << c.sql;
    EXPECT_EQ(status.GetSQLState(), c.state) << c.sql << ": " << status.GetMessage();
  }
  EXPECT_EQ(folder.Snapshot(), before);
}

TEST_F(FileCursor, ResultColumnsAreBoundByTheirRealNames) {
  Write("t.txt", "a;b\n1;x\n2;y\n");
  Connection(";HDR=1");
  // The aliases swap the two names. The first column must still carry the values of the real
  // column a, so looking up a result column by its alias would return x and y there.
  EXPECT_EQ(Query("SELECT a AS b, b AS a FROM t"), (Rows{{"1", "x"}, {"2", "y"}}));
  EXPECT_EQ(Query("SELECT b, a, b FROM t"), (Rows{{"x", "1", "x"}, {"y", "2", "y"}}));
  EXPECT_EQ(Query("SELECT t.b FROM t WHERE t.a = 2"), (Rows{{"y"}}));
  EXPECT_EQ(Query("SELECT x.a FROM t x ORDER BY x.a DESC"), (Rows{{"2"}, {"1"}}));
  // LIKE ignores case, so 'X' finds the row holding x.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM t WHERE b LIKE 'X'"), (Rows{{"1"}}));
  EXPECT_EQ(Query("SELECT count ( * ) FROM t"), (Rows{{"2"}}));
}

TEST_F(FileCursor, SignedNumbersAndMemoKeysKeepTheirMeaning) {
  Write("t.txt", "n;s\n1;b\n-2.5;a\n-7;B\n;c\n");
  Connection(";HDR=1");
  // The row holding -2.5 fails the strict comparison and the row with NULL satisfies neither this
  // one nor the next, so each is absent here.
  EXPECT_EQ(Query("SELECT n FROM t WHERE n < -2.5"), (Rows{{"-7"}}));
  EXPECT_EQ(Query("SELECT n FROM t WHERE n >= -2.5 ORDER BY n DESC"), (Rows{{"1"}, {"-2.5"}}));
  // Upper-case letters before lower-case ones; NULL first ascending, last descending.
  EXPECT_EQ(Query("SELECT s FROM t ORDER BY s"), (Rows{{"B"}, {"a"}, {"b"}, {"c"}}));
  EXPECT_EQ(Query("SELECT n FROM t ORDER BY n"), (Rows{{"NULL"}, {"-7"}, {"-2.5"}, {"1"}}));
  EXPECT_EQ(Query("SELECT n FROM t ORDER BY n DESC"), (Rows{{"1"}, {"-2.5"}, {"-7"}, {"NULL"}}));
  // Equality ignores case although the ordering above tells B from b. Without ORDER BY both rows
  // come in file order, b first.
  EXPECT_EQ(Query("SELECT s FROM t WHERE s = 'B'"), (Rows{{"b"}, {"B"}}));
}

TEST_F(FileCursor, AResultIsDescribedWithoutRunningIt) {
  Write("t.txt", "a;b\n1;x\n");
  Connection(";HDR=1");
  KyrColumns* columns = connection->DescribeResult("SELECT b AS label, a, COUNT(*) FROM t", false);
  EXPECT_FALSE(columns);  // COUNT(*) beside columns is refused
  EXPECT_EQ(connection->Status().GetSQLState(), "S1000");
  columns = connection->DescribeResult("SELECT b AS label, a FROM t WHERE a > 0", false);
  ASSERT_TRUE(columns) << connection->Status().GetMessage();
  // Holds a reference while the columns are examined; the release at the end gives it back.
  columns->acquire();
  // Two columns are selected, yet the count is 3, because index 0 is counted as well and the
  // selected columns start at 1.
  ASSERT_EQ(columns->Count(), 3);
  // The description shows the alias, unlike the binding of values, which goes by the real name.
  EXPECT_EQ(columns->at(1)->name, "label");
  EXPECT_EQ(columns->at(1)->type, KyrDatabaseType::VarChar);
  EXPECT_EQ(columns->at(2)->name, "a");
  EXPECT_EQ(columns->at(2)->type, KyrDatabaseType::Integer);
  columns->release();
}

TEST_F(FileCursor, CaseIsIgnoredBeyondAscii) {
  // The accented letters are written as UTF-8 bytes. The literal is split before "ber" because b
  // and e are hexadecimal digits and would otherwise be read as part of the preceding escape.
  Write("t.txt",
        "s\ncaf\xc3\xa9\nCAF\xc3\x89\n\xc3\x9c\xc3\xbc"
        "ber\nzebra\n");
  Connection(";HDR=1");
  EXPECT_EQ(Query("SELECT s FROM t WHERE s = 'Caf\xc3\xa9'"),
            (Rows{{"caf\xc3\xa9"}, {"CAF\xc3\x89"}}));
  // The pattern starts with a small u umlaut and the stored word with the capital one, so the
  // match needs case folding outside ASCII in LIKE too.
  EXPECT_EQ(Query("SELECT s FROM t WHERE s LIKE '\xc3\xbc%'"), (Rows{{"\xc3\x9c\xc3\xbc"
                                                                      "ber"}}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(FileCursor, NullsAndUnreadableParametersGiveFalseOrAnError) {
  Write("t.txt", "n;s\n1;a\n2;\n");
  Connection(";HDR=1");
  // For the second row s is NULL, so NOT LIKE is not true either and the row is left out.
  EXPECT_EQ(Query("SELECT n FROM t WHERE s NOT LIKE 'x%'"), (Rows{{"1"}}));
  struct Case {
    const char* where;
    XaqAny value;
    Rows rows;
    const char* state;  // empty: the rows are found
  };
  XaqAny none, word, date;
  word.setString(u"abc");
  date.setString(u"2024-01-01");
  // A parameter left as NULL matches nothing, and negating LIKE does not change that. A word
  // compared with the numeric column is an error instead, since it cannot be read as a number.
  for (const Case& c : {Case{"s LIKE ?", none, {}, ""}, Case{"s NOT LIKE ?", none, {}, ""},
                        Case{"n > ?", word, {}, "S1C00"}, Case{"n = ?", none, {}, ""}}) {
    HeldCursor cursor = Cursor("", false);
    ASSERT_TRUE(cursor->Prepare(std::string("SELECT n FROM t WHERE ") + c.where, false));
    AssignValue(*(*cursor->GetParameterRow())[1], c.value);
    // An unreadable value must be reported through the status, not by an exception.
    EXPECT_NO_THROW(cursor->Open()) << c.where;
    if (*c.state) {
      EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << c.where;
      EXPECT_EQ(cursor->Status().GetSQLState(), c.state) << c.where;
      EXPECT_EQ(cursor->Status().GetNativeError(), 0) << c.where;
      continue;
    }
    Rows rows;
    for (; cursor->IsOpenBitSet() && !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1))
      rows.push_back(TextsOf(*cursor->GetCurrentRow()));
    EXPECT_EQ(rows, c.rows) << c.where;
  }
  // A date escape with unreadable text gives the same state as the unreadable parameter above.
  const KyrStatus escape = Refusal("SELECT n FROM t WHERE n < {d 'not a date'}");
  EXPECT_EQ(escape.GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(escape.GetSQLState(), "S1C00");
}

}  // namespace
}  // namespace kyr::test
