/*
 * Converts one simple value to another simple type, or refuses with an exception that carries a
 * reason and the source's type class. Each call builds a short-lived Conversion, whose constructor
 * reads the source into one of three widened forms: a 64-bit integer, a double or a pointer to the
 * text. To then picks the routine for the destination, which checks the range or parses the text
 * before anything is stored in the result. The service object itself adds no state of its own to a
 * conversion.
 */
#include "kyr/platform/component/type_converter_service.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/object.h"
#include "kyr/platform/component/type_converter.h"

namespace kyr {
namespace {

constexpr char16_t kDoesNotFit[] = u"The value does not fit the type it is converted to.";
constexpr char16_t kNotANumber[] = u"The text does not read as a number.";
constexpr char16_t kNotABoolean[] = u"The text does not read as a boolean.";
constexpr char16_t kNotOneCharacter[] = u"The text does not hold exactly one character.";
constexpr char16_t kNoValue[] = u"There is no value to convert.";
constexpr char16_t kNotSimple[] = u"Only simple values convert, and only to simple types.";

/// The runtime's own reflection of a simple type class; null for the others.
const Reflection* SimpleReflection(TypeClass typeClass) {
  switch (typeClass) {
    case TypeClass::Char:
      return Char_getReflection();
    case TypeClass::Boolean:
      return BOOL_getReflection();
    case TypeClass::Byte:
      return BYTE_getReflection();
    case TypeClass::Int16:
      return INT16_getReflection();
    case TypeClass::Int32:
      return INT32_getReflection();
    case TypeClass::Int64:
      return INT64_getReflection();
    case TypeClass::Float:
      return Float_getReflection();
    case TypeClass::Double:
      return Double_getReflection();
    case TypeClass::String:
      return OUString_getReflection();
    default:
      return nullptr;
  }
}

/// The text in ASCII without the blanks around it; nothing when it holds other characters.
std::optional<std::string> AsciiTrimmed(const wum::OUString& text) {
  // Blank or empty text gives an empty string, not nullopt; the number parser refuses it later as
  // invalid text. Only spaces and tabs count as blanks, so a line break stays in and makes the
  // text unreadable as a number.
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t unit : text) {
    if (unit > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(unit));
  }
  const auto first = ascii.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return ascii.substr(first, ascii.find_last_not_of(" \t") - first + 1);
}

/// Without an optional leading '+', which `from_chars` does not accept.
std::string_view WithoutPlus(std::string_view text) {
  // "+5" becomes "5". "+-5" keeps its plus so that it is refused instead of reading as -5, and a
  // lone "+" is left as it is and refused too.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

// Folds only `text`, and only A to Z, so `lowerCase` must already be in lower case. No locale
// takes part.
bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCase) {
  if (text.size() != lowerCase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerCase[i]) {
      return false;
    }
  }
  return true;
}

template <class Number>
wum::OUString Format(Number number) {
  // Enough for any 64-bit integer and for the shortest form of any double.
  char buffer[32];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  // The cast gives both ends of the range the same pointer type, which the constructor from two
  // iterators needs.
  return wum::OUString(static_cast<const char*>(buffer), end);
}

/// One conversion of one value: reads the source once, in the widest form of its kind, and
/// makes the target from it.
class Conversion {
 public:
  // Refusing from here is possible because the initialiser list has already set the converter and
  // the type class that Refuse reads. For a type class that is not simple, SimpleReflection gives
  // null, which equals nothing, so such values are refused before the switch.
  Conversion(XInterface* converter, const XaqAny& value)
      : converter_(converter), sourceTypeClass_(value.getTypeClass()) {
    if (!value.hasValue()) Refuse(FailReason::IsVoid, kNoValue);
    // A caller's own reflection may carry a simple type class; only the runtime's types read.
    if (!value.getReflection()->equals(SimpleReflection(sourceTypeClass_))) {
      Refuse(FailReason::TypeNotSupported, kNotSimple);
    }
    switch (sourceTypeClass_) {
      case TypeClass::Char:
        kind_ = Kind::Character;
        integer_ = value.getChar();
        break;
      case TypeClass::Boolean:
        kind_ = Kind::Boolean;
        integer_ = value.getBOOL() ? 1 : 0;
        break;
      case TypeClass::Byte:
        integer_ = value.getBYTE();
        break;
      case TypeClass::Int16:
        integer_ = value.getINT16();
        break;
      case TypeClass::Int32:
        integer_ = value.getINT32();
        break;
      case TypeClass::Int64:
        integer_ = value.getINT64();
        break;
      case TypeClass::Float:
        kind_ = Kind::Float;
        real_ = value.getFloat();
        break;
      case TypeClass::Double:
        kind_ = Kind::Double;
        real_ = value.getDouble();
        break;
      // Only String is left here, since the reflection test has turned away every class without a
      // case. The text is not copied: `value` must outlive this object.
      default:
        kind_ = Kind::Text;
        text_ = &value.getString();
        break;
    }
  }

