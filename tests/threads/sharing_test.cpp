// Engine objects that several threads use at once: the environment, one connection, one
// database, and connections of their own.

#include <mutex>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/document/database.h"
#include "threads/threads_fixture.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

constexpr int kRows = 120;
constexpr int kThreads = 4;

/// Reads a query to the end through a cursor of its own and answers the sum of its IDs, which
/// the caller knows beforehand. With `turns`, making, opening, closing and dropping the cursor
/// hold it: the connection's own status is for one thread at a time, while the reading runs at
/// once with the other threads'.
std::int64_t SumOfIds(KyrConnection& connection, const std::string& sql,
                      std::recursive_mutex* turns = nullptr) {
  std::unique_lock<std::recursive_mutex> turn;
  if (turns) turn = std::unique_lock(*turns);
  CursorRef cursor(connection.CreateCursor(1, 0));
  if (!cursor) return -1;
  if (!cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) {
    ADD_FAILURE() << sql << ": " << cursor->Status().GetMessage();
    return -2;
  }
  if (turn) turn.unlock();
  std::int64_t sum = 0;
  for (bool on = cursor->GetMode() == KyrCursor::OnRow; on; on = cursor->Move(Position::Next, 1))
    sum += IntOf(cursor->GetCurrentRow(), 1);
  if (cursor->Status().IsError()) {
    ADD_FAILURE() << sql << " ended with " << static_cast<int>(cursor->Status().GetCode()) << ": "
                  << cursor->Status().GetMessage();
    return -3;
  }
  if (turns) turn.lock();
  cursor->Close();
  cursor.reset();
  return sum;
}

constexpr std::int64_t kSum = std::int64_t{kRows} * (kRows + 1) / 2;

using SharedDbase = ThreadsDbase;

TEST_F(SharedDbase, ThreadsReadCursorsOfOneConnectionAtOnce) {
  MakeTable("t", kRows);
  KyrConnection& connection = *Connection();
  std::recursive_mutex turns;
  std::atomic<int> wrong{0};
  Crowd crowd;
  for (int thread = 0; thread < kThreads; ++thread)
    crowd.Add([&] {
      for (int round = 0; round < 10; ++round)
        if (SumOfIds(connection, "SELECT ID, NAME FROM t", &turns) != kSum) ++wrong;
    });
  crowd.Join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(SharedDbase, ThreadsWithConnectionsOfTheirOwnReadOneFolder) {
  MakeTable("t", kRows);
  std::atomic<int> wrong{0};
  Crowd crowd;
  for (int thread = 0; thread < kThreads; ++thread)
    crowd.Add([&] {
      for (int round = 0; round < 5; ++round) {
        KyrConnection* connection = Connect();
        if (!connection) {
          ++wrong;
          continue;
        }
        if (SumOfIds(*connection, "SELECT ID, NAME FROM t WHERE ID > 0") != kSum) ++wrong;
        connection->Close();
      }
    });
  crowd.Join();
  EXPECT_EQ(wrong, 0);
}

// The database's operations reach its document under the document's lock; a close on another
// thread ends the document, and an operation then finds none.
TEST_F(SharedDbase, DatabaseOperationsMeetACloseOnAnotherThread) {
  MakeTable("t", 3);
  const std::string file = dir / "shared.kyr";
  ASSERT_TRUE(environment->CreateDatabase(file, "Shared", "TYP=DBF;DSN=" + dir.Path()))
      << environment->Status().GetMessage();
  for (int round = 0; round < 20; ++round) {
    KyrDatabase* database = environment->OpenDatabase(file);
    ASSERT_NE(database, nullptr) << environment->Status().GetMessage();
    database->AddRef();
    std::atomic<bool> closed{false};
    std::atomic<int> wrong{0};
    Crowd crowd;
    crowd.Add([&] {
      while (!closed) {
        const String title = database->Title();
        if (!title.empty() && title != "Shared") ++wrong;
        database->ConnectStr();
      }
    });
    crowd.Add([&] {
      std::this_thread::yield();
      database->Close();
      closed = true;
    });
    crowd.Join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(database->Title().empty());
    database->ReleaseRef();
  }
}

using SharedOdbc = OdbcTest;

TEST_P(SharedOdbc, ThreadsReadCursorsOfOneConnectionAtOnce) {
  const std::string table = Name("shared");
  Peer("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)");
  Peer("INSERT INTO " + table + " SELECT generate_series(1, " + std::to_string(kRows) + ")");
  KyrConnection& connection = Connection();
  std::recursive_mutex turns;
  std::atomic<int> wrong{0};
  Crowd crowd;
  for (int thread = 0; thread < kThreads; ++thread)
    crowd.Add([&] {
      for (int round = 0; round < 5; ++round)
        if (SumOfIds(connection, "SELECT id FROM " + table, &turns) != kSum) ++wrong;
    });
  crowd.Join();
  EXPECT_EQ(wrong, 0);
  Peer("DROP TABLE " + table);
}

TEST_P(SharedOdbc, ThreadsWithConnectionsOfTheirOwn) {
  const std::string table = Name("own");
  Peer("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)");
  Peer("INSERT INTO " + table + " SELECT generate_series(1, " + std::to_string(kRows) + ")");
  std::vector<KyrODBCConnection*> connections;
  for (int thread = 0; thread < kThreads; ++thread) connections.push_back(OpenAnother());
  std::atomic<int> wrong{0};
  Crowd crowd;
  for (KyrODBCConnection* connection : connections)
    crowd.Add([&wrong, connection, &table] {
      for (int round = 0; round < 5; ++round)
        if (!connection || SumOfIds(*connection, "SELECT id FROM " + table) != kSum) ++wrong;
    });
  crowd.Join();
  EXPECT_EQ(wrong, 0);
  Peer("DROP TABLE " + table);
}

INSTANTIATE_TEST_SUITE_P(Threads, SharedOdbc,
                         ::testing::Values(OdbcCase{Source::PgAnsi, 3},
                                           OdbcCase{Source::PgUnicode, 2}),
                         CaseName);

// Nobody else holds the environment here: it is made and destroyed again and again while other
// threads take their references.
TEST(SharedEnvironment, ReferencesTakenAndDroppedAtOnce) {
  TempDir dir;
  std::atomic<int> wrong{0};
  Crowd crowd;
  for (int thread = 0; thread < kThreads; ++thread)
    crowd.Add([&] {
      for (int round = 0; round < 30; ++round) {
        KyrEnvironmentRef environment;
        const KyrEnvironmentRef copy(environment);
        if (copy.get() != environment.get() || !environment->GetDefaultWorkspace()) ++wrong;
        if (round % 10 == 0) {
          KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + dir.Path());
          if (!connection) ++wrong;
          if (connection) connection->Close();
        }
      }
    });
  crowd.Join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kyr::test
