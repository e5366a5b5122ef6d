/*
 * Stores queries in a document and compares the file byte by byte with what the encoders of the
 * document fixture give. A query lies in a storage named by the hash of its name, and a Dir stream
 * beside these storages leads from the hash back to the name. The tests follow a query through
 * creating, updating, renaming, deleting and restoring, by way of the database and the query
 * object. They also cover a read-only second opener and streams that an application adds to a
 * query's storage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_fixture.h"
#include "engine/engine_fixture.h"
#include "kyr/document/database.h"
#include "kyr/document/query.h"
#include "kyr/document/storage.h"
#include "kyr/document/storage_dir.h"
#include "platform/storage/gsf.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GsfCat;
using test::GsfList;

constexpr std::uint32_t kQueryKey = 2505;  // the hash of "Query"
// Contains Cyrillic letters, which Windows-1252 cannot hold, so this statement has to be stored as
// UTF-8.
const std::string kStatement = "SELECT \"\xD0\x98\xD0\xBC\xD1\x8F\" FROM t";

// Each test gets a new document in its own directory, and the fixture's database reference is
// dropped before the environment goes.
class StoredQueries : public test::EngineTest {
 protected:
  StoredQueries() {
    EXPECT_TRUE(environment->CreateDatabase(path, "Q", test::kTestConnect));
    database = QwRef<KyrDatabase>(environment->OpenDatabase(path));
    EXPECT_TRUE(database) << environment->Status().GetMessage();
  }
  ~StoredQueries() override { database = nullptr; }

  // Null when there is no such query. The pointer carries no reference of its own.
  KyrQuery* Open(const String& name) {
    return static_cast<KyrQuery*>(database->OpenObject(DBObject::Query, name));
  }
  // Reads the raw stream with gsf at a path of the form "2505/<hash of the name>/SQL", past the
  // classes under test.
  std::string StoredBytes(const String& name) {
    const std::string key = std::to_string(KyrStorageDir::Hash(name));
    return GsfCat(path, std::to_string(kQueryKey) + "/" + key + "/SQL");
  }

  test::TempDir dir;
  const std::string path = dir / "queries.kyr";
  QwRef<KyrDatabase> database;
};

TEST_F(StoredQueries, UpdateStoresFlagAndStatementAndOpenReadsThemBack) {
  auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "Orders"));
  ASSERT_NE(query, nullptr) << database->Status().GetMessage();
  // The name is taken as soon as the query is created, even though nothing has been stored yet.
  EXPECT_EQ(database->CreateObject(DBObject::Query, "Orders"), nullptr);
  EXPECT_EQ(database->Status().GetSQLState(), "42001");
  ASSERT_TRUE(query->Update(kStatement, true)) << query->Status().GetMessage();
  // One byte for the flag, then the length and the text behind a UTF-8 byte order mark. The mark
  // counts in the length: 3 + 22 = 25, so the stream has 1 + 4 + 25 = 30 bytes.
  EXPECT_EQ(StoredBytes("Orders"), "\x01" + test::StoredString("\xEF\xBB\xBF" + kStatement));
  EXPECT_EQ(GsfCat(path, std::to_string(kQueryKey) + "/Dir"),
            test::DirBytes({{KyrStorageDir::Hash("Orders"), "Orders"}}));
  EXPECT_EQ(Open("Orders"), query);

  // Closed, the listed query reads its statement again when it is opened.
  query->Close();
  // Closing does not take the query out of the database's list, so opening gives the same object
  // again.
  EXPECT_EQ(Open("Orders"), query);
  EXPECT_TRUE(query->CountsAsOpen());
  EXPECT_EQ(query->GetStatement(), kStatement);

  // And from another database of the same file.
  database->Close();
  // The old database is released before the new one is opened, so that the query must be read from
  // the file.
  database = nullptr;
  database = QwRef<KyrDatabase>(environment->OpenDatabase(path));
  ASSERT_TRUE(database);
  ASSERT_EQ(database->GetObjectCount(DBObject::Query), 1u);
  EXPECT_EQ(database->GetObjectName(DBObject::Query, 0), "Orders");
  KyrQuery* again = Open("Orders");
  ASSERT_NE(again, nullptr) << database->Status().GetMessage();
  EXPECT_EQ(again->GetStatement(), kStatement);
  EXPECT_TRUE(again->GetFlag());
  EXPECT_EQ(Open("Missing"), nullptr);
  EXPECT_EQ(database->Status().GetSQLState(), "S0002");
}

TEST_F(StoredQueries, StatementsLongerThan64KiBAreStoredWhole) {
  std::string statement = "SELECT * FROM T WHERE X IN (";
  while (statement.size() < 100000) statement += "'\xE2\x82\xAC', ";
  // The loop adds 7 bytes a turn to the first 28 and stops at 100002, so the statement has 100005.
  // In Windows-1252 each of its 14282 euro signs takes 1 byte and not 3, which leaves 71441, still
  // more than 65536.
  statement += "'')";
  auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "Long"));
  ASSERT_NE(query, nullptr);
  ASSERT_TRUE(query->Update(statement, false)) << query->Status().GetMessage();
  // Windows-1252 holds the euro sign as the byte 0x80.
  std::string windows = statement;
  for (std::size_t at; (at = windows.find("\xE2\x82\xAC")) != std::string::npos;)
    windows.replace(at, 3, "\x80");
  // A flag of false is a zero byte. It is built with a count, because the literal "\0" would
  // convert to an empty string. There is no byte order mark here, as the whole text fits
  // Windows-1252.
  EXPECT_TRUE(StoredBytes("Long") == std::string(1, '\0') + test::StoredString(windows));
  query->Close();
  ASSERT_EQ(Open("Long"), query);
  EXPECT_TRUE(query->GetStatement() == statement);
}

// Uses two queries, so that each change to one can be checked against the stored bytes or the
// directory entry of the other.
TEST_F(StoredQueries, RenameAndDropChangeOnlyTheirQuery) {
  for (const char* name : {"a", "b"}) {
    auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, name));
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(query->Update(std::string("SELECT ") + name, false));
  }
  KyrQuery* a = Open("a");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->Rename("b"));
  EXPECT_EQ(a->Status().GetSQLState(), "42001");
  EXPECT_EQ(StoredBytes("b"), std::string(1, '\0') + test::StoredString("SELECT b"));
  ASSERT_TRUE(a->Rename("c")) << a->Status().GetMessage();
  // The storage's key is the hash of the name, so after the rename the same statement is found
  // under the hash of "c".
  EXPECT_EQ(StoredBytes("c"), std::string(1, '\0') + test::StoredString("SELECT a"));
  EXPECT_EQ(Open("c"), a);
  EXPECT_FALSE(database->HasObject(DBObject::Query, "a"));

  // A query without a name could not be found again: it is refused.
  EXPECT_EQ(database->CreateObject(DBObject::Query, ""), nullptr);
  EXPECT_TRUE(database->Status().IsError());
  EXPECT_FALSE(a->Rename(""));
  EXPECT_TRUE(a->Status().IsError());
  // The refused rename left the query under its old name.
  EXPECT_EQ(Open("c"), a);

  // A query made and never stored leaves without touching the file.
  auto* fresh = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "fresh"));
  ASSERT_NE(fresh, nullptr);
  const std::string before = test::ReadFile(path);
  // There is nothing of this query in the file, so dropping it must leave every byte in place.
  ASSERT_TRUE(fresh->Drop());
  EXPECT_EQ(test::ReadFile(path), before);
  EXPECT_FALSE(database->HasObject(DBObject::Query, "fresh"));

  ASSERT_TRUE(a->Drop());
  EXPECT_FALSE(database->HasObject(DBObject::Query, "c"));
  // The directory has lost the entry of the dropped query as well, under its first and its second
  // name.
  EXPECT_EQ(GsfCat(path, std::to_string(kQueryKey) + "/Dir"),
            test::DirBytes({{KyrStorageDir::Hash("b"), "b"}}));
}

// Queries lie under keys of their own: names that differ only in case are two queries, in the
// file and through the waste basket.
TEST_F(StoredQueries, CaseTwinsAreTwoQueries) {
  const std::vector<std::string> names = {"orders", "ORDERS", "\xC3\xA4pfel", "\xC3\x84PFEL"};
  std::vector<KyrQuery*> made;
  for (const std::string& name : names) {
    made.push_back(static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, name)));
    ASSERT_NE(made.back(), nullptr) << name << ": " << database->Status().GetMessage();
  }
  // The number in each statement is the name's index, which shows later that no twin got the
  // other's text.
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(made[i]->Update("SELECT " + std::to_string(i), false)) << names[i];
  ASSERT_TRUE(database->DeleteObject(DBObject::Query, "ORDERS"));
  ASSERT_TRUE(database->DeleteObject(DBObject::Query, "orders"));
  String name = "ORDERS";
  ASSERT_TRUE(database->UndeleteObject(DBObject::Query, name));
  // The name comes back unchanged: it is free, and the basket has kept it apart from "orders".
  EXPECT_EQ(name, "ORDERS");

  database->Close();
  database = QwRef<KyrDatabase>(environment->OpenDatabase(path));
  ASSERT_TRUE(database);
  // Four were made, two deleted and one restored. The missing one is "orders" at index 0, so the
  // loop below starts at 1.
  EXPECT_EQ(database->GetObjectCount(DBObject::Query), 3u);
  EXPECT_EQ(Open("orders"), nullptr);
  EXPECT_TRUE(database->HasObjectDeleted(DBObject::Query, "orders"));
  for (std::size_t i = 1; i < names.size(); ++i) {
    KyrQuery* query = Open(names[i]);
    ASSERT_NE(query, nullptr) << names[i];
    EXPECT_EQ(query->GetStatement(), "SELECT " + std::to_string(i)) << names[i];
  }
}

TEST_F(StoredQueries, DeletedQueriesCloseAndComeBack) {
  auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "q"));
  ASSERT_NE(query, nullptr);
  ASSERT_TRUE(query->Update("SELECT 1", false));
  // Keeps the query alive after the database has let go of it, so that its state can still be
  // asked.
  QwRef<KyrQuery> held(query);
  ASSERT_TRUE(database->DeleteObject(DBObject::Query, "q")) << database->Status().GetMessage();
  EXPECT_FALSE(held->CountsAsOpen());  // the open query is closed and leaves the database
  EXPECT_EQ(held->GetDatabase(), nullptr);
  EXPECT_FALSE(database->HasObject(DBObject::Query, "q"));
  EXPECT_TRUE(database->HasObjectDeleted(DBObject::Query, "q"));
  // The whole storage is gone from the query's old place, not just its SQL stream.
  EXPECT_EQ(GsfList(path).count(std::to_string(kQueryKey) + "/" +
                                std::to_string(KyrStorageDir::Hash("q"))),
            0u);

  String name = "q";
  ASSERT_TRUE(database->UndeleteObject(DBObject::Query, name)) << database->Status().GetMessage();
  EXPECT_EQ(name, "q");
  KyrQuery* back = Open("q");
  ASSERT_NE(back, nullptr) << database->Status().GetMessage();
  EXPECT_EQ(back->GetStatement(), "SELECT 1");
  // The statement is back under its old key with flag and length unchanged.
  EXPECT_EQ(StoredBytes("q"), std::string(1, '\0') + test::StoredString("SELECT 1"));
}

// A second opener reads the document only: it sees what the writer deleted and changes nothing.
TEST_F(StoredQueries, AReadOnlyDatabaseSeesTheWasteBasketAndLeavesIt) {
  auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "q"));
  ASSERT_TRUE(query && query->Update("SELECT 1", false));
  ASSERT_TRUE(database->DeleteObject(DBObject::Query, "q"));
  auto* kept = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "kept"));
  ASSERT_TRUE(kept && kept->Update("SELECT 2", false));
  // Taken after the last change by the writer; the comparison at the end shows that none of the
  // reader's calls wrote to the file.
  const std::string before = test::ReadFile(path);

  // A second database object on the file that the fixture's database still has open, which makes
  // this one read only.
  KyrDatabase reader(environment->GetDefaultWorkspace());
  ASSERT_TRUE(reader.Load(path));
  ASSERT_TRUE(reader.Open()) << reader.Status().GetMessage();
  ASSERT_TRUE(reader.IsReadOnly());
  EXPECT_TRUE(reader.HasObjectDeleted(DBObject::Query, "q"));
  EXPECT_FALSE(reader.HasObjectDeleted(DBObject::Query, "kept"));
  // Restoring, deleting and destroying must all be refused, though the entries they name do exist.
  String name = "q";
  EXPECT_FALSE(reader.UndeleteObject(DBObject::Query, name));
  EXPECT_FALSE(reader.DeleteObject(DBObject::Query, "kept"));
  EXPECT_FALSE(reader.DestroyDeletedObject(DBObject::Query, "q"));
  reader.Close();
  EXPECT_EQ(test::ReadFile(path), before);
}

// An application may add streams of its own to a query's storage. They reach the file when the
// storage of the kind is released with a commit, and the query's statement is not disturbed by
// them.
TEST_F(StoredQueries, TheApplicationKeepsAQuerysContentInItsStorage) {
  auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "Orders"));
  ASSERT_NE(query, nullptr) << database->Status().GetMessage();
  ASSERT_TRUE(query->Update(kStatement, false)) << query->Status().GetMessage();
  const std::string member =
      std::to_string(kQueryKey) + "/" + std::to_string(KyrStorageDir::Hash("Orders")) + "/";
  // Writes one stream into the storage of "Orders": the named one, or the content stream when the
  // name is null. The last argument decides whether the release keeps or discards it.
  const auto write = [&](const char* name, const std::string& bytes, bool commit) {
    KyrStorage* category = database->OpenStorage(DBObject::Query, false);
    ASSERT_NE(category, nullptr) << database->Status().GetMessage();
    {
      // The block drops the stream first and then the query's storage, so both are closed before
      // the storage above them is released.
      QwRef<KyrStorage> storage = database->OpenStorage(
          *category, "Orders", StreamModes::FromBits(test::kWriteElement), {});
      ASSERT_TRUE(storage) << database->Status().GetMessage();
      QwRef<QwStorageStream> stream =
          name ? database->OpenStream(*storage, name, StreamModes::FromBits(test::kWriteElement))
               : database->OpenContent(*storage, StreamModes::FromBits(test::kWriteElement));
      ASSERT_TRUE(stream) << database->Status().GetMessage();
      EXPECT_EQ(stream->Write(bytes.data(), bytes.size()), bytes.size());
    }
    EXPECT_TRUE(database->ReleaseStorage(DBObject::Query, commit))
        << database->Status().GetMessage();
  };
  write(nullptr, "layout", true);
  EXPECT_EQ(GsfCat(path, member + "Content"), "layout");
  write("Draft", "scratch", false);
  // Released without a commit, the draft never reached the file.
  EXPECT_EQ(GsfList(path).count(member + "Draft"), 0U);

  // What the application finds again, and what it does not.
  KyrStorage* category = database->OpenStorage(DBObject::Query, true);
  ASSERT_NE(category, nullptr);
  QwRef<KyrStorage> storage =
      database->OpenStorage(*category, "Orders", StreamModes::FromBits(test::kReadFile), {});
  ASSERT_TRUE(storage);
  QwRef<QwStorageStream> content =
      database->OpenContent(*storage, StreamModes::FromBits(test::kReadFile));
  ASSERT_TRUE(content) << database->Status().GetMessage();
  char bytes[16] = {};
  // Read answers the number of bytes, which sets the length of the string, since the stream has no
  // terminator.
  EXPECT_EQ(std::string(bytes, content->Read(bytes, sizeof bytes)), "layout");
  EXPECT_FALSE(
      database->OpenStorage(*category, "Missing", StreamModes::FromBits(test::kReadFile), {}));
  // A query's storage that is missing is reported with the same state as a query that is missing.
  EXPECT_EQ(database->Status().GetSQLState(), "S0002");
  EXPECT_EQ(database->Status().GetMessage(), "The query \"Missing\" does not exist.");
  // Given back from the inside out: the stream, its storage, then the storage of the kind.
  content = nullptr;
  storage = nullptr;
  EXPECT_TRUE(database->ReleaseStorage(DBObject::Query, false));

  // The names of the queries stay the document's to write, even in a save.
  KyrStorage* writable = database->OpenStorage(DBObject::Query, false);
  ASSERT_NE(writable, nullptr);
  // The name differs from "Dir" in case alone and is refused all the same, even in a mode that
  // overwrites. Otherwise an application could replace the list that leads from keys to names.
  EXPECT_FALSE(
      database->OpenStream(*writable, "dir", StreamModes::FromBits(test::kOverwriteElement)));
  EXPECT_EQ(database->Status().GetSQLState(), "42001");
  // Committed although the stream was refused: the statement read back below shows that this save
  // did no damage.
  EXPECT_TRUE(database->ReleaseStorage(DBObject::Query, true));
  query->Close();
  ASSERT_EQ(Open("Orders"), query);
  EXPECT_EQ(query->GetStatement(), kStatement);

  // Indexes have no storage of their own in the document, so this kind gives null.
  EXPECT_EQ(database->OpenStorage(DBObject::Index, false), nullptr);
  database->Close();
  // After Close no storage can be had, not even for reading; the state S1010 tells this from a
  // missing object.
  EXPECT_EQ(database->OpenStorage(DBObject::Query, true), nullptr);
  EXPECT_EQ(database->Status().GetSQLState(), "S1010");
}

}  // namespace
}  // namespace kyr
