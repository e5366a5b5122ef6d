/*
 * Covers the life of a JDBC connection against H2: opening, reading its metadata, refused logins,
 * transactions, use from several threads, and release of the Java objects on close. Connections
 * come from the fixture's Open or, where a refusal is expected, straight from the environment,
 * whose status then holds the error. What a transaction left behind is read back through Peer and
 * not through the connection under test.
 */
#include <thread>

#include "jdbc_fixture.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/platform/java/java_vm.h"

namespace kyr::test {
namespace {

using JdbcConnection = H2Test;

/// The bytes of the VM's heap in use after a full collection, as the VM counts them.
std::int64_t JavaHeapInUse() {
  // Returns -1 when a Java call throws, so callers must rule that out before they compare two
  // results. The attachment comes first, since a JNIEnv is valid only on a thread that is attached
  // to the VM.
  PmvThreadAttach attach;
  JNIEnv* java = attach.GetEnvironment();
  jclass type = java->FindClass("java/lang/Runtime");
  const jmethodID get = java->GetStaticMethodID(type, "getRuntime", "()Ljava/lang/Runtime;");
  const jmethodID gc = java->GetMethodID(type, "gc", "()V");
  const jmethodID total = java->GetMethodID(type, "totalMemory", "()J");
  const jmethodID free = java->GetMethodID(type, "freeMemory", "()J");
  jobject runtime = java->CallStaticObjectMethod(type, get);
  // JNI forbids further method calls while an exception is pending, so each call here is made only
  // after a check. A failed totalMemory leaves its exception pending, which skips freeMemory and
  // ends in the -1 below.
  for (int i = 0; i < 3 && !java->ExceptionCheck(); ++i) java->CallVoidMethod(runtime, gc);
  std::int64_t used = java->ExceptionCheck() ? -1 : java->CallLongMethod(runtime, total);
  if (!java->ExceptionCheck()) used -= java->CallLongMethod(runtime, free);
  if (java->ExceptionCheck()) {
    java->ExceptionClear();
    used = -1;
  }
  // Local references on a natively attached thread last until it detaches unless they are deleted.
  java->DeleteLocalRef(runtime);
  java->DeleteLocalRef(type);
  return used;
}

TEST_F(JdbcConnection, OpensWithAQuotedUrlAndReadsTheNamingOfTheDatabase) {
  // The URL holds ';' and '=', which only its quotes keep in one option.
  KyrConnection* connection = Open(Url("MODE=REGULAR;DB_CLOSE_DELAY=0"));
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->GetIdentifierQuote(), '"');
  // H2 keeps quoted names as written and folds the others: names are case-sensitive.
  EXPECT_EQ(connection->GetIdentifierCase(), IdentifierCase::CaseSensitive);
  EXPECT_EQ(connection->GetUser(), "sa");
  EXPECT_FALSE(connection->GetTypeList().empty());
  EXPECT_TRUE(connection->IsTypeAvailable(KyrDatabaseType::BigInt));
  EXPECT_TRUE(connection->IsCapable(KyrCapability::BulkInsert));
  const XDatabaseDescriptorRef meta = connection->GetMetaData();
  EXPECT_EQ(meta::Text(meta, MetaInfo::ProductName), "H2");
  EXPECT_EQ(meta::Text(meta, MetaInfo::TableTerm), "TABLE");
  EXPECT_TRUE(meta::IsCapable(meta, MetaCapability::Transactions));
  EXPECT_EQ(meta::Int16(meta, MetaInfo::IdentifierCase), 1);
}

TEST_F(JdbcConnection, DescribesTheDatabaseFromItsMetadata) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  const XDatabaseDescriptorRef meta = connection->GetMetaData();
  struct Case {
    MetaInfo information;
    std::string text;
  };
  for (const Case& c : {Case{MetaInfo::IdentifierQuote, "\""},
                        {MetaInfo::CatalogSeparator, "."},
                        {MetaInfo::DriverName, "H2 JDBC Driver"},
                        {MetaInfo::DataSourceName, Url()}})
    EXPECT_EQ(meta::Text(meta, c.information), c.text) << static_cast<int>(c.information);
  // H2 keeps its database in files: names carry no catalog or schema.
  EXPECT_EQ(meta::Int16(meta, MetaInfo::SchemaUsage), 0);
  EXPECT_EQ(meta::Int16(meta, MetaInfo::CatalogUsage), 0);
  EXPECT_EQ(meta::Int16(meta, MetaInfo::Views), 3);
  EXPECT_EQ(meta::Int16(meta, MetaInfo::AlterTable),
            9 | static_cast<std::int16_t>(AlterTableAbility::AddColumn) |
                static_cast<std::int16_t>(AlterTableAbility::DropColumn));
  connection->SetIsolationLevel(KyrIsolationLevel::Serializable);
  EXPECT_EQ(connection->GetIsolationLevel(), KyrIsolationLevel::Serializable);
  // Reads the level back from H2 itself, as GetIsolationLevel alone could merely repeat what was
  // set. SESSION_ID() picks the connection's own session out of the list.
  CursorHold level(Query(*connection,
                         "SELECT ISOLATION_LEVEL FROM INFORMATION_SCHEMA.SESSIONS "
                         "WHERE SESSION_ID = SESSION_ID()"));
  EXPECT_EQ(TextOf(level->GetCurrentRow()->getValue(1)), "SERIALIZABLE");
}

