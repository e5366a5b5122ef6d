#include <gtest/gtest.h>

#include "kyr/engine/file_container.h"
#include "kyr/engine/hash_string_list.h"

namespace kyr {
namespace {

TEST(KyrFileContainer, FindsObjectsByTheirFile) {
  int a = 1, b = 2, c = 3;
  KyrFileContainer<int> list;
  EXPECT_FALSE(list.InsertAt(DirEntry("/data/a.kyr"), nullptr));
  ASSERT_TRUE(list.InsertAt(DirEntry("/data/a.kyr"), &a));
  ASSERT_TRUE(list.InsertAt(DirEntry("/data/b.kyr"), &b, 0));
  EXPECT_EQ(list.GetObject(0), &b);
  EXPECT_EQ(list.Lookup(DirEntry("/data/a.kyr")), &a);
  EXPECT_EQ(list.Lookup(DirEntry("/data/c.kyr")), nullptr);
  EXPECT_EQ(list.GetKey(&a), DirEntry("/data/a.kyr"));
  EXPECT_EQ(list.GetKey(&c).GetFlag(), DirEntryFlag::None) << "an object not listed";

  EXPECT_TRUE(list.ReplaceAt(DirEntry("/data/a.kyr"), DirEntry("/data/c.kyr"), &c));
  EXPECT_EQ(list.GetPos(&c), 1u);
  EXPECT_EQ(list.Lookup(DirEntry("/data/a.kyr")), nullptr);
  EXPECT_FALSE(list.ReplaceAt(DirEntry("/data/a.kyr"), DirEntry("/data/d.kyr"), &a));
  EXPECT_TRUE(list.Remove(&b));
  EXPECT_FALSE(list.RemoveAt(DirEntry("/data/b.kyr")));
  EXPECT_EQ(list.Count(), 1u);
}

TEST(KyrHashStringList, FindsByHashThenByNameUnderTheCaseRule) {
  EXPECT_EQ(KyrHashString::Hash("ab"), 2u * 'A' + 'B');
  EXPECT_EQ(KyrHashString::Hash("Orders"), KyrHashString::Hash("ORDERS"));
  KyrHashStringList names;
  names.Append("Orders");
  names.Append("Items");
  ASSERT_NE(names.Find("ORDERS"), nullptr);
  EXPECT_EQ(names.Find("ORDERS")->name, "Orders");
  names.SetCaseSensitive(true);
  EXPECT_EQ(names.Find("ORDERS"), nullptr);
  EXPECT_NE(names.Find("Items"), nullptr);
  EXPECT_EQ(names.Find("Stock"), nullptr);
}

}  // namespace
}  // namespace kyr
