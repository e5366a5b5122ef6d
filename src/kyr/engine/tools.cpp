#include "kyr/engine/tools.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "kyr/engine/value_kind.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/number/ferro_math.h"
#include "kyr/platform/number/number_formatter.h"
#include "kyr/platform/sql/parser.h"
#include "kyr/platform/text/encoding.h"
#include "kyr/platform/thread/application.h"
#include "kyr/platform/time/international.h"

namespace kyr {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr double kMsPerDayReal = 86400000.0;
constexpr std::uint16_t kDecimalsOfRealTypes = 2;
constexpr int kLiteralDecimals = 4;
constexpr char kThousandsSeparator = ',';
constexpr char kDecimalSeparator = '.';

/// `value` in decimal, with at least `width` digits.
String Padded(std::uint32_t value, int width) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int length = static_cast<int>(end - digits);
  return String(length < width ? width - length : 0, '0') +
         String(digits, static_cast<std::size_t>(end - digits));
}

// Date numbers

/// A date number as whole days and the milliseconds of that day, rounded to the millisecond.
struct DayAndMs {
  std::int32_t days;
  std::int64_t ms;  // 0 to one day less a millisecond
};

/// The null date's day, from which date numbers count.
std::int64_t NullDay() {
  static const std::int64_t day = DayNumberOf(KyrTools::kNullDate);
  return day;
}

DayAndMs Split(double number) {
  // One day of room either way for the carry below; a NaN fails both tests.
  const double days = std::trunc(number);
  if (!(days > std::numeric_limits<std::int32_t>::min() &&
        days < std::numeric_limits<std::int32_t>::max()))
    throw CannotConvertException(u"NUMBER is out of range!", XInterfaceRef(), TypeClass::Double,
                                 FailReason::OutOfRange, 0);
  // A whole day, as every stored date is, has nothing to round.
  const double part = number - days;
  DayAndMs split{static_cast<std::int32_t>(days),
                 part == 0 ? std::int64_t{0} : std::llround(part * kMsPerDayReal)};
  if (split.ms < 0) {
    --split.days;
    split.ms += kMsPerDay;
  }
  if (split.ms >= kMsPerDay) {
    ++split.days;
    split.ms -= kMsPerDay;
  }
  return split;
}

// The date parser

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

/// The number of a token of digits; none when the text is not `length` digits.
std::optional<std::uint16_t> Digits(std::string_view text, std::size_t length) {
  if (text.size() != length || !AllDigits(text)) return std::nullopt;
  std::uint16_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

/// Three numbers of the given lengths joined by `separator`.
bool ReadThree(const String& text, char separator, std::size_t firstLength,
               std::uint16_t (&parts)[3]) {
  if (GetTokenCount(text, separator) != 3) return false;
  const std::size_t lengths[3] = {firstLength, 2, 2};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::optional<std::uint16_t> part = Digits(GetToken(text, i, separator), lengths[i]);
    if (!part) return false;
    parts[i] = *part;
  }
  return true;
}

bool ReadDate(const String& text, Date& date) {
  std::uint16_t parts[3];
  if (!ReadThree(text, '-', 4, parts)) return false;
  date = Date(parts[2], parts[1], parts[0]);
  return date.IsValid();
}

constexpr std::uint16_t kHoursPerDay = 24;
constexpr std::uint16_t kMinutesPerHour = 60;
constexpr std::uint16_t kSecondsPerMinute = 60;

bool ReadTime(const String& text, Time& time) {
  std::uint16_t parts[3];
  if (!ReadThree(text, ':', 2, parts)) return false;
  if (parts[0] >= kHoursPerDay || parts[1] >= kMinutesPerHour || parts[2] >= kSecondsPerMinute)
    return false;
  time = Time(parts[0], parts[1], parts[2]);
  return true;
}

// SQL literals

String Text(const wum::OUString& text) { return OUStringToString(text, TextEncoding::System); }

String CharacterLiteral(const String& text) { return KyrTools::SetQuotation(text, "'", "''"); }

/// The value's text; a character literal when the value is a string and `quote` is set.

bool IsInteger(ValueKind kind) {
  switch (kind) {
    case ValueKind::Char:
    case ValueKind::Boolean:
    case ValueKind::Byte:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64:
      return true;
    default:
      return false;
  }
}

/// The shortest fixed-point text that reads back as the same `Real`.
template <class Real>
String ShortestFixed(Real number) {
  // A double's exact decimal form may run to some 330 digits either side of the point.
  char text[400];
  const char* end = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed).ptr;
  return String(text, static_cast<std::size_t>(end - text));
}

