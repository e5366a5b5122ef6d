/*
 * Checks that a condition compiled by the analyzer selects the same ids as SQLite does over the
 * same rows. Seeded random rows are loaded twice, into an in-memory SQLite table and into
 * `values`, and each random condition is written in both dialects. `Run` binds the parameters,
 * asks for the pre-filter and evaluates the rows left, while `IndexedAnalyzer` puts in column
 * operands that act as if they had an index. These operands refer to `values` and to the
 * analyzer's `walks` counter, so the rows must be loaded first and stay unchanged while an
 * analyzer is in use.
 */
#include "kyr/file/sql_analyzer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <random>
#include <set>

#include "engine/values.h"
#include "kyr/file/operators.h"
#include "predicate_fixture.h"

namespace kyr::test {
namespace {

// `year`, `month` and `day` are set together or not at all, so testing `year` alone tells whether
// the row has a date.
struct Row {
  std::int32_t id;
  std::optional<std::string> name;
  std::optional<double> price;
  std::optional<int> year, month, day;
};

// Call it only when `year` is set, since all three parts are dereferenced. The zero padding makes
// text order equal date order: "1999-02-10" sorts before "1999-11-01", as SQLite needs to compare
// dates stored as text.
std::string DateText(const Row& row) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", *row.year, *row.month, *row.day);
  return text;
}

// Ids run from 1 without gaps, so the row with id n sits at index n - 1. The names hold case
// variants, the LIKE wildcards as plain characters, and an empty text, which must stay distinct
// from a null.
std::vector<Row> MakeRows(std::mt19937& random, int count) {
  const char* names[] = {"apple", "APPLE", "Rose", "rose", "b", "Ab", "a%b", "a_b", "", "zz"};
  const double prices[] = {-2.5, 0, 10, 12.5, -5, 7, 3.25};
  std::vector<Row> rows;
  for (int i = 1; i <= count; ++i) {
    Row row{i, {}, {}, {}, {}, {}};
    // A remainder of 0, about one draw in six, leaves the value null.
    if (random() % 6) row.name = names[random() % std::size(names)];
    if (random() % 6) row.price = prices[random() % std::size(prices)];
    if (random() % 6) {
      row.year = 1999 + static_cast<int>(random() % 3);
      row.month = 1 + static_cast<int>(random() % 12);
      // Stopping at 28 keeps the date valid in every month.
      row.day = 1 + static_cast<int>(random() % 28);
    }
    rows.push_back(row);
  }
  return rows;
}

/// One random condition, written for us and for SQLite, with its parameters.
struct Condition {
  std::string ours, theirs;
  std::vector<double> parameters;
};

class ConditionMaker {
 public:
  explicit ConditionMaker(std::mt19937& random) : random_(random) {}

  // Splits one time in three until `depth` is used up, so `Make(3)` joins at most 2 * 2 * 2 = 8
  // terms.
  Condition Make(int depth) {
    if (depth > 0 && random_() % 3 == 0) {
      Condition left = Make(depth - 1), right = Make(depth - 1);
      const char* junction = random_() % 2 ? " AND " : " OR ";
      // The parentheses keep the tree's grouping whatever the precedence of AND and OR in either
      // dialect.
      Condition both{"(" + left.ours + junction + right.ours + ")",
                     "(" + left.theirs + junction + right.theirs + ")", left.parameters};
      // Left before right, which is the order of the question marks in the joined text.
      both.parameters.insert(both.parameters.end(), right.parameters.begin(),
                             right.parameters.end());
      return both;
    }
    return Term();
  }

 private:
  template <class T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[random_() % N];
  }

