/*
 * Drives tables through the driver's own create, alter, rename and drop calls, and checks that the
 * source's catalog, the table object and the connection's lists agree afterwards. Edits stay in
 * memory until Update; a table without stored columns is then created, any other is altered if its
 * definition differs. Further tests cover refusals by the driver, tables that vanish, the rules
 * for names, comparing tables and opening cursors. Those that loop over cases reset the source,
 * describe it and only then reconnect, so that the new connection sees that description.
 */
#include "kyr/engine/table.h"

#include <gtest/gtest.h>

#include <functional>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "schema_fixture.h"

namespace kyr::test {
namespace {

using Table = SchemaTest;

// No flags at all: the column is neither nullable nor part of a key.
const TestColumn kId{"ID", KyrDatabaseType::Integer, 0, 0, {}};
const TestColumn kName{"NAME", KyrDatabaseType::VarChar, 30, 0, ColumnFlag::Nullable};
const TestColumn kHired{"HIRED", KyrDatabaseType::Date, 0, 0, ColumnFlag::Nullable};

TEST_F(Table, IsCreatedAlteredRenamedAndDroppedOverTheDriver) {
  HookLog hooks;
  // Installed before the table is created, so that the events of its whole life are recorded and
  // can be checked for pairs at the end.
  hooks.Install(*environment);
  KyrTable* table = connection->CreateTable("EMP");
  ASSERT_NE(table, nullptr);
  AddColumn(*table, kId);
  AddColumn(*table, kName);
  EXPECT_TRUE(source.tables.empty()) << "nothing reaches the source before Update";

  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_FALSE(table->IsNew());
  EXPECT_EQ(source.tables.at("EMP").columns, (std::vector<TestColumn>{kId, kName}));
  EXPECT_EQ(ColumnsOf(*table->GetStoredColumns()), (std::vector<TestColumn>{kId, kName}))
      << "read back";
  EXPECT_FALSE(connection->IsView("EMP")) << "listed as a table";

  AddColumn(*table, kHired);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(source.tables.at("EMP").columns, (std::vector<TestColumn>{kId, kName, kHired}));
  // One more than the three columns of the table. Its own columns start at position 1, which is
  // why other tests reach NAME, the second one, with at(2).
  EXPECT_EQ(table->GetStoredColumns()->Count(), 4);

  ASSERT_TRUE(table->Rename("STAFF")) << table->Status().GetMessage();
  EXPECT_EQ(CatalogNames(source), std::vector<std::string>{"STAFF"});
  EXPECT_EQ(table->GetName(), "STAFF");
  // Opening the new name must return the same object. A second object for one table would mean
  // that the list still had it under EMP.
  EXPECT_EQ(connection->OpenTable("STAFF"), table) << "listed under the new name";
  EXPECT_EQ(connection->GetTableList().Find("EMP"), nullptr);
  EXPECT_FALSE(connection->IsView("STAFF"));
  // IsView answers true for a name that is not known as a table, so true here means that EMP has
  // left the list of table names.
  EXPECT_TRUE(connection->IsView("EMP")) << "the old name is unknown now";

  // The drop takes the table off the connection's list, and without this reference the object
  // would go with it. The checks that follow still read from it.
  table->AddRef();
  ASSERT_TRUE(table->Drop()) << table->Status().GetMessage();
  EXPECT_TRUE(source.tables.empty());
  EXPECT_EQ(connection->GetTableList().Count(), 0u);
  EXPECT_TRUE(connection->IsView("STAFF")) << "the dropped name is unknown";
  EXPECT_FALSE(table->IsOpenBitSet());
  EXPECT_EQ(table->GetConnection(), nullptr);
  table->ReleaseRef();
  ExpectPairedHooks(hooks.events);
}

TEST_F(Table, IsAlteredOnlyWhenTheDefinitionChanged) {
  source.tables["EMP"] = {{kId, kName}};
  KyrTable* table = connection->OpenTable("EMP");
  ASSERT_NE(table, nullptr);
  // Armed before both updates. The first can only succeed if the driver is not asked to alter
  // anything, and the second has to run into the failure.
  source.Fail("TableAlter");

  // Writable describes the cursor, not the table.
  table->GetColumns()->at(2)->flags.Set(ColumnFlag::Writable);
  EXPECT_TRUE(table->Update()) << "no alteration was asked for";

  // Nullable belongs to the definition, so clearing it makes the stored and the edited column
  // differ and leads to an alteration.
  table->GetColumns()->at(2)->flags.Clear(ColumnFlag::Nullable);
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "HY000");
}

TEST_F(Table, AnAlterationThatWorkedSucceedsEvenWhenReadingBackFails) {
  source.tables["EMP"] = {{kId}};
  KyrTable* table = connection->OpenTable("EMP");
  ASSERT_NE(table, nullptr);
  // The failed reading closes the table, so a reference is needed to look at its status
  // afterwards.
  table->AddRef();
  AddColumn(*table, kName);
  source.Fail("TableOpen", {"08S01"});
  // The return value tells about the alteration, the status about the reading that followed. A
  // caller who looks only at the status would take the change for lost, though the column is in
  // the catalog.
  EXPECT_TRUE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "08S01") << "the reading's error stands";
  EXPECT_EQ(source.tables.at("EMP").columns, (std::vector<TestColumn>{kId, kName}));
  EXPECT_FALSE(table->IsOpenBitSet());
  table->ReleaseRef();
}

