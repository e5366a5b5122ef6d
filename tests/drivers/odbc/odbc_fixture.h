#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "kyr/drivers/odbc/connection.h"
#include "kyr/engine/environment.h"
#include "support/driver_manager.h"
#include "support/temp_dir.h"

namespace kyr::test {

/// The data sources that the driver is tried on: the private PostgreSQL server through its
/// ANSI and its Unicode driver, and a SQLite database file through SQLite's driver.
enum class Source { PgAnsi, PgUnicode, Sqlite };

/// A data source and the call set to reach it with.
struct OdbcCase {
  Source source;
  int flavour;  ///< 2 or 3
};

std::string CaseName(const ::testing::TestParamInfo<OdbcCase>& info);

/// Runs a command and gives what it wrote to its standard output; the test fails when the
/// command does.
std::string RunCommand(const std::string& command);
/// The text quoted for a POSIX shell.
std::string ShellQuoted(const std::string& text);
/// The lines of a text, split at newlines; a text without one is one line.
std::vector<std::string> Lines(const std::string& text);

/// A connection of the driver in the flavour the case names, made the way applications make
/// them: the ODBC 3 one through the environment, the ODBC 2 one constructed directly (a driver
/// manager with every ODBC 3 function never leads the environment to it).
class OdbcTest : public ::testing::TestWithParam<OdbcCase> {
 protected:
  OdbcTest();
  ~OdbcTest() override;

  /// The connect string of the case's data source.
  std::string ConnectString() const;
  /// A connection opened in the case's flavour; the test fails when it does not open.
  KyrODBCConnection* Open();
  KyrODBCConnection& Connection() {
    if (!connection_) connection_ = Open();
    return *connection_;
  }
  /// A second, independent connection of the same kind, which the fixture closes.
  KyrODBCConnection* OpenAnother();

  /// Runs statements through the data source's own program (psql or sqlite3).
  void Peer(const std::string& sql);
  /// The rows of a query as the data source's own program prints them: fields separated by
  /// '|', rows by newlines, no trailing newline.
  std::string PeerQuery(const std::string& sql);

  /// A table name that no other test uses at the same time, in the "public" schema on
  /// PostgreSQL.
  std::string Name(const std::string& stem) const;

  /// The name without its schema.
  static std::string Bare(const std::string& name) {
    return name.substr(name.find('.') == std::string::npos ? 0 : name.find('.') + 1);
  }

  /// A cursor on a statement that the engine translates.
  CursorRef Query(const std::string& sql, CursorOptions options = CursorOption::Translate);

  bool IsPostgres() const { return GetParam().source != Source::Sqlite; }

  KyrEnvironmentRef environment;
  TempDir folder;

 private:
  std::vector<KyrConnection*> connections_;
  KyrODBCConnection* connection_ = nullptr;
};

/// Puts a wrapper in place of an entry-point variable for its lifetime; `original` receives the
/// entry point that the wrapper passes calls on to.
template <class Function>
class Wrapped {
 public:
  Wrapped(Function& variable, Function& original, Function wrapper)
      : variable_(variable), original_(original) {
    original_ = variable_;
    variable_ = wrapper;
  }
  Wrapped(const Wrapped&) = delete;
  Wrapped& operator=(const Wrapped&) = delete;
  ~Wrapped() { variable_ = original_; }

 private:
  Function& variable_;
  Function& original_;
};

/// The cases: every source in both flavours.
std::vector<OdbcCase> AllCases();
/// The PostgreSQL sources in both flavours.
std::vector<OdbcCase> PostgresCases();

}  // namespace kyr::test
