#include "jdbc_fixture.h"

#include <stdlib.h>

#include <sstream>

#include "kyr/engine/variant.h"
#include "kyr/platform/text/encoding.h"
#include "support/run.h"

// The VM under test runs with the JNI checks on. It needs SIGSEGV for itself, so ASan must
// leave that signal alone, and the leak check, which stops the VM's threads and walks their
// memory, crashes on the VM's guard pages at exit.
extern "C" const char* __asan_default_options() { return "handle_segv=0:detect_leaks=0"; }

namespace kyr::test {
namespace {

/// Before any VM starts: the class path of the test drivers, and the VM's JNI checks.
struct JavaSetup {
  JavaSetup() {
    setenv("CLASSPATH", KYR_TEST_CLASSPATH, 1);
    setenv("JAVA_TOOL_OPTIONS", "-Xcheck:jni", 1);
  }
} theJavaSetup;

std::string Trim(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

}  // namespace

std::string H2Test::Url(const std::string& options) const {
  return "jdbc:h2:" + (dir_ / "db") + (options.empty() ? "" : ";" + options);
}

std::string H2Test::ConnectString(const std::string& url, const std::string& driver) {
  return "TYP=JDBC;JDBCDRV=" + driver + ";URL=\"" + url + "\";UID=sa;PWD=";
}

KyrConnection* H2Test::Open(const std::string& url) {
  KyrConnection* connection = environment_->OpenConnection(ConnectString(url));
  EXPECT_NE(connection, nullptr) << environment_->Status().GetMessage();
  return connection;
}

KyrConnection* H2Test::OpenWrapped(const std::string& options) {
  const std::string url = "jdbc:kyrtest:" + options + "|" + Url();
  KyrConnection* connection =
      environment_->OpenConnection(ConnectString(url, "kyrtest.TestDriver"));
  EXPECT_NE(connection, nullptr) << environment_->Status().GetMessage();
  return connection;
}

PeerRows H2Test::Peer(const std::string& sql) const {
  for (KyrConnection* connection : environment_->GetConnections()) connection->Close();
  const std::string output = OutputOf(
      {"java", "-Dfile.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8", "-cp", KYR_TEST_H2_JAR,
       "org.h2.tools.Shell", "-url", Url(), "-user", "sa", "-password", "", "-sql", sql});
  PeerRows rows;
  std::istringstream lines(output);
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == '(') {
      header = true;  // a count ends one result; the next starts with its header
      continue;
    }
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t bar = line.find(" | ", start);
      fields.push_back(Trim(line.substr(start, bar - start)));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
    rows.push_back(fields);
  }
  return rows;
}

void H2Test::PeerScript(const std::string& sql) const {
  const std::string script = dir_ / "peer.sql";
  WriteFile(script, sql);
  Peer("RUNSCRIPT FROM '" + script + "' CHARSET 'UTF-8'");
}

KyrCursor* H2Test::Query(KyrConnection& connection, const std::string& sql, std::uint16_t options) {
  KyrCursor* cursor = connection.CreateCursor(1, options);
  if (cursor) cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
  return cursor;
}

void H2Test::Execute(KyrConnection& connection, const std::string& sql) {
  EXPECT_TRUE(connection.ExecuteSQL(sql))
      << sql << ": " << connection.Status().GetMessage() << " " << connection.Status().GetContext();
}

std::string TextOf(const XaqAny& value) {
  if (!value.hasValue()) return "null";
  return OUStringToString(ODbVariant(value).toString(), TextEncoding::System);
}

}  // namespace kyr::test
