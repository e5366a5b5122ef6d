/*
 * Follows a KyrView from its creation by a statement through reading back, sharing columns,
 * refused operations and closing to its drop, against a simulated source. The source records each
 * statement and can be told to fail, so the tests compare both the SQL sent and the catalog left
 * behind. A view works through a wrapped table: it exists once the view has been opened and is
 * gone after Drop or Close. The tests also tell a view that was just created, which is removed
 * again on failure, from one that was there before, which is kept.
 */
#include "kyr/engine/view.h"

#include <gtest/gtest.h>

#include "kyr/engine/connection.h"
#include "schema_fixture.h"

namespace kyr::test {
namespace {

const TestColumn kId{"ID", KyrDatabaseType::Integer, 0, 0, {}};
const TestColumn kName{"NAME", KyrDatabaseType::VarChar, 30, 0, ColumnFlag::Nullable};
constexpr const char* kQuery = "SELECT ID, NAME FROM EMP";

// The source is filled before SchemaTest::SetUp runs, so whatever the base does there already
// finds EMP and the columns of the query.
class View : public SchemaTest {
 protected:
  void SetUp() override {
    source.tables["EMP"] = {{kId, kName}};
    source.results[kQuery] = {kId, kName};
    SchemaTest::SetUp();
  }
};

TEST_F(View, IsCreatedFromAStatementAndDropped) {
  HookLog hooks;
  hooks.Install(*environment);
  KyrView* view = connection->CreateView("STAFF");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsNew());
  EXPECT_TRUE(view->IsView());

  ASSERT_TRUE(view->Update(kQuery, false)) << view->Status().GetMessage();
  EXPECT_EQ(source.statements,
            std::vector<std::string>{"CREATE VIEW \"STAFF\" AS SELECT ID, NAME FROM EMP"});
  ASSERT_TRUE(source.tables.contains("STAFF"));
  EXPECT_TRUE(source.tables.at("STAFF").view);
  EXPECT_FALSE(view->IsNew());
  ASSERT_NE(view->GetWrappedTable(), nullptr);
  EXPECT_EQ(ColumnsOf(*view->GetColumns()), (std::vector<TestColumn>{kId, kName}));
  // Compares pointers and not contents: the view hands out the column container of its wrapped
  // table instead of a copy.
  EXPECT_EQ(view->GetColumns(), view->GetWrappedTable()->GetColumns()) << "shared";
  EXPECT_EQ(view->GetPrivileges(),
            TablePrivileges({TablePrivilege::Select, TablePrivilege::Insert, TablePrivilege::Update,
                             TablePrivilege::Delete, TablePrivilege::Drop}))
      << "never alter or references";
  EXPECT_EQ(connection->GetTableName(0), "STAFF") << "listed among the names";
  EXPECT_TRUE(connection->IsView("STAFF"));
  EXPECT_EQ(connection->OpenTable("STAFF"), view);

  // Forgets the CREATE statement, so that the comparison after the drop sees the DROP alone.
  source.statements.clear();
  // The extra reference keeps the view alive through Drop, because its status and wrapped table
  // are still examined afterwards; ReleaseRef below gives it back.
  view->AddRef();
  ASSERT_TRUE(view->Drop()) << view->Status().GetMessage();
  EXPECT_EQ(source.statements, std::vector<std::string>{"DROP VIEW \"STAFF\""});
  EXPECT_EQ(CatalogNames(source), std::vector<std::string>{"EMP"});
  EXPECT_EQ(connection->GetTableList().Count(), 0u);
  EXPECT_EQ(view->GetWrappedTable(), nullptr);
  view->ReleaseRef();
  ExpectPairedHooks(hooks.events);
}

TEST_F(View, NamesCatalogAndSchemaOnlyWhereTableDefinitionsTakeThem) {
  struct Case {
    std::int16_t catalogUsage;
    std::int16_t schemaUsage;
    const char* name;
  };
  // The rows differ in bit 0x04: a usage of 0x05 puts the catalog or schema into the name, and
  // 0x01 leaves it out. The second row thus yields only the schema and the view name.
  for (const Case& c : {Case{0x05, 0x05, "\"DB1\".\"SALES\".\"STAFF\""},
                        {0x01, 0x05, "\"SALES\".\"STAFF\""},
                        {0x01, 0x01, "\"STAFF\""}}) {
    SCOPED_TRACE(c.name);
    // Starts each row from an empty source, without the EMP that SetUp added, so the query's
    // result must be given again and the tables can be expected empty at the end.
    ResetTestSource();
    source.results[kQuery] = {kId};
    source.currentCatalog = "DB1";
    source.SetInfo(MetaInfo::CatalogUsage, c.catalogUsage);
    source.SetInfo(MetaInfo::SchemaUsage, c.schemaUsage);
    // The usages and the current catalog are set before reconnecting, so that the new connection
    // is the one that meets them. The user name supplies the schema SALES.
    Reconnect(";UID=SALES");
    KyrView* view = connection->CreateView("STAFF");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Update(kQuery, true)) << view->Status().GetMessage();
    // The catalog entry is fully qualified in each row, even where the statement names the view
    // alone.
    EXPECT_EQ(CatalogNames(source), std::vector<std::string>{"DB1.SALES.STAFF"});
    ASSERT_TRUE(view->Drop()) << view->Status().GetMessage();
    EXPECT_EQ(source.statements,
              (std::vector<std::string>{std::string("CREATE VIEW ") + c.name + " AS " + kQuery,
                                        std::string("DROP VIEW ") + c.name}));
    EXPECT_TRUE(source.tables.empty());
  }
}

