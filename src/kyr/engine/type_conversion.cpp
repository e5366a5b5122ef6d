#include "kyr/engine/type_conversion.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "kyr/engine/tools.h"
#include "kyr/engine/value_kind.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

XTypeConverterRef ODbTypeConversion::xTypeConverter;

namespace {

constexpr char16_t kTypeNotSupported[] = u"TYPE is not supported!";
constexpr char16_t kNoConverter[] = u"kolmest.script.Converter!";
constexpr char16_t kOutOfRange[] = u"NUMBER is out of range!";

[[noreturn]] void Refuse(const ODbVariant& value, FailReason reason, const char16_t* message) {
  throw CannotConvertException(message, XInterfaceRef(), value.getValue().getTypeClass(), reason,
                               0);
}

[[noreturn]] void RefuseType(const ODbVariant& value) {
  Refuse(value, FailReason::TypeNotSupported, kTypeNotSupported);
}

const XTypeConverterRef& Converter(const ODbVariant& value) {
  if (!ODbTypeConversion::xTypeConverter.is()) Refuse(value, FailReason::NoConverter, kNoConverter);
  return ODbTypeConversion::xTypeConverter;
}

XaqAny Convert(const ODbVariant& value, TypeClass target) {
  return Converter(value)->convertToSimpleType(value.getValue(), target);
}

/// A date number of a day that a date can hold, the years 0 to 9999; one beyond is refused
/// rather than cut to the nearest end, which would be a different date.
double DayInRange(const ODbVariant& value, double number) {
  static const double first = static_cast<double>(Date(1, 1, 0) - KyrTools::kNullDate);
  static const double last = static_cast<double>(Date(31, 12, 9999) - KyrTools::kNullDate);
  const double day = std::floor(number);
  if (!(day >= first && day <= last)) Refuse(value, FailReason::OutOfRange, kOutOfRange);
  return number;
}

template <class T>
const T& As(const ODbVariant& value) {
  return *static_cast<const T*>(value.getValue().get());
}

/// The value of an integer kind, widened without loss; none for the other kinds.
std::optional<std::int64_t> Integer(const ODbVariant& value) {
  const XaqAny& any = value.getValue();
  switch (KindOf(any)) {
    case ValueKind::Char:
      return any.getChar();
    case ValueKind::Boolean:
      return any.getBOOL() ? 1 : 0;
    case ValueKind::Byte:
      return any.getBYTE();
    case ValueKind::Int16:
      return any.getINT16();
    case ValueKind::Int32:
      return any.getINT32();
    case ValueKind::Int64:
      return any.getINT64();
    default:
      return std::nullopt;
  }
}

/// The value of a floating kind, widened to double; none for the other kinds.
std::optional<double> Real(const ODbVariant& value) {
  const XaqAny& any = value.getValue();
  switch (KindOf(any)) {
    case ValueKind::Float:
      return any.getFloat();
    case ValueKind::Double:
      return any.getDouble();
    default:
      return std::nullopt;
  }
}

/// Toward zero; refused when the integral part is NaN or lies outside T.
template <class T>
T Truncate(const ODbVariant& value, double real) {
  // T holds [-2^digits, 2^digits), and both bounds are exact doubles; a NaN fails both tests.
  const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
  const double integral = std::trunc(real);
  if (!(integral >= -limit && integral < limit)) Refuse(value, FailReason::OutOfRange, kOutOfRange);
  return static_cast<T>(integral);
}

/// The low bits of a number that has them; converted from a text.
template <class T>
T Narrow(const ODbVariant& value, TypeClass textTarget) {
  if (const std::optional<std::int64_t> integer = Integer(value))
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(*integer));
  if (const std::optional<double> real = Real(value))
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(
        static_cast<std::uint32_t>(Truncate<std::int32_t>(value, *real))));
  if (KindOf(value.getValue()) == ValueKind::String) {
    const XaqAny converted = Convert(value, textTarget);
    return *static_cast<const T*>(converted.get());
  }
  RefuseType(value);
}

String ToText(const ODbVariant& value) {
  return OUStringToString(value.getValue().getString(), TextEncoding::System);
}

