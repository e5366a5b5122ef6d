#include "kyr/document/database.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/operation.h"
#include "kyr/engine/table.h"

namespace kyr {

bool KyrTable::Update() {
  KyrConnection* connection = StartConnectedOperation(*this);
  if (!connection) return Answer(false);
  bool result = true;
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  const bool exists = !IsNew() && storedColumns_ && storedColumns_->Count() >= 2;
  if (exists) {
    if (!editedColumns_->Compare(*storedColumns_, kTableDefinitionFlags)) {
      if (!Succeeded(AlterImpl())) {
        result = false;
      } else {
        // An information of the alteration outlives a successful re-reading.
        const KyrStatus altered = Status();
        editedColumns_ = connection->CreateColumns();
        storedColumns_ = connection->CreateColumns();
        if (DoRefresh()) Status() = altered;
      }
    }
  } else if (!Succeeded(CreateImpl())) {
    result = false;
  } else if (storedColumns_ = connection->CreateColumns(*editedColumns_); !AddToDocument()) {
    // The table exists in the source but stays new: a second Update registers it again.
    result = false;
  } else {
    if (IsNew()) connection->AddTableName(GetFullName(), true);
    const bool wasNew = IsNew();
    SetNew(false);
    editedColumns_ = connection->CreateColumns();
    storedColumns_ = connection->CreateColumns();
    result = DoRefresh();
    SetNew(wasNew);
  }
  CallHook(&KyrEnvironment::endHook);
  if (result) SetNew(false);
  return Answer(result);
}

bool KyrTable::Rename(const String& newName) {
  KyrConnection* connection = StartConnectedOperation(*this);
  if (!connection) return Answer(false);
  const bool exact = connection->HasCaseSensitiveTableNames();
  if (exact ? newName == name_ : EqualsIgnoreCase(newName, name_)) return Answer(true);

  String catalog;
  String schema;
  String bare;
  if (!connection->QualifiedNameComponents(newName, catalog, schema, bare)) bare = newName;
  if (!CheckNameLength(bare)) return Answer(false);

  // A document knows its tables by qualified name, also those that its filter hides.
  if (database_ && !database_->IsUniqueName(DBObject::Table, newName)) {
    const String key =
        GetTokenCount(newName, '.') < 2 ? GetFullName(*connection, newName, {}) : newName;
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists),
                      KyrFileType::Table, key);
    return Answer(false);
  }

  if (IsNew()) {
    // Only in memory so far, but it must not take the name of a table the connection lists.
    const String fullName = GetFullName(*connection, newName, {});
    if (KyrTable* listed = connection->GetTableList().Find(fullName); listed && listed != this) {
      Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists),
                        DBObject::Table, fullName);
      return Answer(false);
    }
    SetNames(newName, {}, connection);
    Rekey();
    return Answer(true);
  }

  const std::uint32_t parts = GetTokenCount(newName, '.');
  const String oldFullName = GetFullName();
  const String given = parts == 3 || parts == 2 ? GetToken(newName, parts - 1, '.') : newName;
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  if (!Succeeded(RenameImpl(given))) {
    CallHook(&KyrEnvironment::endHook);
    return Answer(false);
  }
  const String oldQualifiedName = QualifiedName();
  name_ = given;
  // The source knows the table by its new name now, whatever reading it back gives.
  Rekey();
  connection->ReplaceTableName(oldFullName, GetFullName());
  if (database_ && !database_->RenameStorage(oldQualifiedName, QualifiedName(), DBObject::Table)) {
    // Reading the table back would fail for want of its storage and hide the cause.
    Status() = database_->Status();
    CallHook(&KyrEnvironment::endHook);
    return Answer(false);
  }
  DoRefresh();
  CallHook(&KyrEnvironment::endHook);
  return Answer(Status().IsSuccess());
}

void KyrTable::Rekey() {
  if (KyrConnection* connection = GetConnection())
    connection->GetTableList().Replace(this, GetFullName(), this);
}

bool KyrTable::Drop() {
  KyrConnection* connection = StartConnectedOperation(*this);
  if (!connection) return Answer(false);
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  if (!IsNew()) {
    if (!Succeeded(DropImpl())) {
      CallHook(&KyrEnvironment::endHook);
      return Answer(false);
    }
    connection->RemoveTableName(GetFullName());
    RemoveFromDocument();
  }
  CallHook(&KyrEnvironment::endHook);
  // The connection may destroy the table here: nothing below touches it.
  Answer(true);
  connection->RemoveChild(this);
  return true;
}

bool KyrTable::DoRefresh() {
  if (IsNew()) return true;
  SetOpenBit(false);
  indexNames_.clear();
  RemoveChildren();
  if (Open()) return true;
  // Only a table that the source says it lacks is forgotten; a lock or a lost connection
  // passes.
  if (NotFoundInSource()) {
    if (KyrConnection* connection = GetConnection()) connection->RemoveTableName(GetFullName());
    RemoveFromDocument();
  }
  return false;
}

}  // namespace kyr
