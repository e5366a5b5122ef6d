// Cursors over dBase tables: sequences of moves, edits and cache-size changes that must leave
// the cursor where a plain list of the rows says, and the table as a fresh connection reads it.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "file/dbase/dbase_fixture.h"
#include "kyr/platform/io/fault_injection.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;
// The statement must select ID and then NAME: Shown, Append and Rename reach them as values 1 and
// 2 of the row, while value 0 is the row's bookmark.
constexpr const char* kQuery = "SELECT ID, NAME FROM %t";

XaqAny Number(double value) {
  XaqAny any;
  any.setDouble(value);
  return any;
}

// One table is current at a time: MakeTable moves the fixture on to a new one, and Sql and Stored
// then refer to that one. A cursor opened earlier stays on the table its statement named.
class DbaseCursor : public DbaseTest {
 protected:
  /// A new table with ID 10, 20, ... and NAME r1, r2, ...; with `index`, a unique index on
  /// ID, which lets the value key set tell the rows apart. Statements name it "%t".
  void MakeTable(int rows, bool index = true) {
    // The number goes up with each call, giving t1, t2 and so on, so that a test which loops over
    // cases never finds the rows or index of the case before.
    table_ = "t" + std::to_string(++tables_);
    KyrDBFTable* table = Create(
        table_, {{"ID", KyrDatabaseType::Decimal, 8, 0}, {"NAME", KyrDatabaseType::VarChar, 8}});
    // A failed ASSERT leaves this helper only. The test itself runs on and fails at its next use
    // of the table.
    ASSERT_NE(table, nullptr);
    // Counting from 1 ties position, ID and name together: row 3 is "30|r3". The positions and
    // texts expected in the tests rest on this.
    for (int i = 1; i <= rows; ++i)
      ASSERT_TRUE(Insert(*table, {Cell::Num(10 * i), Cell::Str("r" + std::to_string(i))}));
    if (index) {
      // The index takes its name from the table, as in "t1id", so each table of a test gets an
      // index name of its own.
      ASSERT_NE(CreateIndex(*table, table_ + "id", "ID", true), nullptr);
    }
  }

  /// The statement with the table's name for "%t".
  std::string Sql(std::string text) const {
    // Each search starts again at the front of the text. This ends because a table name holds no
    // "%t" that could be found again.
    for (auto at = text.find("%t"); at != std::string::npos; at = text.find("%t"))
      text.replace(at, 2, table_);
    return text;
  }

  /// A cursor on the connection, with the cache size, the key set and the options given.
  CursorRef Cursor(const std::string& statement, std::uint16_t cache, bool bookmarks = true,
                   std::uint16_t options = 0) {
    const std::string sql = Sql(statement);
    CursorRef cursor(Connection()->CreateCursor(1, options));
    EXPECT_TRUE(cursor);
    // ASSERT cannot be used in a function that returns a value, so a missing cursor is reported by
    // the EXPECT above and handed back here before it is used.
    if (!cursor) return cursor;
    // The key set and the cache size are set before Open, so that the opening and its first read
    // already work with them.
    cursor->SetBookmarksAllowed(bookmarks);
    cursor->SetCacheSize(cache);
    // A failed open is recorded with the statement and its message, but the cursor is still
    // returned. The caller's first move then shows the consequence.
    EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << sql << ": " << cursor->Status().GetMessage();
    return cursor;
  }

  /// Runs a statement on a cursor of its own, as another user of the table does.
  void Run(const std::string& statement) {
    // The statement runs on the same connection but past the cursor under test, which takes no
    // part in the change.
    const std::string sql = Sql(statement);
    CursorRef other(Connection()->CreateCursor(1, 0));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << sql << ": " << other->Status().GetMessage();
  }

  /// The rows of t as a fresh connection reads them from the file.
  std::vector<std::string> Stored() {
    // Each call opens another connection, so the answer does not lean on what the connection under
    // test holds in memory. If the connection or table cannot be opened the list is empty, which
    // differs from the rows a test expects.
    KyrConnection* fresh = Connect(";CHARSET=ANSI");
    KyrDBFTable* table = fresh ? Open(table_, fresh) : nullptr;
    return table ? Rows(*table) : std::vector<std::string>{};
  }

