// Damaged and foreign files are refused, never followed into a loop, a crash or a huge
// allocation.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "cfb_inspector.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::CfbInspector;
using test::Mode;
using test::Pattern;
using test::PutStream;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The 100-byte stream lies below the mini stream's limit of 4096 bytes, big2 above it. Cases that
// damage the chain of "big" need a largeSize of at least 4096 too. The inner block closes the
// storage before the file is read back.
std::string MakeFile(const std::string& path, std::size_t largeSize) {
  {
    QwStorage root(path, Mode(test::kCreate));
    EXPECT_TRUE(root.SetClass(test::kDocumentClass, 0, "Lt. Cmd. Data"));
    EXPECT_TRUE(PutStream(root, "Connection", Pattern(100, 1)));
    EXPECT_TRUE(PutStream(root, "big", Pattern(largeSize, 2)));
    EXPECT_TRUE(PutStream(root, "big2", Pattern(5000, 3)));
    EXPECT_TRUE(PutStream(root, "Query/q/SQL", Pattern(70, 4)));
    EXPECT_TRUE(PutStream(root, "empty", ""));
    EXPECT_TRUE(root.Commit());
  }
  return ReadFile(path);
}

// Writes little-endian, as the inspector reads. Nothing checks the range: four bytes must exist
// from `at` on.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The parts of a file that damages aim at.
struct Places {
  explicit Places(const std::string& bytes) : file(bytes) {
    for (std::size_t i = 0; i < file.Entries().size(); ++i) byName[file.Entries()[i].name] = i;
  }
  // A name that MakeFile did not write throws here instead of aiming the damage at a wrong place.
  // Lookup by bare name works because no two elements of that file share one, even in different
  // storages.
  std::size_t Entry(const std::u16string& name) const { return file.EntryOffset(byName.at(name)); }
  std::uint32_t Index(const std::u16string& name) const {
    return static_cast<std::uint32_t>(byName.at(name));
  }
  std::uint32_t Start(const std::u16string& name) const {
    return file.Entries()[byName.at(name)].start;
  }
  // Where the FAT entry (or mini FAT entry) of a sector lies; both fit one sector here.
  std::size_t Fat(std::uint32_t sector) const {
    // Slot 0x4C of the header numbers the first FAT sector. One sector of 512 bytes holds 128
    // entries, so this is right for sectors 0 to 127 only.
    return (file.Header32(0x4C) + 1) * 512 + 4 * sector;
  }
  std::size_t MiniFat(std::uint32_t sector) const {
    // The header gives the first mini FAT sector at 0x3C; `sector` counts mini sectors here, not
    // sectors of the file.
    return (file.Header32(0x3C) + 1) * 512 + 4 * sector;
  }
  CfbInspector file;
  std::map<std::u16string, std::size_t> byName;
};

