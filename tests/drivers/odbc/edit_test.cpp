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

using EditingGone = OdbcTest;

// A write that changes nothing is a failure: a row another connection deleted, or a change to a
// column that no statement can write.
TEST_P(EditingGone, AnEditThatWritesNothingFails) {
  const std::string t = Name("gone");
  Peer("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
  Peer("INSERT INTO " + t + " VALUES (1, 'one'), (2, 'two'), (3, 'three')");
  struct Case {
    const char* what;
    const char* columns;
    std::uint16_t column;
    bool deleted;
  };
  for (const Case c : {Case{"a deleted row", "id, name", 2, true},
                       Case{"a computed column", "id, name, id + 1 AS plus", 3, false}})
    for (const std::uint16_t cache : {0, 7})
      for (const bool bookmarks : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", cache " << cache << (bookmarks ? ", bookmarks" : ", values"));
        CursorRef cursor(
            Connection().CreateCursor(1, CursorOptions{CursorOption::Translate}.ToBits()));
        ASSERT_TRUE(cursor);
        cursor->SetBookmarksAllowed(bookmarks);
        cursor->SetCacheSize(cache);
        const std::string sql = std::string("SELECT ") + c.columns + " FROM " + t + " ORDER BY id";
        ASSERT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
            << cursor->Status().GetMessage();
        ASSERT_TRUE(cursor->Move(KyrCursorPosition::Absolute, 2)) << cursor->Status().GetMessage();
        ASSERT_EQ(IntOf(cursor->GetCurrentRow(), 1), 2);
        if (c.deleted) Peer("DELETE FROM " + t + " WHERE id = 2");
        if (cursor->EditRow()) {
          SetValue(cursor->GetCurrentRow(), c.column, c.deleted ? Text("zwei") : Int(99));
          EXPECT_FALSE(cursor->UpdateRow());
          EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error)
              << cursor->Status().GetMessage();
          cursor->CancelRow();
        } else {
          EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
        }
        EXPECT_EQ(PeerQuery("SELECT id, name FROM " + t + " ORDER BY id"),
                  c.deleted ? "1|one\n3|three" : "1|one\n2|two\n3|three");
        if (c.deleted) Peer("INSERT INTO " + t + " VALUES (2, 'two')");
      }
}

INSTANTIATE_TEST_SUITE_P(Odbc, EditingGone, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kyr::test
