#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "kyr/document/database.h"
#include "kyr/document/database_impl.h"
#include "kyr/document/document.h"
#include "kyr/document/query.h"
#include "kyr/engine/command_parser.h"
#include "kyr/platform/io/fault_injection.h"
#include "kyr/platform/io/memory_stream.h"
#include "platform/storage/gsf.h"
#include "platform/storage/storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GsfCat;

constexpr const char* kFormKey = "1117";  // the hash of "Form"
const std::string kTitle = "\xE6\x97\xA5\xE8\xA8\x98; notes";
const std::string kQueryName = "\xD0\x97\xD0\xB0\xD0\xBF\xD1\x80\xD0\xBE\xD1\x81";  // "Запрос"
const std::string kStatement = "SELECT \"\xCE\xB1\" FROM \"\xE8\xA1\xA8\" WHERE X = '\xE2\x82\xAC'";
const std::string kFormName = "\xD0\xA4\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB0";  // "Форма"
const std::string kPassword = "s3cr\xC3\xA9t";

class DocumentRoundTrip : public test::EngineTest {
 protected:
  DocumentRoundTrip() {
    for (const char* table : {"A", "B", "C"}) source.tables[table] = {};
  }
  QwRef<KyrDatabase> Reopen() {
    QwRef<KyrDatabase> database(environment->OpenDatabase(path));
    EXPECT_TRUE(database) << environment->Status().GetMessage();
    return database;
  }
  template <class Object>
  Object* Make(KyrDatabase& database, DBObject kind, const std::string& name) {
    auto* object = static_cast<Object*>(database.CreateObject(kind, name));
    EXPECT_NE(object, nullptr) << database.Status().GetMessage();
    return object;
  }
  static bool Store(KyrDocument& document, const std::string& bytes) {
    QwMemoryStream source(bytes);
    return document.Update(source);
  }
  static std::string Bytes(KyrDatabase& database, DBObject kind, const std::string& name) {
    auto* document = static_cast<KyrDocument*>(database.OpenObject(kind, name));
    std::vector<std::uint8_t> bytes;
    if (!document || !document->Get(bytes)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
  }

  test::TempDir dir;
  const std::string path = dir / "all.kyr";
};

TEST_F(DocumentRoundTrip, EverythingStoredReadsBackTheSameAfterReopening) {
  const std::string connect = std::string(test::kTestConnect) + ";PWD=" + kPassword;
  ASSERT_TRUE(environment->CreateDatabase(path, kTitle, connect + ";TABLE=A\vC\v"))
      << environment->Status().GetMessage();
  const std::string form = test::Pattern(5000, 3);
  const std::string layout = test::Pattern(4097, 9);
  {
    QwRef<KyrDatabase> database = Reopen();
    ASSERT_TRUE(database);
    auto* query = Make<KyrQuery>(*database, DBObject::Query, kQueryName);
    ASSERT_TRUE(query && query->Update(kStatement, true));
    auto* gone = Make<KyrQuery>(*database, DBObject::Query, "Gone");
    ASSERT_TRUE(gone && gone->Update("SELECT 1", false));
    ASSERT_TRUE(database->DeleteObject(DBObject::Query, "Gone"));
    auto* formObject = Make<KyrDocument>(*database, DBObject::Form, kFormName);
    ASSERT_TRUE(formObject && Store(*formObject, form));
    auto* report = Make<KyrDocument>(*database, DBObject::Report, "R");
    ASSERT_TRUE(report && Store(*report, ""));
    QwMemoryStream layoutStream(layout);
    ASSERT_TRUE(database->AlterRelationLayout(layoutStream));
    database->Close();
  }
  // What another reader sees.
  EXPECT_TRUE(GsfCat(path, std::string(kFormKey) + "/" + kFormName) == form);
  EXPECT_TRUE(GsfCat(path, "RelationLayout") == layout);
  EXPECT_EQ(test::ReadFile(path).find("s3cr"), std::string::npos);

  QwRef<KyrDatabase> database = Reopen();
  ASSERT_TRUE(database);
  EXPECT_EQ(database->Title(), kTitle);
  const CommandParser parser(database->ConnectStr(), ';', '=', true, '"');
  EXPECT_EQ(parser.OptionString("PWD"), kPassword);
  EXPECT_EQ(parser.OptionString("TABLE"), "A\vC\v");
  EXPECT_EQ(database->GetObjectCount(DBObject::Table), 2u);
  EXPECT_EQ(database->GetObjectCount(DBObject::Query), 1u);
  auto* query = static_cast<KyrQuery*>(database->OpenObject(DBObject::Query, kQueryName));
  ASSERT_NE(query, nullptr) << database->Status().GetMessage();
  EXPECT_EQ(query->GetStatement(), kStatement);
  EXPECT_TRUE(query->GetFlag());
  EXPECT_TRUE(Bytes(*database, DBObject::Form, kFormName) == form);
  EXPECT_EQ(Bytes(*database, DBObject::Report, "R"), "");
  QwMemoryStream layoutOut(0);
  ASSERT_TRUE(database->GetRelationLayout(layoutOut));
  EXPECT_TRUE(std::string(layoutOut.GetData()) == layout);
  EXPECT_TRUE(database->HasObjectDeleted(DBObject::Query, "Gone"));
  String restored = "Gone";
  ASSERT_TRUE(database->UndeleteObject(DBObject::Query, restored));
  auto* back = static_cast<KyrQuery*>(database->OpenObject(DBObject::Query, restored));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetStatement(), "SELECT 1");
}

