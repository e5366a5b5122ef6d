/*
 * Tests a connection from login to close against a scripted data source that records the calls,
 * logins and statements it gets and fails where told to. Logins run through the environment's
 * hooks, and what the driver finally received is read from the source. Other tests cover
 * transactions, statements, descriptions of results, and the lists of tables, relations and types
 * that belong to a session. Closing a connection empties those lists, and operations that need an
 * open one then answer with state S1010 or null. Expectations on exact call lists depend on the
 * source being fresh at the start of each case.
 */
#include "kyr/engine/connection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/table.h"
#include "kyr/engine/view.h"

namespace kyr::test {
namespace {

using Connection = EngineTest;

/// A login hook that answers with a fixed user and password.
struct Login {
  // Empty leaves the user that the options gave.
  std::string user;
  std::string password;
  // Counts the calls, so that a test can tell an answer given again from one reused.
  int asked = 0;
  // Has the untyped form that Link expects, so both casts must fit the hook it is set on: the
  // login hook passes a KyrLoginRecord, the password hook a String.
  static long Answer(void* self, void* record) {
    auto& login = *static_cast<Login*>(self);
    auto& answer = *static_cast<KyrLoginRecord*>(record);
    ++login.asked;
    if (!login.user.empty()) answer.user = login.user;
    answer.password = login.password;
    return 1;
  }
};

struct Password {
  std::string text;
  // What the hook returns: 1 accepts the password, 0 cancels the login. The text is written in
  // either case.
  long answer = 1;
  int asked = 0;
  static long Answer(void* self, void* password) {
    auto& hook = *static_cast<Password*>(self);
    ++hook.asked;
    *static_cast<String*>(password) = hook.text;
    return hook.answer;
  }
};

TEST_F(Connection, AskedPasswordsArriveWholeOnTheFirstAndTheSecondConnection) {
  // Each of these would go wrong if it were pasted into the option text: a semicolon would cut it
  // short, and "a=b;TYP=ODBC" would bring an option of its own. "-1" is what an option without a
  // value reads as, and the empty one must still count as given.
  for (const char* password : {"plain", "semi;colon", "a=b;TYP=ODBC", "", "ends;", "-1"}) {
    ResetTestSource();
    Login login{"", password};
    environment->loginHook = Link(&login, &Login::Answer);
    // A user, no PWD option and the flag to ask: together these make the connection call the hook.
    KyrConnection* first = OpenTestConnection(";UID=anna;ASKWHENEMPTYPWD=1");
    ASSERT_NE(first, nullptr) << password;
    EXPECT_EQ(login.asked, 1);
    // Opens from the first connection, so the password asked for there must be carried over; the
    // count below stays at 1.
    KyrConnection* second = environment->OpenConnection(*first);
    ASSERT_NE(second, nullptr) << password;
    EXPECT_EQ(login.asked, 1) << "the second connection has the password already";
    ASSERT_EQ(source.logins.size(), 2u);
    for (const TestLogin& seen : source.logins) {
      EXPECT_EQ(seen.user, "anna") << password;
      EXPECT_EQ(seen.password, password) << seen.options;
    }
    // A password that leaked into the options would have changed TYP to ODBC.
    EXPECT_EQ(first->GetOptions().OptionString("TYP"), "TEST") << "no option was added";
    first->RemoveFromParent();
    second->RemoveFromParent();
  }
}

TEST_F(Connection, ALoginThatChangesTheUserChangesTheOptions) {
  // The hook may change the user as well. The new one must then reach the driver, GetUser and the
  // UID option alike, or a later connection made from these options would log in as anna.
  Login login{"bert", "secret"};
  environment->loginHook = Link(&login, &Login::Answer);
  KyrConnection* connection = OpenTestConnection(";UID=anna;ASKWHENEMPTYPWD=true");
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->GetUser(), "bert");
  EXPECT_EQ(connection->GetOptions().OptionString("UID"), "bert");
  EXPECT_EQ(source.logins.at(0).user, "bert");
  EXPECT_EQ(source.logins.at(0).password, "secret");

