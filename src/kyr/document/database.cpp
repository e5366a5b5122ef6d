/*
 * Fronts a shared database document: an operation typically takes a guard, checks the state,
 * passes the work to the document or its connection and brings the status back. Open queries,
 * forms and reports are listed here by name, one list for each kind, while tables, views and
 * relations stay with the connection and a table merely points back to its database. Close() or
 * the destructor, whichever comes first, gives the document up, so document_ may be null in any
 * later call. Public methods call each other while holding a guard, so guards must be able to nest
 * on one thread.
 */
#include "kyr/document/database.h"

#include <iterator>
#include <utility>

#include "kyr/cursor/cursor.h"
#include "kyr/document/database_guard.h"
#include "kyr/document/database_impl.h"
#include "kyr/document/document.h"
#include "kyr/document/query.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/table.h"
#include "kyr/engine/view.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/text/utf8.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrDatabase)

KyrDatabase::KyrDatabase(KyrWorkspace* workspace)
    : KyrObj(workspace), document_(new KyrDatabaseImpl(workspace)) {
  // The database holds the document for its life; guards add theirs for one operation.
  document_->AddRef();
}

// The order matters: the open objects go while the document is still there, the tables are then
// cut loose through its connection, and only after that is the document released. After Close()
// document_ is null and the last part is skipped.
KyrDatabase::~KyrDatabase() {
  RemoveChildren();
  if (!document_) return;
  ForgetTables();
  KyrDatabaseImpl* document = TakeDocument();
  document->RemoveFromParent();
  document->ReleaseRef();
}

// Reading the pointer and adding the reference happen under one lock; otherwise TakeDocument()
// could come in between and its caller release the last reference. Whoever gets a document here
// owes it a ReleaseRef().
KyrDatabaseImpl* KyrDatabase::HoldDocument() const {
  std::lock_guard lock(documentLock_);
  if (document_) document_->AddRef();
  return document_;
}

// Hands the reference taken in the constructor to the caller, who must release it. From here on
// new calls find no document.
KyrDatabaseImpl* KyrDatabase::TakeDocument() {
  std::lock_guard lock(documentLock_);
  return std::exchange(document_, nullptr);
}

// Has to run before TakeDocument(), since it reaches the tables through document_. Tables on the
// connection that belong to another database object keep their link.
void KyrDatabase::ForgetTables() {
  // Tables may outlive the database in their holders' hands; they must not reach back.
  KyrConnection* connection = document_ ? document_->GetConnection() : nullptr;
  if (!connection) return;
  const KyrTableList& tables = connection->GetTableList();
  for (std::uint32_t i = 0; i < tables.Count(); ++i)
    if (KyrTable* table = tables.GetObject(i); table && table->GetDatabase() == this)
      table->SetDatabase(nullptr);
}

// Null when the parent is missing or is something other than a workspace, so callers test the
// answer.
KyrWorkspace* KyrDatabase::GetWorkspace() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrWorkspace::StaticType()) ? static_cast<KyrWorkspace*>(parent)
                                                           : nullptr;
}

KyrConnection* KyrDatabase::GetConnection() const {
  KyrDatabaseGuard guard(this);
  return document_ ? document_->GetConnection() : nullptr;
}

// Leaves the status alone when there is a document, and sets it to a lost connection when there is
// none.
bool KyrDatabase::HasDocument() {
  if (document_) return true;
  Status().SetConnectionLost();
  return false;
}

// Clears the status first, so an error that should last must be set after the last call that comes
// through here. A database that is not open gives a sequence error; an open one without a document
// gives a lost connection.
bool KyrDatabase::IsUsable() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  return HasDocument();
}

// Reads document_ without a test. Callers therefore put HasDocument() or IsUsable() before it with
// &&, which keeps it from running on null.
bool KyrDatabase::Forward(bool result) {
  Status() = document_->Status();
  return result;
}

// Needs a document but not an open database, unlike the calls that start with IsUsable().
bool KyrDatabase::Load(const String& name) {
  KyrDatabaseGuard guard(this);
  return Answer(HasDocument() && Forward(document_->Load(name)));
}

