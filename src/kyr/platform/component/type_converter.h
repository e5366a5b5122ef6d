#pragma once

#include "kyr/platform/component/any.h"
#include "kyr/platform/component/interface.h"
#include "kyr/platform/component/reflection.h"

namespace kyr {

/// The name under which the service manager offers the runtime's type converter.
inline constexpr char16_t kTypeConverterServiceName[] = u"orvane.script.Converter";

/// Converts values between the simple kinds: character, boolean, the integers, the floating
/// numbers and strings.
///
/// The runtime's converter (`kTypeConverterServiceName`) converts only what fits:
/// - An integer converts when it lies in the target's range; to a float or double it becomes
///   the nearest one.
/// - A floating number converts to an integer truncated toward zero, when that lies in the
///   target's range; NaN and the infinities never do. A double converts to a float when it is
///   no larger than the largest float and does not vanish to zero.
/// - To a boolean, 0 is false and every other number (not NaN) true.
/// - A character comes from a text of exactly one unit or from a number from 0 to 65535; it
///   becomes a text of that one unit, or its code as a number.
/// - Texts are read and written without the locale: decimal digits with '.' and an optional
///   exponent, an optional sign, blanks around them ignored; "true" and "false", without
///   regard to case, read as booleans. Floating numbers are written in the shortest form that
///   reads back the same, booleans as "true" and "false".
class XTypeConverter : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XTypeConverter; }

  /// `value` as a new value of the type class `destination`. Throws
  /// `CannotConvertException` when the value does not fit, when a text does not read as the
  /// target, when `value` is void and when either kind is not simple.
  virtual XaqAny convertToSimpleType(const XaqAny& value, TypeClass destination) = 0;
};
using XTypeConverterRef = Reference<XTypeConverter>;

}  // namespace kyr
