/*
 * Runs whole document files through their life: created, listed, opened, altered, renamed, closed
 * and dropped, by way of the environment, its default workspace or a database object directly.
 * Each test works in a temporary folder of its own and checks both the answers of the calls and
 * the bytes left on disk, which are read back with the gsf helpers. Failures are provoked by
 * struck writes, by a connection type that cannot be opened and by missing files. Much turns on
 * the listing: a loaded or opened document stays listed, even after Close, until it is dropped or
 * an opening in its place fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "document/document_fixture.h"
#include "engine/engine_fixture.h"
#include "kyr/document/database.h"
#include "kyr/document/database_impl.h"
#include "kyr/document/protected_string.h"
#include "kyr/document/storage_dir.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/fault_injection.h"
#include "kyr/platform/io/memory_stream.h"
#include "platform/storage/gsf.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GsfCat;

// The environment and the data source behind kTestConnect come from the base class.
class WorkspaceDocuments : public test::EngineTest {
 protected:
  KyrWorkspace& Workspace() { return *environment->GetDefaultWorkspace(); }
  bool Exists(const std::string& name) const { return DirEntry(dir / name).Exists(); }

  test::TempDir dir;
};

TEST_F(WorkspaceDocuments, CreateOpenAlterRenameAndDropTouchOnlyTheDocument) {
  // The two neighbours share a base name with a document: a path given as shop.dbf must lead to
  // shop.kyr, and a rename to taken must stop at the existing taken.kyr.
  test::WriteFile(dir / "shop.dbf", "neighbour");
  test::WriteFile(dir / "taken.kyr", "neighbour");
  ASSERT_TRUE(environment->CreateDatabase(dir / "shop.dbf", "Shop", test::kTestConnect))
      << environment->Status().GetMessage();
  EXPECT_TRUE(Exists("shop.kyr"));
  EXPECT_EQ(test::ReadFile(dir / "shop.dbf"), "neighbour");
  EXPECT_EQ(environment->GetDatabaseNoOpen(dir / "shop"), nullptr);  // nothing stays listed
  EXPECT_FALSE(environment->CreateDatabase(dir / "shop", "Again", ""));
  EXPECT_EQ(environment->Status().GetSQLState(), "42001");

  // Altering a document that is not listed loads it for the call alone.
  ASSERT_TRUE(environment->AlterDatabaseTitle(dir / "shop", "Shop 2"));
  EXPECT_EQ(GsfCat(dir / "shop.kyr", "TessarelDocument"), "Version=0x0004;Shop 2\n");
  EXPECT_EQ(environment->GetDatabaseConnectStr(dir / "shop"), test::kTestConnect);
  EXPECT_EQ(environment->GetDatabaseNoOpen(dir / "shop"), nullptr);

  // The target exists, so the rename is refused. The source has to survive this, because the next
  // call renames it again.
  EXPECT_FALSE(environment->AlterDatabaseName(dir / "shop", dir / "taken"));
  EXPECT_EQ(test::ReadFile(dir / "taken.kyr"), "neighbour");
  ASSERT_TRUE(environment->AlterDatabaseName(dir / "shop", dir / "store"))
      << environment->Status().GetMessage();
  EXPECT_FALSE(Exists("shop.kyr"));
  EXPECT_TRUE(Exists("store.kyr"));

  KyrDatabase* open = environment->OpenDatabase(dir / "store");
  ASSERT_NE(open, nullptr) << environment->Status().GetMessage();
  EXPECT_TRUE(open->CountsAsOpen());
  EXPECT_NE(open->GetConnection(), nullptr);
  EXPECT_EQ(open->Title(), "Shop 2");
  // A second open gives the same object. The workspace's own LoadDatabase answers null for a
  // document that is already listed, whereas the environment's hands out the listed one; the name
  // counts as the same with or without its extension.
  EXPECT_EQ(environment->OpenDatabase(dir / "store"), open);
  EXPECT_EQ(Workspace().LoadDatabase(dir / "store"), nullptr);
  EXPECT_EQ(environment->LoadDatabase(dir / "store"), open);
  EXPECT_EQ(environment->GetDatabaseNoOpen(dir / "store.kyr"), open);

  // Dropping an open database removes the file and the listing together, so open must not be used
  // after this.
  ASSERT_TRUE(environment->DropDatabase(dir / "store"));
  EXPECT_FALSE(Exists("store.kyr"));
  EXPECT_EQ(environment->GetDatabaseNoOpen(dir / "store"), nullptr);
  EXPECT_EQ(test::ReadFile(dir / "shop.dbf"), "neighbour");
  EXPECT_EQ(test::ReadFile(dir / "taken.kyr"), "neighbour");
}

// A create struck at any write answers false and takes only the file it made.
TEST_F(WorkspaceDocuments, AFailedCreateRemovesOnlyItsOwnFile) {
  test::WriteFile(dir / "x.dbf", "neighbour");
  const std::string connect = std::string(test::kTestConnect) + ";TABLE=A\v";
  // Each round lets the create fail one write later. Once n is larger than the number of writes
  // that a create needs, no fault strikes, the create succeeds and the loop ends. A round can only
  // begin afresh because the one before left no x.kyr, which would have the create refused.
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "struck at write " << n);
    bool made = false;
    {
      // The faults end with this block, so the checks below run undisturbed.
      sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = n});
      made = environment->CreateDatabase(dir / "x.dbf", "X", connect);
    }
    EXPECT_EQ(test::ReadFile(dir / "x.dbf"), "neighbour");
    if (made) break;
    EXPECT_TRUE(environment->Status().IsError());
    EXPECT_FALSE(Exists("x.kyr"));
    // Stops the loop if the create goes on failing for a reason other than the struck write.
    ASSERT_LE(n, 64u);
  }
  EXPECT_TRUE(Exists("x.kyr"));
}

// The environment's lock is taken before any document's, also by a workspace called directly:
// the database-object hook runs where the workspace is about to lock a document.
TEST_F(WorkspaceDocuments, TheEnvironmentIsLockedBeforeTheDocument) {
  struct Probe {
    KyrEnvironment* environment;
    int calls = 0;
    int held = 0;
    // Runs as the hook. It returns 0, that is no object, and the workspace then makes a database
    // of its own.
    static long Check(void* instance, void*) {
      auto* probe = static_cast<Probe*>(instance);
      ++probe->calls;
      // The question needs a second thread: a try_lock by the calling thread could not tell
      // whether that thread already holds the mutex. Joining before the return keeps the counters
      // free of races.
      std::thread other([probe] {
        qev::OMutex& mutex = probe->environment->GetMutex();
        if (!mutex.try_lock()) {
          ++probe->held;
          return;
        }
        mutex.unlock();
      });
      other.join();
      return 0;
    }
  };
  ASSERT_TRUE(environment->CreateDatabase(dir / "locks", "L", test::kTestConnect));
  Probe probe{environment.get()};
  // Linked after the first create, so that the probe counts just the three calls below, one for
  // each.
  environment->databaseObjectHook = Link(&probe, &Probe::Check);
  KyrWorkspace& workspace = Workspace();
  ASSERT_TRUE(workspace.AlterDatabaseTitle(dir / "locks", "Titled"));
  ASSERT_NE(workspace.OpenDatabase(dir / "locks"), nullptr);
  ASSERT_TRUE(workspace.CreateDatabase(dir / "more", "M", ""));
  EXPECT_EQ(probe.calls, 3);
  EXPECT_EQ(probe.held, probe.calls);
}

TEST_F(WorkspaceDocuments, MissingDocumentsAreReportedNotCrashedOn) {
  // Nothing has been created here. Each call has to answer with its own failure value, and the
  // rename must not leave a target file behind.
  const std::string missing = dir / "missing";
  EXPECT_FALSE(environment->DropDatabase(missing));
  EXPECT_EQ(environment->Status().GetSQLState(), "S0002");
  EXPECT_FALSE(environment->AlterDatabase(missing, test::kTestConnect));
  EXPECT_FALSE(environment->AlterDatabaseTitle(missing, "t"));
  EXPECT_FALSE(environment->AlterDatabaseName(missing, dir / "other"));
  EXPECT_EQ(environment->GetDatabaseConnectStr(missing), "");
  EXPECT_EQ(environment->OpenDatabase(missing), nullptr);
  EXPECT_EQ(environment->LoadDatabase(missing), nullptr);
  EXPECT_FALSE(Exists("other.kyr"));
}

TEST_F(WorkspaceDocuments, OpenFailureLeavesNothingListed) {
  // Creating only stores the connect string, so a type without a driver is noticed no earlier than
  // at the opening.
  ASSERT_TRUE(environment->CreateDatabase(dir / "bad", "Bad", "TYP=NOSUCH"));
  EXPECT_EQ(environment->OpenDatabase(dir / "bad"), nullptr);
  EXPECT_TRUE(environment->Status().IsError());
  EXPECT_EQ(environment->GetDatabaseNoOpen(dir / "bad"), nullptr);
  // A listed, closed document stays listed when opening fails.
  KyrDatabase* loaded = environment->LoadDatabase(dir / "bad");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(environment->OpenDatabase(dir / "bad"), nullptr);
  EXPECT_EQ(environment->GetDatabaseNoOpen(dir / "bad"), loaded);
}

TEST_F(WorkspaceDocuments, AFailedOpeningInPlaceOfADatabaseClosedForGoodKeepsNone) {
  // Databases made through the application's hook, counted while they live.
  struct Counted : KyrDatabase {
    Counted(KyrWorkspace* workspace, int& live) : KyrDatabase(workspace), live_(live) { ++live_; }
    ~Counted() override { --live_; }
    int& live_;
  };
  int live = 0;
  // The hook hands the new object over as a long. The workspace given to it has to be passed on to
  // the constructor.
  environment->databaseObjectHook = Link(&live, [](void* count, void* workspace) {
    return reinterpret_cast<long>(
        new Counted(static_cast<KyrWorkspace*>(workspace), *static_cast<int*>(count)));
  });
  ASSERT_TRUE(environment->CreateDatabase(dir / "good", "G", test::kTestConnect));
  ASSERT_TRUE(environment->CreateDatabase(dir / "bad", "B", "TYP=NOSUCH"));
  KyrDatabase* database = environment->OpenDatabase(dir / "good");
  ASSERT_NE(database, nullptr);
  database->Close();  // for good; it stays listed
  // The name stays the same, but the file now holds the connect string with the unknown type. The
  // open therefore has to replace the closed object and fails while doing so.
  test::WriteFile(dir / "good.kyr", test::ReadFile(dir / "bad.kyr"));
  EXPECT_EQ(environment->OpenDatabase(dir / "good"), nullptr);
  EXPECT_EQ(environment->GetDatabaseNoOpen(dir / "good"), nullptr);
  // Neither the closed database nor its replacement may live on. The pointer in database is
  // dangling from here.
  EXPECT_EQ(live, 0) << "a database that nobody holds is left over";
  // The hook refers to the local counter and must be unlinked before that goes out of scope.
  environment->databaseObjectHook = Link();
}

TEST_F(WorkspaceDocuments, ClosedDatabaseRefusesEverything) {
  ASSERT_TRUE(environment->CreateDatabase(dir / "c", "C", test::kTestConnect));
  // The reference keeps the object alive, so it can still be questioned after Close.
  QwRef<KyrDatabase> database(environment->OpenDatabase(dir / "c"));
  ASSERT_TRUE(database);
  // The workspace and this test hold it: its connection may not change under either.
  EXPECT_FALSE(database->AlterConnection("TYP=TEST;DSN=other"));
  EXPECT_EQ(database->Status().GetSQLState(), "01000");
  EXPECT_EQ(GsfCat(dir / "c.kyr", "Connection").find("other"), std::string::npos);

  database->Close();
  // After Close the getters fall back to neutral answers: null, an empty name, read-only, and a
  // name converted to itself. The calls that would change something answer false, and Drop leaves
  // the file in place.
  EXPECT_EQ(database->GetDocument(), nullptr);
  EXPECT_EQ(database->Name(), "");
  EXPECT_TRUE(database->IsReadOnly());
  EXPECT_EQ(database->GetConnection(), nullptr);
  EXPECT_EQ(database->ConvertName("x"), "x");
  EXPECT_FALSE(database->IsCharOk('a'));
  EXPECT_FALSE(database->DoCmd(1, ""));
  EXPECT_FALSE(database->AlterTitle("t"));
  EXPECT_EQ(database->Status().GetSQLState(), "S1000");
  EXPECT_FALSE(database->Drop());
  EXPECT_TRUE(Exists("c.kyr"));
}

// A database that made its file holds none afterwards: every use is refused, never a crash.
TEST_F(WorkspaceDocuments, ADatabaseThatCreatedItsFileRefusesUse) {
  KyrDatabase made(&Workspace());
  ASSERT_TRUE(made.Create(dir / "made", "M", test::kTestConnect));
  // Comparing the whole file before and after shows that the refused calls wrote nothing, not even
  // a partial save.
  const std::string before = test::ReadFile(dir / "made.kyr");
  EXPECT_FALSE(made.Open());
  EXPECT_FALSE(made.AlterTitle("x"));
  EXPECT_FALSE(made.AlterConnection("TYP=TEST;DSN=other"));
  EXPECT_FALSE(made.DeleteObject(DBObject::Query, "x"));
  EXPECT_FALSE(made.HasObjectDeleted(DBObject::Query, "x"));
  String name = "x";
  EXPECT_FALSE(made.UndeleteObject(DBObject::Query, name));
  EXPECT_FALSE(made.DestroyDeletedObject(DBObject::Query, "x"));
  QwMemoryStream layout(0);
  EXPECT_FALSE(made.GetRelationLayout(layout));
  EXPECT_EQ(made.OpenCursor("x", 1, 0), nullptr);
  EXPECT_EQ(test::ReadFile(dir / "made.kyr"), before);
  // Drop still works, because the object knows the file it made. Afterwards even Rename is
  // refused.
  ASSERT_TRUE(made.Drop());
  EXPECT_FALSE(Exists("made.kyr"));
  EXPECT_FALSE(made.AlterTitle("x"));
  EXPECT_FALSE(made.Rename(dir / "moved"));
  EXPECT_FALSE(Exists("moved.kyr"));
}

TEST_F(WorkspaceDocuments, WithoutFilterTheDocumentListsEveryTableOfTheSource) {
  source.tables["ORDERS"] = {};
  source.tables["CUSTOMERS"] = {};
  ASSERT_TRUE(environment->CreateDatabase(dir / "tables", "T", test::kTestConnect));
  KyrDatabase* database = environment->OpenDatabase(dir / "tables");
  ASSERT_NE(database, nullptr) << environment->Status().GetMessage();
  ASSERT_EQ(database->GetObjectCount(DBObject::Table), 2u);
  // ORDERS was added first, yet CUSTOMERS has index 0: the objects are listed by name. In the file
  // each table is found under the hash of its name.
  EXPECT_EQ(database->GetObjectName(DBObject::Table, 0), "CUSTOMERS");
  EXPECT_EQ(database->GetObjectName(DBObject::Table, 1), "ORDERS");
  const std::map<std::string, std::string> tree = test::GsfList(dir / "tables.kyr");
  for (const char* name : {"ORDERS", "CUSTOMERS"})
    EXPECT_EQ(tree.count("2349/" + std::to_string(KyrStorageDir::Hash(name))), 1u) << name;
}

TEST_F(WorkspaceDocuments, ClosingAWritableDatabaseSavesItsNumberFormats) {
  ASSERT_TRUE(environment->CreateDatabase(dir / "formats", "F", test::kTestConnect));
  EXPECT_EQ(test::GsfList(dir / "formats.kyr").count("Format"), 0u);
  KyrDatabase* database = environment->OpenDatabase(dir / "formats");
  ASSERT_NE(database, nullptr);
  // The expected bytes have to be taken before Close, which gives the formatter up. The file has
  // no Format stream until then, so what is found later was written by the closing.
  QwMemoryStream expected(0);
  ASSERT_NE(database->GetFormatter(), nullptr);
  ASSERT_TRUE(database->GetFormatter()->Save(expected));
  database->Close();
  EXPECT_EQ(database->GetFormatter(), nullptr);
  EXPECT_EQ(GsfCat(dir / "formats.kyr", "Format"), std::string(expected.GetData()));
}

// Opening writes the document's table list; that save, too, protects an old file's password.
TEST_F(WorkspaceDocuments, OpeningAnOldDocumentProtectsItsPassword) {
  const std::string path = dir / "old.kyr";
  const std::string connect = std::string(test::kTestConnect) + ";CTRLPWD=s3cret;PWD=s3cret";
  // The old file holds both passwords in the clear and an empty table list, which gives the
  // opening something to save.
  test::BuildWithGsf(path, {{"Connection", test::StoredString(connect)}, {"Dir", ""}}, "Scotty");
  KyrDatabase* database = environment->OpenDatabase(path);
  ASSERT_NE(database, nullptr) << environment->Status().GetMessage();
  // Searches the whole file and not just the Connection stream, so that bytes left over from the
  // old stream would be found too.
  EXPECT_EQ(test::ReadFile(path).find("s3cret"), std::string::npos);
  // The name is split because a hex escape takes in every hex digit that follows, and the C of
  // CompObj is one.
  EXPECT_EQ(GsfCat(path,
                   "\x01"
                   "CompObj"),
            test::CompObjBytes("Lt. Cmd. Data"));
  database->Close();
  // Protecting the password must lose nothing: the scrambled form still gives back the full
  // connect string.
  EXPECT_EQ(environment->GetDatabaseConnectStr(path), connect);
}

TEST_F(WorkspaceDocuments, TheScramblingKeyIsTheEnvironmentsSetting) {
  EXPECT_EQ(environment->documentScramblingKey, std::string(kDefaultScramblingKey));
  EXPECT_EQ(environment->documentScramblingKey.size(), 13u);
  const std::string connect = std::string(test::kTestConnect) + ";PWD=secret";
  environment->documentScramblingKey = "Another key!!";
  ASSERT_TRUE(environment->CreateDatabase(dir / "keyed", "K", connect));
  // Builds the expected stream independently under the same key: a low count byte, a zero high
  // byte and the scrambled text. This holds only while the text stays below 256 bytes.
  QwMemoryStream expected(0);
  expected.SetKey("Another key!!");
  expected << connect;
  const std::string bytes(expected.GetData());
  const std::string counted = std::string(1, static_cast<char>(bytes.size())) + '\0' + bytes;
  EXPECT_EQ(GsfCat(dir / "keyed.kyr", "Connection"), counted);
  EXPECT_EQ(test::ReadFile(dir / "keyed.kyr").find("secret"), std::string::npos);
  EXPECT_EQ(environment->GetDatabaseConnectStr(dir / "keyed"), connect);
}

}  // namespace
}  // namespace kyr
