#pragma once

#include "kyr/drivers/jdbc/java/lang.h"

namespace kyr {

/// java.math.BigDecimal.
#define KYR_JAVA_BIG_DECIMAL_METHODS(X, H) X(H, double, doubleValue, "()D", (), ())

class java_math_BigDecimal : public java_lang_Number {
  KYR_JAVA_HANDLE(java_math_BigDecimal, java_lang_Number)
  /// The exact decimal of `value`; an empty handle without a VM and for an infinity or NaN,
  /// which Java refuses.
  explicit java_math_BigDecimal(double value);
  KYR_JAVA_BIG_DECIMAL_METHODS(KYR_JAVA_DECLARE, java_math_BigDecimal)
};

}  // namespace kyr
