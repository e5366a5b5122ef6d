#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "kyr/engine/object.h"
#include "kyr/engine/string_stl_map.h"
#include "kyr/platform/base/link.h"
#include "kyr/platform/component/interface.h"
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
template <class T>
class KyrRemovalPass;

/// One kind of data source that a connect string can name with its option TYP.
struct KyrDriver {
  /// The TYP value, compared without regard to case.
  const char* type;
  /// A new, unopened connection with the environment as parent; its status holds 13 when the
  /// client library or its handles are missing. May load the client library and hand it to
  /// `KyrEnvironment::AppendLibrary`.
  KyrConnection* (*make)(KyrEnvironment* environment, const String& connect);
  /// A second connection with the options of an open one, or null when it cannot copy that
  /// connection (one of another class, say), which the environment refuses with "S1C00". A
  /// driver without it has the environment make the second connection from the options alone.
  KyrConnection* (*clone)(KyrEnvironment* environment, const KyrConnection& other);
  /// The connection to try in place of one whose Open failed, or null when there is none. The
  /// failed connection is still alive; the caller removes it.
  KyrConnection* (*fallback)(KyrEnvironment* environment, const KyrConnection& failed,
                             const String& connect);
  /// The servers of this type in the driver's own form; null when the driver lists none.
  String (*serverNames)(KyrStatus& status, KyrEnvironment* environment);
  /// Frees what the driver allocated in the environment, and forgets the client libraries it
  /// handed to `AppendLibrary`: the environment deletes them right after, so that a later
  /// environment must load them again. Null when the driver keeps nothing.
  void (*release)(KyrEnvironment* environment);
};

/// The built-in drivers, in the order in which TYP values are matched.
std::span<const KyrDriver> KyrBuiltInDrivers();

/// Environment handles that the call-level drivers allocate lazily and free when the
/// environment goes.
enum class KyrDriverHandle : std::uint8_t { Odbc2, Db2, Adabas, Odbc3, Count };

