#include <gtest/gtest.h>

#include "document/document_fixture.h"
#include "kyr/document/storage.h"
#include "platform/storage/cfb_inspector.h"
#include "platform/storage/gsf.h"
#include "platform/storage/storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GsfCat;
using test::GsfList;
using test::Mode;
using test::TempDir;
using test::TestHost;

const std::string kCompObj =
    "\x01"
    "CompObj";
const std::string kCyrillic = "\xD0\x97\xD0\xB0\xD0\xBA\xD0\xB0\xD0\xB7";  // "Заказ"

QwRef<KyrStorage> OpenRoot(TestHost& host, const std::string& path, std::uint16_t mode,
                           StorageFlags flags = {}) {
  return QwRef<KyrStorage>(new KyrStorage(host, path, Mode(mode), flags));
}

bool PutBytes(KyrStorage& storage, const std::string& name, const std::string& bytes) {
  QwRef<QwStorageStream> stream =
      storage.OpenStream(KyrFileType::Database, name, Mode(test::kOverwriteElement));
  return stream && stream->Write(bytes.data(), bytes.size()) == bytes.size() && stream->Flush();
}

TEST(DocumentStorage, NewFileHoldsKeyedStoragesAndTheirDirectories) {
  const TempDir dir;
  const std::string path = dir / "new.kyr";
  TestHost host;
  {
    QwRef<KyrStorage> root = OpenRoot(host, path, test::kNewFile, test::kNewTransacted);
    ASSERT_TRUE(root->IsOpen()) << host.status.GetMessage();
    EXPECT_EQ(root->GetVersion(), KyrDocumentVersion::Current);
    QwRef<KyrStorage> table =
        root->OpenStorage(KyrFileType::Table, "Table", Mode(test::kNewElement), test::kMustBeNew);
    QwRef<KyrStorage> query =
        root->OpenStorage(KyrFileType::Query, "Query", Mode(test::kNewElement), test::kMustBeNew);
    ASSERT_TRUE(table && query);
    QwRef<KyrStorage> named =
        query->OpenStorage(KyrFileType::Query, kCyrillic, Mode(test::kWriteElement), {});
    ASSERT_TRUE(named);
    ASSERT_TRUE(PutBytes(*named, "SQL", "statement"));
    ASSERT_TRUE(PutBytes(*root, "Empty", ""));
    // A storage that exists is refused under MustBeNew, and nothing is opened.
    EXPECT_FALSE(
        root->OpenStorage(KyrFileType::Table, "Table", Mode(test::kNewElement), test::kMustBeNew));
    EXPECT_EQ(host.status.GetSQLState(), "42001");
    host.status.Set(KyrStatusCode::Success);
    named = nullptr;
    query = nullptr;
    table = nullptr;
    ASSERT_TRUE(root->Commit()) << host.status.GetMessage();
  }
  const std::uint32_t cyrillicKey = [] {
    // The bytes of its lower case, "заказ"; no letter of ASCII in it.
    std::uint32_t hash = 0;
    for (const unsigned char c : std::string("\xD0\xB7\xD0\xB0\xD0\xBA\xD0\xB0\xD0\xB7"))
      hash = 2 * hash + c;
    return hash;
  }();
  const std::string keyText = std::to_string(cyrillicKey);
  EXPECT_EQ(GsfList(path), (std::map<std::string, std::string>{
                               {"Dir", "f 26"},
                               {kCompObj, "f 98"},
                               {"Empty", "f 0"},
                               {"2349", "d"},
                               {"2349/Dir", "f 0"},
                               {"2505", "d"},
                               {"2505/Dir", "f 21"},
                               {"2505/" + keyText, "d"},
                               {"2505/" + keyText + "/Dir", "f 0"},
                               {"2505/" + keyText + "/SQL", "f 9"},
                           }));
  EXPECT_EQ(GsfCat(path, "Dir"), test::DirBytes({{2349, "Table"}, {2505, "Query"}}));
  // A name that Windows-1252 cannot hold is kept as UTF-8 behind the mark.
  EXPECT_EQ(GsfCat(path, "2505/Dir"), test::DirBytes({{cyrillicKey, "\xEF\xBB\xBF" + kCyrillic}}));
  EXPECT_EQ(GsfCat(path, kCompObj), test::CompObjBytes("Lt. Cmd. Data"));
  const test::CfbInspector file(test::ReadFile(path));
  EXPECT_EQ(file.Entries().front().classId, test::kDocumentClass.GetBytes());

  QwRef<KyrStorage> again = OpenRoot(host, path, test::kReadFile);
  ASSERT_TRUE(again->IsOpen());
  QwRef<KyrStorage> query = again->OpenStorage(KyrFileType::Query, "Query", Mode(test::kRead), {});
  ASSERT_TRUE(query);
  EXPECT_EQ(query->GetStorageNames(true), std::vector<std::string>{kCyrillic});
  EXPECT_TRUE(query->HasStorage(kCyrillic, false));
  EXPECT_TRUE(again->HasStreams());
}

