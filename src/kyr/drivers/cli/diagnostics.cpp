#include "kyr/drivers/cli/diagnostics.h"

#include <cstring>

#include "kyr/engine/status.h"

namespace kyr::cli {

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

String BufferText(const SQLCHAR* buffer, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(buffer);
  const void* end = std::memchr(text, 0, size);
  return String(text, end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : size);
}

}  // namespace kyr::cli
