#pragma once

#include "kyr/drivers/jdbc/java/lang.h"

namespace kyr {

/// java.math.BigDecimal.
class java_math_BigDecimal : public java_lang_Number {
  KYR_JAVA_HANDLE(java_math_BigDecimal, java_lang_Number)
  double doubleValue() const;
};

}  // namespace kyr
