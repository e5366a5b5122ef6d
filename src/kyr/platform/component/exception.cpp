#include "kyr/platform/component/exception.h"

#include <utility>

#include "kyr/platform/text/encoding.h"

namespace kyr {

Exception::Exception(wum::OUString message, XInterfaceRef context)
    : message_(std::move(message)),
      context_(std::move(context)),
      utf8_(OUStringToString(message_, TextEncoding::System)) {}

CannotConvertException::CannotConvertException(wum::OUString message, XInterfaceRef context,
                                               TypeClass sourceTypeClass, FailReason reason,
                                               std::int32_t argumentIndex)
    : Exception(std::move(message), std::move(context)),
      sourceTypeClass_(sourceTypeClass),
      reason_(reason),
      argumentIndex_(argumentIndex) {}

IllegalArgumentException::IllegalArgumentException(wum::OUString message, XInterfaceRef context,
                                                   std::int16_t argumentPosition)
    : Exception(std::move(message), std::move(context)), argumentPosition_(argumentPosition) {}

DatabaseException::DatabaseException(wum::OUString message, XInterfaceRef context,
                                     wum::OUString sqlState, std::int32_t errorCode)
    : Exception(std::move(message), std::move(context)),
      sqlState_(std::move(sqlState)),
      errorCode_(errorCode) {}

}  // namespace kyr