  // A user name with a semicolon must survive the way through the options and arrive as one piece.
  Login odd{"x;y", "z"};
  environment->loginHook = Link(&odd, &Login::Answer);
  connection = OpenTestConnection(";UID=anna;ASKWHENEMPTYPWD=1");
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(source.logins.at(1).user, "x;y");
}

TEST_F(Connection, APasswordThatOptionsCannotCarryIsRefused) {
  HookLog hooks;
  hooks.Install(*environment);
  // A quote mark is the one thing that quoting in the options cannot hold, since quotes mark the
  // ends of a value.
  Password hook{"pa\"ss"};
  environment->passwordHook = Link(&hook, &Password::Answer);
  EXPECT_EQ(environment->OpenConnection(std::string(kTestConnect) + ";UID=anna;ASKWHENEMPTYPWD=1"),
            nullptr);
  // No connection is returned, so the error has to be read from the environment. It names the user
  // and not just the state.
  EXPECT_EQ(environment->Status().GetSQLState(), "28000");
  EXPECT_NE(environment->Status().GetMessage().find("anna"), String::npos);
  EXPECT_TRUE(source.logins.empty()) << "the driver was not asked";
  // The hooks come in pairs even though the driver was never reached.
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(Connection, APasswordIsAskedForOnlyWhenTheOptionsCallForOne) {
  struct Case {
    const char* options;
    bool asked;
    const char* user;
    const char* password;
  };
  // Asking takes three things at once: a user that is not empty, the flag switched on, and no PWD
  // option at all. "PWD=" counts as an answer, namely an empty password, and so keeps the hook
  // silent.
  for (const Case& c : {Case{";UID=anna;ASKWHENEMPTYPWD=1", true, "anna", "typed"},
                        {";UID=anna;PWD=;ASKWHENEMPTYPWD=1", false, "anna", ""},
                        {";UID=anna;PWD=given;ASKWHENEMPTYPWD=1", false, "anna", "given"},
                        {";UID=anna;ASKWHENEMPTYPWD=0", false, "anna", ""},
                        {";UID=anna", false, "anna", ""},
                        {";UID=;ASKWHENEMPTYPWD=1", false, "", ""},
                        {";ASKWHENEMPTYPWD=1", false, "", ""}}) {
    ResetTestSource();
    Password hook{"typed"};
    environment->passwordHook = Link(&hook, &Password::Answer);
    KyrConnection* connection = OpenTestConnection(c.options);
    ASSERT_NE(connection, nullptr) << c.options;
    EXPECT_EQ(hook.asked, c.asked ? 1 : 0) << c.options;
    ASSERT_EQ(source.logins.size(), 1u);
    EXPECT_EQ(source.logins[0].user, c.user) << c.options;
    EXPECT_EQ(source.logins[0].password, c.password) << c.options;
    EXPECT_EQ(connection->GetUser(), c.user) << c.options;
    connection->RemoveFromParent();
  }
}

TEST_F(Connection, ARefusedLoginAndAFailedOpenReportWithPairedHooks) {
  struct Case {
    const char* what;
    long answer;          // of the password hook; -1: no hook
    const char* failure;  // of the driver's open
    const char* sqlState;
  };
  // Refusals that bring no state of their own end in 01000: a cancelled hook, no hook, and a
  // driver that fails without a word. A state given by the driver, here 08004, is passed on as it
  // is.
  for (const Case& c : {Case{"cancelled", 0, nullptr, "01000"},
                        {"no hook", -1, nullptr, "01000"},
                        {"driver silent", 1, "", "01000"},
                        {"driver error", 1, "08004", "08004"}}) {
    ResetTestSource();
    HookLog hooks;
    hooks.Install(*environment);
    Password hook{"pw", c.answer};
    // For -1 an empty link is set, which is how a missing hook looks to the connection.
    environment->passwordHook = c.answer < 0 ? Link() : Link(&hook, &Password::Answer);
    if (c.failure) source.Fail("OpenImpl", {c.failure, "refused"});
    // Created and opened in two steps, because the failed connection must still be there for its
    // status and open bit to be read.
    KyrConnection* connection =
        environment->CreateConnection(std::string(kTestConnect) + ";UID=u;ASKWHENEMPTYPWD=1");
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->Open()) << c.what;
    EXPECT_FALSE(connection->IsOpenBitSet()) << c.what;
    EXPECT_EQ(connection->Status().GetSQLState(), c.sqlState) << c.what;
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"begin", "end"})) << c.what;
    connection->RemoveFromParent();
  }
}

