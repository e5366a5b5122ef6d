/*
 * Runs table alterations against a recording test source and compares the exact SQL, the source's
 * catalog and the table object afterwards. The fixture describes a server with SQL tables and six
 * data types, and each test then edits the column list of a table and calls Update. A table that
 * exists already is altered by separate statements on a second connection, whose transaction is
 * committed when all steps work and rolled back when one fails. Several tests arm a failure with
 * source.Fail, which has to happen after the table is opened and before the Update it is meant
 * for.
 */
#include "kyr/engine/sql_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kyr/engine/connection.h"
#include "kyr/engine/sql_column.h"
#include "schema_fixture.h"

namespace kyr::test {
namespace {

// Neither flag is Nullable, so a column that carries this set is written as NOT NULL: ID becomes
// "ID" INTEGER NOT NULL, while NAME, which is Nullable, gets no suffix.
constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};
const TestColumn kId{"ID", KyrDatabaseType::Integer, 0, 0, kPrimaryKey};
const TestColumn kCode{"CODE", KyrDatabaseType::Char, 4, 0, kPrimaryKey};
const TestColumn kName{"NAME", KyrDatabaseType::VarChar, 30, 0, ColumnFlag::Nullable};
const TestColumn kSalary{"SALARY", KyrDatabaseType::Decimal, 10, 2, ColumnFlag::Nullable};
const TestColumn kHired{"HIRED", KyrDatabaseType::Date, 0, 0, ColumnFlag::Nullable};

// Describes one data type of the server. The scale defaults to 0, and of the types below only
// DECIMAL passes another one.
KyrTypeInfo Type(KyrDatabaseType type, const char* name, std::uint32_t precision,
                 std::uint8_t maximumScale = 0) {
  KyrTypeInfo info;
  info.type = type;
  info.typeName = name;
  info.precision = precision;
  info.maximumScale = maximumScale;
  return info;
}

/// A connection to a server that alters tables column by column.
class SqlTable : public SchemaTest {
 protected:
  void SetUp() override {
    source.sqlTables = true;
    // A type left out here has no name to write into a statement. TIME is left out, and
    // WritesColumnDefinitions relies on that for its refused column.
    source.types = {Type(KyrDatabaseType::Integer, "INTEGER", 10),
                    Type(KyrDatabaseType::Char, "CHAR", 254),
                    Type(KyrDatabaseType::VarChar, "VARCHAR", 4000),
                    Type(KyrDatabaseType::Decimal, "DECIMAL", 38, 38),
                    Type(KyrDatabaseType::Date, "DATE", 0),
                    Type(KyrDatabaseType::VarBinary, "VARBINARY", 255)};
    // The source is filled in before the base class runs its own SetUp. Tests that loop over cases
    // call this method again after ResetTestSource, because the reset source needs its types back.
    SchemaTest::SetUp();
  }

  /// EMP with these columns, its key (if any) named SYS_1, opened.
  KyrSqlTable* OpenEmp(const std::vector<TestColumn>& columns) {
    TestTableDefinition definition;
    definition.columns = columns;
    // Only a table with a key column gets a constraint name. The counter belongs to the source, so
    // on a fresh source this key is SYS_1 and the next one that the source names itself is SYS_2.
    if (std::any_of(columns.begin(), columns.end(),
                    [](const TestColumn& c) { return c.flags.Has(kPrimaryKey); }))
      definition.primaryKey = "SYS_" + std::to_string(++source.constraintsNamed);
    source.tables["EMP"] = definition;
    KyrTable* table = connection->OpenTable("EMP");
    EXPECT_NE(table, nullptr) << connection->Status().GetMessage();
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // pointer. The failure is therefore recorded by EXPECT, and callers must check for null
    // themselves.
    if (!table) return nullptr;
    EXPECT_TRUE(table->IsA(KyrSqlTable::StaticType()));
    // Opening leaves its own entries in both logs. They are emptied here so that a test can
    // compare the whole list with what its Update did.
    source.statements.clear();
    source.calls.clear();
    return static_cast<KyrSqlTable*>(table);
  }

  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on with
  // the column still in place.
  static void Remove(KyrTable& table, const char* name) {
    KyrColumns& columns = *table.GetColumns();
    ASSERT_TRUE(columns.Remove(columns.FindPosition(name))) << name;
  }

