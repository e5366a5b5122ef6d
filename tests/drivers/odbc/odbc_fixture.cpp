/*
 * Turns a test case into an open connection and gives the tests a second way to look at the same
 * data. The case's source picks the connect string and the peer program, and its flavour picks the
 * connection class. Open records the connection with a reference of its own, and the destructor
 * closes and releases the recorded ones in reverse order. Peer and PeerQuery send shell-quoted SQL
 * through RunCommand, so a failing statement there shows up as a test failure.
 */
#include "drivers/odbc/odbc_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace kyr::test {
namespace {

// An empty variable counts as unset. The failure is not fatal, so the caller carries on with an
// empty string.
std::string Required(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) {
    ADD_FAILURE() << variable << " is not set: run the tests through scripts/with-servers";
    return {};
  }
  return value;
}

}  // namespace

std::string CaseName(const ::testing::TestParamInfo<OdbcCase>& info) {
  const char* source = info.param.source == Source::PgAnsi      ? "PgAnsi"
                       : info.param.source == Source::PgUnicode ? "PgUnicode"
                                                                : "Sqlite";
  return std::string(source) + "Odbc" + std::to_string(info.param.flavour);
}

std::vector<OdbcCase> AllCases() {
  std::vector<OdbcCase> cases;
  for (const Source source : {Source::PgAnsi, Source::PgUnicode, Source::Sqlite})
    for (const int flavour : {3, 2}) cases.push_back({source, flavour});
  return cases;
}

std::vector<OdbcCase> PostgresCases() {
  std::vector<OdbcCase> cases;
  for (const Source source : {Source::PgAnsi, Source::PgUnicode})
    for (const int flavour : {3, 2}) cases.push_back({source, flavour});
  return cases;
}

// Inside single quotes the shell takes everything literally except the quote itself, which has to
// close the string, be escaped and open it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunCommand(const std::string& command) {
  // Error output is merged in, so a failure can show the program's own message. Whatever a
  // successful command writes there is part of the result too.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char buffer[65536];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  if (status != 0) ADD_FAILURE() << command.substr(0, 300) << " failed: " << output.substr(0, 2000);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

OdbcTest::OdbcTest() {
  KeepDriverManagerLoaded();
  Required("KYR_TEST_ODBCINI");
  if (IsPostgres()) Required("KYR_TEST_PG_PORT");
}

OdbcTest::~OdbcTest() {
  // CountsAsOpen spares a connection that the test has closed itself. The release pairs with the
  // AddRef in Open.
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
    if ((*it)->CountsAsOpen()) (*it)->Close();
    (*it)->ReleaseRef();
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // A final newline yields an empty last line: "a\nb\n" gives "a", "b" and "".
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));
  return lines;
}

std::string OdbcTest::ConnectString() const {
  switch (GetParam().source) {
    case Source::PgAnsi:
      return "TYP=ODBC;DSN=KyrPgAnsi";
    case Source::PgUnicode:
      return "TYP=ODBC;DSN=KyrPgUnicode";
    case Source::Sqlite:
      return "TYP=ODBC;DRIVER=" + Required("KYR_TEST_ODBC_SQLITE_DRIVER") +
             ";DATABASE=" + folder / "test.db";
  }
  return {};
}

KyrODBCConnection* OdbcTest::Open() {
  KyrConnection* connection = nullptr;
  if (GetParam().flavour == 3) {
    connection = environment->CreateConnection(ConnectString());
    EXPECT_TRUE(connection && connection->IsA(KyrODBC3Connection::StaticType()))
        << environment->Status().GetMessage();
  } else {
    connection = new KyrODBC2Connection(environment.get(), ConnectString());
  }
  if (!connection) return nullptr;
  // Referenced and recorded before it is opened, so the destructor releases it even when opening
  // fails.
  connection->AddRef();
  connections_.push_back(connection);
  EXPECT_TRUE(connection->Open()) << connection->Status().GetSQLState() << " "
                                  << connection->Status().GetMessage();
  return static_cast<KyrODBCConnection*>(connection);
}

KyrODBCConnection* OdbcTest::OpenAnother() { return Open(); }

void OdbcTest::Peer(const std::string& sql) {
  if (IsPostgres()) {
    RunCommand("psql -X -q -At -v ON_ERROR_STOP=1 -c " + ShellQuoted(sql));
  } else {
    RunCommand("sqlite3 -bail " + ShellQuoted(folder / "test.db") + " " + ShellQuoted(sql));
  }
}

std::string OdbcTest::PeerQuery(const std::string& sql) {
  // -X skips the user's psqlrc, and -At prints bare rows with '|' between the fields, so tests can
  // compare the output as text.
  if (IsPostgres()) return RunCommand("psql -X -q -At -v ON_ERROR_STOP=1 -c " + ShellQuoted(sql));
  return RunCommand("sqlite3 -bail " + ShellQuoted(folder / "test.db") + " " + ShellQuoted(sql));
}

// The hash covers the suite and the full test name, which for these tests includes the case. One
// stem therefore gives the same name throughout a test and normally another one in the next case:
// "rnd" becomes "public.rnd_" and up to eight digits on PostgreSQL.
std::string OdbcTest::Name(const std::string& stem) const {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  // Tables of PostgreSQL live in "public", which is not the schema of the user's name: the
  // engine completes bare names with the user's schema, so the tests name the schema.
  return (IsPostgres() ? "public." : "") + stem + "_" +
         std::to_string(std::hash<std::string>()(test) % 100000000);
}

CursorRef OdbcTest::Query(const std::string& sql, CursorOptions options) {
  CursorRef cursor(Connection().CreateCursor(1, options.ToBits()));
  EXPECT_TRUE(cursor);
  if (!cursor) return cursor;
  EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
      << sql << ": " << cursor->Status().GetSQLState() << " " << cursor->Status().GetMessage();
  return cursor;
}

}  // namespace kyr::test