// The source refused only the mode: the connection opens, and says so in a warning.
TEST_F(Connection, AnAutoCommitThatCannotBeSwitchedOnOpensWithAWarning) {
  source.Fail("SetAutoCommit", {"HYC00", "auto-commit refused"});
  KyrConnection* connection = environment->CreateConnection(kTestConnect);
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(connection->Open());
  EXPECT_TRUE(connection->CountsAsOpen());
  // The source logs calls by connection number. Finding the call proves that the mode was really
  // asked for and refused, and not skipped.
  const std::vector<std::string> calls = source.CallsOf(TestConnectionNumber(connection));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetAutoCommit(on)"), calls.end());
  // The state and text come from the source, but the code is lowered from an error to a warning,
  // which agrees with Open answering true.
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::SuccessWithInfo);
  EXPECT_EQ(connection->Status().GetSQLState(), "HYC00");
  EXPECT_EQ(connection->Status().GetMessage(), "auto-commit refused");
}

TEST_F(Connection, TransactionsCountAndActOnlyWhereTheSourceHasThem) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(connection->IsAutoCommit());
  // Transactions nest by counting: two begins raise the depth to 2, and only the first switches
  // auto-commit off. The commit lowers it to 1, the rollback to 0.
  EXPECT_TRUE(connection->BeginTrans());
  EXPECT_TRUE(connection->BeginTrans());
  EXPECT_TRUE(connection->CommitTrans());
  EXPECT_EQ(connection->GetTransactionDepth(), 1);
  EXPECT_FALSE(connection->IsAutoCommit()) << "an inner commit leaves auto-commit off";
  EXPECT_TRUE(connection->RollbackTrans());
  EXPECT_TRUE(connection->IsAutoCommit()) << "the outermost end switches it on again";
  // The list is exact, so order and number both matter: one "off" for two begins, an inner commit
  // that does reach the driver, and "on" only after the rollback that ends the outermost level.
  EXPECT_EQ(source.CallsOf(1),
            (std::vector<std::string>{"constructed", "OpenImpl", "SetAutoCommit(on)",
                                      "FillTypeList", "GetMetaDataImpl", "SetAutoCommit(off)",
                                      "CommitImpl", "RollbackImpl", "SetAutoCommit(on)"}));

  source.Fail("CommitImpl", {"40001", "serialization failure"});
  EXPECT_TRUE(connection->BeginTrans());
  EXPECT_FALSE(connection->CommitTrans());
  EXPECT_EQ(connection->Status().GetSQLState(), "40001");
  EXPECT_FALSE(connection->IsAutoCommit()) << "switching on would commit what failed";
  // After the failed commit the work is still pending, so a rollback can follow; it is this that
  // brings auto-commit back.
  EXPECT_TRUE(connection->RollbackTrans());
  EXPECT_TRUE(connection->IsAutoCommit());

  // Without the capability the three calls still answer true, so that callers need no special
  // case, but the driver must not see any of them.
  source.capabilities[MetaCapability::Transactions] = false;
  KyrConnection* plain = OpenTestConnection();
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->BeginTrans());
  EXPECT_TRUE(plain->CommitTrans());
  EXPECT_TRUE(plain->RollbackTrans());
  for (const std::string& call : source.CallsOf(2))
    EXPECT_TRUE(call != "CommitImpl" && call != "RollbackImpl" && call != "SetAutoCommit(off)")
        << call;

  connection->Close();
  EXPECT_FALSE(connection->BeginTrans());
  EXPECT_EQ(connection->Status().GetSQLState(), "S1010");
  // A begin that fails must not count, or the next session would start inside a transaction.
  EXPECT_EQ(connection->GetTransactionDepth(), 0);
}

