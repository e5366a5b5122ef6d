#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "kyr/drivers/db2/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/table.h"

namespace kyr::test {

/// Makes the driver load the stand-in client of the tests (once, before the first load).
void UseDb2Standin();
/// The calling rules that the stand-in saw broken, one a line, and forgets them.
std::string TakeBrokenRules();
/// The stand-in's live handles of a kind: 0 environments, 1 connections, 2 statements.
int LiveHandles(int kind);
/// The library's own variable of a client entry point (the program may hold a copy of it that
/// the library does not read), by its symbol name.
void* LibraryVariable(const char* symbol);

/// Makes the stand-in fail the `n`th read (SQLGetData) or send (SQLPutData) from now with
/// "58004".
void FailRead(int n);
void FailSend(int n);
/// Makes the stand-in take the `n`th send from now with the warning "01000".
void WarnSend(int n);

/// Whether the stand-in lists primary keys without their names.
void SetUnnamedKeys(bool on);
/// Whether the stand-in reports no total length for long values while pieces remain.
void SetNoTotal(bool on);

/// Checks, once the test's environment is gone, that the stand-in holds no environment or
/// connection handle of it.
class Db2HandlesFreed : public ::testing::Test {
 protected:
  ~Db2HandlesFreed() override;
};

/// A test on its own DB2 user, whose schema (the user's default) no other test uses. It checks
/// at its end that no calling rule was broken and no handle was left.
class Db2Test : public Db2HandlesFreed {
 protected:
  Db2Test();
  ~Db2Test() override;
  void TearDown() override;

  /// The DB2 user of the test, and the server's name of its schema (the letters' case swapped).
  const std::string& User() const { return user_; }
  std::string ServerSchema() const;
  std::string ConnectString() const;
  /// A connection opened through the environment; the test fails when it does not open.
  KyrDB2Connection* Open();
  KyrDB2Connection& Connection() {
    if (!connection_) connection_ = Open();
    return *connection_;
  }

  /// Appends a column to the table's edited columns, at the next position.
  KyrColumn& AddColumn(KyrTable& table, const char* name, KyrDatabaseType type,
                       std::uint32_t length, std::uint16_t scale, ColumnFlags flags);

  /// Runs statements with psql on the database behind the stand-in, in the test's schema.
  void Peer(const std::string& sql);
  /// The rows psql prints: fields separated by '|', rows by newlines.
  std::string PeerQuery(const std::string& sql);

  /// A cursor on a native statement; the test fails when it does not open.
  CursorRef Query(const std::string& sql);
  /// The rows of a query as text, fields separated by '|'.
  std::vector<std::string> Rows(const std::string& sql);

  KyrEnvironmentRef environment;

 private:
  std::string user_;
  std::vector<KyrConnection*> connections_;
  KyrDB2Connection* connection_ = nullptr;
};

/// A value as the tests compare them: NULL, numbers shortest, texts as they are.
std::string Show(const XaqAny& value);

}  // namespace kyr::test
