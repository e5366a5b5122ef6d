#pragma once

// The common core of the call-level stand-ins: handles and their states, diagnostics, the rule
// checks, statements with parameters, data at execution and results read piece by piece, over a
// session of the private server. A client's entry points (with its own length widths) call
// these with 64-bit lengths; its dialect turns its SQL, types and catalog into the server's.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "session.h"

namespace standin {

using Return = std::int16_t;
constexpr Return kSuccess = 0;
constexpr Return kSuccessWithInfo = 1;
constexpr Return kNeedData = 99;
constexpr Return kNoData = 100;
constexpr Return kError = -1;
constexpr Return kInvalidHandle = -2;
constexpr std::int64_t kNullData = -1;
constexpr std::int64_t kDataAtExec = -2;
constexpr std::int64_t kNts = -3;
constexpr std::int64_t kNoTotal = -4;
constexpr std::int64_t kLenOffset = -100;

/// A broken calling rule: recorded for the tests, and answered as the client would.
void Broken(const std::string& rule);
std::string BrokenRules();
void ForgetBrokenRules();

struct Diagnostic {
  std::string state;
  std::string message;
  std::int32_t native = 0;
};

struct Handle {
  enum Kind { Environment, Connection, Statement } kind;
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;
  std::vector<Diagnostic> diagnostics;
  Return Fail(const char* state, const std::string& message, std::int32_t native = -1);
  Return Warn(const char* state, const std::string& message);
};

/// A column of a result as the client describes it.
struct ColumnInfo {
  std::string name;
  std::int16_t sqlType = 12;
  std::string typeName;
  std::uint32_t size = 0;
  std::int16_t digits = 0;
  bool nullable = true;
  std::uint32_t serverType = 0;
  bool computed = false;  ///< an expression of the select list, which no change can reach
  /// What SQLColAttribute answers for further fields, by field, where the dialect knows it.
  std::map<std::uint16_t, std::variant<std::string, std::int64_t>> attributes{};
};

/// What the client answers to an information request.
using InfoValue = std::variant<std::string, std::uint16_t, std::uint32_t>;

class ConnectionHandle;
struct Binding;

/// What a client's SQL and catalog look like on the server.
class Dialect {
 public:
  virtual ~Dialect() = default;
  /// The server's text of a statement ('?' become "$n"); empty with `error` set when refused.
  virtual std::string Translate(const std::string& sql, std::string& error) const = 0;
  /// A result column in the client's terms.
  virtual ColumnInfo Describe(const Field& field) const = 0;
  /// Completes the description of a result column from the server's catalog.
  virtual void DescribeFurther(const Field&, ColumnInfo&, ConnectionHandle&) const {}
  /// The name of a result column as the client reports it.
  virtual std::string ColumnName(const std::string& serverName) const = 0;
  virtual std::optional<InfoValue> Info(std::uint16_t id, const ConnectionHandle& c) const = 0;
  virtual bool HasFunction(std::uint16_t id) const = 0;
  /// The data sources: name and description.
  virtual std::vector<std::pair<std::string, std::string>> DataSources() const = 0;
  /// Connects the session for a data source and user; false with a diagnostic.
  virtual bool Connect(ConnectionHandle& connection, const std::string& dsn,
                       const std::string& user) const = 0;
  /// The statement and parameters of a catalog function, by its name; `arguments` null where
  /// the caller passed null.
  virtual bool Catalog(const std::string& function,
                       const std::vector<std::optional<std::string>>& arguments,
                       const ConnectionHandle& connection, std::string& sql,
                       std::vector<Value>& parameters) const = 0;
  /// Whether the server takes a parameter's value as it was declared; false with the refusal.
  virtual bool Accepts(const Binding&, const Value&, Diagnostic&) const { return true; }
  /// Whether data at execution must be bound with its length in bytes.
  virtual bool NeedsLongDataLength() const { return false; }
};

class EnvironmentHandle : public Handle {
 public:
  EnvironmentHandle() : Handle(Environment) {}
  std::set<ConnectionHandle*> connections;
};

class StatementHandle;

class ConnectionHandle : public Handle {
 public:
  explicit ConnectionHandle(EnvironmentHandle* e) : Handle(Connection), environment(e) {}
  EnvironmentHandle* environment;
  Session session;
  bool connected = false;
  std::string dataSource;
  std::string user;  ///< as the client names it
  std::set<StatementHandle*> statements;
  std::map<std::uint16_t, std::uint32_t> options;
};

/// A bound parameter as the caller described it; the indicator is read when the statement runs.
struct Binding {
  std::int16_t cType = 1;
  std::int16_t sqlType = 12;
  std::uint64_t columnSize = 0;
  std::int16_t digits = 0;
  void* data = nullptr;
  std::int64_t bufferLength = 0;
  const void* indicator = nullptr;
  int indicatorWidth = 8;
  std::int64_t Indicator() const;
};

class StatementHandle : public Handle {
 public:
  explicit StatementHandle(ConnectionHandle* c) : Handle(Statement), connection(c) {}
  enum State { Allocated, Prepared, Executed, NeedData } state = Allocated;
  ConnectionHandle* connection;
  bool prepared = false;
  std::string serverSql;
  int parameterCount = 0;
  std::vector<ColumnInfo> parameters;  ///< as the server describes them
  std::vector<ColumnInfo> described;   ///< the result of a prepared statement, before it runs
  std::map<std::uint16_t, Binding> bindings;
  // The running result.
  bool hasResult = false;
  std::vector<ColumnInfo> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::int64_t row = -1;
  std::int64_t changed = -1;
  std::uint16_t lastColumn = 0;
  std::size_t consumed = 0;  ///< bytes of the last column already delivered
  bool columnDone = false;
  // Data at execution.
  std::vector<std::uint16_t> pending;  ///< parameters still to be sent, in order
  std::optional<std::uint16_t> sending;
  std::map<std::uint16_t, std::string> sent;
  std::map<std::uint16_t, std::uint32_t> options;
  /// The server's cursor that the rest of a query's rows wait in; empty when all are here.
  std::string serverCursor;
  std::int64_t delivered = 0;  ///< rows of the result fetched from the server so far
};

/// The stand-in's process-wide state: the live handles and the client's dialect.
class Core {
 public:
  explicit Core(const Dialect& dialect) : dialect_(dialect) {}
  ~Core();
  const Dialect& dialect() const { return dialect_; }

