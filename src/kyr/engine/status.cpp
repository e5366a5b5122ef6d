/*
 * Records the outcome of an operation and turns platform error codes into SQLSTATEs with readable
 * texts. The SetError overloads all end in one switch over the code, which calls one of the two
 * Set methods; the fixed errors such as SetSequenceError use the Set with five values. Texts come
 * from the message resources, with the object's name and kind filled in where a message speaks of
 * an object. Both Set methods store their values first and then run the change handler if the code
 * differs from before, whereas copying never runs it.
 */
#include "kyr/engine/status.h"

#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/storage/storage.h"

namespace kyr {
namespace {

// The codes that files report are the platform's.
static_assert(static_cast<std::uint32_t>(KyrPlatformError::NotFound) ==
              static_cast<std::uint32_t>(IoError::NotFound));
// SetError for a stream passes the IoError number into a switch over KyrPlatformError. If a pair
// drifted apart, its errors would get the wrong SQLSTATE and text, so the build stops instead.
static_assert(static_cast<std::uint32_t>(KyrPlatformError::PathNotFound) ==
              static_cast<std::uint32_t>(IoError::PathNotFound));
static_assert(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists) ==
              static_cast<std::uint32_t>(IoError::AlreadyExists));
static_assert(static_cast<std::uint32_t>(KyrPlatformError::AccessDenied) ==
              static_cast<std::uint32_t>(IoError::AccessDenied));
static_assert(static_cast<std::uint32_t>(KyrPlatformError::WriteProtected) ==
              static_cast<std::uint32_t>(IoError::WriteProtected));
static_assert(static_cast<std::uint32_t>(KyrPlatformError::Locked) ==
              static_cast<std::uint32_t>(IoError::Locked));
static_assert(static_cast<std::uint32_t>(KyrPlatformError::InvalidName) ==
              static_cast<std::uint32_t>(IoError::InvalidName));
static_assert(static_cast<std::uint32_t>(KyrPlatformError::BadData) ==
              static_cast<std::uint32_t>(IoError::BadData));

constexpr std::uint32_t kWarningBit = 0x80000000u;
// Drops bit 30 as well as the warning bit, so 0x40000302 counts as 0x302.
constexpr std::uint32_t kCodeBits = 0x3FFFFFFFu;

String Message(KyrMessage id) { return KyrStatus::CreateErrorMessage(KyrResId(id).c_str()); }

/// The message with the name and the kind's name in place of their first placeholders.
String Filled(KyrMessage id, const String& name, KyrFileType type) {
  String text = Message(id);
  SearchAndReplace(text, "%%d", name);
  SearchAndReplace(text, "%%t", KyrStatus::TypeToString(type));
  return text;
}

}  // namespace

KyrStatus::KyrStatus(const KyrStatus& other) { CopyFrom(other); }