/// A number for a numeric column: four decimals, more where the value needs them to read back.
String NumberLiteral(const ODbVariant& value) {
  const ValueKind kind = KindOf(value.getValue());
  if (IsInteger(kind)) {
    // Integers are exact, also those beyond the 53 bits of a double.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value.toINT64()).ptr;
    return String(digits, static_cast<std::size_t>(end - digits)) + '.' +
           String(kLiteralDecimals, '0');
  }
  const double number = value.toDouble();
  if (!std::isfinite(number)) return String();
  const String text = KyrTools::ToString(number, kLiteralDecimals, 'F');
  const double readBack = KyrTools::ToDouble(text);
  if (kind == ValueKind::Float) {
    const float single = static_cast<float>(number);
    return static_cast<float>(readBack) == single ? text : ShortestFixed(single);
  }
  return readBack == number ? text : ShortestFixed(number);
}

/// Whether the text is an SQL number: a sign, digits with a decimal point among or after them,
/// and an exponent, each but the digits optional.
bool ReadsAsNumber(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - start;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == text.size();
}

/// A value for a column of any other type: with `quote` a text, a character or a date or time
/// as a character literal, a number as its text when that reads as an SQL number, and a boolean
/// as its word; without `quote` the value's text.
String TextLiteral(const ODbVariant& value, bool quote) {
  String text = Text(value.toString());
  if (!quote) return text;
  switch (KindOf(value.getValue())) {
    case ValueKind::String:
    case ValueKind::Char:
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::DateTime:
      return CharacterLiteral(text);
    case ValueKind::Boolean:
      return text;
    default:
      // "nan" and "inf" would read as column names.
      return ReadsAsNumber(text) ? text : String();
  }
}

/// A value for a column of whole numbers: a number, or with `quote` a text as a character
/// literal; anything else has no literal here.
String WholeNumberLiteral(const ODbVariant& value, bool quote) {
  const ValueKind kind = KindOf(value.getValue());
  if (kind == ValueKind::Boolean) return value.toBOOL() ? "1" : "0";
  if (kind == ValueKind::String && quote) return TextLiteral(value, quote);
  const String text = Text(value.toString());
  return ReadsAsNumber(text) ? text : String();
}

String Escaped(const char* opening, const String& text, bool quote) {
  return quote ? opening + text + "'}" : text;
}

String DateLiteral(const ODbVariant& value, bool quote) {
  return Escaped("{D '", KyrTools::ToDateString(value.toDate()), quote);
}

String Literal(KyrDatabaseType type, const ODbVariant& value, bool quote) {
  switch (type) {
    case KyrDatabaseType::Bit:
    case KyrDatabaseType::TinyInt:
    case KyrDatabaseType::BigInt:
    case KyrDatabaseType::Integer:
    case KyrDatabaseType::SmallInt:
      return WholeNumberLiteral(value, quote);
    case KyrDatabaseType::Char:
    case KyrDatabaseType::VarChar: {
      String text = Text(value.toString());
      return quote ? CharacterLiteral(text) : text;
    }
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
    case KyrDatabaseType::Real:
    case KyrDatabaseType::Double:
    case KyrDatabaseType::Currency:
      return NumberLiteral(value);
    case KyrDatabaseType::Date:
      return DateLiteral(value, quote);
    case KyrDatabaseType::Time:
      return Escaped("{T '", KyrTools::ToTimeString(value.toTime()), quote);
    case KyrDatabaseType::Timestamp: {
      const DateTime stamp = value.toDateTime();
      if (stamp.GetMSFromTime() == 0) return DateLiteral(value, quote);
      return Escaped("{TS '", KyrTools::ToDateTimeString(stamp), quote);
    }
    default:
      return TextLiteral(value, quote);
  }
}

}  // namespace

String KyrTools::SetQuotation(const String& text, const String& quote, const String& replacement) {
  if (quote.empty()) return text;
  String quoted = text;
  SearchAndReplaceAll(quoted, quote, replacement);
  return quote + quoted + quote;
}

std::uint32_t KyrTools::DefaultFormat(QwNumberFormatter& formatter, KyrDatabaseType type,
                                      std::uint16_t scale) {
  const auto standard = [&formatter](NumberFormatType kind) {
    return formatter.GetStandardFormat(kind, GetpApp()->GetAppInternational().GetLanguage());
  };
  const auto generated = [&formatter](std::uint16_t decimals) {
    const String code = formatter.GenerateFormat(0, Language::DontKnow, false, false, decimals, 1);
    // An equal code comes back with the key it was first given, so columns share their formats.
    return formatter.PutEntry(code, Language::DontKnow);
  };
  switch (type) {
    case KyrDatabaseType::Bit:
      return standard(NumberFormatType::Logical);
    case KyrDatabaseType::TinyInt:
    case KyrDatabaseType::BigInt:
    case KyrDatabaseType::Integer:
    case KyrDatabaseType::SmallInt:
      return standard(NumberFormatType::Number);
    case KyrDatabaseType::LongVarChar:
    case KyrDatabaseType::Char:
    case KyrDatabaseType::VarChar:
      return standard(NumberFormatType::Text);
    case KyrDatabaseType::Date:
    case KyrDatabaseType::Timestamp:
      return standard(NumberFormatType::Date);
    case KyrDatabaseType::Time:
      return standard(NumberFormatType::Time);
    case KyrDatabaseType::Currency:
      return standard(NumberFormatType::Currency);
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
      return generated(scale);
    case KyrDatabaseType::Real:
    case KyrDatabaseType::Double:
      return generated(scale == 0 ? kDecimalsOfRealTypes : scale);
    default:
      return 0;
  }
}

