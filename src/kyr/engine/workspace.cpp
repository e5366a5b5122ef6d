#include "kyr/engine/workspace.h"

#include "kyr/document/database.h"
#include "kyr/document/database_guard.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/url_object.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrWorkspace)

KyrWorkspace::KyrWorkspace(KyrEnvironment* environment, const String& name)
    : KyrObj(environment), name_(name) {
  SetOpenBit(true);
}

KyrWorkspace::~KyrWorkspace() { RemoveChildren(); }

KyrEnvironment* KyrWorkspace::GetEnvironment() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrEnvironment::StaticType()) ? static_cast<KyrEnvironment*>(parent)
                                                             : nullptr;
}

void KyrWorkspace::RemovingFromParent() {
  if (KyrEnvironment* environment = GetEnvironment()) environment->WorkspaceLeaving(this);
}

bool KyrWorkspace::Open() {
  SetOpenBit(true);
  return Answer(true);
}

bool KyrWorkspace::Rename(const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  KyrEnvironment* environment = GetEnvironment();
  if (!CountsAsOpen() || !environment) {
    Status().SetSequenceError();
    return Answer(false);
  }
  if (name == name_) return Answer(true);
  if (environment->OpenWorkspace(name)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists),
                      KyrFileType::Workspace, name);
    return Answer(false);
  }
  const String oldName = std::exchange(name_, name);
  environment->WorkspaceRenamed(this, oldName);
  return Answer(Status().IsSuccess());
}

namespace {

// The connection lives only for the call: the reference taken and dropped destroys it.
bool WithConnectionOf(const KyrWorkspace& workspace, const String& connect,
                      bool (KyrConnection::*operation)()) {
  KyrEnvironment* environment = workspace.GetEnvironment();
  if (!environment) return false;
  KyrConnection* connection = environment->CreateConnection(connect);
  if (!connection) return false;
  connection->AddRef();
  const bool done = (connection->*operation)();
  connection->ReleaseRef();
  return done;
}

}  // namespace

bool KyrWorkspace::CreateNativeDatabase(const String& connect) const {
  return WithConnectionOf(*this, connect, &KyrConnection::Create);
}

bool KyrWorkspace::DropNativeDatabase(const String& connect) const {
  return WithConnectionOf(*this, connect, &KyrConnection::Drop);
}

namespace {

String KeyOf(const String& file) { return DirEntry(file).GetFull(); }

// Held around each use of a database, so that the environment's lock always comes before a
// document's: the environment forwards to us with its lock held, and a database that opens or
// closes itself takes it first as well.
qev::OMutex* EnvironmentMutex(const KyrWorkspace& workspace) {
  KyrEnvironment* environment = workspace.GetEnvironment();
  return environment ? &environment->GetMutex() : nullptr;
}

}  // namespace

String KyrWorkspace::GetFileName(const String& name) const {
  const auto existing = [](const String& file) {
    DirEntry entry(file);
    if (entry.GetExtension().empty()) entry.SetExtension(kDocumentExtension);
    return entry.Exists() ? entry.GetFull() : String();
  };
  if (String file = existing(name); !file.empty()) return file;
  INetURLObject url;
  if (url.SetURL(name) && url.GetProtocol() == INetProtocol::File) {
    const String path = url.PathToFileName();
    const String file = existing(path);
    return file.empty() ? path : file;
  }
  return name;
}

KyrDatabase* KyrWorkspace::CreateDB() {
  KyrEnvironment* environment = GetEnvironment();
  if (!environment) return nullptr;
  if (environment->databaseObjectHook.IsSet()) {
    if (auto* database = reinterpret_cast<KyrDatabase*>(environment->databaseObjectHook.Call(this)))
      return database;
  }
  return new KyrDatabase(this);
}

KyrDatabase* KyrWorkspace::GetDatabaseNoOpen(const String& name) const {
  const auto it = databases_.find(KeyOf(GetFileName(name)));
  return it == databases_.end() ? nullptr : it->second;
}

bool KyrWorkspace::IsListed(const KyrDatabase* database) const {
  const auto it = databases_.find(KeyOf(database->Name()));
  return it != databases_.end() && it->second == database;
}

void KyrWorkspace::List(KyrDatabase* database) {
  // The list holds a reference, so a listed database stays when its other holders let go.
  if (databases_.emplace(KeyOf(database->Name()), database).second) database->AddRef();
}

void KyrWorkspace::Unlist(KyrDatabase* database) {
  for (auto it = databases_.begin(); it != databases_.end(); ++it) {
    if (it->second != database) continue;
    databases_.erase(it);
    database->ReleaseRef();
    return;
  }
}

