/*
 * Loads the same 270,000 rows into a semicolon-separated text file and into SQLite, then runs
 * matching queries on both and compares the answers, so SQLite serves as the judge of sorting,
 * DISTINCT and filtered counting. In the queries on the text table, C1, C2 and C3 stand for
 * SQLite's id, k and s.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "file/text_fixture.h"
#include "support/sqlite_driver.h"

namespace kyr::test {
namespace {

// More rows than the sort would once take, sorted and made distinct as SQLite does.
TEST(BigTextTable, OrderByAndDistinctAgreeWithSqlite) {
  constexpr int kRows = 270000;
  TempDir folder;
  SqliteCheck check(folder / "judge.db");
  check.Exec("CREATE TABLE t (id INTEGER, k INTEGER, s TEXT)");
  check.Exec("BEGIN");
  // The fixed seed and the plain modulo below give the same rows in every run, so a failing row
  // number can be found again.
  std::mt19937 random(3);
  std::ostringstream file;
  std::ostringstream batch;
  for (int i = 1; i <= kRows; ++i) {
    const int k = static_cast<int>(random() % 1000);
    const std::string s = "s" + std::to_string(random() % 50);
    file << i << ';' << k << ';' << s << '\n';
    batch << (batch.tellp() > 0 ? "," : "") << "(" << i << "," << k << ",'" << s << "')";
    // Batches keep a single INSERT statement small. 270,000 is a multiple of 5,000, so the 54th
    // batch ends with the last row; a row count that is no multiple would leave rows that SQLite
    // never gets.
    if (i % 5000 == 0) {
      check.Exec("INSERT INTO t VALUES " + batch.str());
      batch.str("");
    }
  }
  check.Exec("COMMIT");
  WriteFile(folder / "t.txt", file.str());
  KyrEnvironmentRef environment;
  KyrConnection* connection = environment->OpenConnection("TYP=TXT;DSN=" + folder.Path());
  ASSERT_TRUE(connection) << environment->Status().GetMessage();
  const auto query = [&](const std::string& sql) {
    HeldCursor cursor(connection->CreateCursor(1, 0));
    Rows rows;
    EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1))
      rows.push_back(TextsOf(*cursor->GetCurrentRow()));
    return rows;
  };
  // With 1,000 values of C2 and 50 of C3 there are at most 50,000 pairs for 270,000 rows, so ties
  // are certain. C1 as last key makes the order unique; without it the two engines could differ
  // and both be right.
  const Rows ours = query("SELECT C1 FROM t ORDER BY C2 DESC, C3, C1");
  const Rows theirs = check.Rows("SELECT id FROM t ORDER BY k DESC, s, id");
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], theirs[i]) << "row " << i;
  EXPECT_EQ(query("SELECT DISTINCT C3, C2 FROM t ORDER BY C3, C2"),
            check.Rows("SELECT DISTINCT s, k FROM t ORDER BY s, k"));
  EXPECT_EQ(query("SELECT COUNT(*) FROM t WHERE C2 < 500"),
            check.Rows("SELECT COUNT(*) FROM t WHERE k < 500"));
  connection->Close();
}

}  // namespace
}  // namespace kyr::test
