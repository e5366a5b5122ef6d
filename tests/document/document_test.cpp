/*
 * Stores forms and reports through the document classes and checks the resulting file with gsf, a
 * second reader that shares none of their state. Each test starts from a new database in its own
 * temporary directory. Objects are created by kind and name, filled from a memory stream and then
 * looked up under the key of their kind. Where it matters what the file itself holds, the database
 * is closed and opened again. Refused names, failing writes and the waste basket are covered as
 * well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "kyr/document/database.h"
#include "kyr/document/document.h"
#include "kyr/document/storage_dir.h"
#include "kyr/platform/io/fault_injection.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/memory_stream.h"
#include "platform/storage/gsf.h"
#include "platform/storage/storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GsfCat;
using test::GsfList;

constexpr const char* kFormKey = "1117";    // the hash of "Form"
constexpr const char* kReportKey = "4932";  // the hash of "Report"

// Objects made through the helpers are handed out as plain pointers; the fixture itself holds a
// reference to the database alone.
class FormsAndReports : public test::EngineTest {
 protected:
  // A constructor cannot use ASSERT_ macros, since they return from the function. A failure here
  // is therefore recorded and the test body still runs.
  FormsAndReports() {
    EXPECT_TRUE(environment->CreateDatabase(path, "F", test::kTestConnect));
    database = QwRef<KyrDatabase>(environment->OpenDatabase(path));
    EXPECT_TRUE(database) << environment->Status().GetMessage();
  }
  // Lets go of the database before the members and the base class with its environment are
  // destroyed.
  ~FormsAndReports() override { database = nullptr; }

  // The cast is not checked, so the kind must be one whose objects are KyrDocument, here Form or
  // Report. A refused name comes back as null, and the reason is then in the database's status.
  KyrDocument* Create(DBObject kind, const std::string& name) {
    return static_cast<KyrDocument*>(database->CreateObject(kind, name));
  }
  bool Store(KyrDocument& document, const std::string& bytes) {
    QwMemoryStream source(bytes);
    return document.Update(source);
  }

  // Declared first because the path is built from it. It is also destroyed last of the three,
  // after the reference to the database that uses the directory.
  test::TempDir dir;
  const std::string path = dir / "forms.kyr";
  QwRef<KyrDatabase> database;
};

// The sizes are empty, one byte to either side of 4096, and 7 * 1048576 + 1000 = 7341032 bytes. A
// compound file keeps streams shorter than 4096 bytes in its mini stream, so 4095 and 4097 are
// laid out differently.
TEST_F(FormsAndReports, BytesOfEverySizeAreStoredAndReadWhole) {
  const std::string name = "\xD0\xA4\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB0";  // "Форма"
  KyrDocument* form = Create(DBObject::Form, name);
  ASSERT_NE(form, nullptr) << database->Status().GetMessage();
  for (const std::size_t size : {std::size_t{0}, std::size_t{4095}, std::size_t{4097},
                                 std::size_t{7} * 1024 * 1024 + 1000}) {
    // Each round overwrites the same form with longer content, so growth across the 4096 limit is
    // tested too.
    const std::string bytes = test::Pattern(size, static_cast<unsigned>(size));
    ASSERT_TRUE(Store(*form, bytes)) << size << ": " << form->Status().GetMessage();
    // gsf lists a stream as "f" and its size, for example "f 4095".
    EXPECT_EQ(GsfList(path).at(std::string(kFormKey) + "/" + name), "f " + std::to_string(size));
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of bytes.
    EXPECT_TRUE(GsfCat(path, std::string(kFormKey) + "/" + name) == bytes) << size;
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(form->Get(read));
    EXPECT_TRUE(std::string(read.begin(), read.end()) == bytes) << size;
  }
  // A report of the same name is another object.
  KyrDocument* report = Create(DBObject::Report, name);
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(Store(*report, "report"));
  EXPECT_EQ(GsfCat(path, std::string(kReportKey) + "/" + name), "report");

  database->Close();
  // After reopening, the count, the names and the bytes have to come from the file and not from
  // the objects made above.
  database = QwRef<KyrDatabase>(environment->OpenDatabase(path));
  ASSERT_TRUE(database);
  EXPECT_EQ(database->GetObjectCount(DBObject::Form), 1u);
  EXPECT_EQ(database->GetObjectName(DBObject::Form, 0), name);
  auto* again = static_cast<KyrDocument*>(database->OpenObject(DBObject::Report, name));
  ASSERT_NE(again, nullptr);
  QwMemoryStream out(0);
  ASSERT_TRUE(again->Get(out));
  EXPECT_EQ(std::string(out.GetData()), "report");
}

// Creating and renaming obey the same name rules, and a refused call leaves the stored streams as
// they were.
TEST_F(FormsAndReports, NamesTheContainerCannotHoldOrThatClashAreRefused) {
  KyrDocument* first = Create(DBObject::Form, "Orders");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Store(*first, "first"));
  // "ORDERS" clashes with the stored "Orders" by case alone. The name of 32 characters is one too
  // long, as a compound file has room for 31 and a terminator; the others are the name Dir in two
  // spellings, names with a separator character, and the empty name.
  for (const std::string& name : {std::string("Dir"), std::string("dir"), std::string("ORDERS"),
                                  std::string(32, 'x'), std::string("a/b"), std::string("a\\b"),
                                  std::string("a:b"), std::string("a!b"), std::string("")}) {
    EXPECT_EQ(Create(DBObject::Form, name), nullptr) << name;
    EXPECT_EQ(database->Status().GetSQLState(), "42001") << name;
  }
  // The longest name that fits, next to the 32 refused above.
  EXPECT_NE(Create(DBObject::Form, std::string(31, 'x')), nullptr);
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/Orders"), "first");
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/Dir"), "");

  KyrDocument* second = Create(DBObject::Form, "Second");
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(Store(*second, "second"));
  // A failed rename reports in the document's own status. A failed creation has no document to
  // report in, so the loop above asks the database.
  EXPECT_FALSE(second->Rename("orders"));
  EXPECT_EQ(second->Status().GetSQLState(), "42001");
  EXPECT_FALSE(second->Rename("Dir"));
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/Orders"), "first");
  ASSERT_TRUE(second->Rename("Third")) << second->Status().GetMessage();
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/Third"), "second");
  // Drop follows the object to its new name: the stream "Third" goes, and "Orders" beside it
  // stays.
  ASSERT_TRUE(second->Drop());
  EXPECT_EQ(GsfList(path).count(std::string(kFormKey) + "/Third"), 0u);
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/Orders"), "first");
}

// The container holds one element for names that differ only in case: a second new object of
// such a name is refused, whether the first was stored before or is still waiting, and also
// where only the container's case rule sees the twins (final and medial sigma).
TEST_F(FormsAndReports, CaseTwinsNeverShareOneStream) {
  // One pair of names, and whether the first is already in the file when the second is created.
  struct Case {
    const char* name;
    const char* twin;
    bool storeFirst;
  };
  // Both sigmas are lower-case letters with the same capital, so comparing lower-cased names would
  // not see that they clash.
  const Case cases[] = {{"invoice", "INVOICE", true},
                        {"\xC3\xA4pfel", "\xC3\x84PFEL", false},  // "äpfel", "ÄPFEL"
                        {"\xCF\x83", "\xCF\x82", true}};          // "σ", "ς"
  for (const DBObject kind : {DBObject::Form, DBObject::Report}) {
    const std::string key = kind == DBObject::Form ? kFormKey : kReportKey;
    for (const Case& c : cases) {
      KyrDocument* first = Create(kind, c.name);
      ASSERT_NE(first, nullptr) << database->Status().GetMessage();
      if (c.storeFirst) {
        ASSERT_TRUE(Store(*first, "first"));
      }
      KyrDocument* second = Create(kind, c.twin);
      // The clash may be noticed on creation or not until the second object is stored. Both are
      // accepted, as long as the state is 42001 and nothing is written.
      if (second) {
        EXPECT_FALSE(Store(*second, "second")) << c.twin;
        EXPECT_EQ(second->Status().GetSQLState(), "42001") << c.twin;
      } else {
        EXPECT_EQ(database->Status().GetSQLState(), "42001") << c.twin;
      }
      // The first object was still waiting while its twin was tried. That it can be stored now
      // shows that the refused twin did not take its place.
      if (!c.storeFirst) {
        ASSERT_TRUE(Store(*first, "first")) << first->Status().GetMessage();
      }
      EXPECT_EQ(GsfCat(path, key + "/" + c.name), "first") << c.name;
    }
  }
  database->Close();
  database = QwRef<KyrDatabase>(environment->OpenDatabase(path));
  ASSERT_TRUE(database);
  for (const DBObject kind : {DBObject::Form, DBObject::Report}) {
    // One object for each pair: the three refused twins have added nothing to either kind.
    EXPECT_EQ(database->GetObjectCount(kind), std::size(cases));
    for (const Case& c : cases) {
      auto* form = static_cast<KyrDocument*>(database->OpenObject(kind, c.name));
      ASSERT_NE(form, nullptr) << c.name;
      std::vector<std::uint8_t> bytes;
      ASSERT_TRUE(form->Get(bytes));
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first") << c.name;
      // Opening compares names exactly, so the twin's spelling does not lead to the stored object.
      EXPECT_EQ(database->OpenObject(kind, c.twin), nullptr) << c.twin;
    }
  }
}

// Deleted forms lie in the waste basket under keys of their own: case twins deleted one after
// the other are both kept and both come back.
TEST_F(FormsAndReports, DeletedCaseTwinsAreKeptApart) {
  // The second form can be created because the first has left the container by then. Each form
  // holds its own name as content, which later tells the two apart.
  for (const char* name : {"invoice", "INVOICE"}) {
    KyrDocument* form = Create(DBObject::Form, name);
    ASSERT_NE(form, nullptr) << name << ": " << database->Status().GetMessage();
    ASSERT_TRUE(Store(*form, name));
    ASSERT_TRUE(database->DeleteObject(DBObject::Form, name)) << database->Status().GetMessage();
  }
  for (const char* name : {"invoice", "INVOICE"})
    EXPECT_TRUE(database->HasObjectDeleted(DBObject::Form, name));
  // UndeleteObject takes the name by reference and writes back the one under which the object was
  // restored, so a variable is needed.
  String first = "invoice";
  ASSERT_TRUE(database->UndeleteObject(DBObject::Form, first));
  String second = "INVOICE";
  ASSERT_TRUE(database->UndeleteObject(DBObject::Form, second)) << database->Status().GetMessage();
  EXPECT_EQ(first, "invoice");
  EXPECT_NE(second, "INVOICE");  // the container holds "invoice" already
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/invoice"), "invoice");
  // The replacement name is not fixed here. The stream is looked up by whatever name came back,
  // and its content proves that it is the second form.
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/" + second), "INVOICE");
}

// For a form that was never stored, Get answers true and puts S0002 into the status, so the answer
// alone does not tell that there was nothing to read. Opening an unknown name gives null and the
// same state in the database.
TEST_F(FormsAndReports, AFormNeverStoredAnswersWithTheErrorInItsStatus) {
  KyrDocument* form = Create(DBObject::Form, "Draft");
  ASSERT_NE(form, nullptr);
  QwMemoryStream out(0);
  EXPECT_TRUE(form->Get(out));
  EXPECT_EQ(form->Status().GetSQLState(), "S0002");
  EXPECT_EQ(database->OpenObject(DBObject::Form, "Missing"), nullptr);
  EXPECT_EQ(database->Status().GetSQLState(), "S0002");
}

TEST_F(FormsAndReports, ACopyThatFailsAnswersFalse) {
  KyrDocument* form = Create(DBObject::Form, "Big");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(Store(*form, test::Pattern(20000, 4)));
  QwFileStream out(dir / "out", {StreamMode::Read, StreamMode::Write});
  ASSERT_TRUE(out.IsOpen());
  // Starts as true, so that the check below can pass only if Get itself answered false.
  bool got = true;
  {
    // The first write inside this block fails. The faults end with the block, so the second Get
    // runs undisturbed.
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1});
    got = form->Get(out);
  }
  EXPECT_FALSE(got);
  EXPECT_TRUE(form->Status().IsError());
  // The object is as it was.
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(form->Get(bytes)) << form->Status().GetMessage();
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == test::Pattern(20000, 4));
}

// A failure that an earlier call left in the document does not hide the waste basket.
TEST_F(FormsAndReports, TheWasteBasketIsReadAndEmptiedAfterAFailedSave) {
  KyrDocument* form = Create(DBObject::Form, "Old");
  ASSERT_TRUE(form && Store(*form, "old"));
  ASSERT_TRUE(database->DeleteObject(DBObject::Form, "Old"));
  // A deleted object's path is the basket's key, the key of its kind, the hash of its name, and
  // then a numbered stream.
  const std::string waste =
      "163122/" + std::string(kFormKey) + "/" + std::to_string(KyrStorageDir::Hash("Old"));
  ASSERT_EQ(GsfCat(path, waste + "/deleted_0"), "old");
  {
    // Makes a save fail on purpose, so that the database carries an error into the calls below.
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1});
    ASSERT_FALSE(database->AlterTitle("Lost"));
  }
  EXPECT_TRUE(database->HasObjectDeleted(DBObject::Form, "Old"));
  ASSERT_TRUE(database->DestroyDeletedObject(DBObject::Form, "Old"));
  EXPECT_FALSE(database->HasObjectDeleted(DBObject::Form, "Old"));
  EXPECT_EQ(GsfList(path).count(waste + "/deleted_0"), 0u);
}

// Deleting a second object of the same name replaces the one in the basket. Restoring empties the
// entry, and restoring again fails without harm to later saves.
TEST_F(FormsAndReports, TheWasteBasketKeepsOneDeletedObjectPerName) {
  for (const char* bytes : {"first", "second"}) {
    KyrDocument* form = Create(DBObject::Form, "Orders");
    ASSERT_NE(form, nullptr) << database->Status().GetMessage();
    ASSERT_TRUE(Store(*form, bytes));
    ASSERT_TRUE(database->DeleteObject(DBObject::Form, "Orders"))
        << database->Status().GetMessage();
    EXPECT_FALSE(database->HasObject(DBObject::Form, "Orders"));
  }
  EXPECT_TRUE(database->HasObjectDeleted(DBObject::Form, "Orders"));
  const std::string waste =
      "163122/" + std::string(kFormKey) + "/" + std::to_string(KyrStorageDir::Hash("Orders"));
  // The later deletion wins: the one entry holds "second", and no deleted_1 was added beside it.
  EXPECT_EQ(GsfCat(path, waste + "/deleted_0"), "second");
  EXPECT_EQ(GsfList(path).count(waste + "/deleted_1"), 0u);
  EXPECT_EQ(GsfList(path).count(std::string(kFormKey) + "/Orders"), 0u);

  // Restored under its name, or the next free one when that is taken.
  KyrDocument* other = Create(DBObject::Form, "Orders");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(Store(*other, "new"));
  String name = "Orders";
  ASSERT_TRUE(database->UndeleteObject(DBObject::Form, name)) << database->Status().GetMessage();
  // "Orders" is in use by the new form, so a number is appended, beginning with 0.
  EXPECT_EQ(name, "Orders0");
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/Orders0"), "second");
  EXPECT_TRUE(database->HasObject(DBObject::Form, "Orders0"));

  // Nothing left to restore: the call fails and the next save still works.
  name = "Orders";
  EXPECT_FALSE(database->UndeleteObject(DBObject::Form, name));
  // The assignment yields the variable itself, which the reference parameter can bind to.
  EXPECT_FALSE(database->UndeleteObject(DBObject::Form, name = "Never"));
  ASSERT_TRUE(Store(*other, "newer"));
  EXPECT_EQ(GsfCat(path, std::string(kFormKey) + "/Orders"), "newer");
  // Destroying an entry that is already gone counts as success, unlike restoring it.
  EXPECT_TRUE(database->DestroyDeletedObject(DBObject::Form, "Orders"));
  EXPECT_FALSE(database->HasObjectDeleted(DBObject::Form, "Orders"));
}

}  // namespace
}  // namespace kyr
