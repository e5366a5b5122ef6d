/*
 * Checks the conversions of ODbVariant by running tables of source value, target and expected
 * outcome. Convert calls the conversion for a target and wraps the result as a value of that kind,
 * so one table can hold all targets; Refusal runs the same path and keeps only the reason of a
 * CannotConvertException. Separate tests cover what still works without the converter and the raw
 * bytes of each kind of value. Dates as numbers count days from 1900-01-01 as 0.
 */
#include "kyr/engine/type_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "kyr/engine/variant.h"
#include "values.h"

namespace kyr {
namespace {

using namespace test;

// The order is tied to the table in Name, which is indexed by these values. A new target needs an
// entry at the same place there and a case in Convert.
enum class To { Bool, Byte, Short, Long, Hyper, Float, Double, String, Date, Time, DateTime };

const char* Name(To target) {
  constexpr const char* kNames[] = {"toBOOL",  "toBYTE",  "toINT16",   "toINT32",
                                    "toINT64", "toFloat", "toDouble",  "toString",
                                    "toDate",  "toTime",  "toDateTime"};
  return kNames[static_cast<int>(target)];
}

/// The result of one conversion, as a value of the target's kind.
XaqAny Convert(const ODbVariant& value, To target) {
  // There is no default branch, so a compiler can warn about a target that was added without a
  // case.
  switch (target) {
    case To::Bool:
      return Bool(value.toBOOL());
    case To::Byte:
      return Byte(value.toBYTE());
    case To::Short:
      return Short(value.toINT16());
    case To::Long:
      return Long(value.toINT32());
    case To::Hyper:
      return Hyper(value.toINT64());
    case To::Float:
      return Float(value.toFloat());
    case To::Double:
      return Double(value.toDouble());
    case To::String:
      return Text(value.toString());
    case To::Date: {
      // The constructor of XaqAny takes an address and a type description, so the result needs a
      // variable of its own. The time and stamp cases do the same.
      const Date date = value.toDate();
      return XaqAny(&date, Date_getReflection());
    }
    case To::Time: {
      const Time time = value.toTime();
      return XaqAny(&time, Time_getReflection());
    }
    case To::DateTime: {
      const DateTime stamp = value.toDateTime();
      return XaqAny(&stamp, DateTime_getReflection());
    }
  }
  // Reached only for a value outside the enumeration.
  return XaqAny();
}

/// The reason of the refusal, or none when the conversion succeeds.
std::optional<FailReason> Refusal(const ODbVariant& value, To target) {
  try {
    // The result is dropped, since only the exception matters here.
    Convert(value, target);
  } catch (const CannotConvertException& refused) {
    // Each refusal must also name the type of the source value, so this is checked along the way
    // for all cases.
    EXPECT_EQ(refused.getSourceTypeClass(), value.getValue().getTypeClass());
    return refused.getReason();
  }
  // An empty result equals no reason, so a conversion that wrongly succeeds fails the caller's
  // comparison.
  return std::nullopt;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int32_t kLongMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kHyperMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kHyperMin = std::numeric_limits<std::int64_t>::min();
// 2 to the 31st and 2 to the 63rd are the first values above the signed 32-bit and 64-bit ranges.
// Both are exact as doubles, and their negatives are the lowest values still in range.
const double kTwoTo31 = std::ldexp(1.0, 31);
const double kTwoTo63 = std::ldexp(1.0, 63);

struct Case {
  XaqAny value;
  To target;
  XaqAny expected;
};

// Covers what succeeds, including conversions that lose information on purpose: narrowing,
// truncation and rounding to fewer digits.
TEST(ODbTypeConversion, ConvertsNumbersTextsAndDates) {
  const ConverterScope converter;
  // Narrowing keeps the low bits: 70000 - 65536 = 4464, and 300.5 becomes 300 and then 300 - 256 =
  // 44. Rounding shows where the mantissa ends: 16777217 is 2 to the 24th plus 1 and becomes
  // 16777216 as a float. NaN is true because it differs from 0. A text holding only a time
  // converts to the date 1900-01-01, day 0, whereas a time value converted to a stamp gets date 0.
  // Day -693961 is the first of January of year 0.
  const Case cases[] = {
      // Integers narrow to their low bits.
      {Char(u'\xFFFF'), To::Long, Long(65535)},
      {Char(u'\xFFFF'), To::Short, Short(-1)},
      {Long(70000), To::Short, Short(4464)},
      {Short(-1), To::Byte, Byte(255)},
      {Hyper(0x100000005), To::Long, Long(5)},
      {Hyper(-1), To::Byte, Byte(255)},
      {Byte(200), To::Short, Short(200)},
      // Every number but 0 is true.
      {Long(256), To::Bool, Bool(true)},
      {Short(-32768), To::Bool, Bool(true)},
      {Hyper(std::int64_t{1} << 40), To::Bool, Bool(true)},
      {Long(0), To::Bool, Bool(false)},
      {Double(0.0), To::Bool, Bool(false)},
      {Double(-0.0), To::Bool, Bool(false)},
      {Double(0.5), To::Bool, Bool(true)},
      {Double(kNaN), To::Bool, Bool(true)},
      // Floating numbers truncate toward zero.
      {Double(-2.5), To::Long, Long(-2)},
      {Double(3.9), To::Long, Long(3)},
      {Float(-3.9f), To::Long, Long(-3)},
      {Double(300.5), To::Byte, Byte(44)},
      {Double(-kTwoTo31), To::Long, Long(kLongMin)},
      {Double(-kTwoTo63), To::Hyper, Hyper(kHyperMin)},
      // 64-bit integers are exact, directly and through texts.
      {Long(5), To::Hyper, Hyper(5)},
      {Hyper(kHyperMax), To::Hyper, Hyper(kHyperMax)},
      {Hyper(kHyperMax), To::String, Text(u"9223372036854775807")},
      {Hyper(kHyperMin), To::String, Text(u"-9223372036854775808")},
      {Text(u"9223372036854775807"), To::Hyper, Hyper(kHyperMax)},
      {Text(u"-9223372036854775808"), To::Hyper, Hyper(kHyperMin)},
      {Hyper((std::int64_t{1} << 53) + 1), To::Double, Double(std::ldexp(1.0, 53))},
      // Widening and rounding to single precision.
      {Long(16777217), To::Float, Float(16777216.0f)},
      {Double(0.1), To::Float, Float(0.1f)},
      {Float(0.1f), To::Double, Double(static_cast<double>(0.1f))},
      {Char(u'A'), To::Double, Double(65)},
      // Texts through the converter, or as dates.
      {Text(u"42"), To::Long, Long(42)},
      {Text(u"true"), To::Bool, Bool(true)},
      // The truths that drivers give as one digit read like the other number texts.
      {Text(u"1"), To::Bool, Bool(true)},
      {Text(u"0"), To::Bool, Bool(false)},
      {Text(u" 0"), To::Bool, Bool(false)},
      {Text(u"2"), To::Bool, Bool(true)},
      {Bool(false), To::Bool, Bool(false)},
      {Bool(true), To::Double, Double(1)},
      {Long(-7), To::Double, Double(-7)},
      {Text(u"12.5"), To::Double, Double(12.5)},
      {Text(u"2000-01-01"), To::Double, Double(36524)},
      {Text(u"1900-01-01 12:00:00"), To::Double, Double(0.5)},
      {Text(u"1899-12-31"), To::Double, Double(-1)},
      {Text(u"2000-05-08 12:30:15"), To::DateTime, DateTimeOf(20000508, 12301500)},
      {Text(u"2000-05-08"), To::Time, TimeOf(0)},
      {Text(u"10:00:00"), To::Date, DateOf(1900, 1, 1)},
      {Long(-7), To::String, Text(u"-7")},
      {Double(2.5), To::String, Text(u"2.5")},
      {Text(u"O'Neil"), To::String, Text(u"O'Neil")},
      // Date numbers and calendar values.
      {Double(36524.7), To::Date, DateOf(2000, 1, 1)},
      // The first and the last day a date holds.
      {Double(2958463.5), To::Date, DateOf(9999, 12, 31)},
      {Double(-693961.0), To::Date, DateOf(0, 1, 1)},
      {Double(-0.25), To::Date, DateOf(1899, 12, 31)},
      {Double(-0.25), To::DateTime, DateTimeOf(18991231, 18000000)},
      {Double(0.75), To::Time, TimeOf(18000000)},
      {DateOf(1899, 12, 31), To::Double, Double(-1)},
      {TimeOf(6000000), To::Double, Double(0.25)},
      {DateTimeOf(20000101, 12000000), To::Double, Double(36524.5)},
      {DateOf(2000, 5, 8), To::DateTime, DateTimeOf(20000508, 0)},
      {TimeOf(12301550), To::DateTime, DateTimeOf(0, 12301550)},
      {DateTimeOf(20000508, 12301550), To::Date, DateOf(2000, 5, 8)},
      {DateTimeOf(20000508, 12301550), To::Time, TimeOf(12301550)},
      {DateOf(2000, 5, 8), To::String, Text(u"2000-05-08")},
      {TimeOf(-5300000), To::String, Text(u"05:30:00")},
      {DateTimeOf(20000508, 12301550), To::String, Text(u"2000-05-08 12:30:15")},
  };
  for (const Case& c : cases) {
    const ODbVariant value(c.value);
    // An unexpected refusal is caught for each case, so the message names the case and the
    // remaining ones still run.
    try {
      const XaqAny result = Convert(value, c.target);
      // The case number is the index in the table, computed from the address of the element.
      EXPECT_TRUE(result == c.expected) << Name(c.target) << " of case " << (&c - cases);
    } catch (const CannotConvertException& refused) {
      ADD_FAILURE() << Name(c.target) << " of case " << (&c - cases)
                    << " refused: " << refused.what();
    }
  }
}

// Covers the limits of the conversions and the reason given for each refusal, which tells a value
// out of range from a type that is not supported and from an unreadable text.
TEST(ODbTypeConversion, RefusesWhatItCannotConvert) {
  const ConverterScope converter;
  struct Refused {
    XaqAny value;
    To target;
    FailReason reason;
  };
  using enum FailReason;
  // 2147483648 is refused as a Long, while its negative is accepted above. Only a Double counts as
  // a date number: the same day 36524 is refused as a Float or a Long. The days 2958464 and
  // -693962 lie one past each end of the range that dates cover. An unreadable text gives
  // InvalidText when a number is wanted, but TypeNotSupported when a date is wanted.
  const Refused cases[] = {
      {XaqAny(), To::String, TypeNotSupported},
      {XaqAny(), To::Bool, TypeNotSupported},
      {Double(kNaN), To::Long, OutOfRange},
      {Double(kNaN), To::Byte, OutOfRange},
      {Float(static_cast<float>(kInfinity)), To::Short, OutOfRange},
      {Double(kTwoTo31), To::Long, OutOfRange},
      {Double(1e10), To::Short, OutOfRange},
      {Double(kTwoTo63), To::Hyper, OutOfRange},
      {Double(1e300), To::Float, OutOfRange},
      {Double(kNaN), To::Date, OutOfRange},
      {Double(1e12), To::DateTime, OutOfRange},
      // A day beyond the years 0 to 9999 is no date, not the nearest one.
      {Double(2958464.0), To::Date, OutOfRange},
      {Double(3e6), To::DateTime, OutOfRange},
      {Double(-693962.0), To::Date, OutOfRange},
      {Float(36524.0f), To::Date, TypeNotSupported},
      {Long(36524), To::Date, TypeNotSupported},
      {DateOf(2000, 1, 1), To::Time, TypeNotSupported},
      {TimeOf(0), To::Date, TypeNotSupported},
      {DateOf(2000, 1, 1), To::Long, TypeNotSupported},
      {Text(u"no date"), To::Date, TypeNotSupported},
      {Text(u"2000-13-45"), To::DateTime, TypeNotSupported},
      {Text(u"12,5"), To::Double, InvalidText},
      {Bytes({1}), To::String, TypeNotSupported},
      {PointOf(1, 2), To::Double, TypeNotSupported},
      {PointOf(1, 2), To::String, TypeNotSupported},
  };
  for (const Refused& c : cases) {
    // The reason is optional, so a conversion that succeeds shows up as a mismatch instead of an
    // exception.
    const std::optional<FailReason> reason = Refusal(ODbVariant(c.value), c.target);
    EXPECT_EQ(reason, c.reason) << Name(c.target) << " of case " << (&c - cases);
  }
}

TEST(ODbTypeConversion, TextsAndNumberTextsNeedTheConverter) {
  const ConverterScope noConverter(false);
  // The text is a valid date and toDate reads it without the converter, yet the numeric targets
  // refuse it, because they need the converter for texts.
  for (const To target : {To::Double, To::Long, To::Bool, To::Hyper})
    EXPECT_EQ(Refusal(ODbVariant(Text(u"2000-01-01")), target), FailReason::NoConverter)
        << Name(target);
  EXPECT_EQ(Refusal(ODbVariant(Long(5)), To::String), FailReason::NoConverter);
  // Single digits are no exception: even 0 and 1 are not read as truth values without the
  // converter.
  for (const char16_t* digit : {u"0", u"1"})
    EXPECT_EQ(Refusal(ODbVariant(Text(digit)), To::Bool), FailReason::NoConverter);
  // What needs no converter still works.
  EXPECT_EQ(ODbVariant(Text(u"2000-01-01")).toDate(), Date(1, 1, 2000));
  // Conversions between integers are plain arithmetic and do not involve the converter.
  EXPECT_EQ(ODbVariant(Long(5)).toINT64(), 5);
  EXPECT_EQ(ODbVariant(Hyper(-5)).toINT32(), -5);
}

TEST(ODbTypeConversion, BytesAreTheValuesInHostOrder) {
  const ConverterScope converter;
  // Copies the memory of the number, so the expected bytes follow the byte order of the machine
  // running the test, whichever it is.
  const auto bytesOf = [](const auto& number) {
    std::vector<std::uint8_t> bytes(sizeof number);
    std::memcpy(bytes.data(), &number, sizeof number);
    return bytes;
  };
  const auto bytes = [](const XaqAny& value) {
    // The sequence gets a name so that begin and end come from the same object and it outlives the
    // copy.
    const ByteSequence sequence = ODbVariant(value).toBytes();
    return std::vector<std::uint8_t>(sequence.begin(), sequence.end());
  };
  // The added 0x0102 makes the low bytes differ, so swapped or missing bytes are noticed.
  EXPECT_EQ(bytes(Hyper(kHyperMin + 0x0102)), bytesOf(kHyperMin + 0x0102));
  EXPECT_EQ(bytes(Long(-2)), bytesOf(std::int32_t{-2}));
  EXPECT_EQ(bytes(Short(0x1234)), bytesOf(std::int16_t{0x1234}));
  EXPECT_EQ(bytes(Double(2.5)), bytesOf(2.5));
  EXPECT_EQ(bytes(Float(2.5f)), bytesOf(2.5f));
  // A truth value takes one byte.
  EXPECT_EQ(bytes(Bool(true)), std::vector<std::uint8_t>{1});
  // Texts give their UTF-16 units, two bytes each and without a terminator, so "ab" is four bytes
  // long.
  const auto unitsOf = [](const std::u16string& text) {
    std::vector<std::uint8_t> units(2 * text.size());
    std::memcpy(units.data(), text.data(), units.size());
    return units;
  };
  EXPECT_EQ(bytes(Text(u"ab")), unitsOf(u"ab"));
  // A date has no binary form of its own here. It is converted to its text first, which makes 20
  // bytes for ten characters.
  EXPECT_EQ(bytes(DateOf(2000, 5, 8)), unitsOf(u"2000-05-08"));
  EXPECT_EQ(bytes(Bytes({9, 8, 7})), (std::vector<std::uint8_t>{9, 8, 7}));
  EXPECT_TRUE(bytes(Bytes({})).empty());
  // An empty value gives no bytes and no exception, unlike toString, which refuses it.
  EXPECT_TRUE(bytes(XaqAny()).empty());
  // A structure that is neither a date nor a time has no bytes to give and is refused.
  EXPECT_THROW(ODbVariant(PointOf(0, 0)).toBytes(), CannotConvertException);
}

}  // namespace
}  // namespace kyr