TEST_F(JdbcConnection, ReportsAMissingDriverClassWithTheJavaException) {
  KyrConnection* connection =
      environment_->OpenConnection(ConnectString(Url(), "org.example.NoSuchDriver"));
  // No connection exists to ask for the reason, so the error has to be found in the environment's
  // status.
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(environment_->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_NE(environment_->Status().GetContext().find("ClassNotFoundException"), String::npos)
      << environment_->Status().GetContext();
}

TEST_F(JdbcConnection, AWrongPasswordIsReportedWithoutShowingIt) {
  Peer("CREATE USER ANNA PASSWORD 'Right-4711'");
  const std::string login = "TYP=JDBC;JDBCDRV=org.h2.Driver;URL=\"" + Url() + "\";UID=ANNA;PWD=";
  EXPECT_EQ(environment_->OpenConnection(login + "Sesame-4711"), nullptr);
  const KyrStatus& status = environment_->Status();
  EXPECT_TRUE(status.IsError());
  // State, message and context are joined, so that one search finds the password in whichever part
  // might show it. The text is built before the next OpenConnection, because status refers to the
  // environment's own object.
  const std::string told =
      status.GetSQLState() + " | " + status.GetMessage() + " | " + status.GetContext();
  EXPECT_NE(told.find("password"), std::string::npos) << told;
  EXPECT_EQ(told.find("Sesame-4711"), std::string::npos) << told;
  // The same login with the right password succeeds, which shows that the password alone caused
  // the refusal.
  EXPECT_NE(environment_->OpenConnection(login + "Right-4711"), nullptr)
      << environment_->Status().GetMessage();
}

TEST_F(JdbcConnection, ListsTheRegisteredDriversFromAnotherThreadToo) {
  ASSERT_NE(Open(), nullptr);
  String names;
  std::thread other([&] { names = environment_->ServerNames("JDBC"); });
  // The join must come before names is read: it orders the other thread's write before the checks.
  other.join();
  EXPECT_NE(names.find("org.h2.Driver;"), String::npos) << names;
  EXPECT_EQ(names.back(), ';');
}

TEST_F(JdbcConnection, ConnectsFromASecondThread) {
  KyrConnection* connection = nullptr;
  std::thread other([&] { connection = Open(); });
  other.join();
  ASSERT_NE(connection, nullptr);
  // The thread that opened the connection has ended by now, so its statements must not depend on
  // that thread's attachment to the VM.
  Execute(*connection, "CREATE TABLE T(ID INT)");
  Execute(*connection, "INSERT INTO T VALUES (7)");
  EXPECT_EQ(Peer("SELECT ID FROM T"), (PeerRows{{"7"}}));
}

TEST_F(JdbcConnection, AThreadLocalClosesItsConnectionAfterTheThreadsTieToTheVmEnded) {
  // Made before the thread's first Java call, so destroyed after the tie's end.
  struct Closer {
    KyrConnection* connection = nullptr;
    // Runs while the thread exits, so Close must be able to reach the VM again after the thread's
    // tie to it is gone.
    ~Closer() {
      if (connection) connection->Close();
    }
  };
  std::thread([this] {
    // Thread-local objects are destroyed in the reverse order of their construction. Declaring
    // this one after Open would have it destroyed first, while the tie still stands, and the case
    // would no longer be tested.
    thread_local Closer closer;
    closer.connection = Open();
    if (!closer.connection) return;
    Execute(*closer.connection, "CREATE TABLE T(ID INT)");
    Execute(*closer.connection, "INSERT INTO T VALUES (7)");
  }).join();
  EXPECT_EQ(Peer("SELECT ID FROM T"), (PeerRows{{"7"}}));
}

TEST_F(JdbcConnection, RollsBackAndCommitsItsTransaction) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  // Created before the first BeginTrans, so that the rollback takes away row 1 but not the table.
  Execute(*connection, "CREATE TABLE T(ID INT)");
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO T VALUES (1)");
  ASSERT_TRUE(connection->RollbackTrans());
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO T VALUES (2)");
  ASSERT_TRUE(connection->CommitTrans());
  EXPECT_EQ(Peer("SELECT ID FROM T"), (PeerRows{{"2"}}));
}

