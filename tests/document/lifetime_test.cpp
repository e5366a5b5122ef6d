// Parents that go before their children: the environment, the database with its document and
// connection, against a table and a cursor that callers still hold, over dBase files.

#include <gtest/gtest.h>

#include <algorithm>  // std::next_permutation
#include <array>

#include "file/dbase/dbase_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/document/database.h"
#include "kyr/engine/table.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/thread/application.h"

namespace kyr::test {
namespace {

// Runs one round for each order in which the four references can be dropped, 4 * 3 * 2 * 1 = 24.
// Whatever goes first, the objects still held must stay usable enough to be asked and released.
TEST(ParentsFirst, ChildrenOutliveTheirDatabaseAndEnvironmentInAnyOrder) {
  TempDir dir;
  // The table comes from another program, so that no engine object exists before the rounds.
  RunProgram("cd " + dir.Path() + " && dbfcreate t -n ID 8 0 && dbfadd t 1 && dbfadd t 2");
  const std::string file = dir / "doc.kyr";
  {
    // The block ends this environment before the first round, so each round starts by making its
    // own.
    KyrEnvironmentRef environment;
    ASSERT_TRUE(environment->CreateDatabase(file, "Doc", "TYP=DBF;DSN=" + dir.Path()))
        << environment->Status().GetMessage();
  }
  enum Object { Environment, Database, Table, Cursor };
  // Listed in ascending order, because next_permutation stops after the last sorted arrangement;
  // from any other start some orders would be skipped.
  std::array<Object, 4> order{Environment, Database, Table, Cursor};
  int rounds = 0;
  do {
    // On the heap, so that the switch can end it at any point and not at the end of a scope.
    auto* environment = new KyrEnvironmentRef;
    KyrDatabase* database = (*environment)->OpenDatabase(file);
    ASSERT_NE(database, nullptr) << (*environment)->Status().GetMessage();
    // Each object gets a reference of the test's own, given back in its case below. Without it the
    // parent's end could destroy an object that a later step still uses.
    database->AddRef();
    KyrConnection* connection = database->GetConnection();
    ASSERT_NE(connection, nullptr);
    KyrTable* table = connection->OpenTable("t");
    ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
    table->AddRef();
    KyrCursor* cursor = connection->CreateCursor(1, 0);
    ASSERT_NE(cursor, nullptr);
    cursor->AddRef();
    cursor->SetCacheSize(10);
    ASSERT_TRUE(cursor->Open("SELECT ID FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
    // Set by the environment as well as by the database, since the cursor loses its connection
    // either way. In the order Table, Cursor, Environment, Database it is still false when the
    // cursor moves, so that move must succeed.
    bool databaseGone = false;
    for (const Object object : order) {
      switch (object) {
        case Environment:
          delete environment;
          databaseGone = true;
          break;
        case Database:
          database->Close();
          database->ReleaseRef();
          databaseGone = true;
          break;
        case Table:
          table->ReleaseRef();
          break;
        case Cursor:
          // A cursor whose connection has gone refuses to move, and says so.
          if (databaseGone) {
            EXPECT_FALSE(cursor->Move(KyrCursorPosition::Last, 0));
            EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
          } else {
            EXPECT_TRUE(cursor->Move(KyrCursorPosition::Last, 0)) << cursor->Status().GetMessage();
          }
          cursor->ReleaseRef();
          break;
      }
    }
    // With all four gone the application's slot must be empty; a leaked reference could keep the
    // environment in it.
    EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
    ++rounds;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(rounds, 24);
  EXPECT_NE(ReadFile(dir / "t.dbf").size(), 0u);
}

/// Close handlers that open documents, tables and connections of the going environment.
struct Reopener {
  // Static with an untyped first argument, so that it can be bound by Link. The second argument is
  // the object being closed.
  static long Closed(void* self, void* object) {
    Reopener& reopener = *static_cast<Reopener*>(self);
    // Seven calls do the work below, with the counter at 0 to 6; later ones return at once. The
    // objects opened here carry the same handler, so without a limit their closing could go on
    // opening others.
    if (reopener.calls++ > 6) return 0;
    const KyrEnvironmentRef environment;
    if (KyrDatabase* database = environment->OpenDatabase(reopener.file)) {
      database->SetCloseHdl(Link(self, &Reopener::Closed));
      if (KyrConnection* connection = database->GetConnection()) {
        connection->SetCloseHdl(Link(self, &Reopener::Closed));
        if (KyrTable* table = connection->OpenTable("t"))
          table->SetCloseHdl(Link(self, &Reopener::Closed));
      }
    }
    // When it is the workspace that closes, the environment is also asked for the document without
    // opening it. The answer does not matter, only that the call can be made at this moment.
    if (static_cast<KyrObj*>(object)->IsA(KyrWorkspace::StaticType()))
      (void)environment->GetDatabaseNoOpen(reopener.file);
    return 0;
  }
  std::string file;
  int calls = 0;
};

TEST(ParentsFirst, CloseHandlersThatOpenDocumentsWhileTheEnvironmentGoesLeaveNothingBehind) {
  TempDir dir;
  RunProgram("cd " + dir.Path() + " && dbfcreate t -n ID 8 0 && dbfadd t 1");
  // Lives outside the block below, because the handlers write to it while the environment there is
  // being destroyed.
  Reopener reopener{dir / "doc.kyr"};
  {
    KyrEnvironmentRef environment;
    ASSERT_TRUE(environment->CreateDatabase(reopener.file, "Doc", "TYP=DBF;DSN=" + dir.Path()))
        << environment->Status().GetMessage();
    environment->GetDefaultWorkspace()->SetCloseHdl(Link(&reopener, &Reopener::Closed));
    KyrDatabase* database = environment->OpenDatabase(reopener.file);
    ASSERT_NE(database, nullptr);
    database->SetCloseHdl(Link(&reopener, &Reopener::Closed));
    database->GetConnection()->SetCloseHdl(Link(&reopener, &Reopener::Closed));
  }
  EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
  // Shows that the handlers did run; otherwise the empty slot would prove nothing about them.
  EXPECT_GT(reopener.calls, 0);
}

}  // namespace
}  // namespace kyr::test