// Opening and closing reach the environment's connection lists. Its lock comes first, as when
// the workspace works on the database, so that two threads never take the two the other way.
qev::OMutex* KyrDatabase::EnvironmentMutex() const {
  // Null when there is no workspace or it has no environment.
  KyrWorkspace* workspace = GetWorkspace();
  KyrEnvironment* environment = workspace ? workspace->GetEnvironment() : nullptr;
  return environment ? &environment->GetMutex() : nullptr;
}

bool KyrDatabase::Open() {
  qev::OGuard environmentGuard(EnvironmentMutex());
  KyrDatabaseGuard guard(this);
  if (!HasDocument()) return Answer(false);
  // The answer comes from the document's state after the call, not from a result of the call
  // itself. The open bit copies that state, and the status is taken over whether or not it worked.
  document_->Open();
  SetOpenBit(document_->CountsAsOpen());
  Forward(true);
  return Answer(CountsAsOpen());
}

void KyrDatabase::Close() {
  qev::OGuard environmentGuard(EnvironmentMutex());
  KyrDatabaseGuard guard(this);
  Status().SetCode(KyrStatusCode::Success);
  // Closing twice, or closing what was never opened, ends here with a success status.
  if (!CountsAsOpen() || !document_) return;
  // The number formats are kept, whatever else the document's users left unsaved.
  if (document_->GetRoot() && !document_->IsReadOnly()) {
    // The outcome of saving the formats is dropped: the status of the close is put back, so a
    // failed save does not stop it.
    const KyrStatus before = Status();
    document_->AlterFormatter();
    Status() = before;
  }
  // The tables are let go first, as they are found through document_, which is null after the next
  // step. An Open() after this answers false with a lost connection.
  ForgetTables();
  KyrDatabaseImpl* document = TakeDocument();
  document->Close();
  document->RemoveFromParent();
  // The guard's reference keeps the document until the operation ends.
  document->ReleaseRef();
  KyrObj::Close();
}

bool KyrDatabase::Create(const String& name, const String& title, const String& connect) {
  KyrDatabaseGuard guard(this);
  return Answer(HasDocument() && Forward(document_->Create(name, title, connect)));
}

bool KyrDatabase::Drop() {
  // A drop and a rename change the workspace's list: the environment's lock comes first there.
  qev::OGuard environmentGuard(EnvironmentMutex());
  KyrDatabaseGuard guard(this);
  // When the document refuses, the workspace's list stays as it was. A database that is not open
  // has nothing more to do after the drop.
  if (!HasDocument() || !Forward(document_->Drop())) return Answer(false);
  if (CountsAsOpen()) {
    // Leaving the workspace may destroy this object: hold it until the end.
    QwRef<KyrDatabase> self(this);
    if (KyrWorkspace* workspace = GetWorkspace()) workspace->RemoveChild(this);
    return Answer(true);
  }
  return Answer(true);
}

bool KyrDatabase::Rename(const String& newName) {
  qev::OGuard environmentGuard(EnvironmentMutex());
  KyrDatabaseGuard guard(this);
  if (!HasDocument() || !Forward(document_->Rename(newName))) return Answer(false);
  // Told only after the rename has worked, when the document already goes by its new name.
  if (KyrWorkspace* workspace = GetWorkspace()) workspace->DatabaseRenamed(this);
  return Answer(true);
}

bool KyrDatabase::AlterTitle(const String& title) {
  KyrDatabaseGuard guard(this);
  return Answer(HasDocument() && Forward(document_->AlterTitle(title)));
}

bool KyrDatabase::AlterConnection(const String& connect) {
  KyrDatabaseGuard guard(this);
  if (!HasDocument()) return Answer(false);
  // Others that hold the database would keep objects of the old connection.
  if (CountsAsOpen() && RefCount() > 1) {
    String message = KyrResId(KyrMessage::DatabaseShared);
    // The first '#' in the message stands for the path; a message without one is shown as it is.
    if (const std::size_t at = message.find('#'); at != String::npos)
      message.replace(at, 1, document_->GetPath());
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, "");
    return Answer(false);
  }
  // Queries, forms and reports are given up before the connection changes, so none of them stays
  // listed with ties to the old one.
  RemoveChildren();
  return Answer(Forward(document_->AlterConnection(connect)));
}