  /// Appends a row with the ID and NAME through the cursor and writes it.
  static bool Append(KyrCursor& cursor, int id, const std::string& name) {
    // The values go in between AppendRow and UpdateRow, because it is the current row of the open
    // append that UpdateRow writes. False means that either the start or the write was refused;
    // the cursor's status tells more.
    if (!cursor.AppendRow()) return false;
    SetValue(cursor.GetCurrentRow(), 1, Number(id));
    SetValue(cursor.GetCurrentRow(), 2, Text(name));
    return cursor.UpdateRow();
  }

  /// Sets NAME of the current row through the cursor.
  static bool Rename(KyrCursor& cursor, const std::string& name) {
    // False can come from EditRow or from UpdateRow. Tests that expect a refusal accept it at
    // either step and look at the status for the difference.
    if (!cursor.EditRow()) return false;
    SetValue(cursor.GetCurrentRow(), 2, Text(name));
    return cursor.UpdateRow();
  }

 private:
  // Empty until the first MakeTable, which therefore has to come before Sql, Cursor, Run or
  // Stored.
  std::string table_;
  int tables_ = 0;
};

/// "ID|NAME" of the row the cursor shows, or "-" when it shows none.
std::string Shown(const KyrCursor& cursor) {
  // The mode is asked first, so a cursor without a row yields "-" and a failed comparison stays
  // readable instead of reading values from no row.
  if (cursor.GetMode() == KyrCursor::NoRow || !cursor.GetCurrentRow()) return "-";
  return std::to_string(IntOf(cursor.GetCurrentRow(), 1)) + "|" + TextOf(cursor.GetCurrentRow(), 2);
}

std::size_t CountOf(const std::vector<std::string>& rows, const std::string& row) {
  return static_cast<std::size_t>(std::count(rows.begin(), rows.end(), row));
}

// A failed move leaves the cursor on no row, and the append starts from there. Repeating UpdateRow
// afterwards must neither succeed nor put a second copy into the file.
TEST_F(DbaseCursor, AnAppendAfterAFailedMoveIsWrittenOnce) {
  struct Case {
    int rows;
    std::uint16_t cache;
    Position move;
    std::int32_t offset;
  };
  // Both ways to miss are tried with a cache and without: First in an empty table, and row 9 of 5.
  for (const Case c : {Case{0, 3, Position::First, 0}, Case{5, 3, Position::Absolute, 9},
                       Case{0, 0, Position::First, 0}, Case{5, 0, Position::Absolute, 9}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, cache " + std::to_string(c.cache));
    MakeTable(c.rows);
    CursorRef cursor = Cursor(kQuery, c.cache);
    ASSERT_FALSE(cursor->Move(c.move, c.offset));
    ASSERT_TRUE(Append(*cursor, 60, "new")) << cursor->Status().GetMessage();
    // The append is done: a second write has nothing to write.
    EXPECT_FALSE(cursor->UpdateRow());
    EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
    EXPECT_FALSE(cursor->UpdateRow());
    // The count finds a second copy of the new row. The size check below also finds an extra row
    // with other values, for instance 6 rows expected from 5.
    EXPECT_EQ(CountOf(Stored(), "60|new"), 1u);
    EXPECT_EQ(Stored().size(), static_cast<std::size_t>(c.rows) + 1);
  }
}

TEST_F(DbaseCursor, AnAppendAfterAFailedMoveRestoresNoStaleRow) {
  MakeTable(5);
  CursorRef cursor = Cursor(kQuery, 3);
  ASSERT_TRUE(cursor->Move(Position::Absolute, 2));
  // Value 0 is kept as the bookmark of row 2, to come back to it after the append.
  const XaqAny second = cursor->GetCurrentRow()->getValue(0);
  ASSERT_TRUE(cursor->EditRow());
  // Row 2 has been edited and given up just before, so it is the older row that a careless append
  // could bring back.
  cursor->CancelRow();
  ASSERT_FALSE(cursor->Move(Position::Absolute, 9));
  ASSERT_TRUE(Append(*cursor, 60, "new")) << cursor->Status().GetMessage();
  // The append succeeded, yet the cursor shows no row, as before the append. Only the bookmark
  // brings it back to row 2.
  EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
  ASSERT_TRUE(cursor->MoveBookmark(second)) << cursor->Status().GetMessage();
  EXPECT_EQ(cursor->GetCurrentPos(), 2);
  EXPECT_EQ(Shown(*cursor), "20|r2");
}

// Sorting and DISTINCT are combined with the value key set, each with a cache and without. After
// finding the last row the cursor must also be able to change and delete through such a result.
TEST_F(DbaseCursor, LastOverASortedResultWithValueKeysIsTheLastRow) {
  struct Case {
    const char* sql;
    std::uint16_t cache;
  };
  for (const Case c :
       {Case{"SELECT ID, NAME FROM %t ORDER BY ID", 7},
        Case{"SELECT ID, NAME FROM %t ORDER BY ID", 0}, Case{"SELECT DISTINCT ID, NAME FROM %t", 7},
        Case{"SELECT DISTINCT ID, NAME FROM %t", 0}}) {
    SCOPED_TRACE(std::string(c.sql) + ", cache " + std::to_string(c.cache));
    MakeTable(5);
    CursorRef cursor = Cursor(c.sql, c.cache, false);
    // The rename and the delete below need an updatable result, so this is settled first.
    ASSERT_TRUE(cursor->IsUpdateAllowed());
    ASSERT_TRUE(cursor->Move(Position::Last, 0)) << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->GetCurrentPos(), 5);
    EXPECT_EQ(Shown(*cursor), "50|r5");
    EXPECT_TRUE(Rename(*cursor, "last")) << cursor->Status().GetMessage();
    ASSERT_TRUE(cursor->Move(Position::Absolute, 3)) << cursor->Status().GetMessage();
    EXPECT_EQ(Shown(*cursor), "30|r3");
    ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
    // One of the 5 rows is gone, which leaves 4. The file must show both changes: no row 30, and
    // the new name in row 50.
    EXPECT_EQ(cursor->GetRowCount(), 4);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"10|r1", "20|r2", "40|r4", "50|last"}));
  }
}