TEST_F(Table, ATableOpenedWithoutColumnsIsCreatedButNotListedAsNew) {
  source.tables["EMPTY"] = {};
  KyrTable* table = connection->OpenTable("EMPTY");
  ASSERT_NE(table, nullptr);
  AddColumn(*table, kId);
  // Update has to choose creation here, although the table was opened and not made new. Taking the
  // path of an alteration would hit this failure.
  source.Fail("TableAlter");
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(source.tables.at("EMPTY").columns, std::vector<TestColumn>{kId});
  EXPECT_TRUE(connection->IsView("EMPTY")) << "the names were not read, and none was added";
}

// Every step that reaches the driver may be refused; the table reports it and nothing changes:
// not the catalog, not the table's names or lists, not the connection's lists.
TEST_F(Table, ARefusalAtAnyStepIsReportedAndLosesNothing) {
  struct Step {
    const char* operation;
    bool existing;  ///< on a table of the catalog, else on a new one
    // Runs the operation on the table and returns its result, so that one loop can treat all four
    // steps alike.
    std::function<bool(KyrTable&)> run;
  };
  const Step steps[] = {
      {"TableCreate", false, [](KyrTable& t) { return t.Update(); }},
      {"TableAlter", true,
       [](KyrTable& t) {
         AddColumn(t, kHired);
         return t.Update();
       }},
      {"TableRename", true, [](KyrTable& t) { return t.Rename("STAFF"); }},
      {"TableDrop", true, [](KyrTable& t) { return t.Drop(); }},
  };
  for (const Step& step : steps) {
    // A driver that says why, and one that does not.
    for (const char* state : {"HY000", ""}) {
      SCOPED_TRACE(std::string(step.operation) + " " + state);
      ResetTestSource();
      if (step.existing) source.tables["EMP"] = {{kId, kName}};
      // A copy, taken before the step, to compare the source with afterwards.
      const auto catalog = source.tables;
      Reconnect();
      KyrTable* table =
          step.existing ? connection->OpenTable("EMP") : connection->CreateTable("EMP");
      ASSERT_NE(table, nullptr);
      // A new table needs a column of its own before it can be created; the existing one brings ID
      // and NAME from the catalog.
      if (!step.existing) AddColumn(*table, kId);
      const std::vector<TestColumn> edited = ColumnsOf(*table->GetColumns());
      // Armed last, so that opening and editing the table are not affected.
      source.Fail(step.operation, {state});

      EXPECT_FALSE(step.run(*table));
      EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
      EXPECT_EQ(table->Status().GetSQLState(), *state ? state : "S1C00");
      EXPECT_EQ(source.tables.size(), catalog.size());
      if (step.existing) {
        EXPECT_EQ(source.tables.at("EMP").columns, catalog.at("EMP").columns);
      }
      EXPECT_EQ(table->GetName(), "EMP");
      EXPECT_EQ(connection->GetTableList().Find("EMP"), table);
      EXPECT_TRUE(table->IsOpenBitSet());
      EXPECT_EQ(table->IsNew(), !step.existing);
      // The alter step adds HIRED inside its run function, after the edited columns were noted, so
      // the two lists cannot be equal there.
      if (std::string(step.operation) != "TableAlter") {
        EXPECT_EQ(ColumnsOf(*table->GetColumns()), edited);
      }
    }
  }
}