bool KyrDatabase::GetRelationLayout(QwStream& dest) {
  KyrDatabaseGuard guard(this);
  return Answer(IsUsable() && Forward(document_->GetRelationLayout(dest)));
}

bool KyrDatabase::AlterRelationLayout(QwStream& src) {
  KyrDatabaseGuard guard(this);
  return Answer(IsUsable() && Forward(document_->AlterRelationLayout(src)));
}

// Answers the document's path, or an empty string when there is no document, which Compare() also
// gets for a closed database.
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

// Without a document the answer is true, so that nobody tries to write.
bool KyrDatabase::IsReadOnly() const { return !document_ || document_->IsReadOnly(); }

QwNumberFormatter* KyrDatabase::GetFormatter() const {
  return document_ ? &document_->GetFormatter() : nullptr;
}

String KyrDatabase::ConvertName(const String& name) const {
  KyrDatabaseGuard guard(this);
  const KyrConnection* connection = document_ ? document_->GetConnection() : nullptr;
  // Without a connection there are no naming rules to apply, and the name comes back unchanged.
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
    return Answer(false);
  }
  return Answer(connection->DoCmd(command, argument));
}

// Two databases are the same when their paths are equal as directory entries, not as plain text.
// One that has lost its document equals nothing, not even itself.
bool KyrDatabase::Compare(const KyrObj& other) const {
  if (!other.IsA(KyrDatabase::StaticType()) || !document_) return false;
  return DirEntry(document_->GetPath()) == DirEntry(static_cast<const KyrDatabase&>(other).Name());
}

long KyrDatabase::OnStatusChange(const KyrStatus* status) {
  // A null status and the database's own are passed over; any other replaces it.
  if (status && status != &Status()) Status() = *status;
  return 0;
}

// A static function with untyped pointers, as a callback needs; `instance` must be a KyrDatabase
// and `status` a KyrStatus or null.
long KyrDatabase::LinkStubOnStatusChange(void* instance, void* status) {
  return static_cast<KyrDatabase*>(instance)->OnStatusChange(static_cast<KyrStatus*>(status));
}

// Null for tables, views and relations, which the connection keeps. Callers use that to tell the
// two groups apart, so a new kind with a list of its own has to be added here and in
// RemoveChildren().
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

// The class follows the kind: a query gets KyrQuery, the rest KyrDocument. The casts in
// CreateObject(), OpenObject() and ObjectRenamed() rely on this.
KyrObj* KyrDatabase::MakeObject(DBObject kind) {
  if (kind == DBObject::Query) return new KyrQuery(this);
  return new KyrDocument(this, kind);
}

// Asks the document first and then whoever holds the live objects, so a table known to the
// connection or an object already listed here counts even if the document does not know it. It
// goes through IsUsable() and so resets the status.
bool KyrDatabase::HasObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return false;
  if (document_->HasObject(kind, name)) return true;
  KyrConnection* connection = document_->GetConnection();
  switch (kind) {
    case DBObject::Table:
    case DBObject::View:
      return connection &&
             connection->GetTableList().Find(KyrTable::GetFullName(*connection, name, {}));
    case DBObject::Relation:
      return connection && connection->HasRelation(name);
    default: {
      // The count is by exact name: "orders" does not find "Orders", although the two sort side by
      // side.
      const ObjectList* list = ListOf(kind);
      return list && list->count(name) != 0;
    }
  }
}

// Passes a table on with its link to this database set, the link ForgetTables() takes away again.
// For a null table the connection's status tells why. document_ must not be null here.
KyrTable* KyrDatabase::Adopt(KyrTable* table) {
  KyrConnection* connection = document_->GetConnection();
  if (!table) {
    if (connection) Status() = connection->Status();
    return nullptr;
  }
  table->SetDatabase(this);
  return table;
}

