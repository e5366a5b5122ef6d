/*
 * Runs the same queries against a text table and an SQLite table with the same rows and takes
 * SQLite's answer as the expected one. Build generates the rows, writes both tables and opens the
 * connection, so a test on table t calls it first. Where and Term then draw random conditions as
 * pairs of texts, one for each engine, and OrderBy draws a sort order that both share. Other tests
 * cover LIKE with escapes, COUNT, DISTINCT and bound parameters. Fixed seeds drive the generators.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "engine/values.h"
#include "file/text_fixture.h"
#include "support/sqlite_driver.h"

namespace kyr::test {
namespace {

/// One row of the generated table; an empty text is NULL.
struct Record {
  int id;
  std::string n;  // a number
  std::string s;  // a text of letters and digits
  std::string d;  // an ISO date
};

/// A generated table, written as a text table and as an SQLite table, and a generator of
/// conditions that both can run: text comparisons go to SQLite through upper().
class SelectAgainstSqlite : public TextTest {
 protected:
  SelectAgainstSqlite() : check(folder / "judge.db") {}

  // After the first row, n, s and d are each NULL with a chance of one in six. The same Record
  // feeds the file and the INSERT, so the two tables cannot drift apart, and ids run from 1 in
  // file order.
  void Build(int rows, unsigned seed) {
    std::mt19937 random(seed);
    // One word in several spellings tells the comparisons, which ignore case, from sorting and
    // DISTINCT, which do not.
    static const char* const kTexts[] = {"apple", "Apple", "APPLE", "pear", "Pear", "plum",
                                         "b",     "B",     "ab",    "abc",  "x1",   "X2"};
    static const char* const kNumbers[] = {"-5", "-2.5", "0", "1", "2", "2.5", "7", "12.5", "100"};
    static const char* const kDates[] = {"2023-12-31", "2024-01-01", "2024-01-05", "2024-02-29",
                                         "1999-07-04"};
    std::ostringstream file;
    file << "id;n;s;d\n";
    check.Exec("CREATE TABLE t (id INTEGER, n REAL, s TEXT, d TEXT)");
    // One transaction around the inserts spares SQLite a commit for each row.
    check.Exec("BEGIN");
    for (int i = 1; i <= rows; ++i) {
      Record r{i, "", "", ""};
      // The first row decides the types: a whole number, a text and a date.
      if (i == 1 || random() % 6 != 0)
        r.n = i == 1 ? "3" : kNumbers[random() % std::size(kNumbers)];
      if (i == 1 || random() % 6 != 0) r.s = kTexts[random() % std::size(kTexts)];
      if (i == 1 || random() % 6 != 0) r.d = kDates[random() % std::size(kDates)];
      records.push_back(r);
      file << r.id << ';' << r.n << ';' << r.s << ';' << r.d << '\n';
      check.Exec("INSERT INTO t VALUES (" + std::to_string(i) + "," + Sql(r.n, false) + "," +
                 Sql(r.s, true) + "," + Sql(r.d, true) + ")");
    }
    check.Exec("COMMIT");
    Write("t.txt", file.str());
    Connection(";HDR=1");
  }

  // Gives the SQL literal for a value. The text goes between the quotes as it is, so it must
  // contain no apostrophe.
  static std::string Sql(const std::string& value, bool text) {
    if (value.empty()) return "NULL";
    return text ? "'" + value + "'" : value;
  }

  /// A pair of conditions, for us and for SQLite.
  struct Condition {
    std::string ours;
    std::string theirs;
  };

  Condition Term(std::mt19937& random) {
    static const char* const kOperators[] = {"=", "<>", "<", "<=", ">", ">="};
    static const char* const kTexts[] = {"apple", "APPLE", "pear", "b", "ab", "x1", "zzz"};
    static const char* const kNumbers[] = {"-5", "-2.5", "0", "2", "2.5", "12.5", "7"};
    static const char* const kDates[] = {"2024-01-01", "2024-01-05", "2000-01-01"};
    static const char* const kPatterns[] = {"a%", "%E%", "_", "%b", "p_a%", "%", "A_P%", "%1"};
    // Drawn before the kind of term is chosen, so LIKE and IS NULL use up a draw here as well.
    // Moving it would change the conditions that a seed gives.
    const std::string op = kOperators[random() % std::size(kOperators)];
    switch (random() % 6) {
      case 0: {
        const std::string number = kNumbers[random() % std::size(kNumbers)];
        return {"n " + op + " " + number, "n " + op + " " + number};
      }
      case 1: {
        const std::string text = kTexts[random() % std::size(kTexts)];
        // Our text comparison ignores case and SQLite's operators do not, so both of its sides go
        // through upper(): Apple = 'APPLE' then holds in both engines.
        return {"s " + op + " '" + text + "'", "upper(s) " + op + " upper('" + text + "')"};
      }
      case 2: {
        const std::string date = kDates[random() % std::size(kDates)];
        // SQLite keeps the dates as ISO texts, whose text order is also the order of the dates:
        // '2024-01-01' < '2024-01-05'.
        return {"d " + op + " {d '" + date + "'}", "d " + op + " '" + date + "'"};
      }
      // SQLite's LIKE ignores the case of ASCII letters by default, so one text serves both
      // engines without upper().
      case 3: {
        const std::string pattern = kPatterns[random() % std::size(kPatterns)];
        const std::string negation = random() % 3 == 0 ? "NOT " : "";
        return {"s " + negation + "LIKE '" + pattern + "'",
                "s " + negation + "LIKE '" + pattern + "'"};
      }
      case 4: {
        static const char* const kColumns[] = {"n", "s", "d"};
        const std::string column = kColumns[random() % 3];
        const std::string test = random() % 2 ? " IS NULL" : " IS NOT NULL";
        return {column + test, column + test};
      }
      default: {
        const std::string number = kNumbers[random() % std::size(kNumbers)];
        return {"id " + op + " " + number, "id " + op + " " + number};
      }
    }
  }

  Condition Where(std::mt19937& random, int depth) {
    // Depth 0 must give a term, or the recursion would not end; above it, about one draw in three
    // stops early. A depth of 3 therefore gives at most 8 terms.
    if (depth == 0 || random() % 3 == 0) return Term(random);
    // Separate statements fix the order in which the two halves draw from the generator; inside
    // one expression that order could be left to the compiler.
    const Condition a = Where(random, depth - 1);
    const Condition b = Where(random, depth - 1);
    const std::string join = random() % 2 ? " AND " : " OR ";
    // The parentheses make both engines group the halves as they were drawn, whatever the
    // precedence of AND and OR.
    return {"(" + a.ours + join + b.ours + ")", "(" + a.theirs + join + b.theirs + ")"};
  }

  static std::string OrderBy(std::mt19937& random) {
    static const char* const kColumns[] = {"n", "s", "d"};
    std::string order;
    const int keys = static_cast<int>(random() % 3);
    for (int k = 0; k < keys; ++k)
      order += std::string(kColumns[random() % 3]) + (random() % 2 ? " DESC" : "") + ", ";
    // The id at the end makes the order total, so ties in the drawn keys cannot give two right
    // answers. An example is " ORDER BY n DESC, s, id". Without keys the text stays empty and the
    // caller decides.
    return order.empty() ? std::string() : " ORDER BY " + order + "id";
  }

  std::vector<Record> records;
  SqliteCheck check;
};

TEST_F(SelectAgainstSqlite, RandomConditionsAndOrderGiveSqlitesRows) {
  Build(300, 7);
  std::mt19937 random(11);
  std::size_t found = 0;
  for (int round = 0; round < 400; ++round) {
    const Condition where = Where(random, 3);
    const std::string order = OrderBy(random);
    const Rows ours = Query("SELECT id FROM t WHERE " + where.ours + order);
    // Without ORDER BY our rows come in file order, which is id order. SQLite promises no order
    // unless asked, so it has to be given one.
    Rows theirs = check.Rows("SELECT id FROM t WHERE " + where.theirs +
                             (order.empty() ? " ORDER BY id" : order));
    ASSERT_EQ(ours, theirs) << "WHERE " << where.ours << order;
    found += ours.size();
  }
  // The rounds could find 400 * 300 = 120000 rows at most, so this asks for more than a twelfth of
  // them.
  EXPECT_GT(found, 10000u);  // the conditions select rows, not only nothing
}

TEST_F(SelectAgainstSqlite, LikeWithWildcardsAndEscapesAgrees) {
  // The texts hold %, _ and ! as plain characters, so escaping makes a visible difference: a_b
  // fits a%b, a_b, aXb, aab and a!b, while a!_b with ! as escape fits only a_b.
  const std::vector<std::string> texts = {"a%b", "a_b", "aXb", "AAAB", "aab", "100%", "x_y",
                                          "xzy", "ab",  "B",   "%",    "_",   "a!b"};
  std::string file = "id;s\n";
  check.Exec("CREATE TABLE w (id INTEGER, s TEXT)");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    file += std::to_string(i + 1) + ";" + texts[i] + "\n";
    check.Exec("INSERT INTO w VALUES (" + std::to_string(i + 1) + ", '" + texts[i] + "')");
  }
  Write("w.txt", file);
  Connection(";HDR=1");
  struct Case {
    const char* pattern;
    const char* escape;
  };
  // The pattern %aab needs a second try on AAAB: with nothing taken by %, the third letter does
  // not fit, and % has to take one letter before the rest matches.
  for (const Case& c :
       {Case{"%aab", ""}, Case{"%B", ""}, Case{"a_b", ""}, Case{"%_b", ""}, Case{"a!%b", "!"},
        Case{"a!_b", "!"}, Case{"%!%", "!"}, Case{"x!_%", "!"}, Case{"%!_%", "!"}, Case{"_", ""},
        Case{"%", ""}, Case{"A%B", ""}, Case{"%a%b%", ""}, Case{"!%", "!"}}) {
    for (const char* negation : {"", "NOT "}) {
      std::string tail = std::string(negation) + "LIKE '" + c.pattern + "'";
      // A case that names no escape character goes without the clause, which also covers LIKE in
      // its short form.
      if (*c.escape) tail += std::string(" ESCAPE '") + c.escape + "'";
      const Rows ours = Query("SELECT id FROM w WHERE s " + tail + " ORDER BY id");
      EXPECT_EQ(ours, check.Rows("SELECT id FROM w WHERE s " + tail + " ORDER BY id")) << tail;
    }
  }
}

TEST_F(SelectAgainstSqlite, CountsAndDistinctRowsAgree) {
  Build(200, 3);
  std::mt19937 random(5);
  for (int round = 0; round < 100; ++round) {
    const Condition where = Where(random, 2);
    const Rows count = Query("SELECT COUNT(*) FROM t WHERE " + where.ours);
    ASSERT_EQ(count, check.Rows("SELECT COUNT(*) FROM t WHERE " + where.theirs)) << where.ours;
    // DISTINCT keeps the first of each group in file order; SQLite's groups, sorted, judge.
    Rows distinct = Query("SELECT DISTINCT s, n FROM t WHERE " + where.ours);
    Rows expected = check.Rows(
        "SELECT DISTINCT s, CASE WHEN n IS NULL THEN NULL ELSE n END "
        "FROM t WHERE " +
        where.theirs);
    // SQLite's number text goes through a double and TextOfValue, so that both sides write the
    // same number alike. NULL is left as it is, since std::stod would throw on it.
    for (auto& row : expected)
      if (row[1] != "NULL")
        row[1] = TextOfValue([&] {
          XaqAny value;
          value.setDouble(std::stod(row[1]));
          return value;
        }());
    std::sort(distinct.begin(), distinct.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(distinct, expected) << where.ours;
  }
}

TEST_F(SelectAgainstSqlite, DistinctKeepsTheFirstOccurrenceInFileOrder) {
  Build(150, 9);
  // There is no ORDER BY, as the order of the rows is itself under test. Spellings such as apple
  // and Apple stay separate, because SQLite groups by the exact text.
  const Rows ours = Query("SELECT DISTINCT s FROM t");
  // Each distinct text in the order of its first row, NULL being one value.
  const Rows expected = check.Rows("SELECT s FROM t GROUP BY s ORDER BY min(id)");
  EXPECT_EQ(ours, expected);
}

TEST_F(SelectAgainstSqlite, ParametersCompareByValue) {
  Build(120, 21);
  struct Case {
    const char* where;
    XaqAny value;
    const char* theirs;
  };
  XaqAny integer, number, text;
  integer.setINT32(2);
  number.setDouble(-2.5);
  text.setString(u"APPLE");
  // The integer 2 meets a column with decimals, and the dates arrive as date values while SQLite
  // gets ISO texts. The text APPLE must also find the rows with apple and Apple.
  for (const Case& c :
       {Case{"n > ?", integer, "n > 2"}, Case{"n <= ?", number, "n <= -2.5"},
        Case{"s = ?", text, "upper(s) = 'APPLE'"}, Case{"id < ?", integer, "id < 2"},
        Case{"d >= ?", DateOf(2024, 1, 1), "d >= '2024-01-01'"},
        Case{"d < ?", DateOf(2024, 1, 5), "d < '2024-01-05'"}}) {
    HeldCursor cursor = Cursor("", false);
    ASSERT_TRUE(
        cursor->Prepare(std::string("SELECT id FROM t WHERE ") + c.where + " ORDER BY id", false))
        << cursor->Status().GetMessage();
    // Prepare comes first, since the parameter row goes with the prepared statement, and the value
    // has to be in place before Open. Position 1 is the single ? of the condition.
    AssignValue(*(*cursor->GetParameterRow())[1], c.value);
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
    Rows ours;
    // After Open the cursor already stands on the first row, so a row is read before the move; an
    // empty result is at its end at once.
    for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1))
      ours.push_back(TextsOf(*cursor->GetCurrentRow()));
    EXPECT_EQ(ours, check.Rows(std::string("SELECT id FROM t WHERE ") + c.theirs + " ORDER BY id"))
        << c.where;
  }
}

}  // namespace
}  // namespace kyr::test