TEST_F(View, AViewThatCannotBeReadBackIsDroppedAgain) {
  KyrView* view = connection->CreateView("STAFF");
  ASSERT_NE(view, nullptr);
  // Only the opening fails: CREATE VIEW has succeeded by then, which is why a DROP VIEW must
  // follow it.
  source.Fail("TableOpen", {"HY000", "cannot read the view"});
  EXPECT_FALSE(view->Update(kQuery, false));
  EXPECT_EQ(view->Status().GetSQLState(), "HY000");
  EXPECT_EQ(view->Status().GetMessage(), "cannot read the view");
  EXPECT_EQ(source.statements,
            (std::vector<std::string>{std::string("CREATE VIEW \"STAFF\" AS ") + kQuery,
                                      "DROP VIEW \"STAFF\""}));
  EXPECT_EQ(CatalogNames(source), std::vector<std::string>{"EMP"});
  EXPECT_FALSE(view->IsOpenBitSet());
  EXPECT_EQ(view->GetWrappedTable(), nullptr);
  EXPECT_TRUE(connection->IsView("STAFF") && connection->GetTableName(0) != "STAFF")
      << "never listed";

  // A statement that the source refuses changes nothing.
  KyrView* other = connection->CreateView("OTHER");
  ASSERT_NE(other, nullptr);
  // Here the statement itself is refused, so there is nothing to drop and the view stays new.
  source.Fail("Execute", {"42000"});
  EXPECT_FALSE(other->Update("SELEKT", false));
  EXPECT_EQ(other->Status().GetSQLState(), "42000");
  EXPECT_TRUE(other->IsNew()) << "it can be defined again";
}

TEST_F(View, WrappingAViewThatExistsLeavesItThereWhateverHappens) {
  // The view is in the source before CreateView is called, so UpdateStorage has only to open it
  // and sends no statement.
  source.tables["STAFF"] = {{kId}, /*view=*/true};
  KyrView* view = connection->CreateView("STAFF");
  ASSERT_NE(view, nullptr);
  source.Fail("TableOpen", {"HY000"});
  EXPECT_FALSE(view->UpdateStorage());
  EXPECT_EQ(view->Status().GetSQLState(), "HY000");
  EXPECT_TRUE(source.statements.empty()) << "nothing dropped";
  EXPECT_TRUE(source.tables.contains("STAFF"));
  // Unlike the failed Update of a new view, this failure leaves the open bit set.
  EXPECT_TRUE(view->IsOpenBitSet());

  // With the failure removed, the same object can be tried again and gets its wrapped table.
  source.failures.clear();
  ASSERT_TRUE(view->UpdateStorage()) << view->Status().GetMessage();
  ASSERT_NE(view->GetWrappedTable(), nullptr);
  EXPECT_EQ(ColumnsOf(*view->GetColumns()), std::vector<TestColumn>{kId});
  EXPECT_TRUE(source.statements.empty());
}

TEST_F(View, RefusesWhatOnlyTablesDo) {
  source.tables["STAFF"] = {{kId}, /*view=*/true};
  KyrTable* view = connection->OpenTable("STAFF");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->IsA(KyrView::StaticType()));
  EXPECT_FALSE(view->Rename("CREW"));
  EXPECT_EQ(view->Status().GetSQLState(), "S1010");
  EXPECT_EQ(view->GetName(), "STAFF");
  // This refusal sets no status of its own; the S1010 seen next is still the one from Rename.
  EXPECT_FALSE(view->Update()) << "changed only by its statement";
  EXPECT_EQ(view->Status().GetSQLState(), "S1010") << "and the status is left alone";
  EXPECT_FALSE(static_cast<KyrView*>(view)->Update(kQuery, false)) << "not new";
  EXPECT_EQ(view->GetIndexCount(), 0);
  EXPECT_EQ(view->CreateIndex("BY_ID"), nullptr);
  EXPECT_EQ(view->Status().GetSQLState(), "S1010");
  EXPECT_EQ(view->OpenIndex("BY_ID"), nullptr);
  // Each refusal above happens before anything is sent to the source.
  EXPECT_TRUE(source.statements.empty());
}

TEST_F(View, SharesItsTablesColumnsUntilClosed) {
  source.tables["STAFF"] = {{kId, kName}, /*view=*/true};
  auto* view = static_cast<KyrView*>(connection->OpenTable("STAFF"));
  ASSERT_NE(view, nullptr);
  KyrTable* wrapped = view->GetWrappedTable();
  ASSERT_NE(wrapped, nullptr);
  // A change made through the wrapped table must show in the view, which would not happen if the
  // view kept copies of the columns.
  wrapped->GetColumns()->at(1)->description = "seen through both";
  EXPECT_EQ(view->GetColumns()->at(1)->description, "seen through both");
  EXPECT_TRUE(view->Refresh());
  EXPECT_EQ(view->GetStoredColumns(), wrapped->GetStoredColumns());

  // Closing lets go of the wrapped table, so the pointer taken above is not used from here on, and
  // Refresh has nothing left to work with.
  view->Close();
  EXPECT_EQ(view->GetWrappedTable(), nullptr);
  EXPECT_FALSE(view->IsOpenBitSet());
  EXPECT_FALSE(view->Refresh());
}

}  // namespace
}  // namespace kyr::test
