// What other programs make of the files, and what the storage makes of theirs, with gsf as the
// other program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cfb_inspector.h"
#include "gsf.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::CfbInspector;
using test::GetStream;
using test::GsfCat;
using test::GsfCreate;
using test::GsfList;
using test::ListTree;
using test::Mode;
using test::Pattern;
using test::PutStream;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Streams either side of the mini stream's limit, one beyond what the header's FAT slots cover
// (109 FAT sectors: about 7 MB), and names that are not Latin.
const std::map<std::string, std::string>& Contents() {
  // Some literals are split because a hex escape takes in every hex digit after it: without the
  // break, the "e" after \x9F would become part of the escape.
  static const std::map<std::string, std::string> contents{
      {"empty", ""},
      {"below", Pattern(4095, 1)},
      {"at", Pattern(4096, 2)},
      {"above", Pattern(4097, 3)},
      {"large", Pattern(7'500'000, 4)},
      {"Query/\xE6\x95\xB0\xE6\x8D\xAE/SQL", Pattern(70, 5)},
      {"Form/Gr\xC3\xB6\xC3\x9F"
       "e",
       Pattern(20000, 6)},
      {"Form/\xCE\xA9", Pattern(1, 7)},
  };
  return contents;
}

// Contents lists streams only, so the storages are derived from their paths: "Query/x/SQL" would
// add "Query" and "Query/x" as "d". The user type stream is left out, since the storage does not
// list it; tests that compare with gsf add it themselves.
std::map<std::string, std::string> ContentTree() {
  std::map<std::string, std::string> tree;
  for (const auto& [path, bytes] : Contents()) {
    tree[path] = "f " + std::to_string(bytes.size());
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      tree[path.substr(0, slash)] = "d";
  }
  return tree;
}

// The published layout of the user type stream, written out by hand.
std::string CompObjBytes(const QwGlobalName& classId, const std::string& name) {
  // Four bytes, lowest first, whatever the byte order of the machine.
  const auto number = [](std::uint32_t value) {
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                       static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  };
  // For the 13 letters of "Lt. Cmd. Data" the parts add up to 12 + 16 + 18 + 12 + 32 + 8 = 98
  // bytes, the size that the tests expect gsf to list.
  std::string bytes = number(0xFFFE0001) + number(0x00000A03) + number(0xFFFFFFFF);
  bytes.append(reinterpret_cast<const char*>(classId.GetBytes().data()), 16);
  // Both lengths count the closing zero: bytes here, UTF-16 units in the second copy of the name
  // below.
  bytes += number(name.size() + 1) + name + '\0';
  bytes += number(0) + number(0) + number(0x71B239F4);
  bytes += number(name.size() + 1);
  // Widens each character to UTF-16 by adding a zero byte, which is right for ASCII alone.
  for (const char c : name + '\0') bytes += std::string{c, '\0'};  // ASCII names only
  return bytes + number(0) + number(0);
}

