/*
 * Covers the column list: its bookmark at index 0, its name index, its numbering and its case
 * rule. A list made on an open connection starts with a bookmark column and takes the case rule
 * from that connection, while one made on a closed connection stays empty. Appending, removing and
 * replacing must keep the name index and the positions in step with the order of the columns. Most
 * tests build a list, change it, and then read it back by index and by name.
 */
#include "kyr/engine/columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "kyr/engine/ref.h"

namespace kyr {
namespace {

using namespace test;
using Type = KyrDatabaseType;
using enum ColumnFlag;

// Lists start with the bookmark at 0, so columns appended through this fixture are numbered from
// 1.
class KyrColumnsTest : public EngineTest {
 protected:
  /// A new list on the connection, held.
  ODbRef<KyrColumns> List(KyrConnection& connection) { return new KyrColumns(connection); }

  /// Appends columns of the given names, numbered as a caller numbers them.
  static void AppendColumns(KyrColumns& list, const std::vector<std::string>& names,
                            ColumnFlags flags = {}) {
    for (const std::string& name : names) {
      KyrColumn* column = new KyrColumn(name, Type::Integer, 0, 0, flags, 0);
      // The position is set before Append, while Count() still equals the index the column is
      // about to get: the first column after the bookmark gets 1.
      column->position = list.Count();
      list.Append(column);
    }
  }

  static std::vector<std::string> Names(const KyrColumns& list) {
    std::vector<std::string> names;
    for (const ODbRef<KyrColumn>& column : list) names.push_back(column->name);
    return names;
  }

  /// Whether every column's position is its index.
  static bool Numbered(const KyrColumns& list) {
    // Counts in the 16-bit type that the list uses for its positions.
    for (std::uint16_t i = 0; i < list.Count(); ++i)
      if (list.at(i)->position != i) return false;
    return true;
  }
};

TEST_F(KyrColumnsTest, AListOnAClosedConnectionHasNoBookmark) {
  // The connection is created but not opened, which is the state under test.
  KyrConnection* closed = environment->CreateConnection(kTestConnect);
  ASSERT_NE(closed, nullptr);
  {
    // The inner block lets go of the lists before the connection they were made on is removed from
    // its parent.
    const ODbRef<KyrColumns> list = List(*closed);
    EXPECT_EQ(list->Count(), 0);
    // An index past the end gives null; on an empty list that is true of 0 already.
    EXPECT_EQ(list->at(0), nullptr);
    EXPECT_EQ(list->GetVisibleCount(), 0);
    list->Reset();
    EXPECT_EQ(list->Count(), 0);

    KyrConnection* open = OpenTestConnection();
    ASSERT_NE(open, nullptr);
    const ODbRef<KyrColumns> filled = List(*open);
    AppendColumns(*filled, {"a", "b"});
    // Copying three columns onto a closed connection gives an empty list: what the target
    // connection is decides, not what the source list holds.
    EXPECT_EQ(ODbRef<KyrColumns>(new KyrColumns(*closed, *filled))->Count(), 0);
  }
  closed->RemoveFromParent();
}

TEST_F(KyrColumnsTest, AListOnAnOpenConnectionStartsWithTheBookmark) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const ODbRef<KyrColumns> list = List(*connection);
  ASSERT_EQ(list->Count(), 1);
  const KyrColumn* bookmark = list->at(0);
  EXPECT_EQ(bookmark->name, "[Bookmark]");
  EXPECT_EQ(bookmark->type, Type::Bookmark);
  EXPECT_EQ(bookmark->position, 0);
  EXPECT_FALSE(bookmark->flags.Has(CaseSensitiveName));
  // The bookmark counts as visible, so an otherwise empty list has one visible column.
  EXPECT_EQ(list->GetVisibleCount(), 1);
  // The connection's names are not case-sensitive by default, so the lower-case spelling finds the
  // bookmark.
  EXPECT_EQ(list->Find("[bookmark]"), bookmark);
  EXPECT_EQ(list->at(1), nullptr);

