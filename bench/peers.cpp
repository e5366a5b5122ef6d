/*
 * Does the peers' half of the benchmark: reads, looks up, inserts or imports the rows through
 * shapelib, SQLite, ODBC, a Java child process or a program it starts. The scans feed a Checksum
 * in one fixed order, id, two texts, cents, day as YYYYMMDD and flag, so that the caller can
 * compare it with Kyr's; each source's own form is converted to that first. Connections and the
 * Java process are set up in constructors, apart from the work to be timed. Errors are not
 * returned: they end the process through Fail.
 */
#include "peers.h"

#include <shapefil.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace kyr::bench {

// std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
void Fail(const std::string& message) {
  std::cerr << "bench: " << message << '\n';
  std::exit(1);
}

namespace {

// Cuts the blanks that pad a dBase field to its full width; a null pointer counts as empty text.
// The result points into the caller's buffer, and shapelib reuses that on the next read, so it has
// to be used at once.
std::string_view Trimmed(const char* text) {
  std::string_view view(text ? text : "");
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  return view;
}

// Skips all that is not a digit: "2024-03-07" gives 20240307 and "12.05" gives 1205. A sign is
// lost, and "12.5" would give 125, so amounts must come with two decimals.
std::int64_t Digits(std::string_view text) {
  std::int64_t value = 0;
  for (const char c : text)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return value;
}

}  // namespace

Checksum ShapelibScan(const std::string& dbfPath) {
  DBFHandle dbf = DBFOpen(dbfPath.c_str(), "rb");
  if (!dbf) Fail("shapelib cannot open " + dbfPath);
  Checksum sum;
  const int records = DBFGetRecordCount(dbf);
  for (int i = 0; i < records; ++i) {
    sum.Integer(DBFReadIntegerAttribute(dbf, i, 0));
    sum.Text(Trimmed(DBFReadStringAttribute(dbf, i, 1)));
    sum.Text(Trimmed(DBFReadStringAttribute(dbf, i, 2)));
    sum.Integer(CentsOf(DBFReadDoubleAttribute(dbf, i, 3)));
    sum.Integer(Digits(DBFReadStringAttribute(dbf, i, 4)));
    // May be null. T and Y in either case count as true and anything else as false.
    const char* flag = DBFReadLogicalAttribute(dbf, i, 5);
    sum.Integer(flag && (*flag == 'T' || *flag == 't' || *flag == 'Y' || *flag == 'y'));
    sum.EndRow();
  }
  DBFClose(dbf);
  return sum;
}

SqlitePeer::SqlitePeer(const std::string& path) {
  // Creates the database file if there is none yet.
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("SQLite cannot open " + path);
}

// SQLite refuses to close while statements are open. The methods keep theirs in a local Statement,
// which is finalized before they return.
SqlitePeer::~SqlitePeer() { sqlite3_close(db_); }

void SqlitePeer::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    Fail("SQLite: " + std::string(error ? error : "") + " in " + sql);
}

namespace {

struct Statement {
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr) != SQLITE_OK)
      Fail("SQLite: " + std::string(sqlite3_errmsg(db)) + " in " + sql);
  }
  ~Statement() { sqlite3_finalize(handle); }
  sqlite3_stmt* handle = nullptr;
};

std::string_view TextOf(sqlite3_stmt* statement, int column) {
  // The text is asked for before its length, because fetching it may convert the value and change
  // the number of bytes. The view is valid only until the next step or reset, and SQL NULL becomes
  // empty text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return {text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

void AddRow(sqlite3_stmt* statement, Checksum& sum) {
  // SQLite counts result columns from 0. A query passed to Query must select these six in this
  // order.
  sum.Integer(sqlite3_column_int64(statement, 0));
  sum.Text(TextOf(statement, 1));
  sum.Text(TextOf(statement, 2));
  sum.Integer(CentsOf(sqlite3_column_double(statement, 3)));
  sum.Integer(sqlite3_column_int64(statement, 4));
  sum.Integer(sqlite3_column_int64(statement, 5) != 0);
  sum.EndRow();
}

}  // namespace

Checksum SqlitePeer::Query(const std::string& sql) {
  Statement statement(db_, sql);
  Checksum sum;
  while (sqlite3_step(statement.handle) == SQLITE_ROW) AddRow(statement.handle, sum);
  return sum;
}

