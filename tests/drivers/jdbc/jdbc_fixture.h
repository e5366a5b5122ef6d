#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "support/temp_dir.h"

namespace kyr::test {

/// The rows that a peer printed, each a list of its fields as text ("null" for NULL).
using PeerRows = std::vector<std::vector<std::string>>;

/// A fresh H2 database in a folder of its own, reached through the library and through H2's
/// own shell, which judges what the library wrote.
class H2Test : public ::testing::Test {
 protected:
  /// The H2 URL of the test's database; `options` are appended after ';'.
  std::string Url(const std::string& options = {}) const;
  /// The connect string of TYP=JDBC for a JDBC URL, quoted as it must be.
  static std::string ConnectString(const std::string& url,
                                   const std::string& driver = "org.h2.Driver");
  /// Opens a connection; fails the test when it does not open.
  KyrConnection* Open(const std::string& url);
  KyrConnection* Open() { return Open(Url()); }
  /// Opens a connection through the tests' own JDBC driver around the test's database, with
  /// that driver's options; fails the test when it does not open.
  KyrConnection* OpenWrapped(const std::string& options);

  /// Runs statements in H2's shell, separated by ';', with the library's connections closed.
  PeerRows Peer(const std::string& sql) const;
  /// Runs statements of any length in H2's shell, from a script file; shows no results.
  void PeerScript(const std::string& sql) const;

  /// A cursor that reads a statement; the caller releases it.
  static KyrCursor* Query(KyrConnection& connection, const std::string& sql,
                          std::uint16_t options = 0);
  /// Runs a statement; fails the test on an error.
  static void Execute(KyrConnection& connection, const std::string& sql);

  TempDir dir_;
  KyrEnvironmentRef environment_;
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

/// The text of a value as the tests compare it: UTF-8 for texts, digits for numbers.
std::string TextOf(const XaqAny& value);

}  // namespace kyr::test