/// The date number of a string value that reads as a date, a time or both.
std::optional<double> DateNumber(const ODbVariant& value) {
  double number = 0;
  if (!KyrTools::ToDateTime(number, ToText(value))) return std::nullopt;
  return number;
}

double ParsedDateNumber(const ODbVariant& value) {
  const std::optional<double> number = DateNumber(value);
  if (!number) RefuseType(value);
  return *number;
}

template <class T>
ByteSequence BytesOf(const T& object, std::size_t count = 1) {
  return ByteSequence(reinterpret_cast<const std::uint8_t*>(&object),
                      static_cast<std::uint32_t>(sizeof(T) * count));
}

ByteSequence UnitsOf(const wum::OUString& text) {
  if (text.empty()) return ByteSequence();
  return BytesOf(text.front(), text.size());
}

}  // namespace

bool ODbTypeConversion::toBOOL(const ODbVariant& value) {
  // The kinds that drivers hand over for truths, without a kind look-up; a NaN is true.
  const XaqAny& any = value.getValue();
  if (any.getReflection() == BOOL_getReflection()) return any.getBOOL();
  if (any.getReflection() == Double_getReflection())
    return *static_cast<const double*>(any.get()) != 0.0;
  if (const std::optional<std::int64_t> integer = Integer(value)) return *integer != 0;
  // A NaN is not 0, so it is true.
  if (const std::optional<double> real = Real(value)) return *real != 0.0;
  if (KindOf(any) == ValueKind::String) {
    // Drivers that give a truth as text give one digit, which the converter reads as its
    // number; it is read here without the converter's copy of the text, but still needs one.
    const wum::OUString& text = any.getString();
    if (text.size() == 1 && (text[0] == u'0' || text[0] == u'1')) {
      Converter(value);
      return text[0] == u'1';
    }
    return Convert(value, TypeClass::Boolean).getBOOL();
  }
  RefuseType(value);
}

std::uint8_t ODbTypeConversion::toBYTE(const ODbVariant& value) {
  return Narrow<std::uint8_t>(value, TypeClass::Byte);
}

std::int16_t ODbTypeConversion::toINT16(const ODbVariant& value) {
  return Narrow<std::int16_t>(value, TypeClass::Int16);
}

std::int32_t ODbTypeConversion::toINT32(const ODbVariant& value) {
  return Narrow<std::int32_t>(value, TypeClass::Int32);
}

std::int64_t ODbTypeConversion::toINT64(const ODbVariant& value) {
  if (const std::optional<std::int64_t> integer = Integer(value)) return *integer;
  if (const std::optional<double> real = Real(value)) return Truncate<std::int64_t>(value, *real);
  if (KindOf(value.getValue()) == ValueKind::String)
    return Convert(value, TypeClass::Int64).getINT64();
  RefuseType(value);
}

float ODbTypeConversion::toFloat(const ODbVariant& value) {
  if (const std::optional<std::int64_t> integer = Integer(value))
    return static_cast<float>(*integer);
  if (const std::optional<double> real = Real(value)) {
    const float rounded = static_cast<float>(*real);
    // A finite double beyond the floats would become an infinity.
    if (std::isinf(rounded) && std::isfinite(*real))
      Refuse(value, FailReason::OutOfRange, kOutOfRange);
    return rounded;
  }
  if (KindOf(value.getValue()) == ValueKind::String)
    return Convert(value, TypeClass::Float).getFloat();
  RefuseType(value);
}

double ODbTypeConversion::toDouble(const ODbVariant& value) {
  // The kind that drivers and conditions hand over most often, without a kind look-up.
  const XaqAny& any = value.getValue();
  if (any.getReflection() == Double_getReflection()) return *static_cast<const double*>(any.get());
  if (any.getReflection() == INT32_getReflection()) return any.getINT32();
  if (const std::optional<std::int64_t> integer = Integer(value))
    return static_cast<double>(*integer);
  if (const std::optional<double> real = Real(value)) return *real;
  switch (KindOf(value.getValue())) {
    case ValueKind::String: {
      // A date text needs no converter; asking for one all the same makes every text convert
      // alike, whatever it holds.
      Converter(value);
      if (const std::optional<double> number = DateNumber(value)) return *number;
      return Convert(value, TypeClass::Double).getDouble();
    }
    case ValueKind::Date:
      return KyrTools::ToDouble(As<Date>(value));
    case ValueKind::DateTime:
      return KyrTools::ToDouble(As<DateTime>(value));
    case ValueKind::Time:
      return KyrTools::ToDouble(As<Time>(value));
    default:
      RefuseType(value);
  }
}

