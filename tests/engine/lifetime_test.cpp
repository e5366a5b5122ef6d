#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/table.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/thread/application.h"
#include "support/test_driver.h"

namespace kyr::test {
namespace {

// Objects are handed out unreferenced and their parents hold no reference: whoever holds one
// may let it go at any time, in any order, and nothing may touch it after it went.
TEST(Lifetime, ObjectsGoInAnyOrderWithoutStaleAccess) {
  enum Object { Environment, Connection, Table, Cursor, Descriptor };
  std::array<Object, 5> order{Environment, Connection, Table, Cursor, Descriptor};
  int rounds = 0;
  do {
    ResetTestSource();
    TheTestSource().tables["EMP"] = {{{"ID", KyrDatabaseType::Integer}}};
    auto* environment = new KyrEnvironmentRef;
    AddTestDriver(**environment);
    KyrConnection* connection = (*environment)->OpenConnection(kTestConnect);
    ASSERT_NE(connection, nullptr);
    connection->AddRef();
    KyrTable* table = connection->OpenTable("EMP");
    ASSERT_NE(table, nullptr);
    table->AddRef();
    KyrCursor* cursor = connection->CreateCursor(1, 0);
    ASSERT_NE(cursor, nullptr);
    cursor->AddRef();
    auto* descriptor = new XDatabaseDescriptorRef(connection->GetMetaData());

    for (const Object object : order) {
      switch (object) {
        case Environment:
          delete environment;
          break;
        case Connection:
          connection->ReleaseRef();
          break;
        case Table:
          // A table that outlived its connection knows it.
          if (table->GetConnection() == nullptr) {
            EXPECT_EQ(table->QualifiedName(), "");
          }
          table->ReleaseRef();
          break;
        case Cursor:
          if (cursor->GetConnection() == nullptr) {
            EXPECT_FALSE(cursor->Prepare("SELECT 1", false));
          }
          cursor->ReleaseRef();
          break;
        case Descriptor:
          if (TheTestSource().connectionsDestroyed == 1) {
            EXPECT_THROW((*descriptor)->isCapable(13), DatabaseException);
          }
          delete descriptor;
          break;
      }
    }
    EXPECT_EQ(TheTestSource().connectionsDestroyed, 1);
    EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
    ++rounds;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(rounds, 120);

  // And a new environment works as the first did.
  ResetTestSource();
  KyrEnvironmentRef environment;
  AddTestDriver(*environment);
  EXPECT_NE(environment->OpenConnection(kTestConnect), nullptr);
  ResetTestSource();
}

}  // namespace
}  // namespace kyr::test