KyrDatabase* KyrWorkspace::GetDatabase(const String& name) {
  const qev::OGuard environmentGuard(EnvironmentMutex(*this));
  Status().SetCode(KyrStatusCode::Success);
  const String file = GetFileName(name);
  if (KyrDatabase* listed = GetDatabaseNoOpen(name)) {
    if (listed->GetDocument()) return listed;
    // Closed for good: it gives way to a new one.
    RemoveChild(listed);
  }
  if (!DirEntry(file).Exists()) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), KyrFileType::Database,
                      name);
    return nullptr;
  }
  KyrDatabase* database = CreateDB();
  if (!database) {
    Status().SetSequenceError();
    return nullptr;
  }
  bool loaded = false;
  {
    KyrDatabaseGuard guard(database);
    loaded = database->Load(file);
  }
  if (!loaded) {
    Status() = database->Status();
    database->RemoveFromParent();
    return nullptr;
  }
  return database;
}

KyrDatabase* KyrWorkspace::LoadDatabase(const String& name) {
  const qev::OGuard environmentGuard(EnvironmentMutex(*this));
  if (KyrDatabase* listed = GetDatabaseNoOpen(name)) {
    // An open database is handed out by opening it, not by loading it again.
    if (listed->CountsAsOpen()) {
      Status().SetSequenceError();
      return Answer(nullptr);
    }
    return Answer(listed);
  }
  KyrDatabase* database = GetDatabase(name);
  if (database) List(database);
  return Answer(database);
}

KyrDatabase* KyrWorkspace::OpenDatabase(const String& name) {
  const qev::OGuard environmentGuard(EnvironmentMutex(*this));
  KyrDatabase* database = GetDatabase(name);
  if (!database || database->CountsAsOpen()) return Answer(database);
  bool opened = false;
  {
    KyrDatabaseGuard guard(database);
    opened = database->Open();
  }
  if (opened) {
    List(database);
    return Answer(database);
  }
  Status() = database->Status();
  // A listed database that was loaded stays listed; one made here, also in place of one that
  // was closed for good, has no other owner.
  if (GetDatabaseNoOpen(name) != database) database->RemoveFromParent();
  return Answer(nullptr);
}

bool KyrWorkspace::CreateDatabase(const String& name, const String& title, const String& connect) {
  const qev::OGuard environmentGuard(EnvironmentMutex(*this));
  Status().SetCode(KyrStatusCode::Success);
  KyrDatabase* database = CreateDB();
  if (!database) {
    Status().SetSequenceError();
    return Answer(false);
  }
  {
    KyrDatabaseGuard guard(database);
    if (!database->Create(GetFileName(name), title, connect)) Status() = database->Status();
  }
  database->RemoveFromParent();
  return Answer(Status().IsSuccess());
}

template <class Operation>
bool KyrWorkspace::WithDatabase(const String& name, Operation operation, bool mayLeaveList) {
  const qev::OGuard environmentGuard(EnvironmentMutex(*this));
  Status().SetCode(KyrStatusCode::Success);
  KyrDatabase* found = GetDatabase(name);
  if (!found) return false;
  // A drop takes the database out of the list and so may destroy it: hold it meanwhile. Other
  // operations take no hold, which would count as another user of the database.
  QwRef<KyrDatabase> database(mayLeaveList ? found : nullptr);
  const bool listed = IsListed(found);
  bool done = false;
  {
    KyrDatabaseGuard guard(found);
    done = operation(*found);
    Status() = found->Status();
  }
  if (!listed) found->RemoveFromParent();
  return done && Status().IsSuccess();
}

bool KyrWorkspace::DropDatabase(const String& name) {
  return Answer(WithDatabase(
      name, [](KyrDatabase& database) { return database.Drop(); }, true));
}

bool KyrWorkspace::AlterDatabase(const String& name, const String& connect) {
  return Answer(
      WithDatabase(name, [&](KyrDatabase& database) { return database.AlterConnection(connect); }));
}

bool KyrWorkspace::AlterDatabaseTitle(const String& name, const String& title) {
  return Answer(
      WithDatabase(name, [&](KyrDatabase& database) { return database.AlterTitle(title); }));
}

bool KyrWorkspace::AlterDatabaseName(const String& name, const String& newName) {
  const String newFile = GetFileName(newName);
  // A listed database moves to its new key itself.
  return Answer(
      WithDatabase(name, [&](KyrDatabase& database) { return database.Rename(newFile); }));
}

String KyrWorkspace::GetDatabaseConnectStr(const String& name) {
  String connect;
  WithDatabase(name, [&](KyrDatabase& database) {
    connect = database.ConnectStr();
    return true;
  });
  return connect;
}

void KyrWorkspace::DatabaseRenamed(KyrDatabase* database) {
  for (auto it = databases_.begin(); it != databases_.end(); ++it) {
    if (it->second != database) continue;
    databases_.erase(it);
    // The list's reference moves with the entry.
    if (!databases_.emplace(KeyOf(database->Name()), database).second) database->ReleaseRef();
    return;
  }
}

void KyrWorkspace::RemoveChild(KyrObj* child) {
  if (!child || !child->IsA(KyrDatabase::StaticType())) return;
  // Held until detached: the list's reference may be the last.
  QwRef<KyrDatabase> database(static_cast<KyrDatabase*>(child));
  Unlist(database.get());
  KyrObj::RemoveChild(child);
}

void KyrWorkspace::RemoveChildren() {
  while (!databases_.empty()) RemoveChild(databases_.begin()->second);
}

}  // namespace kyr