TEST_F(Connection, ExecuteSqlReportsTheRowsAStatementChanged) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  // The script goes by the exact text of the statement.
  source.rowCounts["UPDATE T SET A = 1"] = 7;
  EXPECT_TRUE(connection->ExecuteSQL("UPDATE T SET A = 1"));
  EXPECT_EQ(connection->Status().GetRowCount(), 7);
  // Setting a status clears the row count, so a number from an earlier statement cannot be
  // mistaken for a new one.
  connection->Status().Set(KyrStatusCode::Success);
  EXPECT_EQ(connection->Status().GetRowCount(), 0);

  // The failure is tied to this one statement by its text; other statements still run.
  source.Fail("Execute:DELETE FROM T", {"23000", "a row is referenced"});
  EXPECT_FALSE(connection->ExecuteSQL("DELETE FROM T"));
  EXPECT_EQ(connection->Status().GetSQLState(), "23000");
  // The cursor is needed before the statement can run, so this failure comes ahead of the one
  // above. It gives neither state nor text, and the connection supplies S1C00.
  source.Fail("CreateCursorImpl", {"", ""});
  EXPECT_FALSE(connection->ExecuteSQL("DELETE FROM T"));
  EXPECT_EQ(connection->Status().GetSQLState(), "S1C00") << "a refusal without a reason";
  // Statements that failed are not in the log, so just the first one has run.
  EXPECT_EQ(source.statements, (std::vector<std::string>{"UPDATE T SET A = 1"}));

  connection->Close();
  EXPECT_FALSE(connection->ExecuteSQL("UPDATE T SET A = 1"));
  EXPECT_EQ(connection->Status().GetSQLState(), "S1010");
}

TEST_F(Connection, DescribesAResultWithoutRunningAnythingButAQuery) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  // With this off, preparing yields no columns, and a query has to be run to learn them. That is
  // the path on which a statement that changes data must be held back.
  source.describesOnPrepare = false;
  source.results["SELECT A, B FROM T"] = {{"A", KyrDatabaseType::Integer}, {"B"}};
  source.results["SELECT A FROM T WHERE A = 2"] = {{"A", KyrDatabaseType::Integer}};

  ODbRef<KyrColumns> columns = connection->DescribeResult("SELECT A, B FROM T", false);
  ASSERT_TRUE(columns);
  // The bookmark and the two columns, which is why B stands at index 2.
  ASSERT_EQ(columns->Count(), 3);
  EXPECT_EQ(columns->at(2)->name, "B");
  columns = connection->DescribeResult("SELECT A, B FROM T", true);
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns->Count(), 3);
  EXPECT_EQ(source.prepared.back(), "SELECT A, B FROM T") << "native text goes as it is";

  // A parameter's value does not change the columns: only the select list and FROM are asked.
  source.results["SELECT A FROM T"] = {{"A", KyrDatabaseType::Integer}};
  // The value of :x is unknown, so the WHERE clause is dropped and "SELECT A FROM T" is sent,
  // which has the same columns.
  columns = connection->DescribeResult("SELECT A FROM T WHERE A = :x", false);
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns->Count(), 2);
  EXPECT_EQ(source.prepared.back(), "SELECT A FROM T");

  // Cleared so that the check after the loop sees just what these statements caused.
  source.statements.clear();
  // Besides the plain cases there are forms that a look at the first words could miss: DELETE
  // without FROM, a WITH that ends in a DELETE, and a CALL whose effect cannot be seen from its
  // text.
  for (const char* statement :
       {"DELETE FROM T", "UPDATE T SET A = 1", "INSERT INTO T VALUES (1)", "DROP TABLE T",
        "DELETE T", "WITH x AS (SELECT 1) DELETE FROM T", "CALL wipe()"}) {
    columns = connection->DescribeResult(statement, false);
    ASSERT_TRUE(columns) << statement;
    // Just the bookmark: a list without real columns, which is not the null that stands for a
    // failure.
    EXPECT_EQ(columns->Count(), 1) << statement;
    columns = connection->DescribeResult(statement, true);
    ASSERT_TRUE(columns) << statement;
  }
  // The text after the check is evaluated only if the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(source.statements.empty()) << source.statements.front();

  // Without a statement in the key the failure applies to any execution. It has to be cleared
  // before the next one is set up, so that the state seen there can come from Prepare alone.
  source.Fail("Execute", {"42S02", "no such table"});
  EXPECT_FALSE(connection->DescribeResult("SELECT * FROM U", false));
  EXPECT_EQ(connection->Status().GetSQLState(), "42S02");
  source.failures.clear();
  source.Fail("Prepare", {"42000", "syntax"});
  EXPECT_FALSE(connection->DescribeResult("SELECT * FROM U", false));
  EXPECT_EQ(connection->Status().GetSQLState(), "42000");
}

