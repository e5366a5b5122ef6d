// How the Adabas D cursor describes its results: from what the stand-in client answers for each
// result column and from the statement's own table, judged by the table that psql made.
#include <gtest/gtest.h>

#include "drivers/adabas/adabas_fixture.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"

namespace kyr::test {
namespace {

class AdabasCursor : public AdabasTest {
 protected:
  /// A cursor with the statement parsed, as the engine's queries have it.
  CursorRef Parsed(const std::string& sql) {
    CursorRef cursor(Connection().CreateCursor(1, 0x08));
    EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << sql << ": " << cursor->Status().GetMessage();
    return cursor;
  }
};

TEST_F(AdabasCursor, DescribesEachResultColumnAsTheClientAndItsTableSay) {
  Connection();  // makes the server's stamp function
  Peer(
      "CREATE TABLE t (id serial, code integer NOT NULL, big text, pay money, note "
      "varchar(10), stamp bytea DEFAULT \"domain\".stamp()); CREATE VIEW w AS SELECT code FROM t; "
      "INSERT INTO t (code) VALUES (1)");
  struct Case {
    const char* sql;
    const char* column;
    KyrDatabaseType type;
    ColumnFlags set;
    ColumnFlags clear;
  };
  const ColumnFlags searchable{ColumnFlag::Searchable, ColumnFlag::LikeSearchable};
  const Case cases[] = {
      {"SELECT ID FROM T", "ID", KyrDatabaseType::Integer, ColumnFlag::AutoIncrement,
       ColumnFlag::Writable},
      {"SELECT CODE FROM T", "CODE", KyrDatabaseType::Integer,
       ColumnFlags{ColumnFlag::Writable, ColumnFlag::Searchable, ColumnFlag::LikeSearchable},
       ColumnFlag::Nullable},
      {"SELECT NOTE FROM T", "NOTE", KyrDatabaseType::VarChar,
       ColumnFlags{ColumnFlag::Writable, ColumnFlag::Nullable}, ColumnFlag::AutoIncrement},
      {"SELECT BIG FROM T", "BIG", KyrDatabaseType::LongVarChar, ColumnFlag::Writable, searchable},
      {"SELECT PAY FROM T", "PAY", KyrDatabaseType::Currency, ColumnFlag::Writable, {}},
      {"SELECT CODE + 1 AS CALC FROM T", "CALC", KyrDatabaseType::Integer, ColumnFlag::Nullable,
       ColumnFlag::Writable},
      // Joined to no row, a column kept free of NULLs in its table is NULL.
      {"SELECT U.CODE FROM T LEFT OUTER JOIN T U ON T.ID = U.CODE",
       "CODE",
       KyrDatabaseType::Integer,
       ColumnFlag::Nullable,
       {}},
      {"SELECT CODE FROM W", "CODE", KyrDatabaseType::Integer, {}, ColumnFlag::Writable},
      // The stamp is found by the column's own name in its own table, not by its alias.
      {"SELECT STAMP AS K FROM T", "K", KyrDatabaseType::Char, ColumnFlag::AutoIncrement,
       ColumnFlag::Writable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    CursorRef cursor = Parsed(c.sql);
    ASSERT_TRUE(cursor && cursor->GetResultColumns());
    const KyrColumn* column = cursor->GetResultColumns()->Find(c.column);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->type, c.type);
    for (const ColumnFlag flag :
         {ColumnFlag::Nullable, ColumnFlag::Writable, ColumnFlag::Searchable,
          ColumnFlag::LikeSearchable, ColumnFlag::AutoIncrement}) {
      if (c.set.Has(flag)) {
        EXPECT_TRUE(column->flags.Has(flag)) << static_cast<int>(flag);
      }
      if (c.clear.Has(flag)) {
        EXPECT_FALSE(column->flags.Has(flag)) << static_cast<int>(flag);
      }
    }
  }
  EXPECT_EQ(Parsed("SELECT STAMP AS K FROM T")->GetResultColumns()->Find("K")->defaultValue,
            "DEFAULT STAMP");
}

TEST_F(AdabasCursor, ALimitBeyondTheServersGivesWayToTheServersLimit) {
  Peer("CREATE TABLE r AS SELECT generate_series(1, 12) AS id");
  // The stand-in's server sends at most 32767 bytes of a value and 100000 rows.
  struct Case {
    std::int32_t length, rows;  // wanted
    std::int32_t lengthInForce, rowsInForce;
    std::size_t read;
  };
  for (const Case& c : {Case{100000, 5, 32767, 5, 5}, Case{2000, 200000, 2000, 100000, 12},
                        Case{40000, 10, 32767, 10, 10}}) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, " + std::to_string(c.rows) + " rows");
    CursorRef cursor(Connection().CreateCursor(1, 0));
    cursor->SetMaxFieldLength(c.length);
    cursor->SetMaxRows(c.rows);
    ASSERT_TRUE(cursor->Open("SELECT ID FROM R", false, KyrCursor::kKeep, KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->GetMaxFieldLength(), c.lengthInForce);
    EXPECT_EQ(cursor->GetMaxRows(), c.rowsInForce);
    std::size_t read = 0;
    for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1)) ++read;
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(AdabasCursor, TheStandInClientWarnsOfAFractionAnIntegerReadDrops) {
  Open();  // makes the user with its password
  struct Case {
    const char* sql;
    int rc;
    const char* state;
    std::int32_t value;
  };
  for (const Case& c : {Case{"SELECT 2.75", 1, "01S07", 2}, Case{"SELECT 2.0", 0, "", 2},
                        Case{"SELECT -7", 0, "", -7}}) {
    SCOPED_TRACE(c.sql);
    const ClientRead read = ReadIntegerThroughClient(User(), "secret", c.sql);
    EXPECT_EQ(read.rc, c.rc);
    EXPECT_EQ(read.state, c.state);
    EXPECT_EQ(read.value, c.value);
  }
}

TEST_F(AdabasCursor, EachOpenRunsTheStatementPreparedLastWithItsOwnParameters) {
  Peer("CREATE TABLE s (id integer, v integer); INSERT INTO s VALUES (1, 10), (2, 20), (3, 30)");
  const char* one = "SELECT ID FROM S WHERE V > ? ORDER BY ID";
  const char* two = "SELECT V, ID FROM S WHERE ID < ? AND V > ? ORDER BY ID";
  auto set = [](KyrCursor& cursor, const std::vector<std::int32_t>& values) {
    ASSERT_TRUE(cursor.GetParameterRow());
    ASSERT_EQ(cursor.GetParameterRow()->size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i)
      AssignValue(*(*cursor.GetParameterRow())[i + 1], Int(values[i]));
  };
  auto rows = [](KyrCursor& cursor) {
    std::vector<std::string> read;
    EXPECT_TRUE(cursor.Open(KyrCursor::kKeep, KyrCursor::kKeep)) << cursor.Status().GetMessage();
    const std::size_t columns = cursor.GetResultColumns()->Count();
    for (; cursor.IsOpenBitSet() && !cursor.IsEOF(); cursor.Move(KyrCursorPosition::Next, 1)) {
      std::string line;
      for (std::size_t i = 1; i < columns; ++i)
        line += (i > 1 ? "|" : "") +
                Show(cursor.GetCurrentRow()->getValue(static_cast<std::uint16_t>(i)));
      read.push_back(line);
    }
    return read;
  };
  using Lines = std::vector<std::string>;
  {
    CursorRef cursor(Connection().CreateCursor(1, 0x08));
    ASSERT_TRUE(cursor->Prepare(one, false));
    ASSERT_TRUE(cursor->Prepare(two, false)) << cursor->Status().GetMessage();
    set(*cursor, {3, 10});
    EXPECT_EQ(rows(*cursor), (Lines{"20|2"}));
  }
  {
    // Opened again, closed or not, with new values.
    CursorRef cursor(Connection().CreateCursor(1, 0x08));
    ASSERT_TRUE(cursor->Prepare(one, false));
    set(*cursor, {15});
    EXPECT_EQ(rows(*cursor), (Lines{"2", "3"}));
    set(*cursor, {25});
    EXPECT_EQ(rows(*cursor), (Lines{"3"}));
    set(*cursor, {5});
    EXPECT_EQ(rows(*cursor), (Lines{"1", "2", "3"}));
    // Closing ends the preparation: nothing is left to open.
    cursor->Close();
    EXPECT_FALSE(cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    // A second statement after the first one ran, with another number of markers and columns.
    ASSERT_TRUE(cursor->Prepare(two, false)) << cursor->Status().GetMessage();
    set(*cursor, {4, 15});
    EXPECT_EQ(rows(*cursor), (Lines{"20|2", "30|3"}));
  }
  {
    // A statement that the server refuses leaves nothing of the one prepared before.
    CursorRef cursor(Connection().CreateCursor(1, 0x08));
    ASSERT_TRUE(cursor->Prepare(one, false));
    set(*cursor, {15});
    EXPECT_EQ(rows(*cursor), (Lines{"2", "3"}));
    cursor->Close();
    const bool prepared = cursor->Prepare("SELECT NOPE FROM S", false);
    EXPECT_FALSE(prepared && cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    // Nor does a refused statement stand in the way of the next one.
    ASSERT_TRUE(cursor->Prepare(two, false)) << cursor->Status().GetMessage();
    set(*cursor, {3, 10});
    EXPECT_EQ(rows(*cursor), (Lines{"20|2"}));
  }
  {
    CursorRef cursor(Connection().CreateCursor(1, 0x08));
    ASSERT_TRUE(
        cursor->Open("SELECT ID FROM S WHERE ID = 1", false, KyrCursor::kKeep, KyrCursor::kKeep));
    cursor->Close();
    ASSERT_TRUE(
        cursor->Open("SELECT V, ID FROM S WHERE ID = 3", false, KyrCursor::kKeep, KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->GetResultColumns()->Count(), 3U);
    EXPECT_EQ(Show(cursor->GetCurrentRow()->getValue(1)), "30");
  }
}

}  // namespace
}  // namespace kyr::test
