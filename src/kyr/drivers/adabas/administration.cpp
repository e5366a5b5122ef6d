// The administration of local Adabas D databases through the Adabas D tools.

#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/row.h"
#include "kyr/drivers/adabas/connection.h"
#include "kyr/drivers/adabas/cursor.h"
#include "kyr/drivers/adabas/entry_points.h"
#include "kyr/drivers/adabas/tools.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/engine/adabas_kernel_state.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/platform/io/dir.h"
#include "kyr/platform/io/host_name.h"
#include "kyr/platform/io/ini_manager.h"

namespace kyr {
namespace {

using namespace ada;  // NOLINT: the client's call set and the tools

constexpr CursorOptions kCatalogCursor{CursorOption::ReadOnly, CursorOption::ForwardOnly};
constexpr std::uint16_t kBackupCommand = 27;
/// Pages of 4 KiB in a megabyte of `DATAINC`.
constexpr std::int64_t kPagesPerMegabyte = 256;
constexpr char kListSeparator = '\x0B';

constexpr const char* kInstallation = "DBROOT";
constexpr const char* kConfiguration = "DBCONFIG";
constexpr const char* kStartTool = "kstart";
constexpr const char* kClearTool = "/bin/x_clear";
constexpr const char* kUtilityTool = "/bin/xutil";

// The start tool's commands.
constexpr const char* kStart = "-k";
constexpr const char* kAskState = "-d";
constexpr const char* kRestart = "-r";
constexpr const char* kRunCommands = "-n";
constexpr const char* kAskUsers = "-f";
constexpr const char* kStop = "-x";
constexpr const char* kCleanUp = "-t";

/// A local database opened in this process with its control user and password.
struct ServerMapEntry {
  String controlUser;
  String controlPassword;
  bool shutService = false;
};

/// `st_ServerMap` and the path of the start tool, shared by every connection of the process.
struct ServerMap {
  std::mutex mutex;
  std::map<String, ServerMapEntry> entries;
  String startTool;
};

ServerMap& st_ServerMap() {
  static ServerMap map;
  return map;
}

String StartToolPath() {
  ServerMap& map = st_ServerMap();
  const std::lock_guard guard(map.mutex);
  return map.startTool;
}

String Installation() {
  const char* root = std::getenv(kInstallation);
  return root ? String(root) : String();
}

/// What the start tool says of a database's kernel; none when it could not be asked (no tool,
/// no place for its answer, or it did not run to its end).
std::optional<KernelState> Actualize(const String& database) {
  const ScratchDirectory scratch;
  const DirEntry answer = scratch.NewFile();
  if (answer.GetFlag() != DirEntryFlag::Normal || !IsSafeArgument(database, true)) return {};
  const ToolRun run = RunTool(StartToolPath(), {kAskState, database, answer.GetFull()});
  if (!run.ended) return {};
  for (const String& line : ReadLines(answer)) {
    if (line.find("WARM") != String::npos) return KernelState::Warm;
    if (line.find("COLD") != String::npos) return KernelState::Cold;
  }
  return KernelState::Stopped;
}

/// Whether the start tool reports a user on the database; none when it could not be asked.
std::optional<bool> HasUsers(const String& database) {
  const ScratchDirectory scratch;
  const DirEntry answer = scratch.NewFile();
  if (answer.GetFlag() != DirEntryFlag::Normal || !IsSafeArgument(database, true)) return {};
  const ToolRun run = RunTool(StartToolPath(), {kAskUsers, database, answer.GetFull()});
  if (!run.ended) return {};
  for (const String& line : ReadLines(answer))
    if (line.find("User") != String::npos) return true;
  return false;
}

double NumberAt(const KyrCursor& cursor, std::size_t column) {
  const ODbRow* row = cursor.GetCurrentRow();
  if (!row || column >= row->size() || !(*row)[column] || (*row)[column]->isNull()) return 0;
  try {
    return (*row)[column]->toDouble();
  } catch (...) {
    return 0;
  }
}

bool IsSafeControlUser(const String& user) {
  return IsSafeArgument(user, true) && user.find(',') == String::npos;
}

/// A whole number option; 0 when absent or not a number.
std::int64_t IntegerOption(const String& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

bool KyrAdaConnection::GetDbNameFromDsn(const String& dsn, String& database) {
  const std::size_t colon = dsn.find(':');
  const String host = dsn.substr(0, colon);
  if (colon == String::npos) {
    database = dsn;
    return true;
  }
  const std::size_t end = dsn.find(':', colon + 1);
  const String second = dsn.substr(colon + 1, end == String::npos ? String::npos : end - colon - 1);
  if (host.empty()) {
    database = second;
    return true;
  }
  const String local = pek_getLocalHostname();
  // The whole name, or the name up to its first '.': "db" is not the host "db2".
  if (!local.empty() && (host == local || host == local.substr(0, local.find('.')))) {
    database = second;
    return true;
  }
  database = host;
  return false;
}

void KyrAdaConnection::Notify(const String& database, const String& user, const String& password,
                              KernelState state) const {
  const KyrEnvironment* environment = GetEnvironment();
  if (!environment) return;
  const Reference<XKernelStateListener> listener =
      Reference<XKernelStateListener>::query(environment->kernelStateListener);
  if (!listener) return;
  const AdabasKernelState record{database, user, password, static_cast<std::int32_t>(state)};
  XaqAny any;
  any.set(&record, AdabasKernelState_getReflection());
  listener->kernelStateChanged(any);
}

SQLRETURN KyrAdaConnection::OpenConnection() {
  if (!ConnectionHandle()) return cli::kError;
  const KyrEnvironment* environment = GetEnvironment();
  SetConnectAttribute(ConnectionHandle(), cli::ConnectAttribute::LoginTimeout,
                      static_cast<SQLULEN>(environment ? environment->loginTimeout : 0));
  String dsn = Option("DSN");
  if (dsn.find(':') == String::npos) dsn = ':' + dsn;
  String database;
  const bool local = GetDbNameFromDsn(dsn, database);
  const String controlUser = Option("CTRLUSER");
  const String controlPassword = Option("CTRLPWD");
  const bool shutService = GetOptions().OptionBool("SHUTSERVICE");
  SQLRETURN rc = cli::kError;
  if (local && !Installation().empty()) {
    bool known = false;
    {
      ServerMap& map = st_ServerMap();
      const std::lock_guard guard(map.mutex);
      if (const auto found = map.entries.find(database); found != map.entries.end()) {
        found->second.shutService = shutService;
        known = true;
      } else {
        if (map.startTool.empty()) {
          const String program = JkxAppIniManagerProperty::GetIniManager().GetProgramPath();
          if (!program.empty()) map.startTool = program + '/' + kStartTool;
        }
        if (!controlUser.empty() && !controlPassword.empty())
          map.entries[database] = {controlUser, controlPassword, shutService};
      }
    }
    if (!known) {
      rc = Connect();
      if (rc == cli::kError && !controlUser.empty() && !controlPassword.empty() &&
          !database.empty())
        StartDatabase(database);
    }
  }
  if (rc == cli::kError) rc = Connect();
  const auto forget = [&] {
    ServerMap& map = st_ServerMap();
    const std::lock_guard guard(map.mutex);
    map.entries.erase(database);
  };
  if (rc == cli::kError) {
    forget();
    return rc;
  }
  if (local) {
    Notify(database, controlUser, controlPassword,
           Actualize(database).value_or(KernelState::Stopped));
    if (CheckNewDevSpace(database)) {
      rc = Connect();
      if (rc == cli::kError) forget();
    }
  }
  return rc;
}

void KyrAdaConnection::StartDatabase(const String& database) {
  const String controlUser = Option("CTRLUSER");
  const String controlPassword = Option("CTRLPWD");
  if (!IsSafeArgument(database, true) || !IsSafeControlUser(controlUser) ||
      !IsSafeArgument(controlPassword, true))
    return;
  Notify(database, controlUser, controlPassword, KernelState::Stopped);
  // Only a tool that answered may lead to a start, and only a second "stopped" to clearing the
  // kernel's resources: a database that could not be asked may be running.
  std::optional<KernelState> state = Actualize(database);
  if (!state) return;
  if (*state == KernelState::Stopped) {
    ToolRun started = RunTool(StartToolPath(), {kStart, database});
    state = Actualize(database);
    if (!state) return;
    if (*state == KernelState::Stopped) {
      RunTool(Installation() + kClearTool, {database});
      started = RunTool(StartToolPath(), {kStart, database});
    }
    if (!started.started) return;
  }
  Notify(database, {}, {}, Actualize(database).value_or(KernelState::Stopped));
  RunTool(StartToolPath(), {kRestart, database, controlUser, controlPassword});
  Notify(database, {}, {}, Actualize(database).value_or(KernelState::Stopped));
}

bool KyrAdaConnection::CheckNewDevSpace(const String& database) {
  const std::int64_t increment = IntegerOption(Option("DATAINC"));
  // A size whose pages no 64-bit count holds is no size either.
  if (increment <= 0 || increment > std::numeric_limits<std::int64_t>::max() / kPagesPerMegabyte)
    return false;
  const std::int64_t pages = increment * kPagesPerMegabyte;
  // The statistics are read before the base has marked the connection open.
  SetOpenBit(true);
  String name;
  std::vector<String> names;
  {
    KyrCursor* made = CreateCursor(1, kCatalogCursor.ToBits());
    auto* cursor = dynamic_cast<KyrAdaCursor*>(made);
    if (!cursor) return false;
    cursor->AddRef();
    bool due = false;
    if (cursor->OpenDatabaseSize(Option("UID"))) {
      const KyrCatalogRow row(*cursor);
      if (row.OnRow()) due = NumberAt(*cursor, 2) < NumberAt(*cursor, 1) / 3.0;
    }
    cursor->Close();
    if (due && cursor->OpenDatabaseDevPaths(Option("UID"))) {
      const KyrCatalogRow row(*cursor);
      for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) names.push_back(row.Text(1));
    }
    cursor->ReleaseRef();
  }
  // Without a devspace to name the new one after, none is added.
  if (names.empty()) return false;
  const String& last = names.back();
  const String stem = last.substr(0, last.empty() ? 0 : last.size() - 1);
  std::size_t number = names.size();
  const auto taken = [&](const String& candidate) {
    return std::find(names.begin(), names.end(), candidate) != names.end();
  };
  while (taken(stem + std::to_string(number))) ++number;
  name = stem + std::to_string(number);
  const String user = Option("UID");
  const String password = Option("PWD");
  if (!IsSafeArgument(name) || !IsSafeArgument(database, true) || !IsSafeArgument(user, true) ||
      !IsSafeArgument(password, true))
    return false;
  const ScratchDirectory scratch;
  const DirEntry commands = scratch.NewFile();
  if (!WriteFile(commands,
                 "ADD DATA DEVSPACE " + Quoted(name) + " PAGES " + std::to_string(pages) + '\n'))
    return false;
  pADADisconnect(ConnectionHandle());
  RunTool(StartToolPath(), {kRunCommands, user, password, database, commands.GetFull()});
  return true;
}

bool KyrAdaConnection::DoCmdImpl(std::uint16_t command, const String& argument) {
  if (command != kBackupCommand) return true;
  const auto fail = [this] {
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, KyrResId(KyrMessage::BackupFailed),
                 0, {});
    return false;
  };
  String database;
  const String controlUser = Option("CTRLUSER");
  const String controlPassword = Option("CTRLPWD");
  if (!GetDbNameFromDsn(Option("DSN"), database) || Installation().empty()) return fail();
  if (!IsSafeArgument(argument) || !IsSafeArgument(database, true) ||
      !IsSafeControlUser(controlUser) || !IsSafeArgument(controlPassword)) {
    String message = KyrResId(KyrMessage::ToolArgumentRefused);
    SearchAndReplace(message, "#", "backup medium, database name or control user");
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
    return false;
  }
  const ScratchDirectory scratch;
  const DirEntry commands = scratch.NewFile();
  if (!WriteFile(commands, "SAVE DATA QUICK TO " + Quoted(argument) + " BLOCKSIZE 8\n"))
    return fail();
  const ToolRun run = RunTool(
      Installation() + kUtilityTool,
      {"-u", controlUser + ',' + controlPassword, "-d", database, "-b", commands.GetFull()});
  if (!run.succeeded) return fail();
  Status().SetCode(KyrStatusCode::Success);
  return true;
}

void KyrAdaConnection::FreeEnv(KyrEnvironment* environment) {
  void*& handle = environment->DriverHandle(KyrDriverHandle::Adabas);
  if (handle && pADAFreeHandle) pADAFreeHandle(1, handle);
  handle = nullptr;
  std::map<String, ServerMapEntry> entries;
  {
    ServerMap& map = st_ServerMap();
    const std::lock_guard guard(map.mutex);
    entries.swap(map.entries);
  }
  for (const auto& [database, entry] : entries) {
    if (!entry.shutService || entry.controlUser.empty() || entry.controlPassword.empty()) continue;
    // The control user and password stand where the tool reads options too.
    if (!IsSafeControlUser(entry.controlUser) || !IsSafeArgument(entry.controlPassword, true))
      continue;
    // A database is stopped only when the tool said that nobody uses it.
    if (HasUsers(database).value_or(true)) continue;
    if (RunTool(StartToolPath(), {kStop, database, entry.controlUser, entry.controlPassword})
            .started)
      RunTool(StartToolPath(), {kCleanUp, database}, false);
  }
}

String KyrAdaConnection::ServerNames(KyrStatus&, KyrEnvironment*) {
  const char* configuration = std::getenv(kConfiguration);
  if (!configuration || !*configuration) return {};
  const DirEntry directory(String(configuration) + "/config");
  if (!directory.IsValid()) return {};
  const Dir files(directory);
  String names;
  for (std::size_t i = 0; i < files.Count(); ++i) {
    if (!names.empty()) names += kListSeparator;
    names += files[i].GetBase();
  }
  return names;
}

}  // namespace kyr