TEST_F(Connection, OpensTablesOnceAndWrapsViews) {
  source.tables["EMP"] = {{{"ID", KyrDatabaseType::Integer}, {"NAME"}}};
  source.tables["EMP_VIEW"] = {{{"ID", KyrDatabaseType::Integer}}, /*view=*/true};
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);

  KyrTable* table = connection->OpenTable("EMP");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  EXPECT_FALSE(table->IsA(KyrView::StaticType()));
  EXPECT_EQ(table->GetColumns()->Count(), 3);
  // The same pointer, not an equal table: the second opening must be answered from the list.
  EXPECT_EQ(connection->OpenTable("emp"), table) << "listed without regard to case";

  KyrTable* view = connection->OpenTable("EMP_VIEW");
  ASSERT_NE(view, nullptr);
  // Must hold before the cast to KyrView below.
  ASSERT_TRUE(view->IsA(KyrView::StaticType()));
  const KyrTable* wrapped = static_cast<KyrView*>(view)->GetWrappedTable();
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(view->GetColumns(), wrapped->GetColumns()) << "the same list, not a copy";
  // A view is given fewer privileges than a table: it can be read, but not altered or referenced
  // by a key.
  EXPECT_FALSE(view->GetPrivileges().HasAny({TablePrivilege::Alter, TablePrivilege::References}));
  EXPECT_TRUE(view->GetPrivileges().Has(TablePrivilege::Select));

  EXPECT_EQ(connection->OpenTable("NONE"), nullptr);
  EXPECT_EQ(connection->Status().GetSQLState(), "01000");
  EXPECT_NE(connection->Status().GetMessage().find("NONE"), String::npos);
  // The failed lookup of "NONE" must leave no entry behind, so the table and the view are the two.
  EXPECT_EQ(connection->GetTableList().Count(), 2u);

  connection->Close();
  // Closing empties the list, so pointers got from OpenTable must not be used from here on.
  EXPECT_EQ(connection->GetTableList().Count(), 0u);
  EXPECT_EQ(connection->OpenTable("EMP"), nullptr);
}

TEST_F(Connection, NewTablesAreListedUnderTheirFullNameOnce) {
  // One setting that ignores case and one that respects it: "ORDERS" clashes with "Orders" under
  // the first and is a table of its own under the second.
  for (const IdentifierCase identifierCase :
       {IdentifierCase::Mixed, IdentifierCase::CaseSensitive}) {
    ResetTestSource();
    source.identifierCase = identifierCase;
    KyrConnection* connection = OpenTestConnection();
    ASSERT_NE(connection, nullptr);
    KyrTable* table = connection->CreateTable("Orders");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsNew());
    // The name is taken from the moment the table is created in memory, though the source does not
    // know it yet.
    EXPECT_EQ(connection->CreateTable("Orders"), nullptr);
    EXPECT_EQ(connection->Status().GetSQLState(), "42001");
    const bool caseSensitive = identifierCase == IdentifierCase::CaseSensitive;
    EXPECT_EQ(connection->CreateTable("ORDERS") != nullptr, caseSensitive);
    EXPECT_NE(connection->CreateView("Sales"), nullptr);
    EXPECT_EQ(connection->CreateView("Sales"), nullptr);
    // Orders and Sales, and with exact names ORDERS too; the refused attempts add nothing.
    EXPECT_EQ(connection->GetTableList().Count(), caseSensitive ? 3u : 2u);
    EXPECT_TRUE(source.tables.empty()) << "nothing exists in the data source yet";
    connection->RemoveFromParent();
  }
}

