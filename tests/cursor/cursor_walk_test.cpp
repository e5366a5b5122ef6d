// Seeded random walks: moves, bookmarks, edits, appends, cache-size changes, cancels and rows
// deleted by someone else on a cursor, judged by a plain vector of the rows that should be there
// and, at the end, by the rows the source holds. They run over the test source and over dBase
// tables with plain, sorted, distinct and index-filtered queries.
//
// The suite runs kept seeds. A longer run takes its figures from the environment:
// KYR_WALK_SEEDS (seeds per configuration, counted from KYR_WALK_FIRST_SEED) and KYR_WALK_STEPS
// (steps per walk); KYR_WALK_TRACE prints every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "cursor/cursor_fixture.h"
#include "file/dbase/dbase_fixture.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

constexpr std::uint16_t kCacheSizes[] = {0, 1, 2, 3, 7, 100, 1000, 65535};

std::int32_t CurrentId(const KyrCursor& cursor) { return IntOf(cursor.GetCurrentRow(), 1); }

/// A figure from the environment, or the suite's own.
int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  const int parsed = value ? std::atoi(value) : 0;
  return parsed > 0 ? parsed : fallback;
}

/// Where the cursor should stand. The rows are those the key set lists, in its order; a row
/// deleted by someone else keeps its place: a cursor without a cache passes over it, one with
/// a cache may stop on it.
struct Model {
  std::vector<std::int32_t> ids;
  std::map<std::int32_t, std::string> names;
  /// Rows deleted behind the cursor's back.
  std::set<std::int32_t> gone;
  /// Whether the cursor has a row cache now, and its size.
  bool cached = false;
  std::uint16_t cacheSize = 0;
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
  std::int32_t Id(std::int64_t i) const { return ids[static_cast<std::size_t>(i)]; }
  /// The row is still in the source.
  bool Live(std::int64_t i) const { return !gone.contains(Id(i)); }
  bool OnLiveRow() const { return OnRow() && Live(index); }
  std::int64_t LiveRows() const { return Size() - static_cast<std::int64_t>(gone.size()); }

  /// The row a move from `from` by `rows` reaches: -1 before the first row, -2 past the last.
  /// Without a cache holes do not count.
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
  /// The rows that should be in the source: id and name.
  std::map<std::int32_t, std::string> Stored() const {
    std::map<std::int32_t, std::string> rows;
    for (const std::int32_t id : ids)
      if (!gone.contains(id)) rows[id] = names.at(id);
    return rows;
  }
};

enum class KeySetKind { Bookmarks, Values };

/// What a walk runs on.
class WalkSource {
 public:
  virtual ~WalkSource() = default;
  /// Opens the cursor of the walk with a cache size; the test fails when it does not open.
  virtual CursorRef OpenCursor(std::uint16_t cacheSize) = 0;
  /// Someone else deletes the row with the ID.
  virtual void DeleteElsewhere(std::int32_t id) = 0;
  /// The rows the source holds now: id and name.
  virtual std::map<std::int32_t, std::string> Stored() = 0;
  /// Makes the next long move of the cursor be cancelled while it counts, or stops doing so;
  /// false when the source cannot.
  virtual bool ArmCancel(KyrCursor*) { return false; }
  /// Whether rows can be edited, appended and deleted through the cursor.
  virtual bool Edits() const = 0;
};

struct WalkFigures {
  int steps = 400;
  /// Whether the cache size also changes off the rows: before the first, after the last and
  /// right after a delete through the cursor.
  bool cacheChangesOffRows = false;
  /// The operations drawn: 0 .. 11 without cancels, 13 with them.
  int operations = 11;
  /// Whether rows are appended off the rows too, and deleted by others before the key set
  /// has read them (the test source keeps every row as a hole; a scan of a table does not).
  bool appendsOffRows = false;
  bool deletesUnread = true;
};

