// Rows changed through cursors: the engine writes them with statements it generates, by the
// table's key; the data source's program judges.

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/bookmark_set.h"
#include "kyr/cursor/cursor.h"
#include "kyr/engine/table.h"

namespace kyr::test {
namespace {

using Editing = OdbcTest;

TEST_P(Editing, ChangesAndDeletesRowsByTheirKeys) {
  const std::string t = Name("e");
  Peer("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
  Peer("INSERT INTO " + t + " VALUES (1, 'one'), (2, 'two'), (3, 'three')");
  CursorRef cursor = Query("SELECT id, name FROM " + t + " ORDER BY id");
  ASSERT_TRUE(cursor);
  // PostgreSQL's drivers give bookmarks to ODBC 3 static cursors; SQLite's offers them but
  // cannot describe them, so its rows are found by their keys, as under ODBC 2.
  const bool byBookmark = IsPostgres() && GetParam().flavour == 3;
  EXPECT_EQ(cursor->IsCapable(KyrCursorCapability::BookmarksInUse), byBookmark);
  EXPECT_EQ(dynamic_cast<OBookmarkSet*>(cursor->GetKeySet()) != nullptr, byBookmark);
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Absolute, 2)) << cursor->Status().GetMessage();
  EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), 2);
  ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
  SetValue(cursor->GetCurrentRow(), 2, Text("zwei"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::First, 0));
  ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Last, 0));
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "three");
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Prior, 1)) << "scrolling back over the key set";
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "zwei");
  EXPECT_EQ(PeerQuery("SELECT id, name FROM " + t + " ORDER BY id"), "2|zwei\n3|three");

  // A row appended through the same cursor.
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(4));
  SetValue(cursor->GetCurrentRow(), 2, Text("vier"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT id, name FROM " + t + " ORDER BY id"), "2|zwei\n3|three\n4|vier");
  // The bookmark of a row read earlier still finds it.
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::First, 0));
  const XaqAny first = cursor->GetCurrentRow()->getValue(0);
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Last, 0));
  ASSERT_TRUE(cursor->MoveBookmark(first)) << cursor->Status().GetMessage();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "zwei");
}

