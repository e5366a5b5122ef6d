#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "kyr/engine/object.h"
#include "kyr/engine/string_stl_map.h"
#include "kyr/platform/base/link.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

class KyrConnection;
class KyrDatabase;
class KyrEnvironment;
class KyrSqlParser;
class KyrWorkspace;
class Library;
class QwNumberFormatter;
class SimpleResMgr;

/// One kind of data source that a connect string can name with its option TYP.
struct KyrDriver {
  /// The TYP value, compared without regard to case.
  const char* type;
  /// A new, unopened connection; its status holds 13 when the client library is missing.
  KyrConnection* (*make)(KyrEnvironment* environment, const String& connect);
  /// A second connection with the options of an open one; null when the driver has none.
  KyrConnection* (*clone)(KyrEnvironment* environment, const KyrConnection& other);
  /// The connection to try in place of one whose Open failed, or null. The failed connection
  /// is still alive; the caller removes it.
  KyrConnection* (*fallback)(KyrEnvironment* environment, const KyrConnection& failed,
                             const String& connect);
  /// The servers of this type in the driver's own form; null when the driver lists none.
  String (*serverNames)(KyrStatus& status, KyrEnvironment* environment);
  /// Frees what the driver allocated in the environment; null when it keeps nothing there.
  void (*release)(KyrEnvironment* environment);
};

/// The built-in drivers, in the order in which TYP values are matched.
std::span<const KyrDriver> KyrBuiltInDrivers();

/// Environment handles that the call-level drivers allocate lazily and free when the
/// environment goes.
enum class KyrDriverHandle : std::uint8_t { Odbc2, Db2, Adabas, Odbc3, Count };

/// The root of the object tree; one per process, reached through `KyrEnvironmentRef`. It owns
/// the workspaces, lists the open connections, makes connections for connect strings and holds
/// what every object shares: message texts, number formats, the SQL parser, the application's
/// hooks and the login timeout. Its operations run under one re-entrant mutex.
class KyrEnvironment : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  static constexpr const char* kDefaultWorkspaceName = "DefaultWorkspace";
  /// The application-data slot that holds the environment.
  static constexpr std::uint16_t kAppDataSlot = 29;

  KyrEnvironment(const KyrEnvironment&) = delete;
  KyrEnvironment& operator=(const KyrEnvironment&) = delete;

  // Connections.

  /// Makes, but neither opens nor lists, the connection that TYP names.
  KyrConnection* CreateConnection(const String& connect);
  /// Makes, opens and lists a connection; null with the reason in the status.
  KyrConnection* OpenConnection(const String& connect);
  /// A second physical connection with the options of an open one.
  KyrConnection* OpenConnection(const KyrConnection& other);
  static bool IsFileServer(const String& type);
  String ServerTypes();
  String ServerNames(const String& type);
  /// Adds a driver after the built-in ones, for connect strings that name its type.
  void AddDriver(const KyrDriver& driver);

  // Workspaces.

  KyrWorkspace* CreateWorkspace(const String& name);
  bool AppendWorkspace(KyrWorkspace* workspace);
  KyrWorkspace* RemoveWorkspace(KyrWorkspace* workspace);
  KyrWorkspace* OpenWorkspace(const String& name);
  std::uint16_t GetWorkspaceCount() const;
  String GetWorkspaceName(std::uint16_t index) const;
  void WorkspaceRenamed(KyrWorkspace* workspace, const String& oldName);
  KyrWorkspace* GetDefaultWorkspace() const { return defaultWorkspace_; }

  // Databases of the default workspace.

  bool CreateDatabase(const String& name, const String& title, const String& connect);
  bool DropDatabase(const String& name);
  KyrDatabase* OpenDatabase(const String& name);
  KyrDatabase* GetDatabaseNoOpen(const String& name);
  KyrDatabase* LoadDatabase(const String& name);
  bool AlterDatabase(const String& name, const String& connect);
  String GetDatabaseConnectStr(const String& name);
  bool AlterDatabaseName(const String& name, const String& newName);
  bool AlterDatabaseTitle(const String& name, const String& title);

  void RemoveChild(KyrObj* child) override;
  void RemoveChildren() override;
  bool Open() override;

  // What every object shares.

  qev::OMutex& GetMutex() { return mutex_; }
  KyrSqlParser* GetSqlParser() const { return sqlParser_.get(); }
  QwNumberFormatter* GetNumberFormatter() const { return numberFormatter_.get(); }
  const SimpleResMgr* GetResourceManager() const { return resourceManager_.get(); }
  void*& DriverHandle(KyrDriverHandle handle) { return handles_[static_cast<std::size_t>(handle)]; }
  /// Appends a client library to the process-wide list that the environment frees.
  void AppendLibrary(Library* library);

  // Set by the application.

  /// Seconds that the call-level drivers allow for a login.
  std::int32_t loginTimeout = 20;
  Link progressHook;
  Link beginHook;
  Link endHook;
  /// Called with a `String*` to fill; 0 cancels.
  Link passwordHook;
  /// Called with the workspace; answers the application's `KyrDatabase*` or 0.
  Link databaseObjectHook;
  /// Called with a `KyrLoginRecord*`; 0 cancels.
  Link loginHook;

 private:
  friend class KyrEnvironmentRef;
  KyrEnvironment();
  ~KyrEnvironment() override;

  const KyrDriver* FindDriver(const String& type) const;
  KyrConnection* OpenMadeConnection(KyrConnection* connection, const KyrDriver* driver,
                                    const String& connect);

  std::map<String, KyrWorkspace*, KyrNameOrder> workspaceMap_{KyrNameOrder{true}};
  std::vector<KyrWorkspace*> appendedWorkspaces_;
  std::vector<KyrWorkspace*> detachedWorkspaces_;
  std::vector<KyrConnection*> connections_;
  qev::OMutex mutex_;
  std::unique_ptr<KyrSqlParser> sqlParser_;
  std::unique_ptr<SimpleResMgr> resourceManager_;
  std::unique_ptr<QwNumberFormatter> numberFormatter_;
  std::vector<KyrDriver> drivers_;
  void* handles_[static_cast<std::size_t>(KyrDriverHandle::Count)] = {};
  KyrWorkspace* defaultWorkspace_ = nullptr;
};

/// A counted reference to the process's environment, which the first one creates and the last
/// one destroys. Take the first on one thread before others take theirs.
class KyrEnvironmentRef {
 public:
  KyrEnvironmentRef();
  KyrEnvironmentRef(const KyrEnvironmentRef& other);
  KyrEnvironmentRef& operator=(const KyrEnvironmentRef&) = delete;
  ~KyrEnvironmentRef();

  KyrEnvironment* operator->() const { return environment_; }
  KyrEnvironment& operator*() const { return *environment_; }
  KyrEnvironment* get() const { return environment_; }

 private:
  KyrEnvironment* environment_;
};

/// The client libraries loaded at run time, which the environment frees when it goes.
extern std::vector<Library*> aLibraryList;

}  // namespace kyr
