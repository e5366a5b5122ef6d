#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"

namespace kyr::test {

/// Rows as PostgreSQL gives them, each field as text ("null" for NULL).
using PgRows = std::vector<std::vector<std::string>>;

/// An account of the test's own on the stand-in server (its schema in PostgreSQL), reached
/// through the library and judged through a direct PostgreSQL connection. Every test fails
/// when the stand-in recorded a breach of the client's calling rules.
class Oracle7Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The account's name as the server keeps it (upper case) and its PostgreSQL schema.
  const std::string& User() const { return user_; }
  const std::string& Schema() const { return schema_; }
  static const char* Password() { return "tig@er/1"; }
  /// The connect string of the account; `extra` is appended after ';'.
  std::string ConnectString(const std::string& extra = {}) const;
  KyrConnection* Open(const std::string& extra = {});

  /// Runs SQL on PostgreSQL directly (search path: the account's schema); fails the test on
  /// an error.
  PgRows Pg(const std::string& sql);
  /// Runs SQL on PostgreSQL and answers its error's SQLSTATE, empty on success.
  std::string PgState(const std::string& sql);

  static KyrCursor* Query(KyrConnection& connection, const std::string& sql,
                          std::uint16_t options = 0);
  static void Execute(KyrConnection& connection, const std::string& sql);
  /// The rows of a cursor from where it stands, as text.
  static PgRows Rows(KyrCursor& cursor);

  // What the stand-in recorded.
  static int Breaks();
  static int ReceivedCount();
  static std::string Received(int i);
  static int Running();

  /// The environment of the test; `DropEnvironment` lets it go.
  KyrEnvironment* Environment() const { return environment_->get(); }
  void DropEnvironment() { environment_.reset(); }

  std::unique_ptr<KyrEnvironmentRef> environment_ = std::make_unique<KyrEnvironmentRef>();
  PGconn* pg_ = nullptr;
  std::string user_;
  std::string schema_;
};

/// Releases a cursor at the end of a scope.
class CursorHold {
 public:
  explicit CursorHold(KyrCursor* cursor) : cursor_(cursor) {
    if (cursor_) cursor_->AddRef();
  }
  CursorHold(const CursorHold&) = delete;
  CursorHold& operator=(const CursorHold&) = delete;
  ~CursorHold() {
    if (cursor_) cursor_->ReleaseRef();
  }
  KyrCursor* operator->() const { return cursor_; }
  KyrCursor* get() const { return cursor_; }

 private:
  KyrCursor* cursor_;
};

std::string TextOf(const XaqAny& value);

}  // namespace kyr::test