// Checks the name before anything is made. Tables, views and relations are then left to the
// connection, while the other kinds are made here, and these can be created without a connection.
KyrObj* KyrDatabase::CreateObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return Answer(nullptr);
  // A table that the filter hides exists in the source all the same.
  const bool table = kind == DBObject::Table || kind == DBObject::View;
  if (HasObject(kind, name) || (table && !IsUniqueName(kind, name))) {
    // Set after the checks on the name, because each of them clears the status.
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists), kind, name);
    return Answer(nullptr);
  }
  KyrConnection* connection = document_->GetConnection();
  if (!connection &&
      (kind == DBObject::Table || kind == DBObject::View || kind == DBObject::Relation)) {
    Status().SetConnectionLost();
    return Answer(nullptr);
  }
  if (kind == DBObject::Table) return Answer(Adopt(connection->CreateTable(name)));
  if (kind == DBObject::View) return Answer(Adopt(connection->CreateView(name)));
  if (kind == DBObject::Relation) {
    KyrRelation* relation = connection->CreateRelation(name);
    if (!relation) Status() = connection->Status();
    return Answer(relation);
  }
  ObjectList* list = ListOf(kind);
  if (!list) return Answer(nullptr);
  KyrObj* object = MakeObject(kind);
  const bool made = kind == DBObject::Query ? static_cast<KyrQuery*>(object)->Create(name)
                                            : static_cast<KyrDocument*>(object)->Create(name);
  if (!made) {
    // The status is copied while the object is still there; it has not been listed yet, so leaving
    // its parent is all the cleaning up it needs.
    Status() = object->Status();
    object->RemoveFromParent();
    return Answer(nullptr);
  }
  list->emplace(name, object);
  return Answer(object);
}

// Opening a name twice gives the same object for queries, forms and reports, because the list is
// searched before a new one is made. Unlike CreateObject(), it needs the name to exist.
KyrObj* KyrDatabase::OpenObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return Answer(nullptr);
  if (!HasObject(kind, name)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), kind, name);
    return Answer(nullptr);
  }
  KyrConnection* connection = document_->GetConnection();
  if (!connection &&
      (kind == DBObject::Table || kind == DBObject::View || kind == DBObject::Relation)) {
    Status().SetConnectionLost();
    return Answer(nullptr);
  }
  // Views are opened by the same call as tables.
  if (kind == DBObject::Table || kind == DBObject::View)
    return Answer(Adopt(connection->OpenTable(name)));
  if (kind == DBObject::Relation) {
    KyrRelation* relation = connection->OpenRelation(name);
    if (!relation) Status() = connection->Status();
    return Answer(relation);
  }
  ObjectList* list = ListOf(kind);
  if (!list) return Answer(nullptr);
  const auto open = [&](KyrObj* object) {
    return kind == DBObject::Query ? static_cast<KyrQuery*>(object)->Open(name)
                                   : static_cast<KyrDocument*>(object)->Open(name);
  };
  if (const auto listed = list->find(name); listed != list->end()) {
    KyrObj* object = listed->second;
    // A listed object may have been closed since: it is opened again.
    if (object->CountsAsOpen() || open(object)) return Answer(object);
    // A listed object that does not open again stays in its list; only one made in this call is
    // taken out again on failure.
    Status() = object->Status();
    return Answer(nullptr);
  }
  KyrObj* object = MakeObject(kind);
  if (!open(object)) {
    Status() = object->Status();
    object->RemoveFromParent();
    return Answer(nullptr);
  }
  // Listed only once it is open, so a failed attempt leaves no entry behind.
  list->emplace(name, object);
  return Answer(object);
}

