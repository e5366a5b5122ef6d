#pragma once

#include <cstdint>

namespace kyr {

/// The width of a dBase number field ('N' or 'F') against the precision of an SQL number. The
/// field holds the digits, a place for the sign and, when there are decimals, the decimal point:
/// a precision of 10 with 2 decimals takes 12 bytes. The two conversions are each other's
/// inverse for every field length that `ConvertPrecisionToDbase` gives.
class QwDbaseConverter {
 public:
  /// The precision of a field of `length` bytes with `decimals` decimals: 0 for a field too
  /// short to hold a digit.
  static std::uint32_t ConvertPrecisionToOdbc(std::uint32_t length, std::uint16_t decimals);
  /// The field length for a precision and scale.
  static std::uint32_t ConvertPrecisionToDbase(std::uint32_t precision, std::uint16_t scale);
};

}  // namespace kyr