TEST_F(JdbcConnection, ACommitAfterAFailedStatementKeepsTheRestWhereTheDatabaseDoes) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE TABLE T(ID INT)");
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO T VALUES (1)");
  // Called directly because the failure is expected. H2 undoes only the failed statement, so row 1
  // stays in the open transaction and the commit must keep it.
  EXPECT_FALSE(connection->ExecuteSQL("INSERT INTO NOSUCH VALUES (1)"));
  EXPECT_TRUE(connection->CommitTrans()) << connection->Status().GetMessage();
  EXPECT_EQ(Peer("SELECT ID FROM T"), (PeerRows{{"1"}}));
}

// Both ways of ending a transaction must bring back auto-commit. If the commit did not, row 2
// would fall into the next transaction and vanish with row 3; if the rollback did not, row 4 would
// stay uncommitted. Rows 1, 2 and 4 remain only when both do.
TEST_F(JdbcConnection, AWriteAfterTheTransactionsIsKeptAsWithoutThem) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE TABLE T(ID INT)");
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO T VALUES (1)");
  ASSERT_TRUE(connection->CommitTrans());
  Execute(*connection, "INSERT INTO T VALUES (2)");
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO T VALUES (3)");
  ASSERT_TRUE(connection->RollbackTrans());
  Execute(*connection, "INSERT INTO T VALUES (4)");
  EXPECT_TRUE(connection->IsAutoCommit());
  EXPECT_EQ(Peer("SELECT ID FROM T ORDER BY ID"), (PeerRows{{"1"}, {"2"}, {"4"}}));
}

TEST_F(JdbcConnection, AClosedConnectionLetsGoOfItsJavaObjects) {
  // Closed connections stay listed in the environment until they are removed; each of these
  // reaches a database of its own, which Java can free only once nothing holds the connection.
  auto openAndClose = [this](int count) {
    for (int i = 0; i < count; ++i) {
      KyrConnection* connection = Open("jdbc:h2:" + (dir_ / ("c" + std::to_string(i))));
      // An assertion that fails inside the lambda leaves only the lambda; the test itself goes on.
      ASSERT_NE(connection, nullptr);
      connection->Close();
      ASSERT_TRUE(connection->Status().IsSuccess()) << connection->Status().GetMessage();
    }
  };
  // A few rounds first, so that classes and caches loaded once are already counted in the first
  // measurement and not taken for a leak.
  openAndClose(5);
  const std::int64_t before = JavaHeapInUse();
  openAndClose(100);
  const std::int64_t after = JavaHeapInUse();
  // Without these checks a failed second measurement of -1 would give a negative difference and
  // pass the limit of 20 MiB.
  ASSERT_GT(before, 0);
  ASSERT_GT(after, 0);
  // An H2 database held open keeps over a megabyte; a hundred of them would be far above this.
  EXPECT_LT(after - before, 20 << 20) << "heap " << before << " -> " << after;
}

}  // namespace
}  // namespace kyr::test