TEST(DocumentStorage, KeysProbeFromTheHashUnderTheCaseRule) {
  const TempDir dir;
  TestHost host;
  QwRef<KyrStorage> root = OpenRoot(host, dir / "keys.kyr", test::kNewFile, test::kNewTransacted);
  ASSERT_TRUE(root->IsOpen());
  for (const char* name : {"AC", "BA"})
    ASSERT_TRUE(root->OpenStorage(KyrFileType::Table, name, Mode(test::kNewElement), {}));
  EXPECT_EQ(root->Directory().Entries(),
            (std::map<std::uint32_t, std::string>{{197, "AC"}, {198, "BA"}}));
  struct Case {
    bool ignoreCase;
    bool checkCase;
    const char* name;
    std::uint32_t key;
  };
  for (const Case& c : {Case{false, true, "ac", 199},
                        {true, true, "ac", 197},
                        {true, false, "ac", 199},
                        {true, true, "BA", 198}}) {
    host.ignoreCase = c.ignoreCase;
    EXPECT_EQ(root->ElementName(c.name, c.checkCase), std::to_string(c.key))
        << c.name << " ignoring case " << c.ignoreCase << " for tables " << c.checkCase;
  }
}

// A file made by another hash (here the bytes' upper case alone) keeps its keys; a name in another
// case still finds its storage under the rule that ignores case, and a removal removes it.
TEST(DocumentStorage, ATwinIsFoundWhereverItsKeyLies) {
  const TempDir dir;
  const std::string path = dir / "twin.kyr";
  const std::string upper = "\xC3\x84PFEL";  // "ÄPFEL"
  const std::string lower = "\xC3\xA4pfel";
  test::BuildWithGsf(path, {{"Dir", test::DirBytes({{9486, "\xC4PFEL"}})}, {"9486/Dir", ""}},
                     "Lt. Cmd. Data");
  TestHost host;
  QwRef<KyrStorage> root = OpenRoot(host, path, test::kUpdateFile, StorageFlag::Transacted);
  ASSERT_TRUE(root->IsOpen()) << host.status.GetMessage();
  EXPECT_EQ(KyrStorageDir::Hash(lower), KyrStorageDir::Hash(upper));
  EXPECT_NE(KyrStorageDir::Hash(upper), 9486u);
  host.ignoreCase = true;
  EXPECT_EQ(root->ElementName(lower, true), "9486");
  EXPECT_TRUE(root->HasStorage(lower, true));
  host.ignoreCase = false;
  EXPECT_EQ(root->ElementName(lower, true), std::to_string(KyrStorageDir::Hash(lower)));
  EXPECT_FALSE(root->HasStorage(lower, true));
  host.ignoreCase = true;
  ASSERT_TRUE(root->Remove(KyrFileType::Table, lower, true)) << host.status.GetMessage();
  ASSERT_TRUE(root->Commit());
  EXPECT_EQ(GsfList(path).count("9486"), 0u);
  EXPECT_EQ(GsfCat(path, "Dir"), "");
}

// The directory's own order is that of its keys; the sorted list is another.
TEST(DocumentStorage, NamesAreWalkedInDirectoryOrder) {
  const TempDir dir;
  const std::string path = dir / "order.kyr";
  test::BuildWithGsf(path,
                     {{"Dir", test::DirBytes({{500, "B"}, {197, "AC"}, {198, "BA"}, {9, "gone"}})},
                      {"197/Dir", ""},
                      {"198/Dir", ""},
                      {"500/Dir", ""}},
                     "Lt. Cmd. Data");
  TestHost host;
  QwRef<KyrStorage> root = OpenRoot(host, path, test::kUpdateFile, StorageFlag::Transacted);
  ASSERT_TRUE(root->IsOpen()) << host.status.GetMessage();
  const std::vector<std::string> ordered = {"AC", "BA", "B"};
  EXPECT_EQ(root->GetStorageNamesInDirectoryOrder(), ordered);
  EXPECT_EQ(root->GetStorageNames(true), (std::vector<std::string>{"AC", "B", "BA"}));
  std::vector<std::string> walked;
  String name;
  for (bool first = true; root->GetStorageName(name, first); first = false) walked.push_back(name);
  EXPECT_EQ(walked, ordered);
  EXPECT_FALSE(root->GetStorageName(name, false));
  EXPECT_EQ(name, "B");
  // A walk goes on after the name it gave last, also when that one has gone meanwhile.
  ASSERT_TRUE(root->GetStorageName(name, true));
  ASSERT_TRUE(root->Remove(KyrFileType::Table, "AC", true));
  ASSERT_TRUE(root->GetStorageName(name, false));
  EXPECT_EQ(name, "BA");

  // A storage of version 0 has no directory to walk; its list is the container's.
  const std::string old = dir / "old.kyr";
  test::BuildWithGsf(old, {{"TessarelDocument", ""}, {"Z/x", ""}, {"A/x", ""}}, nullptr);
  QwRef<KyrStorage> tessarel = OpenRoot(host, old, test::kReadFile);
  ASSERT_TRUE(tessarel->IsOpen()) << host.status.GetMessage();
  EXPECT_EQ(tessarel->GetStorageNamesInDirectoryOrder(), (std::vector<std::string>{"A", "Z"}));
  EXPECT_FALSE(tessarel->GetStorageName(name, true));
}

