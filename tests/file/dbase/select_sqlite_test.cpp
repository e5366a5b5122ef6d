// Random conditions and orders over a dBase table, with an index on every column and without
// one, judged by SQLite on the same rows; literals of another type than their column never end
// the process and give the same outcome with an index as without.
#include <sqlite3.h>

#include <random>

#include "dbase_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

class Judge {
 public:
  Judge() { sqlite3_open(":memory:", &db_); }
  // The destructor closes db_, so a copy would close it a second time.
  Judge(const Judge&) = delete;
  Judge& operator=(const Judge&) = delete;
  ~Judge() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error << sql;
  }
  std::vector<std::string> Ids(const std::string& sql) {
    std::vector<std::string> ids;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW)
      ids.push_back(std::to_string(sqlite3_column_int(statement, 0)));
    sqlite3_finalize(statement);
    return ids;
  }

 private:
  sqlite3* db_ = nullptr;
};

/// What a statement gave: whether it opened, its status and the ids it read.
struct Outcome {
  bool opened = false;
  KyrStatusCode code{};
  std::string sqlstate;
  std::vector<std::string> ids;
  // Compares the order of the ids and the error state too, so two refused statements are equal
  // only if they failed alike.
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << (o.opened ? "opened" : "refused") << " " << static_cast<int>(o.code) << " " << o.sqlstate
      << " [";
  for (const std::string& id : o.ids) out << id << " ";
  return out << "]";
}

/// A condition for us and for SQLite; `typed` is false when a literal is of another type than
/// its column, where only the two tables of ours judge each other.
struct Condition {
  std::string ours;
  std::string theirs;
  bool typed = true;
};

class DbaseSelectAgainstSqlite : public DbaseTest {
 protected:
  // Runs a statement, an INSERT as well as a SELECT, and turns it into an Outcome. No path leaves
  // between AddRef and ReleaseRef, so the reference is given back after a refusal as well.
  Outcome Run(const std::string& sql) {
    KyrCursor* cursor = Connection()->CreateCursor(1, 0);
    cursor->AddRef();
    Outcome outcome;
    outcome.opened = cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
    // A refused statement is not moved or read; a failure during the walk ends it, and the ids
    // read so far stay in the outcome.
    for (; outcome.opened && !cursor->IsEOF() && cursor->Status().IsSuccess();
         cursor->Move(KyrCursorPosition::Next, 1)) {
      const XaqAny& id = cursor->GetCurrentRow()->getValue(1);
      // The decimal ID is expected as a double. Another type becomes "?", which shows as a
      // difference in the ids instead of being converted.
      outcome.ids.push_back(id.getTypeClass() == TypeClass::Double
                                ? std::to_string(static_cast<int>(id.getDouble()))
                                : "?");
    }
    outcome.code = cursor->Status().GetCode();
    outcome.sqlstate = cursor->Status().GetSQLState();
    // NoData is not counted as a failure here; other unsuccessful states must bring a message.
    if (!cursor->Status().IsSuccess() && cursor->Status().GetCode() != KyrStatusCode::NoData) {
      EXPECT_FALSE(cursor->Status().GetMessage().empty()) << sql;
    }
    cursor->ReleaseRef();
    return outcome;
  }

  static std::string Pick(std::mt19937& random, const std::vector<std::string>& from) {
    return from[random() % from.size()];
  }

  // Literals of each kind; a number, a text, a truth, a date escape.
  static Condition Literal(std::mt19937& random, int kind, int column) {
    static const std::vector<std::string> kNumbers = {"-3", "0", "1", "2.5", "7", "-0.5", "40"};
    static const std::vector<std::string> kTexts = {"abc", "ABD", "b", "zed", "", "12", "a_b"};
    static const std::vector<std::string> kDates = {"2024-01-01", "2023-12-31", "1999-07-04"};
    switch (kind) {
      case 0: {
        const std::string n = Pick(random, kNumbers);
        return {n, n, column == 1 || column == 2 || column == 0};
      }
      case 1: {
        const std::string t = Pick(random, kTexts);
        // Our comparison of texts ignores case and SQLite's does not, so both sides are raised to
        // upper case there: NAME = 'abc' becomes upper(name) = upper('abc') and still finds ABC.
        return {"'" + t + "'", "upper('" + t + "')", column == 3};
      }
      case 2: {
        const bool truth = random() % 2;
        return {truth ? "TRUE" : "FALSE", truth ? "1" : "0", column == 5};
      }
      default: {
        const std::string d = Pick(random, kDates);
        // SQLite holds the dates as text; year, month and day in this order make text order equal
        // date order.
        return {"{d '" + d + "'}", "'" + d + "'", column == 4};
      }
    }
  }