  Condition Term() {
    const char* comparisons[] = {"=", "<>", "<", "<=", ">", ">="};
    const char* texts[] = {"apple", "ROSE", "b", "a", "AB", "", "zz"};
    const char* patterns[] = {"a%", "%B", "%p_e", "_", "%", "a!%b", "a!_b", "R%E", "%aa%", ""};
    const char* numbers[] = {"-2.5", "0", "10", "12.5", "-5", "7", "3.25", "4"};
    const std::string op = Pick(comparisons);
    switch (random_() % 9) {
      // Our text comparison has to ignore case, so SQLite's side folds both operands: = 'ROSE'
      // must find both "Rose" and "rose". `NAME` must also reach the column that the other terms
      // call `name`.
      case 0: {
        const std::string text = Pick(texts);
        return {
            "NAME " + op + " '" + text + "'", "upper(name) " + op + " upper('" + text + "')", {}};
      }
      // Two of the nine draws lead here. The escape stands only before a wildcard: 'a!%b' selects
      // the name "a%b" but not "a_b".
      case 1:
      case 2: {
        const std::string pattern = Pick(patterns);
        const std::string like = random_() % 2 ? " LIKE '" : " NOT LIKE '";
        return {
            "name" + like + pattern + "' ESCAPE '!'", "name" + like + pattern + "' ESCAPE '!'", {}};
      }
      case 3: {
        const std::string number = Pick(numbers);
        return {"price " + op + " " + number, "price " + op + " " + number, {}};
      }
      // The quoted number must be compared as a number: as texts "10" sorts before "7", as numbers
      // it comes after.
      case 4: {
        const std::string number = Pick(numbers);
        return {"t.price " + op + " '" + number + "'", "price " + op + " " + number, {}};
      }
      // Whole numbers from 0 to 39, because `Run` turns parameters into 32-bit integers.
      case 5: {
        const double value = static_cast<double>(random_() % 40);
        return {"id " + op + " ?", "id " + op + " ?", {value}};
      }
      case 6: {
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1999 + static_cast<int>(random_() % 3),
                      1 + static_cast<int>(random_() % 12), 1 + static_cast<int>(random_() % 28));
        return {"d " + op + " {D '" + date + "'}", "d " + op + " '" + date + "'", {}};
      }
      case 7: {
        const std::string test = random_() % 2 ? " IS NULL" : " IS NOT NULL";
        // The braced list is a temporary array that ends with this statement; what is kept is a
        // copy of the pointer to the literal.
        const char* column = Pick({"name", "price", "d"});
        return {column + test, column + test, {}};
      }
      default:
        return {"price " + op + " id", "price " + op + " id", {}};
    }
  }

  std::mt19937& random_;
};

class Sqlite {
 public:
  explicit Sqlite(const std::vector<Row>& rows) {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("no SQLite");
    Exec("CREATE TABLE t (id INTEGER, name TEXT, price REAL, d TEXT)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    for (const Row& row : rows) {
      // SQLite refuses new bindings on a statement that has been stepped until it is reset.
      sqlite3_reset(insert);
      sqlite3_bind_int(insert, 1, row.id);
      // Bindings survive a reset, so nulls are bound explicitly; otherwise a row without a name
      // would take the name of the row before it.
      if (row.name)
        sqlite3_bind_text(insert, 2, row.name->c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(insert, 2);
      if (row.price)
        sqlite3_bind_double(insert, 3, *row.price);
      else
        sqlite3_bind_null(insert, 3);
      // `SQLITE_TRANSIENT` makes SQLite copy the text during the call, which is needed as the
      // string from `DateText` is gone right after it.
      if (row.year)
        sqlite3_bind_text(insert, 4, DateText(row).c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(insert, 4);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    }
    // `sqlite3_close` refuses to close a connection that still has unfinalized statements.
    sqlite3_finalize(insert);
  }
  ~Sqlite() { sqlite3_close(db_); }

  // A row whose condition comes out as null, such as price < 7 with a null price, is not selected;
  // our evaluation has to drop it too.
  std::set<std::int32_t> Select(const Condition& condition) {
    sqlite3_stmt* select = nullptr;
    const std::string sql = "SELECT id FROM t WHERE " + condition.theirs;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr), SQLITE_OK) << sql;
    // SQLite numbers parameters from 1.
    for (std::size_t i = 0; i < condition.parameters.size(); ++i)
      sqlite3_bind_double(select, static_cast<int>(i + 1), condition.parameters[i]);
    std::set<std::int32_t> ids;
    while (sqlite3_step(select) == SQLITE_ROW) ids.insert(sqlite3_column_int(select, 0));
    sqlite3_finalize(select);
    return ids;
  }

 private:
  // A separate void function because ASSERT macros return from the function they stand in, which a
  // constructor doesn't allow. A failure ends only this call.
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), 0); }
  sqlite3* db_ = nullptr;
};

