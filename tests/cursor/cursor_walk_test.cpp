// Seeded random walks: moves, bookmarks, edits and cache-size changes on a cursor, judged by a
// plain vector of the rows that should be there and by the test source's own rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "cursor/cursor_fixture.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

constexpr int kRows = 25;
constexpr std::uint16_t kCacheSizes[] = {0, 3, 10, 60};

/// Where the cursor should stand.
struct Model {
  std::vector<std::int32_t> ids;
  std::map<std::int32_t, std::string> names;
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

  /// Checks that the cursor stands on the model's row; a failure names the step.
  void ExpectOnRow(const KyrCursor& cursor, const std::string& step) {
    ASSERT_TRUE(model.OnRow()) << step;
    const std::int32_t id = model.ids[static_cast<std::size_t>(model.index)];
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
      if (model.OnRow()) {
        EXPECT_EQ(first, model.index == 0) << what.str();
        if (last) {
          EXPECT_EQ(model.index, model.Size() - 1) << what.str();
        }
      }
    }
    int operation = pick(0, edits ? 10 : 7);
    // Moves that depend on the position need one.
    if (model.lost && (operation < 2 || operation == 4)) operation = 2 + pick(0, 1) * 3;
    // Cache sizes change, and rows are edited, on a row.
    if (operation >= 7 && !model.OnRow()) operation = 2;

    std::int64_t expected = -2;  // the model's row after a move; -1 BOF, -2 a failure
    bool expectBOF = false;
    bool moved = false;
    switch (operation) {
      case 0: {
        what << " next";
        const std::int64_t target = model.index + 1;
        expected = target < model.Size() ? target : -2;
        moved = cursor->Move(Position::Next, 1);
        break;
      }
      case 1: {
        what << " prior";
        const std::int64_t target = model.afterDelete ? model.index : model.index - 1;
        expected = target >= 0 ? target : -1;
        expectBOF = target < 0;
        moved = cursor->Move(Position::Prior, 1);
        break;
      }
      case 2:
        what << " first";
        expected = model.Size() > 0 ? 0 : -2;
        moved = cursor->Move(Position::First, 0);
        break;
      case 3:
        what << " last";
        expected = model.Size() > 0 ? model.Size() - 1 : -2;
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
        const std::int64_t from = model.index;
        const std::int64_t target = from + (model.afterDelete && offset < 0 ? offset + 1 : offset);
        expected = target < 0 ? -1 : target < model.Size() ? target : -2;
        expectBOF = target < 0;
        moved = cursor->Move(Position::Relative, offset);
        break;
      }
      case 5: {
        const std::int32_t row = pick(1, static_cast<int>(model.Size()) + 2);
        what << " absolute " << row;
        expected = row <= model.Size() ? row - 1 : -2;
        moved = cursor->Move(Position::Absolute, row);
        break;
      }
      case 6: {
        if (bookmarks.empty()) continue;
        auto chosen = bookmarks.begin();
        std::advance(chosen, pick(0, static_cast<int>(bookmarks.size()) - 1));
        const auto found = std::find(model.ids.begin(), model.ids.end(), chosen->first);
        if (found == model.ids.end()) {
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
      for (unsigned seed = 1; seed <= 4; ++seed) cases.push_back({kind, size, seed});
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