std::uint16_t KyrDatabase::GetObjectCount(DBObject kind) {
  KyrDatabaseGuard guard(this);
  // Does not use IsUsable(), so a closed database is answered with 0 and no error is set.
  if (!CountsAsOpen() || !document_) return 0;
  switch (kind) {
    case DBObject::Table:
    case DBObject::View:
    case DBObject::Query:
    case DBObject::Form:
    case DBObject::Report:
      return static_cast<std::uint16_t>(document_->GetNames(kind).size());
    case DBObject::Relation: {
      KyrConnection* connection = document_->GetConnection();
      return connection ? connection->GetRelationCount() : 0;
    }
    default:
      return 0;
  }
}

// Indexes run from 0 to one below GetObjectCount(). For the kinds taken from the document's names
// a larger one gives an empty string, and the order is that of GetNames() at the time of the call.
String KyrDatabase::GetObjectName(DBObject kind, std::uint16_t index) {
  KyrDatabaseGuard guard(this);
  if (!CountsAsOpen() || !document_) return String();
  switch (kind) {
    case DBObject::Table:
    case DBObject::View:
    case DBObject::Query:
    case DBObject::Form:
    case DBObject::Report: {
      const std::vector<String>& names = document_->GetNames(kind);
      return index < names.size() ? names[index] : String();
    }
    case DBObject::Relation: {
      const KyrConnection* connection = document_->GetConnection();
      return connection ? connection->GetRelationName(index) : String();
    }
    default:
      return String();
  }
}

bool KyrDatabase::DeleteObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!HasDocument()) return Answer(false);
  // A refusal comes before the list is touched, so the open object stays usable when the document
  // keeps its entry.
  if (!document_->DeleteObject(kind, name)) return Answer(Forward(false));
  if (ObjectList* list = ListOf(kind)) {
    // Kinds without a list skip this; an object that is not open has no entry to take out.
    if (const auto open = list->find(name); open != list->end()) RemoveChild(open->second);
  }
  return Answer(Forward(true));
}

// `name` is passed on by reference, so the document can hand back another name than the one asked
// for.
bool KyrDatabase::UndeleteObject(DBObject kind, String& name) {
  KyrDatabaseGuard guard(this);
  return Answer(HasDocument() && Forward(document_->UndeleteObject(kind, name)));
}

bool KyrDatabase::HasObjectDeleted(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  return HasDocument() && document_->HasObjectDeleted(kind, name);
}

bool KyrDatabase::DestroyDeletedObject(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  return Answer(HasDocument() && Forward(document_->DestroyDeletedObject(kind, name)));
}

// Compares without regard to case first and by exact text on a tie. Names that differ in case
// alone are thus separate keys but always neighbours: "Orders" comes right before "orders", and
// both come before "Parts". HasOpenObjectIgnoringCase() depends on this.
bool KyrDatabase::FoldedThenExact::operator()(const String& a, const String& b) const {
  const StringCompare folded = ICompare(a, b);
  return folded == StringCompare::Equal ? a < b : folded == StringCompare::Less;
}

// Looks at two entries instead of the whole list. With "Orders" listed, "ORDERS" finds it as the
// first entry not below the name, while "orders" sorts after it and finds it as the entry before.
bool KyrDatabase::HasOpenObjectIgnoringCase(DBObject kind, const String& name) {
  const ObjectList* list = ListOf(kind);
  if (!list) return false;
  // The twins of the name form one run of the list: its first entry from the name on, or the
  // last one before it, belongs to the run when there is one.
  const auto next = list->lower_bound(name);
  if (next != list->end() && EqualsIgnoreCase(next->first, name)) return true;
  // The test against begin() keeps std::prev() from stepping out of the list, which also covers an
  // empty one.
  return next != list->begin() && EqualsIgnoreCase(std::prev(next)->first, name);
}

// The object must already carry its new name, which is read from it here; only the old one is
// passed in.
void KyrDatabase::ObjectRenamed(KyrObj* object, DBObject kind, const String& oldName) {
  ObjectList* list = ListOf(kind);
  if (!list) return;
  // The old entry goes only if it is this very object, as another one may have been listed under
  // that name in the meantime.
  if (const auto it = list->find(oldName); it != list->end() && it->second == object)
    list->erase(it);
  const String& name = kind == DBObject::Query ? static_cast<KyrQuery*>(object)->GetName()
                                               : static_cast<KyrDocument*>(object)->GetName();
  list->emplace(name, object);
}