TEST_F(DbaseCursor, AnUpdateOfARowSomeoneDeletedFails) {
  for (const bool bookmarks : {true, false})
    for (const std::uint16_t cache : {0, 3}) {
      SCOPED_TRACE((bookmarks ? "bookmarks, cache " : "values, cache ") + std::to_string(cache));
      MakeTable(5);
      CursorRef cursor = Cursor(kQuery, cache, bookmarks);
      ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
      // The cursor stands on row 3, whose ID is 30, so the row is taken away from under it.
      Run("DELETE FROM %t WHERE ID = 30");
      // With a cache the edit already finds the row gone (12); the write finds it without.
      EXPECT_FALSE(Rename(*cursor, "x"));
      // Only bookmarks together with a cache give NoData. Bookmarks without a cache, and values
      // with either cache size, give Error.
      EXPECT_EQ(cursor->Status().GetCode(),
                cache > 0 && bookmarks ? KyrStatusCode::NoData : KyrStatusCode::Error);
      // The refused rename must leave no trace: row 30 does not come back and no neighbour takes
      // the name "x".
      EXPECT_EQ(Stored(), (std::vector<std::string>{"10|r1", "20|r2", "40|r4", "50|r5"}));
    }
}

TEST_F(DbaseCursor, ARowAppendedUnderAnIndexFilterIsMetReadingOn) {
  for (const std::uint16_t cache : {0, 3}) {
    SCOPED_TRACE("cache " + std::to_string(cache));
    MakeTable(5);
    // The condition lets every row through, the later 210 as well, but it is put on the indexed
    // column so that the index can serve it.
    CursorRef cursor = Cursor("SELECT ID, NAME FROM %t WHERE ID >= 0", cache);
    ASSERT_TRUE(Append(*cursor, 210, "new")) << cursor->Status().GetMessage();
    std::vector<std::string> seen;
    // The walk starts again at the first row and goes on until a move fails. IsEOF below then
    // confirms that it stopped at the end of the rows.
    for (bool on = cursor->Move(Position::First, 0); on; on = cursor->Move(Position::Next, 1))
      seen.push_back(Shown(*cursor));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"10|r1", "20|r2", "30|r3", "40|r4", "50|r5", "210|new"}));
    EXPECT_TRUE(cursor->IsEOF());
  }
}

