/*
 * Checks cursor movement by comparing it with a plain vector of the ids a query should return. The
 * fixture writes a shuffled text table and keeps the order it wrote, from which the expected rows
 * are worked out in file order or sorted. A walker pairs an open cursor with that vector and a
 * position, makes one random move at a time, and requires cursor and vector to agree on both
 * success and row. Two walkers take turns, so state leaking from one cursor to another would show
 * up as a wrong row. The remaining tests cover growing results, bookmarks outside a result and
 * repeated execution.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "file/memory_driver.h"
#include "file/text_fixture.h"
#include "kyr/platform/component/exception.h"

namespace kyr::test {
namespace {

// Reads value 1, the first selected column, since value 0 of a row holds its bookmark. Queries
// used with this must therefore select the number to compare first, and the cursor must stand on a
// row.
int Id(const KyrCursor& cursor) {
  return static_cast<int>(cursor.GetCurrentRow()->getValue(1).getDouble());
}

/// A table of 60 rows in a shuffled order, and results whose rows a plain vector predicts.
class FileCursorMove : public TextTest {
 protected:
  FileCursorMove() {
    std::vector<int> ids(60);
    std::iota(ids.begin(), ids.end(), 1);
    // The seed fixes the generator, but the permutation std::shuffle makes from it depends on the
    // standard library, so tests must take the order from fileOrder and not hard-code it.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(17));
    std::string file = "id;v\n";
    for (const int id : ids) {
      // v depends only on id % 7, so several ids share a letter: 3, 10 and 17 all get 'd'. Sorting
      // by v alone would leave ties.
      file += std::to_string(id) + ";" + static_cast<char>('a' + id % 7) + "\n";
      fileOrder.push_back(id);
    }
    Write("t.txt", file);
    Connection(";HDR=1");
  }

  /// What a result holds, in order.
  std::vector<int> Expected(bool sorted) const {
    std::vector<int> ids;
    for (const int id : fileOrder)
      if (id % 3 != 0) ids.push_back(id);
    if (sorted)
      std::sort(ids.begin(), ids.end(), [](int a, int b) {
        // A larger remainder means a later letter, so it comes first; equal letters fall back to
        // ascending id. The sorted result starts 13, 20, 34, 41, 55, all with remainder 6, because
        // 6, 27 and 48 are multiples of 3 and were dropped.
        return a % 7 != b % 7 ? a % 7 > b % 7 : a < b;  // v DESC, id
      });
    return ids;
  }

  std::vector<int> fileOrder;
};

/// One cursor and the position a plain vector predicts for it.
struct Walker {
  HeldCursor cursor;
  std::vector<int> rows;
  int position = 0;  // the cursor stands on the first row after opening
  // Bookmark values read from rows already visited, each with the zero-based position it must lead
  // back to.
  std::vector<std::pair<XaqAny, int>> bookmarks;

  // Makes one random move and checks it. The ASSERT macros need a void function and leave only
  // this one when they fail, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test.
  void Step(std::mt19937& random) {
    const int n = static_cast<int>(rows.size());
    int target = position;
    bool moved = false;
    switch (random() % 7) {
      case 0:
        moved = cursor->Move(KyrCursorPosition::Next, 1);
        target = position + 1;
        break;
      case 1:
        moved = cursor->Move(KyrCursorPosition::Prior, 1);
        target = position - 1;
        break;
      case 2:
        moved = cursor->Move(KyrCursorPosition::First, 0);
        target = 0;
        break;
      case 3:
        moved = cursor->Move(KyrCursorPosition::Last, 0);
        target = n - 1;
        break;
      case 4: {
        // Offsets run from -4 to 4. Zero is a valid move that must succeed and stay on the same
        // row.
        const int offset = static_cast<int>(random() % 9) - 4;
        moved = cursor->Move(KyrCursorPosition::Relative, offset);
        target = position + offset;
        break;
      }
      case 5: {
        // Absolute rows count from 1, while position counts from 0. With 40 rows this draws 1 to
        // 42, so 41 and 42 give targets 40 and 41 and must miss.
        const int row = static_cast<int>(random() % (n + 2)) + 1;
        moved = cursor->Move(KyrCursorPosition::Absolute, row);
        target = row - 1;
        break;
      }
      default:
        // Until a first bookmark has been saved there is nothing to jump to, and the step ends
        // without moving.
        if (bookmarks.empty()) return;
        const auto& [bookmark, index] = bookmarks[random() % bookmarks.size()];
        moved = cursor->MoveBookmark(bookmark);
        target = index;
        break;
    }
    const bool onRow = target >= 0 && target < n;
    // Wrong in either direction fails: a move that misses an existing row, or one that claims
    // success before the first or after the last row.
    ASSERT_EQ(moved, onRow) << "to " << target << " of " << n << ": "
                            << cursor->Status().GetMessage();
    if (!onRow) {
      // Back onto a row, so that the next relative move starts from a known place.
      ASSERT_TRUE(cursor->Move(KyrCursorPosition::First, 0));
      position = 0;
      return;
    }
    position = target;
    ASSERT_EQ(Id(*cursor), rows[position]);
    // About one successful step in four saves a bookmark. The same row may be saved repeatedly,
    // which does no harm as both entries name the same position.
    if (random() % 4 == 0) bookmarks.emplace_back(cursor->GetCurrentRow()->getValue(0), position);
  }
};

TEST_F(FileCursorMove, RandomMovesAndBookmarksMatchAPlainVector) {
  // Runs both row orders with cache sizes 0 and 8. The WHERE clause excludes the multiples of 3
  // from 3 to 60 one by one, the pair id < 9 OR id > 9 standing for 9, which leaves the same 40
  // rows as Expected.
  for (const bool sorted : {false, true}) {
    for (const std::uint16_t cache : {std::uint16_t{0}, std::uint16_t{8}}) {
      const std::string sql = std::string(
                                  "SELECT id, v FROM t WHERE id <> 3 AND id <> 6 AND "
                                  "(id < 9 OR id > 9) AND id <> 12 AND id <> 15 AND "
                                  "id <> 18 AND id <> 21 AND id <> 24 AND id <> 27 AND "
                                  "id <> 30 AND id <> 33 AND id <> 36 AND id <> 39 AND "
                                  "id <> 42 AND id <> 45 AND id <> 48 AND id <> 51 AND "
                                  "id <> 54 AND id <> 57 AND id <> 60") +
                              (sorted ? " ORDER BY v DESC, id" : "");
      // Two cursors on one table, moved in turns: each keeps its own place.
      Walker a{Cursor(sql, true, cache), Expected(sorted), 0, {}};
      Walker b{Cursor(sql, true, cache), Expected(sorted), 0, {}};
      ASSERT_TRUE(a.cursor->IsOpenBitSet() && b.cursor->IsOpenBitSet());
      ASSERT_EQ(Id(*a.cursor), a.rows[0]);
      // The seeds are 0, 8, 10 and 18, so each combination walks its own repeatable path. Both
      // walkers draw from this one generator and thus make different moves.
      std::mt19937 random(sorted * 10 + cache);
      for (int step = 0; step < 400; ++step) {
        ASSERT_NO_FATAL_FAILURE(a.Step(random)) << "sorted " << sorted << " cache " << cache;
        ASSERT_NO_FATAL_FAILURE(b.Step(random)) << "sorted " << sorted << " cache " << cache;
      }
    }
  }
}

TEST_F(FileCursorMove, RandomMovesOverTheCandidatesOfAnIndexMatchAPlainVector) {
  // A table whose indexed first column holds 3 on every other record: the index answers
  // "k = 3", and the rows of the growing result come from its candidates, in file order.
  MemoryTables().clear();
  AddMemoryDriver(*environment);
  Write("t.mem", "");
  MemoryTable& table = MemoryTables()["t"];
  table.columns = {{"k", KyrDatabaseType::Double}, {"n", KyrDatabaseType::Double}};
  table.indexed = true;
  std::vector<int> numbers(80);
  std::iota(numbers.begin(), numbers.end(), 1);
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(5));
  std::vector<int> expected;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    MemoryRecord record;
    record.values.resize(2);
    // Even indexes get the key 3, and odd ones get 101 to 179, which never equals 3. The index
    // thus has 40 candidates among 80 records.
    record.values[0].setDouble(i % 2 == 0 ? 3 : 100.0 + static_cast<double>(i));
    record.values[1].setDouble(numbers[i]);
    table.records.push_back(record);
    // Mirrors the query: the key must match, and the n <> conditions remove the multiples of 5 up
    // to 80. Appending in record order gives the expected file order.
    if (i % 2 == 0 && numbers[i] % 5 != 0) expected.push_back(numbers[i]);
  }
  KyrConnection* memory = environment->OpenConnection("TYP=MEMFILE;DSN=" + folder.Path());
  ASSERT_TRUE(memory);
  const std::string sql =
      "SELECT n, k FROM t WHERE k = ? AND n <> 5 AND n <> 10 AND n <> 15 AND n <> 20 AND "
      "n <> 25 AND n <> 30 AND n <> 35 AND n <> 40 AND n <> 45 AND n <> 50 AND n <> 55 AND "
      "n <> 60 AND n <> 65 AND n <> 70 AND n <> 75 AND n <> 80";
  for (const std::uint16_t cache : {std::uint16_t{0}, std::uint16_t{8}}) {
    // Reset for each cache size, so that the count checked below covers just the two openings of
    // this round.
    table.indexWalks = 0;
    std::vector<Walker> walkers;
    for (int i = 0; i < 2; ++i) {
      HeldCursor cursor(memory->CreateCursor(1, 0));
      ASSERT_TRUE(cursor);
      cursor->SetCacheSize(cache);
      ASSERT_TRUE(cursor->Prepare(sql, false)) << cursor->Status().GetMessage();
      XaqAny three;
      three.setDouble(3);
      AssignValue(*(*cursor->GetParameterRow())[1], three);
      ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
      // The cursor is moved into the walker, while expected is copied because the second walker
      // needs it too. The walkers live inside the loop body, so their cursors are gone before the
      // connection is closed.
      walkers.push_back(Walker{std::move(cursor), expected, 0, {}});
      ASSERT_EQ(Id(*walkers.back().cursor), expected[0]);
    }
    EXPECT_EQ(table.indexWalks, 2) << "each execution asks the index once";
    std::mt19937 random(cache + 1);
    for (int step = 0; step < 400; ++step)
      for (Walker& walker : walkers) ASSERT_NO_FATAL_FAILURE(walker.Step(random)) << cache;
  }
  memory->Close();
}

// After opening, the row count is not yet final, so moving to the last row has to find the
// remaining matches first. Ten ids exceed 50, and the last is whichever was written last, not
// necessarily 60.
TEST_F(FileCursorMove, ALastMoveOnAGrowingResultFindsTheRest) {
  HeldCursor cursor = Cursor("SELECT id FROM t WHERE id > 50");
  ASSERT_TRUE(cursor->IsOpenBitSet());
  EXPECT_FALSE(cursor->IsRowCountFinal());
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Last, 0));
  std::vector<int> wanted;
  for (const int id : fileOrder)
    if (id > 50) wanted.push_back(id);
  EXPECT_EQ(Id(*cursor), wanted.back());
  cursor->DetermineRowCount();
  EXPECT_EQ(cursor->GetRowCount(), static_cast<std::int32_t>(wanted.size()));
}

TEST_F(FileCursorMove, ABookmarkBeyondACompleteResultFindsNothing) {
  HeldCursor cursor = Cursor("SELECT id FROM t WHERE id <= 4 ORDER BY id");
  ASSERT_TRUE(cursor->IsOpenBitSet());
  cursor->DetermineRowCount();
  EXPECT_EQ(cursor->GetRowCount(), 4);
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Absolute, 5));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
  XaqAny beyond;
  // An integer is an acceptable bookmark type, but 9 lies past the four rows, so the move returns
  // false and must not alter the row count.
  beyond.setINT32(9);
  EXPECT_FALSE(cursor->MoveBookmark(beyond));
  cursor->DetermineRowCount();
  EXPECT_EQ(cursor->GetRowCount(), 4);
  XaqAny text;
  // A string is the wrong type for a bookmark and throws instead of returning false, even though
  // its text reads as a number.
  text.setString(u"1");
  EXPECT_THROW(cursor->MoveBookmark(text), IllegalArgumentException);
}

TEST_F(FileCursorMove, APreparedQueryRunAgainMatchesAFreshOne) {
  HeldCursor prepared = Cursor("", false);
  ASSERT_TRUE(prepared->Prepare("SELECT id FROM t WHERE id > ? ORDER BY id DESC", false));
  // The limits give 10, 50, 2 and 0 rows in turn. Growing, shrinking and empty results after one
  // another would expose rows or a position kept from the previous execution.
  for (const int limit : {50, 10, 58, 70}) {
    XaqAny value;
    value.setINT32(limit);
    AssignValue(*(*prepared->GetParameterRow())[1], value);
    prepared->Open();
    Rows again;
    // For limit 70 there is no row to read, so the condition is tested before the first access and
    // again stays empty.
    for (; prepared->IsOpenBitSet() && !prepared->IsEOF();
         prepared->Move(KyrCursorPosition::Next, 1))
      again.push_back(TextsOf(*prepared->GetCurrentRow()));
    EXPECT_EQ(again,
              Query("SELECT id FROM t WHERE id > " + std::to_string(limit) + " ORDER BY id DESC"))
        << limit;
  }
}

}  // namespace
}  // namespace kyr::test
