// The server's backend ends under the connection: in the middle of a fetch and of a
// transaction. Every later call fails with status 13, never "no data", and everything closes.

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

constexpr int kRows = 5000;

class LostServer : public OdbcTest {
 protected:
  ~LostServer() override {
    if (connection_) {
      if (connection_->CountsAsOpen()) connection_->Close();
      connection_->ReleaseRef();
    }
  }

  /// A connection of the case's flavour whose driver fetches a result in portions of 20 rows
  /// from a server-side cursor, so that the rows are still on the server while they are read.
  KyrConnection& Portioned() {
    const std::string connect = ConnectString() + ";UseDeclareFetch=1;Fetch=20";
    connection_ = GetParam().flavour == 3 ? environment->CreateConnection(connect)
                                          : new KyrODBC2Connection(environment.get(), connect);
    connection_->AddRef();
    EXPECT_TRUE(connection_->Open()) << connection_->Status().GetMessage();
    return *connection_;
  }

  /// The server's process of a connection, as the connection itself reports it.
  static std::string BackendOf(KyrConnection& connection) {
    CursorRef cursor(connection.CreateCursor(1, 0));
    if (!cursor->Open("SELECT pg_backend_pid()", false, KyrCursor::kKeep, KyrCursor::kKeep)) {
      ADD_FAILURE() << cursor->Status().GetMessage();
      return "0";
    }
    const std::string pid = TextOf(cursor->GetCurrentRow(), 1);
    cursor->Close();
    return pid;
  }

  /// Ends the backend from a session of its own, as an administrator or a crash would.
  void Terminate(const std::string& pid) {
    EXPECT_EQ(PeerQuery("SELECT pg_terminate_backend(" + pid + ")"), "t");
  }

  KyrConnection* connection_ = nullptr;
};

TEST_P(LostServer, InTheMiddleOfAFetch) {
  const std::string table = Name("lostfetch");
  Peer("CREATE TABLE " + table + " AS SELECT generate_series(1, " + std::to_string(kRows) +
       ") AS id");
  KyrConnection& connection = Portioned();
  const std::string backend = BackendOf(connection);
  CursorRef cursor(connection.CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Open("SELECT id FROM " + table + " ORDER BY id", false, KyrCursor::kKeep,
                           KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  int read = 1;
  for (; read < 10; ++read) ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(IntOf(cursor->GetCurrentRow(), 1), read);
  Terminate(backend);
  while (cursor->Move(Position::Next, 1)) ++read;
  EXPECT_LT(read, kRows);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << cursor->Status().GetMessage();
  // The count is not taken for final, and no later move reads on.
  EXPECT_FALSE(cursor->IsRowCountFinal());
  EXPECT_FALSE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  cursor->Close();
  EXPECT_FALSE(connection.ExecuteSQL("SELECT 1"));
  EXPECT_EQ(connection.Status().GetCode(), KyrStatusCode::Error);
  connection.Close();
  cursor.reset();
  EXPECT_EQ(PeerQuery("SELECT COUNT(*) FROM " + table), std::to_string(kRows));
  Peer("DROP TABLE " + table);
}

TEST_P(LostServer, InTheMiddleOfATransaction) {
  const std::string table = Name("losttrans");
  Peer("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)");
  Peer("INSERT INTO " + table + " VALUES (1)");
  KyrConnection& connection = Portioned();
  const std::string backend = BackendOf(connection);
  ASSERT_TRUE(connection.BeginTrans()) << connection.Status().GetMessage();
  ASSERT_TRUE(connection.ExecuteSQL("INSERT INTO " + table + " VALUES (2)"))
      << connection.Status().GetMessage();
  Terminate(backend);
  EXPECT_FALSE(connection.ExecuteSQL("INSERT INTO " + table + " VALUES (3)"));
  EXPECT_EQ(connection.Status().GetCode(), KyrStatusCode::Error);
  EXPECT_FALSE(connection.CommitTrans()) << "a commit that cannot reach the server succeeded";
  EXPECT_EQ(connection.Status().GetCode(), KyrStatusCode::Error);
  CursorRef cursor(connection.CreateCursor(1, 0));
  EXPECT_FALSE(cursor &&
               cursor->Open("SELECT id FROM " + table, false, KyrCursor::kKeep, KyrCursor::kKeep));
  if (cursor) {
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  }
  connection.Close();
  cursor.reset();
  EXPECT_EQ(PeerQuery("SELECT id FROM " + table + " ORDER BY id"), "1");
  Peer("DROP TABLE " + table);
}

INSTANTIATE_TEST_SUITE_P(Odbc, LostServer, ::testing::ValuesIn(PostgresCases()), CaseName);

}  // namespace
}  // namespace kyr::test
