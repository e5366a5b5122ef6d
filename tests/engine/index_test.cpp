/*
 * Exercises indexes against a test source whose catalog and statement log the cases read and
 * change directly. Each case starts with the open table EMP and gets its index from CreateIndex or
 * OpenIndex; the edited keys then reach the catalog through Update, and Drop takes the index away.
 * An index keeps two column lists, the edited keys and the stored ones, and Update sends nothing
 * when they agree. Several cases take their own reference first, because leaving the table's list
 * can end an index that nobody else holds.
 */
#include "kyr/engine/index.h"

#include <gtest/gtest.h>

#include "kyr/engine/connection.h"
#include "kyr/engine/table.h"
#include "schema_fixture.h"

namespace kyr::test {
namespace {

const TestColumn kId{"ID", KyrDatabaseType::Integer, 0, 0, {}};
const TestColumn kName{"NAME", KyrDatabaseType::VarChar, 30, 0, ColumnFlag::Nullable};

class Index : public SchemaTest {
 protected:
  void SetUp() override {
    // The entry must exist by the time OpenTable asks for EMP below, and CatalogIndexes relies on
    // it too.
    source.tables["EMP"] = {{kId, kName}};
    SchemaTest::SetUp();
    table = connection->OpenTable("EMP");
    ASSERT_NE(table, nullptr);
  }

  /// Makes the index's edited keys these columns of the table.
  void SetKeys(KyrIndex& index, const std::vector<TestKeyColumn>& keys) {
    // Emptying the list first makes a second call replace the keys instead of adding to them.
    index.GetColumns()->Reset();
    for (const TestKeyColumn& key : keys) {
      // The key is a column newly made from the table's own, so the flag set next is the key's
      // alone. Find's result is dereferenced unchecked: a key must name a column that the table
      // lists.
      KyrColumn* column = table->CreateColumn(*table->GetColumns()->Find(key.name));
      column->flags.Set(ColumnFlag::Descending, key.descending);
      // Read before the append, the count is the place the column is about to take, so positions
      // follow the order of the given keys.
      column->position = index.GetColumns()->Count();
      index.GetColumns()->Append(column);
    }
  }

  // Gives the live vector, so assigning to it rewrites the catalog behind the library's back. It
  // throws if the source has no EMP.
  std::vector<TestIndexDefinition>& CatalogIndexes() { return source.tables.at("EMP").indexes; }

  // Borrowed from the connection without a reference; after a reconnect it has to be opened anew.
  KyrTable* table = nullptr;
};

TEST_F(Index, IsCreatedChangedAndDroppedOverTheDriver) {
  KyrIndex* index = table->CreateIndex("BY_NAME");
  ASSERT_NE(index, nullptr) << table->Status().GetMessage();
  EXPECT_TRUE(index->IsNew());
  // The first index takes its name before any Update, and the other spelling counts as the same
  // name. With no index to carry the error, the table's status does.
  EXPECT_EQ(table->CreateIndex("by_name"), nullptr);
  EXPECT_EQ(table->Status().GetSQLState(), "42001");
  index->SetFlags(IndexFlag::Unique);
  SetKeys(*index, {{"NAME", true}});

  ASSERT_TRUE(index->Update()) << index->Status().GetMessage();
  EXPECT_FALSE(index->IsNew());
  EXPECT_EQ(CatalogIndexes(),
            (std::vector<TestIndexDefinition>{{"BY_NAME", {{"NAME", true}}, true, false}}));
  EXPECT_EQ(table->GetIndexCount(), 1);
  EXPECT_EQ(table->GetIndexName(0), "BY_NAME");
  // A position past the end gives an empty name, not an error.
  EXPECT_EQ(table->GetIndexName(1), "");
  EXPECT_EQ(table->OpenIndex("BY_NAME"), index) << "the listed object";

  // Changed keys cost a drop and a new creation, as the log below shows. The unique flag, set once
  // above, carries over into the second CREATE.
  SetKeys(*index, {{"NAME", true}, {"ID", false}});
  ASSERT_TRUE(index->Update()) << index->Status().GetMessage();
  EXPECT_EQ(CatalogIndexes().at(0).keys,
            (std::vector<TestKeyColumn>{{"NAME", true}, {"ID", false}}));
  EXPECT_EQ(source.statements,
            (std::vector<std::string>{"CREATE UNIQUE INDEX \"BY_NAME\" ON \"EMP\" (\"NAME\" DESC)",
                                      "DROP INDEX \"BY_NAME\"",
                                      "CREATE UNIQUE INDEX \"BY_NAME\" ON \"EMP\" (\"NAME\" "
                                      "DESC,\"ID\")"}));

  // Cleared so that an empty log afterwards proves that Update sent nothing.
  source.statements.clear();
  EXPECT_TRUE(index->Update()) << "the keys are stored: nothing to do";
  EXPECT_TRUE(source.statements.empty());

  // Drop takes the index off the table's list; this reference keeps it alive for the GetTable
  // check after that.
  index->AddRef();
  ASSERT_TRUE(index->Drop()) << index->Status().GetMessage();
  EXPECT_EQ(source.statements, std::vector<std::string>{"DROP INDEX \"BY_NAME\""});
  EXPECT_TRUE(CatalogIndexes().empty());
  EXPECT_EQ(table->GetIndexList().Count(), 0u);
  EXPECT_EQ(index->GetTable(), nullptr);
  index->ReleaseRef();
  EXPECT_EQ(table->GetIndexCount(), 0);
}

TEST_F(Index, OpensIndexesOfTheCatalogOnce) {
  CatalogIndexes() = {{"BY_NAME", {{"NAME", true}, {"ID"}}, true, false}, {"EMPTY", {}}};
  KyrIndex* index = table->OpenIndex("BY_NAME");
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->IsUnique());
  // Two keys count as 3: the list has one entry before them, so the first key is at 1 and a list
  // without keys counts 1.
  ASSERT_EQ(index->GetStoredColumns()->Count(), 3);
  EXPECT_TRUE(index->GetStoredColumns()->at(1)->flags.Has(ColumnFlag::Descending));
  EXPECT_EQ(ColumnsOf(*index->GetColumns()), ColumnsOf(*index->GetStoredColumns()));
  EXPECT_NE(index->GetColumns(), index->GetStoredColumns()) << "a copy to edit";
  EXPECT_EQ(table->OpenIndex("BY_NAME"), index);

