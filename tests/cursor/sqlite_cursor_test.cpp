// What the engine does through cursors of its own over SQLite: statements run by the
// connection, result descriptions, table cursors, bulk inserts, and a random walk of moves and
// edits through a value key set that a second connection judges.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "cursor/sqlite_fixture.h"
#include "kyr/cursor/value_set.h"
#include "kyr/engine/table.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

class SqliteCursor : public SqliteTest {
 protected:
  SqliteCursor() {
    check.Exec(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, QTY INTEGER);"
        "INSERT INTO T VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30);");
  }
};

TEST_F(SqliteCursor, ExecuteSqlRunsAStatementAndCountsTheRowsItChanged) {
  ASSERT_TRUE(Connection().ExecuteSQL("UPDATE T SET QTY = 0 WHERE ID < 3"));
  EXPECT_EQ(Connection().Status().GetRowCount(), 2);
  EXPECT_EQ(check.Rows("SELECT QTY FROM T ORDER BY ID"), (Table{{"0"}, {"0"}, {"30"}}));
  ASSERT_TRUE(Connection().ExecuteSQL("DELETE FROM T WHERE ID = 99"))
      << "a DELETE that finds no row succeeds";
  EXPECT_EQ(Connection().Status().GetRowCount(), 0);
  EXPECT_FALSE(Connection().ExecuteSQL("UPDATE NOWHERE SET A = 1"));
  EXPECT_EQ(Connection().Status().GetCode(), KyrStatusCode::Error);
  EXPECT_NE(Connection().Status().GetMessage().find("NOWHERE"), String::npos);
}

TEST_F(SqliteCursor, DescribeResultNamesTheColumnsAndNeverRunsAChange) {
  ODbRef<KyrColumns> columns =
      Connection().DescribeResult("SELECT ID, NAME FROM T WHERE ID = :x", false);
  ASSERT_TRUE(columns);
  ASSERT_EQ(columns->Count(), 3);
  EXPECT_EQ(columns->at(1)->name, "ID");
  EXPECT_EQ(columns->at(2)->name, "NAME");
  EXPECT_EQ(columns->at(1)->type, KyrDatabaseType::Integer);

  for (const bool native : {false, true}) {
    const ODbRef<KyrColumns> none = Connection().DescribeResult("DELETE FROM T", native);
    EXPECT_TRUE(!none || none->Count() == 1);
  }
  EXPECT_EQ(check.Rows("SELECT COUNT(*) FROM T"), (Table{{"3"}}));
  EXPECT_FALSE(Connection().DescribeResult("SELECT * FROM NOWHERE", false));
  EXPECT_EQ(Connection().Status().GetCode(), KyrStatusCode::Error);
}

TEST_F(SqliteCursor, ATableOpensACursorOnAllItsRowsOrNoneWithItsStatus) {
  KyrTable* table = Connection().OpenTable("T");
  ASSERT_NE(table, nullptr);
  CursorRef cursor(table->OpenCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(cursor) << table->Status().GetMessage();
  EXPECT_EQ(cursor->GetStatement(), "SELECT * FROM \"T\"") << "as translated";
  std::vector<std::int32_t> ids;
  do ids.push_back(Id(*cursor));
  while (cursor->Move(Position::Next, 1));
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3}));
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("uno"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT NAME FROM T WHERE ID = 1"), (Table{{"uno"}}));

  check.Exec("DROP TABLE T");
  EXPECT_EQ(table->OpenCursor(1, 0), nullptr);
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
}

