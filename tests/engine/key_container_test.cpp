/*
 * Checks that keyed lists keep order and name lookup in step through insertion, replacement and
 * removal, first with plain pointers and then with counted objects.
 */
#include "kyr/engine/key_container.h"

#include <gtest/gtest.h>

#include "kyr/platform/thread/ref_counted.h"

namespace kyr {
namespace {

TEST(KyrKeyContainer, FindsByNameWithoutCaseUntilToldOtherwise) {
  int a = 1, b = 2, c = 3;
  KyrKeyContainer<int> list;
  // A null object is refused, so it does not show in the count of 3 below.
  EXPECT_FALSE(list.InsertAt("x", nullptr));
  ASSERT_TRUE(list.InsertAt("Orders", &a));
  ASSERT_TRUE(list.InsertAt("ORDERS", &b));  // listed, but the first keeps the name
  // Position 0 puts it in front, giving the order Items, Orders, ORDERS.
  ASSERT_TRUE(list.InsertAt("Items", &c, 0));
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.GetObject(0), &c);
  EXPECT_EQ(list.Find("orders"), &a);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.Find("orders"), nullptr);
  EXPECT_EQ(list.Find("ORDERS"), &b);
  list.SetCaseSensitive(false);

  EXPECT_TRUE(list.RemoveAt(String("Orders")));
  // GetPos returns kAppend for an object that is not listed.
  EXPECT_EQ(list.GetPos(&a), KyrKeyContainer<int>::kAppend);
  EXPECT_EQ(list.Find("orders"), &b);  // the other one under that name takes over
  EXPECT_FALSE(list.RemoveAt(String("nothing")));
}

TEST(KyrKeyContainer, ReplacesInPlaceAndReKeys) {
  int a = 1, b = 2, c = 3;
  KyrKeyContainer<int> list;
  list.InsertAt("a", &a);
  list.InsertAt("b", &b);
  EXPECT_TRUE(list.ReplaceAt("a", "c", &c));
  EXPECT_EQ(list.GetObject(0), &c);
  EXPECT_EQ(list.Find("a"), nullptr);
  // The same object under a new name keeps its position, 1.
  EXPECT_TRUE(list.Replace(&b, "renamed", &b));
  EXPECT_EQ(list.Find("renamed"), &b);
  EXPECT_EQ(list.GetPos(&b), 1u);
  // With two entries, position 5 is out of range: refused, not appended.
  EXPECT_FALSE(list.ReplaceAt(5u, "z", &a));
  EXPECT_EQ(list.Count(), 2u);
}

struct Counted : QwRefBase {
  // Keeps a reference to the counter, which must outlive the object.
  explicit Counted(int& deletions) : deletions_(deletions) {}
  ~Counted() override { ++deletions_; }
  int& deletions_;
};

TEST(KyrKeyRefContainer, HoldsAReferenceToEachObject) {
  int deletions = 0;
  auto* kept = new Counted(deletions);
  auto* replaced = new Counted(deletions);
  {
    KyrKeyRefContainer<Counted> list;
    list.InsertAt("kept", kept);
    list.InsertAt("old", replaced);
    kept->AddRef();                                         // the caller's own reference
    // Old and new are the same object, held only by the list. Releasing it before taking the new
    // reference would delete it halfway.
    EXPECT_TRUE(list.ReplaceAt("old", "again", replaced));  // survives the exchange
    EXPECT_EQ(deletions, 0);
    EXPECT_TRUE(list.RemoveAt(String("again")));
    EXPECT_EQ(deletions, 1);
  }
  EXPECT_EQ(deletions, 1);  // the caller still holds one
  kept->ReleaseRef();
  EXPECT_EQ(deletions, 2);
}

}  // namespace
}  // namespace kyr