String KyrTools::ToDateString(const Date& date) {
  return Padded(date.GetYear(), 4) + '-' + Padded(date.GetMonth(), 2) + '-' +
         Padded(date.GetDay(), 2);
}

String KyrTools::ToTimeString(const Time& time) {
  return Padded(time.GetHour(), 2) + ':' + Padded(time.GetMin(), 2) + ':' +
         Padded(time.GetSec(), 2);
}

String KyrTools::ToDateTimeString(const DateTime& dateTime) {
  return ToDateString(dateTime) + ' ' + ToTimeString(dateTime);
}

String KyrTools::SQLString(KyrDatabaseType type, const ODbVariant& value, bool quote) {
  if (value.isNull()) return " NULL ";
  try {
    return Literal(type, value, quote);
  } catch (const CannotConvertException&) {
    // Half a literal would change the statement it is pasted into.
    return String();
  }
}

bool KyrTools::ToDateTime(double& number, const String& text) {
  const bool hasDate = GetTokenCount(text, '-') == 3;
  const bool hasTime = GetTokenCount(text, ':') == 3;
  String dateText, timeText;
  if (hasDate && hasTime) {
    if (GetTokenCount(text, ' ') != 2) return false;
    dateText = GetToken(text, 0, ' ');
    timeText = GetToken(text, 1, ' ');
  } else if (hasDate) {
    dateText = text;
  } else if (hasTime) {
    timeText = text;
  } else {
    return false;
  }

  double result = 0;
  if (hasDate) {
    Date date;
    if (!ReadDate(dateText, date)) return false;
    result = ToDouble(date);
  }
  if (hasTime) {
    Time time;
    if (!ReadTime(timeText, time)) return false;
    result += ToDouble(time);
  }
  number = result;
  return true;
}

String KyrTools::ToString(double value, int decimals, char format) {
  return FerroMath::DoubleToString(value, static_cast<DoubleFormat>(format), decimals,
                                   kDecimalSeparator);
}

double KyrTools::ToDouble(const String& text) {
  return FerroMath::StringToDouble(text, kThousandsSeparator, kDecimalSeparator);
}

double KyrTools::ToStandardDate(const QwNumberFormatter& formatter, double number) {
  return number - (kNullDate - formatter.GetNullDate());
}

double KyrTools::ToFormatterDate(const QwNumberFormatter& formatter, double number) {
  return number + (kNullDate - formatter.GetNullDate());
}

double KyrTools::ToDouble(const DateTime& dateTime) {
  return ToDouble(static_cast<const Date&>(dateTime)) +
         ToDouble(static_cast<const Time&>(dateTime));
}

double KyrTools::ToDouble(const Date& date) {
  return static_cast<std::int32_t>(DayNumberOf(date) - NullDay());
}

double KyrTools::ToDouble(const Time& time) {
  return static_cast<double>(time.GetMSFromTime()) / kMsPerDayReal;
}

DateTime KyrTools::ToDateTime(const double& number) {
  const DayAndMs split = Split(number);
  return DateTime(kNullDate + split.days, Time::MakeTimeFromMS(split.ms));
}

Date KyrTools::ToDate(const double& number) {
  return DateOfDayNumber(NullDay() + Split(number).days);
}

Time KyrTools::ToTime(const double& number) { return Time::MakeTimeFromMS(Split(number).ms); }

std::unique_ptr<KyrSqlParseNode> KyrTools::MakeANDNode(std::unique_ptr<KyrSqlParseNode> left,
                                                       std::unique_ptr<KyrSqlParseNode> right) {
  using Node = KyrSqlParseNode;
  auto node = std::make_unique<Node>(String(), Node::NodeType::Sequence,
                                     KyrSqlParser::RuleID(Node::Rule::And));
  node->Append(std::move(left));
  node->Append(std::make_unique<Node>("AND", Node::NodeType::Keyword,
                                      static_cast<std::uint16_t>(Node::Keyword::And)));
  node->Append(std::move(right));
  return node;
}

}  // namespace kyr
