/*
 * Exercises the environment through the test driver: how it picks a driver, opens, lists and
 * discards connections, keeps workspaces by name, and ends. The fixture tests hold one environment
 * reference as a member and steer the driver through the shared test source, which injects
 * failures and records calls and counts. The lifetime tests use no fixture, because such a member
 * would keep the environment alive; they take their references in an inner block and check the
 * application data slot and the counts after it closes. The test source outlives any environment,
 * so it is reset around the tests that count with it.
 */
#include "kyr/engine/environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "engine_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/table.h"
#include "kyr/engine/view.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/component/listener_container.h"
#include "kyr/platform/component/object.h"
#include "kyr/platform/thread/application.h"

namespace kyr::test {
namespace {

using Environment = EngineTest;

// The whole value of TYP has to match: "TYP=TESTING" begins with the driver's name and is still
// refused, as are an empty TYP and a missing one.
TEST_F(Environment, TypNamesTheDriverWithoutRegardToCase) {
  struct Case {
    const char* connect;
    bool made;
  };
  // Only the first element spells out Case, since the list's element type is deduced from it; the
  // others are plain braces converted to that type.
  for (const Case& c : {Case{"TYP=TEST", true},
                        {"typ=test;DSN=x", true},
                        {"DSN=x;Typ=Test", true},
                        {"TYP=TESTING", false},
                        {"DSN=x", false},
                        {"TYP=", false}}) {
    KyrConnection* connection = environment->CreateConnection(c.connect);
    EXPECT_EQ(connection != nullptr, c.made) << c.connect;
    if (connection) {
      EXPECT_EQ(connection->GetEnvironment(), environment.get());
      EXPECT_FALSE(connection->IsOpenBitSet());
      EXPECT_TRUE(environment->GetConnections().empty()) << "made, not listed";
      // CreateConnection leaves the connection unlisted, so the test lets go of it here; the made
      // and destroyed counts compared after the loop depend on this.
      connection->RemoveFromParent();
    } else {
      EXPECT_EQ(environment->Status().GetCode(), KyrStatusCode::Error) << c.connect;
      EXPECT_EQ(environment->Status().GetSQLState(), "S1000") << c.connect;
    }
  }
  EXPECT_EQ(source.connectionsMade, source.connectionsDestroyed);
}

TEST_F(Environment, ADriverThatMakesNothingIsReportedAsAFailure) {
  // The driver is found by its name but its maker returns null. That gives "S1C00", whereas a TYP
  // that no driver answers to gives "S1000".
  constexpr KyrDriver kNothing{
      "NOTHING", [](KyrEnvironment*, const String&) -> KyrConnection* { return nullptr; },
      nullptr,   nullptr,
      nullptr,   nullptr};
  environment->AddDriver(kNothing);
  EXPECT_EQ(environment->OpenConnection("TYP=NOTHING"), nullptr);
  EXPECT_EQ(environment->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(environment->Status().GetSQLState(), "S1C00");
}

TEST_F(Environment, ListsTheServerTypesAndTheServersOfAType) {
  // The added test driver does not appear in this list, yet its servers can be asked for by type,
  // again without regard to case.
  EXPECT_EQ(environment->ServerTypes(), "DBF;TXT;ODBC;DB2;ORCL7;ADABAS;JDBC");
  EXPECT_EQ(environment->ServerNames("test"), "memory");
  // A type without servers and an empty type both give an empty string and leave the status at
  // Success, so an empty answer is not an error.
  EXPECT_EQ(environment->ServerNames("ORCL7"), "");
  EXPECT_EQ(environment->ServerNames(""), "");
  EXPECT_EQ(environment->Status().GetCode(), KyrStatusCode::Success);
  for (const char* type : {"dbf", "TXT", "Dao", "tessarel"})
    EXPECT_TRUE(KyrEnvironment::IsFileServer(type)) << type;
  for (const char* type : {"ODBC", "TEST", ""})
    EXPECT_FALSE(KyrEnvironment::IsFileServer(type)) << type;
}

TEST_F(Environment, OpensAndListsConnectionsAndDiscardsTheOnesThatFail) {
  HookLog hooks;
  hooks.Install(*environment);
  KyrConnection* first = OpenTestConnection();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->CountsAsOpen());
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"begin", "end"}));

  // From here the driver refuses to open. The end hook must still follow the begin hook, so that
  // whatever an application starts in one it can finish in the other.
  source.Fail("OpenImpl", {"08001", "the server is down"});
  hooks.events.clear();
  EXPECT_EQ(environment->OpenConnection(kTestConnect), nullptr);
  EXPECT_EQ(environment->Status().GetSQLState(), "08001");
  EXPECT_EQ(environment->Status().GetMessage(), "the server is down");
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"begin", "end"}));

  // The earlier OpenImpl failure is cleared so that only the one in construction is set. Failing
  // that early means that neither hook runs.
  source.failures.clear();
  source.Fail("Construct", {"01000", "no client library"});
  hooks.events.clear();
  EXPECT_EQ(environment->OpenConnection(kTestConnect), nullptr);
  EXPECT_EQ(environment->Status().GetMessage(), "no client library");
  EXPECT_TRUE(hooks.events.empty()) << "a connection that could not be made is never opened";

  EXPECT_EQ(environment->OpenConnection("TYP=NONE"), nullptr);
  EXPECT_EQ(environment->Status().GetSQLState(), "S1000");

  ASSERT_EQ(environment->GetConnections().size(), 1u);
  EXPECT_EQ(environment->GetConnections()[0], first);
  // However many attempts the failures above took, the first connection must be the only one still
  // alive.
  EXPECT_EQ(source.connectionsDestroyed, source.connectionsMade - 1);
}

