#include "kyr/engine/connection.h"

#include <algorithm>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/removal_pass.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/table.h"
#include "kyr/engine/view.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrConnection)

const char* const KyrConnection::pReservedOptions =
    "TYP;OWNER;TABLE;CHARSET;TBL_FILTER;ASKWHENEMPTYPWD";

namespace {

constexpr const char* kUserOption = "UID";
constexpr const char* kPasswordOption = "PWD";
// Names the source in a failed connection's status; it never holds the password.
constexpr const char* kDataSourceOption = "DSN";
constexpr const char* kAskForPasswordOption = "ASKWHENEMPTYPWD";

/// How a user name or password is written into the options so that it stays one value: as it
/// is when it holds nothing that splits options, else in quotes; so is the text that stands for
/// "no value" bare. A text with a quote character in it cannot be written at all.
bool EncodeOptionValue(const String& value, String& encoded) {
  if (value.find('"') != String::npos) return false;
  const bool quote = value.find_first_of(";=") != String::npos || value == CommandParser::kNoValue;
  encoded = quote ? '"' + value + '"' : value;
  return true;
}

void TrimDelimiters(String& options) {
  const std::size_t first = options.find_first_not_of(';');
  if (first == String::npos) {
    options.clear();
    return;
  }
  options.erase(0, first);
  options.erase(options.find_last_not_of(';') + 1);
}

template <class T>
void Erase(std::vector<T*>& list, const T* object) {
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

}  // namespace

KyrConnection::KyrConnection(KyrEnvironment* environment, const String& connect)
    : KyrObj(environment), options_(connect, ';', '=', true, '"') {
  user_ = OptionValue(kUserOption);
  SetCharacterSet(options_.OptionString("CHARSET"));
  if (environment) environment->ConnectionMade(this);
}

KyrConnection::KyrConnection(KyrEnvironment* environment, const KyrConnection& other)
    : KyrConnection(environment, other.OptionsForCopy()) {}

KyrConnection::~KyrConnection() {
  DisposeMetaData();
  if (KyrEnvironment* environment = GetEnvironment()) environment->ConnectionLeaving(this);
}

KyrEnvironment* KyrConnection::GetEnvironment() const {
  return static_cast<KyrEnvironment*>(GetParent());
}

KyrSqlParser* KyrConnection::GetSqlParser() const {
  const KyrEnvironment* environment = GetEnvironment();
  return environment ? environment->GetSqlParser() : nullptr;
}

void KyrConnection::RemovingFromParent() {
  if (KyrEnvironment* environment = GetEnvironment()) environment->ConnectionLeaving(this);
}

void KyrConnection::RefusedByDriver() {
  if (!Status().IsError()) Status().SetDriverNotCapableError();
}

void KyrConnection::CallHook(const Link KyrEnvironment::*hook) {
  if (const KyrEnvironment* environment = GetEnvironment()) (environment->*hook).Call(this);
}

// Life cycle.

bool KyrConnection::AskForPassword(const KyrEnvironment& environment) {
  String options = Options();
  String password;
  bool given = false;
  if (environment.loginHook.IsSet()) {
    KyrLoginRecord login;
    login.user = user_;
    given = environment.loginHook.Call(&login) != 0;
    if (given && login.user != user_) {
      String encoded;
      if (!EncodeOptionValue(login.user, encoded)) {
        Status().Set(KyrStatusCode::Error, sqlstate::kInvalidLogin,
                     KyrResId(KyrMessage::UserNameNotStorable), 0, {});
        return false;
      }
      options_.Parse(options);
      options_.SetOption(kUserOption, encoded);
      options = Options();
      user_ = login.user;
    }
    password = std::move(login.password);
  } else if (environment.passwordHook.IsSet()) {
    given = environment.passwordHook.Call(&password) != 0;
  }
  if (!given) {
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, KyrResId(KyrMessage::ConnectFailed), 0,
                 OptionValue(kDataSourceOption));
    return false;
  }
  String encoded;
  if (!EncodeOptionValue(password, encoded)) {
    String message = KyrResId(KyrMessage::PasswordNotStorable);
    SearchAndReplace(message, "$name$", user_);
    Status().Set(KyrStatusCode::Error, sqlstate::kInvalidLogin, message, 0, {});
    return false;
  }
  TrimDelimiters(options);
  options.append(";PWD=").append(encoded);
  options_.Clear();
  options_.Parse(options);
  return true;
}

void KyrConnection::NameSourceOfFailure() {
  // A driver's own reason may not say which source it is about; the user needs to know.
  if (!Status().IsError() || !Status().GetContext().empty()) return;
  const KyrStatus reason = Status();
  Status().Set(reason.GetCode(), reason.GetSQLState(), reason.GetMessage(), reason.GetNativeError(),
               OptionValue(kDataSourceOption));
}