/// A column operand whose "index" answers a term by testing each of the given rows with the
/// term's own operator, as an index iterator does with its keys; it counts its walks.
class ScanIndexedAttr : public KyrOperandAttr {
 public:
  ScanIndexedAttr(const KyrColumn* column, const std::vector<ODbRef<ODbRow>>& rows, int& walks)
      : KyrOperandAttr(column), rows_(rows), walks_(walks) {}
  bool IsIndexed() const override { return true; }
  std::unique_ptr<KyrEvaluateSet> PreProcess(const KyrBoolOperator* op,
                                             const KyrOperand* operand) override {
    ++walks_;
    auto set = std::make_unique<KyrEvaluateSet>();
    // A plain operand on the same column stands for the index key, so the operator runs on it just
    // as in a per-row evaluation.
    KyrOperandAttr key(GetColumn());
    for (std::uint32_t i = 0; i < rows_.size(); ++i) {
      key.BindValue(rows_[i]);
      // Entries are one-based positions: the row at index 0 goes in as 1.
      if (op->Operate(&key, operand)) set->Insert(i + 1);
    }
    return set;
  }

 private:
  const std::vector<ODbRef<ODbRow>>& rows_;
  int& walks_;
};

class IndexedAnalyzer : public KyrSQLAnalyzer {
 public:
  IndexedAnalyzer(KyrStatus& status, const std::vector<ODbRef<ODbRow>>& rows,
                  std::set<std::string> indexed)
      : KyrSQLAnalyzer(status), rows_(rows), indexed_(std::move(indexed)) {}
  std::unique_ptr<KyrOperandAttr> CreateOperandAttr(const KyrColumn* column) override {
    if (!indexed_.contains(column->name)) return KyrSQLAnalyzer::CreateOperandAttr(column);
    return std::make_unique<ScanIndexedAttr>(column, rows_, walks);
  }
  // Shared by reference with every operand made above, so it totals the walks of all indexed
  // columns.
  int walks = 0;

 private:
  const std::vector<ODbRef<ODbRow>>& rows_;
  std::set<std::string> indexed_;
};

class AnalyzerTest : public PredicateTest {
 protected:
  // A missing value leaves its cell as the new row made it; the IS NULL terms hold that to be
  // null.
  void Load(const std::vector<Row>& rows) {
    values.clear();
    for (const Row& row : rows) {
      ODbRef<ODbRow> made = new ODbRow(*columns, true);
      *(*made)[kId] = ODbVariant(Long(row.id));
      if (row.name) *(*made)[kName] = ODbVariant(Text(Utf16(*row.name)));
      if (row.price) *(*made)[kPrice] = ODbVariant(Double(*row.price));
      if (row.year)
        *(*made)[kDate] = ODbVariant(DateOf(static_cast<std::uint16_t>(*row.year),
                                            static_cast<std::uint16_t>(*row.month),
                                            static_cast<std::uint16_t>(*row.day)));
      values.push_back(made);
    }
  }

  static wum::OUString Utf16(const std::string& text) {
    return wum::OUString(text.begin(), text.end());  // the test's texts are ASCII
  }

  /// Runs the compiled condition as the file cursor does: parameters, then the candidate row
  /// and the pre-filter, then each candidate read into the bound row and evaluated.
  std::set<std::int32_t> Run(KyrSQLAnalyzer& analyzer, const std::vector<double>& parameterValues) {
    ODbRef<ODbRow> parameterRow = new ODbRow(*parameters, true);
    for (std::size_t i = 0; i < parameterValues.size(); ++i)
      *(*parameterRow)[static_cast<std::uint16_t>(i + 1)] =
          ODbVariant(Long(static_cast<std::int32_t>(parameterValues[i])));
    // Has to come before `BindResultRow`, whose pre-filter compares the index keys with the
    // parameter values.
    analyzer.BindParameterRow(parameterRow);
    ODbRef<ODbRow> current = new ODbRow(*columns, true);
    const std::unique_ptr<KyrFILESet> candidates = analyzer.BindResultRow(current);
    std::vector<std::uint32_t> positions;
    // Null means no index could narrow the rows, so all are visited. An empty set is different: it
    // means no row can match.
    if (candidates) {
      positions = candidates->Entries();
    } else {
      for (std::uint32_t i = 1; i <= values.size(); ++i) positions.push_back(i);
    }
    std::set<std::int32_t> ids;
    for (const std::uint32_t position : positions) {
      // `Evaluate` takes no row, so the values are copied into the cells of the one row bound
      // before the loop.
      for (std::uint16_t c = kId; c < kWidth; ++c) *(*current)[c] = *(*values[position - 1])[c];
      // Candidates are evaluated as well, so a pre-filter may hold too many rows but must not miss
      // a match.
      if (analyzer.Evaluate()) ids.insert((*values[position - 1])[kId]->toINT32());
    }
    return ids;
  }