TEST_F(SqliteCursor, ABulkInsertCursorPreparesItsInsertOnceAndRunsItPerRow) {
  CursorRef cursor(Connection().CreateCursor(1, CursorOptions(CursorOption::AppendOnly).ToBits()));
  ASSERT_TRUE(cursor->Open("T", true, KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  EXPECT_TRUE(cursor->IsBulk());
  EXPECT_EQ(cursor->GetPrivileges(), CursorPrivileges{CursorPrivilege::Insert});
  // The key that SQLite fills is not written; the driver sends the statement as translated.
  EXPECT_EQ(cursor->GetStatement(), "INSERT INTO \"T\" (\"NAME\", \"QTY\") VALUES (?, ?)");
  for (int i = 4; i <= 8; ++i) {
    ASSERT_TRUE(cursor->AppendRow());
    SetValue(cursor->GetCurrentRow(), 1, Int(i));
    SetValue(cursor->GetCurrentRow(), 2, Text("bulk " + std::to_string(i)));
    SetValue(cursor->GetCurrentRow(), 3, Int(i * 10));
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  }
  Table expected = {{"1", "one", "10"}, {"2", "two", "20"}, {"3", "three", "30"}};
  for (int i = 4; i <= 8; ++i)
    expected.push_back({std::to_string(i), "bulk " + std::to_string(i), std::to_string(i * 10)});
  EXPECT_EQ(All("T"), expected) << "every row once";
  const auto& executed = TheSqliteSource().executed;
  EXPECT_EQ(std::count(executed.begin(), executed.end(), cursor->GetStatement()), 5);

  // A row the source refuses stays pending with its values, and a retry writes it.
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(9));
  SetValue(cursor->GetCurrentRow(), 2, Text("retried"));
  TheSqliteSource().failures["INSERT"] = 1;
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(check.Rows("SELECT COUNT(*) FROM T"), (Table{{"8"}}));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT ID, NAME, QTY FROM T WHERE ID = 9"),
            (Table{{"9", "retried", "NULL"}}));

  CursorRef refused(Connection().CreateCursor(1, CursorOptions(CursorOption::AppendOnly).ToBits()));
  EXPECT_FALSE(refused->Open("NOWHERE", true, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ(refused->Status().GetCode(), KyrStatusCode::Error);
}

/// A walk of moves and edits through a keyed value set while another connection deletes rows;
/// the database judges every write.
class SqliteWalk : public SqliteTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(SqliteWalk, EditsReachExactlyTheirRows) {
  check.Exec("CREATE TABLE W (K TEXT PRIMARY KEY, V TEXT, N INTEGER);");
  std::map<std::string, std::pair<std::string, int>> expected;
  for (int i = 0; i < 30; ++i) {
    const std::string key = "k" + std::to_string(100 + i);
    check.Exec("INSERT INTO W VALUES ('" + key + "', 'v', " + std::to_string(i) + ")");
    expected[key] = {"v", i};
  }
  std::vector<std::string> order;  // the rows in the cursor's order, those gone included
  for (const auto& [key, value] : expected) order.push_back(key);
  std::set<std::string> gone;  // deleted by the other connection
  CursorRef cursor = Open("SELECT K, V, N FROM W ORDER BY K", GetParam());
  ASSERT_TRUE(dynamic_cast<OValueSet*>(cursor->GetKeySet())->isKeyable());
  std::mt19937 random(7 + GetParam());
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::string at = order[0];  // the row the cursor shows; empty when it shows none
  for (int step = 0; step < 200 && !HasFatalFailure(); ++step) {
    const std::string what = "step " + std::to_string(step);
    switch (pick(0, 6)) {
      case 0:
        cursor->Move(Position::Absolute, pick(1, static_cast<int>(order.size())));
        break;
      case 1:
        cursor->Move(Position::Next, 1);
        break;
      case 2:
        cursor->Move(Position::Prior, 1);
        break;
      case 3: {
        if (at.empty()) break;
        ASSERT_TRUE(cursor->EditRow()) << what;
        const std::string value = "e" + std::to_string(step);
        SetValue(cursor->GetCurrentRow(), 2, Text(value));
        if (gone.contains(at)) {
          // A row that a cache showed before it went is not written: nothing else is either.
          EXPECT_FALSE(cursor->UpdateRow()) << what;
          EXPECT_EQ(cursor->Status().GetSQLState(), "01000") << what;
          cursor->CancelRow();
        } else {
          ASSERT_TRUE(cursor->UpdateRow()) << what << ": " << cursor->Status().GetMessage();
          expected[at].first = value;
        }
        break;
      }
      case 4: {
        if (at.empty() || order.size() < 8) break;
        ASSERT_TRUE(cursor->DeleteRow()) << what << ": " << cursor->Status().GetMessage();
        expected.erase(at);
        order.erase(std::find(order.begin(), order.end(), at));
        ASSERT_TRUE(cursor->Move(Position::First, 0)) << what;
        break;
      }
      case 5: {
        const std::string key = "n" + std::to_string(step);
        ASSERT_TRUE(cursor->AppendRow()) << what;
        SetValue(cursor->GetCurrentRow(), 1, Text(key));
        SetValue(cursor->GetCurrentRow(), 3, Int(step));
        ASSERT_TRUE(cursor->UpdateRow()) << what << ": " << cursor->Status().GetMessage();
        expected[key] = {"NULL", step};
        order.push_back(key);  // the set lists a new row at the end
        break;
      }
      case 6: {
        // The other connection deletes a row the cursor does not stand on; the first row stays.
        if (order.size() - gone.size() < 8) break;
        const std::string& key =
            order[static_cast<std::size_t>(pick(1, static_cast<int>(order.size()) - 1))];
        if (key == at || gone.contains(key)) break;
        check.Exec("DELETE FROM W WHERE K = '" + key + "'");
        expected.erase(key);
        gone.insert(key);
        break;
      }
    }
    // The cursor shows a row of its set, or a row gone, or none.
    at.clear();
    if (cursor->GetMode() == KyrCursor::OnRow) {
      at = TextOf(cursor->GetCurrentRow(), 1);
      ASSERT_NE(std::find(order.begin(), order.end(), at), order.end()) << what << ": " << at;
      // Only a cache may show a row that it read before it went.
      if (GetParam() == 0) {
        EXPECT_FALSE(gone.contains(at)) << what << ": " << at;
      }
    }
  }
  Table rows;
  for (const auto& [key, value] : expected)
    rows.push_back({key, value.first, std::to_string(value.second)});
  EXPECT_EQ(All("W"), rows);
}

INSTANTIATE_TEST_SUITE_P(Caches, SqliteWalk, ::testing::Values(0, 3, 5, 40));

}  // namespace
}  // namespace kyr::test
