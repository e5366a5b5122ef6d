#pragma once

#include <cstdint>

#include "kyr/platform/base/link.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The outcome of an operation.
enum class KyrStatusCode : std::uint8_t {
  Success = 10,
  SuccessWithInfo = 11,
  NoData = 12,
  Error = 13,
  /// Cancelled or refused (by the user, a cancel request or a driver that declines).
  Cancelled = 15,
};

/// The kind of object an error speaks of.
enum class KyrFileType : std::uint8_t {
  Database = 0,
  Table = 1,
  Index = 2,
  Query = 3,
  Report = 4,
  Form = 5,
  View = 6,
  Relation = 7,
  Memo = 8,
  DocumentObject = 9,
  Workspace = 10,
};

/// The kinds of objects of a database document.
enum class DBObject : std::uint8_t {
  Table = 0,
  Query = 1,
  Form = 2,
  Report = 3,
  Index = 4,
  View = 5,
  Relation = 6,
  DocumentObject = 7,
  Workspace = 8,
};

/// The error codes of files and storages that `KyrStatus::SetError` gives a status of its own.
/// Those that files report are the platform's `IoError` numbers.
enum class KyrPlatformError : std::uint32_t {
  None = 0,
  EndOfData = 0x212,
  NoMoreEntries = 0x213,
  NotFound = 0x302,
  PathNotFound = 0x31C,
  AlreadyExists = 0x403,
  AccessDenied = 0x507,
  WriteProtected = 0x518,
  Locked = 0x708,
  InvalidName = 0x909,
  ReadPastEnd = 0xB0F,
  BadData = 0xC10,
  BadFormat = 0x1019,
};

class QwFileStream;
class QwStorage;

/// The status of an object: the outcome of its last operation. SQLSTATE, message, native error
/// and context count only while the code is 11, 12 or 13; copies and comparisons ignore them
/// otherwise.
class KyrStatus {
 public:
  KyrStatus() = default;
  /// Copies the code and the row count, and the texts only for codes 11 to 13. The copy has no
  /// change handler.
  KyrStatus(const KyrStatus& other);
  /// As the copy, but keeps this status's change handler and runs no callback.
  KyrStatus& operator=(const KyrStatus& other);
  virtual ~KyrStatus() = default;

  /// Equal codes and, for codes 11 to 13, equal texts and native errors. The row count is not
  /// compared.
  bool operator==(const KyrStatus& other) const;

  /// Stores all five values and row count 0; runs the change handler when the code changed.
  void Set(KyrStatusCode code, const String& sqlState, const String& message,
           std::int32_t nativeError, const String& context);
  /// Sets a code with its standard texts (11, 12, 13). A second 13 keeps the first error's texts.
  /// Row count 0; runs the change handler when the code changed.
  void Set(KyrStatusCode code);
  /// Writes the code alone: texts and row count stay, no callback runs. The reset before work.
  void SetCode(KyrStatusCode code) { code_ = code; }

  /// Maps a file or storage error code to a status: 0 changes nothing; the known codes give
  /// their SQLSTATE and text with the name and kind filled in; any other gives a general error.
  /// True when the code is 13 afterwards.
  bool SetError(std::uint32_t platformCode, KyrFileType type, const String& name);
  bool SetError(std::uint32_t platformCode, DBObject object, const String& name);
  /// The error of a file stream, named by its file; a warning counts as none.
  bool SetError(const QwFileStream& stream, KyrFileType type);
  /// The error of a storage, named by the storage; a warning counts as none.
  bool SetError(const QwStorage& storage, KyrFileType type);

  /// An operation out of order, mostly on a closed object: 13, "S1010".
  void SetSequenceError();
  /// The driver does not offer the function: 13, "S1C00".
  void SetDriverNotCapableError();
  /// A statement that is not valid: 13, "S1000".
  void SetInvalidStatement();
  /// A statement too complex to run: 13, "S1000".
  void SetStatementTooComplex();
  /// The object has no usable connection: 13, "S1000".
  void SetConnectionLost();

  /// The text, with "[prefix] " before it when a prefix is given.
  static String CreateErrorMessage(const char* text, const char* prefix = nullptr);
  /// The display name of a kind of object; empty for an unknown kind.
  static String TypeToString(KyrFileType type);
  static KyrFileType ToFileType(DBObject object);
  /// A platform error code with the warning bit counts as none; else its low 30 bits count.
  static std::uint32_t EffectiveErrorCode(std::uint32_t platformCode);

  KyrStatusCode GetCode() const { return code_; }
  bool IsSuccess() const {
    return code_ == KyrStatusCode::Success || code_ == KyrStatusCode::SuccessWithInfo;
  }
  bool IsError() const { return code_ == KyrStatusCode::Error; }
  /// The texts and native error; empty and 0 outside the codes 11 to 13.
  String GetSQLState() const { return HasTexts() ? sqlState_ : String(); }
  String GetMessage() const { return HasTexts() ? message_ : String(); }
  std::int32_t GetNativeError() const { return HasTexts() ? nativeError_ : 0; }
  String GetContext() const { return HasTexts() ? context_ : String(); }

  std::int32_t GetRowCount() const { return rowCount_; }
  void SetRowCount(std::int32_t rows) { rowCount_ = rows; }

  void SetChangeHdl(const Link& handler) { changeHandler_ = handler; }
  const Link& GetChangeHdl() const { return changeHandler_; }

 private:
  bool HasTexts() const {
    return code_ == KyrStatusCode::SuccessWithInfo || code_ == KyrStatusCode::NoData ||
           code_ == KyrStatusCode::Error;
  }
  void CopyFrom(const KyrStatus& other);
  void Changed(KyrStatusCode previous);

  KyrStatusCode code_ = KyrStatusCode::Success;
  String sqlState_;
  String message_;
  std::int32_t nativeError_ = 0;
  String context_;
  std::int32_t rowCount_ = 0;
  Link changeHandler_;
};

}  // namespace kyr