  Condition Term(std::mt19937& random) {
    static const char* const kColumns[] = {"ID", "N", "I", "NAME", "D", "L"};
    static const char* const kTheirs[] = {"id", "n", "i", "upper(name)", "d", "l"};
    static const char* const kOperators[] = {"=", "<>", "<", "<=", ">", ">="};
    const int column = static_cast<int>(random() % 6);
    const std::string ours = kColumns[column];
    const std::string theirs = kTheirs[column];
    // The literal is mostly of the column's type, sometimes of any other.
    static const int kKinds[] = {0, 0, 0, 1, 3, 2};
    // Three times in four the kind is that of the column; otherwise it is drawn from all four, so
    // it can still fit by chance.
    const int kind = random() % 4 ? kKinds[column] : static_cast<int>(random() % 4);
    switch (random() % 8) {
      case 0: {
        const std::string test = random() % 2 ? " IS NULL" : " IS NOT NULL";
        return {ours + test, std::string(kColumns[column]) + test};
      }
      case 1: {
        static const std::vector<std::string> kPatterns = {"a%", "%E%", "_", "%b", "z_d", "%"};
        const std::string negation = random() % 3 == 0 ? "NOT " : "";
        const std::string p = Pick(random, kPatterns);
        // SQLite's LIKE already ignores the case of ASCII letters, so name stands without upper().
        // For a column other than NAME the condition is untyped and the text for SQLite is never
        // run.
        return {ours + " " + negation + "LIKE '" + p + "'", "name " + negation + "LIKE '" + p + "'",
                column == 3};
      }
      case 2: {
        // Outside the grammar: refused, never answered with other rows.
        const Condition a = Literal(random, kind, column);
        const Condition b = Literal(random, kind, column);
        // The text for SQLite stays empty; typed = false keeps a condition that contains this one
        // away from the judge.
        return {ours + " BETWEEN " + a.ours + " AND " + b.ours, "", false};
      }
      case 3: {
        const Condition a = Literal(random, kind, column);
        return {ours + " IN (" + a.ours + ")", "", false};
      }
      default: {
        const Condition value = Literal(random, kind, column);
        const std::string op = kOperators[random() % 6];
        return {ours + " " + op + " " + value.ours, theirs + " " + op + " " + value.theirs,
                value.typed};
      }
    }
  }

  // Depth 3 allows at most 2 * 2 * 2 = 8 terms. a and b are drawn in statements of their own,
  // because C++ leaves the order in which function arguments are evaluated open, and one seed
  // could then give different conditions on different compilers.
  Condition Where(std::mt19937& random, int depth) {
    if (depth == 0 || random() % 3 == 0) return Term(random);
    const Condition a = Where(random, depth - 1);
    const Condition b = Where(random, depth - 1);
    // A negated condition is untyped even if its inner one is typed: the two tables must agree on
    // it, but SQLite is not asked. b is dropped here.
    if (random() % 6 == 0) return {"NOT (" + a.ours + ")", "NOT (" + a.theirs + ")", false};
    const std::string join = random() % 2 ? " AND " : " OR ";
    return {"(" + a.ours + join + b.ours + ")", "(" + a.theirs + join + b.theirs + ")",
            a.typed && b.typed};
  }
};