// Takes the child out of its list before the base class gives it up, so the list keeps no pointer
// to an object that may be gone. A child that is not listed is still handed to the base class; one
// of a kind without a list is left alone.
void KyrDatabase::RemoveChild(KyrObj* child) {
  if (!child) return;
  ObjectList* list = nullptr;
  if (child->IsA(KyrQuery::StaticType()))
    list = &queries_;
  else if (child->IsA(KyrDocument::StaticType()))
    list = ListOf(static_cast<KyrDocument*>(child)->GetKind());
  if (!list) return;
  // Searched by pointer and not by name, so it works whatever name the object has now.
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it->second != child) continue;
    list->erase(it);
    break;
  }
  KyrObj::RemoveChild(child);
}

// Ends only because RemoveChild() erases the entry it is given. An object must therefore stand in
// the list that its class and kind lead to, or the loop would never finish.
void KyrDatabase::RemoveChildren() {
  for (ObjectList* list : {&queries_, &forms_, &reports_})
    while (!list->empty()) RemoveChild(list->begin()->second);
}

KyrCursor* KyrDatabase::OpenCursor(const String& name, std::uint8_t type, std::uint16_t options) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return Answer(nullptr);
  KyrCursor* cursor = nullptr;
  // A table is tried before a query, so it wins when both have the name. Opening goes through
  // OpenObject(), which reuses a query that is already open.
  if (HasObject(DBObject::Table, name)) {
    auto* table = static_cast<KyrTable*>(OpenObject(DBObject::Table, name));
    if (!table) return Answer(nullptr);
    cursor = table->OpenCursor(type, options);
    if (!cursor) Status() = table->Status();
  } else if (HasObject(DBObject::Query, name)) {
    auto* query = static_cast<KyrQuery*>(OpenObject(DBObject::Query, name));
    if (!query) return Answer(nullptr);
    cursor = query->OpenCursor(type, options);
    if (!cursor) Status() = query->Status();
  } else {
    // Nothing of that name: no data, which is no error of the database.
    Status().Set(KyrStatusCode::NoData);
  }
  return Answer(cursor);
}

bool KyrDatabase::Refresh(DBObject kind) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return Answer(false);
  document_->Refresh(kind);
  // From the last to the first: a refresh that finds its object gone takes it out.
  if (kind == DBObject::Table || kind == DBObject::View) {
    if (KyrConnection* connection = document_->GetConnection()) {
      KyrTableList& tables = connection->GetTableList();
      // Counts down without going below zero: three tables are visited as 2, 1, 0, and an empty
      // list is not entered.
      for (std::uint32_t i = tables.Count(); i-- > 0;)
        if (KyrTable* table = tables.GetObject(i)) table->Refresh();
    }
  } else if (ObjectList* list = ListOf(kind)) {
    // The pointers are copied first, because a refresh may erase its entry from the list and would
    // break a loop running over the list itself.
    std::vector<KyrObj*> objects;
    for (const auto& [name, object] : *list) objects.push_back(object);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) (*it)->Refresh();
  }
  // The status ends as success whatever the single refreshes left in it.
  Status().SetCode(KyrStatusCode::Success);
  return Answer(true);
}

// Views need no turn of their own, since they are refreshed along with the tables. The single
// answers are not looked at.
bool KyrDatabase::DoRefresh() {
  for (const DBObject kind :
       {DBObject::Table, DBObject::Query, DBObject::Form, DBObject::Report, DBObject::Relation})
    Refresh(kind);
  return true;
}

String KyrDatabase::GetFullTableName(const String& name) {
  KyrDatabaseGuard guard(this);
  if (!CountsAsOpen() || !document_) return String();
  return document_->GetFullTableName(name);
}