std::int64_t LookupId(int i, std::int64_t rows) {
  // Maps i to an id from 1 to rows, the same one each time: a mixed value of 25 with 10 rows gives
  // 5 + 1 = 6. The remainder is unsigned and so never negative; rows must not be 0.
  return static_cast<std::int64_t>(Mix(static_cast<std::uint64_t>(i)) %
                                   static_cast<std::uint64_t>(rows)) +
         1;
}

Checksum SqlitePeer::Lookups(std::int64_t rows, int count) {
  Statement statement(db_, "SELECT id, t1, t2, num, dt, flag FROM t WHERE id = ?");
  Checksum sum;
  for (int i = 0; i < count; ++i) {
    sqlite3_bind_int64(statement.handle, 1, LookupId(i, rows));
    while (sqlite3_step(statement.handle) == SQLITE_ROW) AddRow(statement.handle, sum);
    // Needed before the next bind, which SQLite rejects while a statement is still in progress.
    sqlite3_reset(statement.handle);
  }
  return sum;
}

void SqlitePeer::Insert(std::int64_t rows) {
  // One transaction around all rows; without it SQLite would commit each INSERT separately.
  Exec("BEGIN");
  Statement statement(db_, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)");
  for (std::int64_t id = 1; id <= rows; ++id) {
    const RowData row = MakeRow(id);
    sqlite3_bind_int64(statement.handle, 1, row.id);
    // SQLITE_STATIC tells SQLite not to copy the text. That holds because `row` lives until the
    // step below is done.
    sqlite3_bind_text(statement.handle, 2, row.t1.data(), static_cast<int>(row.t1.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(statement.handle, 3, row.t2.data(), static_cast<int>(row.t2.size()),
                      SQLITE_STATIC);
    sqlite3_bind_double(statement.handle, 4, static_cast<double>(row.cents) / 100);
    sqlite3_bind_int64(statement.handle, 5, row.day);
    sqlite3_bind_int64(statement.handle, 6, row.flag);
    if (sqlite3_step(statement.handle) != SQLITE_DONE) Fail(sqlite3_errmsg(db_));
    sqlite3_reset(statement.handle);
  }
  Exec("COMMIT");
}

// For a table filled by the shell's .import, whose values are all text: rebuilds the numbers from
// their digits so that the checksum matches one made from typed columns.
Checksum SqlitePeer::ImportedTexts() {
  Statement statement(db_, "SELECT id, t1, t2, num, dt, flag FROM t");
  Checksum sum;
  while (sqlite3_step(statement.handle) == SQLITE_ROW) {
    sum.Integer(Digits(TextOf(statement.handle, 0)));
    sum.Text(TextOf(statement.handle, 1));
    sum.Text(TextOf(statement.handle, 2));
    sum.Integer(Digits(TextOf(statement.handle, 3)));  // always two decimals
    sum.Integer(Digits(TextOf(statement.handle, 4)));  // YYYY-MM-DD
    sum.Integer(TextOf(statement.handle, 5) == "1");
    sum.EndRow();
  }
  return sum;
}

namespace {

// Success with information counts as success. On failure it reads the first diagnostic record of
// `handle`, so for an allocation the caller passes the parent handle where there is one.
void CheckOdbc(SQLRETURN result, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(result)) return;
  SQLCHAR state[6] = {}, message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  Fail(std::string("ODBC ") + what + ": " + reinterpret_cast<char*>(state) + " " +
       reinterpret_cast<char*>(message));
}

}  // namespace

OdbcPeer::OdbcPeer(const std::string& connectString) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env, "env");
  // The ODBC version has to be set before a connection can be allocated from the environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "connection");
  // A copy, because SQLDriverConnect takes a pointer to non-const text.
  std::string text = connectString;
  CheckOdbc(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_HANDLE_DBC, dbc, "connect");
  env_ = env;
  dbc_ = dbc;
}

