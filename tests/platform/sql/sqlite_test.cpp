/*
 * Runs SQL through the parser and then through SQLite, to show that the tree and its printed forms
 * still mean what the statement meant. The two table-driven tests parse each statement and write
 * it back twice, once with the tree's own printer and once with a writer that puts operators in
 * parentheses. Queries are compared by the rows they return, changes by what they leave in the
 * tables of a fresh in-memory database. The last test builds a new condition from parts of two
 * trees and expects the printer to add the parentheses that the new nesting needs.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kyr/platform/sql/parser.h"
#include "tree_text.h"

namespace kyr {
namespace {

using Node = KyrSqlParseNode;
using NodeType = KyrSqlParseNode::NodeType;
using Rule = KyrSqlParseNode::Rule;

// Each of t and u has keys the other lacks (2 and 4 in t, 6 in u) and a NULL key, so inner and
// outer joins give different rows. The repeated 'x' gives DISTINCT and GROUP BY something to
// merge, and "my table" and "a b" can be read only when quoted.
constexpr const char* kFixture = R"(
  CREATE TABLE t (a INTEGER, b INTEGER, c TEXT);
  INSERT INTO t VALUES (1, 2, 'x'), (2, 0, 'y'), (3, 3, NULL), (4, 1, 'xx'), (NULL, 5, 'z'),
                       (5, 2, 'x');
  CREATE TABLE u (a INTEGER, d TEXT);
  INSERT INTO u VALUES (1, 'one'), (3, 'three'), (5, 'five'), (NULL, 'none'), (6, 'six');
  CREATE TABLE "my table" ("a b" INTEGER, "C" TEXT);
  INSERT INTO "my table" VALUES (1, 'q'), (2, 'it''s');
)";

// Owns one private in-memory database, so a change made through one object never shows in another.
// Copying is barred because the destructor closes the handle.
class Database {
 public:
  Database() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    // Double quotes name things only, as in the statements we print.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // With these settings on, SQLite takes an unknown double-quoted name as a string, and a badly
    // quoted statement could return rows instead of an error.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    EXPECT_EQ(sqlite3_exec(db_, kFixture, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // SQLite refuses to close while a statement is still open, so Rows has to finalize what it
  // prepares.
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The rows of a statement, every parameter bound to 2; sorted unless the statement orders
  // them. An error comes back as the only row.
  std::vector<std::string> Rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      return {"error: " + std::string(sqlite3_errmsg(db_))};
    }
    // Parameter numbers start at 1. An unbound one would be NULL and match nothing in a
    // comparison; with 2 bound, `a = ? OR b = :p` selects the rows where a is 1, 2 and 5.
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i) {
      sqlite3_bind_int(statement, i, 2);
    }
    std::vector<std::string> rows;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        // The pointer lasts only until the next step, so the text is copied at once. It is null
        // for an SQL NULL: the row (3, 3, NULL) becomes "3|3|NULL|".
        const unsigned char* text = sqlite3_column_text(statement, column);
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
        row += '|';
      }
      rows.push_back(row);
    }
    if (step != SQLITE_DONE) rows.push_back("error: " + std::string(sqlite3_errmsg(db_)));
    sqlite3_finalize(statement);
    // Without ORDER BY, SQLite may return the same rows in another order for a differently written
    // statement. The sort is by text, which is enough for comparing two results.
    if (sql.find("ORDER BY") == std::string::npos) std::sort(rows.begin(), rows.end());
    return rows;
  }

  // What a statement leaves in the tables.
  std::vector<std::string> After(const std::string& sql) {
    // A change that succeeds returns no rows, so the state then starts empty. An error row stays
    // in the state and makes the comparison fail.
    std::vector<std::string> state = Rows(sql);
    for (const char* table : {"SELECT * FROM t", "SELECT * FROM u", "SELECT * FROM \"my table\""}) {
      std::vector<std::string> rows = Rows(table);
      state.insert(state.end(), rows.begin(), rows.end());
      // Marks the end of a table, so that a row missing from one table and extra in the next still
      // changes the state.
      state.push_back("--");
    }
    return state;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string Enclosed(const std::string& text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += c;
  }
  return out + quote;
}

// Writes the tree with every operator in parentheses, so that SQLite reads the tree's nesting
// rather than its own precedence.
void WriteExplicit(const Node& node, std::string& out) {
  if (node.IsToken()) {
    // The space before each token also keeps `- -3` apart; written as `--3` it would start a
    // comment.
    out += ' ';
    if (node.Type() == NodeType::String) {
      out += Enclosed(node.Text(), '\'');
    } else if (node.Type() == NodeType::Name && node.IsQuoted()) {
      out += Enclosed(node.Text(), '"');
    } else {
      out += node.Text();
    }
    return;
  }
  if (node.IsRule(Rule::Parameter)) {
    out += ' ';
    // The parts are joined without spaces, since SQLite accepts `:p` but not `: p`.
    for (std::size_t i = 0; i < node.ChildCount(); ++i) out += node.Child(i)->Text();
    return;
  }
  // `a = 1 OR b = 2 AND c = 'x'` comes out as `( ( a = 1 ) OR ( ( b = 2 ) AND ( c = 'x' ) ) )`. A
  // tree nested the wrong way therefore gives other results, even if its plain printing matches
  // the source.
  const bool operation = node.IsRule(Rule::Or) || node.IsRule(Rule::And) ||
                         node.IsRule(Rule::Not) || node.IsRule(Rule::Comparison) ||
                         node.IsRule(Rule::Arithmetic) || node.IsRule(Rule::Sign);
  if (operation) out += " (";
  // The tree holds neither NOT in a Not rule nor the commas of a list as nodes, so both are
  // written here.
  if (node.IsRule(Rule::Not)) out += " NOT";
  for (std::size_t i = 0; i < node.ChildCount(); ++i) {
    if (i > 0 && node.Type() == NodeType::CommaList) out += " ,";
    WriteExplicit(*node.Child(i), out);
  }
  if (operation) out += " )";
}

std::string Explicit(const Node& node) {
  std::string out;
  WriteExplicit(node, out);
  return out;
}

TEST(SQLite, PrintedStatementsGiveTheSameRows) {
  for (const char* sql : {
           "SELECT a, b FROM t WHERE a = 1 OR b = 2 AND c = 'x'",
           "SELECT a FROM t WHERE NOT a = 1 AND b > 0 OR c IS NULL",
           "SELECT a FROM t WHERE a > 1 AND b < 3 OR c = 'z' AND NOT a IS NULL",
           "SELECT a - b - 1, a * 2 + b / 2, -a * -2, - -a, 10 - 2 * 3 - 1, 2 * (3 + a) FROM t",
           "SELECT 7 / 2 * 2, 7 - 3 + 1, 2 * 3 / 4, 2 - -1, -(-2) FROM t WHERE a = 1",
           "SELECT a FROM t WHERE a = - -3 OR b = -(-2) OR a = +4",
           "SELECT a FROM t WHERE a BETWEEN 1 AND 3 AND NOT b BETWEEN 1 AND 2",
           "SELECT c || '-' || c, a FROM t WHERE c LIKE 'x%' OR c NOT LIKE '_'",
           "SELECT a FROM t WHERE c LIKE 'x!%' ESCAPE '!' OR c LIKE 'x_'",
           "SELECT t.a, u.d FROM t INNER JOIN u ON t.a = u.a",
           "SELECT t.a, u.d FROM t LEFT OUTER JOIN u ON t.a = u.a WHERE u.d IS NULL",
           "SELECT t.a, u.d FROM t RIGHT JOIN u ON t.a = u.a",
           "SELECT t.a, u.d FROM t FULL JOIN u ON t.a = u.a OR u.a IS NULL AND t.a = 1",
           "SELECT * FROM t NATURAL JOIN u",
           "SELECT x.a, y.a FROM t x CROSS JOIN u AS y WHERE x.a < y.a",
           "SELECT t.a, w.a FROM (t JOIN u ON t.a = u.a) JOIN t AS w ON w.b = u.a",
           "SELECT t.a, u.d FROM t, u WHERE t.b = u.a",
           "SELECT c, COUNT(*), SUM(b), MAX(a) FROM t GROUP BY c HAVING COUNT(*) > 0 ORDER BY c "
           "DESC",
           "SELECT DISTINCT c FROM t",
           "SELECT COUNT(DISTINCT c), AVG(ALL a) FROM t",
           "SELECT a FROM t UNION SELECT a FROM u UNION ALL SELECT b FROM t ORDER BY 1",
           "SELECT a FROM t WHERE a IN (SELECT a FROM u) OR b NOT IN (1, 2)",
           "SELECT a FROM t WHERE EXISTS (SELECT * FROM u WHERE u.a = t.a) AND "
           "NOT EXISTS (SELECT * FROM u WHERE u.a = t.b)",
           "SELECT a, (SELECT MAX(d) FROM u WHERE u.a <= t.a) FROM t",
           "SELECT s.a, s.n FROM (SELECT a, b + 1 AS n FROM t) AS s WHERE s.n > 2",
           "SELECT \"a b\", \"C\" FROM \"my table\" WHERE \"C\" = 'it''s'",
           "SELECT a FROM t WHERE a = ? OR b = :p",
           "SELECT a FROM t WHERE TRUE AND (a > 1 OR FALSE)",
           "select a from t where a=1 or(b=0)--comment",
       }) {
    auto tree = test::MustParse(sql);
    if (!tree) continue;
    Database db;
    const std::vector<std::string> expected = db.Rows(sql);
    // An empty result would match too easily and prove little.
    ASSERT_FALSE(expected.empty()) << sql;
    // rfind from position 0 tests only whether the row starts with "error".
    ASSERT_EQ(expected.front().rfind("error", 0), std::string::npos) << sql << expected.front();
    const std::string printed = test::Printed(*tree);
    EXPECT_EQ(db.Rows(printed), expected) << sql << "\n" << printed;
    const std::string explicitly = Explicit(*tree);
    EXPECT_EQ(db.Rows(explicitly), expected) << sql << "\n" << explicitly;
  }
}

TEST(SQLite, PrintedChangesLeaveTheSameTables) {
  for (const char* sql : {
           "INSERT INTO t (a, c) VALUES (9, 'n'), (10, NULL)",
           "INSERT INTO t VALUES (-1, 2 * 3 - 1, 'it''s')",
           "INSERT INTO u SELECT a, c FROM t WHERE a > 2",
           "UPDATE t SET b = b * 2 + 1, c = 'w' WHERE a = 1 OR c IS NULL AND b > 1",
           "UPDATE \"my table\" SET \"C\" = \"C\" || '!'",
           "DELETE FROM t WHERE NOT (a > 2 OR b = 0)",
           "DELETE FROM t WHERE a - b - 1 < 0 AND NOT c = 'x'",
           "DELETE FROM u",
       }) {
    auto tree = test::MustParse(sql);
    if (!tree) continue;
    // The temporary database lasts until the end of the statement, so every change starts from the
    // untouched fixture.
    const std::vector<std::string> expected = Database().After(sql);
    const std::string printed = test::Printed(*tree);
    EXPECT_EQ(Database().After(printed), expected) << sql << "\n" << printed;
    const std::string explicitly = Explicit(*tree);
    EXPECT_EQ(Database().After(explicitly), expected) << sql << "\n" << explicitly;
  }
}

// A condition ANDed onto one with an OR keeps the OR whole.
TEST(SQLite, AnAndOverAnOrSelectsTheRightRows) {
  auto tree = test::MustParse("SELECT a FROM t WHERE a = 2 OR a = 5");
  auto other = test::MustParse("SELECT * FROM t WHERE b = 2");
  ASSERT_TRUE(tree && other);
  // Child 3 of the SELECT is its table expression, and child 1 of that is the WHERE clause, which
  // holds the keyword and then the condition.
  Node& where = *tree->Child(3)->Child(1);
  auto node = std::make_unique<Node>("", NodeType::Sequence, KyrSqlParser::RuleID(Rule::And));
  // Remove hands over the condition, so it can move under the new AND node. That node then takes
  // its place as child 1 of the WHERE clause.
  node->Append(where.Remove(1));
  node->Append(std::make_unique<Node>("AND", NodeType::Keyword, 265));
  node->Append(other->Child(3)->Child(1)->Remove(1));
  where.Append(std::move(node));

  Database db;
  const std::vector<std::string> right =
      db.Rows("SELECT a FROM t WHERE (a = 2 OR a = 5) AND b = 2");
  // Guards the test itself: with the parentheses only a = 5 is selected, without them a = 2 as
  // well. If both gave the same rows, a lost pair of parentheses would go unseen.
  ASSERT_NE(right, db.Rows("SELECT a FROM t WHERE a = 2 OR a = 5 AND b = 2"));
  EXPECT_EQ(db.Rows(test::Printed(*tree)), right) << test::Printed(*tree);
}

}  // namespace
}  // namespace kyr
