#pragma once

#include <cstdint>

#include "kyr/platform/text/string.h"
#include "kyr/platform/time/date_time.h"

namespace kyr {

/// A language and country, by its 16-bit language id. `System` stands for the language of the
/// process's locale settings, `DontKnow` for no language in particular.
enum class Language : std::uint16_t {
  System = 0x0000,
  DontKnow = 0x03FF,
  Danish = 0x0406,
  German = 0x0407,
  EnglishUS = 0x0409,
  Finnish = 0x040B,
  French = 0x040C,
  Italian = 0x0410,
  Japanese = 0x0411,
  Dutch = 0x0413,
  Norwegian = 0x0414,
  PortugueseBrazil = 0x0416,
  Swedish = 0x041D,
  GermanSwiss = 0x0807,
  EnglishUK = 0x0809,
  Portuguese = 0x0816,
  GermanAustria = 0x0C07,
  Spanish = 0x0C0A,
};

/// The order of day, month and year in a date text.
enum class DateOrder : std::uint8_t { MonthDayYear = 0, DayMonthYear = 1, YearMonthDay = 2 };

/// The conventions of one language for date, time and number texts. `System` is resolved when
/// the object is made, from LC_ALL, else LANG (such as "de_DE.UTF-8"); a language this table does
/// not know, `DontKnow`, and the C locale give EnglishUS. Times are written on the 24-hour clock
/// in every language. Objects do not change once made.
class International {
 public:
  explicit International(Language language = Language::System);

  /// The language whose conventions these are: never `System` or `DontKnow`.
  Language GetLanguage() const { return language_; }

  DateOrder GetDateFormat() const { return order_; }
  char GetDateSep() const { return dateSep_; }
  char GetTimeSep() const { return timeSep_; }
  char GetNumDecimalSep() const { return decimalSep_; }
  char GetNumThousandSep() const { return thousandSep_; }
  /// The currency symbol, UTF-8.
  const String& GetCurrSymbol() const { return currency_; }

  /// The date with two-digit day and month and four-digit year in the language's order, such as
  /// 31.12.2000 in German and 12/31/2000 in US English.
  String GetDate(const Date& date) const;
  /// Hours and minutes, with seconds and with hundredths (behind the decimal separator) as
  /// asked, each of two digits: 09:05:30. A negative time is preceded by '-'.
  String GetTime(const Time& time, bool seconds = true, bool hundredths = false) const;

 private:
  Language language_;
  DateOrder order_;
  char dateSep_;
  char timeSep_;
  char decimalSep_;
  char thousandSep_;
  String currency_;
};

/// The ISO 639 language code and ISO 3166 country code of a language ("de" and "DE"), with
/// `System` resolved as `International` does. Answers false, leaving both empty, for
/// `DontKnow` and for ids this table does not know.
bool ConvertLanguageToIsoNames(Language language, String& isoLanguage, String& isoCountry);

}  // namespace kyr