TEST_F(Connection, ReadsTheTypesOnceForEveryOpening) {
  // Three default entries are enough, since only their number is checked.
  source.types.resize(3);
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->GetTypeList().size(), 3u);
  connection->Close();
  EXPECT_TRUE(connection->GetTypeList().empty());
  EXPECT_EQ(source.CallsOf(1).back(), "CloseImpl");
  // The same connection object can be opened again, and the types must be read anew: not lost from
  // the first session, nor added to it to make six.
  ASSERT_TRUE(connection->Open());
  EXPECT_EQ(connection->GetTypeList().size(), 3u);
  connection->Close();
  // Closing a closed connection leaves S1010 as its status.
  connection->Close();
  EXPECT_EQ(connection->Status().GetSQLState(), "S1010");
}

TEST_F(Connection, ListsTableNamesInOrderWithItsHooks) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    // 7919 and 5000 have no common factor, so each number from 0 to 4999 comes up exactly once,
    // but out of order: 0, 2919, 838 and so on.
    std::string name = "t" + std::to_string(i * 7919 % 5000);
    names.push_back(name);
    source.tables[name] = {};
  }
  source.tables["v1"].view = true;
  names.push_back("v1");
  // Names are ordered as text, so "t10" comes before "t2", and "v1" is last.
  std::sort(names.begin(), names.end());
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  HookLog hooks;
  // Installed after opening, so that the events of the login do not mix with those of reading the
  // names.
  hooks.Install(*environment);
  ASSERT_EQ(connection->GetTableCount(), names.size());
  EXPECT_EQ(hooks.events, (std::vector<std::string>{"begin", "progress", "end"}));
  std::vector<std::string> listed;
  for (std::uint16_t i = 0; i < names.size(); ++i) listed.push_back(connection->GetTableName(i));
  EXPECT_EQ(listed, names);
  // The first index past the end gives an empty name and no error.
  EXPECT_EQ(connection->GetTableName(static_cast<std::uint16_t>(names.size())), "");

  EXPECT_FALSE(connection->IsView("t1"));
  EXPECT_TRUE(connection->IsView("v1"));
  // A name that is not in the list is answered as if it were a view.
  EXPECT_TRUE(connection->IsView("unknown"));
  // A name added by hand is sorted in, so "a0" moves to the front; renamed to "zz" it must move to
  // the end, index 5001 of 5002 names.
  connection->AddTableName("a0", true);
  EXPECT_EQ(connection->GetTableName(0), "a0");
  EXPECT_TRUE(connection->ReplaceTableName("a0", "zz"));
  EXPECT_EQ(connection->GetTableName(static_cast<std::uint16_t>(names.size())), "zz");
  EXPECT_FALSE(connection->ReplaceTableName("a0", "zz"));
  // Refresh goes back to what the source has, so the name added by hand disappears.
  EXPECT_TRUE(connection->Refresh());
  EXPECT_EQ(connection->GetTableName(static_cast<std::uint16_t>(names.size())), "");
}