  // Neither an index without keys nor a missing one opens; the table's status stays.
  for (const char* name : {"EMPTY", "NONE"}) {
    EXPECT_EQ(table->OpenIndex(name), nullptr) << name;
    EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Success) << name;
  }
  // The two failed attempts left no object behind in the list.
  EXPECT_EQ(table->GetIndexList().Count(), 1u);

  // One that the driver cannot read says why.
  source.Fail("IndexOpen", {"01000", "a key column is missing"});
  EXPECT_EQ(table->OpenIndex("OTHER"), nullptr);
  // No index is handed out, so the driver's own state and message are passed on through the table.
  EXPECT_EQ(table->Status().GetSQLState(), "01000");
  EXPECT_EQ(table->Status().GetMessage(), "a key column is missing");
}

TEST_F(Index, ANewIndexIsDroppedWithoutTheDriver) {
  // The catalog has an index of the name that a new one takes.
  CatalogIndexes() = {{"BY_NAME", {{"NAME"}}}};
  // CreateIndex succeeds although the catalog already has BY_NAME; here the name only had to be
  // free among the table's listed indexes.
  KyrIndex* index = table->CreateIndex("BY_NAME");
  ASSERT_NE(index, nullptr);
  // A DROP INDEX sent here would hit the stored index of the same name, so dropping a new one may
  // only forget the object.
  ASSERT_TRUE(index->Drop());
  EXPECT_EQ(CatalogIndexes().size(), 1u) << "the existing index stays";
  EXPECT_TRUE(source.statements.empty());
  EXPECT_EQ(table->GetIndexList().Count(), 0u);
}

TEST_F(Index, AnIndexWithoutKeysIsRefusedBeforeAnythingIsDropped) {
  CatalogIndexes() = {{"BY_NAME", {{"NAME"}}}};
  KyrIndex* index = table->OpenIndex("BY_NAME");
  ASSERT_NE(index, nullptr);
  // Without the early refusal, Update would drop the stored index and then have no keys to create
  // it from.
  index->GetColumns()->Reset();
  EXPECT_FALSE(index->Update());
  EXPECT_EQ(index->Status().GetSQLState(), "S1009");
  EXPECT_NE(index->Status().GetMessage().find("BY_NAME"), String::npos);
  EXPECT_TRUE(source.statements.empty());
  EXPECT_EQ(CatalogIndexes().size(), 1u);

  // A new index without keys has nothing to create.
  KyrIndex* empty = table->CreateIndex("NONE");
  ASSERT_NE(empty, nullptr);
  // The same empty list is no error here: nothing is stored that could be lost.
  EXPECT_TRUE(empty->Update());
  EXPECT_TRUE(source.statements.empty());
}