// A table that cannot be read again leaves its connection; but only one that the source says
// it does not have loses its place among the source's names.
TEST_F(Table, RefreshForgetsOnlyATableThatTheSourceLacks) {
  struct Case {
    const char* what;
    std::function<void(TestSource&)> happen;
    bool forgotten;
  };
  // A table counts as gone if it is missing from the catalog or the source answers S0002. A lost
  // connection or a lock says nothing about its existence, so the name stays known.
  const Case cases[] = {
      {"dropped by another program", [](TestSource& s) { s.tables.erase("EMP"); }, true},
      {"reported missing", [](TestSource& s) { s.Fail("TableOpen", {"S0002"}); }, true},
      {"connection lost", [](TestSource& s) { s.Fail("TableOpen", {"08S01"}); }, false},
      {"locked", [](TestSource& s) { s.Fail("TableOpen", {"40001"}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTestSource();
    source.tables["EMP"] = {{kId}};
    Reconnect();
    // Makes the connection read the names of the source. Without that, EMP would be unknown from
    // the start and IsView would answer true in every case.
    ASSERT_EQ(connection->GetTableCount(), 1);
    KyrTable* table = connection->OpenTable("EMP");
    ASSERT_NE(table, nullptr);
    // Refresh closes the table and takes it off the list when it fails; the reference keeps the
    // object for the checks after it.
    table->AddRef();
    c.happen(source);
    EXPECT_FALSE(table->Refresh());
    EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_EQ(connection->GetTableList().Count(), 0u) << "the closed table is not listed";
    EXPECT_EQ(connection->IsView("EMP"), c.forgotten) << "an unknown name counts as a view";
    table->ReleaseRef();
  }

  // Unreferenced, the vanished table goes with its connection's list entry.
  ResetTestSource();
  source.tables["EMP"] = {{kId}};
  Reconnect();
  KyrTable* table = connection->OpenTable("EMP");
  ASSERT_NE(table, nullptr);
  // Nobody holds a reference now, so the pointer must not be used any more once Refresh has
  // returned.
  source.tables.clear();
  EXPECT_FALSE(table->Refresh());
  EXPECT_EQ(connection->GetTableList().Count(), 0u);
}

// The limit applies to the table's own name, without the catalog or schema written next to it, and
// both CreateTable and Rename have to keep to it.
TEST_F(Table, ChecksOnlyTheBareNameAgainstTheLongestTheSourceTakes) {
  struct Case {
    std::int32_t limit;
    bool catalogs;
    bool schemas;
    std::string name;
    bool fits;
  };
  const std::string eight = "ABCDEFGH";
  // ABCDEFGH fits a limit of 8 even with ":CAT" behind it or "HR." before it, and one more letter
  // is too many in each form. A limit of 0 means none, so 300 letters pass. The name ending in
  // "bung" has 5 characters in 6 bytes and fits 5. The last name has 4 characters in 10 bytes
  // after "HR.", so it fits 4 but not 3. The split literal keeps the "b" from being read as part
  // of the hex escape.
  for (const Case& c : {Case{8, false, false, eight, true},
                        {8, false, false, eight + "I", false},
                        {8, true, false, eight + ":CAT", true},
                        {8, true, false, eight + "I:CAT", false},
                        {8, false, true, "HR." + eight, true},
                        {8, false, true, "HR." + eight + "I", false},
                        {0, false, false, std::string(300, 'A'), true},
                        // Characters are counted, not the bytes of their UTF-8 form.
                        {5, false, false,
                         "\xc3\x9c"
                         "bung",
                         true},
                        {5, false, false,
                         "\xc3\x9c"
                         "bungs",
                         false},
                        {4, false, true, "HR.\xf0\x9f\x98\x80\xe2\x82\xac\xc3\x84x", true},
                        {3, false, true, "HR.\xf0\x9f\x98\x80\xe2\x82\xac\xc3\x84x", false}}) {
    SCOPED_TRACE(c.name);
    ResetTestSource();
    source.limits[MetaLimit::TableName] = c.limit;
    source.catalogSeparator = ':';
    source.SetInfo(MetaInfo::CatalogSeparator, ":");
    // The catalog stands behind the name, as in ABCDEFGH:CAT.
    source.SetBoolInfo(MetaInfo::CatalogAtStart, false);
    UseCatalogsAndSchemas(c.catalogs, c.schemas);
    Reconnect(";UID=SALES");
    KyrTable* table = connection->CreateTable(c.name);
    EXPECT_EQ(table != nullptr, c.fits);
    if (c.fits) continue;
    EXPECT_EQ(connection->Status().GetSQLState(), "01000");
    // The space after the number matters: "at most 8 " does not match a message that says 80.
    EXPECT_NE(connection->Status().GetMessage().find("at most " + std::to_string(c.limit) + " "),
              String::npos)
        << connection->Status().GetMessage();
  }

  // Renaming knows the limit too, and keeps the old name.
  ResetTestSource();
  source.limits[MetaLimit::TableName] = 8;
  source.tables["EMP"] = {{kId}};
  Reconnect();
  KyrTable* table = connection->OpenTable("EMP");
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->Rename(eight + "I"));
  EXPECT_EQ(table->Status().GetSQLState(), "01000");
  EXPECT_EQ(table->GetName(), "EMP");
  EXPECT_EQ(CatalogNames(source), std::vector<std::string>{"EMP"});
  // Seven letters of two bytes each. With "X" the name has 8 characters in 15 bytes and is taken;
  // with "XY" it has 9 and is refused.
  const std::string umlauts = "\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f";
  EXPECT_FALSE(table->Rename(umlauts + "XY"));
  EXPECT_TRUE(table->Rename(umlauts + "X")) << table->Status().GetMessage();
  EXPECT_EQ(CatalogNames(source), std::vector<std::string>{umlauts + "X"});
}

TEST_F(Table, ANewTableGoesIntoTheUsersSchemaAndTheCurrentCatalog) {
  struct Case {
    IdentifierCase identifierCase;
    const char* name;
    const char* catalog;
    const char* schema;
    const char* bare;
  };
  // The schema always comes from UID, so HR is ignored. The catalog is the current one, Db1,
  // unless the name brings its own, as C2 does. All three parts then follow the case of the
  // source: with Upper, Db1, Sales and emp become DB1, SALES and EMP.
  for (const Case& c : {Case{IdentifierCase::Mixed, "HR.Emp", "Db1", "Sales", "Emp"},
                        {IdentifierCase::Upper, "hr.emp", "DB1", "SALES", "EMP"},
                        {IdentifierCase::Lower, "HR.EMP", "db1", "sales", "emp"},
                        {IdentifierCase::Mixed, "C2.HR.Emp", "C2", "Sales", "Emp"}}) {
    SCOPED_TRACE(c.name);
    ResetTestSource();
    UseCatalogsAndSchemas(true, true);
    source.identifierCase = c.identifierCase;
    source.currentCatalog = "Db1";
    Reconnect(";UID=Sales");
    KyrTable* table = connection->CreateTable(c.name);
    ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
    EXPECT_EQ(table->GetCatalog(), c.catalog);
    EXPECT_EQ(table->GetSchema(), c.schema) << "the user's, whatever the name said";
    EXPECT_EQ(table->GetName(), c.bare);
  }
}

TEST_F(Table, RenameGivesTheDriverTheLastPartOfTheName) {
  struct Case {
    const char* newName;
    const char* catalogKey;
  };
  // Up to three parts are read as catalog, schema and name, and the last one is passed on. W.X.Y.Z
  // has four and is taken whole as one name.
  for (const Case& c : {Case{"T", "T"}, {"S.T", "T"}, {"CAT.S.T", "T"}, {"W.X.Y.Z", "W.X.Y.Z"}}) {
    SCOPED_TRACE(c.newName);
    ResetTestSource();
    source.tables["EMP"] = {{kId}};
    Reconnect();
    KyrTable* table = connection->OpenTable("EMP");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->Rename(c.newName)) << table->Status().GetMessage();
    EXPECT_EQ(CatalogNames(source), std::vector<std::string>{c.catalogKey});
    // The list must use the same key as the source, or the table could no longer be found after
    // its rename.
    EXPECT_EQ(connection->GetTableList().Find(c.catalogKey), table);
    // Unreferenced, the table goes with its drop.
    ASSERT_TRUE(table->Drop());
    EXPECT_TRUE(source.tables.empty());
    EXPECT_EQ(connection->GetTableList().Count(), 0u);
  }
}

// DEPT exists in the source but was not opened on this connection, and the state is 42S01. A name
// that is already in the connection's own list gives 42001 instead, as the test of new tables
// shows.
TEST_F(Table, ARenameOntoAnotherTablesNameIsRefusedAndLosesNothing) {
  source.tables["EMP"] = {{kId}};
  source.tables["DEPT"] = {{kId, kName}};
  Reconnect();
  KyrTable* table = connection->OpenTable("EMP");
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->Rename("DEPT"));
  EXPECT_EQ(table->Status().GetSQLState(), "42S01");
  EXPECT_EQ(table->GetName(), "EMP");
  EXPECT_EQ(CatalogNames(source), (std::vector<std::string>{"DEPT", "EMP"}));
  EXPECT_EQ(connection->GetTableList().Find("EMP"), table);
}

