// Numbers in the fields of text tables: short decimals take a quicker way than the others, and
// both must read as the C library reads the text, and refuse what is not one number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "kyr/file/field_number.h"

namespace kyr::test {
namespace {

// The C library is the judge here, so no expected number is written by hand. The texts lie on both
// sides of 15 digits and include 9007199254740993, which is 2 to the power of 53 plus 1 and has no
// double of its own, so rounding must agree as well.
TEST(FieldNumber, ReadsAsTheCLibraryReads) {
  for (const char* text : {"0",
                           "-0",
                           "-0.00",
                           "7",
                           "+7",
                           "12.50",
                           "-12.50",
                           ".5",
                           "-.5",
                           "1.",
                           "0.1",
                           "0.3",
                           "2.675",
                           "4.35",
                           "1.005",
                           "123456.785",
                           "999999999999999",
                           "99999999999.9999",
                           "0.000000000000001",
                           "1234567890123456",
                           "12345678901234.567",
                           "9007199254740993",
                           "00000000012.34",
                           "0.1000000000000001",
                           "1e3",
                           "-2.5E-3",
                           "1.2.3",
                           "1-",
                           "-",
                           ".",
                           "--1",
                           "+-1",
                           "-.",
                           "nan",
                           "inf",
                           "0x10"}) {
    char* end = nullptr;
    const double expected = std::strtod(text, &end);
    // A text counts as a number if strtod used it up to the end: for 1.2.3 it stops at the second
    // point. strtod also takes nan, inf and hexadecimal, which a field must refuse, so these are
    // excluded separately.
    const bool whole = end != text && *end == '\0' && std::isfinite(expected) &&
                       std::string(text).find('x') == std::string::npos;
    const std::optional<double> read = ParseFieldNumber(text);
    ASSERT_EQ(read.has_value(), whole) << text;
    if (!read) continue;
    // Compared without tolerance, because a quick way that is off by the last bit would be a
    // mistake.
    EXPECT_EQ(*read, expected) << text;
    // Needed besides the comparison above, since -0.0 equals 0.0 there.
    EXPECT_EQ(std::signbit(*read), std::signbit(expected)) << text;
  }
}

// Blanks are dropped at the ends but not inside, so 1 2 is refused rather than read as 12. A field
// of nothing but blanks has no number, which differs from 0.
TEST(FieldNumber, TakesBlanksAroundAndCommasBetweenGroups) {
  struct Case {
    const char* text;
    std::optional<double> number;
  };
  for (const Case& c : {Case{" 12.5\t", 12.5},
                        {"1,234.5", 1234.5},
                        {"-1,000", -1000.0},
                        {"1 2", std::nullopt},
                        {"", std::nullopt},
                        {"   ", std::nullopt}})
    EXPECT_EQ(ParseFieldNumber(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace kyr::test
