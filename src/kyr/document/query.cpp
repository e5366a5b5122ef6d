#include "kyr/document/query.h"

#include "kyr/cursor/cursor.h"
#include "kyr/document/database.h"
#include "kyr/document/database_guard.h"
#include "kyr/document/database_impl.h"
#include "kyr/document/stored_object.h"
#include "kyr/document/stored_text.h"
#include "kyr/engine/connection.h"
#include "kyr/platform/storage/storage_stream.h"

namespace kyr {
namespace {

constexpr const char* kStatementStream = "SQL";
constexpr std::uint16_t kRead = 0x101;
constexpr std::uint16_t kWrite = 0x803;
constexpr std::uint16_t kReplace = 0x80B;

StreamModes Mode(std::uint16_t bits) { return StreamModes::FromBits(bits); }

std::uint32_t Code(IoError error) {
  return IsSuccess(error) ? 0 : static_cast<std::uint32_t>(error);
}

}  // namespace

KYR_DEFINE_TYPE(KyrQuery)

KyrQuery::KyrQuery(KyrDatabase* database) : KyrObj(database) { SetKeepInParent(true); }

KyrDatabase* KyrQuery::GetDatabase() const { return ParentDatabase(*this); }

bool KyrQuery::Usable() { return StartStoredOperation(*this); }

bool KyrQuery::Create(const String& name) {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  Status().SetCode(KyrStatusCode::Success);
  KyrDatabase* database = GetDatabase();
  if (!database || !database->GetDocument()) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  // The document's directory keeps no entry without a name: such a query would be lost.
  if (name.empty()) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::InvalidName), KyrFileType::Query,
                      name);
    return Answer(false);
  }
  name_ = name;
  SetNew(true);
  SetOpenBit(true);
  return Answer(true);
}

bool KyrQuery::Open(const String& name) {
  name_ = name;
  return Answer(Open());
}

bool KyrQuery::Open() {
  Status().SetCode(KyrStatusCode::Success);
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  KyrDatabaseImpl* document = database ? database->GetDocument() : nullptr;
  if (!document) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  KyrStorage* category = document->OpenStorage(DBObject::Query, true);
  if (!category) {
    Status() = document->Status();
    return Answer(false);
  }
  bool read = false;
  if (QwRef<KyrStorage> storage =
          category->OpenStorage(KyrFileType::Query, name_, Mode(kRead), {})) {
    if (QwRef<QwStorageStream> stream =
            storage->OpenStream(KyrFileType::Query, kStatementStream, Mode(kRead))) {
      std::uint8_t flag = 0;
      String statement;
      *stream >> flag >> statement;
      const IoError error = stream->GetError();
      if (!IsSuccess(error) || stream->IsEof()) {
        document->Status().SetError(Code(IsSuccess(error) ? IoError::BadData : error),
                                    KyrFileType::Query, name_);
      } else {
        flag_ = flag;
        statement_ = FromStoredText(statement);
        read = true;
      }
    }
  }
  Status() = document->Status();
  document->ReleaseStorage(DBObject::Query, false);
  SetOpenBit(read);
  return Answer(read);
}

bool KyrQuery::Update(const String& statement, bool flag) {
  if (!Usable()) return Answer(false);
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  KyrDatabaseImpl* document = database->GetDocument();
  document->Status().SetCode(KyrStatusCode::Success);
  KyrStorage* category = document->OpenStorage(DBObject::Query, false);
  if (!category) {
    Status() = document->Status();
    return Answer(false);
  }
  bool written = false;
  const StorageFlags flags = IsNew() ? StorageFlags(StorageFlag::MustBeNew) : StorageFlags();
  if (QwRef<KyrStorage> storage =
          category->OpenStorage(KyrFileType::Query, name_, Mode(kWrite), flags)) {
    if (QwRef<QwStorageStream> stream =
            storage->OpenStream(KyrFileType::Query, kStatementStream, Mode(kReplace))) {
      *stream << static_cast<std::uint8_t>(flag ? 1 : 0) << ToStoredText(statement);
      stream->Flush();
      written = !document->Status().SetError(Code(stream->GetError()), KyrFileType::Query, name_);
    }
  }
  written = document->ReleaseStorage(DBObject::Query, written) && written;
  Status() = document->Status();
  if (!written) return Answer(false);
  statement_ = statement;
  flag_ = flag ? 1 : 0;
  if (IsNew()) {
    document->Add(name_, DBObject::Query);
    SetNew(false);
  }
  return Answer(true);
}

KyrCursor* KyrQuery::OpenCursor(std::uint8_t type, std::uint16_t options) {
  if (!Usable()) return Answer(nullptr);
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  KyrConnection* connection = database->GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(nullptr);
  }
  KyrCursor* cursor = connection->CreateCursor(type, options);
  if (!cursor) {
    Status() = connection->Status();
    return Answer(nullptr);
  }
  if (cursor->Open(statement_, false, KyrCursor::kKeep, KyrCursor::kKeep)) return Answer(cursor);
  Status() = cursor->Status();
  // The reference taken and given back destroys the cursor.
  QwRef<KyrCursor> discard(cursor);
  return Answer(nullptr);
}

bool KyrQuery::Rename(const String& newName) {
  if (!Usable()) return Answer(false);
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  KyrDatabaseImpl* document = database->GetDocument();
  if (newName.empty()) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::InvalidName), KyrFileType::Query,
                      newName);
    return Answer(false);
  }
  if (!database->IsUniqueName(DBObject::Query, newName)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists),
                      KyrFileType::Query, newName);
    return Answer(false);
  }
  if (!IsNew() && !document->RenameStorage(name_, newName, DBObject::Query)) {
    Status() = document->Status();
    return Answer(false);
  }
  const String oldName = std::exchange(name_, newName);
  database->ObjectRenamed(this, DBObject::Query, oldName);
  return Answer(true);
}

bool KyrQuery::Drop() {
  if (!Usable()) return Answer(false);
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  KyrDatabaseImpl* document = database->GetDocument();
  if (!IsNew() && !document->RemoveStorage(name_, DBObject::Query)) {
    Status() = document->Status();
    return Answer(false);
  }
  SetOpenBit(false);
  SetNew(false);
  // Leaving the database may destroy this query: hold it until the end.
  QwRef<KyrQuery> self(this);
  database->RemoveChild(this);
  return Answer(true);
}

void KyrQuery::Close() {
  if (!CountsAsOpen()) return;
  name_.clear();
  statement_.clear();
  KyrObj::Close();
}

bool KyrQuery::DoRefresh() {
  SetOpenBit(false);
  return Open();
}

bool KyrQuery::Compare(const KyrObj& other) const {
  if (!other.IsA(KyrQuery::StaticType())) return false;
  const auto& query = static_cast<const KyrQuery&>(other);
  // Statements follow the source's rule for identifiers: where they ignore case, so does this.
  const KyrDatabase* database = GetDatabase();
  const KyrConnection* connection = database ? database->GetConnection() : nullptr;
  const bool exact = connection && connection->HasCaseSensitiveTableNames();
  const auto equal = [exact](const String& a, const String& b) {
    return exact ? a == b : EqualsIgnoreCase(a, b);
  };
  return equal(name_, query.name_) && equal(statement_, query.statement_) && flag_ == query.flag_;
}

}  // namespace kyr