wum::OUString ODbTypeConversion::toString(const ODbVariant& value) {
  switch (KindOf(value.getValue())) {
    case ValueKind::Char:
    case ValueKind::Boolean:
    case ValueKind::Byte:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Float:
    case ValueKind::Double:
      return Convert(value, TypeClass::String).getString();
    case ValueKind::String:
      return value.getValue().getString();
    case ValueKind::Date:
      return StringToOUString(KyrTools::ToDateString(As<Date>(value)), TextEncoding::System);
    case ValueKind::DateTime:
      return StringToOUString(KyrTools::ToDateTimeString(As<DateTime>(value)),
                              TextEncoding::System);
    case ValueKind::Time:
      return StringToOUString(KyrTools::ToTimeString(As<Time>(value)), TextEncoding::System);
    default:
      RefuseType(value);
  }
}

Date ODbTypeConversion::toDate(const ODbVariant& value) {
  if (value.getValue().getReflection() == Date_getReflection()) return As<Date>(value);
  switch (KindOf(value.getValue())) {
    case ValueKind::Double:
      return KyrTools::ToDate(DayInRange(value, value.getValue().getDouble()));
    case ValueKind::String:
      return KyrTools::ToDate(DayInRange(value, ParsedDateNumber(value)));
    case ValueKind::Date:
      return As<Date>(value);
    case ValueKind::DateTime:
      return As<DateTime>(value);
    default:
      RefuseType(value);
  }
}

Time ODbTypeConversion::toTime(const ODbVariant& value) {
  switch (KindOf(value.getValue())) {
    case ValueKind::Double:
      return KyrTools::ToTime(value.getValue().getDouble());
    case ValueKind::String:
      return KyrTools::ToTime(ParsedDateNumber(value));
    case ValueKind::DateTime:
      return As<DateTime>(value);
    case ValueKind::Time:
      return As<Time>(value);
    default:
      RefuseType(value);
  }
}

DateTime ODbTypeConversion::toDateTime(const ODbVariant& value) {
  switch (KindOf(value.getValue())) {
    case ValueKind::Double:
      return KyrTools::ToDateTime(DayInRange(value, value.getValue().getDouble()));
    case ValueKind::String:
      return KyrTools::ToDateTime(DayInRange(value, ParsedDateNumber(value)));
    case ValueKind::Date:
      return DateTime(As<Date>(value), Time(0));
    case ValueKind::DateTime:
      return As<DateTime>(value);
    case ValueKind::Time:
      return DateTime(Date(0), As<Time>(value));
    default:
      RefuseType(value);
  }
}

ByteSequence ODbTypeConversion::toBytes(const ODbVariant& value) {
  const XaqAny& any = value.getValue();
  switch (KindOf(any)) {
    case ValueKind::Void:
      return ByteSequence();
    case ValueKind::Char:
      return BytesOf(As<char16_t>(value));
    case ValueKind::Boolean:
      return BytesOf(std::uint8_t{any.getBOOL()});
    case ValueKind::Byte:
      return BytesOf(As<std::uint8_t>(value));
    case ValueKind::Int16:
      return BytesOf(As<std::int16_t>(value));
    case ValueKind::Int32:
      return BytesOf(As<std::int32_t>(value));
    case ValueKind::Int64:
      return BytesOf(As<std::int64_t>(value));
    case ValueKind::Float:
      return BytesOf(As<float>(value));
    case ValueKind::Double:
      return BytesOf(As<double>(value));
    case ValueKind::String:
      return UnitsOf(any.getString());
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::DateTime:
      return UnitsOf(toString(value));
    case ValueKind::Bytes: {
      const BaseSequence& bytes = As<BaseSequence>(value);
      return ByteSequence(static_cast<const std::uint8_t*>(bytes.getConstArray_Void()),
                          bytes.getLen());
    }
    case ValueKind::Other:
      break;
  }
  RefuseType(value);
}

}  // namespace kyr