  template <class T>
  T* Find(void* handle) const {
    auto* found = live_.count(handle) ? static_cast<Handle*>(handle) : nullptr;
    auto* typed = dynamic_cast<T*>(found);
    if (!typed) Broken("a call on an invalid or freed handle");
    return typed;
  }
  /// The live handles of a kind.
  int LiveHandles(Handle::Kind kind) const {
    int count = 0;
    for (void* handle : live_) count += static_cast<Handle*>(handle)->kind == kind;
    return count;
  }

  // The calls, with lengths 64 bits wide.

  Return AllocEnv(void** out);
  Return AllocConnect(void* env, void** out);
  Return AllocStmt(void* dbc, void** out);
  Return FreeEnv(void* env);
  Return FreeConnect(void* dbc);
  Return FreeStmt(void* stmt, std::uint16_t option);
  Return Error(void* env, void* dbc, void* stmt, unsigned char* state, std::int32_t* native,
               unsigned char* message, std::int16_t size, std::int16_t* length);
  Return DriverConnect(void* dbc, const unsigned char* text, std::int16_t length,
                       unsigned char* out, std::int16_t outSize, std::int16_t* outLength);
  Return Connect(void* dbc, const std::string& dsn, const std::string& user);
  Return Disconnect(void* dbc);
  Return DataSources(void* env, std::uint16_t direction, unsigned char* name, std::int16_t nameSize,
                     std::int16_t* nameLength, unsigned char* description,
                     std::int16_t descriptionSize, std::int16_t* descriptionLength);
  std::size_t dataSourceCursor = 0;
  Return GetInfo(void* dbc, std::uint16_t id, void* value, std::int16_t size, std::int16_t* length);
  Return GetFunctions(void* dbc, std::uint16_t id, std::uint16_t* exists);
  Return SetConnectOption(void* dbc, std::uint16_t option, std::uint64_t value);
  Return GetConnectOption(void* dbc, std::uint16_t option, void* value);
  Return Transact(void* env, void* dbc, std::uint16_t type);
  Return SetStmtOption(void* stmt, std::uint16_t option, std::uint64_t value);
  Return GetStmtOption(void* stmt, std::uint16_t option, void* value);