  std::vector<ODbRef<ODbRow>> values;
};

TEST_F(AnalyzerTest, RandomConditionsSelectTheRowsSqliteSelects) {
  ConverterScope converter;
  std::mt19937 random(7);
  const std::vector<Row> rows = MakeRows(random, 60);
  Load(rows);
  Sqlite sqlite(rows);
  ConditionMaker maker(random);
  // Taken in turn by `round % 4`; the result must not depend on which columns are indexed.
  const std::set<std::string> indexings[] = {{}, {"id"}, {"price", "name"}, {"id", "d", "name"}};
  int selective = 0;
  for (int round = 0; round < 1500; ++round) {
    const Condition condition = maker.Make(3);
    const std::string sql = "SELECT * FROM t WHERE " + condition.ours;
    status = KyrStatus();
    IndexedAnalyzer analyzer(status, values, indexings[round % std::size(indexings)]);
    ASSERT_TRUE(Compile(analyzer, sql)) << sql << ": " << status.GetMessage();
    analyzer.DescribeParam(*parameters);
    const std::set<std::int32_t> expected = sqlite.Select(condition);
    // Counts the rounds that select 1 to 59 of the 60 rows, since agreement on none or all proves
    // little.
    if (!expected.empty() && expected.size() < rows.size()) ++selective;
    ASSERT_EQ(Run(analyzer, condition.parameters), expected) << sql;
    ASSERT_EQ(status.GetCode(), KyrStatusCode::Success) << sql << ": " << status.GetMessage();
  }
  EXPECT_GT(selective, 750);  // most conditions keep some rows and drop others
}

TEST_F(AnalyzerTest, PreFilterFollowsTheParametersOfEveryExecution) {
  ConverterScope converter;
  std::mt19937 random(11);
  const std::vector<Row> rows = MakeRows(random, 30);
  Load(rows);
  IndexedAnalyzer analyzer(status, values, {"id", "price"});
  ASSERT_TRUE(Compile(analyzer, "DELETE FROM t WHERE id = ? AND price IS NOT NULL"));
  analyzer.DescribeParam(*parameters);
  EXPECT_EQ(analyzer.walks, 0);  // describing asks no index
  // 99 lies beyond the 30 rows and must select nothing; 3 comes twice to show that a later run is
  // not affected by those between.
  for (const double id : {3.0, 17.0, 99.0, 3.0}) {
    std::set<std::int32_t> expected;
    if (id <= rows.size() && rows[static_cast<std::size_t>(id) - 1].price)
      expected.insert(static_cast<std::int32_t>(id));
    EXPECT_EQ(Run(analyzer, {id}), expected) << id;
  }
  // Four runs times two indexed terms. The repeated 3 walks again, and so does the second term
  // when id 99 has already left no rows.
  EXPECT_EQ(analyzer.walks, 8);
}

// An index lookup needs a value that is the same for every row, which a second column isn't, and
// under OR a row failing one term may still pass the other.
TEST_F(AnalyzerTest, TermsOnTwoColumnsOrUnderAnOrAreEvaluatedPerRow) {
  ConverterScope converter;
  std::mt19937 random(5);
  Load(MakeRows(random, 10));
  for (const char* sql : {"SELECT * FROM t WHERE price < id", "SELECT * FROM t WHERE id < price",
                          "SELECT * FROM t WHERE id = 1 OR price = 10"}) {
    IndexedAnalyzer analyzer(status, values, {"id", "price"});
    ASSERT_TRUE(Compile(analyzer, sql));
    ODbRef<ODbRow> current = new ODbRow(*columns, true);
    // Null, not an empty set, which would drop every row.
    EXPECT_EQ(analyzer.BindResultRow(current), nullptr) << sql;
    EXPECT_EQ(analyzer.walks, 0) << sql;
  }
}

}  // namespace
}  // namespace kyr::test