// A false answer can also mean that the database is not usable; the status then tells. Kinds that
// are not checked here, relations among them, are answered with true.
bool KyrDatabase::IsUniqueName(DBObject kind, const String& name) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return false;
  switch (kind) {
    case DBObject::Query:
    case DBObject::Form:
    case DBObject::Report:
      return !HasObject(kind, name);
    case DBObject::Table:
    case DBObject::View: {
      // The full name is compared, so a table counts as taken even when the filter hides it.
      const String full = document_->GetFullTableName(name);
      return !HasObject(DBObject::Table, full) && !document_->IsHiddenTable(full);
    }
    default:
      return true;
  }
}

// Appends 1, 2, 3 and so on to the base until the name is free, and shortens the base when the
// name gets too long. With a limit of 8, "Customer" gives "Custome1"; if all up to "Custome9" are
// taken, "Custome10" is too long and the search goes on with "Custom1".
String KyrDatabase::GetUniqueName(DBObject kind, const String& base) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return String();
  const bool table = kind == DBObject::Table || kind == DBObject::View;
  KyrConnection* connection = document_->GetConnection();
  // 0 means no limit; it applies to kinds other than tables and views, to a missing connection and
  // to a negative answer from the driver.
  const std::size_t limit =
      table && connection ? static_cast<std::size_t>(std::max(
                                0, meta::Limit(connection->GetMetaData(), MetaLimit::TableName)))
                          : 0;
  String stem = base;
  // Every candidate is tried once; the names in use are finite, so the search ends, and a
  // base that no longer fits ends it as well.
  const auto tooLong = [limit](const String& name) {
    // Counted in characters and not in bytes, so a letter of several bytes counts once.
    return limit && utf8::CharacterCount(name) > limit;
  };
  for (std::uint32_t n = 1; n != 0; ++n) {
    String candidate = stem + std::to_string(n);
    while (tooLong(candidate) && !stem.empty()) {
      stem = String(utf8::FirstCharacters(stem, utf8::CharacterCount(stem) - 1));
      // A shorter stem begins a new series, so its numbers start again at 1.
      n = 1;
      candidate = stem + std::to_string(n);
    }
    // An empty stem ends the search, so a bare number is never offered and an empty base gives no
    // name.
    if (stem.empty() || tooLong(candidate)) break;
    if (IsUniqueName(kind, candidate)) return candidate;
  }
  // Set after the loop, since each IsUniqueName() in it clears the status.
  Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists), kind, base);
  return String();
}

// Shared entry of the calls that need a live connection. It takes no guard itself, so the caller
// has to hold one for as long as the pointer is used.
KyrConnection* KyrDatabase::UsableConnection() {
  if (!IsUsable()) return nullptr;
  KyrConnection* connection = document_->GetConnection();
  if (!connection) Status().SetConnectionLost();
  return connection;
}

KyrCursor* KyrDatabase::CreateCursor(std::uint8_t type, std::uint16_t options) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return Answer(connection ? connection->CreateCursor(type, options) : nullptr);
}

bool KyrDatabase::ExecuteSQL(const String& sql) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  if (!connection) return Answer(false);
  if (connection->ExecuteSQL(sql)) return Answer(true);
  // The connection's status is taken over on failure alone; after a success the cleared one stays.
  Status() = connection->Status();
  return Answer(false);
}

KyrColumns* KyrDatabase::DescribeResult(const String& sql, bool native) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  if (!connection) return Answer(nullptr);
  KyrColumns* columns = connection->DescribeResult(sql, native);
  if (!columns) Status() = connection->Status();
  return Answer(columns);
}

KyrColumns* KyrDatabase::CreateColumns() {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  // Null can mean that there is no connection, and the status set by UsableConnection() then says
  // why; the other small helpers below work the same way.
  return connection ? connection->CreateColumns() : nullptr;
}

KyrColumns* KyrDatabase::CreateColumns(const KyrColumns& other) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return connection ? connection->CreateColumns(other) : nullptr;
}