  /// What the second connection, which carries the transaction, was asked.
  std::vector<std::string> TransactionCalls() const {
    // The connection is asked other things too. Just the calls that start, end or close the
    // transaction are kept, in their order, so that the result can be compared with a fixed list.
    std::vector<std::string> calls;
    for (const std::string& call : source.CallsOf(2))
      if (call == "CommitImpl" || call == "RollbackImpl" || call == "SetAutoCommit(off)" ||
          call == "destroyed")
        calls.push_back(call);
    return calls;
  }

  // This is a reference into the source itself, not a copy, so it shows later changes. It throws
  // when EMP is not in the catalog.
  std::vector<TestColumn>& Catalog() { return source.tables.at("EMP").columns; }

  // Both lists end with "destroyed": the second connection has to be gone by the time Update
  // returns, whichever way the transaction ended.
  static const std::vector<std::string> kCommitted;
  static const std::vector<std::string> kRolledBack;
};

const std::vector<std::string> SqlTable::kCommitted{"SetAutoCommit(off)", "CommitImpl",
                                                    "destroyed"};
const std::vector<std::string> SqlTable::kRolledBack{"SetAutoCommit(off)", "RollbackImpl",
                                                     "destroyed"};

// Follows one table through its whole life: CREATE TABLE as a single statement, then an alteration
// in several, then the drop.
TEST_F(SqlTable, IsCreatedAlteredColumnByColumnAndDropped) {
  KyrTable* table = connection->CreateTable("EMP");
  ASSERT_NE(table, nullptr);
  for (const TestColumn& column : {kId, kName, kSalary}) AddColumn(*table, column);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(source.statements, std::vector<std::string>{
                                   "CREATE TABLE \"EMP\" (\"ID\" INTEGER NOT NULL, \"NAME\" "
                                   "VARCHAR(30), \"SALARY\" DECIMAL(10,2), PRIMARY KEY (\"ID\"))"});
  // The CREATE TABLE statement gives the key no name. SYS_1 was chosen by the source, so the table
  // can only know it by reading its definition back.
  EXPECT_EQ(static_cast<KyrSqlTable*>(table)->GetPrimaryKeyName(), "SYS_1");
  EXPECT_TRUE(table->GetStoredColumns()->at(1)->IsA(KyrSqlColumn::StaticType()));

  source.statements.clear();
  // One removal, one change and one addition are collected before a single Update. The statements
  // come out in that order: DROP COLUMN, MODIFY, ADD.
  Remove(*table, "NAME");
  table->GetColumns()->Find("SALARY")->length = 12;
  AddColumn(*table, kHired);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(source.statements,
            (std::vector<std::string>{"ALTER TABLE \"EMP\" DROP COLUMN \"NAME\"",
                                      "ALTER TABLE \"EMP\" MODIFY \"SALARY\" DECIMAL(12,2)",
                                      "ALTER TABLE \"EMP\" ADD (\"HIRED\" DATE)"}));
  // Only the length differs from kSalary. The scale stays 2, which is why the statement above says
  // DECIMAL(12,2).
  TestColumn salary = kSalary;
  salary.length = 12;
  EXPECT_EQ(Catalog(), (std::vector<TestColumn>{kId, salary, kHired}));
  EXPECT_EQ(TransactionCalls(), kCommitted);
  EXPECT_EQ(ColumnsOf(*table->GetStoredColumns()), Catalog()) << "read back";

  source.statements.clear();
  ASSERT_TRUE(table->Drop());
  EXPECT_EQ(source.statements, std::vector<std::string>{"DROP TABLE \"EMP\""});
  EXPECT_TRUE(source.tables.empty());
}

// The key is dropped and added again only if its set of columns changes. Each case gives the
// columns before, an edit, the exact statements and the columns that must be left.
TEST_F(SqlTable, ChangesThePrimaryKeyWhereItsColumnsChange) {
  // The name SYS_1 is fixed here, so every case has to start on a fresh source where the counter
  // of named constraints begins again.
  const std::string dropKey = "ALTER TABLE \"EMP\" DROP CONSTRAINT \"SYS_1\"";
  struct Case {
    const char* what;
    std::vector<TestColumn> before;
    std::function<void(KyrTable&)> edit;
    std::vector<std::string> statements;
    std::vector<TestColumn> after;
  };
  // The flags are replaced, not extended. NAME loses Nullable as it joins the key, so its MODIFY
  // statement ends in NOT NULL.
  TestColumn keyName = kName;
  keyName.flags = kPrimaryKey;
  // The place of the key's drop depends on the edit. If CODE leaves, the key goes first, then the
  // column, then a key on ID alone is added. If NAME joins, it is modified to NOT NULL before the
  // old key is dropped. The new key always comes last, when all its columns exist. The leading
  // space in the ADD PRIMARY KEY texts is part of the statement and is compared too.
  const Case cases[] = {
      {"a key column goes",
       {kId, kCode, kName},
       [](KyrTable& t) { Remove(t, "CODE"); },
       {dropKey, "ALTER TABLE \"EMP\" DROP COLUMN \"CODE\"",
        " ALTER TABLE \"EMP\" ADD PRIMARY KEY (\"ID\")"},
       {kId, kName}},
      {"a column joins the key",
       {kId, kName},
       [](KyrTable& t) { t.GetColumns()->Find("NAME")->flags = kPrimaryKey; },
       {"ALTER TABLE \"EMP\" MODIFY \"NAME\" VARCHAR(30) NOT NULL", dropKey,
        " ALTER TABLE \"EMP\" ADD PRIMARY KEY (\"ID\",\"NAME\")"},
       {kId, keyName}},
      {"a new key column",
       {kId, kName},
       [](KyrTable& t) { AddColumn(t, kCode); },
       {dropKey, "ALTER TABLE \"EMP\" ADD (\"CODE\" CHAR(4) NOT NULL)",
        " ALTER TABLE \"EMP\" ADD PRIMARY KEY (\"ID\",\"CODE\")"},
       {kId, kName, kCode}},
      {"only the cursor's flags",
       {kId, kName},
       [](KyrTable& t) { t.GetColumns()->Find("NAME")->flags.Set(ColumnFlag::Writable); },
       {},
       {kId, kName}},
      {"no key at all",
       {kName},
       [](KyrTable& t) { AddColumn(t, kHired); },
       {"ALTER TABLE \"EMP\" ADD (\"HIRED\" DATE)"},
       {kName, kHired}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTestSource();
    SetUp();
    KyrSqlTable* table = OpenEmp(c.before);
    ASSERT_NE(table, nullptr);
    c.edit(*table);
    ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
    EXPECT_EQ(source.statements, c.statements);
    EXPECT_EQ(Catalog(), c.after);
    const bool keyed = std::any_of(c.after.begin(), c.after.end(),
                                   [](const TestColumn& t) { return t.flags.Has(kPrimaryKey); });
    // A table without key columns must report an empty name, and one with a key must have learnt a
    // new name, since ADD PRIMARY KEY does not state one.
    EXPECT_EQ(table->GetPrimaryKeyName().empty(), !keyed) << table->GetPrimaryKeyName();
  }
}

// A step that fails ends the alteration: nothing after it runs, the transaction is rolled
// back, a key dropped on the way is put back under its name, and the status tells the first
// error.
TEST_F(SqlTable, AFailedStepStopsRollsBackAndPutsTheKeyBack) {
  const std::string dropKey = "ALTER TABLE \"EMP\" DROP CONSTRAINT \"SYS_1\"";
  // Unlike the ADD PRIMARY KEY for a new key, this statement names the constraint. Without the
  // name the source would number the key anew and SYS_1 would be lost.
  const std::string restoreKey =
      "ALTER TABLE \"EMP\" ADD CONSTRAINT \"SYS_1\" PRIMARY KEY (\"ID\")";
  const std::string modifyName = "ALTER TABLE \"EMP\" MODIFY \"NAME\" VARCHAR(30) NOT NULL";
  struct Case {
    const char* what;
    std::function<void(TestSource&)> fail;
    std::function<void(KyrTable&)> edit;
    const char* state;
    std::vector<std::string> statements;
  };
  // CODE is part of the key, so this edit needs three steps: drop the key, drop the column, modify
  // NAME. A failure can thus be placed before, between or after them.
  const auto dropCodeAndWidenName = [](KyrTable& t) {
    Remove(t, "CODE");
    t.GetColumns()->Find("NAME")->length = 40;
  };
  // A failure with an empty state stands for a refusal without a reason and is reported as S1C00;
  // one armed without a state gives HY000. Refused statements are not recorded, so the list is
  // empty when dropping the key itself fails, and nothing needs restoring. The restored key takes
  // the old key's columns that still exist: (ID, CODE) if CODE could not be dropped, ID alone once
  // it is gone. A newly added column such as SEQ is left out of it.
  const Case cases[] = {
      {"dropping a column is refused without a reason",
       [](TestSource& s) { s.Fail("DropColumn", {""}); },
       dropCodeAndWidenName,
       "S1C00",
       {dropKey, "ALTER TABLE \"EMP\" ADD CONSTRAINT \"SYS_1\" PRIMARY KEY (\"ID\",\"CODE\")"}},
      {"the key cannot be dropped",
       [&](TestSource& s) { s.Fail("Execute:" + dropKey); },
       dropCodeAndWidenName,
       "HY000",
       {}},
      {"a later alteration fails",
       [](TestSource& s) { s.Fail("AlterColumn", {"HY000"}); },
       dropCodeAndWidenName,
       "HY000",
       {dropKey, "ALTER TABLE \"EMP\" DROP COLUMN \"CODE\"", restoreKey}},
      {"altering is refused without a reason",
       [](TestSource& s) { s.Fail("AlterColumn", {""}); },
       [](KyrTable& t) { t.GetColumns()->Find("NAME")->length = 40; },
       "S1C00",
       {}},
      {"adding is refused without a reason",
       [](TestSource& s) { s.Fail("AddColumns", {""}); },
       [](KyrTable& t) { AddColumn(t, kHired); },
       "S1C00",
       {}},
      {"the new key is refused",
       [](TestSource& s) {
         // The text after "Execute:" has to match the statement exactly, including its leading
         // space, or the failure would not strike.
         s.Fail("Execute: ALTER TABLE \"EMP\" ADD PRIMARY KEY (\"ID\",\"NAME\")", {"23000"});
       },
       [](KyrTable& t) {
         Remove(t, "CODE");
         t.GetColumns()->Find("NAME")->flags = kPrimaryKey;
       },
       "23000",
       {dropKey, "ALTER TABLE \"EMP\" DROP COLUMN \"CODE\"", modifyName, restoreKey}},
      {"the key with a new column is refused",
       [](TestSource& s) {
         s.Fail("Execute: ALTER TABLE \"EMP\" ADD PRIMARY KEY (\"ID\",\"CODE\",\"SEQ\")");
       },
       [](KyrTable& t) {
         AddColumn(t, {"SEQ", KyrDatabaseType::Integer, 0, 0, kPrimaryKey});
       },
       "HY000",
       {dropKey, "ALTER TABLE \"EMP\" ADD (\"SEQ\" INTEGER NOT NULL)",
        "ALTER TABLE \"EMP\" ADD CONSTRAINT \"SYS_1\" PRIMARY KEY (\"ID\",\"CODE\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTestSource();
    SetUp();
    KyrSqlTable* table = OpenEmp({kId, kCode, kName});
    ASSERT_NE(table, nullptr);
    c.edit(*table);
    // Taken before Update, because the failed call must leave the edited list as it is for another
    // try.
    const std::vector<TestColumn> edited = ColumnsOf(*table->GetColumns());
    c.fail(source);
    EXPECT_FALSE(table->Update());
    EXPECT_EQ(table->Status().GetSQLState(), c.state) << table->Status().GetMessage();
    EXPECT_EQ(source.statements, c.statements);
    EXPECT_EQ(TransactionCalls(), kRolledBack);
    EXPECT_EQ(source.tables.at("EMP").primaryKey, "SYS_1") << "the key is there, by its name";
    EXPECT_EQ(table->GetPrimaryKeyName(), "SYS_1");
    EXPECT_EQ(ColumnsOf(*table->GetColumns()), edited) << "the caller's edits stay";
    // The stored columns tell what the source has now, so that trying again goes on.
    std::vector<TestColumn> stored = Catalog();
    EXPECT_EQ(ColumnsOf(*table->GetStoredColumns()), stored);
  }
}

// A constraint name comes from the catalog: it stays one name, whatever it holds.
TEST_F(SqlTable, QuotesTheNameOfTheKeyItDrops) {
  KyrSqlTable* table = OpenEmp({kId, kCode});
  ASSERT_NE(table, nullptr);
  const std::string name = "PK \"x\"; DROP TABLE EMP";
  // The name is changed behind the table's back, directly in the source. Refresh is needed for the
  // table to take it over from the catalog.
  source.tables.at("EMP").primaryKey = name;
  ASSERT_TRUE(table->Refresh());
  ASSERT_EQ(table->GetPrimaryKeyName(), name);
  Remove(*table, "CODE");
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  // The name is wrapped in quotes and each quote inside it is doubled, so "x" becomes ""x"". The
  // semicolon and the words after it stay part of the identifier, and EMP is still in the catalog
  // below.
  EXPECT_EQ(source.statements.at(0),
            "ALTER TABLE \"EMP\" DROP CONSTRAINT \"PK \"\"x\"\"; DROP TABLE EMP\"");
  EXPECT_EQ(CatalogNames(source), std::vector<std::string>{"EMP"});
  EXPECT_EQ(source.tables.at("EMP").primaryKey, "SYS_2") << "re-created by the source";
}

// Breaks the alteration at three points of the second connection: opening it, starting the
// transaction and committing. The state of that failure must arrive in the table's own status.
TEST_F(SqlTable, AnAlterationThatCannotBeginChangesNothing) {
  struct Case {
    const char* what;
    const char* operation;
    const char* state;
  };
  for (const Case& c : {Case{"no second connection", "OpenImpl", "08001"},
                        {"no transaction", "SetAutoCommit", "HY000"},
                        {"no commit", "CommitImpl", "40001"}}) {
    SCOPED_TRACE(c.what);
    ResetTestSource();
    SetUp();
    KyrSqlTable* table = OpenEmp({kId, kName});
    ASSERT_NE(table, nullptr);
    AddColumn(*table, kHired);
    // Bound to connection 2, the failure leaves the connection on which the table was opened
    // alone.
    source.Fail(c.operation, {c.state, "refused", /*connection=*/2});
    EXPECT_FALSE(table->Update());
    EXPECT_EQ(table->Status().GetSQLState(), c.state);
    // A refused commit comes after the ADD statement has run, so one statement is recorded. In the
    // other two cases the alteration ends before the first.
    const bool began = std::string(c.operation) == "CommitImpl";
    EXPECT_EQ(source.statements.size(), began ? 1u : 0u);
    EXPECT_EQ(source.tables.at("EMP").primaryKey, "SYS_1");
    if (began) {
      // The refused commit is followed by a rollback before the connection is closed, so the
      // transaction is not left open.
      EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"SetAutoCommit(off)", "CommitImpl",
                                                              "RollbackImpl", "destroyed"}));
    }
  }
}

// The statements run inside the second connection's transaction, never on the table's own
// connection; and while that one has a transaction open, whose locks the second connection
// would wait for, the alteration is refused before anything runs.
TEST_F(SqlTable, AltersOnlyOnTheSecondConnection) {
  KyrSqlTable* table = OpenEmp({kId, kName});
  ASSERT_NE(table, nullptr);
  AddColumn(*table, kHired);
  const std::string add = "ALTER TABLE \"EMP\" ADD (\"HIRED\" DATE)";
  // The failure applies to connection 1 only. If the statement ever went over the table's own
  // connection, this Update would fail.
  source.Fail("Execute:" + add, {"HY000", "not on the table's own connection", /*connection=*/1});
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(source.statements, std::vector<std::string>{add});
  EXPECT_EQ(TransactionCalls(), kCommitted);

  source.statements.clear();
  // The removal is only pending here. The refused Update must leave HIRED in the catalog, which
  // the last line of the test checks.
  Remove(*table, "HIRED");
  ASSERT_TRUE(connection->BeginTrans());
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "S1010");
  EXPECT_TRUE(source.statements.empty());
  EXPECT_TRUE(connection->RollbackTrans());
  EXPECT_EQ(Catalog(), (std::vector<TestColumn>{kId, kName, kHired}));
}

