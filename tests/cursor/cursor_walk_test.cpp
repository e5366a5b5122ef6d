// Seeded random walks: moves, bookmarks, edits, cache-size changes and rows deleted by someone
// else on a cursor, judged by a plain vector of the rows that should be there and by the test
// source's own rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "cursor/cursor_fixture.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

constexpr int kRows = 25;
constexpr std::uint16_t kCacheSizes[] = {0, 3, 10, 60};

/// Where the cursor should stand. The rows are those the key set lists, in its order; a row
/// deleted by someone else keeps its place: a cursor without a cache passes over it, one with
/// a cache may stop on it.
struct Model {
  std::vector<std::int32_t> ids;
  std::map<std::int32_t, std::string> names;
  /// Rows deleted behind the cursor's back.
  std::set<std::int32_t> gone;
  /// Whether the cursor has a row cache now.
  bool cached = false;
  /// -1 before the first row, `ids.size()` after the last.
  std::int64_t index = -1;
  /// The current row was deleted through the cursor; `index` is the row before it.
  bool afterDelete = false;
  /// A failed move left the position unknown, or not worth predicting: only moves that need no
  /// position may follow.
  bool lost = false;

  bool OnRow() const {
    return !lost && !afterDelete && index >= 0 && index < static_cast<std::int64_t>(ids.size());
  }
  std::int64_t Size() const { return static_cast<std::int64_t>(ids.size()); }
  bool Live(std::int64_t i) const { return !gone.contains(ids[static_cast<std::size_t>(i)]); }
  bool OnLiveRow() const { return OnRow() && Live(index); }
  std::int64_t LiveRows() const { return Size() - static_cast<std::int64_t>(gone.size()); }

  /// The row a move from `from` by `rows` reaches: -1 before the first row, -2 past the last.
  /// Without a cache rows deleted by others do not count.
  std::int64_t Step(std::int64_t from, std::int64_t rows) const {
    if (cached) {
      const std::int64_t to = from + rows;
      return to < 0 ? -1 : to < Size() ? to : -2;
    }
    std::int64_t at = from;
    if (rows == 0) return at >= 0 && at < Size() && Live(at) ? at : -2;
    for (std::int64_t left = rows < 0 ? -rows : rows; left > 0;) {
      at += rows < 0 ? -1 : 1;
      if (at < 0) return -1;
      if (at >= Size()) return -2;
      if (Live(at)) --left;
    }
    return at;
  }
  /// The first row from `from` on that a move that passes over deleted rows stops on.
  std::int64_t LiveFrom(std::int64_t from) const {
    if (from >= Size()) return -2;
    if (cached || Live(from)) return from;
    return Step(from, 1);
  }
  std::int64_t Last() const {
    if (Size() == 0) return -2;
    if (cached || Live(Size() - 1)) return Size() - 1;
    const std::int64_t last = Step(Size() - 1, -1);
    return last < 0 ? -2 : last;
  }
};

enum class KeySetKind { Bookmarks, Values };

struct WalkCase {
  KeySetKind keySet;
  std::uint16_t cacheSize;
  unsigned seed;
};

class CursorWalk : public CursorTest, public ::testing::WithParamInterface<WalkCase> {
 protected:
  void SetUp() override {
    const WalkCase& walk = GetParam();
    if (walk.keySet == KeySetKind::Bookmarks) BookmarkDriver();
    data = &Rows(kRows);
    for (int i = 1; i <= kRows; ++i) {
      model.ids.push_back(i);
      model.names[i] = "row " + std::to_string(i);
    }
  }

  /// The test source's row of a bookmark.
  const TestRow* SourceRow(std::int32_t bookmark) const {
    for (const TestRow& row : data->rows)
      if (row.bookmark == bookmark) return &row;
    return nullptr;
  }

  /// Checks that the cursor stands on the model's row; a failure names the step. A row deleted
  /// by someone else is shown as gone, or as the cache last read it.
  void ExpectOnRow(const KyrCursor& cursor, const std::string& step) {
    ASSERT_TRUE(model.OnRow()) << step;
    const std::int32_t id = model.ids[static_cast<std::size_t>(model.index)];
    if (!model.Live(model.index)) {
      ASSERT_TRUE(model.cached) << step << ": stopped on row " << id << ", deleted by another";
      EXPECT_EQ(cursor.GetCurrentPos(), model.index + 1) << step;
      if (cursor.GetMode() == KyrCursor::NoRow) {
        EXPECT_TRUE(cursor.GetCurrentRow()->isDeleted()) << step;
      } else {
        EXPECT_EQ(cursor.GetMode(), KyrCursor::OnRow) << step;
        EXPECT_EQ(Id(cursor), id) << step;
      }
      return;
    }
    ASSERT_EQ(Id(cursor), id) << step;
    EXPECT_EQ(TextOf(cursor.GetCurrentRow(), 2), model.names[id]) << step;
    EXPECT_EQ(cursor.GetCurrentPos(), model.index + 1) << step;
    EXPECT_EQ(cursor.GetMode(), KyrCursor::OnRow) << step;
    EXPECT_FALSE(cursor.IsBOF()) << step;
    bookmarks[id] = cursor.GetCurrentRow()->getValue(0);
  }

