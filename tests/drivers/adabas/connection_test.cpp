// Loading the client, connecting, and the answers about the data source.

#include <gmock/gmock.h>
#include <unistd.h>

#include "drivers/adabas/adabas_fixture.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/status.h"
#include "kyr/platform/io/host_name.h"

namespace kyr::test {
namespace {

using ::testing::HasSubstr;

using Connecting = AdabasTest;

TEST_F(Connecting, RunsStatementsOnAWarmDatabase) {
  // The table is made through the peer with small letters and read through the client with
  // capitals; both spellings must lead to the same table.
  Peer(
      "CREATE TABLE people (id integer PRIMARY KEY, name varchar(20)); INSERT INTO people "
      "VALUES (1, 'Ann'), (2, NULL)");
  EXPECT_EQ(Rows("SELECT ID, NAME FROM PEOPLE ORDER BY ID"),
            (std::vector<std::string>{"1|Ann", "2|NULL"}));
  EXPECT_EQ(Connection().GetUser(), User());
}

TEST_F(Connecting, NamesTheClientThatIsMissing) {
  struct Case {
    const char* what;
    std::string library;
  };
  for (const Case& c :
       {Case{"no library", ""}, Case{"a library without the calls", KYR_DB2_STANDIN}}) {
    SCOPED_TRACE(c.what);
    // The link of the round before has to go first, because symlink fails when the name already
    // exists.
    std::remove((root / "lib/odbclib.so").c_str());
    if (!c.library.empty()) {
      ASSERT_EQ(symlink(c.library.c_str(), (root / "lib/odbclib.so").c_str()), 0);
    }
    EXPECT_EQ(Env().OpenConnection(ConnectString()), nullptr);
    EXPECT_EQ(Env().Status().GetCode(), KyrStatusCode::Error);
    EXPECT_THAT(Env().Status().GetMessage(), HasSubstr(root / "lib/odbclib.so"));
  }
  // A client installed after a failed load is found by the next connection.
  std::remove((root / "lib/odbclib.so").c_str());
  // This must work in the same environment in which both loads failed, so a failure may not be
  // remembered as final.
  ASSERT_EQ(symlink(KYR_ADABAS_STANDIN, (root / "lib/odbclib.so").c_str()), 0);
  EXPECT_NE(Open(), nullptr);
}

TEST_F(Connecting, AStatementThatTouchesNoRowEndsWithNoData) {
  Peer("CREATE TABLE n (id integer PRIMARY KEY); INSERT INTO n VALUES (1)");
  for (const char* sql : {"UPDATE N SET ID = 2 WHERE ID = 5", "DELETE FROM N WHERE ID = 5"}) {
    CursorRef cursor(Connection().CreateCursor(1, 0));
    ASSERT_TRUE(cursor);
    // Open returns false although the server accepted the statement; the status code NoData is
    // what tells this from an error.
    EXPECT_FALSE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) << sql;
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData) << sql;
  }
  // The counterpart: one row is touched, so the same kind of statement returns true, and the peer
  // sees the changed value.
  CursorRef changed(Connection().CreateCursor(1, 0));
  EXPECT_TRUE(
      changed->Open("UPDATE N SET ID = 3 WHERE ID = 1", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << changed->Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT id FROM n"), "3");
}

TEST_F(Connecting, NumbersResultNamesThatTheClientCutToTheSame) {
  Peer("CREATE TABLE w (a integer, b integer); INSERT INTO w VALUES (1, 2)");
  CursorRef cursor = Query(
      "SELECT A, B AS A, A AS ABCDEFGHIJKLMNOPQRSTUVWX, B AS ABCDEFGHIJKLMNOPQRSTUVWY FROM W");
  ASSERT_TRUE(cursor && cursor->IsOpenBitSet());
  const KyrColumns& columns = *cursor->GetResultColumns();
  // Four result columns give a count of 5, because entry 0 is not one of them. That is why the
  // loop below reads at(i + 1).
  ASSERT_EQ(columns.Count(), 5u);
  // Names are cut to 18 characters, so the aliases ending in X and Y both become
  // ABCDEFGHIJKLMNOPQR. The later one gets a 1 appended, as does the second A.
  const std::vector<std::string> names = {"A", "A1", "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR1"};
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(std::string(columns.at(static_cast<std::uint16_t>(i + 1))->name), names[i]);
  // Equal names must not mix up the values: each column still delivers its own, 1 for A and 2 for
  // B.
  EXPECT_EQ(Rows("SELECT A, B AS A, A AS ABCDEFGHIJKLMNOPQRSTUVWX, B AS ABCDEFGHIJKLMNOPQRSTUVWY "
                 "FROM W"),
            std::vector<std::string>{"1|2|1|2"});
}

TEST_F(Connecting, RetriesOnceWhenTheServerIsBusy) {
  Peer("CREATE TABLE r (id integer PRIMARY KEY)");
  WriteFile(KernelFile("KYRDB.busy"), "");
  // A database on another host is connected once per attempt: the retry is the second one.
  const std::string host = pek_getLocalHostname();
  // The added "x" makes the host a foreign one, so no local state question or start comes between
  // the two attempts.
  KyrConnection* connection =
      Env().OpenConnection("TYP=ADABAS;DSN=" + host + "x:KYRDB;UID=" + User() + ";PWD=secret");
  ASSERT_NE(connection, nullptr) << Env().Status().GetMessage();
  // The refused first attempt does not leave the connection counted as lost.
  ASSERT_TRUE(connection->BeginTrans()) << connection->Status().GetMessage();
  ASSERT_TRUE(connection->ExecuteSQL("INSERT INTO R (ID) VALUES (1)"));
  EXPECT_TRUE(connection->CommitTrans()) << connection->Status().GetMessage();
  // Exactly one row shows that the insert was neither lost nor run twice.
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM r"), "1");
}

TEST_F(Connecting, RefusesAWrongPassword) {
  // The user must exist with its right password first; otherwise the refusals below could have
  // another cause.
  ASSERT_NE(Open(), nullptr);
  // "secretx" begins with the right password and the empty one has nothing to compare, so neither
  // a comparison by prefix nor a skipped check would pass.
  for (const char* password : {"wrong", "", "secretx"}) {
    SCOPED_TRACE(password);
    EXPECT_EQ(Env().OpenConnection("TYP=ADABAS;DSN=" + std::string(kDatabase) + ";UID=" + User() +
                                   ";PWD=" + password),
              nullptr);
    EXPECT_EQ(Env().Status().GetCode(), KyrStatusCode::Error);
    EXPECT_EQ(Env().Status().GetNativeError(), -4008);
  }
}

TEST_F(Connecting, ReportsAFailedConnectWithoutThePassword) {
  SetState("");
  WriteFile(KernelFile("KYRDB.nostart"), "");
  EXPECT_EQ(Env().OpenConnection(ConnectString(";CTRLUSER=CONTROL;CTRLPWD=cpw")), nullptr);
  EXPECT_EQ(Env().Status().GetCode(), KyrStatusCode::Error);
  // Both passwords are part of the connect string, that of the user and that of the control user,
  // and neither may appear in the message.
  EXPECT_THAT(Env().Status().GetMessage(), ::testing::Not(HasSubstr("secret")));
  EXPECT_THAT(Env().Status().GetMessage(), ::testing::Not(HasSubstr("cpw")));
}

TEST_F(Connecting, AnswersFromTheClientsInformation) {
  KyrAdaConnection& connection = Connection();
  // A failure that stands in the status does not change what the client answers.
  connection.Status().Set(KyrStatusCode::Error, "S1000", "earlier", 0, {});
  EXPECT_TRUE(connection.IsCapable(KyrCapability::ReadCommitted));
  // What every server offers is answered without the client; the rest is the engine's answer.
  for (const int id : {0, 1, 2, 3, 4, 6, 7, 13, 14, 16, 17, 19, 24, 25, 26})
    EXPECT_TRUE(connection.IsCapable(static_cast<KyrCapability>(id))) << id;
  for (const int id : {12, 15, 18, 21, 22, 28})
    EXPECT_FALSE(connection.IsCapable(static_cast<KyrCapability>(id))) << id;
  const XDatabaseDescriptorRef meta = connection.GetMetaData();
  EXPECT_TRUE(meta::IsCapable(meta, MetaCapability::Relations));
  // The mask looks at two bits only, and both must be set; other bits of the answer are left open.
  EXPECT_EQ(meta::Int16(meta, MetaInfo::AlterTable) & 0x06, 0x06);
  // What every server has alike is answered whatever the client says.
  struct Case {
    MetaInfo information;
    std::int16_t value;
  };
  // Only the first element names its type. The loop takes the list's element type from it, and the
  // bare braces after it are converted to the same type.
  for (const Case c : {Case{MetaInfo::Indexes, 3},
                       {MetaInfo::Views, 3},
                       {MetaInfo::IdentifierCase, 1},
                       {MetaInfo::QuotedIdentifierCase, 4},
                       {MetaInfo::UpdateRules, 0},
                       {MetaInfo::DeleteRules, 15},
                       {MetaInfo::SqlConformance, 1},
                       {MetaInfo::SqlGrammar, 3},
                       {MetaInfo::OuterJoins, 1}})
    EXPECT_EQ(meta::Int16(meta, c.information), c.value) << static_cast<int>(c.information);
}

TEST_F(Connecting, WorksInASecondEnvironment) {
  Peer("CREATE TABLE t (id integer); INSERT INTO t VALUES (7)");
  EXPECT_EQ(Rows("SELECT ID FROM T"), std::vector<std::string>{"7"});
  // Ending the environment releases what the first query used. The second query must connect again
  // by itself and find the table, which lives on in the server.
  EndEnvironment();
  EXPECT_EQ(Rows("SELECT ID FROM T"), std::vector<std::string>{"7"});
}

}  // namespace
}  // namespace kyr::test
