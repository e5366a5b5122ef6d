#include "kyr/cursor/query_analyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/statement_fixture.h"
#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/engine/table.h"

namespace kyr::test {
namespace {

using QueryAnalyzerTest = StatementTest;

// Tables (see the fixture): ka (k), kb (bk, ak), kc (ck, bk2), kd (k), ke (ek, ck2) with the
// first column their primary key; ca (k1, k2) and cb (j1, j2) with composite keys; the view kv;
// a without key.
TEST_F(QueryAnalyzerTest, KeysTheRowsByTheTablesThatDetermineThem) {
  struct Case {
    const char* sql;
    bool keyed;
    std::vector<std::string> keyTables;
  };
  const Case cases[] = {
      {"SELECT * FROM ka", true, {"ka"}},
      {"SELECT * FROM ka t WHERE t.k IN (1, 2)", true, {"ka"}},
      {"SELECT * FROM kv", true, {"kv"}},
      {"SELECT * FROM a", true, {"a"}},
      {"SELECT v FROM ka GROUP BY v", false, {}},
      {"SELECT k FROM ka UNION SELECT k FROM kd", false, {}},
      {"SELECT * FROM ka, kb", false, {}},
      // The key of ka is equated: each row of kb meets one of ka.
      {"SELECT * FROM ka INNER JOIN kb ON ka.k = kb.ak", true, {"kb"}},
      {"SELECT * FROM ka INNER JOIN kb ON kb.ak = ka.k", true, {"kb"}},
      {"SELECT * FROM ka x INNER JOIN kb y ON x.k = y.ak", true, {"kb"}},
      {"SELECT * FROM {oj ka INNER JOIN kb ON ka.k = kb.ak}", true, {"kb"}},
      {"SELECT * FROM (ka INNER JOIN kb ON ka.k = kb.ak)", true, {"kb"}},
      {"SELECT * FROM ka INNER JOIN kd ON ka.k = kd.k", true, {"ka", "kd"}},
      {"SELECT * FROM ca INNER JOIN cb ON ca.k1 = cb.j1", false, {}},
      {"SELECT * FROM ca INNER JOIN cb ON ca.k1 = cb.j1 AND ca.k2 = cb.j2", true, {"ca", "cb"}},
      {"SELECT * FROM ca INNER JOIN cb ON (ca.k1 = cb.j1) AND (cb.j2 = ca.k2)", true, {"ca", "cb"}},
      {"SELECT * FROM ka INNER JOIN kb ON ka.k = kb.ak OR ka.k = kb.bk", false, {}},
      {"SELECT * FROM ka INNER JOIN kb ON ka.k < kb.ak", false, {}},
      {"SELECT * FROM ka INNER JOIN kb ON k = kb.ak", false, {}},
      {"SELECT * FROM ka INNER JOIN kb ON ka.k = 1", false, {}},
      {"SELECT * FROM ka LEFT OUTER JOIN kb ON ka.k = kb.ak", false, {}},
      {"SELECT * FROM ka JOIN kb ON ka.k = kb.ak", false, {}},
      {"SELECT * FROM ka NATURAL INNER JOIN kb", false, {}},
      {"SELECT * FROM ka CROSS JOIN kb", false, {}},
      {"SELECT * FROM ka INNER JOIN kv ON ka.k = kv.k", false, {}},
      // kc's rows meet one kb each, and those one ka each.
      {"SELECT * FROM (ka INNER JOIN kb ON ka.k = kb.ak) INNER JOIN kc ON kb.bk = kc.bk2",
       true,
       {"kc"}},
      {"SELECT * FROM ka INNER JOIN (kb INNER JOIN kc ON kb.bk = kc.bk2) ON ka.k = kb.ak",
       true,
       {"kc"}},
      {"SELECT * FROM ka INNER JOIN kd ON ka.k = kd.k INNER JOIN kb ON kd.k = kb.bk",
       true,
       {"ka", "kd", "kb"}},
      {"SELECT * FROM ka INNER JOIN kd ON ka.k = kd.k INNER JOIN kb ON ka.k = kb.ak", true, {"kb"}},
  };
  for (const Case& c : cases) {
    KyrSqlParseTreeIterator iterator(&Connection(), Parse(c.sql));
    iterator.TraverseAll();
    KyrQueryAnalyzer analyzer(&iterator);
    EXPECT_EQ(analyzer.execute(), c.keyed) << c.sql;
    if (!c.keyed) continue;
    std::vector<std::string> names;
    for (KyrTable* table : analyzer.GetKeyTables()) names.push_back(table->GetFullName());
    EXPECT_EQ(names, c.keyTables) << c.sql;
  }
}

TEST_F(QueryAnalyzerTest, RefusesRowsThatNoKeyTableTellsApart) {
  const char* const statements[] = {
      // The rows of a derived table are not those of the table inside it.
      "SELECT * FROM (SELECT * FROM ka) d",
      // The walk stopped at the missing table: one range is left of a join.
      "SELECT * FROM ka INNER JOIN nope ON ka.k = nope.x",
      "SELECT * FROM ka INNER JOIN kb ON ka.k = kb.ak INNER JOIN nope ON ka.k = kb.bk",
      // ka would key the rows, but stands for two ranges whose columns cannot be told apart.
      "SELECT * FROM (ka x INNER JOIN kb ON x.k = kb.ak) INNER JOIN ka y ON kb.bk = y.v",
      // An equation within one table relates no rows of the other.
      "SELECT * FROM ka INNER JOIN kb ON ka.k = ka.v",
      "SELECT * FROM ka INNER JOIN kb ON kb.bk = kb.ak",
      // kc is joined to every row.
      "SELECT * FROM (ka INNER JOIN kb ON ka.k = kb.ak) INNER JOIN kc ON ka.k = kb.bk",
      // A row of kb meets one ka and one kc, but any number of ke.
      "SELECT * FROM (ka INNER JOIN kb ON ka.k = kb.ak) INNER JOIN "
      "(kc INNER JOIN ke ON kc.ck = ke.ck2) ON kb.v = kc.ck",
      // A row of ke meets one kd and one ka, but any number of kb.
      "SELECT * FROM ka INNER JOIN kb ON ka.k = kb.ak INNER JOIN kd ON ka.k = kd.k "
      "INNER JOIN ke ON kd.k = ke.ck2",
      // One condition over three tables is not analysed.
      "SELECT * FROM (ka INNER JOIN kb ON ka.k = kb.ak) INNER JOIN kc "
      "ON kb.bk = kc.bk2 AND ka.k = kc.ck",
  };
  for (const char* sql : statements) {
    KyrSqlParseTreeIterator iterator(&Connection(), Parse(sql));
    iterator.TraverseAll();
    KyrQueryAnalyzer analyzer(&iterator);
    EXPECT_FALSE(analyzer.execute()) << sql;
  }
}

TEST_F(QueryAnalyzerTest, NeedsAQueryWithRanges) {
  KyrSqlParseTreeIterator unwalked(&Connection(), Parse("SELECT * FROM ka"));
  EXPECT_FALSE(KyrQueryAnalyzer(&unwalked).execute());
  KyrSqlParseTreeIterator update(&Connection(), Parse("UPDATE ka SET v = 1"));
  update.TraverseTableNames();
  EXPECT_FALSE(KyrQueryAnalyzer(&update).execute());
  KyrSqlParseTreeIterator empty;
  EXPECT_FALSE(KyrQueryAnalyzer(&empty).execute());
  EXPECT_FALSE(KyrQueryAnalyzer(nullptr).execute());
}

}  // namespace
}  // namespace kyr::test
