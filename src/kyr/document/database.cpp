#include "kyr/document/database.h"

#include "kyr/document/database_guard.h"
#include "kyr/document/database_impl.h"
#include "kyr/document/document.h"
#include "kyr/document/query.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/io/dir_entry.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrDatabase)

KyrDatabase::KyrDatabase(KyrWorkspace* workspace)
    : KyrObj(workspace), document_(new KyrDatabaseImpl(workspace)) {
  // The database holds the document for its life; guards add theirs for one operation.
  document_->AddRef();
}

KyrDatabase::~KyrDatabase() {
  RemoveChildren();
  if (!document_) return;
  KyrDatabaseImpl* document = document_;
  document_ = nullptr;
  document->RemoveFromParent();
  document->ReleaseRef();
}

KyrWorkspace* KyrDatabase::GetWorkspace() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrWorkspace::StaticType()) ? static_cast<KyrWorkspace*>(parent)
                                                           : nullptr;
}

KyrConnection* KyrDatabase::GetConnection() const {
  KyrDatabaseGuard guard(this);
  return document_ ? document_->GetConnection() : nullptr;
}

bool KyrDatabase::HasDocument() {
  if (document_) return true;
  Status().SetConnectionLost();
  return false;
}

bool KyrDatabase::IsUsable() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  return HasDocument();
}

bool KyrDatabase::Forward(bool result) {
  Status() = document_->Status();
  return result;
}

bool KyrDatabase::Load(const String& name) {
  KyrDatabaseGuard guard(this);
  return HasDocument() && Forward(document_->Load(name));
}

// Opening and closing reach the environment's connection lists. Its lock comes first, as when
// the workspace works on the database, so that two threads never take the two the other way.
qev::OMutex* KyrDatabase::EnvironmentMutex() const {
  KyrWorkspace* workspace = GetWorkspace();
  KyrEnvironment* environment = workspace ? workspace->GetEnvironment() : nullptr;
  return environment ? &environment->GetMutex() : nullptr;
}

bool KyrDatabase::Open() {
  qev::OGuard environmentGuard(EnvironmentMutex());
  KyrDatabaseGuard guard(this);
  if (!HasDocument()) return false;
  document_->Open();
  SetOpenBit(document_->CountsAsOpen());
  Forward(true);
  return CountsAsOpen();
}

void KyrDatabase::Close() {
  qev::OGuard environmentGuard(EnvironmentMutex());
  KyrDatabaseGuard guard(this);
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen() || !document_) return;
  // The number formats are kept, whatever else the document's users left unsaved.
  if (document_->GetRoot() && !document_->IsReadOnly()) {
    const KyrStatus before = Status();
    document_->AlterFormatter();
    Status() = before;
  }
  KyrDatabaseImpl* document = document_;
  document_ = nullptr;
  document->Close();
  document->RemoveFromParent();
  // The guard's reference keeps the document until the operation ends.
  document->ReleaseRef();
  KyrObj::Close();
}

bool KyrDatabase::Create(const String& name, const String& title, const String& connect) {
  KyrDatabaseGuard guard(this);
  return HasDocument() && Forward(document_->Create(name, title, connect));
}

bool KyrDatabase::Drop() {
  KyrDatabaseGuard guard(this);
  if (!HasDocument() || !Forward(document_->Drop())) return false;
  if (CountsAsOpen()) {
    // Leaving the workspace may destroy this object: hold it until the end.
    QwRef<KyrDatabase> self(this);
    if (KyrWorkspace* workspace = GetWorkspace()) workspace->RemoveChild(this);
  }
  return true;
}

bool KyrDatabase::Rename(const String& newName) {
  KyrDatabaseGuard guard(this);
  return HasDocument() && Forward(document_->Rename(newName));
}

bool KyrDatabase::AlterTitle(const String& title) {
  KyrDatabaseGuard guard(this);
  return HasDocument() && Forward(document_->AlterTitle(title));
}

bool KyrDatabase::AlterConnection(const String& connect) {
  KyrDatabaseGuard guard(this);
  if (!HasDocument()) return false;
  // Others that hold the database would keep objects of the old connection.
  if (CountsAsOpen() && RefCount() > 1) {
    String message = KyrResId(KyrMessage::DatabaseShared);
    if (const std::size_t at = message.find('#'); at != String::npos)
      message.replace(at, 1, document_->GetPath());
    Status().Set(KyrStatusCode::Error, "01000", message, 0, "");
    return false;
  }
  RemoveChildren();
  return Forward(document_->AlterConnection(connect));
}

bool KyrDatabase::GetRelationLayout(QwStream& dest) {
  KyrDatabaseGuard guard(this);
  return IsUsable() && document_->GetRelationLayout(dest);
}

bool KyrDatabase::AlterRelationLayout(QwStream& src) {
  KyrDatabaseGuard guard(this);
  return IsUsable() && Forward(document_->AlterRelationLayout(src));
}

String KyrDatabase::Name() const {
  KyrDatabaseGuard guard(this);
  return document_ ? document_->GetPath() : String();
}

String KyrDatabase::ConnectStr() const {
  KyrDatabaseGuard guard(this);
  return document_ ? document_->GetConnectStr() : String();
}

String KyrDatabase::Title() const {
  KyrDatabaseGuard guard(this);
  return document_ ? document_->GetTitle() : String();
}

bool KyrDatabase::IsReadOnly() const { return !document_ || document_->IsReadOnly(); }

String KyrDatabase::ConvertName(const String& name) const {
  KyrDatabaseGuard guard(this);
  const KyrConnection* connection = document_ ? document_->GetConnection() : nullptr;
  return connection ? connection->ConvertName(name) : name;
}