// Each case brings the cursor into a state, changes the cache size from `from` to `to`, and makes
// one move. The move has to work from the position carried over the change.
TEST_F(DbaseCursor, ACacheSizeChangeKeepsThePosition) {
  struct Case {
    const char* name;
    std::uint16_t from, to;
    std::function<void(KyrCursor&)> before;
    Position move;
    std::int32_t offset;
    const char* shown;
    std::int32_t position;
  };
  // An ASSERT inside a lambda leaves only the lambda, and needs it to return nothing. This holds
  // for all the steps that prepare a case.
  const auto afterLast = [](KyrCursor& c) {
    ASSERT_TRUE(c.Move(Position::Last, 0));
    ASSERT_FALSE(c.Move(Position::Next, 1));
  };
  // This relies on Open leaving the cursor on row 1, so that one step back falls off the front.
  const auto beforeFirst = [](KyrCursor& c) { ASSERT_FALSE(c.Move(Position::Prior, 1)); };
  const auto deleteFifth = [](KyrCursor& c) {
    ASSERT_TRUE(c.Move(Position::Absolute, 5));
    ASSERT_TRUE(c.DeleteRow());
  };
  const auto deleteLast = [](KyrCursor& c) {
    ASSERT_TRUE(c.Move(Position::Last, 0));
    ASSERT_TRUE(c.DeleteRow());
  };
  const auto deleteFirst = [](KyrCursor& c) { ASSERT_TRUE(c.DeleteRow()); };
  // A deleted row leaves the cursor in the gap. With row 5 gone, Next shows "60|r6", now at
  // position 5, and Prior shows "40|r4" at 4. With row 20 gone, the gap still counts as place 20:
  // Prior gives 19, and Relative -5 gives 20 - 5 = 15.
  const Case cases[] = {
      {"after deleting the first row", 7, 0, deleteFirst, Position::Next, 1, "20|r2", 1},
      {"after deleting the first row", 0, 7, deleteFirst, Position::Next, 1, "20|r2", 1},
      {"after deleting the first row", 7, 3, deleteFirst, Position::Next, 1, "20|r2", 1},
      {"after deleting the last row", 1000, 65535, deleteLast, Position::Relative, -5, "150|r15",
       15},
      {"after deleting the last row", 7, 0, deleteLast, Position::Relative, -5, "150|r15", 15},
      {"after deleting the last row", 0, 7, deleteLast, Position::Relative, -5, "150|r15", 15},
      {"after deleting the last row", 7, 3, deleteLast, Position::Prior, 1, "190|r19", 19},
      {"after the last row", 7, 0, afterLast, Position::Prior, 1, "200|r20", 20},
      {"after the last row", 0, 7, afterLast, Position::Prior, 1, "200|r20", 20},
      {"after the last row", 7, 3, afterLast, Position::Prior, 1, "200|r20", 20},
      {"before the first row", 7, 3, beforeFirst, Position::Next, 1, "10|r1", 1},
      {"before the first row", 7, 0, beforeFirst, Position::Next, 1, "10|r1", 1},
      {"before the first row", 0, 7, beforeFirst, Position::Next, 1, "10|r1", 1},
      {"after a delete", 7, 0, deleteFifth, Position::Next, 1, "60|r6", 5},
      {"after a delete", 0, 7, deleteFifth, Position::Next, 1, "60|r6", 5},
      {"after a delete", 7, 3, deleteFifth, Position::Prior, 1, "40|r4", 4},
      {"after a delete", 7, 0, deleteFifth, Position::Prior, 1, "40|r4", 4},
  };
  for (const bool bookmarks : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", cache " + std::to_string(c.from) + " to " +
                   std::to_string(c.to) + (bookmarks ? ", bookmarks" : ", values"));
      // Some cases delete a row, so every case needs its 20 rows anew.
      MakeTable(20);
      CursorRef cursor = Cursor(kQuery, c.from, bookmarks);
      c.before(*cursor);
      cursor->SetCacheSize(c.to);
      EXPECT_TRUE(cursor->Move(c.move, c.offset)) << cursor->Status().GetMessage();
      EXPECT_EQ(Shown(*cursor), c.shown);
      EXPECT_EQ(cursor->GetCurrentPos(), c.position);
    }
}