  XaqAny To(TypeClass destination) const {
    XaqAny result;
    switch (destination) {
      case TypeClass::Char:
        result.setChar(ToChar());
        break;
      case TypeClass::Boolean:
        result.setBOOL(ToBoolean());
        break;
      case TypeClass::Byte:
        result.setBYTE(ToInteger<std::uint8_t>());
        break;
      case TypeClass::Int16:
        result.setINT16(ToInteger<std::int16_t>());
        break;
      case TypeClass::Int32:
        result.setINT32(ToInteger<std::int32_t>());
        break;
      case TypeClass::Int64:
        result.setINT64(ToInteger<std::int64_t>());
        break;
      case TypeClass::Float:
        result.setFloat(ToFloat());
        break;
      case TypeClass::Double:
        result.setDouble(ToDouble());
        break;
      case TypeClass::String:
        result.setString(ToText());
        break;
      default:
        // Reached only after the constructor has accepted the source, so a void value is reported
        // as void even when the destination is not simple either.
        Refuse(FailReason::TypeNotSupported, kNotSimple);
    }
    return result;
  }

 private:
  enum class Kind { Integer, Boolean, Character, Float, Double, Text };

  /// A number text: an integer when it is written as one, else a floating number.
  struct Number {
    std::optional<std::int64_t> integer;
    double real = 0;
  };

  // Being noreturn lets callers use it as a guard: the code after a failed check can rely on the
  // condition.
  [[noreturn]] void Refuse(FailReason reason, const char16_t* message) const {
    throw CannotConvertException(message, converter_, sourceTypeClass_, reason, 0);
  }

  bool IsReal() const { return kind_ == Kind::Float || kind_ == Kind::Double; }

  char16_t ToChar() const {
    // Goes through uint16_t because std::in_range does not accept character types. The number 65
    // gives 'A', 65.9 is truncated to 65 as well, and 70000 is refused.
    if (kind_ != Kind::Text) return static_cast<char16_t>(ToInteger<std::uint16_t>());
    // The text is neither trimmed nor read as a number: "7" gives the character '7' with code 55,
    // while "65" and " a" are refused, as is a character that takes a surrogate pair.
    if (text_->size() != 1) Refuse(FailReason::InvalidText, kNotOneCharacter);
    return text_->front();
  }

  bool ToBoolean() const {
    if (kind_ == Kind::Text) {
      const std::optional<std::string> ascii = AsciiTrimmed(*text_);
      if (ascii && EqualsIgnoringCase(*ascii, "true")) return true;
      if (ascii && EqualsIgnoringCase(*ascii, "false")) return false;
      // Text that is neither word must read as a number: "0.0" gives false and "2" gives true.
      // Text that is not ASCII also arrives here and is refused with the boolean message.
      const Number number = ReadNumber(kNotABoolean);
      return number.integer ? *number.integer != 0 : IsTrue(number.real);
    }
    return IsReal() ? IsTrue(real_) : integer_ != 0;
  }

  bool IsTrue(double real) const {
    // NaN compares unequal to 0 and would otherwise count as true. The text "nan" reaches this
    // test too, because from_chars reads it as a number.
    if (std::isnan(real)) Refuse(FailReason::OutOfRange, kDoesNotFit);
    return real != 0;
  }

  template <class T>
  T ToInteger() const {
    if (kind_ == Kind::Text) {
      const Number number = ReadNumber(kNotANumber);
      // Integers keep their own path because a double cannot hold all of them:
      // "9223372036854775807" would round up to 2^63 and then fail the range test in Truncate.
      return number.integer ? Narrow<T>(*number.integer) : Truncate<T>(number.real);
    }
    return IsReal() ? Truncate<T>(real_) : Narrow<T>(integer_);
  }

  template <class T>
  T Narrow(std::int64_t integer) const {
    // std::in_range compares by value across signedness, so -1 does not pass for a Byte by
    // wrapping to 255.
    if (!std::in_range<T>(integer)) Refuse(FailReason::OutOfRange, kDoesNotFit);
    return static_cast<T>(integer);
  }

  /// Toward zero, when the integral part fits T.
  template <class T>
  T Truncate(double real) const {
    // T holds [-2^digits, 2^digits) when signed, [0, 2^digits) when not; both bounds are
    // exact doubles. NaN fails both comparisons.
    const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double lowest = std::numeric_limits<T>::is_signed ? -limit : 0.0;
    // Truncating before the comparison lets fractions just outside the range through. For a Byte
    // the limit is 256: 255.9 becomes 255 and -0.5 becomes 0, while 256.0 and -1.0 are refused.
    const double integral = std::trunc(real);
    if (!(integral >= lowest && integral < limit)) Refuse(FailReason::OutOfRange, kDoesNotFit);
    return static_cast<T>(integral);
  }

