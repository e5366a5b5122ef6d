#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "kyr/drivers/adabas/connection.h"
#include "kyr/engine/environment.h"
#include "support/temp_dir.h"

namespace kyr::test {

/// An Adabas D installation for one test: DBROOT with the stand-in client in lib and the
/// stand-in tools x_clear and xutil in bin, kstart in the program directory, and the kernel
/// folder of the stand-in (KYR_STANDIN_KERNEL), in which the database KYRDB runs warm. TMPDIR
/// is a folder of its own, so that a test sees every file the driver leaves. The test's user
/// has a schema that no other test uses. At its end the test checks that no calling rule of
/// the client was broken, no statement handle and no temporary file was left.
class AdabasTest : public ::testing::Test {
 public:
  AdabasTest();
  ~AdabasTest() override;
  void TearDown() override;

  static constexpr const char* kDatabase = "KYRDB";

  const std::string& User() const { return user_; }
  std::string ServerSchema() const;
  /// The options for the local database KYRDB as the test's user, followed by `extra`.
  std::string ConnectString(const std::string& extra = {}) const;
  /// A connection opened through the environment; the test fails when it does not open.
  KyrAdaConnection* Open(const std::string& extra = {});
  KyrAdaConnection& Connection() {
    if (!connection_) connection_ = Open();
    return *connection_;
  }

  /// Runs statements with psql in the test's schema.
  void Peer(const std::string& sql);
  /// The rows psql prints: fields separated by '|', rows by newlines.
  std::string PeerQuery(const std::string& sql);
  /// The rows of a query as text, fields separated by '|'.
  std::vector<std::string> Rows(const std::string& sql);
  CursorRef Query(const std::string& sql);

  // The kernel and the tools.

  std::string KernelFile(const std::string& name) const { return kernel_ / name; }
  /// What the tools recorded: one line a call, the command files' lines after "  | ".
  std::string Record() const;
  void SetState(const std::string& state);
  /// Makes the stand-in tool call ("kstart -d", "xutil") fail with exit code 3, or die.
  void FailTool(const std::string& call);
  void KillTool(const std::string& call);
  /// Removes a tool from the installation.
  void RemoveTool(const std::string& tool);
  /// The files and folders left in the temporary folder.
  std::vector<std::string> LeftInTemp() const;

  KyrEnvironment& Env() { return **environment_; }
  /// Ends the environment (which stops the databases opened to be shut down) and starts a new
  /// one.
  void EndEnvironment();

  TempDir root;

 private:
  TempDir kernel_;
  TempDir temp_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::optional<KyrEnvironmentRef> environment_;
  std::string user_;
  std::vector<KyrConnection*> connections_;
  KyrAdaConnection* connection_ = nullptr;
};

std::string TakeBrokenRules();
int LiveHandles(int kind);
void FailRead(int n);
void FailSend(int n);
void FailDescribe(int n);
void SetNoTotal(bool on);
/// What the stand-in client gives for an integer read (SQLGetData as SQL_C_LONG) of the first
/// column of a query's first row, on a connection of its own.
struct ClientRead {
  int rc = -1;
  std::string state;  ///< the SQLSTATE of the answer's diagnostic, when it has one
  std::int32_t value = 0;
};
ClientRead ReadIntegerThroughClient(const std::string& user, const std::string& password,
                                    const std::string& sql);
std::string ShellQuoted(const std::string& text);
std::string RunCommand(const std::string& command);
std::string Show(const XaqAny& value);

}  // namespace kyr::test
