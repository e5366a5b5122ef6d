/*
 * Checks the conversions between simple values: what converts, to which exact result, and which
 * reason is given when a conversion is refused. Short helpers wrap C++ values as XaqAny, tables of
 * cases run them through the converter service, and Show makes the values readable in failure
 * messages. CheckLimits then tries the borders of each integer type from integers, doubles and
 * texts. The last tests send doubles through text and back, and offer a value whose reflection
 * only claims to be an integer.
 */
#include "kyr/platform/component/type_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/sequence.h"
#include "kyr/platform/component/service_manager.h"
#include "kyr/platform/text/encoding.h"
#include "kyr/platform/time/date_time.h"

namespace kyr {
namespace {

XTypeConverterRef Converter() {
  XTypeConverterRef converter = XTypeConverterRef::query(
      xaq::getProcessServiceManager()->createInstance(kTypeConverterServiceName));
  // An EXPECT and not an ASSERT, since a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_TRUE(converter.is());
  return converter;
}

// These helpers pass the address of their own parameter, which is gone when they return, so the
// value has to hold its own copy by then.
XaqAny Char(char16_t v) { return XaqAny(&v, Char_getReflection()); }
XaqAny Bool(bool v) { return XaqAny(&v, BOOL_getReflection()); }
XaqAny Byte(std::uint8_t v) { return XaqAny(&v, BYTE_getReflection()); }
XaqAny Int16(std::int16_t v) { return XaqAny(&v, INT16_getReflection()); }
XaqAny Int32(std::int32_t v) { return XaqAny(&v, INT32_getReflection()); }
XaqAny Int64(std::int64_t v) { return XaqAny(&v, INT64_getReflection()); }
XaqAny Float(float v) { return XaqAny(&v, Float_getReflection()); }
XaqAny Double(double v) { return XaqAny(&v, Double_getReflection()); }
XaqAny Text(const char16_t* v) {
  const wum::OUString text(v);
  return XaqAny(&text, OUString_getReflection());
}

/// The number as a decimal text after `before`.
XaqAny Decimal(std::int64_t number, const char16_t* before = u"") {
  const std::string digits = std::to_string(number);
  // Each char is widened on its own, which is enough for the digits and the minus sign of
  // to_string.
  const wum::OUString text = before + wum::OUString(digits.begin(), digits.end());
  return XaqAny(&text, OUString_getReflection());
}

/// The value as a readable text for failure messages.
std::string Show(const XaqAny& value) {
  switch (value.getTypeClass()) {
    case TypeClass::String:
      return '"' + OUStringToString(value.getString(), TextEncoding::System) + '"';
    case TypeClass::Float:
      return std::to_string(value.getFloat()) + "f";
    case TypeClass::Double:
      return std::to_string(value.getDouble());
    case TypeClass::Void:
      return "void";
    default:
      // A getter of another type answers 0, so the sum is the one number held: a byte of 200 adds
      // only zeros and shows as 200.
      return "class " + std::to_string(static_cast<int>(value.getTypeClass())) + " " +
             std::to_string(value.getINT64() + value.getINT32() + value.getINT16() +
                            value.getBYTE() + value.getChar() + value.getBOOL());
  }
}

// 2^63, the first integer past INT64. A double holds it exactly, whereas the largest INT64 can
// only be rounded to it.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr auto kFloatMax = std::numeric_limits<float>::max();
constexpr auto kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kInfinity = std::numeric_limits<double>::infinity();

TEST(TypeConverter, ConvertsWhatFitsExactly) {
  struct Case {
    XaqAny value;
    TypeClass target;
    XaqAny expected;
  };
  // Number texts may have blanks around them, a plus sign, a fraction or an exponent, so "1e3"
  // gives 1000 and "2.5" gives 2 as an integer. From text to text nothing is trimmed. Numbers turn
  // into a short text, so the float 0.1 gives "0.1" and not the longer digits of the double
  // nearest to it.
  const Case cases[] = {
      {Int32(300), TypeClass::Int16, Int16(300)},
      {Int16(-1), TypeClass::Int64, Int64(-1)},
      {Byte(255), TypeClass::Int32, Int32(255)},
      {Int64(255), TypeClass::Byte, Byte(255)},
      {Int64(kInt32Min), TypeClass::Int32, Int32(kInt32Min)},
      {Int64(kInt64Max), TypeClass::Double, Double(kTwoTo63)},  // the nearest double
      {Int32(16777217), TypeClass::Float, Float(16777216.0f)},  // the nearest float
      {Double(3.9), TypeClass::Int32, Int32(3)},
      {Double(-3.9), TypeClass::Int32, Int32(-3)},
      {Double(-0.0), TypeClass::Int32, Int32(0)},
      {Double(2147483647.9), TypeClass::Int32, Int32(kInt32Max)},
      {Double(-2147483648.9), TypeClass::Int32, Int32(kInt32Min)},
      {Double(-kTwoTo63), TypeClass::Int64, Int64(kInt64Min)},
      {Double(kTwoTo63 - 1024), TypeClass::Int64, Int64(kInt64Max - 1023)},
      {Double(255.5), TypeClass::Byte, Byte(255)},
      {Double(kFloatMax), TypeClass::Float, Float(kFloatMax)},
      {Double(kInfinity), TypeClass::Float, Float(std::numeric_limits<float>::infinity())},
      {Float(0.5f), TypeClass::Double, Double(0.5)},
      {Double(0.0), TypeClass::Boolean, Bool(false)},
      {Double(-0.5), TypeClass::Boolean, Bool(true)},
      {Int32(65535), TypeClass::Char, Char(u'\xFFFF')},
      {Char(u'A'), TypeClass::Int64, Int64(65)},
      {Bool(true), TypeClass::Int64, Int64(1)},
      {Text(u"  42 "), TypeClass::Int32, Int32(42)},
      {Text(u"+7"), TypeClass::Int16, Int16(7)},
      {Text(u"-9223372036854775808"), TypeClass::Int64, Int64(kInt64Min)},
      {Text(u"9223372036854775807"), TypeClass::Int64, Int64(kInt64Max)},
      {Text(u"1e3"), TypeClass::Int32, Int32(1000)},
      {Text(u"2.5"), TypeClass::Int16, Int16(2)},
      {Text(u"255"), TypeClass::Byte, Byte(255)},
      {Text(u"12.5"), TypeClass::Double, Double(12.5)},
      {Text(u"-1.5E-3"), TypeClass::Double, Double(-0.0015)},
      {Text(u"0.1"), TypeClass::Float, Float(0.1f)},
      {Text(u"inf"), TypeClass::Double, Double(kInfinity)},
      {Text(u"TRUE"), TypeClass::Boolean, Bool(true)},
      {Text(u" false"), TypeClass::Boolean, Bool(false)},
      {Text(u"0"), TypeClass::Boolean, Bool(false)},
      {Text(u"2"), TypeClass::Boolean, Bool(true)},
      {Text(u"x"), TypeClass::Char, Char(u'x')},
      {Text(u" ä "), TypeClass::String, Text(u" ä ")},
      {Char(u'é'), TypeClass::String, Text(u"é")},
      {Bool(false), TypeClass::String, Text(u"false")},
      {Byte(200), TypeClass::String, Text(u"200")},
      {Int64(kInt64Min), TypeClass::String, Text(u"-9223372036854775808")},
      {Double(0.1), TypeClass::String, Text(u"0.1")},
      {Float(0.1f), TypeClass::String, Text(u"0.1")},
      {Double(1e300), TypeClass::String, Text(u"1e+300")},
      {Double(-2.5), TypeClass::String, Text(u"-2.5")},
  };
  const XTypeConverterRef converter = Converter();
  for (const Case& c : cases) {
    const XaqAny result = converter->convertToSimpleType(c.value, c.target);
    // Equality covers the type as well, so a right number in the wrong class fails too.
    EXPECT_EQ(result, c.expected) << Show(c.value) << " gave " << Show(result) << " for "
                                  << Show(c.expected);
  }
  // Kept out of the table because a NaN is not equal even to itself.
  EXPECT_TRUE(
      std::isnan(converter->convertToSimpleType(Double(kNaN), TypeClass::Float).getFloat()));
}

TEST(TypeConverter, RefusesWhatDoesNotFit) {
  struct Case {
    XaqAny value;
    TypeClass target;
    // OutOfRange is for a number that was read but does not fit, InvalidText for a text that is no
    // number, truth value or single character as the target asks. So "nan" fails for an INT32 as
    // OutOfRange, while "12,5" is InvalidText.
    FailReason reason;
  };
  // Named objects, because the cases below need their addresses.
  const ByteSequence bytes{1};
  const Date date(1, 1, 2000);
  // The limits apply after the fraction is cut, so 2147483648.0 is the first double refused for an
  // INT32 at the upper end. Below -2^63 doubles lie 2048 apart, which makes -2^63 - 2048 the next
  // one down. A float target refuses 1e39 as too large and also 1e-50, which would shrink to zero.
  // One less than the INT32 minimum is worked out in 64 bits, as it would overflow in 32.
  const Case cases[] = {
      {Double(kNaN), TypeClass::Int32, FailReason::OutOfRange},
      {Double(kNaN), TypeClass::Boolean, FailReason::OutOfRange},
      {Double(2147483648.0), TypeClass::Int32, FailReason::OutOfRange},
      {Double(-2147483649.0), TypeClass::Int32, FailReason::OutOfRange},
      {Double(kInfinity), TypeClass::Int64, FailReason::OutOfRange},
      {Double(kTwoTo63), TypeClass::Int64, FailReason::OutOfRange},
      {Double(-kTwoTo63 - 2048), TypeClass::Int64, FailReason::OutOfRange},
      {Double(256.0), TypeClass::Byte, FailReason::OutOfRange},
      {Double(-1.0), TypeClass::Byte, FailReason::OutOfRange},
      {Double(1e39), TypeClass::Float, FailReason::OutOfRange},
      {Double(1e-50), TypeClass::Float, FailReason::OutOfRange},
      {Int32(256), TypeClass::Byte, FailReason::OutOfRange},
      {Int16(-1), TypeClass::Byte, FailReason::OutOfRange},
      {Int32(-32769), TypeClass::Int16, FailReason::OutOfRange},
      {Int64(kInt64Max), TypeClass::Int32, FailReason::OutOfRange},
      {Int64(std::int64_t{kInt32Min} - 1), TypeClass::Int32, FailReason::OutOfRange},
      {Int32(65536), TypeClass::Char, FailReason::OutOfRange},
      {Int32(-1), TypeClass::Char, FailReason::OutOfRange},
      {Text(u"256"), TypeClass::Byte, FailReason::OutOfRange},
      {Text(u"9223372036854775808"), TypeClass::Int64, FailReason::OutOfRange},
      {Text(u"-9223372036854775809"), TypeClass::Int64, FailReason::OutOfRange},
      {Text(u"1e19"), TypeClass::Int64, FailReason::OutOfRange},
      {Text(u"1e39"), TypeClass::Float, FailReason::OutOfRange},
      {Text(u"1e400"), TypeClass::Double, FailReason::OutOfRange},
      {Text(u"nan"), TypeClass::Int32, FailReason::OutOfRange},
      {Text(u"12,5"), TypeClass::Double, FailReason::InvalidText},
      {Text(u""), TypeClass::Int32, FailReason::InvalidText},
      {Text(u"  "), TypeClass::Double, FailReason::InvalidText},
      {Text(u"abc"), TypeClass::Int32, FailReason::InvalidText},
      {Text(u"1 2"), TypeClass::Int32, FailReason::InvalidText},
      {Text(u"+-1"), TypeClass::Int32, FailReason::InvalidText},
      {Text(u"0x10"), TypeClass::Int32, FailReason::InvalidText},
      {Text(u"\uFF11"), TypeClass::Int32, FailReason::InvalidText},  // a full-width digit
      {Text(u"ab"), TypeClass::Char, FailReason::InvalidText},
      {Text(u""), TypeClass::Char, FailReason::InvalidText},
      {Text(u"yes"), TypeClass::Boolean, FailReason::InvalidText},
      {XaqAny(), TypeClass::Int32, FailReason::IsVoid},
      {XaqAny(), TypeClass::String, FailReason::IsVoid},
      {XaqAny(&date, Date_getReflection()), TypeClass::String, FailReason::TypeNotSupported},
      {XaqAny(&bytes, Xaq_getSequenceReflection(BYTE_getReflection(), 1)), TypeClass::Int32,
       FailReason::TypeNotSupported},
      {Int32(1), TypeClass::Struct, FailReason::TypeNotSupported},
      {Int32(1), TypeClass::Void, FailReason::TypeNotSupported},
      {Int32(1), static_cast<TypeClass>(5), FailReason::TypeNotSupported},
  };
  const XTypeConverterRef converter = Converter();
  for (const Case& c : cases) {
    // Caught by hand, because the details of the exception are checked as well as its type.
    try {
      const XaqAny result = converter->convertToSimpleType(c.value, c.target);
      // Reached only if nothing was thrown, so a conversion that wrongly succeeds is reported with
      // its result.
      ADD_FAILURE() << Show(c.value) << " to class " << static_cast<int>(c.target) << " gave "
                    << Show(result);
    } catch (const CannotConvertException& e) {
      EXPECT_EQ(e.getReason(), c.reason) << Show(c.value) << ": " << e.what();
      // The exception names the class of the value given, not of the target; for a void value that
      // is Void.
      EXPECT_EQ(e.getSourceTypeClass(), c.value.getTypeClass()) << Show(c.value);
      EXPECT_EQ(e.getArgumentIndex(), 0);
      // The context is the converter itself, compared as a general reference.
      EXPECT_EQ(e.getContext(), XInterfaceRef(converter));
      EXPECT_FALSE(e.getMessage().empty());
    }
  }
}

/// Every integer target: its limits convert, one past them does not, from integers, from
/// doubles and from texts.
template <class T>
void CheckLimits(TypeClass target, T (XaqAny::*get)() const) {
  using Limits = std::numeric_limits<T>;
  const XTypeConverterRef converter = Converter();
  const auto fits = [&](const XaqAny& value, T expected) {
    // The inner parentheses are needed, as a call binds tighter than the member pointer operator.
    EXPECT_EQ((converter->convertToSimpleType(value, target).*get)(), expected) << Show(value);
  };
  const auto refused = [&](const XaqAny& value) {
    EXPECT_THROW(converter->convertToSimpleType(value, target), CannotConvertException)
        << Show(value);
  };
  fits(Int64(Limits::max()), Limits::max());
  fits(Int64(Limits::min()), Limits::min());
  // The tab in front shows that blanks before a number are more than just spaces.
  fits(Decimal(Limits::max(), u"\t"), Limits::max());
  fits(Decimal(Limits::min()), Limits::min());

  // 2^digits is the first integer past the largest; the double next below it still fits.
  const double past = std::ldexp(1.0, Limits::digits);
  // The sign bit is not among the digits: a byte has 8, which gives 256, and an INT16 has 15,
  // which gives 32768.
  refused(Double(past));
  // For a byte this is a little under 256, and cutting the fraction gives 255. For an INT64 it is
  // 2^63 - 1024, already a whole number.
  fits(Double(std::nextafter(past, 0.0)), static_cast<T>(std::nextafter(past, 0.0)));
  const double lowest = static_cast<double>(Limits::min());
  fits(Double(lowest), Limits::min());
  // For an INT64 the minimum less 1.0 rounds back to the minimum, so the step to the next double
  // below is what leaves the range. An unsigned type has minimum 0, and fractions above -1 are cut
  // to 0, so -1.0 is the first to be refused.
  refused(Double(Limits::is_signed ? std::nextafter(lowest - 1.0, -kInfinity) : -1.0));

  // An INT64 has no wider integer to hold one more than its maximum, and the sums here would
  // overflow.
  if constexpr (!std::is_same_v<T, std::int64_t>) {
    refused(Int64(std::int64_t{Limits::max()} + 1));
    refused(Int64(std::int64_t{Limits::min()} - 1));
    refused(Decimal(std::int64_t{Limits::max()} + 1));
  }
}

TEST(TypeConverter, IntegerTargetsKeepTheirLimits) {
  // The getter must belong to the same type as the target, as any other getter would answer 0.
  CheckLimits<std::uint8_t>(TypeClass::Byte, &XaqAny::getBYTE);
  CheckLimits<std::int16_t>(TypeClass::Int16, &XaqAny::getINT16);
  CheckLimits<std::int32_t>(TypeClass::Int32, &XaqAny::getINT32);
  CheckLimits<std::int64_t>(TypeClass::Int64, &XaqAny::getINT64);
}

TEST(TypeConverter, DoublesSurviveTextAndBack) {
  const XTypeConverterRef converter = Converter();
  for (const double number :
       {0.1, 1.0 / 3, -2.5e-300, 5e-324, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(), 123456789012345680.0, -0.0, kInfinity}) {
    // Among the numbers are the smallest positive double, 5e-324, and both finite extremes, where
    // a digit too few or a slip in the exponent shows.
    const XaqAny text = converter->convertToSimpleType(Double(number), TypeClass::String);
    const String ascii = OUStringToString(text.getString(), TextEncoding::System);
    // The C library's reader is the judge of what the text says.
    EXPECT_EQ(std::strtod(ascii.c_str(), nullptr), number) << ascii;
    const double back = converter->convertToSimpleType(text, TypeClass::Double).getDouble();
    // Compared on its own, because -0.0 equals 0.0 and a lost sign would pass the next check.
    EXPECT_EQ(std::signbit(back), std::signbit(number)) << ascii;
    EXPECT_EQ(back, number) << ascii;
  }
}

// Only a class name is shared with the real INT32 type here, so a converter that went by the type
// class alone would read the object as a number.
TEST(TypeConverter, ACallersReflectionOfASimpleClassIsNotRead) {
  class Impostor final : public Reflection {
   public:
    Impostor() : Reflection(TypeClass::Int32, u"test.NotAnInteger") {}
    std::size_t getSize() const override { return sizeof(std::int32_t); }
    // Ignores the source and makes a 7, so a converter that read the object would give "7".
    void initObject(void* object, const void*) const override { new (object) std::int32_t(7); }
    void deinitObject(void*) const override {}
  };
  // Declared before the value so that it is destroyed after it, as the value still needs its
  // reflection to go away.
  const Impostor impostor;
  const XaqAny value(nullptr, &impostor);
  try {
    Converter()->convertToSimpleType(value, TypeClass::String);
    ADD_FAILURE() << "converted";
  } catch (const CannotConvertException& e) {
    EXPECT_EQ(e.getReason(), FailReason::TypeNotSupported);
    // The refusal still reports the class that the reflection claims.
    EXPECT_EQ(e.getSourceTypeClass(), TypeClass::Int32);
  }
}

}  // namespace
}  // namespace kyr