TEST_F(Environment, AConnectionThatFailsGivesWayToItsDriversFallback) {
  source.fallsBack = true;
  // The failure is bound to connection number 1, so the fallback, which is made as number 2, can
  // open. The first is asked for its fallback before it is destroyed, as the recorded calls show.
  source.Fail("OpenImpl", {"HYC00", "the driver refuses this call set", /*connection=*/1});
  KyrConnection* connection = environment->OpenConnection(kTestConnect);
  ASSERT_NE(connection, nullptr) << environment->Status().GetMessage();
  EXPECT_EQ(TestConnectionNumber(connection), 2);
  EXPECT_EQ(source.CallsOf(1),
            (std::vector<std::string>{"constructed", "OpenImpl", "fell back", "destroyed"}));
  ASSERT_EQ(environment->GetConnections().size(), 1u);
  EXPECT_EQ(environment->GetConnections()[0], connection);

  // Without a connection number the failure is not limited to one connection, so the fallback is
  // refused too and nothing new is listed.
  source.Fail("OpenImpl", {"HYC00", "refused again"});
  EXPECT_EQ(environment->OpenConnection(kTestConnect), nullptr);
  EXPECT_EQ(environment->Status().GetMessage(), "refused again") << "the fallback's status";
  EXPECT_EQ(source.connectionsDestroyed, source.connectionsMade - 1);
}

TEST_F(Environment, ASecondConnectionHasTheOptionsOfTheFirst) {
  KyrConnection* first = OpenTestConnection(";UID=anna;CHARSET=ANSI");
  ASSERT_NE(first, nullptr);
  KyrConnection* second = environment->OpenConnection(*first);
  ASSERT_NE(second, nullptr) << environment->Status().GetMessage();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Options(), first->Options());
  EXPECT_TRUE(second->Compare(*first));
  // The second connection is made from the first one itself rather than from its connect string,
  // which is how it comes by the same UID and CHARSET.
  EXPECT_EQ(source.CallsOf(2).front(), "cloned from 1");
  EXPECT_EQ(environment->GetConnections().size(), 2u);

  // A data source that only another product serves has no second connection.
  for (const char* type : {"DAO", "ADO", "Tessarel"}) {
    KyrConnection* foreign = MakeTestConnection(environment.get(), std::string("TYP=") + type);
    EXPECT_EQ(environment->OpenConnection(*foreign), nullptr) << type;
    EXPECT_EQ(environment->Status().GetSQLState(), "S1C00") << type;
    foreign->RemoveFromParent();
  }
  // Nor has a connection of another class whose TYP names a driver that copies its own kind.
  for (const char* type : {"JDBC", "ORCL7"}) {
    KyrConnection* other = MakeTestConnection(
        environment.get(), std::string("TYP=") + type + ";DSN=memory;URL=jdbc:none;JDBCDRV=x");
    // This connection is open before a second is asked for, so the refusal comes from its class
    // not matching the driver that TYP names. Opening it directly does not list it: the count
    // stays at the two from above.
    ASSERT_TRUE(other->Open()) << type;
    EXPECT_EQ(environment->OpenConnection(*other), nullptr) << type;
    EXPECT_EQ(environment->Status().GetSQLState(), "S1C00") << type;
    EXPECT_EQ(environment->GetConnections().size(), 2u) << type;
    other->RemoveFromParent();
  }
}

