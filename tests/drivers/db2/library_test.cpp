// The client library, the connection's own answers, and DB2 beside ODBC in one process.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "drivers/db2/db2_fixture.h"
#include "kyr/drivers/db2/entry_points.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/status.h"
#include "support/driver_manager.h"

namespace kyr::test {
namespace {

// Ends a death test's child process through _Exit, which skips destructors and exit handlers. The
// parent sees just the exit code and the captured stderr, so the reason is printed there first.
[[noreturn]] void ExitWith(bool ok, const std::string& why) {
  if (!ok) std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(ok ? 0 : 1);
}

// The body runs in a child process, because it changes the global list of library files and the
// parent must keep its own for the other tests. The empty pattern accepts whatever the child
// prints, so the exit code alone decides.
TEST(Db2Library, WithoutTheClientConnectingAndListingNameItsFile) {
  EXPECT_EXIT(
      {
        aDB2LibraryFiles[0] = "libkyr-no-db2-client.so";
        KyrEnvironmentRef environment;
        std::string failures;
        const auto check = [&](const KyrStatus& status, const char* what) {
          // Failures are gathered as text and not with EXPECT, since an assertion that fails in
          // the child would not be counted by the parent. ExitWith turns a text that is not empty
          // into exit code 1.
          if (status.GetSQLState() != "01000" ||
              status.GetMessage().find("libkyr-no-db2-client.so") == std::string::npos ||
              status.GetMessage().find("DB2") == std::string::npos)
            failures += std::string(what) + ": " + status.GetMessage() + "\n";
        };
        for (int attempt = 0; attempt < 2; ++attempt) {
          // The second round checks that a load that failed once reports the file's name again
          // when connecting is tried anew.
          if (environment->OpenConnection("TYP=DB2;DSN=KYRTEST")) ExitWith(false, "it opened");
          check(environment->Status(), "connect");
        }
        environment->ServerNames("DB2");
        check(environment->Status(), "list");
        ExitWith(failures.empty(), failures);
      },
      ::testing::ExitedWithCode(0), "");
}

using Db2Reload = Db2HandlesFreed;

// Runs load, use and unload twice in one process. The second round fails if unloading left an
// entry point or a handle behind that the next environment trips over.
TEST_F(Db2Reload, ASecondEnvironmentLoadsTheClientThatTheFirstUnloaded) {
  UseDb2Standin();
  // The symbol is the mangled form of kyr::db2::pDB2AllocEnv, where 12 is the length of the last
  // name. The result is the address of the variable, not the function, so it can be read again
  // after the client is loaded and after it is unloaded.
  auto* const allocEnv = static_cast<void**>(LibraryVariable("_ZN3kyr3db212pDB2AllocEnvE"));
  ASSERT_NE(allocEnv, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      // The environment is declared inside the block so that its reference is gone before the
      // checks that follow the block.
      KyrEnvironmentRef environment;
      KyrConnection* connection = environment->OpenConnection("TYP=DB2;DSN=KYRTEST;UID=RELOAD");
      ASSERT_NE(connection, nullptr) << environment->Status().GetMessage();
      EXPECT_NE(*allocEnv, nullptr);
      EXPECT_TRUE(connection->ExecuteSQL("SELECT 1")) << connection->Status().GetMessage();
      connection->Close();
    }
    EXPECT_EQ(*allocEnv, nullptr) << "the environment unloaded the client";
    EXPECT_EQ(LiveHandles(0), 0);
    EXPECT_EQ(LiveHandles(1), 0);
  }
  // The broken rules are taken once after both rounds, so a fault in either round shows here.
  EXPECT_EQ(TakeBrokenRules(), "");
}

// Compares the library's variables with the client's own exports, while loaded and after the
// unload. Comparing addresses catches two entry points bound to each other's functions, which a
// check for null would miss.
TEST_F(Db2Reload, EachEntryPointHoldsTheClientsFunctionOfItsName) {
  // The client's functions of the ODBC 2 call set, but SQLBrowseConnect and SQLSetPos.
  const char* const names[] = {"AllocConnect",
                               "AllocEnv",
                               "AllocStmt",
                               "BindCol",
                               "Cancel",
                               "ColAttributes",
                               "Connect",
                               "DescribeCol",
                               "Disconnect",
                               "Error",
                               "ExecDirect",
                               "Execute",
                               "Fetch",
                               "FreeConnect",
                               "FreeEnv",
                               "FreeStmt",
                               "GetCursorName",
                               "NumResultCols",
                               "Prepare",
                               "RowCount",
                               "SetCursorName",
                               "Transact",
                               "Columns",
                               "DriverConnect",
                               "GetConnectOption",
                               "GetData",
                               "GetFunctions",
                               "GetInfo",
                               "GetStmtOption",
                               "GetTypeInfo",
                               "ParamData",
                               "PutData",
                               "SetConnectOption",
                               "SetStmtOption",
                               "SpecialColumns",
                               "Statistics",
                               "Tables",
                               "ColumnPrivileges",
                               "DataSources",
                               "DescribeParam",
                               "ExtendedFetch",
                               "ForeignKeys",
                               "MoreResults",
                               "NumParams",
                               "ParamOptions",
                               "PrimaryKeys",
                               "ProcedureColumns",
                               "Procedures",
                               "TablePrivileges",
                               "BindParameter"};
  UseDb2Standin();
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so the addresses
  // compared below belong to the same copy that the driver uses. The handle counts as a reference
  // and keeps the client mapped until dlclose, even once the environment has dropped its own.
  void* const client = dlopen(KYR_DB2_STANDIN, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_NE(client, nullptr);
  std::vector<void**> variables;
  for (const char* name : names) {
    // Builds the mangled name from the length and the name: "BindCol" becomes "pDB2BindCol", 11
    // letters, and so "_ZN3kyr3db211pDB2BindColE".
    const std::string variable = std::string("pDB2") + name;
    variables.push_back(static_cast<void**>(LibraryVariable(
        ("_ZN3kyr3db2" + std::to_string(variable.size()) + variable + "E").c_str())));
  }
  // Guards the list of names itself: an entry added or lost by mistake fails here before the loops
  // run.
  ASSERT_EQ(variables.size(), 50u);
  {
    KyrEnvironmentRef environment;
    KyrConnection* connection = environment->OpenConnection("TYP=DB2;DSN=KYRTEST;UID=POINTS");
    ASSERT_NE(connection, nullptr) << environment->Status().GetMessage();
    for (std::size_t i = 0; i < variables.size(); ++i) {
      // The index i ties a variable to its name, so both lists must keep the same order. A null
      // address means that the library has no variable of that name, and the test stops before
      // reading through it.
      ASSERT_NE(variables[i], nullptr);
      EXPECT_EQ(*variables[i], dlsym(client, (std::string("SQL") + names[i]).c_str())) << names[i];
    }
    connection->Close();
  }
  for (std::size_t i = 0; i < variables.size(); ++i)
    EXPECT_EQ(*variables[i], nullptr) << names[i] << " after the client was unloaded";
  // Gives back the reference taken with RTLD_NOLOAD, after the last check that relies on it.
  dlclose(client);
  EXPECT_EQ(TakeBrokenRules(), "");
}

using Db2Library2 = Db2Test;

// Needs no connection, since the environment asks the client. Entries are separated by a vertical
// tab and a description follows in parentheses, which KYRTEST2 goes without. The last name has 41
// letters and its description 300.
TEST_F(Db2Library2, ListsItsDataSources) {
  // Names and descriptions longer than the standard's limits come whole.
  EXPECT_EQ(environment->ServerNames("DB2"),
            "KYRTEST (private test database)\vKYRTEST2\vKYRTEST_A_DATA_SOURCE_NAME_LONGER_THAN_32 "
            "(" +
                std::string(300, 'd') + ")");
}

TEST_F(Db2Library2, AFailedConnectGivesTheGenericText) {
  // A failed connect returns null, so there is no connection object to ask and the status is read
  // from the environment.
  EXPECT_EQ(environment->OpenConnection("TYP=DB2;DSN=NOSUCH;UID=" + User()), nullptr);
  EXPECT_EQ(environment->Status().GetSQLState(), "01000");
  // The expected text comes from the library's own messages, so the client's wording for the
  // unknown source must not appear.
  EXPECT_EQ(environment->Status().GetMessage(), String(KyrResId(KyrMessage::ConnectFailed)));
}

TEST_F(Db2Library2, SendsTheConnectStringWholeWithoutAnAddedPassword) {
  // Makes the string longer than 2048 bytes. The note stands at the end, so finding it whole
  // proves that the tail was not cut.
  const std::string note(3000, 'n');
  KyrConnection* connection = environment->OpenConnection(ConnectString() + ";NOTE=" + note);
  ASSERT_NE(connection, nullptr) << environment->Status().GetMessage();
  // The cast holds because TYP=DB2 makes the environment create a connection of this class.
  const String sent = static_cast<KyrDB2Connection*>(connection)->ConnectStr();
  EXPECT_NE(sent.find("NOTE=" + note), String::npos) << "no cut at 2048 bytes";
  EXPECT_EQ(sent.find("PWD"), String::npos);
  connection->Close();
}

// A password reaches the client whole, whatever separators it holds, and the client checks it
// against the server's login.
TEST_F(Db2Library2, APasswordArrivesWholeAndIsChecked) {
  // A std::string must not be built from null, hence the test of the variable before its use. An
  // unset login ends up empty and fails the assertion below.
  const std::string login =
      std::getenv("KYR_TEST_PG_LOGIN") ? std::getenv("KYR_TEST_PG_LOGIN") : "";
  const char* password = std::getenv("KYR_TEST_PG_LOGIN_PASSWORD");
  ASSERT_FALSE(login.empty()) << "the server has no login checked by password";
  ASSERT_NE(password, nullptr);
  const std::string connect = "TYP=DB2;DSN=KYRTEST;UID=" + login + ";PWD=";
  // The password goes in double quotes, so that a semicolon inside it belongs to the value and
  // does not start the next key.
  KyrConnection* connection = environment->OpenConnection(connect + '"' + password + '"');
  ASSERT_NE(connection, nullptr) << environment->Status().GetMessage();
  connection->Close();
  // The first value shows that the password is compared at all; the second has a separator inside
  // the quotes and must be refused just the same.
  for (const std::string& wrong : {std::string("wrong"), std::string("pass;word")}) {
    EXPECT_EQ(environment->OpenConnection(connect + '"' + wrong + '"'), nullptr) << wrong;
    EXPECT_EQ(environment->Status().GetSQLState(), "01000");
  }
}

TEST_F(Db2Library2, AnswersCapabilitiesFromTheInformationAloneAfterAnError) {
  KyrDB2Connection& connection = Connection();
  // Leaves the connection with an error on purpose; the next line confirms it. The capability
  // answers must not be spoiled by that earlier status.
  EXPECT_FALSE(connection.ExecuteSQL("SELEC nonsense"));
  EXPECT_EQ(connection.Status().GetCode(), KyrStatusCode::Error);
  EXPECT_TRUE(connection.IsCapable(KyrCapability::ReadCommitted));
  EXPECT_TRUE(connection.IsCapable(KyrCapability::Serializable));
}

TEST_F(Db2Library2, AnswersCapabilitiesWithoutAskingForTheClientsFunctions) {
  // The isolation levels come from information 72, on which the client sets all four bits; the
  // rest are the driver's own answers.
  const std::set<int> capable = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                 11, 13, 14, 16, 17, 19, 20, 23, 25, 26};
  KyrDB2Connection& connection = Connection();
  // Walks the ids up to and including Last and checks both answers: an id in the set must be true,
  // and one that is absent, such as 12 or 15, must be false. A capability added to the enumeration
  // is therefore expected to be false until it is listed.
  for (int id = 0; id <= static_cast<int>(KyrCapability::Last); ++id)
    EXPECT_EQ(connection.IsCapable(static_cast<KyrCapability>(id)), capable.count(id) == 1)
        << "capability " << id;
}

TEST_F(Db2Library2, CommitsAndRollsBack) {
  // The peer works in the server's lower case and the driver in DB2's upper case, so tx here and
  // TX below are one table.
  Peer("CREATE TABLE tx (id integer PRIMARY KEY)");
  KyrDB2Connection& connection = Connection();
  ASSERT_TRUE(connection.BeginTrans()) << connection.Status().GetMessage();
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO TX VALUES (1)"))
      << connection.Status().GetMessage();
  // The peer reads in a session of its own and sees committed rows alone. A count of 0 shows that
  // the insert stayed inside the transaction.
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM tx"), "0") << "not yet committed";
  ASSERT_TRUE(connection.RollbackTrans());
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM tx"), "0");
  ASSERT_TRUE(connection.BeginTrans());
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO TX VALUES (2)"));
  ASSERT_TRUE(connection.CommitTrans()) << connection.Status().GetMessage();
  // Only row 2 may be there: row 1 was rolled back, and its return would add a second line.
  EXPECT_EQ(PeerQuery("SELECT id FROM tx"), "2");
}

// The client refuses to disconnect while a transaction is open: closing ends it, rolled
// back, and disconnects.
TEST_F(Db2Library2, ClosingWithATransactionOpenRollsItBack) {
  Peer("CREATE TABLE open_tx (id integer PRIMARY KEY)");
  KyrDB2Connection& connection = Connection();
  ASSERT_TRUE(connection.BeginTrans()) << connection.Status().GetMessage();
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO OPEN_TX VALUES (1)"));
  connection.Close();
  // Success is asked of Close() itself, as a refused disconnect would leave its error in the
  // status.
  EXPECT_TRUE(connection.Status().IsSuccess())
      << connection.Status().GetSQLState() << " " << connection.Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM open_tx"), "0");
  // The same object must open again, which shows that closing left no half-ended transaction or
  // handle in it.
  EXPECT_TRUE(connection.Open()) << connection.Status().GetMessage();
}

// Statement options beyond the call set's are refused, as the client does.
/// The client's call that the library's variable of that name holds.
template <class Call>
Call LibraryCall(const std::string& name) {
  // Builds the mangled symbol as above: "pDB2Error" has 9 letters and gives
  // "_ZN3kyr3db29pDB2ErrorE".
  const std::string symbol = "_ZN3kyr3db2" + std::to_string(name.size()) + name + "E";
  // LibraryVariable gives the variable's address, so one more step reads the function from it. The
  // value is null while the client is unloaded, so a connection has to be open first.
  return *static_cast<Call*>(LibraryVariable(symbol.c_str()));
}

TEST_F(Db2Library2, TheClientRefusesAnUnknownStatementOption) {
  using namespace db2;
  // Must come before the lookups below, because opening the connection is what loads the client
  // and fills the variables.
  const SQLHDBC handle = Connection().ConnectionHandle();
  // The client's calls as the library holds them, once it is loaded.
  // The variables are named only in unevaluated operands, so that the program holds no copy
  // of them.
  const auto allocStmt = LibraryCall<decltype(pDB2AllocStmt)>("pDB2AllocStmt");
  const auto setStmtOption = LibraryCall<decltype(pDB2SetStmtOption)>("pDB2SetStmtOption");
  const auto getStmtOption = LibraryCall<decltype(pDB2GetStmtOption)>("pDB2GetStmtOption");
  const auto error = LibraryCall<decltype(pDB2Error)>("pDB2Error");
  const auto freeStmt = LibraryCall<decltype(pDB2FreeStmt)>("pDB2FreeStmt");
  SQLHSTMT statement = nullptr;
  ASSERT_EQ(allocStmt(handle, &statement), kSuccess);
  constexpr SQLUSMALLINT kRowStatusPointer = 25;
  constexpr SQLUSMALLINT kMaxRows = 1;
  SQLINTEGER value = 0;
  // Tries setting and then reading the same option; both must fail with the same state.
  for (const bool set : {true, false}) {
    EXPECT_EQ(set ? setStmtOption(statement, kRowStatusPointer, 0)
                  : getStmtOption(statement, kRowStatusPointer, &value),
              kError);
    // Five characters of state and the closing zero. Clearing it in each round keeps the first
    // round's state from passing for the second's.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[256];
    SQLSMALLINT length = 0;
    // With the environment and connection handles null, the call reports the statement's error.
    // Reading takes the error off the statement, so the next round finds its own.
    error(nullptr, nullptr, statement, state, &native, message, sizeof message, &length);
    EXPECT_STREQ(reinterpret_cast<const char*>(state), "S1092");
  }
  // An option inside the call set still works on the same handle, so the refusals did not damage
  // the statement.
  EXPECT_EQ(setStmtOption(statement, kMaxRows, 5), kSuccess);
  // Dropping frees the handle itself and not just its cursor; a statement left over would fail the
  // fixture's check at the end.
  EXPECT_EQ(freeStmt(statement, kDrop), kSuccess);
}

TEST_F(Db2Library2, WorksBesideAnOdbcConnection) {
  KeepDriverManagerLoaded();
  Peer(
      "CREATE TABLE shared (id integer PRIMARY KEY, name varchar(10)); "
      "INSERT INTO shared VALUES (1, 'one')");
  // Opened through the same environment as the DB2 connection, so one environment serves both
  // drivers at once.
  KyrConnection* odbc = environment->OpenConnection("TYP=ODBC;DSN=KyrPgAnsi");
  ASSERT_NE(odbc, nullptr) << environment->Status().GetMessage();
  ASSERT_TRUE(Connection().ExecuteSQL("INSERT INTO SHARED VALUES (2, 'two')"));
  // The ODBC connection does not work in the test's schema, so the table is named with the schema
  // and in the server's own case.
  ASSERT_TRUE(odbc->ExecuteSQL("INSERT INTO " + ServerSchema() + ".shared VALUES (3, 'three')"))
      << odbc->Status().GetMessage();
  EXPECT_EQ(Rows("SELECT ID, NAME FROM SHARED ORDER BY ID"),
            (std::vector<std::string>{"1|one", "2|two", "3|three"}));
  CursorRef cursor(odbc->CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Open("SELECT count(*) FROM " + ServerSchema() + ".shared", false,
                           KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  EXPECT_EQ(Show(cursor->GetCurrentRow()->getValue(1)), "3");
  // The cursor is let go before its connection closes.
  cursor.reset();
  odbc->Close();
}

}  // namespace
}  // namespace kyr::test