// A damaged directory may name one storage twice: the smaller key answers, and after its
// removal the other one.
TEST(DocumentStorage, ANameHeldTwiceFallsBackToItsOtherKey) {
  const TempDir dir;
  const std::string path = dir / "twice.kyr";
  test::BuildWithGsf(
      path, {{"Dir", test::DirBytes({{500, "AC"}, {197, "AC"}})}, {"197/Dir", ""}, {"500/Dir", ""}},
      "Lt. Cmd. Data");
  TestHost host;
  QwRef<KyrStorage> root = OpenRoot(host, path, test::kUpdateFile, StorageFlag::Transacted);
  ASSERT_TRUE(root->IsOpen()) << host.status.GetMessage();
  EXPECT_EQ(root->ElementName("AC", true), "197");
  ASSERT_TRUE(root->Remove(KyrFileType::Table, "AC", true)) << host.status.GetMessage();
  EXPECT_EQ(root->ElementName("AC", true), "500");
  ASSERT_TRUE(root->Remove(KyrFileType::Table, "AC", true));
  EXPECT_TRUE(root->Directory().IsEmpty());
  ASSERT_TRUE(root->Commit());
  EXPECT_EQ(GsfCat(path, "Dir"), "");
}

TEST(DocumentStorage, VersionComesFromTheTagAndForeignFilesAreRefused) {
  const TempDir dir;
  struct Case {
    const char* tag;
    bool tessarel;
    KyrDocumentVersion version;
    bool refused;
  };
  for (const Case& c : {Case{"Scotty", false, KyrDocumentVersion::Plain, false},
                        {"Lt. Ohura", false, KyrDocumentVersion::ScrambledPassword, false},
                        {"Pille", false, KyrDocumentVersion::ScrambledConnect, false},
                        {"Spock", false, KyrDocumentVersion::Unknown, false},
                        {"Captain", false, KyrDocumentVersion::Unknown, false},
                        {"Lt. Cmd. Data", false, KyrDocumentVersion::Current, false},
                        {nullptr, true, KyrDocumentVersion::Tessarel, false},
                        {nullptr, false, KyrDocumentVersion::Current, true}}) {
    const std::string path = dir / (c.tag ? c.tag : c.tessarel ? "tessarel" : "foreign");
    std::map<std::string, std::string> streams{{"Other", "x"}};
    if (c.tessarel) streams["TessarelDocument"] = "Version=0x0004;T";
    test::BuildWithGsf(path, streams, c.tag);
    TestHost host;
    QwRef<KyrStorage> root = OpenRoot(host, path, test::kReadFile);
    EXPECT_EQ(host.status.IsError(), c.refused) << path;
    if (!c.refused) {
      EXPECT_EQ(root->GetVersion(), c.version) << path;
    }
  }
}

TEST(DocumentStorage, ReadingDropsEntriesWithoutStorage) {
  const TempDir dir;
  const std::string path = dir / "stale.kyr";
  test::BuildWithGsf(path,
                     {{"Dir", test::DirBytes({{1120, "kept"}, {2, "gone"}, {3, ""}})},
                      {"1120/Dir", ""},
                      {"3/Dir", ""}},
                     "Lt. Cmd. Data");
  TestHost host;
  QwRef<KyrStorage> root = OpenRoot(host, path, test::kUpdateFile, StorageFlag::Transacted);
  ASSERT_TRUE(root->IsOpen()) << host.status.GetMessage();
  EXPECT_EQ(root->GetStorageNames(true), std::vector<std::string>{"kept"})
      << host.status.GetMessage();
  // Dropped entries are written only with a later change.
  ASSERT_TRUE(root->Commit());
  EXPECT_EQ(GsfCat(path, "Dir"), test::DirBytes({{1120, "kept"}, {2, "gone"}, {3, ""}}));
  ASSERT_TRUE(root->OpenStorage(KyrFileType::Query, "new", Mode(test::kWriteElement), {}));
  ASSERT_TRUE(root->Commit());
  EXPECT_EQ(GsfCat(path, "Dir"),
            test::DirBytes({{1120, "kept"}, {KyrStorageDir::Hash("new"), "new"}}));
}