TEST_F(Environment, WorkspacesAreListedByNameWithRegardToCase) {
  EXPECT_EQ(environment->GetWorkspaceCount(), 1);
  EXPECT_EQ(environment->GetWorkspaceName(0), "DefaultWorkspace");
  EXPECT_EQ(environment->GetWorkspaceName(1), "");
  EXPECT_EQ(environment->OpenWorkspace("DefaultWorkspace"), environment->GetDefaultWorkspace());

  KyrWorkspace* sales = environment->CreateWorkspace("Sales");
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(environment->GetWorkspaceCount(), 1) << "created, not appended";
  // Removing a workspace that was never appended returns null, while removing a listed one returns
  // the workspace itself, as further down.
  EXPECT_EQ(environment->RemoveWorkspace(sales), nullptr);
  EXPECT_TRUE(environment->AppendWorkspace(sales));
  EXPECT_EQ(environment->GetWorkspaceName(1), "Sales");

  // Creating a second workspace of the same name is allowed; the name is checked when it is
  // appended. "sales" differs from "Sales" in case and so is accepted.
  KyrWorkspace* twin = environment->CreateWorkspace("Sales");
  EXPECT_FALSE(environment->AppendWorkspace(twin));
  EXPECT_EQ(environment->Status().GetSQLState(), "42001");
  KyrWorkspace* lower = environment->CreateWorkspace("sales");
  EXPECT_TRUE(environment->AppendWorkspace(lower));

  EXPECT_TRUE(sales->Rename("Orders"));
  EXPECT_EQ(environment->OpenWorkspace("Orders"), sales);
  EXPECT_EQ(environment->OpenWorkspace("Sales"), nullptr);
  // Renaming a listed workspace is checked against the other listed names, and "sales" is taken by
  // the one appended above. The error is on the workspace's own status, not on the environment's.
  EXPECT_FALSE(sales->Rename("sales"));
  EXPECT_EQ(sales->Status().GetSQLState(), "42001");
  EXPECT_TRUE(sales->Rename("Orders"));

  // A detached workspace is not listed, under any name.
  EXPECT_EQ(environment->RemoveWorkspace(sales), sales);
  EXPECT_TRUE(sales->Rename("Archive"));
  EXPECT_EQ(environment->OpenWorkspace("Archive"), nullptr);
  EXPECT_EQ(environment->GetWorkspaceCount(), 2);
  EXPECT_TRUE(twin->Rename("Archive")) << "the name is free while the other is detached";
  EXPECT_TRUE(environment->AppendWorkspace(twin));
  // Both workspaces are now called "Archive" and the twin was listed first, so this one has to
  // take another name before it can return.
  EXPECT_FALSE(environment->AppendWorkspace(sales));
  EXPECT_TRUE(sales->Rename("Orders"));
  EXPECT_TRUE(environment->AppendWorkspace(sales));
  // The four are DefaultWorkspace, "sales", "Archive" (the twin) and "Orders".
  EXPECT_EQ(environment->GetWorkspaceCount(), 4);
}

TEST_F(Environment, NativeDatabasesAreMadeThroughAConnectionThatGoesAtOnce) {
  KyrWorkspace* workspace = environment->GetDefaultWorkspace();
  EXPECT_TRUE(workspace->CreateNativeDatabase(kTestConnect));
  EXPECT_TRUE(workspace->DropNativeDatabase(kTestConnect));
  EXPECT_FALSE(workspace->CreateNativeDatabase("TYP=NONE"));
  EXPECT_EQ(environment->Status().GetSQLState(), "S1000");
  // Creating and dropping use one connection each, and "TYP=NONE" makes none, hence two. The calls
  // of the first show that it is never opened: Create runs straight after construction.
  EXPECT_EQ(source.connectionsMade, 2);
  EXPECT_EQ(source.connectionsDestroyed, 2);
  EXPECT_EQ(source.CallsOf(1), (std::vector<std::string>{"constructed", "Create", "destroyed"}));
}