KyrStatus& KyrStatus::operator=(const KyrStatus& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// Leaves changeHandler_ alone and does not call Changed, so an assignment can change the code
// without the handler hearing of it.
void KyrStatus::CopyFrom(const KyrStatus& other) {
  code_ = other.code_;
  rowCount_ = other.rowCount_;
  if (other.HasTexts()) {
    sqlState_ = other.sqlState_;
    message_ = other.message_;
    nativeError_ = other.nativeError_;
    context_ = other.context_;
  } else {
    // Old texts must not stay behind: SetCode writes the code alone, and a later 13 set that way
    // would bring them back to light.
    sqlState_.clear();
    message_.clear();
    nativeError_ = 0;
    context_.clear();
  }
}

bool KyrStatus::operator==(const KyrStatus& other) const {
  if (code_ != other.code_) return false;
  // The codes are equal here, so this status's answer holds for both.
  if (!HasTexts()) return true;
  return sqlState_ == other.sqlState_ && message_ == other.message_ &&
         nativeError_ == other.nativeError_ && context_ == other.context_;
}

// Call it last, once all values are stored, because the handler gets this object and may read it.
// The old code comes as an argument, as code_ already holds the new one.
void KyrStatus::Changed(KyrStatusCode previous) {
  if (code_ != previous) changeHandler_.Call(this);
}

void KyrStatus::Set(KyrStatusCode code, const String& sqlState, const String& message,
                    std::int32_t nativeError, const String& context) {
  const KyrStatusCode previous = code_;
  code_ = code;
  sqlState_ = sqlState;
  message_ = message;
  nativeError_ = nativeError;
  context_ = context;
  // A row count has to be set after the code, since both Set methods reset it.
  rowCount_ = 0;
  Changed(previous);
}

void KyrStatus::Set(KyrStatusCode code) {
  const KyrStatusCode previous = code_;
  // The first error usually says more: after a file that was not found, a plain Error leaves
  // "S0002" and the file's name in place. The row count stays too, and no handler runs.
  if (previous == KyrStatusCode::Error && code == KyrStatusCode::Error) return;
  code_ = code;
  switch (code) {
    case KyrStatusCode::SuccessWithInfo:
      sqlState_ = sqlstate::kWarning;
      message_ = Message(KyrMessage::SuccessWithInfo);
      nativeError_ = 0;
      break;
    case KyrStatusCode::NoData:
      sqlState_ = sqlstate::kGeneralError;
      message_ = Message(KyrMessage::NoData);
      nativeError_ = 0;
      break;
    case KyrStatusCode::Error:
      sqlState_ = sqlstate::kGeneralError;
      message_ = Message(KyrMessage::GeneralError);
      nativeError_ = 0;
      break;
    // The old texts may stay stored, because the getters return nothing for these codes.
    case KyrStatusCode::Success:
    case KyrStatusCode::Cancelled:
      break;
  }
  rowCount_ = 0;
  Changed(previous);
}

std::uint32_t KyrStatus::EffectiveErrorCode(std::uint32_t platformCode) {
  // 0x80000302 is a warning and gives 0, while 0x302 stays 0x302.
  return (platformCode & kWarningBit) ? 0 : platformCode & kCodeBits;
}

// Expects a code that has already been through EffectiveErrorCode, as the stream and storage
// overloads pass it; one with the warning bit still set would match no case and end as a general
// error.
bool KyrStatus::SetError(std::uint32_t platformCode, KyrFileType type, const String& name) {
  using enum KyrPlatformError;
  // The enum has a fixed underlying type, so the cast is valid for any number, and unknown codes
  // reach the default branch.
  switch (static_cast<KyrPlatformError>(platformCode)) {
    case None:
      break;
    case EndOfData:
    case NoMoreEntries:
    case ReadPastEnd:
      // Running out of data is an outcome, not an error: the code becomes 12 and SetError returns
      // false.
      Set(KyrStatusCode::NoData);
      break;
    case NotFound:
    case PathNotFound:
      Set(KyrStatusCode::Error, sqlstate::kNotFound, Filled(KyrMessage::ObjectNotFound, name, type),
          0, {});
      break;
    case AlreadyExists:
      Set(KyrStatusCode::Error, sqlstate::kExistsOrDenied,
          Filled(KyrMessage::ObjectExists, name, type), 0, {});
      break;
    case AccessDenied:
    case WriteProtected:
      Set(KyrStatusCode::Error, sqlstate::kExistsOrDenied,
          Filled(KyrMessage::AccessDenied, name, type), 0, {});
      break;
    case Locked:
      Set(KyrStatusCode::Error, sqlstate::kInUse, Filled(KyrMessage::ObjectLocked, name, type), 0,
          {});
      break;
    case InvalidName:
    case BadData:
    case BadFormat:
      Set(KyrStatusCode::Error, sqlstate::kSyntaxOrAccess,
          Filled(KyrMessage::InvalidFileData, name, type), 0, {});
      break;
    default:
      // A failure of no kind of its own, as a read that the system refused: the object that
      // failed is still named, so that the caller knows which file to look at.
      if (name.empty())
        Set(KyrStatusCode::Error);
      else
        Set(KyrStatusCode::Error, sqlstate::kGeneralError,
            Filled(KyrMessage::FileOperationFailed, name, type), 0, {});
      break;
  }
  // Tells the state of the status, not whether this call set it: code 0 on a status that is
  // already 13 still gives true.
  return code_ == KyrStatusCode::Error;
}

bool KyrStatus::SetError(const QwFileStream& stream, KyrFileType type) {
  // A warning becomes 0 here, which the switch takes as None, so the status stays as it was.
  return SetError(EffectiveErrorCode(static_cast<std::uint32_t>(stream.GetError())), type,
                  stream.GetFileName());
}

bool KyrStatus::SetError(const QwStorage& storage, KyrFileType type) {
  return SetError(EffectiveErrorCode(static_cast<std::uint32_t>(storage.GetError())), type,
                  storage.GetName());
}

bool KyrStatus::SetError(std::uint32_t platformCode, DBObject object, const String& name) {
  return SetError(platformCode, ToFileType(object), name);
}

// The two enums number their kinds differently, so a cast would name the wrong one:
// DBObject::Query is 1, but KyrFileType::Query is 3. The array is indexed by the DBObject value
// and must keep that enum's order. A value beyond its end gives Table.
KyrFileType KyrStatus::ToFileType(DBObject object) {
  static constexpr KyrFileType kTypes[] = {
      KyrFileType::Table,    KyrFileType::Query,          KyrFileType::Form,
      KyrFileType::Report,   KyrFileType::Index,          KyrFileType::View,
      KyrFileType::Relation, KyrFileType::DocumentObject, KyrFileType::Workspace,
  };
  const auto index = static_cast<std::size_t>(object);
  return index < std::size(kTypes) ? kTypes[index] : KyrFileType::Table;
}

String KyrStatus::TypeToString(KyrFileType type) {
  // There is no default branch: a kind added to KyrFileType needs its own case, or messages would
  // show an empty kind.
  switch (type) {
    case KyrFileType::Database:
      return KyrResId(KyrMessage::KindDatabase);
    case KyrFileType::Table:
      return KyrResId(KyrMessage::KindTable);
    case KyrFileType::Index:
      return KyrResId(KyrMessage::KindIndex);
    case KyrFileType::Query:
      return KyrResId(KyrMessage::KindQuery);
    case KyrFileType::Report:
      return KyrResId(KyrMessage::KindReport);
    case KyrFileType::Form:
      return KyrResId(KyrMessage::KindForm);
    case KyrFileType::View:
      return KyrResId(KyrMessage::KindView);
    case KyrFileType::Relation:
      return KyrResId(KyrMessage::KindRelation);
    case KyrFileType::Memo:
      return KyrResId(KyrMessage::KindMemo);
    case KyrFileType::DocumentObject:
      return KyrResId(KyrMessage::KindDocumentObject);
    case KyrFileType::Workspace:
      return KyrResId(KyrMessage::KindWorkspace);
  }
  return {};
}

// Prefix "A" and text "b" give "[A] b". Either pointer may be null, and its part is then left out.
String KyrStatus::CreateErrorMessage(const char* text, const char* prefix) {
  String message;
  if (prefix) message.append("[").append(prefix).append("] ");
  if (text) message.append(text);
  return message;
}

// Like the setters below, this goes through the Set with five values, so it replaces the texts of
// an earlier error, which Set(KyrStatusCode::Error) would keep.
void KyrStatus::SetSequenceError() {
  Set(KyrStatusCode::Error, sqlstate::kSequenceError, Message(KyrMessage::FunctionSequenceError), 0,
      {});
}
void KyrStatus::SetDriverNotCapableError() {
  Set(KyrStatusCode::Error, sqlstate::kNotCapable, Message(KyrMessage::DriverNotCapable), 0, {});
}
// Shares "S1000" with SetStatementTooComplex and SetConnectionLost, so only the message tells the
// three apart.
void KyrStatus::SetInvalidStatement() {
  Set(KyrStatusCode::Error, sqlstate::kGeneralError, Message(KyrMessage::InvalidStatement), 0, {});
}
void KyrStatus::SetStatementTooComplex() {
  Set(KyrStatusCode::Error, sqlstate::kGeneralError, Message(KyrMessage::StatementTooComplex), 0,
      {});
}
void KyrStatus::SetConnectionLost() {
  Set(KyrStatusCode::Error, sqlstate::kGeneralError, Message(KyrMessage::ConnectionLost), 0, {});
}

}  // namespace kyr
