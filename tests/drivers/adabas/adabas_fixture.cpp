#include "drivers/adabas/adabas_fixture.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "kyr/platform/io/ini_manager.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {
namespace {

void* Standin() {
  // Loaded once for the whole program and never closed. The dynamic loader keeps one copy of a
  // file even when it is reached by a link, so a client loaded through root/lib shares its state
  // with the controls here. RTLD_LOCAL keeps its SQL symbols from answering for other libraries.
  static void* handle = dlopen(KYR_ADABAS_STANDIN, RTLD_NOW | RTLD_LOCAL);
  if (!handle) ADD_FAILURE() << "the stand-in client does not load: " << dlerror();
  return handle;
}

// F is a function type, as in int(int). The result is null when the library or the symbol is
// absent, so callers check it before use.
template <class F>
F* Control(const char* name) {
  void* handle = Standin();
  return handle ? reinterpret_cast<F*>(dlsym(handle, name)) : nullptr;
}

void Link(const std::string& target, const std::string& path) {
  if (symlink(target.c_str(), path.c_str()) != 0) ADD_FAILURE() << "cannot link " << path;
}

}  // namespace

std::string TakeBrokenRules() {
  auto* rules = Control<const char*()>("StandinBrokenRules");
  auto* forget = Control<void()>("StandinForgetBrokenRules");
  // The text is not empty, so a test that expects no broken rules fails here instead of passing
  // unnoticed.
  if (!rules || !forget) return "the stand-in has no rule record";
  std::string text = rules();
  forget();
  return text;
}

int LiveHandles(int kind) {
  auto* live = Control<int(int)>("StandinLiveHandles");
  // -1 differs from the zero that TearDown expects, so a missing counter is not taken for no
  // handles.
  return live ? live(kind) : -1;
}

void FailRead(int n) {
  if (auto* fail = Control<void(int)>("StandinFailRead")) fail(n);
}

void FailDescribe(int n) {
  if (auto* fail = Control<void(int)>("StandinFailDescribe")) fail(n);
}

void FailSend(int n) {
  if (auto* fail = Control<void(int)>("StandinFailSend")) fail(n);
}

void SetNoTotal(bool on) {
  if (auto* set = Control<void(int)>("StandinSetNoTotal")) set(on ? 1 : 0);
}

