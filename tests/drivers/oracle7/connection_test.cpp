/*
 * Exercises the Oracle 7 driver's connection: logon and refusal, privileges, transactions,
 * cancelling, use from two threads, a second environment and the metadata. Statements go out
 * through the driver, while Pg looks at the same tables in PostgreSQL directly, so that most
 * outcomes are judged by what the database holds. Server events such as breaks and received calls
 * are compared with a count taken earlier in the same test. BeginTrans opens a transaction that
 * lasts until commit, rollback or close; outside one, each statement commits by itself.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "kyr/cursor/row.h"
#include "kyr/drivers/oracle7/connection.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/type_info.h"
#include "kyr/platform/text/encoding.h"
#include "oracle7_fixture.h"

namespace kyr::test {
namespace {

using Oracle7Connection = Oracle7Test;

TEST_F(Oracle7Connection, ALowerCaseUserAndAPasswordWithAtAndSlashLogOnToTheNamedServer) {
  std::string lower = User();
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  // The password stands in double quotes within the connect string, and the user name is given in
  // lower case on purpose. The environment variable must be set, since a null from getenv cannot
  // be appended to a string.
  KyrConnection* connection =
      Environment()->OpenConnection("TYP=ORCL7;UID=" + lower + ";PWD=\"" + Password() +
                                    "\";DSN=" + std::getenv("KYR_TEST_PG_DATABASE"));
  ASSERT_NE(connection, nullptr) << Environment()->Status().GetMessage();
  // The user name takes the account's spelling, so that bare table names resolve.
  EXPECT_EQ(connection->GetUser(), User());
  // PostgreSQL folds the unquoted name to lower case, and the driver is asked for EMP without an
  // owner. Finding it therefore depends on the user name having been matched to the account.
  Pg("CREATE TABLE emp (id integer)");
  connection->GetTableCount();
  KyrTable* table = connection->OpenTable("EMP");
  EXPECT_NE(table, nullptr) << connection->Status().GetMessage();
}

TEST_F(Oracle7Connection, AWrongPasswordOrAnUnknownServerIsReportedAndLeavesItClosed) {
  const std::string database = std::getenv("KYR_TEST_PG_DATABASE");
  struct Case {
    std::string connect;
    std::int32_t code;
  };
  // The native codes are Oracle's own: 1017 for a refused user name or password, 12154 for a
  // server name that cannot be resolved.
  const Case cases[] = {
      {"TYP=ORCL7;UID=" + User() + ";PWD=wrong;DSN=" + database, 1017},
      {"TYP=ORCL7;UID=" + User() + ";PWD=\"" + Password() + "\";DSN=elsewhere", 12154},
  };
  for (const Case& c : cases) {
    // CreateConnection hands out a connection that is not yet open, so the object is still there
    // to be asked for its status after Open fails.
    KyrConnection* connection = Environment()->CreateConnection(c.connect);
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->Open()) << c.connect;
    EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_EQ(connection->Status().GetSQLState(), "S1000");
    EXPECT_EQ(connection->Status().GetNativeError(), c.code) << connection->Status().GetMessage();
    // Only the second case logs on with the real password, so it is the one in which this search
    // could find something.
    EXPECT_EQ(connection->Status().GetMessage().find(Password()), String::npos);
  }
}

TEST_F(Oracle7Connection, AUserNameThatCouldNameAnotherAccountOrServerIsRefused) {
  // Taken before the first attempt: the refusals must come from the driver itself, without a
  // single call reaching the server.
  const int before = ReceivedCount();
  // Oracle reads a logon as user/password@server, so a slash or an at sign inside the name would
  // move the logon to another account or server. The third name tries the same from behind its own
  // quotes.
  for (const std::string& user :
       {User() + "/x", User() + "@" + "kyrtest", "\"" + User() + "\"/p"}) {
    KyrConnection* connection =
        Environment()->CreateConnection("TYP=ORCL7;UID=\"" + user + "\";PWD=" + Password());
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->Open()) << user;
    EXPECT_EQ(connection->Status().GetSQLState(), "28000") << user;
  }
  EXPECT_EQ(ReceivedCount(), before);
}

TEST_F(Oracle7Connection, SystemPrivilegesAreReadInAnyCase) {
  Pg("INSERT INTO oracle7_dictionary.sys_privs VALUES ('" + User() + "', 'select any table'), ('" +
     User() + "', 'DROP ANY VIEW'), ('" + User() + "', 'BECOME USER')");
  // GetSystemPrivileges is called through the driver's own class. The cast gives null both for a
  // failed logon and for a connection of another class, so one assertion covers both.
  auto* connection = dynamic_cast<KyrORCL7Connection*>(Open());
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->GetSystemPrivileges(), 160);
  // A second logon counts afresh.
  Pg("DELETE FROM oracle7_dictionary.sys_privs WHERE username = '" + User() + "'");
  // The privileges are read at logon, so the deleted rows show only after the same connection is
  // closed and opened again.
  connection->Close();
  ASSERT_TRUE(connection->Open()) << connection->Status().GetMessage();
  EXPECT_EQ(connection->GetSystemPrivileges(), 0);
}

TEST_F(Oracle7Connection, ClosingInsideATransactionCommitsNothing) {
  Pg("CREATE TABLE t (id integer)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO T VALUES (1)");
  // Closes with the insert still uncommitted; the count that follows, taken from outside, must be
  // zero.
  connection->Close();
  EXPECT_EQ(Pg("SELECT count(*) FROM t"), (PgRows{{"0"}}));
  // With auto-commit, each statement lasts at once.
  ASSERT_TRUE(connection->Open());
  Execute(*connection, "INSERT INTO T VALUES (2)");
  // Only row 2 may be there: the row of the abandoned transaction must not come back with the new
  // logon.
  EXPECT_EQ(Pg("SELECT id FROM t"), (PgRows{{"2"}}));
}

TEST_F(Oracle7Connection, CommitAndRollbackReachTheServerAndAFailedCommitIsReported) {
  // The foreign key is deferred, so PostgreSQL checks it at commit and not at the insert. This
  // lets a statement succeed and its commit fail.
  Pg("CREATE TABLE p (id integer PRIMARY KEY); CREATE TABLE c (id integer REFERENCES p "
     "DEFERRABLE INITIALLY DEFERRED)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO P VALUES (1)");
  ASSERT_TRUE(connection->RollbackTrans());
  EXPECT_EQ(Pg("SELECT count(*) FROM p"), (PgRows{{"0"}}));
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO P VALUES (2)");
  ASSERT_TRUE(connection->CommitTrans());
  EXPECT_EQ(Pg("SELECT id FROM p"), (PgRows{{"2"}}));
  ASSERT_TRUE(connection->BeginTrans());
  // Table p holds only 2, so 7 has no parent. The insert itself passes, and the commit has to
  // report the failure.
  Execute(*connection, "INSERT INTO C VALUES (7)");
  EXPECT_FALSE(connection->CommitTrans());
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
  // Oracle's 2091 says that the transaction was rolled back, which the empty table then confirms.
  EXPECT_EQ(connection->Status().GetNativeError(), 2091) << connection->Status().GetMessage();
  EXPECT_EQ(Pg("SELECT count(*) FROM c"), (PgRows{{"0"}}));
  // With auto-commit, a statement whose commit fails fails too.
  connection->Close();
  ASSERT_TRUE(connection->Open()) << connection->Status().GetMessage();
  // Here the insert and its commit are one call, so the deferred check has to make ExecuteSQL
  // itself return false.
  EXPECT_FALSE(connection->ExecuteSQL("INSERT INTO C VALUES (8)"));
  EXPECT_EQ(connection->Status().GetNativeError(), 2091) << connection->Status().GetMessage();
  EXPECT_EQ(Pg("SELECT count(*) FROM c"), (PgRows{{"0"}}));
}

TEST_F(Oracle7Connection, CancelFromAnotherThreadEndsAHeldStatementAndTheConnectionWorksOn) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(connection->CreateCursor(1, 0));
  const int breaks = Breaks();
  // Tells the canceller that Open has returned, so that it neither waits forever for a statement
  // that never ran nor cancels one that is over.
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    // Only once the server holds the statement, so that the break meets it.
    while (!done.load() && Running() == 0) std::this_thread::yield();
    if (!done.load()) cursor->Cancel();
  });
  // Blocks this thread until the break arrives; without one, the statement would sleep for a
  // minute.
  const bool opened =
      cursor->Open("SELECT pg_sleep(60) FROM DUAL", false, KyrCursor::kKeep, KyrCursor::kKeep);
  // Must come before the join: if the statement failed at once, the canceller would still be
  // waiting for it to run.
  done.store(true);
  canceller.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
  // Exactly one break may reach the server for one Cancel.
  EXPECT_EQ(Breaks(), breaks + 1);
  cursor->Close();
  CursorHold again(Query(*connection, "SELECT 5 FROM DUAL"));
  ASSERT_TRUE(again->Status().IsSuccess()) << again->Status().GetMessage();
  EXPECT_EQ(Rows(*again.get()), (PgRows{{"5"}}));
}

TEST_F(Oracle7Connection, TwoThreadsCallingOnOneConnectionTakeTurns) {
  Pg("CREATE TABLE n AS SELECT g AS id FROM generate_series(1, 50) g");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold first(connection->CreateCursor(1, 0x03));
  CursorHold second(connection->CreateCursor(1, 0x03));
  std::atomic<int> rows{0};
  // The engine's connection object is not shared between threads: opening and closing, which
  // touch it, take turns here; the fetches, which are client calls only, run at once.
  std::mutex engine;
  // Each thread has a cursor of its own and shares the connection and the row counter. The result
  // of Open is not checked here, so a failed round has to show in the total.
  const auto read = [&](KyrCursor* cursor) {
    for (int round = 0; round < 5; ++round) {
      {
        // The inner block releases the lock before the fetches; held any longer, it would keep the
        // two threads from ever fetching at the same time.
        const std::lock_guard<std::mutex> lock(engine);
        cursor->Open("SELECT ID FROM N ORDER BY ID", false, KyrCursor::kKeep, KyrCursor::kKeep);
      }
      for (; !cursor->IsBOF() && !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1))
        rows.fetch_add(1);
      const std::lock_guard<std::mutex> lock(engine);
      cursor->Close();
    }
  };
  std::thread a(read, first.get());
  std::thread b(read, second.get());
  a.join();
  b.join();
  // Every row twice five times; an overlap would be a breach the stand-in reports.
  EXPECT_EQ(rows.load(), 500);
}

TEST_F(Oracle7Connection, ASecondEnvironmentLoadsTheClientAgain) {
  {
    KyrConnection* connection = Open();
    ASSERT_NE(connection, nullptr);
  }
  // Every connection is closed before its environment is dropped, and the pointer from the block
  // above is not used again.
  for (KyrConnection* connection : Environment()->GetConnections()) connection->Close();
  DropEnvironment();
  KyrEnvironmentRef again;
  KyrConnection* connection = again->OpenConnection(ConnectString());
  ASSERT_NE(connection, nullptr) << again->Status().GetMessage();
  CursorHold cursor(Query(*connection, "SELECT 1 FROM DUAL"));
  EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"1"}}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(Oracle7Connection, TheMetadataAnswersFromItsOwnTables) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  const XDatabaseDescriptorRef meta = connection->GetMetaData();
  ASSERT_TRUE(meta.is());
  const auto text = [&](MetaInfo id) {
    return OUStringToString(meta->getInfo(static_cast<std::int16_t>(id)).getString(),
                            TextEncoding::System);
  };
  // The repeated ATAN is expected: the test pins the list as the driver gives it.
  EXPECT_NE(text(MetaInfo::NumericFunctions).find("ATAN;ATAN;"), std::string::npos);
  EXPECT_EQ(text(MetaInfo::SchemaTerm), "OWNER");
  EXPECT_EQ(meta->getInfo(static_cast<std::int16_t>(MetaInfo::OuterJoins)).getINT16(), 7);
  // The server's own limits: a key of 16 columns, names of 30 characters, 254 columns.
  struct Limit {
    MetaLimit id;
    std::int32_t value;
  };
  for (const Limit& limit : {Limit{MetaLimit::ColumnsInIndex, 16},
                             {MetaLimit::Statement, 65536},
                             {MetaLimit::ColumnName, 30},
                             {MetaLimit::ColumnsInTable, 254},
                             {MetaLimit::TablesInSelect, 0},
                             {MetaLimit::UserName, 30}})
    EXPECT_EQ(meta->getLimit(static_cast<std::int16_t>(limit.id)), limit.value)
        << static_cast<int>(limit.id);
  EXPECT_EQ(meta->getLimit(16), 0);
  EXPECT_FALSE(meta->isCapable(2));
  EXPECT_TRUE(meta->isCapable(13));
  using T = KyrDatabaseType;
  // The direction matters, and no rule can be inferred from one pair: Double does not convert even
  // to itself, and Char converts to VarBinary but not to Binary.
  const auto can = [&](T from, T to) {
    return meta->canConvert(static_cast<std::int16_t>(from), static_cast<std::int16_t>(to));
  };
  EXPECT_TRUE(can(T::VarChar, T::Timestamp));
  EXPECT_FALSE(can(T::Timestamp, T::Integer));
  EXPECT_FALSE(can(T::Double, T::Double));
  EXPECT_FALSE(can(T::Char, T::Binary));
  EXPECT_TRUE(can(T::Char, T::VarBinary));
  // The types: NUMBER(3,0) stands for both TINYINT and BIT.
  const KyrTypeInfo* tiny = connection->GetColumnTypeInfo(T::TinyInt);
  // The two lookups go by type, so entries that share a type name must stay apart; BIT is told by
  // its precision of 1.
  const KyrTypeInfo* bit = connection->GetColumnTypeInfo(T::Bit);
  ASSERT_NE(tiny, nullptr);
  ASSERT_NE(bit, nullptr);
  EXPECT_EQ(tiny->typeName, "NUMBER(3,0)");
  EXPECT_EQ(bit->typeName, "NUMBER(3,0)");
  EXPECT_EQ(bit->precision, 1u);
  EXPECT_EQ(connection->GetColumnTypeInfo(T::LongVarChar)->precision, 42949672u);
}

}  // namespace
}  // namespace kyr::test
