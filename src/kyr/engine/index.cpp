#include "kyr/engine/index.h"

#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/table.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrIndex)

namespace {

/// A key list holds the bookmark column and at least one key column.
bool HasKeys(const KyrColumns* keys) { return keys && keys->Count() >= 2; }

}  // namespace

KyrIndex::KyrIndex(KyrTable* table) : KyrObj(table) {
  SetKeepInParent(true);
  KyrConnection* connection = table ? table->GetConnection() : nullptr;
  if (!connection) {
    Status().SetConnectionLost();
    return;
  }
  editedKeys_ = connection->CreateColumns();
  storedKeys_ = connection->CreateColumns();
}

KyrIndex::~KyrIndex() = default;

KyrTable* KyrIndex::GetTable() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrTable::StaticType()) ? static_cast<KyrTable*>(parent) : nullptr;
}

KyrConnection* KyrIndex::GetConnection() const {
  const KyrTable* table = GetTable();
  return table ? table->GetConnection() : nullptr;
}

void KyrIndex::CallHook(const Link KyrEnvironment::*hook) {
  const KyrConnection* connection = GetConnection();
  if (const KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr)
    (environment->*hook).Call(this);
}

bool KyrIndex::Succeeded(bool answer) {
  if (!answer && Status().IsSuccess()) Status().SetDriverNotCapableError();
  return answer && Status().IsSuccess();
}

void KyrIndex::ResetKeys() {
  if (storedKeys_) storedKeys_->Reset();
  if (editedKeys_) editedKeys_->Reset();
}

void KyrIndex::SetNames(const String& name) {
  if (GetTokenCount(name, '.') == 2) {
    qualifier_ = GetToken(name, 0, '.');
    name_ = GetToken(name, 1, '.');
  } else {
    name_ = name;
  }
}

bool KyrIndex::Create(const String& name) {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  Status().SetCode(KyrStatusCode::Success);
  SetNames(name);
  if (const KyrConnection* connection = GetConnection()) {
    if (connection->GetIdentifierCase() == IdentifierCase::Upper) name_ = ToUpper(name_);
    if (connection->GetIdentifierCase() == IdentifierCase::Lower) name_ = ToLower(name_);
  }
  SetOpenBit(true);
  SetNew(true);
  return Answer(true);
}

bool KyrIndex::Open(const String& name) {
  // An open index keeps the names it is listed under.
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  SetNames(name);
  return Answer(Open());
}

bool KyrIndex::Open() {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  KyrConnection* connection = GetConnection();
  if (!connection || !editedKeys_) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  Status().SetCode(KyrStatusCode::Success);
  storedKeys_ = connection->CreateColumns();
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  SetOpenBit(OpenImpl());
  if (IsOpenBitSet() && HasKeys(storedKeys_.get())) {
    editedKeys_ = connection->CreateColumns(*storedKeys_);
  } else {
    if (IsOpenBitSet()) {
      Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::Index,
                        name_);
      SetOpenBit(false);
    }
    ResetKeys();
  }
  CallHook(&KyrEnvironment::endHook);
  return Answer(IsOpenBitSet());
}

void KyrIndex::Close() {
  if (!CountsAsOpen()) return;
  ResetKeys();
  Status().SetCode(KyrStatusCode::Success);
  KyrObj::Close();
}

bool KyrIndex::Update() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  KyrTable* table = GetTable();
  KyrConnection* connection = GetConnection();
  if (!table || !connection || !editedKeys_ || !storedKeys_) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  if (!HasKeys(storedKeys_.get())) {
    if (!HasKeys(editedKeys_.get())) return Answer(true);
    if (!Succeeded(CreateImpl())) return Answer(false);
    storedKeys_ = connection->CreateColumns(*editedKeys_);
    SetNew(false);
    table->IndexesChanged();
    return Answer(true);
  }
  if (*storedKeys_ == *editedKeys_) return Answer(true);
  if (!HasKeys(editedKeys_.get())) {
    String message = KyrResId(KyrMessage::IndexWithoutKeys);
    SearchAndReplace(message, "$name$", name_);
    Status().Set(KyrStatusCode::Error, sqlstate::kInvalidArgument, message, 0, {});
    return Answer(false);
  }
  if (!Succeeded(DropImpl())) return Answer(false);
  table->IndexesChanged();
  if (!Succeeded(CreateImpl())) {
    // The old index is gone from the source: keys that describe it would make the next
    // `Update` drop what is not there instead of creating it.
    storedKeys_->Reset();
    return Answer(false);
  }
  storedKeys_ = connection->CreateColumns(*editedKeys_);
  return Answer(true);
}

bool KyrIndex::Drop() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  KyrTable* table = GetTable();
  if (!table) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  // A new index exists only here: a call to the driver would drop another of its name.
  if (!IsNew()) {
    if (!Succeeded(DropImpl())) return Answer(false);
    table->IndexesChanged();
  }
  // Judged before it leaves: the table may destroy it.
  Answer(true);
  table->RemoveChild(this);
  return true;
}

void KyrIndex::RemovingFromParent() {
  if (KyrTable* table = GetTable()) table->Unlist(this);
}

bool KyrIndex::DoRefresh() {
  if (IsNew()) return true;
  SetOpenBit(false);
  return Open();
}

bool KyrIndex::Compare(const KyrObj& other) const {
  if (!other.IsA(KyrIndex::StaticType())) return false;
  const auto& index = static_cast<const KyrIndex&>(other);
  const KyrConnection* connection = GetConnection();
  if (!connection || flags_ != index.flags_) return false;
  const bool exact = connection->HasCaseSensitiveTableNames();
  const auto same = [exact](const String& a, const String& b) {
    return exact ? a == b : EqualsIgnoreCase(a, b);
  };
  if (!same(name_, index.name_) || !same(qualifier_, index.qualifier_)) return false;
  if (!editedKeys_ || !index.editedKeys_) return editedKeys_ == index.editedKeys_;
  return editedKeys_->Compare(*index.editedKeys_, 0);
}

}  // namespace kyr