TEST_F(Connection, ReadsRelationsAfterTheTableNames) {
  source.tables["ORDERS"] = {};
  source.tables["ITEMS"] = {};
  source.tables["OPEN_ORDERS"] = {{}, /*view=*/true};
  // The second relation starts from a view, and views are left out when relations are read, so one
  // of the two counts.
  source.relations = {{"FK_ITEMS", "ITEMS", "ORDERS"}, {"FK_VIEW", "OPEN_ORDERS", "ORDERS"}};
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->GetRelationCount(), 1) << "relations of tables, not of views";
  EXPECT_EQ(connection->GetRelationName(0), "FK_ITEMS");
  EXPECT_EQ(connection->GetRelationName(1), "");
  EXPECT_TRUE(connection->HasRelation("fk_items"));
  KyrRelation* relation = connection->OpenRelation("FK_ITEMS");
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation->GetReferencedTable(), "ORDERS");
  EXPECT_FALSE(relation->IsNew());
  // The explicit 16-bit type selects the overload that takes an index; it must find the relation
  // that was opened by name.
  EXPECT_EQ(connection->OpenRelation(std::uint16_t{0}), relation);
  EXPECT_EQ(connection->CreateRelation("FK_ITEMS"), nullptr);
  EXPECT_EQ(connection->Status().GetSQLState(), "42001");
  // An empty name asks for a temporary one. Each call makes a new name, so unnamed relations do
  // not clash as FK_ITEMS did.
  KyrRelation* unnamed = connection->CreateRelation("");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_TRUE(KyrRelation::IsTempName(unnamed->GetName()));
  EXPECT_NE(connection->CreateRelation("")->GetName(), unnamed->GetName());
  // FK_ITEMS and the two unnamed ones. These exist in memory only, and the count is back to 1
  // after the connection is reopened.
  EXPECT_EQ(connection->GetRelationCount(), 3);

  connection->Close();  // a new session reads the names again before the relations
  ASSERT_TRUE(connection->Open());
  EXPECT_EQ(connection->GetRelationCount(), 1);

  ResetTestSource();
  source.capabilities[MetaCapability::Relations] = false;
  source.relations = {{"FK", "A", "B"}};
  source.tables["A"] = {};
  KyrConnection* without = OpenTestConnection();
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->GetRelationCount(), 0);
  // Without the capability even the table names are not read for the sake of relations: the types,
  // read on opening, are the one list filled.
  for (const std::string& call : source.CallsOf(1))
    EXPECT_FALSE(call.starts_with("Fill") && call != "FillTypeList") << call;
}

