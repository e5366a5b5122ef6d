/*
 * Runs SQL over one libpq connection and copies each server result into an Outcome, so callers
 * never hold libpq memory. Open has to succeed before Run or Describe, which otherwise answer
 * "08003". With autocommit off, the first statement after a commit or rollback begins a
 * transaction, and Commit ends it. Inside a transaction, Run puts a savepoint around its statement
 * so that one failure leaves the earlier work intact.
 */
#include "session.h"

#include <cstring>

namespace standin {

Session::~Session() { Close(); }

bool Session::Open(std::string& message) {
  Close();
  connection_ = PQconnectdb("");
  if (PQstatus(connection_) != CONNECTION_OK) {
    message = PQerrorMessage(connection_);
    // A failed attempt still returns a connection object that must be finished. Its message is
    // copied first because the text belongs to that object.
    PQfinish(connection_);
    connection_ = nullptr;
    return false;
  }
  // Taken while the connection is idle, so that Interrupt can later reach a statement that another
  // thread is blocked in.
  cancel_ = PQgetCancel(connection_);
  PQsetClientEncoding(connection_, "UTF8");
  Run("SET client_min_messages = warning");
  return true;
}

// Tries the login on a second, short-lived connection, leaving the session's own connection and
// transaction untouched.
bool Session::CheckLogin(const std::string& user, const std::string& password,
                         std::string& message) {
  const char* keys[] = {"user", "password", nullptr};
  const char* values[] = {user.c_str(), password.c_str(), nullptr};
  PGconn* probe = PQconnectdbParams(keys, values, 0);
  const bool taken = PQstatus(probe) == CONNECTION_OK;
  if (!taken) message = PQerrorMessage(probe);
  PQfinish(probe);
  return taken;
}

// Can be repeated, since each pointer is nulled once released. A transaction still open is rolled
// back by the server; the autocommit setting survives.
void Session::Close() {
  if (cancel_) PQfreeCancel(cancel_);
  cancel_ = nullptr;
  if (connection_) PQfinish(connection_);
  connection_ = nullptr;
  inTransaction_ = false;
}

// Only asks the server to cancel. The interrupted statement reports its error through its own
// call, and a request that comes too late changes nothing.
void Session::Interrupt() const {
  char error[256];
  if (cancel_) PQcancel(cancel_, error, sizeof error);
}

namespace {

// For example, "\x4a6F" gives the bytes 74 (4*16+10) and 111 (6*16+15). Text without the prefix
// comes back unchanged.
std::string DecodeBytes(const char* text, std::size_t size) {
  // The server writes bytes as "\x" and two hex digits for each.
  std::string bytes;
  if (size < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text, size);
  const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 2; i + 1 < size; i += 2)
    bytes.push_back(static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1])));
  return bytes;
}

constexpr std::uint32_t kByteaType = 17;

}  // namespace

// Takes ownership of the result and clears it on both paths, so everything kept is copied out
// first.
Outcome Session::Collect(PGresult* result) {
  Outcome outcome;
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    // A server that went away is a lost communication link.
    outcome.sqlState = state ? state : PQstatus(connection_) == CONNECTION_BAD ? "08S01" : "HY000";
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    outcome.message = primary ? primary : PQerrorMessage(connection_);
    PQclear(result);
    return outcome;
  }
  outcome.ok = true;
  const int fields = PQnfields(result);
  for (int i = 0; i < fields; ++i)
    outcome.fields.push_back({PQfname(result, i), PQftype(result, i), PQfmod(result, i),
                              PQftable(result, i), PQftablecol(result, i)});
  for (int r = 0; r < PQntuples(result); ++r) {
    std::vector<std::optional<std::string>> row;
    for (int i = 0; i < fields; ++i) {
      // PQgetvalue returns an empty string for a null too, so only this test keeps the two apart.
      if (PQgetisnull(result, r, i)) {
        row.emplace_back();
        continue;
      }
      const char* text = PQgetvalue(result, r, i);
      const std::size_t size = static_cast<std::size_t>(PQgetlength(result, r, i));
      row.emplace_back(PQftype(result, i) == kByteaType ? DecodeBytes(text, size)
                                                        : std::string(text, size));
    }
    outcome.rows.push_back(std::move(row));
  }
  const char* changed = PQcmdTuples(result);
  // "UPDATE 3" yields 3. Queries also carry a count here, which the status test excludes; commands
  // without one give an empty text.
  if (status == PGRES_COMMAND_OK && changed && *changed) outcome.changed = std::atoll(changed);
  PQclear(result);
  return outcome;
}

