#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "kyr/engine/environment.h"
#include "support/sqlite_driver.h"
#include "support/temp_dir.h"

namespace kyr::test {

using Table = std::vector<std::vector<std::string>>;

/// A connection of the SQLite test driver on a fresh database, and a second plain connection to
/// it that judges what the engine wrote.
class SqliteTest : public ::testing::Test {
 protected:
  SqliteTest() : path(folder / "test.db"), check(path) {
    TheSqliteSource() = {};
    AddSqliteDriver(*environment);
  }
  ~SqliteTest() override {
    if (connection) connection->Close();
  }

  /// The engine's connection, opened on first use (after the test made its tables).
  KyrConnection& Connection() {
    if (!connection) {
      connection = environment->OpenConnection("TYP=SQLITE;DSN=" + path);
      if (!connection) ADD_FAILURE() << environment->Status().GetMessage();
    }
    return *connection;
  }

  /// A cursor on a statement, which the engine translates (so that it knows its tables).
  CursorRef Open(const std::string& sql, std::uint16_t cacheSize = 0,
                 CursorOptions options = CursorOption::Translate) {
    CursorRef cursor(Connection().CreateCursor(1, options.ToBits()));
    EXPECT_TRUE(cursor);
    if (!cursor) return cursor;
    cursor->SetCacheSize(cacheSize);
    EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << sql << ": " << cursor->Status().GetMessage();
    return cursor;
  }

  /// The integer in column 1 of the cursor's current row.
  static std::int32_t Id(const KyrCursor& cursor) { return IntOf(cursor.GetCurrentRow(), 1); }

  /// Every row of a table, ordered by its first columns.
  Table All(const std::string& table, const std::string& order = "1") {
    return check.Rows("SELECT * FROM " + table + " ORDER BY " + order);
  }

  KyrEnvironmentRef environment;
  TempDir folder;
  std::string path;
  SqliteCheck check;
  KyrConnection* connection = nullptr;
};

}  // namespace kyr::test
