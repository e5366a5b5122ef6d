// The B-tree of an NDX file, judged by a std::multiset and by a page reader of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kyr/file/dbase/ndx_file.h"
#include "kyr/platform/io/fault_injection.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using Entry = std::pair<std::string, std::uint32_t>;  // key bytes without padding, record

// Puts four bytes together with the lowest first: E7 03 00 00 gives 999. The cast to unsigned char
// comes before the widening, as a plain char may be signed and a byte of 0x80 or more would then
// fill the upper bits with ones.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(b[at])} |
         std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8 |
         std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16 |
         std::uint32_t{static_cast<unsigned char>(b[at + 3])} << 24;
}

// Reads an NDX file of character keys by the bytes alone, checks every page, and answers the
// leaf entries in file order.
class PageChecker {
 public:
  explicit PageChecker(std::string bytes) : bytes_(std::move(bytes)) {}

  // Reads the header first because Walk and EntryAt compute their offsets from it. Failures are
  // reported with EXPECT, since ASSERT needs a function that returns void, so the walk goes on
  // after one and has to guard itself.
  std::vector<Entry> Check() {
    EXPECT_EQ(bytes_.size() % 512, 0u);
    root_ = U32(bytes_, 0);
    pages_ = U32(bytes_, 4);
    keyLength_ = static_cast<unsigned char>(bytes_[12]) | static_cast<unsigned char>(bytes_[13])
                                                              << 8;
    most_ = static_cast<unsigned char>(bytes_[14]) | static_cast<unsigned char>(bytes_[15]) << 8;
    unique_ = bytes_[23] != 0;
    // A page has 512 bytes, of which 8 come before the entries, and an entry adds 8 bytes to its
    // key: a key of 128 gives 504 / 136 = 3 entries, a key of 10 gives 504 / 18 = 28.
    EXPECT_EQ(most_, 504u / (keyLength_ + 8));
    EXPECT_LE(std::uint64_t{pages_} * 512, bytes_.size());
    std::vector<Entry> leaves;
    leafDepth_ = -1;
    Walk(root_, 0, true, leaves);
    for (std::size_t i = 1; i < leaves.size(); ++i)
      EXPECT_LT(leaves[i - 1], leaves[i]) << "leaf order at " << i;
    return leaves;
  }

 private:
  Entry EntryAt(std::uint32_t page, std::uint32_t i, std::uint32_t& child) const {
    // An entry is the record, the key and the child, in this order. With keys of 10 bytes, entry 1
    // of page 2 starts at 1024 + 8 + 18 = 1050, its key at 1054 and its child at 1064.
    std::size_t at = std::size_t{page} * 512 + 8 + i * (keyLength_ + 8);
    std::string key = bytes_.substr(at + 4, keyLength_);
    // For a key of blanks find_last_not_of answers npos, and npos + 1 wraps to 0, so the whole
    // text is erased and the key reads as empty.
    key.erase(key.find_last_not_of(' ') + 1);
    child = U32(bytes_, at + 4 + keyLength_);
    return {key, U32(bytes_, at)};
  }

