#pragma once

#include <cstdint>
#include <exception>

#include "kyr/platform/component/interface.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The base of the component runtime's exceptions: a message and the object that raised it
/// (the context, which may be empty). `what()` gives the message in UTF-8.
class Exception : public std::exception {
 public:
  Exception(wum::OUString message, XInterfaceRef context);

  const wum::OUString& getMessage() const { return message_; }
  const XInterfaceRef& getContext() const { return context_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  wum::OUString message_;
  XInterfaceRef context_;
  String utf8_;
};

/// Why a value could not be converted.
enum class FailReason : std::int32_t {
  OutOfRange = 1,        ///< the value lies outside what the target can hold, or is NaN
  IsVoid = 2,            ///< there is no value to convert
  InvalidText = 3,       ///< a text does not read as a value of the target
  TypeNotSupported = 7,  ///< no conversion between these kinds of value
  NoConverter = 10,      ///< the conversion needs the type converter, and there is none
};

/// A value could not be converted. Carries the type class of the value that was being
/// converted (not of the target) and the position of the argument that held it.
class CannotConvertException : public Exception {
 public:
  CannotConvertException(wum::OUString message, XInterfaceRef context, TypeClass sourceTypeClass,
                         FailReason reason, std::int32_t argumentIndex);

  TypeClass getSourceTypeClass() const { return sourceTypeClass_; }
  FailReason getReason() const { return reason_; }
  std::int32_t getArgumentIndex() const { return argumentIndex_; }

 private:
  TypeClass sourceTypeClass_;
  FailReason reason_;
  std::int32_t argumentIndex_;
};

/// An argument is not acceptable; carries its position.
class IllegalArgumentException : public Exception {
 public:
  IllegalArgumentException(wum::OUString message, XInterfaceRef context,
                           std::int16_t argumentPosition);

  std::int16_t getArgumentPosition() const { return argumentPosition_; }

 private:
  std::int16_t argumentPosition_;
};

/// A database operation failed; carries the SQLSTATE (may be empty) and the native error
/// code.
class DatabaseException : public Exception {
 public:
  DatabaseException(wum::OUString message, XInterfaceRef context, wum::OUString sqlState,
                    std::int32_t errorCode);

  const wum::OUString& getSQLState() const { return sqlState_; }
  std::int32_t getErrorCode() const { return errorCode_; }

 private:
  wum::OUString sqlState_;
  std::int32_t errorCode_;
};

/// A looked-for element does not exist.
class NoSuchElementException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace kyr