void Session::BeginIfNeeded() {
  if (autoCommit_ || inTransaction_) return;
  PQclear(PQexec(connection_, "BEGIN"));
  inTransaction_ = true;
}

Outcome Session::Run(const std::string& sql, const std::vector<Value>& parameters) {
  if (!connection_) return Outcome{false, "08003", "not connected", {}, {}, -1};
  BeginIfNeeded();
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Value& value : parameters) {
    // These pointers refer into `parameters`, which outlives the call. libpq uses the lengths only
    // for binary values and reads text up to its zero byte.
    values.push_back(value.bytes ? value.bytes->data() : nullptr);
    lengths.push_back(value.bytes ? static_cast<int>(value.bytes->size()) : 0);
    formats.push_back(value.binary ? 1 : 0);
  }
  // A failed statement undoes only itself, as on the servers emulated; this server would
  // spoil the whole transaction.
  if (inTransaction_) PQclear(PQexec(connection_, "SAVEPOINT standin_statement"));
  Outcome outcome =
      Collect(PQexecParams(connection_, sql.c_str(), static_cast<int>(parameters.size()), nullptr,
                           values.data(), lengths.data(), formats.data(), 0));
  // Runs after the outcome is collected, so the caller sees the statement's own result and not the
  // savepoint's.
  if (inTransaction_)
    PQclear(PQexec(connection_, outcome.ok ? "RELEASE SAVEPOINT standin_statement"
                                           : "ROLLBACK TO SAVEPOINT standin_statement"));
  return outcome;
}

Outcome Session::Describe(const std::string& sql, std::vector<std::uint32_t>& parameterTypes) {
  parameterTypes.clear();
  if (!connection_) return Outcome{false, "08003", "not connected", {}, {}, -1};
  BeginIfNeeded();
  if (inTransaction_) PQclear(PQexec(connection_, "SAVEPOINT standin_statement"));
  PGresult* prepared = PQprepare(connection_, "", sql.c_str(), 0, nullptr);
  if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
    Outcome failed = Collect(prepared);
    if (inTransaction_) PQclear(PQexec(connection_, "ROLLBACK TO SAVEPOINT standin_statement"));
    return failed;
  }
  if (inTransaction_) PQclear(PQexec(connection_, "RELEASE SAVEPOINT standin_statement"));
  PQclear(prepared);
  PGresult* description = PQdescribePrepared(connection_, "");
  // The types must be read before Collect, which frees the description.
  for (int i = 0; i < PQnparams(description); ++i)
    parameterTypes.push_back(PQparamtype(description, i));
  return Collect(description);
}

void Session::SetAutoCommit(bool on) {
  // Switching autocommit on commits the open work; switching it off sends nothing until the next
  // statement.
  if (on && inTransaction_) Commit(true);
  autoCommit_ = on;
}

Outcome Session::Commit(bool commit) {
  if (!inTransaction_) return Outcome{true, {}, {}, {}, {}, -1};
  // Cleared before the command is sent, so even after a refused COMMIT the next statement begins a
  // new transaction.
  inTransaction_ = false;
  return Collect(PQexec(connection_, commit ? "COMMIT" : "ROLLBACK"));
}

}  // namespace standin
