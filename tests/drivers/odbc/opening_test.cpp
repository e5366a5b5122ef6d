// What opening settles: the connect string whole, a connection that fails after connecting is
// disconnected, the driver's answers about itself, and cursors on handles of their own.

#include <cstdlib>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/drivers/cli/entry_points.h"
#include "kyr/drivers/odbc/cursor.h"
#include "kyr/engine/meta_data.h"

namespace kyr::test {
namespace {

decltype(pSQLGetFunctions) theGetFunctions = nullptr;
decltype(pSQLGetInfo) theGetInfo = nullptr;
SQLUSMALLINT theMissingFunction = 0;

SQLRETURN LackingGetFunctions(SQLHDBC handle, SQLUSMALLINT function, SQLUSMALLINT* available) {
  const SQLRETURN rc = theGetFunctions(handle, function, available);
  if (function == theMissingFunction) *available = 0;
  return rc;
}

/// A driver that carries one active statement per connection.
SQLRETURN OneStatementGetInfo(SQLHDBC handle, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT size,
                              SQLSMALLINT* length) {
  if (info == static_cast<SQLUSMALLINT>(cli::Info::ActiveStatements)) {
    *static_cast<SQLUSMALLINT*>(value) = 1;
    return cli::kSuccess;
  }
  return theGetInfo(handle, info, value, size, length);
}

class Opening : public OdbcTest {
 protected:
  Opening() {
    // Loaded first, so that a wrapper put in place is not overwritten by the loading.
    String library;
    KyrODBC3Connection::EnvironmentHandle(environment.get(), library);
    KyrODBC2Connection::EnvironmentHandle(environment.get(), library);
  }
  decltype(pSQLGetFunctions)& GetFunctionsVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLGetFunctions : pSQLGetFunctions;
  }
  decltype(pSQLGetInfo)& GetInfoVariable() {
    return GetParam().flavour == 3 ? pODBC3SQLGetInfo : pSQLGetInfo;
  }
  /// A connection of the case's flavour, not yet opened.
  KyrConnection* Make(const std::string& connect) {
    KyrConnection* connection =
        GetParam().flavour == 3
            ? static_cast<KyrConnection*>(new KyrODBC3Connection(environment.get(), connect))
            : new KyrODBC2Connection(environment.get(), connect);
    connection->AddRef();
    made_.push_back(connection);
    return connection;
  }
  ~Opening() override {
    for (KyrConnection* connection : made_) connection->ReleaseRef();
  }

  /// The server's sessions that carry an application name.
  std::string Sessions(const std::string& name) {
    return PeerQuery("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = '" + name +
                     "'");
  }

