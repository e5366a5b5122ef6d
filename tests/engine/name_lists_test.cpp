/*
 * Exercises two lookup containers on their own, with no connection or driver behind them. The
 * first pairs directory entries with pointers to the caller's objects and can be searched from
 * either side. The second narrows a search by a hash that ignores case and then lets the name
 * comparison decide, so one hash serves both case rules.
 */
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
  // Index 0 puts b in front, so the order is b, a. The replacement of a's entry below keeps that
  // slot, which is why c is then found at position 1.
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
  // With 'A' = 65 and 'B' = 66 this is 2 * 65 + 66 = 196: the letters are raised to upper case
  // before they are weighted and summed.
  EXPECT_EQ(KyrHashString::Hash("ab"), 2u * 'A' + 'B');
  EXPECT_EQ(KyrHashString::Hash("Orders"), KyrHashString::Hash("ORDERS"));
  KyrHashStringList names;
  names.Append("Orders");
  names.Append("Items");
  ASSERT_NE(names.Find("ORDERS"), nullptr);
  EXPECT_EQ(names.Find("ORDERS")->name, "Orders");
  names.SetCaseSensitive(true);
  // Both spellings still have the same hash, so it is the name comparison that rejects this one.
  EXPECT_EQ(names.Find("ORDERS"), nullptr);
  EXPECT_NE(names.Find("Items"), nullptr);
  EXPECT_EQ(names.Find("Stock"), nullptr);
}

// Case is folded by Unicode, as the comparison without case does, whatever the process's locale.
TEST(KyrHashStringList, NamesThatDifferOnlyInCaseHashAlikeBeyondASCII) {
  const char* twins[][2] = {{"\xC3\x84PFEL", "\xC3\xA4pfel"},                          // "ÄPFEL"
                            {"\xD0\x97\xD0\x90\xD0\x9A", "\xD0\xB7\xD0\xB0\xD0\xBA"},  // "ЗАК"
                            {"\xCE\xA3x", "\xCF\x83X"}};  // "Σx", "σX"
  KyrHashStringList names;
  for (const auto& [upper, lower] : twins) {
    EXPECT_EQ(KyrHashString::Hash(upper), KyrHashString::Hash(lower)) << upper;
    names.Append(upper);
    ASSERT_NE(names.Find(lower), nullptr) << lower;
    EXPECT_EQ(names.Find(lower)->name, upper);
  }
  // Guards against a fold that makes letters hash alike merely because they lie beyond ASCII.
  EXPECT_NE(KyrHashString::Hash("\xC3\x84"), KyrHashString::Hash("\xC3\x96"));  // "Ä", "Ö"
}

}  // namespace
}  // namespace kyr