ClientRead ReadIntegerThroughClient(const std::string& user, const std::string& password,
                                    const std::string& sql) {
  using Return = std::int16_t;
  using Handle = void*;
  using Char = unsigned char;
  // These are the ODBC values for a null-terminated length, the three handle types and SQL_C_LONG.
  constexpr std::int16_t kNts = -3, kEnvironment = 1, kConnection = 2, kStatement = 3;
  constexpr std::int16_t kLongType = 4;
  auto* alloc = Control<Return(std::int16_t, Handle, Handle*)>("SQLAllocHandle");
  auto* free = Control<Return(std::int16_t, Handle)>("SQLFreeHandle");
  auto* connect = Control<Return(Handle, const Char*, std::int16_t, const Char*, std::int16_t,
                                 const Char*, std::int16_t)>("SQLConnect");
  auto* disconnect = Control<Return(Handle)>("SQLDisconnect");
  auto* exec = Control<Return(Handle, const Char*, std::int32_t)>("SQLExecDirect");
  auto* fetch = Control<Return(Handle)>("SQLFetch");
  auto* getData =
      Control<Return(Handle, std::uint16_t, std::int16_t, void*, std::int64_t, std::int64_t*)>(
          "SQLGetData");
  auto* diagnostic = Control<Return(std::int16_t, Handle, std::int16_t, Char*, std::int32_t*, Char*,
                                    std::int16_t, std::int16_t*)>("SQLGetDiagRec");
  ClientRead read;
  if (!alloc || !free || !connect || !disconnect || !exec || !fetch || !getData || !diagnostic) {
    ADD_FAILURE() << "the stand-in client lacks a call";
    return read;
  }
  const auto text = [](const std::string& s) { return reinterpret_cast<const Char*>(s.c_str()); };
  Handle env = nullptr, dbc = nullptr, stmt = nullptr;
  alloc(kEnvironment, nullptr, &env);
  alloc(kConnection, env, &dbc);
  const std::string dsn = std::string(":") + AdabasTest::kDatabase;
  // Only 0, plain success, is accepted; success with information is 1 and counts as not connected.
  if (connect(dbc, text(dsn), kNts, text(user), kNts, text(password), kNts) == 0) {
    alloc(kStatement, dbc, &stmt);
    if (exec(stmt, text(sql), kNts) == 0 && fetch(stmt) == 0) {
      std::int64_t indicator = 0;
      // Until this call rc keeps its initial -1, so a failed connect, statement or fetch shows as
      // that with an empty state.
      read.rc = getData(stmt, 1, kLongType, &read.value, sizeof read.value, &indicator);
      // Five characters of SQLSTATE and the terminating zero.
      Char state[6] = {};
      std::int32_t native = 0;
      Char message[256] = {};
      std::int16_t length = 0;
      if (read.rc != 0 &&
          diagnostic(kStatement, stmt, 1, state, &native, message, sizeof message, &length) == 0)
        read.state = reinterpret_cast<const char*>(state);
    }
    // Handles go in the reverse order of their making: statement, connection, environment. A
    // disconnect is due only when the connect worked.
    free(kStatement, stmt);
    disconnect(dbc);
  }
  free(kConnection, dbc);
  free(kEnvironment, env);
  return read;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Single quotes keep the shell from touching $$ and double quotes in SQL. A single quote inside
  // has to close the string, follow escaped and open it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunCommand(const std::string& command) {
  // The redirection mixes error messages into the output, so a failure can be reported with its
  // cause. In a command line of several commands it applies to the last one alone.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char buffer[65536];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // The pipe has been read to its end before this, otherwise a command with much output could
  // block and never exit.
  if (pclose(pipe) != 0) ADD_FAILURE() << command.substr(0, 300) << " failed: " << output;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string Show(const XaqAny& value) {
  switch (value.getTypeClass()) {
    case TypeClass::Void:
      return "NULL";
    case TypeClass::Double: {
      char text[64];
      // 17 significant digits tell any two doubles apart, so 0.1 shows as 0.10000000000000001
      // while 0.5 stays 0.5.
      std::snprintf(text, sizeof text, "%.17g", value.getDouble());
      return text;
    }
    case TypeClass::String:
      return OUStringToString(value.getString(), TextEncoding::System);
    default: {
      const ODbVariant variant(value);
      return OUStringToString(variant.toString(), TextEncoding::System);
    }
  }
}

AdabasTest::AdabasTest() {
  Standin();
  if (!std::getenv("PGHOST"))
    ADD_FAILURE() << "PGHOST is not set: run the tests through scripts/with-servers";
  for (const char* name : {"DBROOT", "KYR_STANDIN_KERNEL", "TMPDIR", "DBCONFIG"}) {
    const char* value = std::getenv(name);
    // An unset variable is kept apart from an empty one, because the destructor has to unset the
    // former and restore the latter.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  const std::string tools = KYR_ADABAS_TOOLS;
  mkdir((root / "lib").c_str(), 0755);
  mkdir((root / "bin").c_str(), 0755);
  mkdir((root / "program").c_str(), 0755);
  Link(KYR_ADABAS_STANDIN, root / "lib/odbclib.so");
  Link(tools + "/x_clear", root / "bin/x_clear");
  Link(tools + "/xutil", root / "bin/xutil");
  Link(tools + "/kstart", root / "program/kstart");
  setenv("DBROOT", root.Path().c_str(), 1);
  setenv("KYR_STANDIN_KERNEL", kernel_.Path().c_str(), 1);
  setenv("TMPDIR", temp_.Path().c_str(), 1);
  JkxAppIniManagerProperty::GetIniManager().SetProgramPath(root / "program");
  SetState("WARM");
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  // The name is an A and at most nine digits, the same for each run of one test with the same
  // library. That keeps tests apart, but also means that an earlier run's schema can be met again.
  user_ = "A" + std::to_string(std::hash<std::string>()(test) % 1000000000);
  // A schema left by an earlier run of the same test would hold its tables, and its account
  // the password that the run's first connect gave.
  RunCommand("psql -X -q -v ON_ERROR_STOP=1 -c " +
             ShellQuoted("DROP SCHEMA IF EXISTS \"" + ServerSchema() +
                         "\" CASCADE; DO $$ BEGIN DELETE FROM \"domain\".accounts WHERE name = '" +
                         ServerSchema() + "'; EXCEPTION WHEN undefined_table THEN NULL; END $$"));
  environment_.emplace();
  // The record belongs to the library, which outlives each test. Emptying it here makes TearDown
  // judge this test alone.
  TakeBrokenRules();
}

AdabasTest::~AdabasTest() {
  // The environment ends while the variables still point to the test's folders, since its shutdown
  // may run the tools.
  environment_.reset();
  // The next test of the same program starts from the machine's own settings.
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

void AdabasTest::TearDown() {
  // Closing comes first, because statements of open connections would be counted as left.
  for (KyrConnection* connection : connections_) connection->Close();
  connections_.clear();
  connection_ = nullptr;
  EXPECT_EQ(TakeBrokenRules(), "");
  EXPECT_EQ(LiveHandles(2), 0) << "statement handles were left";
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

void AdabasTest::EndEnvironment() {
  // The pointers are dropped along with the old environment, so the next call of Connection opens
  // a new one. The old environment is gone before its successor starts.
  for (KyrConnection* connection : connections_) connection->Close();
  connections_.clear();
  connection_ = nullptr;
  environment_.reset();
  environment_.emplace();
}

std::string AdabasTest::ServerSchema() const {
  std::string schema = user_;
  // The cast matters: tolower is undefined for negative char values.
  for (char& c : schema) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return schema;
}

std::string AdabasTest::ConnectString(const std::string& extra) const {
  // The extra text is appended as it is, so it has to begin with its own semicolon.
  return "TYP=ADABAS;DSN=" + std::string(kDatabase) + ";UID=" + user_ + ";PWD=secret" + extra;
}

KyrAdaConnection* AdabasTest::Open(const std::string& extra) {
  KyrConnection* connection = Env().OpenConnection(ConnectString(extra));
  EXPECT_NE(connection, nullptr) << Env().Status().GetSQLState() << " "
                                 << Env().Status().GetMessage();
  if (!connection) return nullptr;
  // Noted before the cast, so that TearDown closes the connection even if it is of another type.
  connections_.push_back(connection);
  auto* adabas = dynamic_cast<KyrAdaConnection*>(connection);
  EXPECT_NE(adabas, nullptr);
  return adabas;
}

void AdabasTest::Peer(const std::string& sql) {
  // psql sends the string as one request, so a failing statement also undoes those before it,
  // unless the SQL controls its transactions itself.
  RunCommand("psql -X -q -v ON_ERROR_STOP=1 -c " +
             ShellQuoted("CREATE SCHEMA IF NOT EXISTS \"" + ServerSchema() +
                         "\"; SET search_path = \"" + ServerSchema() + "\"; " + sql));
}

std::string AdabasTest::PeerQuery(const std::string& sql) {
  return RunCommand("psql -X -q -At -v ON_ERROR_STOP=1 -c " +
                    ShellQuoted("SET search_path = \"" + ServerSchema() + "\"; " + sql));
}

CursorRef AdabasTest::Query(const std::string& sql) {
  CursorRef cursor(Connection().CreateCursor(1, 0));
  EXPECT_TRUE(cursor);
  if (!cursor) return cursor;
  EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
      << sql << ": " << cursor->Status().GetSQLState() << " " << cursor->Status().GetMessage();
  // The cursor is returned even when the open failed; Rows therefore checks the open bit before it
  // moves.
  return cursor;
}

std::vector<std::string> AdabasTest::Rows(const std::string& sql) {
  std::vector<std::string> rows;
  CursorRef cursor = Query(sql);
  if (!cursor || !cursor->IsOpenBitSet()) return rows;
  const std::size_t columns = cursor->GetResultColumns()->Count();
  for (bool on = cursor->Move(KyrCursorPosition::First, 0); on;
       on = cursor->Move(KyrCursorPosition::Next, 1)) {
    std::string line;
    // Index 0 is passed over and not shown: with a count of 3 the line joins columns 1 and 2, as
    // in a|b.
    for (std::size_t i = 1; i < columns; ++i)
      line += (i > 1 ? "|" : "") +
              Show(cursor->GetCurrentRow()->getValue(static_cast<std::uint16_t>(i)));
    rows.push_back(line);
  }
  return rows;
}

std::string AdabasTest::Record() const {
  // If no tool has written a record yet, the stream does not open and the text is empty.
  std::ifstream in(kernel_ / "record");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

void AdabasTest::SetState(const std::string& state) {
  const std::string path = KernelFile(std::string(kDatabase) + ".state");
  // An empty state removes the file instead of writing an empty line.
  if (state.empty()) {
    std::remove(path.c_str());
    return;
  }
  WriteFile(path, state + "\n");
}

void AdabasTest::FailTool(const std::string& call) {
  // Appends, so several calls can be marked to fail in one test.
  std::ofstream(kernel_ / "fail", std::ios::app) << call << "\n";
}

void AdabasTest::KillTool(const std::string& call) {
  std::ofstream(kernel_ / "kill", std::ios::app) << call << "\n";
}

void AdabasTest::RemoveTool(const std::string& tool) {
  const std::string path = tool == "kstart" ? root / "program/kstart" : root / ("bin/" + tool);
  // Removes just the link in the test's folder; the tool it points to stays for other tests.
  std::remove(path.c_str());
}

std::vector<std::string> AdabasTest::LeftInTemp() const {
  std::vector<std::string> names;
  DIR* directory = opendir(temp_.Path().c_str());
  if (!directory) return names;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  return names;
}

}  // namespace kyr::test