/// Runs one walk: `random` chooses the operations, the model says what each must do.
void Walk(WalkSource& source, Model& model, std::uint16_t cacheSize, unsigned seed,
          const WalkFigures& figures) {
  std::mt19937 random(seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::map<std::int32_t, XaqAny> bookmarks;
  CursorRef cursor = source.OpenCursor(cacheSize);
  ASSERT_TRUE(cursor);
  const bool edits = source.Edits();
  ASSERT_EQ(cursor->IsUpdateAllowed(), edits);

  /// Checks that the cursor stands on the model's row; a failure names the step. A row deleted
  /// by someone else is shown as gone, or as the cache last read it.
  const auto expectOnRow = [&](const std::string& step) {
    ASSERT_TRUE(model.OnRow()) << step;
    const std::int32_t id = model.Id(model.index);
    EXPECT_EQ(cursor->GetCurrentPos(), model.index + 1) << step;
    if (!model.Live(model.index)) {
      ASSERT_TRUE(model.cached) << step << ": stopped on row " << id << ", deleted by another";
      if (cursor->GetMode() == KyrCursor::NoRow) {
        EXPECT_TRUE(cursor->GetCurrentRow()->isDeleted()) << step;
      } else {
        EXPECT_EQ(cursor->GetMode(), KyrCursor::OnRow) << step;
        EXPECT_EQ(CurrentId(*cursor), id) << step;
      }
      return;
    }
    ASSERT_EQ(CurrentId(*cursor), id) << step;
    EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), model.names[id]) << step;
    EXPECT_EQ(cursor->GetMode(), KyrCursor::OnRow) << step;
    EXPECT_FALSE(cursor->IsBOF()) << step;
    EXPECT_FALSE(cursor->IsEOF()) << step;
    bookmarks[id] = cursor->GetCurrentRow()->getValue(0);
  };

  if (model.Size() > 0) {
    model.index = 0;
    expectOnRow("open");
  } else {
    EXPECT_TRUE(cursor->IsEOF());
    model.lost = true;
  }

  for (int step = 0; step < figures.steps && !::testing::Test::HasFatalFailure(); ++step) {
    std::ostringstream what;
    what << "step " << step << " (seed " << seed << ", cache " << cacheSize << ")";
    // With KYR_WALK_TRACE each step is printed as it ends, with what it did.
    struct Trace {
      const std::ostringstream& what;
      const KyrCursor& cursor;
      ~Trace() {
        if (std::getenv("KYR_WALK_TRACE"))
          std::fprintf(stderr, "%s -> %d at %d\n", what.str().c_str(), CurrentId(cursor),
                       cursor.GetCurrentPos());
      }
    } trace{what, *cursor};
    // Now and then the position tests, which may read ahead but must change nothing.
    if (pick(0, 3) == 0) {
      const bool first = cursor->IsOnFirst();
      const bool last = cursor->IsOnLast();
      const bool bof = cursor->IsBOF();
      const bool eof = cursor->IsEOF();
      cursor->GetCurrentPos();
      if (model.OnLiveRow()) {
        EXPECT_EQ(first, model.index == 0) << what.str();
        if (last) {
          EXPECT_EQ(model.index, model.Size() - 1) << what.str();
        }
        EXPECT_FALSE(bof) << what.str();
        EXPECT_FALSE(eof) << what.str();
      }
    }
    int operation = pick(0, edits ? figures.operations : 7);
    // Moves that depend on the position need one.
    if (model.lost && (operation < 2 || operation == 4)) operation = 2 + pick(0, 1) * 3;
    // Rows are edited and deleted on a row that is there; cache sizes change there too, or
    // where the model knows the place; rows are appended anywhere.
    const int needsRow = figures.appendsOffRows ? 9 : 10;
    const bool placeKnown = model.OnLiveRow() || model.afterDelete ||
                            (!model.lost && (model.index == -1 || model.index == model.Size()));
    const bool changesOffRows = operation == 7 && figures.cacheChangesOffRows && placeKnown;
    if (!changesOffRows && operation >= 7 && operation <= needsRow && !model.OnLiveRow())
      operation = 2;

    std::int64_t expected = -2;  // the model's row after a move; -1 BOF, -2 a failure
    bool expectBOF = false;
    // A failure that leaves the cursor after the last row.
    bool expectEOF = false;
    bool moved = false;
    bool cancelled = false;
    switch (operation) {
      case 0: {
        what << " next";
        expected = model.Step(model.index, 1);
        if (expected == -1) expected = -2;
        expectEOF = true;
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
        // A far move through a cache ends with the position unknown.
        expectEOF = offset > 0 && (!model.cached || offset <= model.cacheSize);
        moved = cursor->Move(Position::Relative, offset);
        break;
      }
      case 5: {
        const std::int32_t row = pick(1, static_cast<int>(model.Size()) + 2);
        what << " absolute " << row;
        expected = model.LiveFrom(row - 1);
        expectEOF = !model.cached;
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
        const std::uint16_t size = kCacheSizes[pick(0, std::size(kCacheSizes) - 1)];
        what << " cache size " << size;
        cursor->SetCacheSize(size);
        model.cached = cursor->GetRowCache() != nullptr;
        model.cacheSize = model.cached ? size : 0;
        if (model.OnRow()) {
          expectOnRow(what.str());
        } else if (!model.afterDelete) {
          // Off the rows the place stays: the next moves show it.
          EXPECT_EQ(cursor->IsBOF(), model.index == -1) << what.str();
          EXPECT_EQ(cursor->IsEOF(), model.index == model.Size()) << what.str();
        }
        continue;
      }
      case 8: {
        const std::int32_t id = model.Id(model.index);
        what << " edit " << id;
        ASSERT_TRUE(cursor->EditRow()) << what.str() << ": " << cursor->Status().GetMessage();
        const std::string name = "e" + std::to_string(step);
        SetValue(cursor->GetCurrentRow(), 2, Text(name));
        ASSERT_TRUE(cursor->UpdateRow()) << what.str() << ": " << cursor->Status().GetMessage();
        model.names[id] = name;
        expectOnRow(what.str());
        continue;
      }
      case 9: {
        const std::int32_t id = model.Id(model.index);
        if (model.index == 0 && model.Size() > 1 && !model.Live(1)) continue;
        what << " delete " << id;
        ASSERT_TRUE(cursor->DeleteRow()) << what.str() << ": " << cursor->Status().GetMessage();
        model.ids.erase(model.ids.begin() + model.index);
        model.names.erase(id);
        --model.index;
        model.afterDelete = true;
        continue;
      }
      case 10: {
        const std::int32_t id = 1000 + step;
        what << " append " << id;
        const bool onRow = model.OnLiveRow() && !model.afterDelete;
        const std::int64_t position = cursor->GetCurrentPos();
        const std::int32_t stoodOn = CurrentId(*cursor);
        ASSERT_TRUE(cursor->AppendRow()) << what.str();
        SetValue(cursor->GetCurrentRow(), 1, Int(id));
        SetValue(cursor->GetCurrentRow(), 2, Text("n" + std::to_string(id)));
        ASSERT_TRUE(cursor->UpdateRow()) << what.str() << ": " << cursor->Status().GetMessage();
        // The append is done: a second write has nothing to write.
        EXPECT_FALSE(cursor->UpdateRow()) << what.str();
        model.ids.push_back(id);
        model.names[id] = "n" + std::to_string(id);
        if (onRow) {
          EXPECT_EQ(CurrentId(*cursor), stoodOn) << what.str();
          EXPECT_EQ(cursor->GetCurrentPos(), position) << what.str();
          EXPECT_EQ(cursor->GetMode(), KyrCursor::OnRow) << what.str();
        } else {
          // Off the rows the cursor stays where it was, which is not always a place that the
          // new row leaves as it was: only moves that need no position follow.
          model.lost = true;
          model.afterDelete = false;
        }
        continue;
      }
      case 11:
      case 12: {
        // Another user deletes a row that the key set has read, the current one or any other;
        // a few stay. The first row stays: a cache takes a first row that it has seen go for
        // the place before it.
        const auto known = figures.deletesUnread
                               ? model.Size()
                               : std::min<std::int64_t>(model.Size(), cursor->GetKeySet()->count());
        if (model.LiveRows() <= 4 || known < 2) continue;
        std::int64_t victim = pick(1, static_cast<int>(known) - 1);
        for (int tries = 0; tries < known && !model.Live(victim); ++tries)
          victim = 1 + victim % (known - 1);
        if (!model.Live(victim)) continue;
        const std::int32_t id = model.Id(victim);
        what << " another deletes " << id;
        source.DeleteElsewhere(id);
        model.gone.insert(id);
        continue;
      }
      case 13: {
        // The last row, cancelled while the key set counts, unless the count is known.
        if (!source.ArmCancel(cursor.get())) continue;
        what << " cancelled last";
        expected = model.Last();
        moved = cursor->Move(Position::Last, 0);
        source.ArmCancel(nullptr);
        cancelled = !moved && cursor->Status().GetCode() == KyrStatusCode::Cancelled;
        break;
      }
    }
    model.afterDelete = false;
    // The rows known are the keys read, less those deleted.
    EXPECT_EQ(cursor->GetRowCount(), static_cast<std::int32_t>(cursor->GetKeySet()->count()))
        << what.str();
    if (cancelled) {
      // Back where it stood.
      if (model.OnLiveRow()) {
        expectOnRow(what.str());
        ASSERT_EQ(cursor->GetMode(), KyrCursor::OnRow) << what.str();
      } else {
        model.lost = true;
      }
    } else if (expected >= 0) {
      ASSERT_TRUE(moved) << what.str() << ": " << cursor->Status().GetMessage();
      model.index = expected;
      model.lost = false;
      expectOnRow(what.str());
    } else {
      ASSERT_FALSE(moved) << what.str() << " reached row " << CurrentId(*cursor);
      EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData)
          << what.str() << ": " << cursor->Status().GetMessage();
      EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow) << what.str();
      // A cache takes an empty result for the place after its end, from either side.
      if (expectBOF && model.cached && model.Size() == 0) expectBOF = false;
      if (expectBOF) {
        EXPECT_TRUE(cursor->IsBOF()) << what.str();
        EXPECT_EQ(cursor->GetCurrentPos(), -1) << what.str();
        model.index = -1;
        model.lost = false;
      } else if (expectEOF && (!model.lost || operation == 5)) {
        EXPECT_TRUE(cursor->IsEOF()) << what.str();
        EXPECT_FALSE(cursor->IsBOF()) << what.str();
        EXPECT_EQ(cursor->GetCurrentPos(), model.Size() + 1) << what.str();
        model.index = model.Size();
        model.lost = false;
      } else {
        model.lost = true;
      }
    }
  }
  cursor.reset();
  if (!::testing::Test::HasFatalFailure()) {
    EXPECT_EQ(source.Stored(), model.Stored()) << "the rows at the end (seed " << seed << ")";
  }
}

