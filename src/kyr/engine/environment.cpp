/*
 * Builds and tears down the process's shared environment and manages the connections and
 * workspaces below it. A connect string is matched to a driver by its type, the driver makes the
 * connection, and opening it moves it from the list of other connections to the list of opened
 * ones. Workspaces move likewise between a detached and an appended list, with a map by name
 * beside the latter. The lists hold plain pointers, so a child that leaves must be struck from
 * them and from any removal pass under way. References to the environment are counted under a
 * separate process-wide mutex.
 */
#include "kyr/engine/environment.h"

#include <algorithm>
#include <mutex>

#include "kyr/engine/command_parser.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/removal_pass.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/type_conversion.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/component/service_manager.h"
#include "kyr/platform/component/type_converter.h"
#include "kyr/platform/io/library.h"
#include "kyr/platform/number/number_formatter.h"
#include "kyr/platform/sql/parser.h"
#include "kyr/platform/thread/application.h"
#include "kyr/platform/time/international.h"

namespace kyr {

// Owns its libraries: the environment's destructor deletes them. It is process-wide, but it is
// filled and emptied under the environment's mutex.
std::vector<Library*> aLibraryList;

KYR_DEFINE_TYPE(KyrEnvironment)

namespace {

// Serialises finding, creating and destroying the environment, so that a reference taken on
// one thread never meets an environment that the last release on another is destroying.
std::recursive_mutex& EnvironmentSlotMutex() {
  // Recursive because the last release destroys the environment while holding it, and hooks that
  // run meanwhile may take and drop references on the same thread.
  static std::recursive_mutex mutex;
  return mutex;
}

// The data sources that only other products could serve: they have no second connection.
constexpr const char* kTypesWithoutSecondConnection[] = {"DAO", "ADO", "Tessarel"};
constexpr const char* kFileServerTypes[] = {"DBF", "TXT", "DAO", "Tessarel"};

template <class Range>
bool IsOneOf(const String& type, const Range& types) {
  return std::any_of(std::begin(types), std::end(types),
                     [&](const char* known) { return EqualsIgnoreCase(type, known); });
}

String TypeOf(const String& connect) { return CommandParser(connect).OptionString("TYP"); }

/// Empties both lists and hands back their objects, the first list's first.
template <class T>
std::vector<KyrObj*> TakeAll(std::vector<T*>& first, std::vector<T*>& second) {
  std::vector<KyrObj*> objects(first.begin(), first.end());
  objects.insert(objects.end(), second.begin(), second.end());
  // The lists are emptied before the first object is removed, so a child that strikes itself out
  // on leaving cannot disturb a list being walked.
  first.clear();
  second.clear();
  return objects;
}

template <class T>
void Erase(std::vector<T*>& list, const T* object) {
  // Does nothing when the object is absent, which lets callers erase from two lists without asking
  // which one holds it.
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

}  // namespace

KyrEnvironment::KyrEnvironment() : KyrObj(nullptr) {
  const auto builtIn = KyrBuiltInDrivers();
  drivers_.assign(builtIn.begin(), builtIn.end());
  // Registered before any child is made, so that a KyrEnvironmentRef constructed from here on
  // finds this object instead of creating another.
  SetAppData(kAppDataSlot, this);
  const Language language = GetpApp()->GetAppInternational().GetLanguage();
  resourceManager_ = &KyrMessageTable();
  numberFormatter_ = std::make_unique<QwNumberFormatter>(language);
  sqlParser_ = std::make_unique<KyrSqlParser>();
  // Must precede the default workspace: CreateWorkspace and AppendWorkspace refuse with a sequence
  // error while the open bit is clear.
  SetOpenBit(true);
  defaultWorkspace_ = CreateWorkspace(kDefaultWorkspaceName);
  // The environment's own reference, paired with the ReleaseRef in the destructor, keeps the
  // default workspace alive until the children have been removed.
  defaultWorkspace_->AddRef();
  AppendWorkspace(defaultWorkspace_);
  ODbTypeConversion::xTypeConverter = XTypeConverterRef::query(
      xaq::getProcessServiceManager()->createInstance(kTypeConverterServiceName));
}

KyrEnvironment::~KyrEnvironment() {
  // Moves the default workspace to the detached list, from which RemoveChildren then takes it with
  // the others. The children go while the parser, the number formatter and the drivers are still
  // there.
  RemoveWorkspace(defaultWorkspace_);
  RemoveChildren();
  defaultWorkspace_->ReleaseRef();
  defaultWorkspace_ = nullptr;
  ODbTypeConversion::xTypeConverter.clear();
  sqlParser_.reset();
  numberFormatter_.reset();
  // Drivers free their handles and forget their libraries before the libraries themselves are
  // deleted below.
  for (const KyrDriver& driver : drivers_)
    if (driver.release) driver.release(this);
  {
    qev::OGuard guard(mutex_);
    // The exchange leaves the global list empty before the first deletion, so a later environment
    // starts without stale pointers.
    for (Library* library : std::exchange(aLibraryList, {})) delete library;
  }
  // Clears the slot only if it still names this object; the next KyrEnvironmentRef then creates a
  // new environment.
  if (GetAppData(kAppDataSlot) == this) SetAppData(kAppDataSlot, nullptr);
}

void KyrEnvironment::QueryDelete() {
  // A hook's reference came and went while the environment goes: the first pass destroys it.
  if (going_) return;
  // Set before the base class begins, since the hooks that bring further calls run inside it.
  going_ = true;
  KyrObj::QueryDelete();
}

bool KyrEnvironment::Open() {
  SetOpenBit(true);
  return Answer(true);
}

// Connections.

const KyrDriver* KyrEnvironment::FindDriver(const String& type) const {
  // The first match wins, and the built-in drivers stand first. The result points into the vector,
  // so it must not be kept across AddDriver, which can move the elements.
  for (const KyrDriver& driver : drivers_)
    if (driver.type && EqualsIgnoreCase(type, driver.type)) return &driver;
  return nullptr;
}

void KyrEnvironment::AddDriver(const KyrDriver& driver) {
  qev::OGuard guard(mutex_);
  const std::size_t builtIn = KyrBuiltInDrivers().size();
  // The search starts behind the built-in drivers, so none of them is replaced. A driver added
  // under a built-in type is appended, but FindDriver still meets the built-in one first.
  for (std::size_t i = builtIn; i < drivers_.size(); ++i) {
    if (EqualsIgnoreCase(drivers_[i].type, driver.type)) {
      drivers_[i] = driver;
      return;
    }
  }
  drivers_.push_back(driver);
}

KyrConnection* KyrEnvironment::CreateConnection(const String& connect) {
  Status().SetCode(KyrStatusCode::Success);
  const String type = TypeOf(connect);
  const KyrDriver* driver = FindDriver(type);
  // A driver entry without a make function is reported just like an unknown type.
  if (!driver || !driver->make) {
    String message = KyrStatus::CreateErrorMessage(KyrResId(KyrMessage::UnknownDriverType).c_str());
    SearchAndReplace(message, "$type$", type);
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0,
                 KyrResId(KyrMessage::KnownDriverTypes));
    return Answer(nullptr);
  }
  KyrConnection* connection = driver->make(this, connect);
  // A driver that makes nothing says so in no status of its own.
  if (!connection) Status().SetDriverNotCapableError();
  return Answer(connection);
}

void KyrEnvironment::Discard(KyrConnection* connection) {
  connection->NameSourceOfFailure();
  // Copied before the connection is detached, because detaching can destroy it and its status with
  // it.
  Status() = connection->Status();
  connection->RemoveFromParent();
}

KyrConnection* KyrEnvironment::OpenMade(KyrConnection* connection, const KyrDriver* driver,
                                        const String& connect) {
  // A connection that already failed while being made is neither opened nor replaced by a
  // fallback; only a failed Open leads to one.
  if (connection->Status().IsError()) {
    Discard(connection);
    return nullptr;
  }
  if (!connection->Open()) {
    KyrConnection* fallback =
        driver && driver->fallback ? driver->fallback(this, *connection, connect) : nullptr;
    if (!fallback) {
      Discard(connection);
      return nullptr;
    }
    // The failed connection is removed only now, as the fallback function was given a reference to
    // it.
    connection->RemoveFromParent();
    connection = fallback;
    // The fallback gets a single attempt: if it fails too, its own status is reported and no
    // further one is sought.
    if (connection->Status().IsError() || !connection->Open()) {
      Discard(connection);
      return nullptr;
    }
  }
  // Opening moves the connection from one list to the other, so that it stands in exactly one.
  Erase(otherConnections_, connection);
  connections_.push_back(connection);
  return connection;
}

KyrConnection* KyrEnvironment::OpenConnection(const String& connect) {
  qev::OGuard guard(mutex_);
  KyrConnection* connection = CreateConnection(connect);
  if (!connection) return Answer(nullptr);
  // The driver is looked up again because CreateConnection hands back only the connection, and
  // OpenMade needs the driver for its fallback.
  return Answer(OpenMade(connection, FindDriver(TypeOf(connect)), connect));
}

KyrConnection* KyrEnvironment::OpenConnection(const KyrConnection& other) {
  qev::OGuard guard(mutex_);
  const String options = other.OptionsForCopy();
  const String type = TypeOf(options);
  if (IsOneOf(type, kTypesWithoutSecondConnection)) {
    Status().SetDriverNotCapableError();
    return Answer(nullptr);
  }
  const KyrDriver* driver = FindDriver(type);
  // Without a clone function the copy is built from the options alone. The nested call locks the
  // mutex a second time, which works only because it is re-entrant.
  if (!driver || !driver->clone) return Answer(OpenConnection(options));
  KyrConnection* connection = driver->clone(this, other);
  if (!connection) {
    Status().SetDriverNotCapableError();
    return Answer(nullptr);
  }
  return Answer(OpenMade(connection, driver, options));
}

bool KyrEnvironment::IsFileServer(const String& type) { return IsOneOf(type, kFileServerTypes); }

String KyrEnvironment::ServerTypes() {
  Status().SetCode(KyrStatusCode::Success);
  return kServerTypes;
}

String KyrEnvironment::ServerNames(const String& type) {
  Status().SetCode(KyrStatusCode::Success);
  const KyrDriver* driver = FindDriver(type);
  return driver && driver->serverNames ? driver->serverNames(Status(), this) : String();
}

std::vector<KyrConnection*> KyrEnvironment::GetConnections() {
  qev::OGuard guard(mutex_);
  // Copies the list but takes no references, so a connection in the result can still go away
  // later.
  return connections_;
}

void KyrEnvironment::AppendLibrary(Library* library) {
  qev::OGuard guard(mutex_);
  // Takes ownership, so a library must be appended only once and not deleted by the caller.
  aLibraryList.push_back(library);
}

void KyrEnvironment::ConnectionMade(KyrConnection* connection) {
  qev::OGuard guard(mutex_);
  otherConnections_.push_back(connection);
}

void KyrEnvironment::ConnectionLeaving(KyrConnection* connection) {
  qev::OGuard guard(mutex_);
  Erase(connections_, connection);
  Erase(otherConnections_, connection);
  // During RemoveChildren the lists are already empty and the running pass holds the pointers, so
  // it has to forget the connection as well.
  KyrRemovalPass<KyrObj>::Forget(removal_, connection);
}

void KyrEnvironment::WorkspaceLeaving(KyrWorkspace* workspace) {
  qev::OGuard guard(mutex_);
  Forget(workspace);
}

// Workspaces.

KyrWorkspace* KyrEnvironment::CreateWorkspace(const String& name) {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!IsOpenBitSet()) {
    Status().SetSequenceError();
    return Answer(nullptr);
  }
  auto* workspace = new KyrWorkspace(this, name);
  detachedWorkspaces_.push_back(workspace);
  return Answer(workspace);
}

