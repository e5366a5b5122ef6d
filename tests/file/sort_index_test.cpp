/*
 * Checks the row order that the sort index gives, against SQLite over many random rows and against
 * written-out positions on small tables. The usual path is to make a key value for a row position,
 * add its keys in the order of the index's key types, hand it to the index, and let CreateKeySet
 * or Freeze sort. SortOurs does this for a list of rows and returns the sorted positions. Further
 * tests cover a memo as first key, the capacity, an empty index and a key that cannot become a
 * number.
 */
#include "kyr/file/sort_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <random>

#include "engine/values.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using Keys = std::array<KyrKeyType, kMaxSortKeys>;
using Directions = std::array<bool, kMaxSortKeys>;
// An entry of true means ascending. A shorter list such as {false, true} leaves the remaining
// entries false, which is descending.
constexpr Directions kAscending{true, true, true, true, true, true, true, true, true, true};

// An empty optional is NULL, which Value turns into an empty variant.
struct Row {
  std::optional<double> price;
  std::optional<std::string> name;
};

ODbVariant Value(const std::optional<double>& v) {
  return v ? ODbVariant(test::Double(*v)) : ODbVariant();
}
ODbVariant Value(const std::optional<std::string>& v) {
  return v ? ODbVariant(test::Text(StringToOUString(*v, TextEncoding::System))) : ODbVariant();
}

/// Sorts the rows (row positions 1, 2, ...) by price, then name, in the given directions.
std::vector<std::uint32_t> SortOurs(const std::vector<Row>& rows, bool priceFirst,
                                    Directions directions, KyrKeyType second = KyrKeyType::String) {
  // The type in second counts only when price comes first; with name first the keys are String,
  // then Numeric.
  const Keys keys{priceFirst ? KyrKeyType::Numeric : KyrKeyType::String,
                  priceFirst ? second : KyrKeyType::Numeric};
  KyrFILESortIndex index(keys, directions);
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    auto keyValue = std::make_unique<KyrFILEKeyValue>(i + 1);
    // These variants end with each turn of the loop, before the index sorts, so a key value must
    // not depend on them after AddKey.
    const ODbVariant price = Value(rows[i].price), name = Value(rows[i].name);
    EXPECT_TRUE(keyValue->AddKey(priceFirst ? &price : &name, keys[0]));
    EXPECT_TRUE(keyValue->AddKey(priceFirst ? &name : &price, keys[1]));
    EXPECT_TRUE(index.AddKeyValue(std::move(keyValue)));
  }
  // The entries come back sorted without a call of Freeze before.
  const std::unique_ptr<KyrFILESet> set = index.CreateKeySet();
  EXPECT_TRUE(set->IsComplete());
  return set->Entries();
}

/// Sorts many random rows over `names` as SQLite does.
void ExpectSqliteOrder(const std::vector<const char*>& names) {
  std::mt19937 random(3);
  const double prices[] = {-2.5, 0, 10, 12.5, -5, 7, 3.25, 1e6};
  // There are at most 800 different prices and about a dozen names, so 300000 rows must hold many
  // equal ones, and the order of ties is tested too.
  std::vector<Row> rows(300000);
  for (Row& row : rows) {
    if (random() % 5) row.price = prices[random() % std::size(prices)] + (random() % 100) * 0.5;
    if (random() % 5) row.name = names[random() % names.size()];
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, price REAL, name TEXT); BEGIN", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The reset lets the statement run again but keeps its bindings, so a NULL has to be bound
    // explicitly. Otherwise the row would repeat an earlier price or name.
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    if (rows[i].price)
      sqlite3_bind_double(insert, 2, *rows[i].price);
    else
      sqlite3_bind_null(insert, 2);
    if (rows[i].name)
      sqlite3_bind_text(insert, 3, rows[i].name->c_str(), -1, SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(insert, 3);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  struct Case {
    const char* orderBy;  // a NULL text sorts as the empty text; equal rows keep their order
    bool priceFirst;
    Directions directions;
  };
  // The id stays ascending even beside DESC, since equal rows keep their scan order whatever the
  // direction of the keys.
  const Case cases[] = {
      {"price, coalesce(name, ''), id", true, kAscending},
      {"price DESC, coalesce(name, '') DESC, id", true, {false, false}},
      {"coalesce(name, '') DESC, price, id", false, {false, true}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> expected;
    expected.reserve(rows.size());
    sqlite3_stmt* select = nullptr;
    // SQLite compares the names as UTF-8 bytes. That gives the same order as UTF-16 code units as
    // long as no character needs a surrogate pair, which holds for the names used here.
    const std::string sql = std::string("SELECT id FROM t ORDER BY ") + c.orderBy;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), SQLITE_OK);
    while (sqlite3_step(select) == SQLITE_ROW)
      expected.push_back(static_cast<std::uint32_t>(sqlite3_column_int64(select, 0)));
    sqlite3_finalize(select);
    // Compared as a bool, so a mismatch prints the ORDER BY and not two lists of 300000 positions.
    EXPECT_TRUE(SortOurs(rows, c.priceFirst, c.directions) == expected) << c.orderBy;
  }
  sqlite3_close(db);
}

// Of the names, applesauce and applesaucy agree in nine letters and differ in the tenth, so their
// first eight units cannot order them; applesau consists of just those eight.
TEST(SortIndex, AgreesWithSqliteOverManyRows) {
  test::ConverterScope converter;
  // Texts that share their first units as well as short ones, so that the full comparison
  // decides where the leading parts tie; once with code units below 256 only, once with
  // higher ones among the first eight.
  ExpectSqliteOrder({"apple", "Apple", "B", "a", "ab", "zebra", "\xc3\xa9t\xc3\xa9", "Zz",
                     "applesauce", "appl", "apples", "applesaucy", "applesau"});
  ExpectSqliteOrder({"apple",
                     "\xc4\x80"
                     "b",
                     "\xc4\x80", "a\xe4\xb8\x80", "a\xc3\xbf", "ab", "applesauce",
                     "appl\xe4\xb8\x80", "Zz", "applesaucy"});
}