  TestData* data = nullptr;
  Model model;
  std::map<std::int32_t, XaqAny> bookmarks;
};

TEST_P(CursorWalk, AgreesWithAVectorOfTheRows) {
  const WalkCase& walk = GetParam();
  std::mt19937 random(walk.seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  CursorRef cursor = Open(0, walk.cacheSize);
  ASSERT_TRUE(cursor);
  model.cached = cursor->GetRowCache() != nullptr;
  model.index = 0;
  ExpectOnRow(*cursor, "open");
  const bool edits = walk.keySet == KeySetKind::Bookmarks;
  ASSERT_EQ(cursor->IsUpdateAllowed(), edits);

  for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
    std::ostringstream what;
    what << "step " << step << " (seed " << walk.seed << ", cache " << walk.cacheSize << ")";
    // Now and then the position tests, which may read ahead but must change nothing.
    if (pick(0, 3) == 0) {
      const bool first = cursor->IsOnFirst();
      const bool last = cursor->IsOnLast();
      cursor->IsBOF();
      cursor->IsEOF();
      cursor->GetCurrentPos();
      if (model.OnLiveRow()) {
        EXPECT_EQ(first, model.index == 0) << what.str();
        if (last) {
          EXPECT_EQ(model.index, model.Size() - 1) << what.str();
        }
      }
    }
    int operation = pick(0, edits ? 11 : 7);
    // Moves that depend on the position need one.
    if (model.lost && (operation < 2 || operation == 4)) operation = 2 + pick(0, 1) * 3;
    // Cache sizes change, and rows are edited, on a row that is there.
    if (operation >= 7 && operation <= 10 && !model.OnLiveRow()) operation = 2;

    std::int64_t expected = -2;  // the model's row after a move; -1 BOF, -2 a failure
    bool expectBOF = false;
    bool moved = false;
    switch (operation) {
      case 0: {
        what << " next";
        expected = model.Step(model.index, 1);
        if (expected == -1) expected = -2;
        moved = cursor->Move(Position::Next, 1);
        break;
      }
      case 1: {
        what << " prior";
        expected = model.afterDelete ? (model.index < 0 ? -1 : model.Step(model.index, 0))
                                     : model.Step(model.index, -1);
        expectBOF = expected == -1;
        moved = cursor->Move(Position::Prior, 1);
        break;
      }
      case 2:
        what << " first";
        expected = model.LiveFrom(0);
        moved = cursor->Move(Position::First, 0);
        break;
      case 3:
        what << " last";
        expected = model.Last();
        moved = cursor->Move(Position::Last, 0);
        break;
      case 4: {
        const std::int32_t offset = pick(-8, 8);
        what << " relative " << offset;
        if (model.afterDelete && offset == 0) {
          EXPECT_FALSE(cursor->Move(Position::Relative, 0)) << what.str();
          EXPECT_EQ(cursor->Status().GetSQLState(), "S1010") << what.str();
          continue;
        }
        const std::int32_t rows = model.afterDelete && offset < 0 ? offset + 1 : offset;
        expected =
            model.afterDelete && rows == 0 && model.index < 0 ? -1 : model.Step(model.index, rows);
        expectBOF = expected == -1;
        moved = cursor->Move(Position::Relative, offset);
        break;
      }
      case 5: {
        const std::int32_t row = pick(1, static_cast<int>(model.Size()) + 2);
        what << " absolute " << row;
        expected = model.LiveFrom(row - 1);
        moved = cursor->Move(Position::Absolute, row);
        break;
      }
      case 6: {
        if (bookmarks.empty()) continue;
        auto chosen = bookmarks.begin();
        std::advance(chosen, pick(0, static_cast<int>(bookmarks.size()) - 1));
        const auto found = std::find(model.ids.begin(), model.ids.end(), chosen->first);
        if (found == model.ids.end() || model.gone.contains(chosen->first)) {
          bookmarks.erase(chosen);
          continue;
        }
        what << " bookmark of " << chosen->first;
        expected = found - model.ids.begin();
        moved = cursor->MoveBookmark(chosen->second);
        break;
      }
      case 7: {
        const std::uint16_t size = kCacheSizes[pick(0, 3)];
        what << " cache size " << size;
        cursor->SetCacheSize(size);
        model.cached = cursor->GetRowCache() != nullptr;
        ExpectOnRow(*cursor, what.str());
        continue;
      }
      case 8: {
        const std::int32_t id = model.ids[static_cast<std::size_t>(model.index)];
        what << " edit " << id;
        ASSERT_TRUE(cursor->EditRow()) << what.str() << ": " << cursor->Status().GetMessage();
        const std::string name = "edited at " + std::to_string(step);
        SetValue(cursor->GetCurrentRow(), 2, Text(name));
        ASSERT_TRUE(cursor->UpdateRow()) << what.str() << ": " << cursor->Status().GetMessage();
        model.names[id] = name;
        const TestRow* row = SourceRow(cursor->GetCurrentRow()->getValue(0).getINT32());
        ASSERT_NE(row, nullptr) << what.str();
        EXPECT_EQ(OUStringToString(row->values[1].getString(), TextEncoding::System), name);
        ExpectOnRow(*cursor, what.str());
        continue;
      }
      case 9: {
        const std::int32_t id = model.ids[static_cast<std::size_t>(model.index)];
        if (model.index == 0 && model.Size() > 1 && !model.Live(1)) continue;
        what << " delete " << id;
        const std::int32_t bookmark = cursor->GetCurrentRow()->getValue(0).getINT32();
        ASSERT_TRUE(cursor->DeleteRow()) << what.str() << ": " << cursor->Status().GetMessage();
        EXPECT_TRUE(SourceRow(bookmark)->deleted) << what.str();
        model.ids.erase(model.ids.begin() + model.index);
        --model.index;
        model.afterDelete = true;
        continue;
      }
      case 10: {
        const std::int32_t id = 1000 + step;
        what << " append " << id;
        const std::int64_t position = cursor->GetCurrentPos();
        const std::int32_t stoodOn = Id(*cursor);
        ASSERT_TRUE(cursor->AppendRow()) << what.str();
        SetValue(cursor->GetCurrentRow(), 1, Int(id));
        SetValue(cursor->GetCurrentRow(), 2, Text("new " + std::to_string(id)));
        ASSERT_TRUE(cursor->UpdateRow()) << what.str() << ": " << cursor->Status().GetMessage();
        EXPECT_EQ(Id(*cursor), stoodOn) << what.str();
        EXPECT_EQ(cursor->GetCurrentPos(), position) << what.str();
        EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), stoodOn) << what.str();
        model.ids.push_back(id);
        model.names[id] = "new " + std::to_string(id);
        EXPECT_EQ(data->rows.back().values[0].getINT32(), id) << what.str();
        continue;
      }
      case 11: {
        // Another cursor deletes a row, the current one or any other; a few stay. The first row
        // stays: a cache takes a first row that it has seen go for the place before it.
        if (model.LiveRows() <= 4) continue;
        std::int64_t victim = pick(1, static_cast<int>(model.Size()) - 1);
        while (!model.Live(victim)) victim = 1 + victim % (model.Size() - 1);
        const std::int32_t id = model.ids[static_cast<std::size_t>(victim)];
        what << " another deletes " << id;
        for (TestRow& row : data->rows)
          if (row.values[0].getINT32() == id) row.deleted = true;
        model.gone.insert(id);
        continue;
      }
    }
    model.afterDelete = false;
    // The rows known are the keys read, less those deleted.
    EXPECT_EQ(cursor->GetRowCount(), static_cast<std::int32_t>(cursor->GetKeySet()->count()))
        << what.str();
    if (expected >= 0) {
      ASSERT_TRUE(moved) << what.str() << ": " << cursor->Status().GetMessage();
      model.index = expected;
      model.lost = false;
      ExpectOnRow(*cursor, what.str());
    } else {
      ASSERT_FALSE(moved) << what.str() << " reached row " << Id(*cursor);
      EXPECT_NE(cursor->Status().GetCode(), KyrStatusCode::Error)
          << what.str() << ": " << cursor->Status().GetMessage();
      EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow) << what.str();
      if (expectBOF) {
        EXPECT_TRUE(cursor->IsBOF()) << what.str();
        EXPECT_EQ(cursor->GetCurrentPos(), -1) << what.str();
        model.index = -1;
        model.lost = false;
      } else {
        model.lost = true;
      }
    }
  }
}

std::vector<WalkCase> WalkCases() {
  std::vector<WalkCase> cases;
  for (const KeySetKind kind : {KeySetKind::Bookmarks, KeySetKind::Values})
    for (const std::uint16_t size : kCacheSizes)
      // Seeds past the first few each once led a walk into a fault.
      for (const unsigned seed : {1u, 2u, 3u, 4u, 20u, 33u, 137u, 388u, 607u})
        cases.push_back({kind, size, seed});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeds, CursorWalk, ::testing::ValuesIn(WalkCases()),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                           return std::string(info.param.keySet == KeySetKind::Bookmarks
                                                  ? "Bookmarks"
                                                  : "Values") +
                                  "Cache" + std::to_string(info.param.cacheSize) + "Seed" +
                                  std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace kyr::test