 private:
  std::vector<KyrConnection*> made_;
};

TEST_P(Opening, TheWholeConnectStringReachesTheDriver) {
  // Before the data source's name stands an option longer than any fixed buffer would take.
  const std::string connect = "TYP=ODBC;Description=" + std::string(5000, 'x') + ";" +
                              ConnectString().substr(std::string("TYP=ODBC;").size());
  KyrConnection* connection = Make(connect);
  EXPECT_TRUE(connection->Open()) << connection->Status().GetMessage();
  connection->Close();
}

// A value that holds ODBC's separators reaches the driver as one value: a password adds no
// option of its own to the connect string.
TEST_P(Opening, APasswordAddsNoOptions) {
  const std::string mark = "kyr" + Bare(Name("pw"));
  for (const std::string& password :
       {"x;ConnSettings=SET application_name TO " + mark + ";y", std::string("x;DATABASE=nosuch;y"),
        "{a}};ConnSettings=SET application_name TO " + mark + ";}"}) {
    KyrConnection* connection = Make(ConnectString() + ";PWD=\"" + password + "\"");
    ASSERT_TRUE(connection->Open()) << password << ": " << connection->Status().GetMessage();
    EXPECT_EQ(Sessions(mark), "0") << password;
    connection->Close();
  }
  // The server checks this login's password, which holds every separator: it arrives whole.
  const char* login = std::getenv("KYR_TEST_PG_LOGIN");
  const char* secret = std::getenv("KYR_TEST_PG_LOGIN_PASSWORD");
  ASSERT_TRUE(login && secret) << "the server has no login checked by password";
  const std::string as = ConnectString() + ";UID=" + login + ";PWD=";
  KyrConnection* checked = Make(as + '"' + secret + '"');
  EXPECT_TRUE(checked->Open()) << checked->Status().GetMessage();
  checked->Close();
  EXPECT_FALSE(Make(as + "wrong")->Open());
}

TEST_P(Opening, AConnectionThatFailsAfterConnectingIsDisconnected) {
  const std::string mark = "kyr" + Bare(Name("m"));
  KyrConnection* connection =
      Make(ConnectString() + ";ConnSettings=SET application_name TO " + mark);
  const auto& variable = GetFunctionsVariable();
  theGetFunctions = variable;
  theMissingFunction = static_cast<SQLUSMALLINT>(cli::Function::Tables);
  GetFunctionsVariable() = &LackingGetFunctions;
  const bool opened = connection->Open();
  GetFunctionsVariable() = theGetFunctions;
  EXPECT_FALSE(opened);
  EXPECT_EQ(connection->Status().GetSQLState(), "S1C00");
  EXPECT_EQ(Sessions(mark), "0") << "the refused connection is not left connected";

  KyrConnection* working = Make(ConnectString() + ";ConnSettings=SET application_name TO " + mark);
  ASSERT_TRUE(working->Open()) << working->Status().GetMessage();
  EXPECT_EQ(Sessions(mark), "1") << "the mark is seen by the server";
  working->Close();
}

TEST_P(Opening, ACursorBeyondTheDriversStatementsGetsAConnectionOfItsOwn) {
  const std::string t = Name("own");
  Peer("CREATE TABLE " + t + " (id INTEGER)");
  Peer("INSERT INTO " + t + " VALUES (1), (2)");
  theGetInfo = GetInfoVariable();
  GetInfoVariable() = &OneStatementGetInfo;
  KyrODBCConnection& connection = Connection();
  GetInfoVariable() = theGetInfo;
  ASSERT_EQ(connection.ActiveStatements(), 1);
  const CursorOptions forward{CursorOption::ReadOnly, CursorOption::ForwardOnly};
  CursorRef first(connection.CreateCursor(1, forward.ToBits()));
  CursorRef second(connection.CreateCursor(1, forward.ToBits()));
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(static_cast<KyrODBCCursor*>(first.get())->HasPrivateConnection());
  EXPECT_TRUE(static_cast<KyrODBCCursor*>(second.get())->HasPrivateConnection());
  ASSERT_TRUE(first->Open("SELECT id FROM " + t + " ORDER BY id", false, KyrCursor::kKeep,
                          KyrCursor::kKeep));
  ASSERT_TRUE(second->Open("SELECT COUNT(*) FROM " + t, false, KyrCursor::kKeep, KyrCursor::kKeep))
      << second->Status().GetMessage();
  EXPECT_EQ(IntOf(first->GetCurrentRow(), 1), 1);
  EXPECT_EQ((*second->GetCurrentRow())[1]->toINT32(), 2);
  // The private connection works outside the connection's transaction, which runs on the
  // connection's handle once the first cursor has let it go.
  first.reset();
  ASSERT_TRUE(connection.BeginTrans());
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO " + t + " VALUES (3)"));
  second->Close();
  ASSERT_TRUE(second->Open("SELECT COUNT(*) FROM " + t, false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ((*second->GetCurrentRow())[1]->toINT32(), 2) << "the uncommitted row is not seen";
  ASSERT_TRUE(connection.RollbackTrans());
}

TEST_P(Opening, AReopenedConnectionCarriesItsCursorsOnItsOwnHandleAgain) {
  theGetInfo = GetInfoVariable();
  GetInfoVariable() = &OneStatementGetInfo;
  KyrConnection* connection = Make(ConnectString());
  ASSERT_TRUE(connection->Open()) << connection->Status().GetMessage();
  const CursorOptions forward{CursorOption::ReadOnly, CursorOption::ForwardOnly};
  CursorRef before(connection->CreateCursor(1, forward.ToBits()));
  ASSERT_TRUE(before);
  EXPECT_FALSE(static_cast<KyrODBCCursor*>(before.get())->HasPrivateConnection());
  // Closing takes the cursor away while the application still holds it.
  connection->Close();
  ASSERT_TRUE(connection->Open()) << connection->Status().GetMessage();
  GetInfoVariable() = theGetInfo;
  CursorRef after(connection->CreateCursor(1, forward.ToBits()));
  ASSERT_TRUE(after);
  EXPECT_FALSE(static_cast<KyrODBCCursor*>(after.get())->HasPrivateConnection())
      << "a cursor beyond the limit would work outside the connection's transaction";
  connection->Close();
}

TEST_P(Opening, TheDriverTellsAboutItself) {
  const XDatabaseDescriptorRef meta = Connection().GetMetaData();
  // PostgreSQL sorts NULL above every value (SQL_NC_HIGH).
  EXPECT_EQ(meta::Int16(meta, MetaInfo::NullSorting), 3);
  EXPECT_TRUE(meta::IsCapable(meta, MetaCapability::Transactions));
  EXPECT_EQ(meta::Text(meta, MetaInfo::ProductName), "PostgreSQL");
  EXPECT_EQ(Connection().GetIdentifierQuote(), '"');
  EXPECT_EQ(Connection().GetUser(), "postgres");
  EXPECT_TRUE(Connection().IsCapable(KyrCapability::Writable));
  EXPECT_TRUE(Connection().IsCapable(KyrCapability::ForeignKeys));
  bool timestamp = false;
  for (const auto& type : Connection().GetTypeList())
    timestamp |= type->type == KyrDatabaseType::Timestamp;
  EXPECT_TRUE(timestamp) << "dates and times are among the types in both call sets";
}

// The connection's capabilities that hold for every driver of a flavour, and those that the
// driver's answers decide.
TEST_P(Opening, AnswersTheCapabilitiesOfItsFlavour) {
  const bool odbc2 = GetParam().flavour == 2;
  struct Case {
    int capability;
    bool capable;
  };
  // psqlODBC scrolls backwards in both call sets, and its ODBC 3 static and keyset cursors
  // move relative to the row they stand on.
  for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{6, true}, Case{7, true},
                        Case{13, true}, Case{14, odbc2}, Case{25, true}, Case{26, true}})
    EXPECT_EQ(Connection().IsCapable(static_cast<KyrCapability>(c.capability)), c.capable)
        << "capability " << c.capability;
}

INSTANTIATE_TEST_SUITE_P(Odbc, Opening, ::testing::ValuesIn(PostgresCases()), CaseName);

}  // namespace
}  // namespace kyr::test