OdbcPeer::~OdbcPeer() {
  // The order is fixed: disconnect, free the connection, then free the environment it belongs to.
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

Checksum OdbcPeer::Scan() {
  SQLHSTMT statement = nullptr;
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statement), SQL_HANDLE_DBC, dbc_, "statement");
  CheckOdbc(SQLExecDirect(statement,
                          reinterpret_cast<SQLCHAR*>(
                              const_cast<char*>("SELECT id, t1, t2, num, dt, flag FROM t")),
                          SQL_NTS),
            SQL_HANDLE_STMT, statement, "execute");
  SQLBIGINT id = 0;
  char t1[64], t2[64];
  double number = 0;
  SQL_DATE_STRUCT day{};
  unsigned char flag = 0;
  SQLLEN lengths[6] = {};
  // Ties the columns to the variables above, which each SQLFetch then overwrites. They must stay
  // in scope as long as rows are fetched.
  SQLBindCol(statement, 1, SQL_C_SBIGINT, &id, 0, &lengths[0]);
  SQLBindCol(statement, 2, SQL_C_CHAR, t1, sizeof t1, &lengths[1]);
  SQLBindCol(statement, 3, SQL_C_CHAR, t2, sizeof t2, &lengths[2]);
  SQLBindCol(statement, 4, SQL_C_DOUBLE, &number, 0, &lengths[3]);
  SQLBindCol(statement, 5, SQL_C_TYPE_DATE, &day, 0, &lengths[4]);
  SQLBindCol(statement, 6, SQL_C_BIT, &flag, 0, &lengths[5]);
  Checksum sum;
  SQLRETURN result;
  while ((result = SQLFetch(statement)) == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO) {
    sum.Integer(id);
    sum.Text(std::string_view(t1, static_cast<std::size_t>(lengths[1])));
    sum.Text(std::string_view(t2, static_cast<std::size_t>(lengths[2])));
    sum.Integer(CentsOf(number));
    // 2024, 3 and 7 give 20240307, the form in which the other sides add the day.
    sum.Integer(day.year * 10000 + day.month * 100 + day.day);
    sum.Integer(flag != 0);
    sum.EndRow();
  }
  // SQL_NO_DATA is the normal end of the rows; any other result that ended the loop is checked as
  // an error.
  if (result != SQL_NO_DATA) CheckOdbc(result, SQL_HANDLE_STMT, statement, "fetch");
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return sum;
}

// Starts the Java program once, with one pipe to its standard input and one from its standard
// output, and keeps it running so that Scan can be called repeatedly.
JavaPeer::JavaPeer(const std::string& classPath, const std::string& url) {
  int request[2], reply[2];
  if (pipe(request) != 0 || pipe(reply) != 0) Fail("no pipe for the Java peer");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(request[0], 0);
    dup2(reply[1], 1);
    close(request[1]);
    close(reply[0]);
    execlp("java", "java", "-cp", classPath.c_str(), "H2Scan", url.c_str(), nullptr);
    // Reached only if java could not be started. _exit leaves the output buffers copied from the
    // parent unwritten.
    _exit(127);
  }
  // The parent drops the child's ends. If it kept the write end of the reply pipe, fgets in Scan
  // would never see the end of input after the child had died.
  close(request[0]);
  close(reply[1]);
  to_ = request[1];
  from_ = fdopen(reply[0], "r");
}

JavaPeer::~JavaPeer() {
  // Closing the request pipe gives the program the end of its input; the wait below relies on it
  // ending then.
  close(to_);
  std::fclose(from_);
  waitpid(pid_, nullptr, 0);
}

// Sends one request and blocks until one line comes back: the seconds, the checksum value and the
// row count, parted by blanks, as in "0.532 1234 100000".
Checksum JavaPeer::Scan(double& seconds) {
  if (write(to_, "scan\n", 5) != 5) Fail("the Java peer has gone");
  char line[256];
  if (!std::fgets(line, sizeof line, from_)) Fail("the Java peer did not answer");
  unsigned long long value = 0;
  long long rows = 0;
  if (std::sscanf(line, "%lf %llu %lld", &seconds, &value, &rows) != 3)
    Fail(std::string("the Java peer said: ") + line);
  return Checksum::FromParts(value, static_cast<std::int64_t>(rows));
}

// Runs a program found through PATH, feeds it `input` if given, and waits for its end. `arguments`
// ends with a null pointer and may itself be null.
void RunProgram(const std::string& program, const std::string* input,
                const char* const* arguments) {
  int feed[2] = {-1, -1};
  if (input && pipe(feed) != 0) Fail("no pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    if (input) {
      dup2(feed[0], 0);
      close(feed[1]);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const char* const* a = arguments; a && *a; ++a) argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  if (input) {
    close(feed[0]);
    std::size_t done = 0;
    // A write to a pipe may take only part of the data, so the rest is sent in further rounds.
    while (done < input->size()) {
      const ssize_t n = write(feed[1], input->data() + done, input->size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Tells the program that its input is over. Without it, a program reading to the end would
    // wait for more while waitpid waits for the program.
    close(feed[1]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal counts as failure too, as does 127, the status the child gives when the
  // program cannot be started.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(program + " failed");
}

}  // namespace kyr::bench