TEST(DocumentStorage, DamagedDirectoriesReadWithoutHanging) {
  const TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"short", "\x01\x02", {}},
      {"length beyond the end", test::Le32(1120) + test::Le32(0x7FFFFFFF) + "kept", {}},
      {"cut in the second record", test::DirBytes({{1120, "kept"}}) + test::Le32(7), {"kept"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.what;
    test::BuildWithGsf(path, {{"Dir", c.bytes}, {"1120/Dir", ""}}, "Lt. Cmd. Data");
    TestHost host;
    QwRef<KyrStorage> root = OpenRoot(host, path, test::kReadFile);
    ASSERT_TRUE(root->Platform()) << c.what;
    EXPECT_EQ(root->GetStorageNames(true), c.names) << c.what;
  }
}

TEST(DocumentStorage, RenamesRemovesMovesAndFindsFreeNames) {
  const TempDir dir;
  const std::string path = dir / "edit.kyr";
  TestHost host;
  QwRef<KyrStorage> root = OpenRoot(host, path, test::kNewFile, test::kNewTransacted);
  QwRef<KyrStorage> query =
      root->OpenStorage(KyrFileType::Query, "Query", Mode(test::kNewElement), {});
  QwRef<KyrStorage> waste =
      root->OpenStorage(KyrFileType::Query, "WasteBasket", Mode(test::kNewElement), {});
  ASSERT_TRUE(query && waste);
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(query->OpenStorage(KyrFileType::Query, name, Mode(test::kNewElement), {}));

  String free = "deleted_";
  ASSERT_TRUE(waste->GetUniqueObjectName(free, false));
  EXPECT_EQ(free, "deleted_0");
  ASSERT_TRUE(query->MoveStorage("a", *waste, free, false));
  free = "deleted_";
  ASSERT_TRUE(waste->GetUniqueObjectName(free, false));
  EXPECT_EQ(free, "deleted_1");
  // A name that the target lists already is refused, and nothing moves.
  EXPECT_FALSE(query->MoveStorage("b", *waste, "deleted_0", false));
  EXPECT_TRUE(query->HasStorage("b", false));

  // Renaming onto a listed name is refused; renaming to a free one works.
  ASSERT_TRUE(query->OpenStorage(KyrFileType::Query, "c", Mode(test::kNewElement), {}));
  EXPECT_FALSE(query->Rename(KyrFileType::Query, "b", "c", true));
  EXPECT_EQ(host.status.GetSQLState(), "42001");
  host.status.Set(KyrStatusCode::Success);
  ASSERT_TRUE(query->Rename(KyrFileType::Query, "b", "renamed", true));
  EXPECT_EQ(query->GetStorageNames(true), (std::vector<std::string>{"c", "renamed"}));

  // A storage that is already gone counts as removed, and leaves the directory.
  ASSERT_TRUE(query->Platform()->Remove(query->ElementName("c", false)));
  EXPECT_TRUE(query->Remove(KyrFileType::Query, "c", true));
  EXPECT_EQ(query->GetStorageNames(true), std::vector<std::string>{"renamed"});
  EXPECT_TRUE(query->RemoveStorage("renamed", false));
  EXPECT_FALSE(query->RemoveStorage("renamed", false));
  EXPECT_FALSE(query->HasStorages());
  EXPECT_EQ(waste->GetStorageNames(true), std::vector<std::string>{"deleted_0"});
}

TEST(DocumentStorage, SetVersionWritesTheTag) {
  const TempDir dir;
  struct Case {
    std::int32_t asked;
    KyrDocumentVersion version;
    const char* tag;
  };
  for (const Case& c : {Case{0, KyrDocumentVersion::Current, "Lt. Cmd. Data"},
                        {9, KyrDocumentVersion::Current, "Lt. Cmd. Data"},
                        {1, KyrDocumentVersion::Plain, "Scotty"},
                        {3, KyrDocumentVersion::ScrambledConnect, "Pille"}}) {
    const std::string path = dir / std::to_string(c.asked);
    TestHost host;
    QwRef<KyrStorage> root = OpenRoot(host, path, test::kNewFile, test::kNewTransacted);
    root->SetVersion(c.asked);
    EXPECT_EQ(root->GetVersion(), c.version);
    ASSERT_TRUE(root->Commit());
    EXPECT_EQ(GsfCat(path, kCompObj), test::CompObjBytes(c.tag)) << c.asked;
  }
}

}  // namespace
}  // namespace kyr