TEST_F(Table, ANameDifferingOnlyInCaseIsTheSameWhereNamesIgnoreCase) {
  for (const IdentifierCase identifierCase :
       {IdentifierCase::Mixed, IdentifierCase::Files, IdentifierCase::CaseSensitive}) {
    ResetTestSource();
    source.identifierCase = identifierCase;
    source.tables["Emp"] = {{kId}};
    Reconnect();
    KyrTable* table = connection->OpenTable("Emp");
    ASSERT_NE(table, nullptr);
    // With Mixed, Emp and EMP are one name: the rename succeeds and the source keeps its spelling.
    // The other two kinds tell them apart, so the source really renames the table.
    const bool exact = identifierCase != IdentifierCase::Mixed;
    ASSERT_TRUE(table->Rename("EMP"));
    EXPECT_EQ(CatalogNames(source), std::vector<std::string>{exact ? "EMP" : "Emp"});
  }
}

TEST_F(Table, ANewTableIsRenamedAndDroppedInMemoryOnly) {
  // Both failures stay armed for the whole test. A new table does not exist in the source yet, so
  // neither call may reach the driver.
  source.Fail("TableRename");
  source.Fail("TableDrop");
  KyrTable* table = connection->CreateTable("EMP");
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Rename("STAFF"));
  EXPECT_EQ(table->GetName(), "STAFF");
  EXPECT_EQ(connection->GetTableList().Find("STAFF"), table);
  EXPECT_EQ(connection->GetTableList().Find("EMP"), nullptr);
  KyrTable* other = connection->CreateTable("DEPT");
  ASSERT_NE(other, nullptr);
  // Differs from STAFF in case only, which is enough to collide in the list of this connection.
  // The listed table must stay where it is.
  EXPECT_FALSE(other->Rename("staff")) << "the name is listed already";
  EXPECT_EQ(other->Status().GetSQLState(), "42001");
  EXPECT_EQ(connection->GetTableList().Find("STAFF"), table);
  // Taken off the list by hand, so that the drop of the other table leaves the list empty.
  other->RemoveFromParent();
  table->AddRef();
  ASSERT_TRUE(table->Drop());
  EXPECT_EQ(connection->GetTableList().Count(), 0u);
  table->ReleaseRef();
  EXPECT_TRUE(source.tables.empty());
}