  // Answers the greatest entry below the page.
  Entry Walk(std::uint32_t page, int depth, bool isRoot, std::vector<Entry>& leaves) {
    EXPECT_GE(page, 1u);
    EXPECT_LT(page, pages_);
    EXPECT_LT(depth, 40) << "pages in a circle";
    // The EXPECTs above do not stop the walk, so a page out of range or a circle must end here,
    // before an offset is formed from it.
    if (page < 1 || page >= pages_ || depth >= 40) return {};
    std::uint32_t count = U32(bytes_, std::size_t{page} * 512) & 0xFFFF;
    std::uint32_t leftmost = U32(bytes_, std::size_t{page} * 512 + 4);
    EXPECT_LE(count, most_) << "page " << page;
    // The root alone may hold no entry, as it does in an index without keys.
    if (!isRoot) {
      EXPECT_GE(count, 1u) << "page " << page;
    }
    if (leftmost == 0) {
      if (leafDepth_ < 0) leafDepth_ = depth;
      EXPECT_EQ(leafDepth_, depth) << "leaf " << page << " at another depth";
      Entry last;
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t child = 0;
        last = EntryAt(page, i, child);
        EXPECT_EQ(child, 0u);
        leaves.push_back(last);
      }
      return last;
    }
    // An interior page with n entries has n + 1 children: the leftmost one and one behind each
    // entry. greatest carries the last key of the child just walked to the separator that follows
    // it. The last child has no separator here, so its greatest entry goes up to the parent, whose
    // separator must match it.
    Entry greatest = Walk(leftmost, depth + 1, false, leaves);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t child = 0;
      Entry separator = EntryAt(page, i, child);
      // An interior entry copies the greatest key to its left; a unique index drops the record.
      EXPECT_EQ(separator.first, greatest.first) << "page " << page << " entry " << i;
      EXPECT_EQ(separator.second, unique_ ? 0u : greatest.second) << "page " << page;
      greatest = Walk(child, depth + 1, false, leaves);
    }
    return greatest;
  }

  std::string bytes_;
  std::uint32_t root_ = 0, pages_ = 0, keyLength_ = 0, most_ = 0;
  bool unique_ = false;
  int leafDepth_ = -1;
};

// The zeros make text order equal number order: k000009 sorts before k000010, where k9 would
// follow k10.
std::string KeyText(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "k%06d", value);
  return text;
}

class NdxTree : public ::testing::Test {
 protected:
  void CreateFile(std::uint16_t keyLength, bool unique = false) {
    ASSERT_TRUE(file_.Create(String(path_),
                             NdxHeader::ForKey(NdxKeyType::Character, keyLength, unique, "NAME"),
                             TextEncoding::Windows1252));
  }
  KyrNDXKey Key(const Entry& e) {
    return file_.TextKey(wum::OUString(e.first.begin(), e.first.end()), e.second);
  }

  std::vector<Entry> Walk() {
    std::vector<Entry> keys;
    KyrNDXFile::Position at;
    EXPECT_EQ(file_.First(at), NdxResult::Ok);
    // On an empty tree First must still answer Ok, with a position that is not valid, so the loop
    // does not run.
    for (; at.IsValid(); file_.Next(at)) {
      const wum::OUString& text = at.Key().GetText();
      keys.emplace_back(std::string(text.begin(), text.end()), at.Key().GetRecord());
    }
    return keys;
  }

  // The pairs of the multiset sort by key bytes and then by record, which is the order demanded of
  // the tree. It is compared twice: through First and Next, and, once Flush has written the pages,
  // by the bytes of the file.
  void ExpectSame(const std::multiset<Entry>& model, const char* when) {
    std::vector<Entry> expected(model.begin(), model.end());
    ASSERT_TRUE(file_.Flush());
    EXPECT_EQ(Walk(), expected) << when;
    EXPECT_EQ(PageChecker(test::ReadFile(path_)).Check(), expected) << when;
  }

  // The order of these members matters: path_ is formed from dir_, and file_ as the last one is
  // destroyed first, while the directory object still exists.
  test::TempDir dir_;
  std::string path_ = dir_ / "t.ndx";
  KyrNDXFile file_;
};

TEST_F(NdxTree, SmallestPagesGrowDeepAndEmptyLikeAMultiset) {
  CreateFile(128);  // three entries a page
  ASSERT_EQ(file_.Header().maxEntries, 3);
  std::mt19937 random(8);
  std::multiset<Entry> model;
  std::uint32_t record = 0;
  // Many equal keys, so that runs of one value cross pages.
  for (int i = 0; i < 600; ++i) {
    Entry e{KeyText(static_cast<int>(random() % 120)), ++record};
    ASSERT_EQ(file_.Insert(Key(e)), NdxResult::Ok);
    model.insert(e);
    if (i % 97 == 0) ExpectSame(model, "growing");
  }
  ExpectSame(model, "grown");
  // 600 entries at three to a page need at least 200 leaves.
  EXPECT_GE(test::ReadFile(path_).size(), 512u * 200) << "the tree should be several levels deep";
  // Reopened, the file alone must give the same tree.
  file_.Close();
  ASSERT_EQ(file_.Open(String(path_),
                       StreamModes{StreamMode::Read, StreamMode::Write, StreamMode::NoCreate},
                       TextEncoding::Windows1252),
            NdxResult::Ok);
  ExpectSame(model, "reopened");
  std::vector<Entry> order(model.begin(), model.end());
  std::shuffle(order.begin(), order.end(), random);
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(file_.Delete(Key(order[i])), NdxResult::Ok) << i;
    model.erase(model.find(order[i]));
    // Records are unique, so the pair is gone after one Delete and the second must find nothing.
    EXPECT_EQ(file_.Delete(Key(order[i])), NdxResult::NotFound);
    if (i % 53 == 0) ExpectSame(model, "shrinking");
  }
  ExpectSame(model, "emptied");
  EXPECT_EQ(Walk().size(), 0u);
}