// Checks one written file three ways: gsf judges the tree and the bytes, the inspector the header
// and the order of the entries, and the storage then reads its own file back.
TEST(StorageWithGsf, GsfReadsTheTreeAndBytesThatAreWritten) {
  const TempDir dir;
  const std::string path = dir / "doc.kyr";
  {
    QwStorage root(path, Mode(test::kCreate));
    ASSERT_EQ(root.GetError(), IoError::None);
    ASSERT_TRUE(root.SetClass(test::kDocumentClass, 0, "Lt. Cmd. Data"));
    for (const auto& [name, bytes] : Contents()) ASSERT_TRUE(PutStream(root, name, bytes)) << name;
    ASSERT_TRUE(root.Commit());
  }
  // gsf shows the user type stream that SetClass caused, while the storage's own listing hides it,
  // so it is added for this comparison only.
  std::map<std::string, std::string> expected = ContentTree();
  expected
      ["\x01"
       "CompObj"] = "f 98";
  EXPECT_EQ(GsfList(path), expected);
  // Comparing inside EXPECT_TRUE keeps megabytes of stream data out of a failure message; the name
  // is enough to find the stream.
  for (const auto& [name, bytes] : Contents()) EXPECT_TRUE(GsfCat(path, name) == bytes) << name;
  EXPECT_EQ(GsfCat(path,
                   "\x01"
                   "CompObj"),
            CompObjBytes(test::kDocumentClass, "Lt. Cmd. Data"));

  const CfbInspector file(ReadFile(path));
  // The root storage is the first entry of the directory, and its class id must be the one given
  // to SetClass.
  EXPECT_EQ(file.Entries().front().classId, test::kDocumentClass.GetBytes());
  // One read covers two 16-bit fields: 0x3E, or 62, in the low half and 3 in the high half.
  EXPECT_EQ(file.Header32(0x18), 0x0003003Eu);  // version 3.62
  EXPECT_EQ(file.Header32(0x1E) & 0xFFFF, 9u);  // 512-byte sectors
  EXPECT_GE(file.Header32(0x2C), 110u);         // more FAT sectors than the header holds
  EXPECT_GE(file.Header32(0x48), 1u);           // so DIFAT sectors number the rest
  EXPECT_EQ(file.CheckTrees(), "");

  // And back again.
  QwStorage again(path, Mode(test::kReadRoot));
  ASSERT_EQ(again.GetError(), IoError::None);
  EXPECT_EQ(ListTree(again), ContentTree());
  for (const auto& [name, bytes] : Contents()) EXPECT_TRUE(GetStream(again, name) == bytes) << name;
  EXPECT_EQ(again.GetClassName(), test::kDocumentClass);
  EXPECT_EQ(again.GetUserName(), "Lt. Cmd. Data");
}

TEST(StorageWithGsf, ReadsFilesThatGsfBuilds) {
  const TempDir dir;
  namespace fs = std::filesystem;
  const fs::path source = dir / "source";
  // Lays the streams out as files, with a folder for each storage, so that gsf can build the same
  // tree from them.
  for (const auto& [name, bytes] : Contents()) {
    fs::create_directories((source / name).parent_path());
    WriteFile((source / name).string(), bytes);
  }
  // gsf takes this as an ordinary file, which puts a user type stream into the root that the
  // storage did not write itself.
  WriteFile((source / "\x01"
                      "CompObj")
                .string(),
            CompObjBytes(test::kDocumentClass, "Scotty"));
  std::vector<std::string> sources;
  // Only the top level is passed on; what the folders hold comes along with them.
  for (const auto& entry : fs::directory_iterator(source)) sources.push_back(entry.path());
  const std::string built = dir / "built.kyr";
  GsfCreate(built, sources);
  const std::string path = dir / "patched.kyr";
  // GsfCreate takes no class id, so the root's is patched into the finished file; the class check
  // below depends on it.
  WriteFile(path, test::WithRootClassId(ReadFile(built), test::kDocumentClass.GetBytes()));

  QwStorage root(path, Mode(test::kReadRoot));
  ASSERT_EQ(root.GetError(), IoError::None);
  EXPECT_EQ(ListTree(root), ContentTree());  // the user type stream stays hidden
  for (const auto& [name, bytes] : Contents()) EXPECT_TRUE(GetStream(root, name) == bytes) << name;
  EXPECT_EQ(root.GetClassName(), test::kDocumentClass);
  EXPECT_EQ(root.GetUserName(), "Scotty");
  EXPECT_FALSE(
      root.IsContained("\x01"
                       "CompObj"));

  // A file that gsf built can be changed and stays one that gsf reads.
  QwStorage writer(path, Mode(test::kUpdate));
  ASSERT_EQ(writer.GetError(), IoError::None);
  // 4095 bytes shrink to 7 and the largest stream goes, so the save has to lay out the file anew
  // while the other streams keep their bytes.
  ASSERT_TRUE(PutStream(writer, "below", "changed"));
  ASSERT_TRUE(writer.Remove("large"));
  ASSERT_TRUE(writer.Commit());
  std::map<std::string, std::string> expected = ContentTree();
  expected.erase("large");
  expected["below"] = "f 7";
  // The size is taken from the file gsf built: changing other streams must leave the user type
  // stream as long as it was.
  expected
      ["\x01"
       "CompObj"] = GsfList(built)
          ["\x01"
           "CompObj"];
  EXPECT_EQ(GsfList(path), expected);
  EXPECT_EQ(GsfCat(path, "below"), "changed");
  EXPECT_TRUE(GsfCat(path,
                     "Form/Gr\xC3\xB6\xC3\x9F"
                     "e") == Contents().at("Form/Gr\xC3\xB6\xC3\x9F"
                                           "e"));
}

