#pragma once

#include <cstdint>
#include <memory>

#include "kyr/engine/database_type.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/time/date_time.h"

namespace kyr {

class KyrSqlParseNode;
class ODbVariant;
class QwNumberFormatter;

/// Quoting, SQL literals, date and time texts, number texts and date numbers, shared by the
/// engine, the drivers and the applications.
///
/// A date number is a double whose integral part counts the days since 1900-01-01 (negative
/// before it) and whose fraction is the time of day as a part of 86400000 milliseconds. Texts
/// are UTF-8 (character set 9).
class KyrTools {
 public:
  KyrTools() = delete;

  /// The day that date number 0 stands for.
  static constexpr Date kNullDate{1, 1, 1900};

  /// `quote` + `text` with every `quote` in it replaced by `replacement` + `quote`; the text
  /// unchanged when `quote` is empty. With "'" and "''" it writes an SQL text literal.
  static String SetQuotation(const String& text, const String& quote, const String& replacement);

  /// The key of the number format that a new column of the type gets: the formatter's standard
  /// format of the matching kind in the application's language, or for the numeric
  /// and decimal types a format with `scale` decimals (real and double: 2 decimals when `scale`
  /// is 0), registered once and shared by every column that asks for it. 0 for the other types.
  static std::uint32_t DefaultFormat(QwNumberFormatter& formatter, KyrDatabaseType type,
                                     std::uint16_t scale);

  /// "YYYY-MM-DD".
  static String ToDateString(const Date& date);
  /// "HH:MM:SS" of the time's magnitude: hundredths and sign are not shown.
  static String ToTimeString(const Time& time);
  /// The date text, a blank and the time text.
  static String ToDateTimeString(const DateTime& dateTime);

  /// The SQL literal of a value for a column of the type; " NULL " for a void value.
  ///
  /// Numbers of the numeric, decimal, real, double and currency types are written in fixed
  /// point with at least four decimals, and with as many more as reading the text back to the
  /// same number needs. For the bit, tiny, small, integer and big integer types a boolean is
  /// written as 1 or 0, and any other value as its text when that reads as an SQL number (a
  /// sign, digits, a decimal point, an exponent); with `quote` a text value is written as a
  /// character literal instead. Other values and texts are written as their text; with `quote`
  /// texts become character literals (in "'", every "'" doubled) and dates, times and
  /// timestamps escape clauses ({D '...'}, {T '...'}, {TS '...'}); a timestamp at midnight is
  /// written as a date. A value that cannot be converted to what the type needs, a value of a
  /// whole-number type whose text reads as no number, and a floating number that has no SQL
  /// literal (NaN, an infinity), give an empty text.
  static String SQLString(KyrDatabaseType type, const ODbVariant& value, bool quote);

  /// Reads "YYYY-MM-DD", "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS" (one blank) as a date number. Only
  /// digits are accepted, and only a valid date and a time of day up to 23:59:59. On false
  /// `number` is unchanged.
  static bool ToDateTime(double& number, const String& text);

  /// The number with `decimals` decimals and '.' as separator, trailing zeros kept. `format` is
  /// 'F' (fixed point), 'E' (exponent) or 'G' (the shorter of the two).
  static String ToString(double value, int decimals, char format);
  /// The number at the start of the text, with ',' as thousands and '.' as decimal separator;
  /// 0 when the text does not begin with one.
  static double ToDouble(const String& text);

  /// A date number of the formatter's count (from its null date) as one of the engine's.
  static double ToStandardDate(const QwNumberFormatter& formatter, double number);
  /// An engine date number as one of the formatter's count; the inverse of `ToStandardDate`.
  static double ToFormatterDate(const QwNumberFormatter& formatter, double number);

  static double ToDouble(const DateTime& dateTime);
  /// The signed number of days from 1900-01-01 to the date.
  static double ToDouble(const Date& date);
  /// The time's milliseconds as a part of a day.
  static double ToDouble(const Time& time);

  /// The day and time of a date number, the time to the hundredth. The milliseconds are rounded
  /// to nearest first, so that a time that rounds to 24:00 is the start of the next day; a
  /// negative fraction counts back from the end of the day before. Throws
  /// `CannotConvertException` (reason `OutOfRange`) for a NaN and for a number whose days do not
  /// fit 32 bits.
  static DateTime ToDateTime(const double& number);
  /// The day of `ToDateTime`.
  static Date ToDate(const double& number);
  /// The time of `ToDateTime`.
  static Time ToTime(const double& number);

  /// A new AND node over two conditions of a parsed statement, which it takes over: its
  /// children are `left`, the keyword AND and `right`. An OR among them prints in parentheses.
  static std::unique_ptr<KyrSqlParseNode> MakeANDNode(std::unique_ptr<KyrSqlParseNode> left,
                                                      std::unique_ptr<KyrSqlParseNode> right);
};

}  // namespace kyr
