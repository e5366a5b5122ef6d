/*
 * Checks how FerroMath writes doubles as text and reads them back, with printf and strtod as
 * independent references. A fixed series of doubles passes through all three formats, and tables
 * cover separators, malformed text and the limits of the range. The two shared helpers run once in
 * the locale the process starts with and once under DecimalCommaLocale, which changes the locale
 * of the whole process until it goes out of scope.
 */
#include "kyr/platform/number/ferro_math.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "comma_locale.h"

namespace kyr {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// What printf writes in the locale in force.
std::string Printf(const char* conversion, int decimals, double value) {
  // The longest text here has a sign, 309 digits, a point and 40 decimals, 351 characters in all,
  // so nothing is cut off.
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, conversion, decimals, value);
  return buffer;
}

// What strtod reads in the C locale, whatever the process's locale.
double StrtodInC(const std::string& text) {
  // Made once and kept for the life of the process. Because strtod_l takes it as an argument, the
  // locale in force is neither used nor changed.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text.c_str(), nullptr, c);
}

// Finite doubles of every magnitude, from a fixed sequence of bit patterns.
std::vector<double> SampleDoubles(std::size_t count) {
  // Both zeros, a subnormal number, values near a rounding tie such as 9.995 and very large ones
  // come first, as random bits would seldom hit them.
  std::vector<double> values = {0.0,    -0.0,   1.0,    0.1,   2.5,
                                -2.675, 1e-320, 1e-308, 1e308, 123456789012345678.0,
                                0.5e-6, 9.995,  1e21};
  std::uint64_t state = 42;
  while (values.size() < count) {
    // The product wraps around modulo 2 to the power 64, which is well defined for unsigned
    // integers.
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double value = std::bit_cast<double>(state);
    // A pattern whose exponent bits are all set is an infinity or a NaN. About one in 2048 is
    // dropped this way, and the loop runs on until the count is reached.
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

void ExpectAgreesWithPrintf(char decimalSep) {
  struct Format {
    DoubleFormat format;
    const char* conversion;
  };
  const Format formats[] = {{DoubleFormat::Fixed, "%.*f"},
                            {DoubleFormat::Exponent, "%.*E"},
                            {DoubleFormat::General, "%.*G"}};
  for (const double value : SampleDoubles(300)) {
    for (const Format& f : formats) {
      // The general format counts significant digits and takes 0 as 1. With 40 decimals the digits
      // go far beyond the precision of a double and must match its exact value.
      for (const int decimals : {0, 1, 2, 4, 17, 40}) {
        ASSERT_EQ(FerroMath::DoubleToString(value, f.format, decimals, decimalSep),
                  Printf(f.conversion, decimals, value))
            << value << " " << f.conversion << " " << decimals;
      }
    }
  }
}

TEST(FerroMath, WritesAsPrintfDoesInTheCLocale) { ExpectAgreesWithPrintf('.'); }

TEST(FerroMath, WritesAsPrintfDoesInADecimalCommaLocale) {
  const test::DecimalCommaLocale german;
  ASSERT_TRUE(german.Active()) << "localedef could not build de_DE.UTF-8";
  ExpectAgreesWithPrintf(',');
  // The separator is the one given, never the locale's.
  EXPECT_EQ(FerroMath::DoubleToString(1.5, DoubleFormat::Fixed, 2), "1.50");
  EXPECT_EQ(FerroMath::StringToDouble("1.5", ',', '.'), 1.5);
}

void ExpectDoublesSurviveText() {
  for (const double value : SampleDoubles(100000)) {
    for (const DoubleFormat format :
         {DoubleFormat::General, DoubleFormat::Exponent, DoubleFormat::Fixed}) {
      const String text = FerroMath::DoubleToString(value, format, FerroMath::kRoundTrip);
      // Starts as a failure, so a status that is never written cannot pass for Ok.
      ParseStatus status = ParseStatus::NotANumber;
      const double back = FerroMath::StringToDouble(text, ',', '.', &status);
      // The bits are compared because -0.0 equals 0.0, and a lost sign would go unnoticed.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
      ASSERT_EQ(status, ParseStatus::Ok) << text;
      // A second reader keeps mistakes in writing and reading from cancelling each other out.
      ASSERT_EQ(StrtodInC(text), value) << text;
    }
    // Seventeen significant digits are enough to tell any two doubles apart.
    const String comma = FerroMath::DoubleToString(value, DoubleFormat::General, 17, ',');
    ASSERT_EQ(FerroMath::StringToDouble(comma, '.', ','), value) << comma;
  }
}

TEST(FerroMath, DoublesSurviveTextAndBack) { ExpectDoublesSurviveText(); }

TEST(FerroMath, DoublesSurviveTextAndBackInADecimalCommaLocale) {
  const test::DecimalCommaLocale german;
  // Without the locale this would merely repeat the test before it and pass.
  ASSERT_TRUE(german.Active()) << "localedef could not build de_DE.UTF-8";
  ExpectDoublesSurviveText();
}

TEST(FerroMath, ErasesTrailingZerosWhenAsked) {
  struct Case {
    double value;
    DoubleFormat format;
    int decimals;
    const char* text;
  };
  // Zeros are erased only after the separator, which goes too when nothing is left behind it:
  // 2,000 becomes 2, while 100 stays. In the exponent format the exponent is kept, so 1,500000E+00
  // becomes 1,5E+00.
  const Case cases[] = {
      {1.5, DoubleFormat::Fixed, 4, "1,5"},     {2.0, DoubleFormat::Fixed, 3, "2"},
      {100.0, DoubleFormat::Fixed, 0, "100"},   {1.5, DoubleFormat::Exponent, 6, "1,5E+00"},
      {-0.25, DoubleFormat::Fixed, 2, "-0,25"}, {1e22, DoubleFormat::General, 3, "1E+22"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FerroMath::DoubleToString(c.value, c.format, c.decimals, ',', true), c.text);
  EXPECT_EQ(FerroMath::DoubleToString(kInf, DoubleFormat::Fixed, 2), "inf");
  EXPECT_EQ(FerroMath::DoubleToString(-kInf, DoubleFormat::Fixed, 2), "-inf");
  EXPECT_EQ(FerroMath::DoubleToString(-std::nan(""), DoubleFormat::Fixed, 2), "nan");
  // A value outside the enumeration is written as the general format would write it.
  EXPECT_EQ(FerroMath::DoubleToString(1.0, static_cast<DoubleFormat>('x'), 3), "1");
  // Decimals are limited to 1000, which with the 0 and the point makes 1002 characters.
  EXPECT_EQ(FerroMath::DoubleToString(0.5, DoubleFormat::Fixed, 5000).size(), 1002u);
}

TEST(FerroMath, ReadsTextWithTheSeparatorsGiven) {
  struct Case {
    const char* text;
    char thousandSep, decimalSep;
    double value;
    ParseStatus status;
  };
  using enum ParseStatus;
  // A thousands separator counts only between digits and before the decimal separator, 0 means
  // that there is none, and the decimal meaning wins when both are the same character. Reading
  // stops at the first character that does not fit and keeps the value so far, so 3e+x gives 3
  // with TrailingText.
  const Case cases[] = {
      {"1,234,567.89", ',', '.', 1234567.89, Ok},
      {"1.234,5", '.', ',', 1234.5, Ok},
      {"  -12.5e3 ", ',', '.', -12500.0, Ok},
      {"+.5", ',', '.', 0.5, Ok},
      {"7.", ',', '.', 7.0, Ok},
      {"1,5", 0, '.', 1.0, TrailingText},
      {"1,5", ',', ',', 1.5, Ok},
      {",5", ',', '.', 0.0, NotANumber},
      {"12,", ',', '.', 12.0, TrailingText},
      {"1.5.6", ',', '.', 1.5, TrailingText},
      {"1.2,345", ',', '.', 1.2, TrailingText},
      {"12abc", ',', '.', 12.0, TrailingText},
      {"3e", ',', '.', 3.0, TrailingText},
      {"3e+x", ',', '.', 3.0, TrailingText},
      {"", ',', '.', 0.0, NotANumber},
      {" - 1", ',', '.', 0.0, NotANumber},
      {"abc", ',', '.', 0.0, NotANumber},
      {"1e400", ',', '.', kInf, OutOfRange},
      {"-1e400", ',', '.', -kInf, OutOfRange},
      {"0.000001e-999999999999", ',', '.', 0.0, OutOfRange},
      {"123456789e-400", ',', '.', 0.0, OutOfRange},
      {"0e999999999", ',', '.', 0.0, Ok},
      {"1e-320", ',', '.', 1e-320, Ok},
      {"Infinity", ',', '.', kInf, Ok},
      {"-inf", ',', '.', -kInf, Ok},
      {"0x10", ',', '.', 0.0, TrailingText},
  };
  // The value decides about the range, not the size of the exponent: 0e999999999 is a plain zero
  // and 1e-320 a subnormal number, both Ok, while 1e400 becomes infinity and 123456789e-400 zero,
  // both OutOfRange.
  for (const Case& c : cases) {
    ParseStatus status = Ok;
    EXPECT_EQ(FerroMath::StringToDouble(c.text, c.thousandSep, c.decimalSep, &status), c.value)
        << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  EXPECT_TRUE(std::isnan(FerroMath::StringToDouble("NaN", ',', '.')));
  // A negative number too small to hold becomes -0.0, which a comparison with 0 would not show.
  EXPECT_TRUE(std::signbit(FerroMath::StringToDouble("-1e-999", ',', '.')));
  const std::string many(5000, '9');
  // So many nines lie closer to 1 than to the next double below it, while the same digits without
  // the point are far beyond the largest double.
  EXPECT_EQ(FerroMath::StringToDouble("0." + many, ',', '.'), 1.0);
  EXPECT_EQ(FerroMath::StringToDouble(many, ',', '.'), kInf);
}

}  // namespace
}  // namespace kyr