KyrColumn* KyrDatabase::CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                                     std::uint16_t scale, ColumnFlags flags) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return connection ? connection->CreateColumn(name, type, length, scale, flags) : nullptr;
}

KyrColumn* KyrDatabase::CreateColumn(const KyrColumn& column) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return connection ? connection->CreateColumn(column) : nullptr;
}

String KyrDatabase::IdentifierQuotation(const String& name) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return connection ? connection->IdentifierQuotation(name) : String();
}

String KyrDatabase::QuoteTableName(const String& name) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return connection ? connection->QuoteTableName(name) : String();
}

String KyrDatabase::CompleteTableName(const String& name) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return connection ? connection->CompleteTableName(name) : String();
}

bool KyrDatabase::IsSQLNameValid(const String& name) {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return connection && connection->IsSQLNameValid(name);
}

bool KyrDatabase::BeginTrans() {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return Answer(connection && connection->BeginTrans());
}

bool KyrDatabase::CommitTrans() {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return Answer(connection && connection->CommitTrans());
}

bool KyrDatabase::RollbackTrans() {
  KyrDatabaseGuard guard(this);
  KyrConnection* connection = UsableConnection();
  return Answer(connection && connection->RollbackTrans());
}

// Takes no guard and does not ask whether the database is open; without a connection nothing is a
// view.
bool KyrDatabase::IsView(const String& name) const {
  const KyrConnection* connection = document_ ? document_->GetConnection() : nullptr;
  return connection && connection->IsView(name);
}

bool KyrDatabase::AddTableStorage(const String& name) {
  KyrDatabaseGuard guard(this);
  return Answer(IsUsable() && Forward(document_->AddTableStorage(name)));
}

KyrStorage* KyrDatabase::OpenStorage(DBObject kind, bool readOnly) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return Answer(nullptr);
  KyrStorage* storage = document_->OpenStorage(kind, readOnly);
  // Copied after success and failure alike, so a null storage comes with its reason.
  Status() = document_->Status();
  return Answer(storage);
}

bool KyrDatabase::ReleaseStorage(DBObject kind, bool commit) {
  KyrDatabaseGuard guard(this);
  return Answer(IsUsable() && Forward(document_->ReleaseStorage(kind, commit)));
}

// Unlike the overload by kind, it gives a counted reference, so the storage lives as long as the
// caller holds it. The two stream calls below do the same.
QwRef<KyrStorage> KyrDatabase::OpenStorage(KyrStorage& parent, const String& name, StreamModes mode,
                                           StorageFlags flags) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return nullptr;
  QwRef<KyrStorage> storage = document_->OpenStorage(parent, name, mode, flags);
  Status() = document_->Status();
  return storage;
}

QwRef<QwStorageStream> KyrDatabase::OpenStream(KyrStorage& storage, const String& name,
                                               StreamModes mode) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return nullptr;
  QwRef<QwStorageStream> stream = document_->OpenStream(storage, name, mode);
  Status() = document_->Status();
  return stream;
}

QwRef<QwStorageStream> KyrDatabase::OpenContent(KyrStorage& storage, StreamModes mode) {
  KyrDatabaseGuard guard(this);
  if (!IsUsable()) return nullptr;
  QwRef<QwStorageStream> stream = document_->OpenContent(storage, mode);
  Status() = document_->Status();
  return stream;
}

bool KyrDatabase::RenameStorage(const String& oldName, const String& newName, DBObject kind) {
  KyrDatabaseGuard guard(this);
  return Answer(IsUsable() && Forward(document_->RenameStorage(oldName, newName, kind)));
}

bool KyrDatabase::RemoveStorage(const String& name, DBObject kind) {
  KyrDatabaseGuard guard(this);
  return Answer(IsUsable() && Forward(document_->RemoveStorage(name, kind)));
}

// Needs an open database. Close() calls the document's method directly instead, as it handles the
// status itself.
bool KyrDatabase::AlterFormatter() {
  KyrDatabaseGuard guard(this);
  return Answer(IsUsable() && Forward(document_->AlterFormatter()));
}

}  // namespace kyr