TEST_F(DbaseCursor, AnAppendIntoAnEmptyCachedWindowCanBeEdited) {
  for (const std::uint16_t cache : {3, 5, 0}) {
    SCOPED_TRACE("cache " + std::to_string(cache));
    MakeTable(0);
    CursorRef cursor = Cursor(kQuery, cache);
    // There is nothing to move over, whatever the distance. The failed move leaves the empty
    // window into which the append then goes.
    EXPECT_FALSE(cursor->Move(Position::Relative, -12));
    ASSERT_TRUE(Append(*cursor, 10, "r1")) << cursor->Status().GetMessage();
    // The append alone is not taken as showing the row; Last has to find it before it can be
    // edited.
    ASSERT_TRUE(cursor->Move(Position::Last, 0)) << cursor->Status().GetMessage();
    EXPECT_EQ(Shown(*cursor), "10|r1");
    EXPECT_TRUE(Rename(*cursor, "edited")) << cursor->Status().GetMessage();
    EXPECT_EQ(Stored(), std::vector<std::string>{"10|edited"});
  }
}

TEST_F(DbaseCursor, AnAppendBeforeTheFirstRowOfAGrownCacheIsShownWithItsValues) {
  // Two appends into an empty table, the cache grown from none to 100 between them while the
  // cursor stands before the first row; the next move must land on a real row, the one the same
  // sequence shows without a cache.
  for (const bool bookmarks : {true, false}) {
    // Declared outside the inner loop: the pass that stays at cache 0 fills it, and the pass grown
    // to 100 is compared with it. Each key set has its own expectation.
    std::vector<std::string> expected;
    for (const std::uint16_t grown : {0, 100}) {
      SCOPED_TRACE(std::string(bookmarks ? "bookmarks" : "values") + ", grown to " +
                   std::to_string(grown));
      MakeTable(0);
      CursorRef cursor = Cursor(kQuery, 0, bookmarks);
      ASSERT_TRUE(Append(*cursor, 1000, "a")) << cursor->Status().GetMessage();
      cursor->SetCacheSize(grown);
      EXPECT_FALSE(cursor->Move(Position::Prior, 1));
      ASSERT_TRUE(Append(*cursor, 1001, "b")) << cursor->Status().GetMessage();
      ASSERT_TRUE(cursor->Move(Position::Next, 1)) << cursor->Status().GetMessage();
      const std::string shown = Shown(*cursor);
      // Either row is accepted here, since the sequence without a cache decides which one is
      // right. What is ruled out is a row with values that nobody wrote.
      ASSERT_TRUE(shown == "1000|a" || shown == "1001|b") << shown;
      const XaqAny bookmark = cursor->GetCurrentRow()->getValue(0);
      std::vector<std::string> seen{shown, std::to_string(cursor->GetCurrentPos())};
      // Going to the first row before using the bookmark makes the bookmark find the row, instead
      // of the position the cursor already had.
      ASSERT_TRUE(cursor->Move(Position::First, 0)) << cursor->Status().GetMessage();
      ASSERT_TRUE(cursor->MoveBookmark(bookmark)) << cursor->Status().GetMessage();
      EXPECT_EQ(Shown(*cursor), shown);
      ASSERT_TRUE(Rename(*cursor, "edited")) << cursor->Status().GetMessage();
      // The ID is the part before the bar, "1000" of "1000|a". It tells which row must carry the
      // new name and which must be untouched.
      const std::string id = shown.substr(0, shown.find('|'));
      const std::string other = id == "1000" ? "1001|b" : "1000|a";
      std::vector<std::string> stored = Stored();
      // Both lists are sorted because the order of the two rows in the file is not the question
      // here.
      std::sort(stored.begin(), stored.end());
      std::vector<std::string> want{id + "|edited", other};
      std::sort(want.begin(), want.end());
      EXPECT_EQ(stored, want);
      ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
      EXPECT_EQ(Stored(), std::vector<std::string>{other});
      if (grown == 0) {
        expected = seen;
      } else {
        EXPECT_EQ(seen, expected);
      }
    }
  }
}

