#include "kyr/drivers/cli/diagnostics.h"

#include <cstring>
#include <vector>

#include "kyr/engine/status.h"

namespace kyr::cli {
namespace {

/// An SQLSTATE of five characters and its NUL.
constexpr std::size_t kStateSize = 6;

}  // namespace

void SetStatus(KyrStatus& status, SQLRETURN rc, const DiagnosticReader& firstRecord,
               const String& context) {
  switch (rc) {
    case kSuccess:
    case kStillExecuting:
      status.Set(KyrStatusCode::Success);
      return;
    case kNeedData:
      return;
    case kNoData:
      status.Set(KyrStatusCode::NoData);
      return;
    case kSuccessWithInfo:
    case kError: {
      const KyrStatusCode code =
          rc == kError ? KyrStatusCode::Error : KyrStatusCode::SuccessWithInfo;
      const Diagnostic record = firstRecord ? firstRecord() : Diagnostic{};
      if (Succeeded(record.answer)) {
        status.Set(code, record.sqlState, record.message, record.nativeError, context);
      } else if (record.answer == kNoData) {
        status.Set(code, record.sqlState, {}, 0, context);
      } else {
        status.Set(code);
      }
      return;
    }
    default:
      status.Set(KyrStatusCode::Error);
      return;
  }
}

Diagnostic FirstDiagRecord(GetDiagRecCall getDiagRec, SQLSMALLINT handleType, SQLHANDLE handle,
                           std::size_t messageSize) {
  SQLCHAR state[kStateSize] = {};
  SQLINTEGER native = 0;
  std::vector<SQLCHAR> message(messageSize);
  SQLSMALLINT length = 0;
  Diagnostic record;
  record.answer = getDiagRec ? getDiagRec(handleType, handle, 1, state, &native, message.data(),
                                          static_cast<SQLSMALLINT>(messageSize - 1), &length)
                             : SQLRETURN{kError};
  record.sqlState = BufferText(state, sizeof state);
  record.message = BufferText(message.data(), message.size());
  record.nativeError = native;
  return record;
}

String BufferText(const SQLCHAR* buffer, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(buffer);
  const void* end = std::memchr(text, 0, size);
  return String(text, end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : size);
}

}  // namespace kyr::cli