  // The list keeps what it was made with when the connection closes.
  connection->Close();
  EXPECT_EQ(list->Count(), 1);
}

TEST_F(KyrColumnsTest, ResetLeavesTheBookmarkAlone) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const ODbRef<KyrColumns> list = List(*connection);
  AppendColumns(*list, {"a", "b", "c", "d"});
  // Held by a reference, so that the pointer comparison after Reset cannot be fooled by a new
  // column at the same address.
  const ODbRef<KyrColumn> bookmark = list->at(0);
  list->Reset();
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->at(0), bookmark.get());
  EXPECT_EQ(bookmark->position, 0);
  // Reset has to clear the name index along with the columns, or "a" would still be found; the
  // bookmark's entry must stay.
  EXPECT_EQ(list->Find("a"), nullptr);
  EXPECT_EQ(list->Find("[Bookmark]"), bookmark.get());
}

TEST_F(KyrColumnsTest, NamesAreExactOnlyWhenTheSourceSaysSo) {
  for (const IdentifierCase identifierCase :
       {IdentifierCase::Mixed, IdentifierCase::Upper, IdentifierCase::Files,
        IdentifierCase::CaseSensitive}) {
    // Set before opening, because the list takes the rule from the connection it is made on. Of
    // the four settings CaseSensitive alone makes names exact.
    source.identifierCase = identifierCase;
    KyrConnection* connection = OpenTestConnection();
    ASSERT_NE(connection, nullptr);
    const bool exact = identifierCase == IdentifierCase::CaseSensitive;
    const ODbRef<KyrColumns> list = List(*connection);
    EXPECT_EQ(list->IsCaseSensitive(), exact);
    EXPECT_EQ(list->at(0)->flags.Has(CaseSensitiveName), exact);
    AppendColumns(*list, {"Name"});
    // With exact names "NAME" must not find "Name"; under the other settings it must.
    EXPECT_EQ(list->Find("NAME") != nullptr, !exact);
    EXPECT_NE(list->Find("Name"), nullptr);
    connection->Close();
  }
}

TEST_F(KyrColumnsTest, ACopyClonesAndRenumbersUnderTheNewConnectionsRule) {
  KyrConnection* mixed = OpenTestConnection();
  ASSERT_NE(mixed, nullptr);
  const ODbRef<KyrColumns> original = List(*mixed);
  AppendColumns(*original, {"a", "B"});
  original->at(2)->position = 9;  // a stale number is not copied
  original->at(1)->description = "remark";

  // Affects the connection opened next. The first one keeps its rule, as the copy back onto it
  // below shows.
  source.identifierCase = IdentifierCase::CaseSensitive;
  KyrConnection* exact = OpenTestConnection();
  ASSERT_NE(exact, nullptr);
  const ODbRef<KyrColumns> copy = new KyrColumns(*exact, *original);
  EXPECT_EQ(Names(*copy), (std::vector<std::string>{"[Bookmark]", "a", "B"}));
  EXPECT_TRUE(Numbered(*copy));
  EXPECT_TRUE(copy->IsCaseSensitive());
  // Includes index 0: the copy has a bookmark of its own, flagged by the new connection's rule.
  for (std::uint16_t i = 0; i < copy->Count(); ++i) {
    EXPECT_NE(copy->at(i), original->at(i));
    EXPECT_TRUE(copy->at(i)->flags.Has(CaseSensitiveName));
  }
  // The columns are cloned, and a clone leaves the description behind.
  EXPECT_EQ(copy->at(1)->description, "");
  // The copy's index works by the exact rule, so "b" does not find the column "B".
  EXPECT_EQ(copy->Find("b"), nullptr);

  // And back: the flag goes again.
  const ODbRef<KyrColumns> back = new KyrColumns(*mixed, *copy);
  EXPECT_FALSE(back->at(2)->flags.Has(CaseSensitiveName));
  EXPECT_EQ(back->Find("b"), back->at(2));
}

TEST_F(KyrColumnsTest, ListsCompareFromColumnOne) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const ODbRef<KyrColumns> a = List(*connection);
  const ODbRef<KyrColumns> b = List(*connection);
  AppendColumns(*a, {"x", "y"}, Nullable);
  AppendColumns(*b, {"X", "y"}, Nullable);
  b->at(0)->type = Type::VarChar;  // column 0 is not compared
  EXPECT_TRUE(*a == *b);
  // Equality sees the added Writable, while the mask 0x219 does not cover it, so Compare with that
  // mask still agrees. Key, set next, does fall under the mask.
  b->at(2)->flags.Set(Writable);
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(a->Compare(*b, 0x219));
  b->at(2)->flags.Set(Key);
  EXPECT_FALSE(a->Compare(*b, 0x219));
  // List a now has four columns and b three. Differing counts make lists unequal even with a mask
  // of 0, which ignores the flags.
  AppendColumns(*a, {"z"});
  EXPECT_FALSE(a->Compare(*b, 0));
}