TEST(EnvironmentLifetime, ItsEndOrphansReferencedConnectionsAndDestroysTheOthers) {
  ResetTestSource();
  KyrConnection* listed = nullptr;
  KyrConnection* heldUnlisted = nullptr;
  {
    KyrEnvironmentRef environment;
    AddTestDriver(*environment);
    listed = environment->OpenConnection(kTestConnect);
    ASSERT_NE(listed, nullptr);
    // This extra reference is what keeps the connection alive past the environment's end; the test
    // gives it back with ReleaseRef below.
    listed->AddRef();
    heldUnlisted = environment->CreateConnection(kTestConnect);
    heldUnlisted->AddRef();
    environment->CreateConnection(kTestConnect);  // nobody holds it
    ASSERT_NE(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
  }
  EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
  // Three connections were made, and only the one without a reference goes with the environment.
  // The two held ones become orphans: without an environment they count as closed, cannot be
  // opened and give no cursor.
  EXPECT_EQ(TheTestSource().connectionsDestroyed, 1);
  for (KyrConnection* connection : {listed, heldUnlisted}) {
    EXPECT_EQ(connection->GetEnvironment(), nullptr);
    EXPECT_FALSE(connection->CountsAsOpen());
    EXPECT_FALSE(connection->Open()) << "no environment to open in";
    EXPECT_EQ(connection->CreateCursor(1, 0), nullptr);
    connection->ReleaseRef();
  }
  // Releasing the two orphans drops their last references, which brings the count from one to
  // three.
  EXPECT_EQ(TheTestSource().connectionsDestroyed, 3);
  ResetTestSource();
}

/// Takes a reference to the environment whenever it is called, as an application's hook may
/// while the environment goes, and notes what it found.
class CallingBack final : public XEventListener, public XaqObject {
 public:
  // Answers for the listener interface itself and leaves every other one to XaqObject. The cast
  // selects the XEventListener base, since the class has two.
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XEventListener::getSmartUik())
      return (result = static_cast<XEventListener*>(this)).is();
    return XaqObject::queryInterface(uik, result);
  }
  void disposing(const EventObject&) override { Note("metadata listener"); }
  // Serves as close handler for both a workspace and a connection. The object arrives as an
  // untyped pointer, so its run-time type decides which of the two is noted.
  static long Closed(void* self, void* object) {
    static_cast<CallingBack*>(self)->Note(
        static_cast<KyrObj*>(object)->IsA(KyrWorkspace::StaticType()) ? "workspace closed"
                                                                      : "connection closed");
    return 0;
  }
  void Note(const std::string& what) {
    // Taking a reference here is the point of the class: while the environment is going, it must
    // yield the one still in the application data slot, not a new one.
    const KyrEnvironmentRef environment;
    found.push_back(what + (environment.get() == GetAppData(KyrEnvironment::kAppDataSlot)
                                ? " found the environment"
                                : " found another"));
    // A hook may call the environment back; what it makes there goes with the environment.
    if (what == "workspace closed" && !environment->OpenConnection(kTestConnect))
      found.push_back("no connection while going");
  }
  std::vector<std::string> found;
};

TEST(EnvironmentLifetime, AReferenceTakenWhileItGoesNeitherRevivesNorDestroysItAgain) {
  ResetTestSource();
  // Declared outside the block so that the listener outlives the environment, which calls it while
  // ending.
  const Reference<CallingBack> listener(new CallingBack);
  CallingBack& hooks = *listener.get();
  {
    KyrEnvironmentRef environment;
    AddTestDriver(*environment);
    environment->GetDefaultWorkspace()->SetCloseHdl(Link(&hooks, &CallingBack::Closed));
    KyrConnection* connection = environment->OpenConnection(kTestConnect);
    ASSERT_NE(connection, nullptr);
    connection->SetCloseHdl(Link(&hooks, &CallingBack::Closed));
    const XComponentRef component = XComponentRef::query(connection->GetMetaData());
    ASSERT_TRUE(component);
    component->addEventListener(listener.get());
  }
  EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
  // A multiset leaves the order of the three notes open but still counts them, so a hook that ran
  // twice or a failed connection in Note would show.
  std::multiset<std::string> found(hooks.found.begin(), hooks.found.end());
  EXPECT_EQ(found, (std::multiset<std::string>{"workspace closed found the environment",
                                               "connection closed found the environment",
                                               "metadata listener found the environment"}));
  // One connection was opened by the test and the other by the workspace's close hook during the
  // teardown; both must be gone.
  EXPECT_EQ(TheTestSource().connectionsDestroyed, 2);

  // The next reference makes a new environment, which works as the first did.
  hooks.found.clear();
  {
    KyrEnvironmentRef environment;
    AddTestDriver(*environment);
    EXPECT_EQ(environment->GetWorkspaceCount(), 1);
    EXPECT_NE(environment->OpenConnection(kTestConnect), nullptr);
  }
  EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
  ResetTestSource();
}