TEST_F(DbaseSelectAgainstSqlite, RandomConditionsAndOrdersGiveSqlitesRows) {
  Judge judge;
  judge.Exec("CREATE TABLE t (id INTEGER, n REAL, i INTEGER, name TEXT, d TEXT, l INTEGER)");
  for (const char* name : {"plain", "keyed"})
    ASSERT_NE(Create(name, {{"ID", KyrDatabaseType::Decimal, 5},
                            {"N", KyrDatabaseType::Decimal, 7, 2},
                            {"I", KyrDatabaseType::Decimal, 4},
                            {"NAME", KyrDatabaseType::VarChar, 6},
                            {"D", KyrDatabaseType::Date},
                            {"L", KyrDatabaseType::Bit}}),
              nullptr);
  std::mt19937 random(20261229);
  const std::vector<std::string> numbers = {"-3", "0", "1", "2.5", "7", "-0.5", "40", "NULL"};
  const std::vector<std::string> names = {"abc", "ABC", "Abd", "b", "zed", "Zed", "a_b", "NULL"};
  const std::vector<std::string> dates = {"'2024-01-01'", "'2023-12-31'", "'1999-07-04'", "NULL"};
  const std::vector<std::string> truths = {"TRUE", "FALSE", "NULL"};
  // The ids rise in the order of insertion, so a statement without ORDER BY can later be held
  // against ORDER BY id.
  for (int id = 1; id <= 120; ++id) {
    const std::string n = Pick(random, numbers);
    const std::string i = random() % 5 ? std::to_string(random() % 9) : "NULL";
    const std::string name = Pick(random, names);
    const std::string d = Pick(random, dates);
    const std::string l = Pick(random, truths);
    // Stops before the last value, because a truth is TRUE or FALSE for us and 1 or 0 for SQLite.
    const std::string values = std::to_string(id) + ", " + n + ", " + i + ", " +
                               (name == "NULL" ? name : "'" + name + "'") + ", " + d + ", ";
    for (const char* table : {"plain", "keyed"})
      ASSERT_TRUE(Run(std::string("INSERT INTO ") + table + " VALUES (" + values + l + ")").opened)
          << values;
    judge.Exec("INSERT INTO t VALUES (" + values +
               (l == "NULL"   ? l
                : l == "TRUE" ? "1"
                              : "0") +
               ")");
  }
  KyrDBFTable* keyed = Open("keyed");
  for (const char* column : {"ID", "N", "I", "NAME", "D", "L"}) {
    // The indexes come after the rows, so they have to take in the 120 rows already there.
    KyrIndex* index = keyed->CreateIndex(std::string("k") + column);
    ASSERT_NE(index, nullptr);
    index->GetColumns()->Append(
        ODbRef<KyrColumn>(keyed->GetStoredColumns()->Find(column)->Clone()));
    // A column the index cannot hold is refused; the others must be taken.
    if (!index->Update()) {
      EXPECT_TRUE(std::string("DL").find(column[0]) != std::string::npos)
          << column << ": " << index->Status().GetMessage();
    }
  }
  // ID is unique and ends each order but the empty one, so no ties are left and the rows can be
  // compared one by one. Conditions ignore case, but this text goes to SQLite unchanged, where
  // NAME sorts by bytes: ABC, Abd, Zed, abc.
  static const char* const kOrders[] = {"",
                                        " ORDER BY ID",
                                        " ORDER BY N, ID",
                                        " ORDER BY NAME DESC, ID",
                                        " ORDER BY D, ID",
                                        " ORDER BY L DESC, ID",
                                        " ORDER BY I, ID"};
  std::size_t judged = 0;
  std::size_t found = 0;
  for (int round = 0; round < 1500; ++round) {
    const Condition where = Where(random, 3);
    const std::string order = kOrders[random() % std::size(kOrders)];
    const std::string tail = " WHERE " + where.ours + order;
    SCOPED_TRACE(tail);
    const Outcome plain = Run("SELECT ID FROM plain" + tail);
    const Outcome indexed = Run("SELECT ID FROM keyed" + tail);
    // Where the indexes leave no row, no value is converted, so no conversion can fail.
    if (!(indexed.opened && indexed.ids.empty() && plain.code == KyrStatusCode::Error)) {
      // Without an order the two must still agree row by row, so an index may not let its own key
      // order show.
      ASSERT_EQ(indexed, plain);
    }
    if (!where.typed) continue;
    ASSERT_TRUE(plain.opened) << plain;
    std::vector<std::string> expected = judge.Ids("SELECT id FROM t WHERE " + where.theirs +
                                                  (order.empty() ? " ORDER BY id" : order));
    ASSERT_EQ(plain.ids, expected);
    ++judged;
    found += expected.size();
  }
  // Guards against a run that proves little, with few typed conditions or with conditions that
  // find hardly a row.
  EXPECT_GT(judged, 300u);
  EXPECT_GT(found, 5000u);
}

}  // namespace
}  // namespace kyr::test