TEST_F(NdxTree, MixedChangesOnEveryPageSizeKeepTheOrder) {
  // These lengths give 3, 7 and 28 entries to a page.
  for (std::uint16_t keyLength : {128, 60, 10}) {
    SCOPED_TRACE(keyLength);
    CreateFile(keyLength);
    std::mt19937 random(keyLength);
    std::multiset<Entry> model;
    std::vector<Entry> present;
    for (int step = 0; step < 3000; ++step) {
      // About two steps in three insert, so the tree grows while it is also cut. With nothing
      // present a step has to insert, as the modulo by present.size() below would divide by zero.
      if (present.empty() || random() % 3 != 0) {
        Entry e{KeyText(static_cast<int>(random() % 400)), static_cast<std::uint32_t>(step + 1)};
        ASSERT_EQ(file_.Insert(Key(e)), NdxResult::Ok);
        model.insert(e);
        present.push_back(e);
      } else {
        std::size_t pick = random() % present.size();
        ASSERT_EQ(file_.Delete(Key(present[pick])), NdxResult::Ok);
        model.erase(model.find(present[pick]));
        present.erase(present.begin() + static_cast<std::ptrdiff_t>(pick));
      }
      if (step % 500 == 0) ExpectSame(model, "mixed");
    }
    ExpectSame(model, "mixed end");
    file_.Close();
  }
}

TEST_F(NdxTree, UniqueIndexWritesNoRecordInInteriorEntries) {
  CreateFile(100, true);
  std::multiset<Entry> model;
  for (int i = 0; i < 200; ++i) {
    // 37 and 200 share no factor, so the keys are all different but come out of order: 0, 37, 74,
    // 111, 148, 185, 22.
    Entry e{KeyText((i * 37) % 200), static_cast<std::uint32_t>(i + 1)};
    ASSERT_EQ(file_.Insert(Key(e)), NdxResult::Ok);
    model.insert(e);
  }
  ExpectSame(model, "unique");
  for (int i = 0; i < 200; i += 3) {
    Entry e{KeyText((i * 37) % 200), static_cast<std::uint32_t>(i + 1)};
    ASSERT_EQ(file_.Delete(Key(e)), NdxResult::Ok);
    model.erase(e);
  }
  ExpectSame(model, "unique after deletes");
  // Key 0 belongs to i = 0 and was deleted, key 37 belongs to i = 1 and stays. Record 0 in a
  // search matches the text with whatever record it has.
  EXPECT_EQ(file_.Find(file_.TextKey(u"k000000", 0)), NdxResult::NotFound);
  EXPECT_EQ(file_.Find(file_.TextKey(u"k000037", 0)), NdxResult::Ok);
}