// The list is empty at first, holds one entry after the first connection and still one after the
// second, and is emptied with the environment. The second round shows that nothing left from the
// first stops the loading.
TEST(EnvironmentLifetime, ASecondEnvironmentLoadsTheClientLibrariesAgain) {
  for (int round = 0; round < 2; ++round) {
    ResetTestSource();
    {
      KyrEnvironmentRef environment;
      AddTestDriver(*environment);
      EXPECT_TRUE(aLibraryList.empty());
      KyrConnection* connection = environment->OpenConnection(kTestConnect);
      ASSERT_NE(connection, nullptr) << "round " << round;
      EXPECT_EQ(aLibraryList.size(), 1u) << "round " << round;
      EXPECT_NE(environment->OpenConnection(kTestConnect), nullptr);
      EXPECT_EQ(aLibraryList.size(), 1u) << "loaded once per environment";
    }
    EXPECT_TRUE(aLibraryList.empty()) << "round " << round;
  }
  ResetTestSource();
}

TEST(EnvironmentLifetime, ReferencesShareOneEnvironment) {
  KyrEnvironment* first = nullptr;
  {
    KyrEnvironmentRef a;
    KyrEnvironmentRef b;
    // Copying a reference and making one from nothing both lead to the same environment, and the
    // slot is cleared only once all three have gone.
    const KyrEnvironmentRef c(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(c.get(), a.get());
    first = a.get();
    EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), first);
    EXPECT_NE(first->GetSqlParser(), nullptr);
    EXPECT_NE(first->GetNumberFormatter(), nullptr);
  }
  EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
}

// Four threads each take and drop 200 references, so the environment may end and be made anew
// between any two of them. While a reference is held, the slot must name that same environment,
// with its one default workspace.
TEST(EnvironmentLifetime, ReferencesComeAndGoOnManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong] {
      for (int i = 0; i < 200; ++i) {
        const KyrEnvironmentRef environment;
        if (environment->GetWorkspaceCount() != 1 ||
            GetAppData(KyrEnvironment::kAppDataSlot) != environment.get())
          ++wrong;
      }
    });
  }
  // Joining comes before the counter is read, and is needed in any case: destroying a thread that
  // is still joinable ends the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
}

TEST(RunTimeTypes, AreDistinctAndAgreeAcrossTheLibrary) {
  const std::vector<KyrTypeId> ids = {
      KyrObj::StaticType(),        KyrEnvironment::StaticType(), KyrWorkspace::StaticType(),
      KyrConnection::StaticType(), KyrCursor::StaticType(),      KyrTable::StaticType(),
      KyrView::StaticType(),       KyrRelation::StaticType(),    KyrColumn::StaticType(),
  };
  // A set drops duplicates, so equal sizes mean that no two classes share an id.
  EXPECT_EQ(std::set<KyrTypeId>(ids.begin(), ids.end()).size(), ids.size());

  KyrEnvironmentRef environment;
  // Type() runs in the library, StaticType() here: both must name the same function.
  EXPECT_EQ(environment->Type(), KyrEnvironment::StaticType());
  EXPECT_EQ(environment->GetDefaultWorkspace()->Type(), KyrWorkspace::StaticType());
  EXPECT_TRUE(environment->IsA(KyrObj::StaticType()));
  EXPECT_FALSE(environment->IsA(KyrConnection::StaticType()));
  // The relation runs one way: a view counts as a table, but a table does not count as a view.
  EXPECT_FALSE(KyrTable::IsOf(KyrView::StaticType()));
  EXPECT_TRUE(KyrView::IsOf(KyrTable::StaticType()));
}

}  // namespace
}  // namespace kyr::test