bool KyrEnvironment::AppendWorkspace(KyrWorkspace* workspace) {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!IsOpenBitSet()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  if (!workspace) return Answer(false);
  // Checked before anything is moved, so a refused workspace stays detached and the one holding
  // the name keeps it.
  if (workspaceMap_.contains(workspace->GetName())) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists),
                      DBObject::Workspace, workspace->GetName());
    return Answer(false);
  }
  Erase(detachedWorkspaces_, workspace);
  appendedWorkspaces_.push_back(workspace);
  workspaceMap_.emplace(workspace->GetName(), workspace);
  workspace->SetAppended(true);
  return Answer(true);
}

KyrWorkspace* KyrEnvironment::RemoveWorkspace(KyrWorkspace* workspace) {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!IsOpenBitSet()) {
    Status().SetSequenceError();
    return nullptr;
  }
  if (!workspace) return nullptr;
  const auto found = workspaceMap_.find(workspace->GetName());
  // Comparing the pointer as well as the name protects an appended workspace when a detached one
  // of the same name is passed in.
  if (found == workspaceMap_.end() || found->second != workspace) return nullptr;
  workspaceMap_.erase(found);
  Erase(appendedWorkspaces_, workspace);
  workspace->SetAppended(false);
  // Back on the detached list, the workspace is still reached by RemoveChildren.
  detachedWorkspaces_.push_back(workspace);
  return workspace;
}