TEST_F(NdxTree, SearchesFindValuesAndRecords) {
  CreateFile(10);
  for (auto [text, record] : {Entry{"abc", 7}, {"abc", 3}, {"b", 1}, {"", 9}})
    ASSERT_EQ(file_.Insert(Key({text, record})), NdxResult::Ok);
  EXPECT_EQ(Walk(), (std::vector<Entry>{{"", 9}, {"abc", 3}, {"abc", 7}, {"b", 1}}));
  EXPECT_EQ(file_.Find(Key({"abc", 0})), NdxResult::Ok);
  EXPECT_EQ(file_.Find(Key({"abc", 7})), NdxResult::Ok);
  EXPECT_EQ(file_.Find(Key({"abc", 8})), NdxResult::NotFound);
  EXPECT_EQ(file_.Find(Key({"abd", 0})), NdxResult::NotFound);
  // A text longer than the key is cut as the file stores it.
  ASSERT_EQ(file_.Insert(Key({"0123456789LONG", 4})), NdxResult::Ok);
  EXPECT_EQ(file_.Find(Key({"0123456789", 4})), NdxResult::Ok);
  KyrNDXFile::Position at;
  ASSERT_EQ(file_.LowerBound(Key({"abc", 0}), at), NdxResult::Ok);
  ASSERT_TRUE(at.IsValid());
  EXPECT_EQ(at.Key().GetRecord(), 3u);
  // "c" lies beyond the greatest key, which is no failure: the answer is Ok with a position that
  // is not valid.
  ASSERT_EQ(file_.LowerBound(Key({"c", 0}), at), NdxResult::Ok);
  EXPECT_FALSE(at.IsValid());
}

TEST_F(NdxTree, NewIndexIsTwoPages) {
  CreateFile(10);
  file_.Close();
  std::string bytes = test::ReadFile(path_);
  // Page 0 is the header and page 1 is the root, an empty leaf.
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(U32(bytes, 0), 1u);
  EXPECT_EQ(U32(bytes, 4), 2u);
  EXPECT_EQ(U32(bytes, 512), 0u);
  EXPECT_EQ(U32(bytes, 516), 0u);
  EXPECT_EQ(bytes.substr(24, 5), std::string("NAME\0", 5));
}

TEST_F(NdxTree, DamagedFilesAreRefusedNotRead) {
  CreateFile(10);
  // 100 keys at 28 to a page cannot fit in one leaf, so the root is an interior page and its bytes
  // 4 to 7 are a real child.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(file_.Insert(Key({KeyText(i), static_cast<std::uint32_t>(i + 1)})), NdxResult::Ok);
  ASSERT_TRUE(file_.Flush());
  file_.Close();
  const std::string good = test::ReadFile(path_);
  const std::uint32_t root = U32(good, 0);
  auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    bool header;  // refused at opening; otherwise when the page is reached
  };
  for (const Case& c :
       {Case{"root beyond the pages", 0, 999, true}, Case{"root 0", 0, 0, true},
        Case{"page count beyond the file", 4, 9999, true}, Case{"key length 0", 12, 0, true},
        Case{"entry count above the page", std::size_t{root} * 512, 200, false},
        Case{"child pointing at the root", std::size_t{root} * 512 + 4, root, false},
        Case{"child beyond the pages", std::size_t{root} * 512 + 4, 5000, false}}) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    // The key length has two bytes; put32 would also overwrite the entries per page that follow
    // it.
    if (c.at == 12) {
      bad[12] = 0;
      bad[13] = 0;
    } else {
      put32(bad, c.at, c.value);
    }
    test::WriteFile(path_, bad);
    NdxResult opened = file_.Open(
        String(path_), StreamModes{StreamMode::Read, StreamMode::Write, StreamMode::NoCreate},
        TextEncoding::Windows1252);
    if (c.header) {
      EXPECT_EQ(opened, NdxResult::Damaged);
      continue;
    }
    ASSERT_EQ(opened, NdxResult::Ok);
    KyrNDXFile::Position at;
    NdxResult walked = file_.First(at);
    for (int guard = 0; walked == NdxResult::Ok && at.IsValid() && guard < 1000; ++guard)
      walked = file_.Next(at);
    EXPECT_EQ(walked, NdxResult::Damaged);
    // "a" sorts before the k keys, so the insertion goes down the leftmost child, which two of the
    // cases damage.
    EXPECT_EQ(file_.Insert(Key({"a", 1000})), NdxResult::Damaged);
    file_.Discard();
    file_.Close();
    EXPECT_EQ(test::ReadFile(path_), bad) << "a damaged file is not written";
  }
}

}  // namespace
}  // namespace kyr