TEST(StorageDamage, RefusesDamagedFilesAsBadData) {
  struct Case {
    const char* damage;
    // Gets the bytes to damage and the places found in the undamaged file, so a case can write
    // several times without its own damage misleading the later lookups.
    std::function<void(std::string&, const Places&)> apply;
  };
  const TempDir dir;
  const std::string path = dir / "damaged.kyr";
  const std::string good = MakeFile(path, 9000);
  // The undamaged file must open, or the refusals below would prove nothing.
  ASSERT_EQ(QwStorage(path, Mode(test::kReadRoot)).GetError(), IoError::None);
  for (const Case& c : std::initializer_list<Case>{
           {"no signature", [](std::string& b, const Places&) { b[0] = 'X'; }},
           {"cut in the header", [](std::string& b, const Places&) { b.resize(300); }},
           {"cut in the tables", [](std::string& b, const Places&) { b.resize(b.size() - 600); }},
           {"cut in half", [](std::string& b, const Places&) { b.resize(b.size() / 2); }},
           {"unknown version", [](std::string& b, const Places&) { b[0x1A] = 5; }},
           {"sector size of the other version", [](std::string& b, const Places&) { b[0x1E] = 12; }},
           {"other mini stream limit", [](std::string& b, const Places&) { Put32(b, 0x38, 100); }},
           {"FAT larger than the file", [](std::string& b, const Places&) { Put32(b, 0x2C, 0xFFFFFF); }},
           {"FAT sector beyond the file",
            [](std::string& b, const Places&) { Put32(b, 0x4C, 0xFFFFFF); }},
           {"FAT sector used twice",
            [](std::string& b, const Places& p) {
              // The count says two FAT sectors, and the second slot, at 0x50, repeats the number
              // in the first.
              Put32(b, 0x2C, 2);
              Put32(b, 0x50, p.file.Header32(0x4C));
            }},
           {"chain loops",
            [](std::string& b, const Places& p) { Put32(b, p.Fat(p.Start(u"big")), p.Start(u"big")); }},
           {"chain leaves the file",
            [](std::string& b, const Places& p) { Put32(b, p.Fat(p.Start(u"big")), 0xFFFFFF); }},
           {"chain ends before its stream",
            [](std::string& b, const Places& p) { Put32(b, p.Entry(u"big") + 0x78, 9000 + 5 * 512); }},
           {"two streams share a chain",
            [](std::string& b, const Places& p) {
              // Only the start changes. The 5000 bytes of big2 need 10 sectors and the chain of
              // "big" has 18, so the shared chain is not too short for it.
              Put32(b, p.Entry(u"big2") + 0x74, p.Start(u"big"));
            }},
           {"mini chain loops",
            [](std::string& b, const Places& p) {
              // 100 bytes take two mini sectors of 64, so the chain has to go on after the first,
              // and now leads back to it.
              Put32(b, p.MiniFat(p.Start(u"Connection")), p.Start(u"Connection"));
            }},
           {"mini stream too short", [](std::string& b, const Places& p) { Put32(b, p.Entry(u"Root Entry") + 0x78, 64); }},
           {"directory chain loops",
            [](std::string& b, const Places& p) {
              // Nine entries, four to a sector, make a directory of three sectors. The loop closes
              // if the second sector directly follows the first in the file, as this case assumes.
              const std::uint32_t first = p.file.Header32(0x30);
              Put32(b, p.Fat(first + 1), first);
            }},
           {"tree loops",
            [](std::string& b, const Places& p) {
              // Query holds q, so with this child link q would hold its own parent.
              Put32(b, p.Entry(u"q") + 0x4C, p.Index(u"Query"));
            }},
           {"tree reaches the root",
            [](std::string& b, const Places& p) { Put32(b, p.Entry(u"SQL") + 0x44, 0); }},
           {"link beyond the directory",
            [](std::string& b, const Places& p) { Put32(b, p.Entry(u"SQL") + 0x48, 5000); }},
           {"one name twice",
            [](std::string& b, const Places& p) {
              // 0x42 bytes are the 64 of the name field and the two of its length, so "empty"
              // becomes a second "big2" in the same storage.
              std::copy_n(b.begin() + p.Entry(u"big2"), 0x42, b.begin() + p.Entry(u"empty"));
            }},
           {"odd name length", [](std::string& b, const Places& p) { b[p.Entry(u"big") + 0x40] = 7; }},
           {"name beyond its field",
            [](std::string& b, const Places& p) { b[p.Entry(u"big") + 0x40] = 66; }},
           {"empty name", [](std::string& b, const Places& p) { b[p.Entry(u"big") + 0x40] = 2; }},
           {"zero inside a name",
            [](std::string& b, const Places& p) { b[p.Entry(u"big2") + 2] = b[p.Entry(u"big2") + 3] = 0; }},
           {"unknown entry type", [](std::string& b, const Places& p) { b[p.Entry(u"big") + 0x42] = 3; }},
           {"a root inside", [](std::string& b, const Places& p) { b[p.Entry(u"q") + 0x42] = 5; }},
           {"no root", [](std::string& b, const Places& p) { b[p.Entry(u"Root Entry") + 0x42] = 1; }},
       }) {
    SCOPED_TRACE(c.damage);
    // Every case starts from the good bytes, so damage never adds up from one case to the next.
    std::string bytes = good;
    c.apply(bytes, Places(good));
    WriteFile(path, bytes);
    QwStorage root(path, Mode(test::kReadRoot));
    EXPECT_EQ(root.GetError(), IoError::BadData);
    // A refused storage must still answer calls: it contains nothing, hands out a stream object
    // that reports NotOpen, and refuses to commit.
    EXPECT_FALSE(root.IsContained("big"));
    EXPECT_EQ(root.OpenVovStream("big", Mode(test::kRead))->GetError(), IoError::NotOpen);
    EXPECT_FALSE(root.Commit());
    // The failed open and the failed commit must leave the damaged file byte for byte as it was.
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

TEST(StorageDamage, RefusesADifatChainThatLoops) {
  const TempDir dir;
  const std::string path = dir / "large.kyr";
  // 7,500,000 bytes fill 14,649 sectors, which need at least 115 FAT sectors of 128 entries: more
  // than the header's 109 slots, yet few enough for one DIFAT sector.
  std::string bytes = MakeFile(path, 7'500'000);
  const CfbInspector file(bytes);
  ASSERT_EQ(file.Header32(0x48), 1u);
  const std::uint32_t difat = file.Header32(0x44);
  // The count was above 109, so adding 127 lifts it above 236, the most that the header and one
  // DIFAT sector can number together.
  Put32(bytes, 0x2C, file.Header32(0x2C) + 127);  // a FAT that needs a second DIFAT sector...
  Put32(bytes, (difat + 1) * 512 + 508, difat);   // which is the first one again
  WriteFile(path, bytes);
  EXPECT_EQ(QwStorage(path, Mode(test::kReadRoot)).GetError(), IoError::BadData);
}

// Reads every element there is, whatever fails on the way.
void ReadEverything(QwStorage& storage) {
  QwStorageInfoList list;
  storage.FillInfoList(list);
  for (const QwStorageInfo& info : list) {
    if (info.IsStorage()) {
      // The child storage is held by the temporary reference, which lives until the recursive call
      // returns.
      ReadEverything(*storage.OpenVovStorage(info.GetName(), Mode(test::kRead)));
      continue;
    }
    const QwRef<QwStorageStream> stream = storage.OpenVovStream(info.GetName(), Mode(test::kRead));
    char block[4096];
    // A full block means there may be more; a short count, as at the end or after a failure, stops
    // the loop.
    while (stream->Read(block, sizeof block) == sizeof block) {
    }
  }
  storage.GetUserName();
}

TEST(StorageDamage, SurvivesRandomDamage) {
  const TempDir dir;
  const std::string path = dir / "random.kyr";
  const std::string good = MakeFile(path, 9000);
  // The seed is fixed and the generator's sequence is set by the standard, so a trial that fails
  // does so again in the next run.
  std::mt19937 random(20240607);
  const std::uint32_t values[] = {0,          1,          2,          0x40,      0x1000,
                                  0x7FFFFFFF, 0xFFFFFFFA, 0xFFFFFFFE, 0xFFFFFFFF};
  int refused = 0, opened = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string bytes = good;
    // Trials 0 to 3 make 1 to 4 changes, then the pattern repeats. Odd trials thus overwrite two
    // or four whole numbers, and even trials flip one or three single bits.
    for (int change = 0, count = 1 + trial % 4; change < count; ++change) {
      // Numbers in the header, the directory and the tables, or any byte.
      const std::size_t at = random() % (bytes.size() - 4) & ~std::size_t{3};
      // `at` is rounded down to a multiple of four, 1030 to 1028 for example, and leaves room for
      // a whole number before the end of the file.
      if (trial % 2)
        Put32(bytes, at, values[random() % std::size(values)]);
      else
        bytes[at + random() % 4] ^= static_cast<char>(1 << random() % 8);
    }
    WriteFile(path, bytes);
    QwStorage root(path, Mode(test::kReadRoot));
    if (root.GetError() != IoError::None) {
      // Damage may go unnoticed, but when it is noticed the error must be BadData and no other.
      EXPECT_EQ(root.GetError(), IoError::BadData);
      ++refused;
      continue;
    }
    ++opened;
    // No result is compared, since damaged contents may well differ; the test is that every call
    // returns.
    ReadEverything(root);
  }
  // Both outcomes must be common, or the trials would exercise only the refusal or only the
  // reading.
  EXPECT_GT(refused, 100);
  EXPECT_GT(opened, 100);
}

}  // namespace
}  // namespace kyr