// Each save below is struck at its 1st, 2nd, ... write, sync or rename until one passes
// untouched. A struck save answers false, and file and objects stay as they were.
TEST_F(DocumentRoundTrip, EveryFailedCallOfASaveLeavesFileAndObjectsAsTheyWere) {
  struct Save {
    const char* name;
    std::function<bool(KyrDatabase&)> save;
    std::function<void(KyrDatabase&)> expectBefore;
  };
  const std::string oldForm = test::Pattern(5000, 1);
  const std::string newForm = test::Pattern(9000, 2);
  const std::vector<Save> saves = {
      {"form",
       [&](KyrDatabase& db) {
         auto* form = static_cast<KyrDocument*>(db.OpenObject(DBObject::Form, "F"));
         return form && Store(*form, newForm);
       },
       [&](KyrDatabase& db) { EXPECT_TRUE(Bytes(db, DBObject::Form, "F") == oldForm); }},
      {"query",
       [](KyrDatabase& db) {
         auto* query = static_cast<KyrQuery*>(db.OpenObject(DBObject::Query, "Q"));
         return query && query->Update("SELECT new", true);
       },
       [](KyrDatabase& db) {
         auto* query = static_cast<KyrQuery*>(db.OpenObject(DBObject::Query, "Q"));
         ASSERT_NE(query, nullptr) << db.Status().GetMessage();
         EXPECT_EQ(query->GetStatement(), "SELECT old");
       }},
      {"delete", [](KyrDatabase& db) { return db.DeleteObject(DBObject::Query, "Q"); },
       [](KyrDatabase& db) {
         EXPECT_TRUE(db.HasObject(DBObject::Query, "Q"));
         EXPECT_FALSE(db.HasObjectDeleted(DBObject::Query, "Q"));
       }},
      {"connection",
       [](KyrDatabase& db) { return db.AlterConnection("TYP=TEST;DSN=memory;TABLE=B\v"); },
       [](KyrDatabase& db) {
         EXPECT_EQ(db.ConnectStr(), test::kTestConnect);
         EXPECT_EQ(db.GetObjectCount(DBObject::Table), 3u);
       }},
      {"layout",
       [](KyrDatabase& db) {
         QwMemoryStream layout(std::string("new layout"));
         return db.AlterRelationLayout(layout);
       },
       [](KyrDatabase& db) {
         QwMemoryStream layout(0);
         EXPECT_FALSE(db.GetRelationLayout(layout));
       }},
      {"title", [](KyrDatabase& db) { return db.AlterTitle("New"); },
       [](KyrDatabase& db) { EXPECT_EQ(db.Title(), "S"); }},
      {"rename",
       [](KyrDatabase& db) {
         auto* query = static_cast<KyrQuery*>(db.OpenObject(DBObject::Query, "Q"));
         return query && query->Rename("R");
       },
       [](KyrDatabase& db) {
         EXPECT_TRUE(db.HasObject(DBObject::Query, "Q"));
         EXPECT_FALSE(db.HasObject(DBObject::Query, "R"));
       }},
      {"drop",
       [](KyrDatabase& db) {
         auto* form = static_cast<KyrDocument*>(db.OpenObject(DBObject::Form, "F"));
         return form && form->Drop();
       },
       [&](KyrDatabase& db) { EXPECT_TRUE(Bytes(db, DBObject::Form, "F") == oldForm); }},
      {"undelete",
       [](KyrDatabase& db) {
         String name = "Gone";
         return db.UndeleteObject(DBObject::Query, name);
       },
       [](KyrDatabase& db) {
         EXPECT_FALSE(db.HasObject(DBObject::Query, "Gone"));
         EXPECT_TRUE(db.HasObjectDeleted(DBObject::Query, "Gone"));
       }},
  };
  for (const Save& save : saves) {
    for (const sys::SystemCall call :
         {sys::SystemCall::Write, sys::SystemCall::Sync, sys::SystemCall::Rename}) {
      test::TempDir fresh;
      const std::string file = fresh / "saved.kyr";
      ASSERT_TRUE(environment->CreateDatabase(file, "S", test::kTestConnect));
      // Held by the workspace alone, so that its connection may change.
      KyrDatabase* database = environment->OpenDatabase(file);
      ASSERT_NE(database, nullptr);
      auto* form = Make<KyrDocument>(*database, DBObject::Form, "F");
      ASSERT_TRUE(form && Store(*form, oldForm));
      auto* query = Make<KyrQuery>(*database, DBObject::Query, "Q");
      ASSERT_TRUE(query && query->Update("SELECT old", false));
      auto* gone = Make<KyrQuery>(*database, DBObject::Query, "Gone");
      ASSERT_TRUE(gone && gone->Update("SELECT gone", false));
      ASSERT_TRUE(database->DeleteObject(DBObject::Query, "Gone"));
      // Objects are read again from the file, not from what an open one remembers.
      database->RemoveChildren();
      const std::string before = test::ReadFile(file);
      for (std::uint64_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << save.name << ", call kind " << static_cast<int>(call)
                                        << ", struck at " << n);
        bool saved = false;
        std::uint64_t counted = 0;
        {
          sys::ScopedFaults faults({.calls = call, .nth = n});
          saved = save.save(*database);
          counted = sys::CountedCalls();
        }
        if (saved) {
          // Only the sync of the directory may fail after the new file is in place: the save
          // has happened then, and the file shows it.
          if (counted >= n) {
            EXPECT_EQ(call, sys::SystemCall::Sync);
          }
          EXPECT_NE(test::ReadFile(file), before);
          break;
        }
        ASSERT_LE(n, 64u) << database->Status().GetMessage();
        EXPECT_TRUE(test::ReadFile(file) == before);
        database->RemoveChildren();
        save.expectBefore(*database);
        database->RemoveChildren();
      }
    }
  }
}

}  // namespace
}  // namespace kyr
