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
/// The runtime's converter (`kTypeConverterServiceName`) converts only what fits: a number
/// converts when its value lies in the target's range, a floating number to an integer
/// truncated toward zero; an integer becomes the nearest float or double. To a boolean, 0 is
/// false and every other number true; texts read "true" and "false" without regard to case.
/// Texts are read and written without the locale: decimal digits with '.' and an optional
/// exponent, blanks around them ignored; floating numbers are written in the shortest form
/// that reads back the same, booleans as "true" and "false". A character is a text of
/// exactly one unit, or a number from 0 to 65535.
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
