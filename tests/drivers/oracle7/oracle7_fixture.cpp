#include "oracle7_fixture.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kyr/cursor/row.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {
namespace {

std::string Env(const char* name) {
  // An unset variable gives null, from which a std::string must not be built.
  const char* value = std::getenv(name);
  return value ? value : "";
}

/// A function of the stand-in, which the library loaded.
void* StandIn(const char* name) {
  // Asks first for the copy that is already loaded, since the records wanted are those of the
  // library the driver calls. The handle is not closed, so the functions found stay valid.
  void* library = dlopen("libclntsh.so", RTLD_NOW | RTLD_NOLOAD);
  if (!library) library = dlopen("libclntsh.so", RTLD_NOW);
  return library ? dlsym(library, name) : nullptr;
}

template <class Function>
Function* Get(const char* name) {
  return reinterpret_cast<Function*>(StandIn(name));
}

// A file that cannot be opened gives an empty text. PostgreSQL answers that with
// PGRES_EMPTY_QUERY, so SetUp still notices.
std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void Oracle7Test::SetUp() {
  const std::string info = "host=" + Env("KYR_TEST_PG_HOST") + " port=" + Env("KYR_TEST_PG_PORT") +
                           " dbname=" + Env("KYR_TEST_PG_DATABASE") +
                           " user=" + Env("KYR_TEST_PG_USER");
  pg_ = PQconnectdb(info.c_str());
  ASSERT_EQ(PQstatus(pg_), CONNECTION_OK) << PQerrorMessage(pg_);
  PQclear(PQexec(pg_, "SET client_min_messages = warning"));
  // Replacing the views while other tests read them could deadlock: install them once.
  PQclear(PQexec(pg_, "SELECT pg_advisory_lock(70071)"));
  // The outcome is kept for later because ASSERT returns at once: the lock must be given back
  // first.
  bool ok = true;
  // Asked while holding the lock, so a process that had to wait finds the views in place and does
  // not install them again.
  if (Pg("SELECT 1 FROM pg_views WHERE schemaname = 'oracle7_dictionary' AND viewname = "
         "'all_ind_columns'")
          .empty()) {
    PGresult* installed = PQexec(pg_, ReadFile(KYR_TEST_ORACLE7_DICTIONARY).c_str());
    ok = PQresultStatus(installed) == PGRES_COMMAND_OK;
    PQclear(installed);
  }
  PQclear(PQexec(pg_, "SELECT pg_advisory_unlock(70071)"));
  ASSERT_TRUE(ok) << PQerrorMessage(pg_);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("O7_") + test->name();
  // Keeps to Oracle's limit of 30 characters. Tests whose names agree in their first 27 characters
  // would share an account: RowsAndColumnOrderAreThoseOfTheCallersStatement becomes
  // O7_ROWSANDCOLUMNORDERARETHOSEO.
  name = name.substr(0, 30);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  user_ = name;
  schema_.clear();
  // PostgreSQL folds unquoted names to lower case, and the catalog queries of the tests compare
  // with that form.
  for (char c : name) schema_ += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Clears what an earlier run left, as TearDown does not drop the schema.
  Pg("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_ +
     "; DELETE FROM oracle7_dictionary.accounts WHERE username = '" + user_ +
     "'; INSERT INTO oracle7_dictionary.accounts VALUES ('" + user_ + "', '" + Password() +
     "'); DELETE FROM oracle7_dictionary.sys_privs WHERE username = '" + user_ +
     "'; SET search_path = " + schema_);
}

void Oracle7Test::TearDown() {
  if (environment_) {
    for (KyrConnection* connection : Environment()->GetConnections()) connection->Close();
  }
  if (auto* count = Get<int()>("oracle7_standin_breach_count")) {
    auto* breach = Get<const char*(int)>("oracle7_standin_breach");
    for (int i = 0; i < count(); ++i) ADD_FAILURE() << "calling rule broken: " << breach(i);
  }
  if (pg_) PQfinish(pg_);
}

std::string Oracle7Test::ConnectString(const std::string& extra) const {
  std::string connect =
      "TYP=ORCL7;UID=" + user_ + ";PWD=\"" + Password() + "\";DSN=" + Env("KYR_TEST_PG_DATABASE");
  if (!extra.empty()) connect += ";" + extra;
  return connect;
}

KyrConnection* Oracle7Test::Open(const std::string& extra) {
  KyrConnection* connection = Environment()->OpenConnection(ConnectString(extra));
  // Does not end the test, so callers must check for null themselves.
  EXPECT_NE(connection, nullptr) << Environment()->Status().GetMessage();
  return connection;
}

PgRows Oracle7Test::Pg(const std::string& sql) {
  PgRows rows;
  // For several statements in one string, PQexec gives only the last result, so the rows are those
  // of the last statement.
  PGresult* result = PQexec(pg_, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      << sql << ": " << PQresultErrorMessage(result);
  for (int r = 0; status == PGRES_TUPLES_OK && r < PQntuples(result); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < PQnfields(result); ++c)
      row.push_back(PQgetisnull(result, r, c) ? "null" : PQgetvalue(result, r, c));
    rows.push_back(row);
  }
  PQclear(result);
  return rows;
}

std::string Oracle7Test::PgState(const std::string& sql) {
  PGresult* result = PQexec(pg_, sql.c_str());
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  // The text belongs to `result` and has to be copied before PQclear.
  std::string answer = state ? state : "";
  PQclear(result);
  return answer;
}

KyrCursor* Oracle7Test::Query(KyrConnection& connection, const std::string& sql,
                              std::uint16_t options) {
  KyrCursor* cursor = connection.CreateCursor(1, options);
  // The outcome is left to the caller, who can read it from the cursor's status.
  if (cursor) cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
  return cursor;
}

void Oracle7Test::Execute(KyrConnection& connection, const std::string& sql) {
  EXPECT_TRUE(connection.ExecuteSQL(sql)) << sql << ": " << connection.Status().GetMessage();
}

PgRows Oracle7Test::Rows(KyrCursor& cursor) {
  PgRows rows;
  for (; !cursor.IsBOF() && !cursor.IsEOF(); cursor.Move(KyrCursorPosition::Next, 1)) {
    const ODbRow* row = cursor.GetCurrentRow();
    std::vector<std::string> fields;
    // Fields start at 1; slot 0 is no column of the result. NULL becomes "null" as in Pg, which
    // makes the two comparable.
    for (std::size_t i = 1; row && i < row->size(); ++i) fields.push_back(TextOf(row->getValue(i)));
    rows.push_back(fields);
  }
  return rows;
}

int Oracle7Test::Breaks() {
  auto* count = Get<int()>("oracle7_standin_break_count");
  return count ? count() : -1;
}

int Oracle7Test::ReceivedCount() {
  auto* count = Get<int()>("oracle7_standin_received_count");
  return count ? count() : -1;
}

std::string Oracle7Test::Received(int i) {
  auto* received = Get<const char*(int)>("oracle7_standin_received");
  const char* text = received ? received(i) : nullptr;
  return text ? text : "";
}

int Oracle7Test::Running() {
  auto* running = Get<int()>("oracle7_standin_running");
  return running ? running() : -1;
}

std::string TextOf(const XaqAny& value) {
  if (!value.hasValue()) return "null";
  return OUStringToString(ODbVariant(value).toString(), TextEncoding::System);
}

}  // namespace kyr::test