// A change of type that the server refuses must not be replaced by dropping the column and adding
// it again, which would lose its data.
TEST_F(SqlTable, AColumnIsAlteredInPlaceOrNotAtAll) {
  KyrSqlTable* table = OpenEmp({kId, kSalary});
  ASSERT_NE(table, nullptr);
  KyrColumn* salary = table->GetColumns()->Find("SALARY");
  salary->type = KyrDatabaseType::VarChar;
  salary->length = 20;
  salary->scale = 0;
  source.Fail("AlterColumn", {"S1C00", "the server cannot change this column"});
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
  EXPECT_EQ(Catalog(), (std::vector<TestColumn>{kId, kSalary})) << "the column and its data stay";
  for (const std::string& statement : source.statements)
    EXPECT_EQ(statement.find("DROP"), std::string::npos) << statement;

  // The edits are still in the column list, so the second Update tries the same change. The
  // statement log was not emptied, and its single entry shows that the first try recorded nothing.
  source.failures.clear();
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(source.statements,
            std::vector<std::string>{"ALTER TABLE \"EMP\" MODIFY \"SALARY\" VARCHAR(20)"});
}

TEST_F(SqlTable, WritesColumnDefinitions) {
  KyrTable* table = connection->CreateTable("T");
  ASSERT_NE(table, nullptr);
  auto& sqlTable = static_cast<KyrSqlTable&>(*table);
  struct Case {
    TestColumn column;
    const char* definition;
  };
  // The type decides what goes in parentheses: CHAR takes the length, DECIMAL length and scale,
  // and INTEGER neither, even though a length of 10 is given. Without Nullable, NOT NULL follows.
  // A quote in the name is doubled.
  for (const Case& c :
       {Case{{"C", KyrDatabaseType::Char, 10, 0, {}}, "\"C\" CHAR(10) NOT NULL"},
        {{"D", KyrDatabaseType::Decimal, 12, 2, ColumnFlag::Nullable}, "\"D\" DECIMAL(12,2)"},
        {{"I", KyrDatabaseType::Integer, 10, 0, ColumnFlag::Nullable}, "\"I\" INTEGER"},
        {{"B", KyrDatabaseType::VarBinary, 8, 0, ColumnFlag::Nullable}, "\"B\" VARBINARY(8)"},
        {{"Q\"Q", KyrDatabaseType::VarChar, 5, 0, {}}, "\"Q\"\"Q\" VARCHAR(5) NOT NULL"}}) {
    const ODbRef<KyrColumn> column = table->CreateColumn(
        c.column.name, c.column.type, c.column.length, c.column.scale, c.column.flags);
    // The definition must be written from the column's name; this other field has no influence on
    // it.
    column->realName = "ignored";
    // The definition is appended to what the string already holds, so the opening bracket has to
    // survive.
    String text = "(";
    ASSERT_TRUE(sqlTable.AddColumnTypeString(text, *column)) << c.definition;
    EXPECT_EQ(text, std::string("(") + c.definition);
  }
  // The source offers no TIME type. The call then returns false, sets S1C00 and leaves the text as
  // it was, without half a definition in it.
  const ODbRef<KyrColumn> time = table->CreateColumn("T", KyrDatabaseType::Time, 0, 0, {});
  String text = "kept";
  EXPECT_FALSE(sqlTable.AddColumnTypeString(text, *time));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
}

}  // namespace
}  // namespace kyr::test