TEST_F(Table, ComparesNamesAndTheDefinitionOfItsKindOfTable) {
  source.tables["EMP"] = {{kId, kName}};
  // A second connection is needed to get two objects for one table, because opening EMP twice on
  // the same connection returns the same one.
  KyrConnection* other = environment->OpenConnection(kTestConnect);
  ASSERT_NE(other, nullptr);
  KyrTable* first = connection->OpenTable("EMP");
  KyrTable* second = other->OpenTable("EMP");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->Compare(*second));
  second->GetColumns()->at(2)->flags.Set(ColumnFlag::Writable);
  EXPECT_TRUE(first->Compare(*second)) << "writable is not part of the definition";
  second->GetColumns()->at(2)->flags.Clear(ColumnFlag::Nullable);
  EXPECT_FALSE(first->Compare(*second));
  // A connection is an object of another kind, so the comparison has to answer false instead of
  // treating it as a table.
  EXPECT_FALSE(first->Compare(*connection));
}

TEST_F(Table, OpensACursorOverItsColumnsOrSaysWhyNot) {
  source.tables["EMP"] = {{kId}};
  KyrTable* table = connection->OpenTable("EMP");
  ASSERT_NE(table, nullptr);
  KyrCursor* cursor = table->OpenCursor(1, 0);
  ASSERT_NE(cursor, nullptr) << table->Status().GetMessage();
  EXPECT_EQ(source.statements, std::vector<std::string>{"Select * FROM \"EMP\""});
  cursor->AddRef();
  cursor->ReleaseRef();

  // The failure of the statement must show up in the table's status, since no cursor is returned
  // that could carry it.
  source.Fail("Execute", {"42S02"});
  EXPECT_EQ(table->OpenCursor(1, 0), nullptr);
  EXPECT_EQ(table->Status().GetSQLState(), "42S02");

  // A closed table refuses to open a cursor with S1010, the state for calls made in the wrong
  // order.
  table->Close();
  EXPECT_EQ(table->OpenCursor(1, 0), nullptr);
  EXPECT_EQ(table->Status().GetSQLState(), "S1010");
}

}  // namespace
}  // namespace kyr::test