TEST_F(DbaseCursor, ACancelledLastStaysOnItsRow) {
  CancelOnProgress hook;
  // The hook is a local object of this test, so the environment must not keep the link beyond it;
  // the last line puts an empty one in its place.
  environment->progressHook = Link(&hook, &CancelOnProgress::Called);
  // From row 5, or from row 6 deleted through the cursor, which stands on row 5 then.
  for (const bool deleted : {false, true})
    for (const std::uint16_t cache : {7, 0}) {
      SCOPED_TRACE(std::string(deleted ? "after a delete, " : "") + "cache " +
                   std::to_string(cache));
      MakeTable(200);
      CursorRef cursor = Cursor(kQuery, cache);
      ASSERT_TRUE(cursor->Move(Position::Absolute, deleted ? 6 : 5));
      if (deleted) {
        ASSERT_TRUE(cursor->DeleteRow());
      }
      // The hook gets a cursor for this one move only, so the moves before and after it run
      // without being cancelled. The test needs the way to the last row to report progress at
      // least once.
      hook.cursor = cursor.get();
      EXPECT_FALSE(cursor->Move(Position::Last, 0));
      hook.cursor = nullptr;
      EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
      EXPECT_EQ(cursor->GetCurrentPos(), 5);
      EXPECT_EQ(Shown(*cursor), "50|r5");
      ASSERT_TRUE(cursor->Move(Position::Next, 1)) << cursor->Status().GetMessage();
      // Without a delete the next row is 6. With row 6 deleted the step from row 5 leads to row 7,
      // and going back from there meets row 5 again.
      EXPECT_EQ(Shown(*cursor), deleted ? "70|r7" : "60|r6");
      ASSERT_TRUE(cursor->Move(Position::Prior, 1)) << cursor->Status().GetMessage();
      EXPECT_EQ(Shown(*cursor), "50|r5");
    }
  environment->progressHook = Link();
}

TEST_F(DbaseCursor, RelativeMovesOverRowsShownDeletedLandOnTheirRow) {
  MakeTable(20);
  CursorRef cursor = Cursor(kQuery, 0, true, ToUnderlying(CursorOption::ShowDeleted));
  // Open leaves the cursor on row 1, so 5 further is row 6, and 3 more is row 9.
  ASSERT_TRUE(cursor->Move(Position::Relative, 5));
  EXPECT_EQ(Shown(*cursor), "60|r6");
  EXPECT_EQ(cursor->GetCurrentPos(), 6);
  ASSERT_TRUE(cursor->Move(Position::Relative, 3));
  EXPECT_EQ(Shown(*cursor), "90|r9");
  EXPECT_EQ(cursor->GetCurrentPos(), 9);
  ASSERT_TRUE(cursor->Move(Position::Absolute, 12));
  EXPECT_EQ(Shown(*cursor), "120|r12");
  cursor->DetermineRowCount();
  // No row was deleted, so showing deleted rows must not change the count.
  EXPECT_EQ(cursor->GetRowCount(), 20);
}

TEST_F(DbaseCursor, TheBookmarkOfARowDeletedThroughTheCursorFindsNothing) {
  for (const std::uint16_t cache : {0, 3}) {
    SCOPED_TRACE("cache " + std::to_string(cache));
    MakeTable(5);
    CursorRef cursor = Cursor(kQuery, cache);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
    // The bookmark has to be taken while the row is still there, as the delete leaves no row to
    // read it from.
    const XaqAny third = cursor->GetCurrentRow()->getValue(0);
    ASSERT_TRUE(cursor->DeleteRow());
    EXPECT_FALSE(cursor->MoveBookmark(third));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
    EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
  }
}

TEST_F(DbaseCursor, AMovePastTheEndStandsAfterTheLastRow) {
  // One table serves all the cases, because none of them writes.
  MakeTable(5);
  for (const bool bookmarks : {true, false})
    for (const auto& [move, offset] :
         {std::pair{Position::Absolute, 9}, std::pair{Position::Relative, 9}}) {
      SCOPED_TRACE(std::string(bookmarks ? "bookmarks, " : "values, ") +
                   (move == Position::Absolute ? "absolute" : "relative"));
      CursorRef cursor = Cursor(kQuery, 0, bookmarks);
      EXPECT_FALSE(cursor->Move(move, offset));
      EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
      EXPECT_TRUE(cursor->IsEOF());
      EXPECT_FALSE(cursor->IsBOF());
      // The overshoot is not kept: Absolute 9 and Relative 9 both end at 6, one past the fifth
      // row, so a single Prior comes back to row 5.
      EXPECT_EQ(cursor->GetCurrentPos(), 6);
      ASSERT_TRUE(cursor->Move(Position::Prior, 1)) << cursor->Status().GetMessage();
      EXPECT_EQ(Shown(*cursor), "50|r5");
      EXPECT_EQ(cursor->GetCurrentPos(), 5);
    }
}

