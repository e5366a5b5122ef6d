#include "drivers/db2/db2_fixture.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "kyr/drivers/db2/entry_points.h"
#include "kyr/platform/text/encoding.h"
#include "support/run.h"

namespace kyr::test {
namespace {

void* Standin() {
  static void* handle = dlopen(KYR_DB2_STANDIN, RTLD_NOW | RTLD_LOCAL);
  if (!handle) ADD_FAILURE() << "the stand-in client does not load: " << dlerror();
  return handle;
}

template <class F>
F* Control(const char* name) {
  void* handle = Standin();
  return handle ? reinterpret_cast<F*>(dlsym(handle, name)) : nullptr;
}

/// Runs statements with psql and gives what it prints, without its last line breaks; the test
/// fails when psql does.
std::string Psql(std::vector<std::string> options, const std::string& sql) {
  std::vector<std::string> arguments{"psql", "-X", "-v", "ON_ERROR_STOP=1"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {"-c", sql});
  RunResult result = RunProgram(arguments);
  if (result.exitCode != 0) ADD_FAILURE() << sql.substr(0, 300) << " failed: " << result.errors;
  while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return std::move(result.output);
}

}  // namespace

void* LibraryVariable(const char* symbol) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LoadLibrary_DB2), &info) || !info.dli_fname) return nullptr;
  void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  void* variable = library ? dlsym(library, symbol) : nullptr;
  if (library) dlclose(library);
  EXPECT_NE(variable, nullptr) << symbol;
  return variable;
}

void UseDb2Standin() {
  aDB2LibraryFiles[0] = KYR_DB2_STANDIN;
  Standin();
}

std::string TakeBrokenRules() {
  auto* rules = Control<const char*()>("StandinBrokenRules");
  auto* forget = Control<void()>("StandinForgetBrokenRules");
  if (!rules || !forget) return "the stand-in has no rule record";
  std::string text = rules();
  forget();
  return text;
}

int LiveHandles(int kind) {
  auto* live = Control<int(int)>("StandinLiveHandles");
  return live ? live(kind) : -1;
}

void FailRead(int n) {
  if (auto* fail = Control<void(int)>("StandinFailRead")) fail(n);
}

void FailSend(int n) {
  if (auto* fail = Control<void(int)>("StandinFailSend")) fail(n);
}

void WarnSend(int n) {
  if (auto* warn = Control<void(int)>("StandinWarnSend")) {
    warn(n);
  } else {
    ADD_FAILURE() << "the stand-in cannot warn";
  }
}

void SetUnnamedKeys(bool on) {
  if (auto* set = Control<void(int)>("StandinSetUnnamedKeys")) {
    set(on ? 1 : 0);
  } else {
    ADD_FAILURE() << "the stand-in cannot hide key names";
  }
}

void SetNoTotal(bool on) {
  if (auto* set = Control<void(int)>("StandinSetNoTotal")) set(on ? 1 : 0);
}

std::string Show(const XaqAny& value) {
  switch (value.getTypeClass()) {
    case TypeClass::Void:
      return "NULL";
    case TypeClass::Double: {
      char text[64];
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

Db2HandlesFreed::~Db2HandlesFreed() {
  EXPECT_EQ(LiveHandles(0), 0) << "environment handles were left";
  EXPECT_EQ(LiveHandles(1), 0) << "connection handles were left";
}

Db2Test::Db2Test() {
  UseDb2Standin();
  if (!std::getenv("PGHOST"))
    ADD_FAILURE() << "PGHOST is not set: run the tests through scripts/with-servers";
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  user_ = "T" + std::to_string(std::hash<std::string>()(test) % 1000000000);
  // A schema left by an earlier run of the same test would hold its tables.
  Psql({"-q"}, "DROP SCHEMA IF EXISTS \"" + ServerSchema() + "\" CASCADE");
  TakeBrokenRules();
}

Db2Test::~Db2Test() = default;

void Db2Test::TearDown() {
  for (KyrConnection* connection : connections_) connection->Close();
  EXPECT_EQ(TakeBrokenRules(), "");
  EXPECT_EQ(LiveHandles(2), 0) << "statement handles were left";
}

std::string Db2Test::ServerSchema() const {
  std::string schema = user_;
  for (char& c : schema) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return schema;
}

std::string Db2Test::ConnectString() const { return "TYP=DB2;DSN=KYRTEST;UID=" + user_; }

KyrDB2Connection* Db2Test::Open() {
  KyrConnection* connection = environment->OpenConnection(ConnectString());
  EXPECT_NE(connection, nullptr) << environment->Status().GetSQLState() << " "
                                 << environment->Status().GetMessage();
  if (!connection) return nullptr;
  connections_.push_back(connection);
  auto* db2 = dynamic_cast<KyrDB2Connection*>(connection);
  EXPECT_NE(db2, nullptr);
  return db2;
}

KyrColumn& Db2Test::AddColumn(KyrTable& table, const char* name, KyrDatabaseType type,
                              std::uint32_t length, std::uint16_t scale, ColumnFlags flags) {
  ODbRef<KyrColumn> column(Connection().CreateColumn(name, type, length, scale, flags));
  column->position = table.GetColumns()->Count();
  table.GetColumns()->Append(column);
  return *column;
}

void Db2Test::Peer(const std::string& sql) {
  Psql({"-q"}, "CREATE SCHEMA IF NOT EXISTS \"" + ServerSchema() + "\"; SET search_path = \"" +
                   ServerSchema() + "\"; " + sql);
}

std::string Db2Test::PeerQuery(const std::string& sql) {
  return Psql({"-q", "-At"}, "SET search_path = \"" + ServerSchema() + "\"; " + sql);
}

CursorRef Db2Test::Query(const std::string& sql) {
  CursorRef cursor(Connection().CreateCursor(1, 0));
  EXPECT_TRUE(cursor);
  if (!cursor) return cursor;
  EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
      << sql << ": " << cursor->Status().GetSQLState() << " " << cursor->Status().GetMessage();
  return cursor;
}

std::vector<std::string> Db2Test::Rows(const std::string& sql) {
  std::vector<std::string> rows;
  CursorRef cursor = Query(sql);
  if (!cursor || !cursor->IsOpenBitSet()) return rows;
  const std::size_t columns = cursor->GetResultColumns()->Count();
  for (bool on = cursor->Move(KyrCursorPosition::First, 0); on;
       on = cursor->Move(KyrCursorPosition::Next, 1)) {
    std::string line;
    for (std::size_t i = 1; i < columns; ++i)
      line += (i > 1 ? "|" : "") +
              Show(cursor->GetCurrentRow()->getValue(static_cast<std::uint16_t>(i)));
    rows.push_back(line);
  }
  return rows;
}

}  // namespace kyr::test