INSTANTIATE_TEST_SUITE_P(Odbc, Editing, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

using BulkInsert = OdbcTest;

TEST_P(BulkInsert, AnAppendOnlyCursorRunsOnePreparedInsertPerRow) {
  const std::string t = Name("bulk");
  Peer("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
  KyrTable* table = Connection().OpenTable(t);
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  CursorRef cursor(table->OpenCursor(
      1, CursorOptions{CursorOption::AppendOnly, CursorOption::Translate}.ToBits()));
  ASSERT_TRUE(cursor) << table->Status().GetMessage();
  EXPECT_TRUE(cursor->IsBulk());
  for (int id = 1; id <= 3; ++id) {
    ASSERT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
    SetValue(cursor->GetCurrentRow(), 1, Int(id));
    SetValue(cursor->GetCurrentRow(), 2, Text("row " + std::to_string(id)));
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  }
  EXPECT_EQ(PeerQuery("SELECT id, name FROM " + t + " ORDER BY id"), "1|row 1\n2|row 2\n3|row 3");
}

INSTANTIATE_TEST_SUITE_P(Odbc, BulkInsert, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

using NullEdits = OdbcTest;

// NULL written through a cursor is stored as NULL, next to other changes of the same row, and
// an appended row's NULL is no column default.
TEST_P(NullEdits, StoreNullBesideOtherChanges) {
  const std::string t = Name("nulls");
  Peer("CREATE TABLE " + t +
       " (id INTEGER PRIMARY KEY, name VARCHAR(20) DEFAULT 'dflt', n INTEGER DEFAULT 7)");
  Peer("INSERT INTO " + t + " VALUES (1, 'one', 1), (2, 'two', 2)");
  CursorRef cursor = Query("SELECT id, name, n FROM " + t + " ORDER BY id");
  ASSERT_TRUE(cursor);
  struct Case {
    int id;
    bool append;
    XaqAny name;
    XaqAny n;
    const char* stored;
  };
  for (const Case& c : {Case{1, false, XaqAny(), XaqAny(), "1|<null>|<null>"},
                        Case{2, false, XaqAny(), Int(99), "2|<null>|99"},
                        Case{3, true, XaqAny(), Int(5), "3|<null>|5"},
                        Case{4, true, Text("four"), XaqAny(), "4|four|<null>"}}) {
    if (c.append) {
      ASSERT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
      SetValue(cursor->GetCurrentRow(), 1, Int(c.id));
    } else {
      ASSERT_TRUE(cursor->Move(KyrCursorPosition::Absolute, c.id)) << c.id;
      ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
    }
    SetValue(cursor->GetCurrentRow(), 2, c.name);
    SetValue(cursor->GetCurrentRow(), 3, c.n);
    ASSERT_TRUE(cursor->UpdateRow()) << c.stored << ": " << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Success)
        << c.stored << ": " << cursor->Status().GetSQLState() << " "
        << cursor->Status().GetMessage();
    EXPECT_EQ(PeerQuery("SELECT id, COALESCE(name, '<null>'), COALESCE(CAST(n AS VARCHAR(9)), "
                        "'<null>') FROM " +
                        t + " WHERE id = " + std::to_string(c.id)),
              c.stored);
  }
}

INSTANTIATE_TEST_SUITE_P(Odbc, NullEdits, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

using RefusedChanges = OdbcTest;

/// The sources whose ODBC 3 cursors change rows where the driver stands (SQLSetPos).
std::vector<OdbcCase> PositionedCases() {
  std::vector<OdbcCase> cases;
  for (const OdbcCase& c : PostgresCases())
    if (c.flavour == 3) cases.push_back(c);
  return cases;
}

// A positioned change that the server did not carry out fails, whatever warning the driver
// turned it into: a row that another connection deleted or changed meanwhile, and a computed
// column.
TEST_P(RefusedChanges, FailAndWriteNothing) {
  const std::string t = Name("refused");
  Peer("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20), n INTEGER)");
  Peer("INSERT INTO " + t + " VALUES (1, 'one', 1), (2, 'two', 2), (3, 'three', 3)");
  CursorRef cursor = Query("SELECT id, name, n, n * 2 AS twice FROM " + t + " ORDER BY id");
  ASSERT_TRUE(cursor);
  ASSERT_TRUE(cursor->IsCapable(KyrCursorCapability::Updatable));
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Last, 0)) << cursor->Status().GetMessage();
  struct Case {
    int id;
    std::string meanwhile;  ///< what another connection does first
    bool remove;
    std::size_t column;  ///< the column edited, when not removing
    const char* stored;
  };
  for (const Case& c :
       {Case{1, "", false, 4, "1|one|1"},
        Case{2, "DELETE FROM " + t + " WHERE id = 2", false, 2, ""},
        Case{3, "UPDATE " + t + " SET name = 'changed' WHERE id = 3", true, 0, "3|changed|3"}}) {
    if (!c.meanwhile.empty()) Peer(c.meanwhile);
    ASSERT_TRUE(cursor->Move(KyrCursorPosition::Absolute, c.id)) << c.id;
    if (!c.remove) {
      ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
      SetValue(cursor->GetCurrentRow(), c.column, c.column == 2 ? Text("new") : Int(42));
    }
    EXPECT_FALSE(c.remove ? cursor->DeleteRow() : cursor->UpdateRow()) << c.id;
    EXPECT_TRUE(cursor->Status().IsError())
        << c.id << ": " << cursor->Status().GetSQLState() << " " << cursor->Status().GetMessage();
    if (!c.remove) cursor->CancelRow();
    EXPECT_EQ(PeerQuery("SELECT id, name, n FROM " + t + " WHERE id = " + std::to_string(c.id)),
              c.stored);
  }
}

// A prepared cursor opened with other options reads its result the way those options ask.
TEST_P(RefusedChanges, APreparedCursorOpenedWithOtherOptionsFollowsThem) {
  const std::string t = Name("reopen");
  Peer("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY)");
  Peer("INSERT INTO " + t + " VALUES (1), (2)");
  CursorRef cursor(Connection().CreateCursor(1, CursorOptions{CursorOption::Translate}.ToBits()));
  ASSERT_TRUE(cursor);
  ASSERT_TRUE(cursor->Prepare("SELECT id FROM " + t + " ORDER BY id", false))
      << cursor->Status().GetMessage();
  struct Case {
    CursorOptions options;
    bool bookmarks;
  };
  for (const Case& c :
       {Case{CursorOptions{CursorOption::Translate, CursorOption::ForwardOnly}, false},
        Case{CursorOptions{CursorOption::Translate}, true}}) {
    ASSERT_TRUE(cursor->Open(KyrCursor::kKeep, c.options.ToBits()))
        << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->IsCapable(KyrCursorCapability::BookmarksInUse), c.bookmarks);
    EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), 1);
    ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
    EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Odbc, RefusedChanges, ::testing::ValuesIn(PositionedCases()), CaseName);

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

using PgColumnUse = OdbcTest;

// What a result column of a statement in the data source's own SQL may be used for is the
// driver's answer: an expression cannot be written, a table's column can.
TEST_P(PgColumnUse, IsTheDriversAnswer) {
  const std::string t = Name("use");
  Peer("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, n INTEGER)");
  Peer("INSERT INTO " + t + " VALUES (1, 1)");
  CursorRef cursor = Query("SELECT id, n, n * 2 AS twice FROM " + t, CursorOptions{});
  ASSERT_TRUE(cursor);
  const KyrColumns& columns = *cursor->GetResultColumns();
  ASSERT_EQ(columns.Count(), 4);
  EXPECT_TRUE(columns.at(2)->flags.Has(ColumnFlag::Writable));
  EXPECT_TRUE(columns.at(2)->flags.Has(ColumnFlag::Searchable));
  EXPECT_FALSE(columns.at(3)->flags.Has(ColumnFlag::Writable)) << "an expression";
}

// A money column is a currency.
TEST_P(PgColumnUse, AMoneyColumnIsACurrency) {
  const std::string t = Name("money");
  Peer("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, price MONEY)");
  CursorRef cursor = Query("SELECT id, price FROM " + t);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->GetResultColumns()->at(2)->type, KyrDatabaseType::Currency);
  EXPECT_EQ(cursor->GetResultColumns()->at(1)->type, KyrDatabaseType::Integer);
}

INSTANTIATE_TEST_SUITE_P(Odbc, PgColumnUse, ::testing::ValuesIn(PostgresCases()), CaseName);

}  // namespace
}  // namespace kyr::test
