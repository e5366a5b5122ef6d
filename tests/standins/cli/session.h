#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

/// One column of a result as the server describes it.
struct Field {
  std::string name;
  std::uint32_t type = 0;   ///< the server's type id
  int modifier = -1;        ///< the server's type modifier (length, precision and scale)
  std::uint32_t table = 0;  ///< the table whose column it is, 0 for none
  int tableColumn = 0;      ///< the column's number in that table
  /// An expression rather than a column of a table.
  bool Computed() const { return table == 0; }
};

/// A parameter value: its text, or its bytes for a binary parameter; none for NULL.
struct Value {
  std::optional<std::string> bytes;
  bool binary = false;
};

/// What running one statement gave.
struct Outcome {
  bool ok = false;
  std::string sqlState;  ///< the server's SQLSTATE on failure
  std::string message;
  std::vector<Field> fields;
  std::vector<std::vector<std::optional<std::string>>> rows;  ///< texts; bytes decoded
  std::int64_t changed = -1;                                  ///< rows changed, -1 for none
};

/// One session on the server that the stand-ins run their SQL on, reached through the
/// standard environment variables of its client library (PGHOST, PGPORT, PGDATABASE, PGUSER).
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  /// Connects; false with the server's message.
  bool Open(std::string& message);
  /// Whether the server takes the login: it is tried once, by password, on its own connection.
  /// False with the server's message.
  static bool CheckLogin(const std::string& user, const std::string& password,
                         std::string& message);
  void Close();
  bool IsOpen() const { return connection_ != nullptr; }

  /// Asks the server to cancel the statement that runs; callable from any thread while `Run`
  /// runs on another.
  void Interrupt() const;
  /// Runs one statement with `$n` parameters.
  Outcome Run(const std::string& sql, const std::vector<Value>& parameters = {});
  /// Describes a statement without running it: its parameter count and result fields.
  Outcome Describe(const std::string& sql, std::vector<std::uint32_t>& parameterTypes);

  /// Transactions: outside auto-commit, the first statement after a commit or rollback opens
  /// one.
  void SetAutoCommit(bool on);
  bool AutoCommit() const { return autoCommit_; }
  /// Whether a transaction is open: a statement ran outside auto-commit since the last commit
  /// or rollback.
  bool InTransaction() const { return inTransaction_; }
  Outcome Commit(bool commit);

 private:
  Outcome Collect(PGresult* result);
  void BeginIfNeeded();

  PGconn* connection_ = nullptr;
  PGcancel* cancel_ = nullptr;
  bool autoCommit_ = true;
  bool inTransaction_ = false;
};

}  // namespace standin