// A file of version 4, with sectors of 4096 bytes, laid out by hand: the FAT, the directory, the
// mini FAT, the mini stream and a stream of two sectors, in sectors 0 to 5.
std::string Version4File(const std::string& small, const std::string& large) {
  constexpr std::size_t kSector = 4096;
  // The header takes up a whole sector of 4096 bytes as well, so six sectors and the header make
  // seven.
  std::string bytes(7 * kSector, '\0');
  const auto put16 = [&](std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value);
    bytes[at + 1] = static_cast<char>(value >> 8);
  };
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    put16(at, static_cast<std::uint16_t>(value));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
  };
  // Where sector n begins, with the header's own sector skipped.
  const auto sector = [&](std::size_t n) { return (n + 1) * kSector; };
  bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  put16(0x18, 0x3E);
  put16(0x1A, 4);
  put16(0x1C, 0xFFFE);
  // Sizes are stored as powers of two: 12 for sectors of 4096 bytes and, in the next field, 6 for
  // mini sectors of 64.
  put16(0x1E, 12);
  put16(0x20, 6);
  put32(0x28, 1);  // directory sectors
  put32(0x2C, 1);  // FAT sectors
  put32(0x30, 1);  // first directory sector
  put32(0x38, 4096);
  put32(0x3C, 2);  // first mini FAT sector
  put32(0x40, 1);
  put32(0x44, 0xFFFFFFFE);
  // The first slot names sector 0 as the FAT; the other 108 are marked unused.
  for (std::size_t slot = 0; slot < 109; ++slot) put32(0x4C + 4 * slot, slot == 0 ? 0 : 0xFFFFFFFF);
  // Entry n tells what follows sector n. Sector 0 is marked as the FAT itself, sectors 1 to 3 are
  // chains of one, and 4 leads to 5, where the large stream ends: 5000 bytes are 4096 and 904.
  const std::uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 5, 0xFFFFFFFE};
  for (std::size_t i = 0; i < kSector / 4; ++i)
    put32(sector(0) + 4 * i, i < std::size(fat) ? fat[i] : 0xFFFFFFFF);
  struct Entry {
    std::u16string name;
    std::uint8_t type, color;
    std::uint32_t right, child, start, size;
  };
  // The root's child is entry 1, "large", with "small" as its red right child: the lengths are
  // equal and L comes before S. The root's start and size describe the mini stream, sector 3 with
  // one mini sector of 64 bytes, in which "small" takes the first 10.
  const Entry entries[] = {{u"Root Entry", 5, 1, 0xFFFFFFFF, 1, 3, 64},
                           {u"large", 2, 1, 2, 0xFFFFFFFF, 4, 5000},
                           {u"small", 2, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 10}};
  // The sector has room for 32 entries. The 29 unused ones still get their links set to "none",
  // because a zero there would point at the root.
  for (std::size_t i = 0; i < kSector / 128; ++i) {
    const std::size_t at = sector(1) + 128 * i;
    const Entry entry =
        i < std::size(entries) ? entries[i] : Entry{u"", 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0};
    for (std::size_t c = 0; c < entry.name.size(); ++c) put16(at + 2 * c, entry.name[c]);
    // The length counts the closing zero unit: 12 bytes for "large", 0 for an unused entry.
    put16(at + 0x40,
          entry.name.empty() ? 0 : static_cast<std::uint16_t>(2 * entry.name.size() + 2));
    bytes[at + 0x42] = static_cast<char>(entry.type);
    bytes[at + 0x43] = static_cast<char>(entry.color);
    put32(at + 0x44, 0xFFFFFFFF);
    put32(at + 0x48, entry.right);
    put32(at + 0x4C, entry.child);
    put32(at + 0x74, entry.start);
    put32(at + 0x78, entry.size);
  }
  // The mini stream has one mini sector, which is a chain by itself.
  for (std::size_t i = 0; i < kSector / 4; ++i)
    put32(sector(2) + 4 * i, i == 0 ? 0xFFFFFFFE : 0xFFFFFFFF);
  // The entries above give fixed sizes, so `small` must have exactly 10 bytes and `large` exactly
  // 5000. Replacing as many bytes as are put in keeps the length of the file.
  bytes.replace(sector(3), small.size(), small);
  bytes.replace(sector(4), large.size(), large);
  return bytes;
}