void KyrConnection::CompleteOpen() {
  const bool failedBefore = Status().IsError() || Status().GetCode() == KyrStatusCode::Cancelled;
  SetAutoCommit(true);
  tables_.SetCaseSensitive(HasCaseSensitiveTableNames());
  types_.clear();
  FillTypeList(types_);
  // The connection is open all the same: the source refused only the mode, which its own
  // default then stands for, or a question whose default answer then stands. The caller reads
  // why in a warning, not in an error under a success.
  if (failedBefore || Status().IsSuccess() || Status().GetCode() == KyrStatusCode::NoData) return;
  const KyrStatus refusal = Status();
  Status().Set(KyrStatusCode::SuccessWithInfo, refusal.GetSQLState(), refusal.GetMessage(),
               refusal.GetNativeError(), refusal.GetContext());
}

bool KyrConnection::Open() {
  const KyrEnvironment* environment = GetEnvironment();
  if (Status().IsError() || !environment) {
    if (!Status().IsError()) Status().SetSequenceError();
    NameSourceOfFailure();
    return Answer(false);
  }
  CallHook(&KyrEnvironment::beginHook);
  const bool askForPassword = !OptionValue(kUserOption).empty() &&
                              options_.OptionString(kPasswordOption).empty() &&
                              options_.OptionBool(kAskForPasswordOption);
  if (askForPassword && !AskForPassword(*environment)) {
    CallHook(&KyrEnvironment::endHook);
    return Answer(false);
  }
  const bool connected = OpenImpl();
  SetOpenBit(connected);
  if (connected) {
    CompleteOpen();
  } else if (Status().IsSuccess()) {
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, KyrResId(KyrMessage::ConnectFailed), 0,
                 OptionValue(kDataSourceOption));
  } else {
    NameSourceOfFailure();
  }
  CallHook(&KyrEnvironment::endHook);
  return Answer(connected);
}

void KyrConnection::Close() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return;
  }
  RemoveChildren();
  CloseImpl();
  DisposeMetaData();
  transactionDepth_ = 0;
  resumeAutoCommit_ = false;
  types_.clear();
  tableNamesRead_ = false;
  KyrObj::Close();
}

void KyrConnection::DisposeMetaData() {
  // Disposing clears our reference through `MetaDataDisposed`; ours keeps it alive meanwhile.
  const XDatabaseDescriptorRef metaData = std::move(metaData_);
  if (const auto component = XComponentRef::query(metaData)) component->dispose();
}

void KyrConnection::RemoveChild(KyrObj* child) {
  if (!child) return;
  {
    // The child closes after the lock is given back: closing a cursor takes its own mutex.
    qev::OGuard guard(mutex_);
    if (child->IsA(KyrCursor::StaticType())) {
      Erase(cursors_, static_cast<KyrCursor*>(child));
    } else if (child->IsA(KyrTable::StaticType())) {
      tables_.Remove(static_cast<KyrTable*>(child));
    } else if (child->IsA(KyrRelation::StaticType())) {
      relations_.Remove(static_cast<KyrRelation*>(child));
    }
    KyrRemovalPass<KyrObj>::Forget(removal_, child);
  }
  KyrObj::RemoveChild(child);
}

void KyrConnection::RemoveChildren() {
  std::vector<KyrObj*> children;
  {
    qev::OGuard guard(mutex_);
    for (KyrTable* table : tables_.TakeAll()) children.push_back(table);
    children.insert(children.end(), cursors_.begin(), cursors_.end());
    cursors_.clear();
    for (KyrRelation* relation : relations_.TakeAll()) children.push_back(relation);
  }
  KyrRemovalPass<KyrObj> pass(std::move(children), removal_);
  pass.Run([this](KyrObj* child) { KyrObj::RemoveChild(child); });
}

bool KyrConnection::Compare(const KyrObj& other) const {
  return other.IsA(KyrConnection::StaticType()) &&
         static_cast<const KyrConnection&>(other).Options() == Options();
}

bool KyrConnection::IsCapable(KyrCapability capability) const {
  return CountsAsOpen() && IsCapableImpl(capability);
}

bool KyrConnection::IsCapableImpl(KyrCapability capability) const {
  switch (capability) {
    case KyrCapability::Writable:
    case KyrCapability::BulkInsert:
    case KyrCapability::Feature20:
    case KyrCapability::Feature23:
      return true;
    default:
      return false;
  }
}

XDatabaseDescriptorRef KyrConnection::GetMetaData() {
  if (!metaData_) metaData_ = GetMetaDataImpl();
  return metaData_;
}

// Transactions.

void KyrConnection::SetIsolationLevel(KyrIsolationLevel level) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return;
  }
  SetIsolationLevelImpl(level);
}

void KyrConnection::SetIsolationLevelImpl(KyrIsolationLevel) {
  Status().SetDriverNotCapableError();
}