KyrWorkspace* KyrEnvironment::OpenWorkspace(const String& name) {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!IsOpenBitSet()) {
    Status().SetSequenceError();
    return Answer(nullptr);
  }
  const auto found = workspaceMap_.find(name);
  // An unknown name gives null while the status stays at success.
  return Answer(found == workspaceMap_.end() ? nullptr : found->second);
}

std::uint16_t KyrEnvironment::GetWorkspaceCount() const {
  qev::OGuard guard(mutex_);
  return static_cast<std::uint16_t>(appendedWorkspaces_.size());
}

String KyrEnvironment::GetWorkspaceName(std::uint16_t index) const {
  qev::OGuard guard(mutex_);
  return index < appendedWorkspaces_.size() ? appendedWorkspaces_[index]->GetName() : String();
}

void KyrEnvironment::WorkspaceRenamed(KyrWorkspace* workspace, const String& oldName) {
  qev::OGuard guard(mutex_);
  if (std::find(appendedWorkspaces_.begin(), appendedWorkspaces_.end(), workspace) ==
      appendedWorkspaces_.end())
    return;
  // The old key is erased only if it leads to this workspace, so another one's entry is left in
  // place.
  if (const auto old = workspaceMap_.find(oldName);
      old != workspaceMap_.end() && old->second == workspace)
    workspaceMap_.erase(old);
  workspaceMap_.insert_or_assign(workspace->GetName(), workspace);
}