std::string ToText(const XaqAny& value) {
  if (value.getTypeClass() == TypeClass::String)
    return OUStringToString(value.getString(), TextEncoding::System);
  return value.hasValue() ? "?" : "<null>";
}

// Over the test source.

struct TestWalkCase {
  KeySetKind keySet;
  std::uint16_t cacheSize;
  unsigned seed;
};

class CursorWalk : public CursorTest,
                   public WalkSource,
                   public ::testing::WithParamInterface<TestWalkCase> {
 protected:
  static constexpr int kRows = 25;

  CursorRef OpenCursor(std::uint16_t cacheSize) override { return Open(0, cacheSize); }
  void DeleteElsewhere(std::int32_t id) override {
    for (TestRow& row : data->rows)
      if (row.values[0].getINT32() == id) row.deleted = true;
  }
  std::map<std::int32_t, std::string> Stored() override {
    std::map<std::int32_t, std::string> rows;
    for (const TestRow& row : data->rows)
      if (!row.deleted) rows[row.values[0].getINT32()] = ToText(row.values[1]);
    return rows;
  }
  bool Edits() const override { return GetParam().keySet == KeySetKind::Bookmarks; }

  TestData* data = nullptr;
};

TEST_P(CursorWalk, AgreesWithAVectorOfTheRows) {
  const TestWalkCase& walk = GetParam();
  if (walk.keySet == KeySetKind::Bookmarks) BookmarkDriver();
  data = &Rows(kRows);
  Model model;
  for (int i = 1; i <= kRows; ++i) {
    model.ids.push_back(i);
    model.names[i] = "row " + std::to_string(i);
  }
  model.cached = walk.cacheSize > KyrCursor::kNoCacheLimit;
  model.cacheSize = model.cached ? walk.cacheSize : 0;
  Walk(*this, model, walk.cacheSize, walk.seed, {});
}

