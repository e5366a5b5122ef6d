/*
 * Checks that the two precision conversions undo each other and that the field length equals the
 * characters needed by the widest negative number.
 */
#include "kyr/platform/number/dbase_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "kyr/platform/number/ferro_math.h"

namespace kyr {
namespace {

TEST(DbaseConverter, GivesFieldsThatHoldEveryNumberOfThePrecision) {
  for (std::uint32_t precision = 1; precision <= 15; ++precision) {
    for (std::uint16_t scale = 0; scale < precision; ++scale) {
      // Precision 5 and scale 2 have -999.99 as their widest value, so the length is 7: five
      // digits, the sign and the point.
      const std::uint32_t length = QwDbaseConverter::ConvertPrecisionToDbase(precision, scale);
      // The widest value of the precision, negative, as the dBase driver writes it (doubles
      // hold 15 digits exactly).
      const double widest = -(std::pow(10.0, precision) - 1) / std::pow(10.0, scale);
      const String text = FerroMath::DoubleToString(widest, DoubleFormat::Fixed, scale);
      EXPECT_EQ(text.size(), length) << precision << "," << scale << ": " << text;
      EXPECT_EQ(QwDbaseConverter::ConvertPrecisionToOdbc(length, scale), precision)
          << precision << "," << scale;
    }
  }
}

TEST(DbaseConverter, ReadsBackEveryLengthItWrites) {
  for (std::uint32_t length = 0; length <= 255; ++length) {
    for (std::uint16_t decimals = 0; decimals <= 15; ++decimals) {
      const std::uint32_t precision = QwDbaseConverter::ConvertPrecisionToOdbc(length, decimals);
      // Precision 0 means that no digit fits beside the sign and, with decimals, the point, so
      // there is nothing to convert back.
      if (precision == 0) {
        EXPECT_LE(length, decimals > 0 ? 2u : 1u) << length << "," << decimals;
        continue;
      }
      EXPECT_EQ(QwDbaseConverter::ConvertPrecisionToDbase(precision, decimals), length)
          << length << "," << decimals;
    }
  }
  // Adding 2 would wrap around to 1, so the result stays at the largest value.
  EXPECT_EQ(QwDbaseConverter::ConvertPrecisionToDbase(0xFFFFFFFF, 2), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kyr