void KyrEnvironment::Forget(KyrWorkspace* workspace) {
  // Searches by pointer, so the entry is found whatever the workspace is called now. The caller
  // must already hold the mutex.
  for (auto entry = workspaceMap_.begin(); entry != workspaceMap_.end(); ++entry) {
    if (entry->second == workspace) {
      workspaceMap_.erase(entry);
      break;
    }
  }
  Erase(appendedWorkspaces_, workspace);
  Erase(detachedWorkspaces_, workspace);
  KyrRemovalPass<KyrObj>::Forget(removal_, workspace);
}

// Children.

void KyrEnvironment::RemoveChild(KyrObj* child) {
  if (!child) return;
  qev::OGuard guard(mutex_);
  if (child->IsA(KyrConnection::StaticType())) {
    auto* connection = static_cast<KyrConnection*>(child);
    Erase(connections_, connection);
    Erase(otherConnections_, connection);
    KyrRemovalPass<KyrObj>::Forget(removal_, child);
  } else if (child->IsA(KyrWorkspace::StaticType())) {
    Forget(static_cast<KyrWorkspace*>(child));
  } else {
    return;
  }
  // Comes last because detaching can destroy the child, and by then no list may still point to it.
  KyrObj::RemoveChild(child);
}

void KyrEnvironment::RemoveChildren() {
  qev::OGuard guard(mutex_);
  const auto removeAll = [this](std::vector<KyrObj*> children) {
    // The pass is given removal_ so that a child leaving on its own in the meantime can be struck
    // from it through Forget.
    KyrRemovalPass<KyrObj> pass(std::move(children), removal_);
    pass.Run([this](KyrObj* child) { KyrObj::RemoveChild(child); });
  };
  // Workspaces go first: their documents may close connections of this environment.
  workspaceMap_.clear();
  removeAll(TakeAll(appendedWorkspaces_, detachedWorkspaces_));
  // The connection lists are read only after the workspaces are gone, so connections closed along
  // with them are no longer included.
  removeAll(TakeAll(connections_, otherConnections_));
}

// The environment reference.

KyrEnvironmentRef::KyrEnvironmentRef() {
  // Lookup, creation and counting form one step under the lock; otherwise two threads could each
  // find the slot empty and create an environment.
  std::lock_guard lock(EnvironmentSlotMutex());
  auto* environment = static_cast<KyrEnvironment*>(GetAppData(KyrEnvironment::kAppDataSlot));
  if (!environment) environment = new KyrEnvironment();
  environment->AddRef();
  environment_ = environment;
}

KyrEnvironmentRef::KyrEnvironmentRef(const KyrEnvironmentRef& other)
    : environment_(other.environment_) {
  std::lock_guard lock(EnvironmentSlotMutex());
  environment_->AddRef();
}

KyrEnvironmentRef::~KyrEnvironmentRef() {
  // Held through the whole destruction if this is the last reference, so a constructor on another
  // thread waits and then finds the slot cleared.
  std::lock_guard lock(EnvironmentSlotMutex());
  environment_->ReleaseRef();
}

}  // namespace kyr