TEST_F(Connection, FindsTheTypeThatFitsAColumn) {
  const auto type = [](const char* name, KyrDatabaseType number, TypeInfoFlags flags,
                       std::uint32_t precision = 0) {
    KyrTypeInfo info;
    info.typeName = name;
    info.type = number;
    info.flags = flags;
    info.precision = precision;
    return info;
  };
  const TypeInfoFlags nullable{TypeInfoFlag::Nullable};
  const TypeInfoFlags counter{TypeInfoFlag::Nullable, TypeInfoFlag::AutoIncrement};
  // The order matters, since entries of the same type compete. Both Integer types count by
  // themselves, SHORTCHAR holds 10 and TEXT 1000, MONEY is not nullable, and ROWVER comes before
  // BYTES.
  source.types = {type("SERIAL", KyrDatabaseType::Integer, counter),
                  type("COUNTER", KyrDatabaseType::Integer, counter),
                  type("SHORTCHAR", KyrDatabaseType::VarChar, nullable, 10),
                  type("TEXT", KyrDatabaseType::VarChar, nullable, 1000),
                  type("MONEY", KyrDatabaseType::Decimal, {TypeInfoFlag::Currency}),
                  type("ROWVER", KyrDatabaseType::Binary, {TypeInfoFlag::RowVersion}),
                  type("BYTES", KyrDatabaseType::Binary, nullable)};
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  struct Case {
    KyrDatabaseType type;
    std::uint32_t length;
    ColumnFlags flags;
    const char* expected;  // null: none fits
  };
  // An entry must meet the column's length and flags. VarChar of 5 fits SHORTCHAR, 500 needs TEXT,
  // and 5000 exceeds both. Currency is served by the Decimal type with the Currency flag, but not
  // when the column is nullable, which MONEY is not. A hidden Binary column gets the row version
  // type, a visible one BYTES. The plain Integer column gets COUNTER, though SERIAL stands first.
  for (const Case& c : {Case{KyrDatabaseType::Integer, 0, {ColumnFlag::AutoIncrement}, "SERIAL"},
                        {KyrDatabaseType::Integer, 0, {}, "COUNTER"},
                        {KyrDatabaseType::VarChar, 5, {ColumnFlag::Nullable}, "SHORTCHAR"},
                        {KyrDatabaseType::VarChar, 500, {}, "TEXT"},
                        {KyrDatabaseType::VarChar, 5000, {}, nullptr},
                        {KyrDatabaseType::Currency, 0, {}, "MONEY"},
                        {KyrDatabaseType::Currency, 0, {ColumnFlag::Nullable}, nullptr},
                        {KyrDatabaseType::Binary, 8, {ColumnFlag::Hidden}, "ROWVER"},
                        {KyrDatabaseType::Binary, 8, {}, "BYTES"},
                        {KyrDatabaseType::Date, 0, {}, nullptr}}) {
    const ODbRef<KyrColumn> column(new KyrColumn("C", c.type, c.length, 0, c.flags, 0));
    const KyrTypeInfo* found = connection->GetColumnTypeInfo(*column);
    // Null is turned into a word on both sides, so that a missing type compares as text and prints
    // legibly.
    EXPECT_EQ(found ? found->typeName : "(none)", c.expected ? c.expected : "(none)")
        << static_cast<int>(c.type) << " " << c.length;
  }
  EXPECT_EQ(connection->GetColumnTypeInfo(String("text"))->typeName, "TEXT");
  // Asked by type alone, the first entry of that type wins, here ROWVER, which a visible column
  // would not get.
  EXPECT_EQ(connection->GetColumnTypeInfo(KyrDatabaseType::Binary)->typeName, "ROWVER");
  // TEXT holds up to 1000, so 100 fits and 1001 does not.
  EXPECT_EQ(connection->GetColumnTypeInfo("TEXT", 100, 0, true, 0)->typeName, "TEXT");
  EXPECT_EQ(connection->GetColumnTypeInfo("TEXT", 1001, 0, true, 0), nullptr);
  EXPECT_EQ(connection->GetColumnTypeInfo("MONEY", 0, 0, true, 0), nullptr);
  // The bookmark needs no entry among the source's types. Currency is available by way of MONEY,
  // and Date has nothing to stand in for it.
  EXPECT_TRUE(connection->IsTypeAvailable(KyrDatabaseType::Bookmark));
  EXPECT_TRUE(connection->IsTypeAvailable(KyrDatabaseType::Currency));
  EXPECT_FALSE(connection->IsTypeAvailable(KyrDatabaseType::Date));
}

TEST_F(Connection, MakesColumnsWithTheCaseRuleOfItsSource) {
  for (const IdentifierCase identifierCase :
       {IdentifierCase::Upper, IdentifierCase::CaseSensitive}) {
    ResetTestSource();
    source.identifierCase = identifierCase;
    KyrConnection* connection = OpenTestConnection();
    ASSERT_NE(connection, nullptr);
    // The reference takes over the new column, which belongs to no list and would otherwise have
    // no holder.
    ODbRef<KyrColumn> column(
        connection->CreateColumn("Price", KyrDatabaseType::Decimal, 10, 2, {}));
    ASSERT_TRUE(column);
    // The connection adds the flag itself: no flags were passed in.
    EXPECT_EQ(column->flags.Has(ColumnFlag::CaseSensitiveName),
              identifierCase == IdentifierCase::CaseSensitive);
    EXPECT_NE(column->formatKey, 0u) << "a decimal column has a number format";
    ODbRef<KyrColumns> columns(connection->CreateColumns());
    ASSERT_EQ(columns->Count(), 1);
    EXPECT_EQ(columns->at(0)->type, KyrDatabaseType::Bookmark);
    connection->Close();
    // Without an open connection there is no rule to apply, so both calls give null.
    EXPECT_EQ(connection->CreateColumn("X", KyrDatabaseType::Integer, 0, 0, {}), nullptr);
    EXPECT_EQ(connection->CreateColumns(), nullptr);
  }
}

}  // namespace
}  // namespace kyr::test