TEST_F(KyrColumnsTest, FindsRealNamesThroughTheIndexThenInOrder) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const ODbRef<KyrColumns> list = List(*connection);
  // With the bookmark at 0 these stand at 1 to 4. "SUM" is then the name of column 3 and the real
  // name of column 1, which sets the index against the search in order.
  AppendColumns(*list, {"label", "total", "SUM", "other"});
  list->at(1)->realName = "SUM";
  list->at(2)->realName = "TOTAL";
  list->at(4)->realName = "AMOUNT";
  struct Case {
    const char* text;
    std::uint16_t position;
  };
  // "SUM" gives 3, since the name index is asked first. "label" is a name whose column has another
  // real name, so it is not found. "amount" is no column's name and is met by the search through
  // the real names, without regard to case.
  for (const Case& c : {Case{"SUM", 3}, Case{"sum", 3}, Case{"amount", 4}, Case{"TOTAL", 2},
                        Case{"label", KyrColumns::kNotFound}, Case{"none", KyrColumns::kNotFound},
                        Case{"[Bookmark]", 0}})
    EXPECT_EQ(list->GetColumnNumberByRealName(c.text), c.position) << c.text;
  // Without the index's help the first from column 1 wins.
  list->Replace(3, new KyrColumn("s", Type::Integer, 0, 0, {}, 0));
  list->at(3)->realName = "SUM";
  EXPECT_EQ(list->GetColumnNumberByRealName("SUM"), 1);
}

TEST_F(KyrColumnsTest, AppendRemoveAndReplaceKeepIndexAndPositionsTrue) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const ODbRef<KyrColumns> list = List(*connection);
  // The list is now [Bookmark], a, dup, b, dup, c at 0 to 5.
  AppendColumns(*list, {"a", "dup", "b", "dup", "c"});
  EXPECT_EQ(list->Find("dup"), list->at(4));  // the later one takes the name over
  EXPECT_EQ(list->FindPosition("DUP"), 4);

  // Takes out the second "dup", so "c" moves from 5 to 4. The index entry of the removed column
  // must give way to the earlier "dup" at 2 and not merely vanish.
  ASSERT_TRUE(list->Remove(4));
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"[Bookmark]", "a", "dup", "b", "c"}));
  EXPECT_TRUE(Numbered(*list));
  EXPECT_EQ(list->Find("dup"), list->at(2));  // the earlier one is found again
  EXPECT_EQ(list->FindPosition("c"), 4);

  // Each later column moves down by one: dup to 1, b to 2, c to 3.
  ASSERT_TRUE(list->Remove(1));
  EXPECT_TRUE(Numbered(*list));
  EXPECT_EQ(list->Find("a"), nullptr);
  EXPECT_FALSE(list->Remove(9));

  // The old name must leave the index as the new one enters it. The new column comes without a
  // position and must be given 2 by the list.
  ASSERT_TRUE(list->Replace(2, new KyrColumn("e", Type::Integer, 0, 0, {}, 0)));
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"[Bookmark]", "dup", "e", "c"}));
  EXPECT_TRUE(Numbered(*list));
  EXPECT_EQ(list->Find("b"), nullptr);
  EXPECT_EQ(list->FindPosition("e"), 2);
  // A column put in its own place stays alive.
  ASSERT_TRUE(list->Replace(2, list->at(2)));
  EXPECT_EQ(list->Find("e"), list->at(2));
  EXPECT_FALSE(list->Replace(9, new KyrColumn("lost", Type::Integer, 0, 0, {}, 0)));
}

TEST_F(KyrColumnsTest, HiddenColumnsAreNotCounted) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const ODbRef<KyrColumns> list = List(*connection);
  AppendColumns(*list, {"a", "b"});
  AppendColumns(*list, {"rowversion"}, Hidden);
  // Four columns with the bookmark; only the hidden "rowversion" is missing from the visible
  // count.
  EXPECT_EQ(list->Count(), 4);
  EXPECT_EQ(list->GetVisibleCount(), 3);
}

}  // namespace
}  // namespace kyr
