#pragma once

#include <cstdint>
#include <string_view>

#include "kyr/platform/text/string.h"

namespace kyr {

/// How `FerroMath::DoubleToString` writes a number.
enum class DoubleFormat : char {
  Fixed = 'F',     ///< 1234.50: `decimals` digits behind the separator
  Exponent = 'E',  ///< 1.2345E+03: `decimals` digits behind the separator of the mantissa
  General = 'G',   ///< the shorter of the two for `decimals` significant digits, as printf's %G
};

/// What `FerroMath::StringToDouble` found.
enum class ParseStatus : std::uint8_t {
  Ok = 0,            ///< the whole text, blanks around it aside, is one number
  NotANumber = 1,    ///< the text does not begin with a number; the result is 0
  TrailingText = 2,  ///< a number followed by other characters; the result is that number
  OutOfRange = 3,    ///< too large (the result is an infinity) or too small (a zero) for a double
};

/// Conversions between doubles and texts that never consult the C locale: the separators are
/// those given, and results are the same in every process.
class FerroMath {
 public:
  /// Asks `DoubleToString` for the shortest text that reads back as the same double.
  static constexpr int kRoundTrip = -1;

  /// The value as text, rounded to nearest (ties to even) from its exact binary value, with
  /// `decimalSep` in place of the decimal point. `decimals` is kRoundTrip, or 0 to 1000; more are
  /// taken as 1000. With `eraseTrailingZeros` the zeros at the end of the fraction go, and the
  /// separator with them when nothing is left behind it. An infinity is "inf" or "-inf", a NaN
  /// "nan". A format that is none of `DoubleFormat` is taken as General.
  static String DoubleToString(double value, DoubleFormat format, int decimals,
                               char decimalSep = '.', bool eraseTrailingZeros = false);

  /// The number at the start of the text, after blanks: an optional sign, digits with
  /// `decimalSep` and an exponent (e or E, an optional sign, digits); or inf, infinity or nan in
  /// any case. A `thousandSep` between two digits before the decimal separator is skipped; 0
  /// stands for none. When both separators are the same character it is the decimal separator.
  static double StringToDouble(std::string_view text, char thousandSep, char decimalSep,
                               ParseStatus* status = nullptr);
};

}  // namespace kyr