std::vector<TestWalkCase> TestWalkCases() {
  std::vector<TestWalkCase> cases;
  for (const KeySetKind kind : {KeySetKind::Bookmarks, KeySetKind::Values})
    for (const std::uint16_t size : {0, 3, 10, 60})
      // Seeds past the first few each once led a walk into a fault.
      for (const unsigned seed : {1u, 2u, 3u, 4u, 20u, 33u, 137u, 388u, 607u})
        cases.push_back({kind, size, seed});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeds, CursorWalk, ::testing::ValuesIn(TestWalkCases()),
                         [](const ::testing::TestParamInfo<TestWalkCase>& info) {
                           return std::string(info.param.keySet == KeySetKind::Bookmarks
                                                  ? "Bookmarks"
                                                  : "Values") +
                                  "Cache" + std::to_string(info.param.cacheSize) + "Seed" +
                                  std::to_string(info.param.seed);
                         });

// Over dBase.

enum class QueryKind { Plain, Sorted, Distinct, IndexFilter };

constexpr const char* kQueryNames[] = {"Plain", "Sorted", "Distinct", "IndexFilter"};

struct DbaseWalkCase {
  QueryKind query;
  KeySetKind keySet;
  std::uint16_t cacheSize;
};

class DbaseWalk : public DbaseTest,
                  public WalkSource,
                  public ::testing::WithParamInterface<DbaseWalkCase> {
 protected:
  /// Makes table `name` with rows ID 1 .. rows and NAME "r1" ..., a unique index on ID, and
  /// the model of the query over it.
  void MakeTable(const std::string& name, int rows, Model& model) {
    table_ = name;
    KyrDBFTable* table = Create(
        name, {{"ID", KyrDatabaseType::Decimal, 8, 0}, {"NAME", KyrDatabaseType::VarChar, 8}});
    ASSERT_NE(table, nullptr);
    for (int id = 1; id <= rows; ++id)
      ASSERT_TRUE(Insert(*table, {Cell::Num(id), Cell::Str("r" + std::to_string(id))}));
    ASSERT_NE(CreateIndex(*table, name + "id", "ID", true), nullptr);
    model = {};
    for (int id = 1; id <= rows; ++id) {
      model.ids.push_back(id);
      model.names[id] = "r" + std::to_string(id);
    }
    if (GetParam().query == QueryKind::Sorted) std::reverse(model.ids.begin(), model.ids.end());
    model.cached = GetParam().cacheSize > KyrCursor::kNoCacheLimit;
    model.cacheSize = model.cached ? GetParam().cacheSize : 0;
  }

  std::string Query() const {
    const std::string select = "SELECT ID, NAME FROM " + table_;
    switch (GetParam().query) {
      case QueryKind::Plain:
        return select;
      case QueryKind::Sorted:
        return select + " ORDER BY ID DESC";
      case QueryKind::Distinct:
        return "SELECT DISTINCT ID, NAME FROM " + table_;
      case QueryKind::IndexFilter:
        return select + " WHERE ID >= 0";
    }
    return select;
  }

  CursorRef OpenCursor(std::uint16_t cacheSize) override {
    CursorRef cursor(Connection()->CreateCursor(1, 0));
    EXPECT_TRUE(cursor);
    if (!cursor) return cursor;
    cursor->SetBookmarksAllowed(GetParam().keySet == KeySetKind::Bookmarks);
    cursor->SetCacheSize(cacheSize);
    const std::string sql = Query();
    EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << sql << ": " << cursor->Status().GetMessage();
    return cursor;
  }

  void DeleteElsewhere(std::int32_t id) override {
    CursorRef other(Connection()->CreateCursor(1, 0));
    ASSERT_TRUE(other);
    const std::string sql = "DELETE FROM " + table_ + " WHERE ID = " + std::to_string(id);
    EXPECT_TRUE(other->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << sql << ": " << other->Status().GetMessage();
    EXPECT_EQ(other->Status().GetRowCount(), 1) << sql;
  }

  std::map<std::int32_t, std::string> Stored() override {
    // Through a connection of its own, which reads the file as it is now.
    std::map<std::int32_t, std::string> rows;
    KyrConnection* fresh = Connect(";CHARSET=ANSI");
    KyrDBFTable* table = fresh ? Open(table_, fresh) : nullptr;
    if (!table) return rows;
    for (const std::string& line : Rows(*table)) {
      const auto bar = line.find('|');
      rows[std::stoi(line.substr(0, bar))] = line.substr(bar + 1);
    }
    return rows;
  }

  bool ArmCancel(KyrCursor* cursor) override {
    hook_.cursor = cursor;
    environment->progressHook = cursor ? Link(&hook_, &CancelOnProgress::Called) : Link();
    return true;
  }

  bool Edits() const override { return true; }

 private:
  std::string table_;
  CancelOnProgress hook_;
};

/// Seeds of the suite: one of each table size, and seeds that each once led a longer run into
/// a fault.
constexpr int kKeptSeeds[] = {1, 2, 3, 4, 16, 75, 76, 127};

TEST_P(DbaseWalk, AgreesWithAVectorOfTheRows) {
  std::vector<int> seeds(std::begin(kKeptSeeds), std::end(kKeptSeeds));
  if (const int count = Setting("KYR_WALK_SEEDS", 0); count > 0) {
    const int first = Setting("KYR_WALK_FIRST_SEED", 1);
    seeds.clear();
    for (int seed = first; seed < first + count; ++seed) seeds.push_back(seed);
  }
  WalkFigures figures;
  figures.steps = Setting("KYR_WALK_STEPS", 400);
  figures.operations = 13;
  figures.appendsOffRows = true;
  figures.cacheChangesOffRows = true;
  figures.deletesUnread = false;
  for (const int seed : seeds) {
    // Empty tables, small ones and ones that take longer to count than a cancel waits.
    static constexpr int kRowCounts[] = {0, 3, 25, 80};
    Model model;
    MakeTable("w" + std::to_string(seed), kRowCounts[seed % std::size(kRowCounts)], model);
    ASSERT_FALSE(HasFatalFailure());
    Walk(*this, model, GetParam().cacheSize, static_cast<unsigned>(seed), figures);
    if (HasFatalFailure()) break;
  }
  RecordProperty("walks", static_cast<int>(seeds.size()));
  RecordProperty("steps", figures.steps);
}

std::vector<DbaseWalkCase> DbaseWalkCases() {
  std::vector<DbaseWalkCase> cases;
  for (const QueryKind query :
       {QueryKind::Plain, QueryKind::Sorted, QueryKind::Distinct, QueryKind::IndexFilter})
    for (const KeySetKind kind : {KeySetKind::Bookmarks, KeySetKind::Values})
      for (const std::uint16_t size : kCacheSizes) cases.push_back({query, kind, size});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Queries, DbaseWalk, ::testing::ValuesIn(DbaseWalkCases()),
                         [](const ::testing::TestParamInfo<DbaseWalkCase>& info) {
                           return std::string(kQueryNames[static_cast<int>(info.param.query)]) +
                                  (info.param.keySet == KeySetKind::Bookmarks ? "Bookmarks"
                                                                              : "Values") +
                                  "Cache" + std::to_string(info.param.cacheSize);
                         });

}  // namespace
}  // namespace kyr::test