TEST_F(DbaseCursor, EveryMoveThatFindsNoRowLeavesNoData) {
  using Moves = std::vector<std::pair<Position, std::int32_t>>;
  struct Case {
    int rows;
    Moves setup;  // moves that must succeed
    Moves failing;
  };
  // The second failing move starts where the first one left the cursor, already off the rows, and
  // must report NoData again instead of an older status. The last case has no rows, so both
  // directions fail.
  const Case cases[] = {
      {3, {}, {{Position::Prior, 1}, {Position::Prior, 1}}},
      {3, {{Position::Last, 0}}, {{Position::Next, 1}, {Position::Next, 1}}},
      {3, {{Position::Last, 0}}, {{Position::Next, 1}, {Position::Relative, 2}}},
      {3, {}, {{Position::Prior, 1}, {Position::Relative, -2}}},
      {0, {}, {{Position::Next, 1}, {Position::Prior, 1}}},
  };
  // For a table of 3 rows these are no cache, one smaller than the table, one that just holds it,
  // and one with room to spare.
  for (const std::uint16_t cache : {0, 2, 3, 50}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.rows) + " rows, cache " + std::to_string(cache));
      MakeTable(c.rows);
      CursorRef cursor = Cursor(kQuery, cache);
      for (const auto& [move, offset] : c.setup) ASSERT_TRUE(cursor->Move(move, offset));
      for (const auto& [move, offset] : c.failing) {
        EXPECT_FALSE(cursor->Move(move, offset));
        EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData)
            << static_cast<int>(move) << " " << offset;
      }
    }
  }
}

TEST_F(DbaseCursor, ACacheDiffersOnlyWhereTheGuideSays) {
  for (const std::uint16_t cache : {0, 7}) {
    SCOPED_TRACE("cache " + std::to_string(cache));
    const bool cached = cache > 0;
    MakeTable(5);
    CursorRef cursor = Cursor(kQuery, cache);
    // Used twice, because the moves in between leave the cursor in different places with a cache
    // and without; the append needs the same start in both.
    const auto standAfterLast = [&] {
      ASSERT_TRUE(cursor->Move(Position::Last, 0));
      ASSERT_FALSE(cursor->Move(Position::Next, 1));
    };
    standAfterLast();
    // Refresh after the last row finds none; without a cache the position is lost.
    EXPECT_FALSE(cursor->Refresh());
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
    EXPECT_EQ(cursor->IsEOF(), cached);
    EXPECT_EQ(cursor->GetCurrentPos(), cached ? 6 : KyrCursor::kUnknownPosition);
    // A far move past the end: with a cache both ends, without one after the last row.
    EXPECT_FALSE(cursor->Move(Position::Absolute, 9));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
    EXPECT_EQ(cursor->IsBOF(), cached);
    EXPECT_TRUE(cursor->IsEOF());
    EXPECT_EQ(cursor->GetCurrentPos(), cached ? KyrCursor::kUnknownPosition : 6);
    // An append after the last row: the cursor stands on the new row's place without showing
    // it, with a cache or without.
    standAfterLast();
    ASSERT_TRUE(Append(*cursor, 60, "r6")) << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
    EXPECT_FALSE(cursor->IsEOF());
    EXPECT_EQ(cursor->GetCurrentPos(), 6);
    // Stepping back from place 6 reaches row 5, which shows that the cursor counts as standing on
    // the new row and not behind it.
    ASSERT_TRUE(cursor->Move(Position::Prior, 1));
    EXPECT_EQ(Shown(*cursor), "50|r5");
    ASSERT_TRUE(cursor->Move(Position::Last, 0));
    EXPECT_EQ(Shown(*cursor), "60|r6");
    EXPECT_EQ(cursor->GetCurrentPos(), 6);
  }
}