TEST(StorageWithGsf, ReadsFilesOfVersion4) {
  const TempDir dir;
  const std::string path = dir / "v4.kyr";
  WriteFile(path, Version4File("small data", Pattern(5000)));
  // gsf must accept the handmade file first; a failure further down then points to the storage and
  // not to the layout.
  ASSERT_EQ(GsfList(path),
            (std::map<std::string, std::string>{{"large", "f 5000"}, {"small", "f 10"}}));
  {
    QwStorage root(path, Mode(test::kUpdate));
    ASSERT_EQ(root.GetError(), IoError::None);
    EXPECT_EQ(ListTree(root), GsfList(path));
    EXPECT_EQ(GetStream(root, "small"), "small data");
    EXPECT_TRUE(GetStream(root, "large") == Pattern(5000));
    // Only one stream changes, so the save has to carry "large" over from 4096-byte sectors into
    // the new file.
    ASSERT_TRUE(PutStream(root, "small", "changed"));
    ASSERT_TRUE(root.Commit());
  }
  EXPECT_EQ(CfbInspector(ReadFile(path)).Header32(0x18), 0x0003003Eu);  // written as version 3
  EXPECT_EQ(GsfCat(path, "small"), "changed");
  EXPECT_TRUE(GsfCat(path, "large") == Pattern(5000));
}

TEST(StorageWithGsf, KeepsTheUserTypeNameAndClassOfEveryStorage) {
  const TempDir dir;
  const std::string path = dir / "types.kyr";
  const QwGlobalName other(0x12345678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6, 7, 8);
  {
    QwStorage root(path, Mode(test::kCreate));
    ASSERT_TRUE(root.SetClass(test::kDocumentClass, 0, "Pille"));
    // The child is never committed itself; its class and name must reach the file through the
    // root's commit.
    const QwRef<QwStorage> child = root.OpenVovStorage("child", Mode(test::kWrite));
    ASSERT_TRUE(child->SetClass(other, 7, "\xCE\xA9-Typ \xE6\x95\xB0"));  // outside Windows-1252
    ASSERT_TRUE(root.Commit());
    // The second commit has to replace the root's name and still keep what the first one stored
    // for the child.
    ASSERT_TRUE(root.SetClass(test::kDocumentClass, 0, "Lt. Cmd. Data"));  // replaces the name
    ASSERT_TRUE(root.Commit());
  }
  QwStorage root(path, Mode(test::kReadRoot));
  EXPECT_EQ(root.GetUserName(), "Lt. Cmd. Data");
  const QwRef<QwStorage> child = root.OpenVovStorage("child", Mode(test::kRead));
  EXPECT_EQ(child->GetClassName(), other);
  EXPECT_EQ(child->GetUserName(), "\xCE\xA9-Typ \xE6\x95\xB0");
  // The class id is looked up in the directory entry itself, because gsf does not show it.
  const CfbInspector file(ReadFile(path));
  bool found = false;
  for (const test::CfbEntry& entry : file.Entries()) {
    if (entry.name == u"child") found = entry.classId == other.GetBytes();
  }
  EXPECT_TRUE(found);
  // The name in Windows-1252 that readers without UTF-16 take: what that set cannot show is '?'.
  const std::string bytes = GsfCat(path,
                                   "child/\x01"
                                   "CompObj");
  // The length is 8 for seven characters and the closing zero: the omega and the Chinese character
  // each become one '?'. The explicit 12 is needed because the literal contains zeros, at which
  // the string would otherwise end.
  EXPECT_NE(bytes.find(std::string("\x08\0\0\0?-Typ ?\0", 12)), std::string::npos);
  // The 7 is the second argument of SetClass above, stored as a number of four bytes.
  EXPECT_NE(bytes.find(std::string("\xFE\xFF\xFF\xFF\x07\0\0\0", 8)), std::string::npos);
}

}  // namespace
}  // namespace kyr