TEST_F(Index, AFailedRecreationLeavesKeysThatLetTheNextUpdateCreateIt) {
  CatalogIndexes() = {{"BY_NAME", {{"NAME"}}}};
  KyrIndex* index = table->OpenIndex("BY_NAME");
  ASSERT_NE(index, nullptr);
  SetKeys(*index, {{"ID"}});
  // The failure is registered under the statement's exact text, so the DROP before it still
  // succeeds and only the creation fails.
  const std::string create = "CREATE INDEX \"BY_NAME\" ON \"EMP\" (\"ID\")";
  source.Fail("Execute:" + create, {"HY000"});
  EXPECT_FALSE(index->Update());
  EXPECT_EQ(index->Status().GetSQLState(), "HY000");
  EXPECT_TRUE(CatalogIndexes().empty()) << "dropped before the creation failed";
  // A count of 1 means no stored keys. That is what lets the next Update skip the DROP, which
  // would name an index that is gone.
  EXPECT_EQ(index->GetStoredColumns()->Count(), 1) << "the stored keys describe nothing";

  source.failures.clear();
  source.statements.clear();
  // SetKeys is not called again: the edited keys outlived the failure, so a plain retry is enough.
  ASSERT_TRUE(index->Update()) << index->Status().GetMessage();
  EXPECT_EQ(source.statements, std::vector<std::string>{create}) << "nothing to drop first";
  EXPECT_EQ(CatalogIndexes(), (std::vector<TestIndexDefinition>{{"BY_NAME", {{"ID"}}}}));
}

TEST_F(Index, ARefusalIsReportedAndLosesNothing) {
  struct Case {
    const char* operation;
    bool existing;
    // Empty when the driver refuses without giving a state; S1C00 is expected then.
    const char* state;
  };
  for (const Case& c : {Case{"IndexCreate", false, "HY000"},
                        {"IndexCreate", false, ""},
                        {"IndexDrop", true, "HY000"},
                        {"IndexDrop", true, ""}}) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.state);
    CatalogIndexes() = {{"BY_NAME", {{"NAME"}}}};
    KyrIndex* index = c.existing ? table->OpenIndex("BY_NAME") : table->CreateIndex("BY_ID");
    ASSERT_NE(index, nullptr);
    source.failures.clear();
    source.Fail(c.operation, {c.state});
    // The comma operator runs SetKeys for its effect and yields the result of Update.
    const bool done = c.existing ? index->Drop() : (SetKeys(*index, {{"ID"}}), index->Update());
    EXPECT_FALSE(done);
    EXPECT_EQ(index->Status().GetSQLState(), *c.state ? c.state : "S1C00");
    EXPECT_EQ(CatalogIndexes(), (std::vector<TestIndexDefinition>{{"BY_NAME", {{"NAME"}}}}));
    // A refused creation leaves the index new and a refused drop leaves it stored, so either can
    // be tried again.
    EXPECT_EQ(index->IsNew(), !c.existing);
    EXPECT_EQ(index->GetTable(), table);
    // Frees the name for the next round: the second creation of BY_ID would otherwise meet the one
    // still listed from the first.
    index->RemoveFromParent();
  }
}

TEST_F(Index, NamesAQualifierAndTakesTheSourcesCase) {
  struct Case {
    IdentifierCase identifierCase;
    const char* given;
    const char* qualifier;
    const char* name;
    const char* table;  ///< as the source stores it
  };
  // One dot splits the name, and only the part after it changes case: with Upper, "Hr.ByName"
  // gives "Hr" and "BYNAME". With two dots nothing is split, so "A.B.C" stays whole and the
  // qualifier is empty.
  for (const Case& c : {Case{IdentifierCase::Mixed, "Hr.ByName", "Hr", "ByName", "Emp"},
                        {IdentifierCase::Upper, "Hr.ByName", "Hr", "BYNAME", "EMP"},
                        {IdentifierCase::Lower, "Hr.ByName", "Hr", "byname", "emp"},
                        {IdentifierCase::Mixed, "A.B.C", "", "A.B.C", "Emp"}}) {
    SCOPED_TRACE(c.given);
    ResetTestSource();
    // Set before Reconnect, so that the new connection works with this round's case from the
    // start.
    source.identifierCase = c.identifierCase;
    source.tables[c.table] = {{kId}};
    Reconnect();
    // Opened as "Emp" in each round, though the source may store "EMP" or "emp": table names are
    // adapted as well.
    table = connection->OpenTable("Emp");
    ASSERT_NE(table, nullptr);
    KyrIndex* index = table->CreateIndex(c.given);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->GetQualifier(), c.qualifier);
    EXPECT_EQ(index->GetName(), c.name);
  }
}

