/*
 * Compares parsed trees with the expected shapes from the shared case tables and checks properties
 * that hold over all of those cases. Conditions are parsed behind a fixed prefix, and ConditionOf
 * then picks out their subtree. The other tests pin the numeric ids, print and parse each
 * statement again, and run one const parser from several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kyr/platform/sql/parser.h"
#include "statements.h"
#include "tree_text.h"

namespace kyr {
namespace {

using Rule = KyrSqlParseNode::Rule;

// Goes from the root to the table expression, to its WHERE clause and to the condition behind the
// keyword. It checks no step, so the statement must be a SELECT with a WHERE.
const KyrSqlParseNode* ConditionOf(const KyrSqlParseNode& root) {
  return root.Child(3)->Child(1)->Child(1);
}

std::string Condition(std::string_view condition) {
  return std::string(test::kConditionPrefix) + std::string(condition);
}

TEST(ParseTree, StatementsHaveTheirShapes) {
  for (const test::ShapeCase& c : test::StatementShapes()) {
    // A null tree is skipped, so the cases after it still run.
    auto tree = test::MustParse(c.statement);
    if (tree) {
      EXPECT_EQ(test::TreeText(*tree), c.tree) << c.statement;
    }
  }
}

TEST(ParseTree, ConditionsHaveTheirShapes) {
  for (const test::ShapeCase& c : test::ConditionShapes()) {
    auto tree = test::MustParse(Condition(c.statement));
    if (tree) {
      EXPECT_EQ(test::TreeText(*ConditionOf(*tree)), c.tree) << c.statement;
    }
  }
}

TEST(ParseTree, IdsOfRulesAndKeywordsNeverMeet) {
  // Rule ids start at 1 because 0 is what StrToTokenID returns for a word that is no keyword.
  for (int n : {0,  3,  4,  8,  13, 15, 16, 18, 20, 21, 23, 24, 25, 28, 29, 30,  31, 35,
                40, 41, 42, 43, 45, 46, 47, 49, 54, 60, 61, 62, 67, 69, 70, 100, 123}) {
    EXPECT_EQ(KyrSqlParser::RuleID(static_cast<Rule>(n)), n + 1);
  }
  struct Fixed {
    const char* keyword;
    int id;
  };
  // These numbers are a contract: print_test.cpp builds its AND and WHERE tokens with the literals
  // 265 and 401. Lookup ignores case, so "where" gives 401 too.
  for (const Fixed& f : {Fixed{"AND", 265},
                         {"NOT", 272},
                         {"DESC", 279},
                         {"DISTINCT", 312},
                         {"JOIN", 339},
                         {"RIGHT", 342},
                         {"NATURAL", 350},
                         {"LEFT", 369},
                         {"TRUE", 390},
                         {"WHERE", 401},
                         {"where", 401},
                         {"Left", 369}}) {
    EXPECT_EQ(KyrSqlParser::StrToTokenID(f.keyword), f.id) << f.keyword;
  }
  // The set drops duplicates, so two words with the same id would leave fewer than 38 entries.
  // Being above 401 also keeps them clear of the fixed ids.
  std::set<int> others;
  for (const char* word :
       {"ALL",   "AS",     "ASC",    "BETWEEN", "BY",     "CALL",  "CROSS", "CURRENT",
        "D",     "DELETE", "ESCAPE", "EXISTS",  "FALSE",  "FN",    "FROM",  "FULL",
        "GROUP", "HAVING", "IN",     "INNER",   "INSERT", "INTO",  "IS",    "LIKE",
        "NULL",  "OF",     "OJ",     "ON",      "OR",     "ORDER", "OUTER", "SELECT",
        "SET",   "T",      "TS",     "UNION",   "UPDATE", "VALUES"}) {
    int id = KyrSqlParser::StrToTokenID(word);
    EXPECT_GT(id, 401) << word;
    others.insert(id);
  }
  EXPECT_EQ(others.size(), 38u);
  EXPECT_EQ(KyrSqlParser::StrToTokenID("COUNT"), 0);
  EXPECT_EQ(KyrSqlParser::StrToTokenID(""), 0);
}

TEST(ParseTree, NoParsedTreeHoldsTheUnmadeRule) {
  for (const test::ShapeCase& c : test::StatementShapes()) {
    auto tree = test::MustParse(c.statement);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->FindRule(Rule::Reserved), nullptr) << c.statement;
  }
}

// Printing with quotes and parsing again gives the same tree, whatever way it was written.
TEST(ParseTree, PrintedTextParsesToTheSameTree) {
  std::vector<std::string> statements;
  for (const test::ShapeCase& c : test::StatementShapes()) statements.emplace_back(c.statement);
  for (const test::ShapeCase& c : test::ConditionShapes())
    statements.push_back(Condition(c.statement));
  // Spellings that printing could spoil: doubled quotes, names that need quotes, text beyond
  // ASCII, and words such as D and T that have keyword ids but stand as names here. In "1 - -1" a
  // lost blank would turn the rest into a comment.
  for (const char* extra : {
           "select\n\ta\t,B from\r\n t where x=1--end",
           "SELECT \"Sel\"\"ect\", `back``tick`, \"ORDER\", \"1st\", \"a.b\" FROM \"my table\"",
           "SELECT 'Grüße, ''quoted''' AS \"Ähnlich\", 日本 FROM データ WHERE 名前 LIKE '%ü%'",
           "SELECT * FROM t WHERE a = [x y z] OR b = :p_1 OR c = ?",
           "SELECT LEFT(a, 1), \"LEFT\"(b) FROM t",
           "SELECT D, T FROM T D WHERE D.D = {d '2000-01-01'}",
           "SELECT -1, +2., - 3.5E+7, 1 - -1 FROM t",
           "SELECT a FROM t WHERE NOT (a = 1 OR NOT b IS NULL)",
           "SELECT * FROM \"[Bookmark]\" WHERE \"[Bookmark]\" = 1",
       }) {
    statements.emplace_back(extra);
  }
  for (const std::string& statement : statements) {
    auto tree = test::MustParse(statement);
    if (!tree) continue;
    const std::string printed = test::Printed(*tree);
    auto again = test::MustParse(printed);
    if (!again) continue;
    EXPECT_EQ(test::TreeText(*again), test::TreeText(*tree)) << statement << "\n" << printed;
    // The first printing may differ from what was written, but printing the second tree must
    // change nothing more.
    EXPECT_EQ(test::Printed(*again), printed);
  }
}

TEST(ParseTree, ThreadsSharingAParserGetTheSameTrees) {
  std::vector<std::string> statements;
  for (const test::ShapeCase& c : test::StatementShapes()) statements.emplace_back(c.statement);
  for (const test::ShapeCase& c : test::ConditionShapes())
    statements.push_back(Condition(c.statement));
  // A refused statement is in the set so that error texts are compared across threads as well as
  // trees.
  statements.emplace_back("SELECT * FROM t WHERE (a");
  std::vector<std::string> expected;
  const KyrSqlParser parser;
  for (const std::string& statement : statements) {
    String error;
    auto tree = parser.ParseTree(error, statement);
    expected.push_back(tree ? test::TreeText(*tree) : error);
  }
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  // Each thread writes only its own element and the vector is never resized while they run, so no
  // lock is needed.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index t is captured by value because the loop changes it while the threads run. The rest
    // is captured by reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Thread t steps by t + 1 from an offset that grows with the round: thread 1 in round 3
        // takes 3, 5, 7 and so on, wrapping at the end. Different statements are thus parsed at
        // the same moment.
        for (std::size_t i = 0; i < statements.size(); ++i) {
          // Each thread walks the statements in its own order.
          std::size_t k = (i * (t + 1) + round) % statements.size();
          String error;
          auto tree = parser.ParseTree(error, statements[k]);
          if ((tree ? test::TreeText(*tree) : error) != expected[k]) ++mismatches[t];
        }
      }
    });
  }
  // The counts may be read only after every thread has ended.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace kyr
