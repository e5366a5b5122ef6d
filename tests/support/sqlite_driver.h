#pragma once

#include <map>
#include <string>
#include <vector>

#include "kyr/engine/environment.h"

struct sqlite3;

namespace kyr::test {

/// What the SQLite test driver does on request, and what it did.
struct SqliteSource {
  /// A statement that begins with a listed text fails when it is executed, that many times;
  /// "FETCH" fails reading the next row of a result; "PREPARE " and the beginning of a
  /// statement fails preparing it.
  std::map<std::string, int> failures;
  /// Cursors rewrite inner joins into WHERE conditions when they translate.
  bool resolvesJoins = false;
  /// The statements the driver executed, in order, as it sent them to SQLite.
  std::vector<std::string> executed;
};
SqliteSource& TheSqliteSource();

/// The driver of type "SQLITE": a connection over the SQLite database file that its DSN names.
/// Its cursors translate their statements when asked, run any statement, read results forwards
/// only (they neither scroll, nor give bookmarks, nor change rows themselves), and describe
/// their results and parameters. Its tables read their columns, keys and unique indexes from
/// the database; an INTEGER PRIMARY KEY is filled by SQLite, and a column whose declared type
/// holds STAMP is a stamp the engine makes (auto-increment with a default).
const KyrDriver& SqliteDriver();
void AddSqliteDriver(KyrEnvironment& environment);

/// A plain second connection to the same database, to see what the engine wrote.
class SqliteCheck {
 public:
  explicit SqliteCheck(const std::string& path);
  SqliteCheck(const SqliteCheck&) = delete;
  SqliteCheck& operator=(const SqliteCheck&) = delete;
  ~SqliteCheck();

  /// Runs statements; the test fails when SQLite refuses one.
  void Exec(const std::string& sql);
  /// The rows of a query, each value as text, "NULL" for NULL; the parameters are bound in
  /// order, as text, or NULL for "NULL".
  std::vector<std::vector<std::string>> Rows(const std::string& sql,
                                             const std::vector<std::string>& parameters = {});

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kyr::test
