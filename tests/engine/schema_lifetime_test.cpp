/*
 * Checks who may destroy what, and when, in the tree of environment, connection, tables, indexes,
 * views and relations. The first test holds a reference to each kind and lets them go in every
 * possible order, probing those that have already lost their parent. The second shows that new
 * objects vanish with their last reference while an existing table stays listed. Both work on one
 * shared test source, which is reset at the start and the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "kyr/engine/environment.h"
#include "kyr/engine/index.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/table.h"
#include "kyr/engine/view.h"
#include "kyr/platform/thread/application.h"
#include "support/test_driver.h"

namespace kyr::test {
namespace {

// Tables, indexes, views and relations are handed out unreferenced, and their parents hold no
// reference: whoever holds one may let it go at any time, in any order, and nothing may touch
// it after it went. One that outlives its parent is closed and refuses work.
TEST(SchemaLifetime, ObjectsGoInAnyOrderWithoutStaleAccess) {
  enum Object { Environment, Connection, Table, Index, View, Relation };
  // Listed in ascending order because next_permutation stops after the highest arrangement;
  // starting sorted gives all 6! = 720 orders.
  std::array<Object, 6> order{Environment, Connection, Table, Index, View, Relation};
  int rounds = 0;
  do {
    // Each round starts with fresh counters and tables, so the count of destroyed connections
    // below belongs to this round only.
    ResetTestSource();
    TestSource& source = TheTestSource();
    source.tables["DEPT"] = {{{"ID", KyrDatabaseType::Integer}}};
    source.tables["EMP"] = {{{"ID", KyrDatabaseType::Integer}, {"DEPT_ID"}}};
    source.tables["EMP"].indexes = {{"BY_DEPT", {{"DEPT_ID"}}}};
    source.tables["STAFF"] = {{{"ID", KyrDatabaseType::Integer}}, /*view=*/true};
    source.relations = {{"FK", "EMP", "DEPT", {{"DEPT_ID", "ID"}}}};
    // On the heap so that it can be deleted at any point in the order instead of at the end of a
    // scope.
    auto* environment = new KyrEnvironmentRef;
    AddTestDriver(**environment);
    KyrConnection* connection = (*environment)->OpenConnection(kTestConnect);
    ASSERT_NE(connection, nullptr);
    connection->AddRef();
    KyrTable* table = connection->OpenTable("EMP");
    ASSERT_NE(table, nullptr);
    table->AddRef();
    KyrIndex* index = table->OpenIndex("BY_DEPT");
    ASSERT_NE(index, nullptr);
    index->AddRef();
    KyrTable* view = connection->OpenTable("STAFF");
    ASSERT_NE(view, nullptr);
    // OpenTable returns views as tables too; this check is what justifies the cast to KyrView
    // further down.
    ASSERT_TRUE(view->IsA(KyrView::StaticType()));
    view->AddRef();
    ASSERT_EQ(connection->GetRelationCount(), 1);
    KyrRelation* relation = connection->OpenRelation("FK");
    ASSERT_NE(relation, nullptr);
    relation->AddRef();

    for (const Object object : order) {
      switch (object) {
        case Environment:
          delete environment;
          break;
        case Connection:
          connection->ReleaseRef();
          break;
        case Table:
          // Applies only when the connection went first. If the table leads the order, it is still
          // attached and is simply released.
          if (!table->GetConnection()) {
            EXPECT_FALSE(table->IsOpenBitSet());
            EXPECT_FALSE(table->Update());
          }
          table->ReleaseRef();
          break;
        case Index:
          // An index hangs on its table, not directly on the connection, so this is the link to
          // test before expecting it to refuse work.
          if (!index->GetTable()) {
            EXPECT_FALSE(index->Update());
            EXPECT_FALSE(index->Drop());
          }
          index->ReleaseRef();
          break;
        case View:
          if (!view->GetConnection()) {
            // A view cut off from its connection must not hand out a wrapped table that may be
            // gone as well.
            EXPECT_EQ(static_cast<KyrView*>(view)->GetWrappedTable(), nullptr);
            EXPECT_FALSE(view->Drop());
          }
          view->ReleaseRef();
          break;
        case Relation:
          if (!relation->GetConnection()) {
            EXPECT_FALSE(relation->Refresh());
            EXPECT_FALSE(relation->Drop());
          }
          relation->ReleaseRef();
          break;
      }
    }
    // Exactly one in each order: 0 would mean that a connection was left behind, 2 that one was
    // destroyed twice.
    EXPECT_EQ(source.connectionsDestroyed, 1);
    // The environment registers itself in this slot, and a pointer left there would mislead the
    // next round.
    EXPECT_EQ(GetAppData(KyrEnvironment::kAppDataSlot), nullptr);
    ++rounds;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(rounds, 720);
  ResetTestSource();
}

// New objects exist only in memory: the last reference takes them away, from whichever
// parent still lists them.
TEST(SchemaLifetime, NewObjectsGoWithTheirLastReference) {
  ResetTestSource();
  TheTestSource().tables["EMP"] = {{{"ID", KyrDatabaseType::Integer}}};
  KyrEnvironmentRef environment;
  AddTestDriver(*environment);
  KyrConnection* connection = environment->OpenConnection(kTestConnect);
  ASSERT_NE(connection, nullptr);

  KyrTable* table = connection->CreateTable("NEW");
  KyrView* view = connection->CreateView("NEW_VIEW");
  KyrRelation* relation = connection->CreateRelation("NEW_FK");
  ASSERT_TRUE(table && view && relation);
  // Tables and views share one list, hence 2; the relation is kept in another.
  EXPECT_EQ(connection->GetTableList().Count(), 2u);
  for (KyrObj* object : std::initializer_list<KyrObj*>{table, view, relation}) {
    // Objects start without references, so one has to be taken before a last one can be released.
    // The release destroys the object, and none of the three pointers is used after the loop.
    object->AddRef();
    object->ReleaseRef();
  }
  EXPECT_EQ(connection->GetTableList().Count(), 0u);
  EXPECT_FALSE(connection->HasRelation("NEW_FK"));

  KyrTable* existing = connection->OpenTable("EMP");
  ASSERT_NE(existing, nullptr);
  KyrIndex* index = existing->CreateIndex("NEW_INDEX");
  ASSERT_NE(index, nullptr);
  index->AddRef();
  index->ReleaseRef();
  // Here the parent is the table, and its list must lose the entry just as the connection's lists
  // did.
  EXPECT_EQ(existing->GetIndexList().Count(), 0u);
  // An existing table stays listed without references.
  existing->AddRef();
  existing->ReleaseRef();
  // The same pointer comes back, so the table was neither destroyed nor opened a second time.
  EXPECT_EQ(connection->OpenTable("EMP"), existing);
  ResetTestSource();
}

}  // namespace
}  // namespace kyr::test