TEST_F(DbaseCursor, AnOpenWhoseReadFailsShowsNoInventedRow) {
  // Counts the opens that failed, so that the test cannot pass without a fault ever having hit
  // one.
  int failed = 0;
  for (const bool bookmarks : {true, false})
    for (const std::uint16_t cache : {0, 7})
      for (const char* query : {kQuery, "SELECT ID, NAME FROM %t ORDER BY ID"})
        for (std::uint64_t nth = 1; nth <= 12; ++nth) {
          SCOPED_TRACE(std::string(query) + ", cache " + std::to_string(cache) + ", read " +
                       std::to_string(nth) + (bookmarks ? "" : ", values"));
          MakeTable(3);
          // The name is filled in after MakeTable, since each round has a new table.
          const std::string sql = Sql(query);
          // A connection of its own, which reads the table's file afresh.
          KyrConnection* fresh = Connect(";CHARSET=ANSI");
          ASSERT_NE(fresh, nullptr);
          CursorRef cursor(fresh->CreateCursor(1, 0));
          ASSERT_TRUE(cursor);
          cursor->SetBookmarksAllowed(bookmarks);
          cursor->SetCacheSize(cache);
          bool opened = false;
          {
            // The fault covers the open alone. It ends with this block, so the moves below read
            // the file undisturbed.
            sys::ScopedFaults faults({sys::SystemCall::Read, nth});
            opened = cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
          }
          // Two outcomes are allowed: the open fails with an error and shows no row, or it
          // succeeds and all three rows follow. An open that needs fewer than `nth` reads simply
          // succeeds.
          if (!opened) {
            EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
            EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
            ++failed;
            continue;
          }
          EXPECT_FALSE(cursor->Status().IsError()) << cursor->Status().GetMessage();
          std::vector<std::string> seen;
          // The open may already show the first row. It is taken up here, because the loop begins
          // with a move to the next one.
          if (cursor->GetMode() != KyrCursor::NoRow) seen.push_back(Shown(*cursor));
          while (cursor->Move(Position::Next, 1)) seen.push_back(Shown(*cursor));
          EXPECT_EQ(seen, (std::vector<std::string>{"10|r1", "20|r2", "30|r3"}));
        }
  EXPECT_GT(failed, 0) << "no read of an open was struck";
}

TEST_F(DbaseCursor, ACancelFromAnotherThreadEitherStopsTheMoveOrComesTooLate) {
  // A cancel after a delay from 0 to 40 ms: before the move ends it stops it, later it finds
  // nothing to stop; the move answers for where the cursor stands either way.
  MakeTable(20000);
  for (const bool bookmarks : {true, false})
    for (const std::uint16_t cache : {0, 7})
      for (int delay = 0; delay <= 40000; delay += 1000) {
        SCOPED_TRACE("cache " + std::to_string(cache) + ", delay " + std::to_string(delay) +
                     (bookmarks ? " us" : " us, values"));
        CursorRef cursor = Cursor(kQuery, cache, bookmarks);
        // A known row to start from, so that a cancelled move can be checked against it.
        ASSERT_TRUE(cursor->Move(Position::Absolute, 5));
        // The thread uses the cursor and the delay by reference, so it is joined before either
        // goes out of scope and before the cursor is looked at.
        std::thread canceller([&] {
          std::this_thread::sleep_for(std::chrono::microseconds(delay));
          cursor->Cancel();
        });
        const bool moved = cursor->Move(Position::Last, 0);
        canceller.join();
        // A completed move must show the real last row, ID 10 * 20000, however close the cancel
        // came.
        if (moved) {
          EXPECT_EQ(Shown(*cursor), "200000|r20000");
          continue;
        }
        // With no fault set, the cancel is the only accepted reason for a failed move.
        EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled)
            << cursor->Status().GetMessage();
        EXPECT_EQ(cursor->GetCurrentPos(), 5);
        EXPECT_EQ(Shown(*cursor), "50|r5");
        // The cancel must not reach into later moves: the next one works and goes on from row 5.
        ASSERT_TRUE(cursor->Move(Position::Next, 1)) << cursor->Status().GetMessage();
        EXPECT_EQ(Shown(*cursor), "60|r6");
      }
}

}  // namespace
}  // namespace kyr::test