TEST(SortIndex, KeyOrderNullsAndTiesOnSmallTables) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    bool priceFirst;
    Directions directions;
    KyrKeyType second;
    std::vector<std::uint32_t> expected;
  };
  // The results are row positions. Prices 2, NULL and -1 give 2, 3, 1 ascending, and descending
  // moves the NULL row to the end. With ties, the three rows of price 1.0 come first and stay as
  // 1, 3, 4. In the last case the names would give 3, 2, 1, but a second key of type None leaves
  // price alone to decide, so rows 1 and 2 keep their order.
  const Case cases[] = {
      {"NULL first ascending",
       {{2.0, {}}, {{}, {}}, {-1.0, {}}},
       true,
       kAscending,
       KyrKeyType::String,
       {2, 3, 1}},
      {"NULL last descending",
       {{2.0, {}}, {{}, {}}, {-1.0, {}}},
       true,
       {false},
       KyrKeyType::String,
       {1, 3, 2}},
      {"code units: B before a, a before ab",
       {{{}, "ab"}, {{}, "a"}, {{}, "B"}},
       false,
       kAscending,
       KyrKeyType::String,
       {3, 2, 1}},
      {"second key decides",
       {{1.0, "b"}, {1.0, "a"}, {0.0, "c"}},
       true,
       kAscending,
       KyrKeyType::String,
       {3, 2, 1}},
      {"ties keep their order",
       {{1.0, "x"}, {0.0, "y"}, {1.0, "x"}, {1.0, "x"}},
       true,
       {false, true},
       KyrKeyType::String,
       {1, 3, 4, 2}},
      {"a memo second key ends the keys",
       {{1.0, "b"}, {1.0, "a"}, {0.0, "c"}},
       true,
       kAscending,
       KyrKeyType::None,
       {3, 1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SortOurs(c.rows, c.priceFirst, c.directions, c.second), c.expected) << c.what;
}

TEST(SortIndex, AMemoFirstKeyLeavesTheScanOrder) {
  KyrFILESortIndex index(Keys{KyrKeyType::None, KyrKeyType::Numeric}, kAscending);
  for (const std::uint32_t position : {5u, 2u, 9u}) {
    auto keyValue = std::make_unique<KyrFILEKeyValue>(position);
    // The numbers are 5, 8 and 1, so sorting by the second key would give positions 9, 5, 2. The
    // memo key in front keeps it from being used.
    const ODbVariant memo(test::Text(u"m")), number(test::Double(10.0 - position));
    keyValue->AddKey(&memo, KyrKeyType::None);
    keyValue->AddKey(&number, KyrKeyType::Numeric);
    index.AddKeyValue(std::move(keyValue));
  }
  // Answered without Freeze: with no key to sort by, the scan order is already final.
  EXPECT_EQ(index.GetValue(2), 2u);
  EXPECT_EQ(index.CreateKeySet()->Entries(), (std::vector<std::uint32_t>{5, 2, 9}));
}

TEST(SortIndex, RefusesRowsBeyondItsCapacityAndFreezes) {
  // The index has room for two rows and sorts descending.
  KyrFILESortIndex index(Keys{KyrKeyType::Numeric}, Directions{false}, 2);
  for (std::uint32_t position = 1; position <= 3; ++position) {
    auto keyValue = std::make_unique<KyrFILEKeyValue>(position);
    const ODbVariant number(test::Double(position));
    keyValue->AddKey(&number, KyrKeyType::Numeric);
    // The return value tells that the third row was refused; the two rows before it stay in the
    // index.
    EXPECT_EQ(index.AddKeyValue(std::move(keyValue)), position <= 2) << position;
  }
  EXPECT_EQ(index.GetValue(1), 0u);  // unsorted with keys: no answer yet
  // Sorting puts the larger number first, so position 2 comes before 1. Past the last row the
  // answer is 0, which cannot be mistaken for a row here because positions start at 1.
  index.Freeze();
  EXPECT_EQ(index.GetValue(1), 2u);
  EXPECT_EQ(index.GetValue(2), 1u);
  EXPECT_EQ(index.GetValue(3), 0u);

  // An index without rows still yields a set that can be asked, and being empty does not make it
  // incomplete.
  KyrFILESortIndex empty(Keys{KyrKeyType::String}, kAscending);
  const std::unique_ptr<KyrFILESet> set = empty.CreateKeySet();
  EXPECT_TRUE(set->Empty());
  EXPECT_TRUE(set->IsComplete());
}

TEST(SortIndex, AKeyThatIsNoNumberIsRefused) {
  test::ConverterScope converter;
  KyrFILEKeyValue keyValue(1);
  const ODbVariant text(test::Text(u"abc")), date(test::DateOf(2001, 2, 3));
  // A refused key is not stored, while a date passes as a number, so one key is left at the end. A
  // caller that ignored the FALSE would have its later keys one place too early.
  EXPECT_FALSE(keyValue.AddKey(&text, KyrKeyType::Numeric));
  EXPECT_TRUE(keyValue.AddKey(&date, KyrKeyType::Numeric));
  EXPECT_EQ(keyValue.Keys().size(), 1u);
}

}  // namespace
}  // namespace kyr