bool KyrDatabase::IsCharOk(char c) const {
  KyrDatabaseGuard guard(this);
  const KyrConnection* connection = document_ ? document_->GetConnection() : nullptr;
  return connection && connection->IsCharOk(c);
}

bool KyrDatabase::DoCmd(std::uint16_t command, const String& argument) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = document_ ? document_->GetConnection() : nullptr;
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  return connection->DoCmd(command, argument);
}

bool KyrDatabase::Compare(const KyrObj& other) const {
  if (!other.IsA(KyrDatabase::StaticType()) || !document_) return false;
  return DirEntry(document_->GetPath()) == DirEntry(static_cast<const KyrDatabase&>(other).Name());
}

KyrDatabase::ObjectList* KyrDatabase::ListOf(DBObject kind) {
  switch (kind) {
    case DBObject::Query:
      return &queries_;
    case DBObject::Form:
      return &forms_;
    case DBObject::Report:
      return &reports_;
    default:
      return nullptr;
  }
}

KyrObj* KyrDatabase::MakeObject(DBObject kind) {
  if (kind == DBObject::Query) return new KyrQuery(this);
  return new KyrDocument(this, kind);
}

bool KyrDatabase::HasObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return false;
  if (document_->HasObject(kind, name)) return true;
  const ObjectList* list = ListOf(kind);
  return list && list->count(name) != 0;
}

KyrObj* KyrDatabase::CreateObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return nullptr;
  if (HasObject(kind, name)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists), kind, name);
    return nullptr;
  }
  ObjectList* list = ListOf(kind);
  if (!list) {
    Status().SetDriverNotCapableError();
    return nullptr;
  }
  KyrObj* object = MakeObject(kind);
  const bool made = kind == DBObject::Query ? static_cast<KyrQuery*>(object)->Create(name)
                                            : static_cast<KyrDocument*>(object)->Create(name);
  if (!made) {
    Status() = object->Status();
    object->RemoveFromParent();
    return nullptr;
  }
  list->emplace(name, object);
  return object;
}

KyrObj* KyrDatabase::OpenObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return nullptr;
  if (!HasObject(kind, name)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), kind, name);
    return nullptr;
  }
  ObjectList* list = ListOf(kind);
  if (!list) {
    Status().SetDriverNotCapableError();
    return nullptr;
  }
  const auto open = [&](KyrObj* object) {
    return kind == DBObject::Query ? static_cast<KyrQuery*>(object)->Open(name)
                                   : static_cast<KyrDocument*>(object)->Open(name);
  };
  if (const auto listed = list->find(name); listed != list->end()) {
    KyrObj* object = listed->second;
    // A listed object may have been closed since: it is opened again.
    if (object->CountsAsOpen() || open(object)) return object;
    Status() = object->Status();
    return nullptr;
  }
  KyrObj* object = MakeObject(kind);
  if (!open(object)) {
    Status() = object->Status();
    object->RemoveFromParent();
    return nullptr;
  }
  list->emplace(name, object);
  return object;
}

std::uint16_t KyrDatabase::GetObjectCount(DBObject kind) const {
  KyrDatabaseGuard guard(this);
  if (!CountsAsOpen() || !document_) return 0;
  if (kind == DBObject::Index || kind == DBObject::Relation || kind == DBObject::DocumentObject ||
      kind == DBObject::Workspace)
    return 0;
  return static_cast<std::uint16_t>(document_->GetNames(kind).size());
}

String KyrDatabase::GetObjectName(DBObject kind, std::uint16_t index) const {
  KyrDatabaseGuard guard(this);
  if (!CountsAsOpen() || !document_) return String();
  if (kind == DBObject::Index || kind == DBObject::Relation || kind == DBObject::DocumentObject ||
      kind == DBObject::Workspace)
    return String();
  const std::vector<String>& names = document_->GetNames(kind);
  return index < names.size() ? names[index] : String();
}

bool KyrDatabase::DeleteObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!HasDocument()) return false;
  if (!document_->DeleteObject(kind, name)) return Forward(false);
  if (ObjectList* list = ListOf(kind)) {
    if (const auto open = list->find(name); open != list->end()) RemoveChild(open->second);
  }
  return Forward(true);
}

bool KyrDatabase::UndeleteObject(DBObject kind, String& name) {
  KyrDatabaseGuard guard(this);
  return HasDocument() && document_->UndeleteObject(kind, name);
}

bool KyrDatabase::HasObjectDeleted(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  return HasDocument() && document_->HasObjectDeleted(kind, name);
}

bool KyrDatabase::DestroyDeletedObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  return HasDocument() && document_->DestroyDeletedObject(kind, name);
}

void KyrDatabase::ObjectRenamed(KyrObj* object, DBObject kind, const String& oldName) {
  ObjectList* list = ListOf(kind);
  if (!list) return;
  if (const auto it = list->find(oldName); it != list->end() && it->second == object)
    list->erase(it);
  const String& name = kind == DBObject::Query ? static_cast<KyrQuery*>(object)->GetName()
                                               : static_cast<KyrDocument*>(object)->GetName();
  list->emplace(name, object);
}

void KyrDatabase::RemoveChild(KyrObj* child) {
  if (!child) return;
  ObjectList* list = nullptr;
  if (child->IsA(KyrQuery::StaticType()))
    list = &queries_;
  else if (child->IsA(KyrDocument::StaticType()))
    list = ListOf(static_cast<KyrDocument*>(child)->GetKind());
  if (!list) return;
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it->second != child) continue;
    list->erase(it);
    break;
  }
  KyrObj::RemoveChild(child);
}

void KyrDatabase::RemoveChildren() {
  for (ObjectList* list : {&queries_, &forms_, &reports_})
    while (!list->empty()) RemoveChild(list->begin()->second);
}

}  // namespace kyr
