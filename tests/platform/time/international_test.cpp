/*
 * Checks how dates, times and separators are written for a language, and how languages map to ISO
 * codes and to the locale settings of the environment. Tests that depend on the system language
 * set LC_ALL and LANG through ScopedVariable, which puts the old values back. The environment
 * belongs to the whole process, so these tests must not overlap with others that read it.
 */
#include "kyr/platform/time/international.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kyr {
namespace {

TEST(International, WritesDatesInTheOrderOfTheLanguage) {
  struct Case {
    Language language;
    const char* date;
  };
  // DontKnow and a number without an entry of its own both fall back to the American form.
  const Case cases[] = {
      {Language::EnglishUS, "12/31/2000"}, {Language::EnglishUK, "31/12/2000"},
      {Language::German, "31.12.2000"},    {Language::Dutch, "31-12-2000"},
      {Language::Swedish, "2000-12-31"},   {Language::Japanese, "2000/12/31"},
      {Language::DontKnow, "12/31/2000"},  {static_cast<Language>(0x0401), "12/31/2000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(International(c.language).GetDate(Date(31, 12, 2000)), c.date)
        << static_cast<int>(c.language);
  // Day and month are filled up to two digits and the year to four.
  EXPECT_EQ(International(Language::German).GetDate(Date(5, 7, 987)), "05.07.0987");
}

TEST(International, WritesTimesWithOrWithoutSecondsAndHundredths) {
  const International german(Language::German);
  EXPECT_EQ(german.GetTime(Time(9, 5, 30, 7)), "09:05:30");
  // The flags ask for seconds and for hundredths; hundredths follow the decimal separator of the
  // language, a comma in German and a point in American English.
  EXPECT_EQ(german.GetTime(Time(9, 5, 30, 7), false, false), "09:05");
  EXPECT_EQ(german.GetTime(Time(9, 5, 30, 7), true, true), "09:05:30,07");
  EXPECT_EQ(International(Language::EnglishUS).GetTime(Time(23, 0), true, true), "23:00:00.00");
  // 5:30 packs to 5300000; negating the word makes a negative span, whose sign is written once in
  // front.
  EXPECT_EQ(german.GetTime(Time(-Time(5, 30).GetTime())), "-05:30:00");
  // Hours are not cut to a day and may take more than two digits.
  EXPECT_EQ(german.GetTime(Time(123, 4)), "123:04:00");
}

TEST(International, GivesTheSeparatorsOfTheLanguage) {
  const International german(Language::German), us(Language::EnglishUS);
  EXPECT_EQ(german.GetLanguage(), Language::German);
  EXPECT_EQ(german.GetNumDecimalSep(), ',');
  EXPECT_EQ(german.GetNumThousandSep(), '.');
  EXPECT_EQ(german.GetDateFormat(), DateOrder::DayMonthYear);
  EXPECT_EQ(us.GetNumDecimalSep(), '.');
  EXPECT_EQ(us.GetNumThousandSep(), ',');
  EXPECT_EQ(us.GetDateFormat(), DateOrder::MonthDayYear);
  EXPECT_EQ(International(Language::GermanSwiss).GetNumThousandSep(), '\'');
  EXPECT_EQ(International(Language::French).GetCurrSymbol(), "\xE2\x82\xAC");
}

// Sets a variable of the environment for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer that getenv returned. An
    // empty old_ means the variable was not set.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value stands for a variable that is not set, which differs from one set to "".
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(International, TakesTheSystemLanguageFromTheLocaleSettings) {
  struct Case {
    const char* lcAll;
    const char* lang;
    Language language;
  };
  // LC_ALL goes before LANG unless it is empty, and whatever follows the country, such as
  // ".UTF-8@euro", is ignored. "C", unknown names and no setting at all give American English.
  const Case cases[] = {
      {nullptr, "de_DE.UTF-8", Language::German},
      {nullptr, "de_CH.UTF-8@euro", Language::GermanSwiss},
      {nullptr, "de_LU.UTF-8", Language::German},  // the first German of the table
      {"sv_SE", "de_DE.UTF-8", Language::Swedish},
      {"", "en_GB", Language::EnglishUK},
      {nullptr, "C.UTF-8", Language::EnglishUS},
      {nullptr, "xx_YY", Language::EnglishUS},
      {nullptr, nullptr, Language::EnglishUS},
  };
  for (const Case& c : cases) {
    // The variables change with every row, so the language has to be read afresh each time and not
    // remembered from the first.
    const ScopedVariable lcAll("LC_ALL", c.lcAll), lang("LANG", c.lang);
    EXPECT_EQ(International().GetLanguage(), c.language) << c.lang;
    String systemLanguage, systemCountry, isoLanguage, isoCountry;
    EXPECT_TRUE(ConvertLanguageToIsoNames(Language::System, systemLanguage, systemCountry));
    EXPECT_TRUE(ConvertLanguageToIsoNames(c.language, isoLanguage, isoCountry));
    EXPECT_EQ(systemLanguage + "_" + systemCountry, isoLanguage + "_" + isoCountry) << c.lang;
  }
}

TEST(International, NamesLanguagesByTheirIsoCodes) {
  struct Case {
    Language language;
    bool known;
    const char* isoLanguage;
    const char* isoCountry;
  };
  const Case cases[] = {
      {Language::German, true, "de", "DE"},           {Language::EnglishUS, true, "en", "US"},
      {Language::PortugueseBrazil, true, "pt", "BR"}, {Language::DontKnow, false, "", ""},
      {static_cast<Language>(0x0401), false, "", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that an unknown language empties both results instead of leaving
    // them alone.
    String isoLanguage = "x", isoCountry = "y";
    EXPECT_EQ(ConvertLanguageToIsoNames(c.language, isoLanguage, isoCountry), c.known);
    EXPECT_EQ(isoLanguage, c.isoLanguage);
    EXPECT_EQ(isoCountry, c.isoCountry);
  }
  const ScopedVariable lcAll("LC_ALL", "nl_NL.UTF-8");
  String isoLanguage, isoCountry;
  EXPECT_TRUE(ConvertLanguageToIsoNames(Language::System, isoLanguage, isoCountry));
  EXPECT_EQ(isoLanguage + "_" + isoCountry, "nl_NL");
}

}  // namespace
}  // namespace kyr
