#pragma once

#include <cstdint>
#include <functional>

#include "kyr/drivers/cli/types.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrStatus;

namespace cli {

/// The first diagnostic record of a handle, as a client's diagnostic call gave it.
struct Diagnostic {
  /// What the diagnostic call answered: success (with info) when it gave a record, no data
  /// when there was none, anything else when it failed.
  SQLRETURN answer = kError;
  String sqlState;
  String message;
  std::int32_t nativeError = 0;
};

/// Reads the first diagnostic record of the handle that a call was made on.
using DiagnosticReader = std::function<Diagnostic()>;

/// Records the answer of a call in a status: success and still executing give 10, success with
/// info 11 and an error 13, both with the first diagnostic record, no data 12; a call that
/// needs data leaves the status alone; any other answer (an invalid handle) gives 13 with the
/// standard texts. The record is read only for 11 and 13.
void SetStatus(KyrStatus& status, SQLRETURN rc, const DiagnosticReader& firstRecord,
               const String& context);

/// SQLGetDiagRec as a client library offers it.
using GetDiagRecCall = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*,
                                     SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);

/// The first diagnostic record of a handle of `handleType` through `getDiagRec`, its message
/// read into a buffer of `messageSize` bytes, which cuts a longer one. Without the call, the
/// answer is an error.
Diagnostic FirstDiagRecord(GetDiagRecCall getDiagRec, SQLSMALLINT handleType, SQLHANDLE handle,
                           std::size_t messageSize);

/// The text of a buffer that a client filled, up to its first NUL byte and at most `size`
/// bytes.
String BufferText(const SQLCHAR* buffer, std::size_t size);

}  // namespace cli
}  // namespace kyr