  Return Prepare(void* stmt, const unsigned char* text, std::int64_t length);
  Return Execute(void* stmt);
  Return ExecDirect(void* stmt, const unsigned char* text, std::int64_t length);
  Return BindParameter(void* stmt, std::uint16_t number, std::int16_t direction, Binding binding);
  Return NumParams(void* stmt, std::int16_t* count);
  Return DescribeParam(void* stmt, std::uint16_t number, std::int16_t* type, std::uint64_t* size,
                       std::int16_t* digits, std::int16_t* nullable);
  Return ParamData(void* stmt, void** token);
  Return PutData(void* stmt, const void* data, std::int64_t length);
  Return Cancel(void* stmt);
  /// Cancels the statement when another thread runs it, without waiting for the calls'
  /// serialisation; false when it does not run.
  bool CancelRunning(void* stmt);
  Return NumResultCols(void* stmt, std::int16_t* count);
  Return DescribeCol(void* stmt, std::uint16_t number, unsigned char* name, std::int16_t size,
                     std::int16_t* length, std::int16_t* type, std::uint64_t* columnSize,
                     std::int16_t* digits, std::int16_t* nullable);
  Return ColAttributes(void* stmt, std::uint16_t number, std::uint16_t field, void* text,
                       std::int16_t size, std::int16_t* length, std::int64_t* value);
  Return RowCount(void* stmt, std::int64_t* rows);
  Return Fetch(void* stmt);
  Return GetData(void* stmt, std::uint16_t number, std::int16_t cType, void* buffer,
                 std::int64_t size, std::int64_t* indicator);
  Return MoreResults(void* stmt);
  Return Catalog(void* stmt, const std::string& function,
                 const std::vector<std::optional<std::string>>& arguments);
  Return CursorName(void* stmt, unsigned char* name, std::int16_t size, std::int16_t* length);

  /// Whether long values report no total length (the client's SQL_NO_TOTAL).
  bool noTotal = false;
  /// The read (SQLGetData) or send (SQLPutData) call, counted from 1, that fails with "58004";
  /// 0 for none.
  int failRead = 0;
  int failSend = 0;
  /// The send call, counted from 1, that takes its piece with the warning "01000".
  int warnSend = 0;
  /// The SQLDescribeCol call, counted from 1, that fails.
  int failDescribe = 0;

  // What the client refuses where clients differ.

  /// The highest statement option that the client knows; others are refused with "S1092".
  std::uint16_t highestStatementOption = 0xFFFF;
  /// Whether a disconnect with a transaction open is refused with "25000" (else it rolls back).
  bool refusesDisconnectInTransaction = false;
  /// Whether a query's rows stay on the server until they are fetched, a block at a time (else
  /// the whole result is read when the statement runs).
  bool fetchesFromServer = false;

 private:
  void* Register(Handle* handle);
  void Unregister(Handle* handle);
  Return Run(StatementHandle& s, const std::string& serverSql, std::vector<Value> parameters);
  Return StartExecution(StatementHandle& s);
  Return FinishExecution(StatementHandle& s);
  bool ParameterValue(StatementHandle& s, std::uint16_t number, Value& value, std::string& error);
  void CloseResult(StatementHandle& s);
  /// Reads the next block of a query's rows from the server; a failure is the statement's.
  Return FetchBlock(StatementHandle& s);
  bool Busy(StatementHandle& s, const char* call);
  /// A result column as the dialect describes it, with what the server tells of its origin and
  /// what the dialect adds.
  ColumnInfo Described(const Field& field, ConnectionHandle& connection) const;

  const Dialect& dialect_;
  std::set<void*> live_;
  /// The statements whose SQL runs on the server now, and their sessions.
  std::mutex runningMutex_;
  std::map<void*, Session*> running_;
};

/// Copies a text into a caller's buffer of `size` bytes with a terminator; true when it fit.
bool PutText(const std::string& text, unsigned char* buffer, std::int64_t size,
             std::int16_t* length);

}  // namespace standin