bool KyrConnection::BeginTrans() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  ++transactionDepth_;
  if (meta::IsCapable(GetMetaData(), MetaCapability::Transactions) && autoCommit_) {
    SetAutoCommit(false);
    resumeAutoCommit_ = !autoCommit_;
  }
  return Answer(Status().IsSuccess());
}

void KyrConnection::EndTransaction() {
  // After the outermost transaction a write is to be kept as without transactions, and a read
  // must not open one that holds its locks until the connection closes. After a failed end the
  // caller rolls back, which a connection in auto-commit would refuse, and switching on after a
  // failed rollback would commit what was to be undone.
  if (transactionDepth_ > 0 || !resumeAutoCommit_ || !Status().IsSuccess()) return;
  SetAutoCommit(true);
  resumeAutoCommit_ = !autoCommit_;
}

bool KyrConnection::CommitTrans() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  --transactionDepth_;
  if (meta::IsCapable(GetMetaData(), MetaCapability::Transactions)) CommitImpl();
  EndTransaction();
  return Answer(Status().IsSuccess());
}

bool KyrConnection::RollbackTrans() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  --transactionDepth_;
  if (meta::IsCapable(GetMetaData(), MetaCapability::Transactions)) RollbackImpl();
  EndTransaction();
  return Answer(Status().IsSuccess());
}

// Objects made through the connection.

KyrCursor* KyrConnection::CreateCursor(KyrCursorType type, std::uint16_t options) {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(nullptr);
  }
  KyrCursor* cursor = CreateCursorImpl(type, options);
  if (!cursor) {
    RefusedByDriver();
    return Answer(nullptr);
  }
  cursors_.push_back(cursor);
  return Answer(cursor);
}

bool KyrConnection::ExecuteSQL(const String& sql) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  constexpr KyrCursorType kStatementCursor = 4;
  KyrCursor* cursor =
      CreateCursor(kStatementCursor, CursorOptions(CursorOption::ReadOnly).ToBits());
  if (!cursor) return Answer(false);
  cursor->AddRef();
  if (Status().IsSuccess()) {
    if (!cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) {
      Status() = cursor->Status();
    } else if (cursor->GetMode() == KyrCursor::NoRow) {
      // The rows changed are what the cursor's status reports: a cursor's own row count may
      // count its result rows instead, as a file cursor's one row for any change does.
      Status().SetRowCount(std::max<std::int32_t>(cursor->Status().GetRowCount(), 0));
    }
  }
  // Ours was the only reference: the cursor leaves the list and goes.
  cursor->ReleaseRef();
  return Answer(Status().IsSuccess());
}

template <class Made>
Made* KyrConnection::CreateListed(const String& name, DBObject kind,
                                  Made* (KyrConnection::*make)()) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return nullptr;
  }
  const String fullName = KyrTable::GetFullName(*this, name, {});
  if (tables_.Find(fullName)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists), kind, fullName);
    return nullptr;
  }
  Made* made = (this->*make)();
  if (!made) {
    RefusedByDriver();
    return nullptr;
  }
  if (!made->Create(name)) {
    Status() = made->Status();
    made->RemoveFromParent();
    return nullptr;
  }
  tables_.InsertAt(made->GetFullName(), made);
  return made;
}

KyrTable* KyrConnection::CreateTable(const String& name) {
  return Answer(CreateListed(name, DBObject::Table, &KyrConnection::CreateTableImpl));
}

KyrView* KyrConnection::CreateView(const String& name) {
  return Answer(CreateListed(name, DBObject::View, &KyrConnection::CreateViewImpl));
}

KyrView* KyrConnection::CreateViewImpl() { return new KyrView(this); }

KyrTable* KyrConnection::OpenTable(const String& name) {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  tableMissing_ = false;
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(nullptr);
  }
  if (KyrTable* listed = tables_.Find(KyrTable::GetFullName(*this, name, {})))
    return Answer(listed);
  KyrTable* table = CreateTableImpl();
  if (!table) {
    RefusedByDriver();
    return Answer(nullptr);
  }
  if (!table->Open(name)) {
    Status() = table->Status();
    tableMissing_ = table->NotFoundInSource();
    table->RemoveFromParent();
    return Answer(nullptr);
  }
  if (table->IsView()) {
    KyrView* view = CreateViewImpl();
    if (!view) {
      table->RemoveFromParent();
      RefusedByDriver();
      return Answer(nullptr);
    }
    view->SetWrappedTable(table);
    table = view;
  }
  tables_.InsertAt(table->GetFullName(), table);
  return Answer(table);
}

bool KyrConnection::DoCmd(std::uint16_t command, const String& argument) {
  return Answer(DoCmdImpl(command, argument));
}

bool KyrConnection::DoCmdImpl(std::uint16_t, const String&) {
  Status().SetDriverNotCapableError();
  return false;
}

KyrRelation* KyrConnection::CreateRelationImpl(const String&) {
  Status().SetDriverNotCapableError();
  return nullptr;
}

}  // namespace kyr
