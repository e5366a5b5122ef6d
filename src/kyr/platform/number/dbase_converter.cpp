/*
 * Converts between field length and numeric precision by adding or removing the same overhead, 1
 * for the sign plus 1 for a point when there are decimals.
 */
#include "kyr/platform/number/dbase_converter.h"

#include <limits>

namespace kyr {
namespace {

constexpr std::uint32_t kSignPlace = 1;
constexpr std::uint32_t kPointPlace = 1;

std::uint32_t Overhead(std::uint16_t decimals) {
  return kSignPlace + (decimals > 0 ? kPointPlace : 0);
}

}  // namespace

std::uint32_t QwDbaseConverter::ConvertPrecisionToOdbc(std::uint32_t length,
                                                       std::uint16_t decimals) {
  return length > Overhead(decimals) ? length - Overhead(decimals) : 0;
}

std::uint32_t QwDbaseConverter::ConvertPrecisionToDbase(std::uint32_t precision,
                                                        std::uint16_t scale) {
  // The limit is tested by subtraction, since adding first could wrap round to a tiny length.
  constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();
  return precision > kLargest - Overhead(scale) ? kLargest : precision + Overhead(scale);
}

}  // namespace kyr