TEST_F(Index, AVanishedIndexLeavesItsTableOnRefresh) {
  CatalogIndexes() = {{"BY_NAME", {{"NAME"}}}, {"BY_ID", {{"ID"}}}};
  KyrIndex* kept = table->OpenIndex("BY_NAME");
  KyrIndex* gone = table->OpenIndex("BY_ID");
  ASSERT_TRUE(kept && gone);
  // The failed Refresh below takes the index off the list, and the checks after it still read the
  // object.
  gone->AddRef();
  CatalogIndexes().pop_back();
  EXPECT_TRUE(kept->Refresh());
  EXPECT_FALSE(gone->Refresh());
  EXPECT_FALSE(gone->IsOpenBitSet());
  EXPECT_EQ(gone->GetTable(), nullptr);
  EXPECT_EQ(table->GetIndexList().Count(), 1u);
  gone->ReleaseRef();
  // Unreferenced, it goes at once.
  CatalogIndexes().clear();
  // No reference is held on this one, so afterwards only the table may be asked.
  EXPECT_FALSE(kept->Refresh());
  EXPECT_EQ(table->GetIndexList().Count(), 0u);
}

TEST_F(Index, ComparesNamesFlagsAndKeysButNotTheKeysFlags) {
  CatalogIndexes() = {{"BY_NAME", {{"NAME", true}}}};
  // A second connection is needed to get two objects: opening the name again on the same table
  // would return the first.
  KyrConnection* other = environment->OpenConnection(kTestConnect);
  ASSERT_NE(other, nullptr);
  KyrTable* otherTable = other->OpenTable("EMP");
  ASSERT_NE(otherTable, nullptr);
  KyrIndex* first = table->OpenIndex("BY_NAME");
  KyrIndex* second = otherTable->OpenIndex("BY_NAME");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->Compare(*second));
  // Changes only the edited copy that belongs to the second index.
  second->GetColumns()->at(1)->flags.Clear(ColumnFlag::Descending);
  EXPECT_TRUE(first->Compare(*second)) << "descending or not, the same key";
  second->SetFlags(IndexFlag::Unique);
  EXPECT_FALSE(first->Compare(*second));
  EXPECT_FALSE(first->Compare(*table));
}

TEST_F(Index, OpeningAnOpenTableOrIndexAgainKeepsItsNames) {
  CatalogIndexes() = {{"BY_NAME", {{"NAME"}}}};
  // OTHER exists, so the refusals below come from being open already and not from a missing table.
  source.tables["OTHER"] = {{kId}};
  KyrIndex* index = table->OpenIndex("BY_NAME");
  ASSERT_NE(index, nullptr);
  // Refused before the new name is taken apart; neither "S" nor "OTHER" may stick to the index.
  EXPECT_FALSE(index->Open("S.OTHER"));
  EXPECT_EQ(index->Status().GetSQLState(), "S1010");
  EXPECT_EQ(index->GetName(), "BY_NAME");
  EXPECT_EQ(index->GetQualifier(), "");
  EXPECT_FALSE(table->Open("OTHER"));
  EXPECT_EQ(table->Status().GetSQLState(), "S1010");
  EXPECT_EQ(table->GetName(), "EMP");
  EXPECT_EQ(connection->OpenTable("EMP"), table);
}

TEST_F(Index, ClosingTheTableClosesItsIndexes) {
  CatalogIndexes() = {{"BY_NAME", {{"NAME"}}}};
  KyrIndex* index = table->OpenIndex("BY_NAME");
  ASSERT_NE(index, nullptr);
  // Closing the table empties its index list, so the checks below need a reference of their own.
  index->AddRef();
  table->Close();
  EXPECT_EQ(table->GetIndexList().Count(), 0u);
  EXPECT_FALSE(index->IsOpenBitSet());
  EXPECT_EQ(index->GetStoredColumns()->Count(), 1);
  EXPECT_EQ(index->GetTable(), nullptr);
  // Cut off from its table, the index can no longer be written.
  EXPECT_FALSE(index->Update());
  index->ReleaseRef();
  EXPECT_EQ(table->CreateIndex("X"), nullptr);
  EXPECT_EQ(table->Status().GetSQLState(), "S1010");
}

}  // namespace
}  // namespace kyr::test