/// The root of the object tree; one per process, reached through `KyrEnvironmentRef`. It owns
/// the workspaces, keeps the connections it opened, makes connections for connect strings and
/// holds what every object shares: message texts, number formats, the SQL parser, the
/// application's hooks and the login timeout.
///
/// Every connection whose parent it is stays known to it, listed or not, so that its
/// destruction leaves none pointing at it: unreferenced ones are destroyed, referenced ones
/// orphaned. Its operations run under one re-entrant mutex, except `CreateConnection`,
/// `IsFileServer`, `ServerTypes` and `ServerNames`.
class KyrEnvironment : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  static constexpr const char* kDefaultWorkspaceName = "DefaultWorkspace";
  /// The scrambling key of documents unless the application sets another (13 characters).
  static constexpr const char* kDefaultDocumentScramblingKey = "Kyr.Documents";
  /// The application-data slot that holds the environment.
  static constexpr std::uint16_t kAppDataSlot = 29;
  /// The text of `ServerTypes`.
  static constexpr const char* kServerTypes = "DBF;TXT;ODBC;DB2;ORCL7;ADABAS;JDBC";

  KyrEnvironment(const KyrEnvironment&) = delete;
  KyrEnvironment& operator=(const KyrEnvironment&) = delete;

  // Connections.

  /// Makes, but neither opens nor lists, the connection that TYP names. Null, with 13 and
  /// "S1000" in the status, for an unknown or missing type.
  KyrConnection* CreateConnection(const String& connect);
  /// Makes, opens and lists a connection; null with the reason in the status. A connection
  /// that fails to open gives way to its driver's fallback, when it has one.
  KyrConnection* OpenConnection(const String& connect);
  /// A second physical connection with the options of an open one (its password included), for
  /// work outside the first one's transaction; opened and listed. Null with the reason in the
  /// status.
  KyrConnection* OpenConnection(const KyrConnection& other);
  /// Whether the type names a data source of local files.
  static bool IsFileServer(const String& type);
  /// The server types, separated by ';'.
  String ServerTypes();
  /// The servers of a type as its driver lists them; empty for a type that lists none.
  String ServerNames(const String& type);
  /// Adds a driver for connect strings that name its type, in place of one of that type added
  /// before; built-in drivers are matched first.
  void AddDriver(const KyrDriver& driver);
  /// The connections that `OpenConnection` opened and that are still listed, in order.
  std::vector<KyrConnection*> GetConnections();

  // Workspaces. Names are case-sensitive.

  /// A new workspace of this environment, not yet appended.
  KyrWorkspace* CreateWorkspace(const String& name);
  /// Lists a workspace under its name; fails with "42001" when the name is taken.
  bool AppendWorkspace(KyrWorkspace* workspace);
  /// Takes an appended workspace out of the list; null when it was not appended.
  KyrWorkspace* RemoveWorkspace(KyrWorkspace* workspace);
  /// The appended workspace of that name, or null.
  KyrWorkspace* OpenWorkspace(const String& name);
  std::uint16_t GetWorkspaceCount() const;
  /// The name of the appended workspace at the index; empty when out of range.
  String GetWorkspaceName(std::uint16_t index) const;
  /// Re-keys an appended workspace after `KyrWorkspace::Rename`; a detached one is not listed
  /// and changes nothing here.
  void WorkspaceRenamed(KyrWorkspace* workspace, const String& oldName);
  KyrWorkspace* GetDefaultWorkspace() const { return defaultWorkspace_; }

  // Databases of the default workspace. On failure the environment's status holds a copy of
  // the workspace's.

  bool CreateDatabase(const String& name, const String& title, const String& connect);
  bool DropDatabase(const String& name);
  KyrDatabase* OpenDatabase(const String& name);
  KyrDatabase* GetDatabaseNoOpen(const String& name);
  /// The listed database of the name, open or not; otherwise one loaded and listed.
  KyrDatabase* LoadDatabase(const String& name);
  bool AlterDatabase(const String& name, const String& connect);
  String GetDatabaseConnectStr(const String& name);
  bool AlterDatabaseName(const String& name, const String& newName);
  bool AlterDatabaseTitle(const String& name, const String& title);

  /// Run when the last reference goes: removes the children and destroys the environment. A
  /// reference that a hook takes while the environment goes (a close handler, a metadata
  /// listener, the kernel-state listener) reaches the environment as it goes, and letting it go
  /// neither keeps the environment nor destroys it a second time; such a reference must not be
  /// kept beyond the hook.
  void QueryDelete() override;
  /// A connection leaves the connection lists, a workspace the workspace lists; then the child
  /// is detached. Any other child is left alone.
  void RemoveChild(KyrObj* child) override;
  /// Removes the appended workspaces, the detached ones, then the connections, in order.
  void RemoveChildren() override;
  bool Open() override;

  // What every object shares.

  qev::OMutex& GetMutex() { return mutex_; }
  KyrSqlParser* GetSqlParser() const { return sqlParser_.get(); }
  QwNumberFormatter* GetNumberFormatter() const { return numberFormatter_.get(); }
  const SimpleResMgr* GetResourceManager() const { return resourceManager_; }
  void*& DriverHandle(KyrDriverHandle handle) { return handles_[static_cast<std::size_t>(handle)]; }
  /// Appends a client library to the process-wide list that the environment frees.
  void AppendLibrary(Library* library);

  // Set by the application.

  /// Told by the Adabas D driver of kernel states (an `XKernelStateListener`); may be empty.
  XInterfaceRef kernelStateListener;
  /// Seconds that the call-level drivers allow for a login.
  std::int32_t loginTimeout = 20;
  /// The key with which database documents scramble their connect strings. Scrambling hides a
  /// password from a casual look at the file; it is no encryption, and the default is a text
  /// that every copy of the library knows. Documents written under one key read only under it.
  String documentScramblingKey{kDefaultDocumentScramblingKey};
  /// Progress of a long operation; called with the object working.
  Link progressHook;
  /// A long operation begins; called with the object starting it.
  Link beginHook;
  /// A long operation ends; called with the object.
  Link endHook;
  /// Called with a `String*` to fill with a password; 0 cancels.
  Link passwordHook;
  /// Called with the workspace; answers the application's `KyrDatabase*` or 0.
  Link databaseObjectHook;
  /// Called with a `KyrLoginRecord*`; 0 cancels.
  Link loginHook;

 private:
  friend class KyrEnvironmentRef;
  friend class KyrConnection;

  KyrEnvironment();
  ~KyrEnvironment() override;

  const KyrDriver* FindDriver(const String& type) const;
  /// Opens a connection just made and lists it, trying the driver's fallback when it fails.
  KyrConnection* OpenMade(KyrConnection* connection, const KyrDriver* driver,
                          const String& connect);
  /// Copies the connection's status into the environment's and detaches it.
  void Discard(KyrConnection* connection);
  void Forget(KyrWorkspace* workspace);
  // Kept up to date by every connection of this environment.
  void ConnectionMade(KyrConnection* connection);
  void ConnectionLeaving(KyrConnection* connection);

  std::map<String, KyrWorkspace*, KyrNameOrder> workspaceMap_{KyrNameOrder{true}};
  std::vector<KyrWorkspace*> appendedWorkspaces_;
  std::vector<KyrWorkspace*> detachedWorkspaces_;
  /// Opened by `OpenConnection`, in order of opening.
  std::vector<KyrConnection*> connections_;
  /// Every other connection whose parent this environment is.
  std::vector<KyrConnection*> otherConnections_;
  mutable qev::OMutex mutex_;
  std::unique_ptr<KyrSqlParser> sqlParser_;
  const SimpleResMgr* resourceManager_ = nullptr;
  std::unique_ptr<QwNumberFormatter> numberFormatter_;
  std::vector<KyrDriver> drivers_;
  void* handles_[static_cast<std::size_t>(KyrDriverHandle::Count)] = {};
  KyrWorkspace* defaultWorkspace_ = nullptr;
  KyrRemovalPass<KyrObj>* removal_ = nullptr;
  bool going_ = false;
};

/// A counted reference to the process's environment, which the first one creates and the last
/// one destroys. Taking and dropping these references is safe from several threads.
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

/// The client libraries loaded at run time, which the environment deletes when it goes.
extern std::vector<Library*> aLibraryList;

}  // namespace kyr
