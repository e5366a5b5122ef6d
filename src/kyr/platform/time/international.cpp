/*
 * Holds one constant table of language conventions and formats dates and times from it. A request
 * for the system language goes through the environment's locale name to a table row, and other ids
 * are looked up directly. The constructor copies the chosen row into the object, so later
 * formatting reads neither the table nor the environment again. The ISO name lookup shares the
 * same table but reports an unknown id instead of replacing it.
 */
#include "kyr/platform/time/international.h"

#include <cstdlib>
#include <string_view>

namespace kyr {
namespace {

// The strings point to literals and the rows live as long as the program, so the lookups below can
// hand out references and pointers to rows. Each separator is a single char.
struct Conventions {
  Language language;
  const char* isoLanguage;
  const char* isoCountry;
  DateOrder order;
  char dateSep;
  char timeSep;
  char decimalSep;
  char thousandSep;
  const char* currency;
};

using enum DateOrder;

// The first entry of a language code is the one that the code alone chooses.
constexpr Conventions kConventions[] = {
    {Language::EnglishUS, "en", "US", MonthDayYear, '/', ':', '.', ',', "$"},
    {Language::EnglishUK, "en", "GB", DayMonthYear, '/', ':', '.', ',', "\xC2\xA3"},
    {Language::German, "de", "DE", DayMonthYear, '.', ':', ',', '.', "\xE2\x82\xAC"},
    {Language::GermanAustria, "de", "AT", DayMonthYear, '.', ':', ',', '.', "\xE2\x82\xAC"},
    {Language::GermanSwiss, "de", "CH", DayMonthYear, '.', ':', '.', '\'', "CHF"},
    {Language::French, "fr", "FR", DayMonthYear, '/', ':', ',', ' ', "\xE2\x82\xAC"},
    {Language::Italian, "it", "IT", DayMonthYear, '/', ':', ',', '.', "\xE2\x82\xAC"},
    {Language::Spanish, "es", "ES", DayMonthYear, '/', ':', ',', '.', "\xE2\x82\xAC"},
    {Language::Dutch, "nl", "NL", DayMonthYear, '-', ':', ',', '.', "\xE2\x82\xAC"},
    {Language::Portuguese, "pt", "PT", DayMonthYear, '/', ':', ',', '.', "\xE2\x82\xAC"},
    {Language::PortugueseBrazil, "pt", "BR", DayMonthYear, '/', ':', ',', '.', "R$"},
    {Language::Danish, "da", "DK", DayMonthYear, '.', ':', ',', '.', "kr."},
    {Language::Norwegian, "nb", "NO", DayMonthYear, '.', ':', ',', ' ', "kr"},
    {Language::Swedish, "sv", "SE", YearMonthDay, '-', ':', ',', ' ', "kr"},
    {Language::Finnish, "fi", "FI", DayMonthYear, '.', ':', ',', ' ', "\xE2\x82\xAC"},
    {Language::Japanese, "ja", "JP", YearMonthDay, '/', ':', '.', ',', "\xC2\xA5"},
};

// Depends on EnglishUS staying the first row of the table.
const Conventions& Fallback() { return kConventions[0]; }

// Null means that the table has no row for the id, as for `DontKnow`; callers choose between a
// fallback and a failure.
const Conventions* Find(Language language) {
  for (const Conventions& c : kConventions)
    if (c.language == language) return &c;
  return nullptr;
}

// A locale name reads language[_COUNTRY][.codeset][@modifier].
const Conventions& FromLocaleName(std::string_view name) {
  // Codeset and modifier go first, so "de_AT.UTF-8" becomes "de_AT" and then splits into "de" and
  // "AT".
  name = name.substr(0, name.find_first_of(".@"));
  const std::string_view isoLanguage = name.substr(0, name.find('_'));
  const std::string_view isoCountry = name.find('_') == std::string_view::npos
                                          ? std::string_view()
                                          : name.substr(name.find('_') + 1);
  const Conventions* sameLanguage = nullptr;
  for (const Conventions& c : kConventions) {
    if (isoLanguage != c.isoLanguage) continue;
    if (isoCountry == c.isoCountry) return c;
    // Kept only in case no row matches the country too: "de_LU" or plain "de" ends at German,
    // while "C" matches no language and gets the fallback.
    if (!sameLanguage) sameLanguage = &c;
  }
  return sameLanguage ? *sameLanguage : Fallback();
}

const Conventions& SystemConventions() {
  for (const char* variable : {"LC_ALL", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable that is set and not empty decides alone: with LC_ALL=C, a LANG of de_DE
    // is not consulted.
    if (value && *value) return FromLocaleName(value);
  }
  return Fallback();
}

const Conventions& Resolve(Language language) {
  if (language == Language::System) return SystemConventions();
  const Conventions* found = Find(language);
  return found ? *found : Fallback();
}

// Keeps only the last two decimal digits: 7 gives "07" and 1999 gives "99". Callers write higher
// digits themselves.
void AppendTwoDigits(String& text, std::uint32_t value) {
  text += static_cast<char>('0' + value / 10 % 10);
  text += static_cast<char>('0' + value % 10);
}

}  // namespace

International::International(Language language) {
  const Conventions& c = Resolve(language);
  // Taken from the row, not the argument, so `System` and `DontKnow` are never stored.
  language_ = c.language;
  order_ = c.order;
  dateSep_ = c.dateSep;
  timeSep_ = c.timeSep;
  decimalSep_ = c.decimalSep;
  thousandSep_ = c.thousandSep;
  currency_ = c.currency;
}

String International::GetDate(const Date& date) const {
  String year;
  // The year is written in two halves: 1999 gives "19", then "99".
  AppendTwoDigits(year, date.GetYear() / 100);
  AppendTwoDigits(year, date.GetYear());
  String month, day;
  AppendTwoDigits(month, date.GetMonth());
  AppendTwoDigits(day, date.GetDay());
  switch (order_) {
    case MonthDayYear:
      return month + dateSep_ + day + dateSep_ + year;
    case DayMonthYear:
      return day + dateSep_ + month + dateSep_ + year;
    case YearMonthDay:
      break;
  }
  return year + dateSep_ + month + dateSep_ + day;
}

String International::GetTime(const Time& time, bool seconds, bool hundredths) const {
  // The sign comes from the whole time, not the hour, so a negative time under one hour keeps its
  // '-'.
  String text = time.GetTime() < 0 ? "-" : "";
  // Hours from 100 up get their leading digits here: 123 gives "1", and the next call adds "23".
  if (time.GetHour() >= 100) text += std::to_string(time.GetHour() / 100);
  AppendTwoDigits(text, time.GetHour());
  text += timeSep_;
  AppendTwoDigits(text, time.GetMin());
  if (seconds) {
    text += timeSep_;
    AppendTwoDigits(text, time.GetSec());
  }
  if (hundredths) {
    text += decimalSep_;
    AppendTwoDigits(text, time.Get100Sec());
  }
  return text;
}

bool ConvertLanguageToIsoNames(Language language, String& isoLanguage, String& isoCountry) {
  isoLanguage.clear();
  isoCountry.clear();
  // `Find` is used rather than `Resolve`, whose fallback would hide an unknown id. `System` always
  // yields a row, so it cannot fail here.
  const Conventions* c = language == Language::System ? &SystemConventions() : Find(language);
  if (!c) return false;
  isoLanguage = c->isoLanguage;
  isoCountry = c->isoCountry;
  return true;
}

}  // namespace kyr