  float ToFloat() const {
    // Parsed straight to float, so that the decimal value is rounded once and not first to a
    // double and then again.
    if (kind_ == Kind::Text) return ReadReal<float>();
    // Needs no range check: the largest 64-bit integer, about 9.2e18, is far below the largest
    // float. Only precision can be lost.
    if (!IsReal()) return static_cast<float>(integer_);
    // NaN and the infinities exist as floats and pass through; the test below would refuse them,
    // since none is less than or equal to the largest float.
    if (!std::isfinite(real_)) return static_cast<float>(real_);
    // Beyond the largest float, or so small that it would vanish, the value does not fit.
    const bool fits = std::fabs(real_) <= std::numeric_limits<float>::max() &&
                      (real_ == 0 || static_cast<float>(real_) != 0);
    // 1e39 is too large and 1e-50 would become zero, so both are refused; 1e-40 survives with
    // reduced precision as a subnormal float. A source that was a float already passes unchanged.
    if (!fits) Refuse(FailReason::OutOfRange, kDoesNotFit);
    return static_cast<float>(real_);
  }

  double ToDouble() const {
    if (kind_ == Kind::Text) return ReadReal<double>();
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    return IsReal() ? real_ : static_cast<double>(integer_);
  }

  wum::OUString ToText() const {
    switch (kind_) {
      case Kind::Integer:
        return Format(integer_);
      case Kind::Boolean:
        return integer_ != 0 ? u"true" : u"false";
      case Kind::Character:
        return wum::OUString(1, static_cast<char16_t>(integer_));
      case Kind::Float:
        // Narrowing back to float is exact and gives the shortest float text: 0.1f is written
        // "0.1", where its widened double would be written "0.10000000149011612".
        return Format(static_cast<float>(real_));
      case Kind::Double:
        return Format(real_);
      case Kind::Text:
        break;
    }
    return *text_;
  }

  /// The text as a number; refused with `invalid` when it is none.
  Number ReadNumber(const char16_t* invalid) const {
    // Must stay alive for the whole method, as `digits` is only a view into it.
    const std::optional<std::string> ascii = AsciiTrimmed(*text_);
    if (!ascii) Refuse(FailReason::InvalidText, invalid);
    const std::string_view digits = WithoutPlus(*ascii);
    const char* end = digits.data() + digits.size();
    Number number;
    std::int64_t integer = 0;
    const auto asInteger = std::from_chars(digits.data(), end, integer);
    // Reaching `end` shows that the whole text was an integer. For "1e5" the integer parse stops
    // at the 'e', so the text goes on to Parse and gives 100000.
    if (asInteger.ptr == end && asInteger.ec == std::errc()) {
      number.integer = integer;
    } else if (asInteger.ptr == end && asInteger.ec == std::errc::result_out_of_range) {
      // A whole integer beyond 64 bits, such as "99999999999999999999", is refused here and not
      // retried as a double.
      Refuse(FailReason::OutOfRange, kDoesNotFit);
    } else {
      number.real = Parse<double>(digits, invalid);
    }
    return number;
  }

  template <class Real>
  Real ReadReal() const {
    const std::optional<std::string> ascii = AsciiTrimmed(*text_);
    if (!ascii) Refuse(FailReason::InvalidText, kNotANumber);
    return Parse<Real>(WithoutPlus(*ascii), kNotANumber);
  }

  template <class Real>
  Real Parse(std::string_view digits, const char16_t* invalid) const {
    Real real = 0;
    const char* end = digits.data() + digits.size();
    const auto [last, error] = std::from_chars(digits.data(), end, real);
    // Tested before the check for leftovers, so "1e999x" is reported as out of range and not as
    // invalid text.
    if (error == std::errc::result_out_of_range) Refuse(FailReason::OutOfRange, kDoesNotFit);
    // from_chars is content with a leading number; comparing `last` with `end` is what refuses
    // "12abc".
    if (error != std::errc() || last != end) Refuse(FailReason::InvalidText, invalid);
    return real;
  }

  XInterface* converter_;
  TypeClass sourceTypeClass_;
  // Says which of the three fields below holds the source; the other two keep their initial
  // values.
  Kind kind_ = Kind::Integer;
  std::int64_t integer_ = 0;  // Integer, Boolean (0 or 1) and Character (its code)
  double real_ = 0;           // Float (widened exactly) and Double
  // Set only for Kind::Text, and points at the string of the value being converted.
  const wum::OUString* text_ = nullptr;
};

class TypeConverterService final : public XTypeConverter, public XaqObject {
 public:
  XaqAny convertToSimpleType(const XaqAny& value, TypeClass destination) override {
    return Conversion(this, value).To(destination);
  }

  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    // Assigning `this` makes `result` refer to this object under the requested interface; other
    // identifiers are left to the base class.
    if (uik == XTypeConverter::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }
};

}  // namespace

XInterfaceRef CreateTypeConverterService() { return new TypeConverterService; }

}  // namespace kyr
