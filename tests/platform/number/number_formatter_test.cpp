/*
 * Exercises QwNumberFormatter, which gives keys to format codes, tells their kind, recognises
 * typed text and saves and loads its entries. Standard formats have fixed keys below
 * kFirstEntryKey that are alike in different formatters, while PutEntry hands out keys from there
 * upwards, one for each pair of code and language. IsNumberFormat takes such a key to choose the
 * language in which it reads, and counts dates in days from the null date. Key 0 stands for no
 * format. A load replaces the entries as a whole or, when it fails, changes nothing.
 */
#include "kyr/platform/number/number_formatter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kyr/platform/io/fault_injection.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/memory_stream.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using namespace std::chrono;

constexpr NumberFormatType kKinds[] = {
    NumberFormatType::Number,  NumberFormatType::Currency, NumberFormatType::Date,
    NumberFormatType::Time,    NumberFormatType::DateTime, NumberFormatType::Text,
    NumberFormatType::Logical,
};
constexpr Language kLanguages[] = {Language::EnglishUS, Language::German, Language::Swedish,
                                   Language::GermanSwiss, Language::Japanese};

TEST(NumberFormatter, HasStandardFormatsOfEveryKindForEveryLanguage) {
  const QwNumberFormatter formatter(Language::German);
  std::set<std::uint32_t> keys;
  for (const Language language : kLanguages) {
    for (const NumberFormatType kind : kKinds) {
      const std::uint32_t key = formatter.GetStandardFormat(kind, language);
      EXPECT_NE(key, 0u);
      // The two ranges must not meet, or a key could mean both a standard format and an entry.
      EXPECT_LT(key, QwNumberFormatter::kFirstEntryKey);
      EXPECT_EQ(formatter.GetType(key), kind) << key;
      // Each pair of kind and language needs a key of its own, 7 times 5 or 35 different ones.
      EXPECT_TRUE(keys.insert(key).second) << key;
      // Keys are fixed: another formatter, of another language, knows them alike.
      EXPECT_EQ(QwNumberFormatter(Language::Swedish).GetStandardFormat(kind, language), key);
    }
  }
  // Both stand for the language the formatter was made with, which is German here.
  for (const Language own : {Language::System, Language::DontKnow})
    EXPECT_EQ(formatter.GetStandardFormat(NumberFormatType::Date, own),
              formatter.GetStandardFormat(NumberFormatType::Date, Language::German));
  EXPECT_EQ(formatter.GetStandardFormat(static_cast<NumberFormatType>(0x20), Language::German), 0u);
  EXPECT_EQ(formatter.GetStandardFormat(NumberFormatType::Undefined, Language::German), 0u);
  // The last of these is the first key PutEntry would give, and it stays unknown as long as the
  // formatter has no entries.
  for (const std::uint32_t unknown : {0u, 1u, 0x4070u, 0x4078u, 0x10001u, 0x100000u})
    EXPECT_EQ(formatter.GetType(unknown), NumberFormatType::Undefined) << unknown;
}

TEST(NumberFormatter, GeneratesNumberFormats) {
  QwNumberFormatter formatter(Language::German);
  struct Case {
    bool thousands, red;
    std::uint16_t decimals, leading;
    const char* code;
  };
  // The leading count is the least number of digits before the point. No leading digits and no
  // decimals still give 0, since the code would otherwise be empty. With thousands the code is
  // filled up with # to show one separator, as in #,##0. Red adds a second section for negative
  // numbers, which needs its own minus sign.
  const Case cases[] = {
      {false, false, 2, 1, "0.00"},
      {false, false, 0, 1, "0"},
      {false, false, 0, 0, "0"},
      {false, false, 1, 3, "000.0"},
      {true, false, 0, 1, "#,##0"},
      {true, false, 0, 7, "0,000,000"},
      {true, true, 3, 1, "#,##0.000;[RED]-#,##0.000"},
  };
  for (const Case& c : cases) {
    const String code =
        formatter.GenerateFormat(0, Language::DontKnow, c.thousands, c.red, c.decimals, c.leading);
    EXPECT_EQ(code, c.code);
    // Feeding the code back shows that GenerateFormat writes nothing that PutEntry would refuse.
    EXPECT_EQ(formatter.GetType(formatter.PutEntry(code, Language::DontKnow)),
              NumberFormatType::Number)
        << code;
  }
  const std::uint32_t euro =
      formatter.GetStandardFormat(NumberFormatType::Currency, Language::German);
  // The symbol comes from the format whose key is passed, and its form in [$ and ] is what makes
  // the new code a currency as well.
  const String currency = formatter.GenerateFormat(euro, Language::German, false, false, 2, 1);
  EXPECT_EQ(currency, "0.00 [$\xE2\x82\xAC]");
  EXPECT_EQ(formatter.GetType(formatter.PutEntry(currency, Language::German)),
            NumberFormatType::Currency);
  // Decimals are limited to 255, so the 0, the point and 255 zeros make 257 characters.
  EXPECT_EQ(formatter.GenerateFormat(0, Language::German, false, false, 999, 1).size(), 257u);
}

TEST(NumberFormatter, RegistersEachCodeOnceAndRefusesWhatIsNoCode) {
  QwNumberFormatter formatter(Language::EnglishUS);
  struct Case {
    const char* code;
    NumberFormatType type;
  };
  using enum NumberFormatType;
  // The placeholders decide the kind. MM means the month beside a year but minutes beside HH or
  // SS, and date and time parts together make DateTime. Refused are an unknown colour, an unclosed
  // quote or bracket, five sections, an exponent without digits, a closing backslash with nothing
  // behind it and text without any placeholder.
  const Case cases[] = {
      {"0.00", Number},
      {"General", Number},
      {"0.00E+00", Number},
      {"#,##0.00;[Red](#,##0.00);\"zero\"", Number},
      {"0%", Number},
      {"#,##0.00 [$\xE2\x82\xAC]", Currency},
      {"DD.MM.YYYY", Date},
      {"MMMM YY", Date},
      {"HH:MM", Time},
      {"MM:SS", Time},
      {"h:mm AM/PM", Time},
      {"YYYY-MM-DD HH:MM:SS", DateTime},
      {"@", Text},
      {"\"Name: \"@", Text},
      {"BOOLEAN", Logical},
      {"", Undefined},
      {"abc", Undefined},
      {"0.00;[Pink]0.00", Undefined},
      {"\"unclosed", Undefined},
      {"0;0;0;0;0", Undefined},
      {"E+00", Undefined},
      {"[$", Undefined},
      {"-", Undefined},
      {"0\\", Undefined},
  };
  std::set<std::uint32_t> keys;
  for (const Case& c : cases) {
    const std::uint32_t key = formatter.PutEntry(c.code, Language::EnglishUS);
    EXPECT_EQ(formatter.GetType(key), c.type) << c.code;
    // GetType answers Undefined for key 0, so the check above holds for refused codes too.
    if (c.type == Undefined) {
      EXPECT_EQ(key, 0u) << c.code;
      continue;
    }
    EXPECT_GE(key, QwNumberFormatter::kFirstEntryKey) << c.code;
    EXPECT_TRUE(keys.insert(key).second) << c.code;
    EXPECT_EQ(formatter.PutEntry(c.code, Language::EnglishUS), key) << c.code;
    // System means US English in this formatter and finds the same entry, while the same code in
    // German is an entry of its own.
    EXPECT_EQ(formatter.PutEntry(c.code, Language::System), key) << c.code;
    EXPECT_NE(formatter.PutEntry(c.code, Language::German), key) << c.code;
  }
}

TEST(NumberFormatter, HandsOutOneKeyPerCodeToThreadsAtOnce) {
  QwNumberFormatter formatter(Language::EnglishUS);
  constexpr int kThreads = 8, kCodes = 200;
  // The outer vector has its full size before the threads start and each thread fills only its own
  // inner one, so the formatter is the only object they share and change.
  std::vector<std::vector<std::uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop changes t while earlier threads are already running, so each takes a copy.
    threads.emplace_back([&, t] {
      // The threads all ask for the same codes in the same order, so several may want a new one at
      // once. With at most 199 decimals the limit of 255 is not reached and the 200 codes all
      // differ.
      for (int d = 0; d < kCodes; ++d)
        seen[t].push_back(
            formatter.PutEntry(formatter.GenerateFormat(0, Language::DontKnow, false, false, d, 1),
                               Language::DontKnow));
    });
  }
  // The results may be read only after every thread has ended, and destroying a thread that was
  // not joined would end the process.
  for (std::thread& thread : threads) thread.join();
  const std::set<std::uint32_t> distinct(seen[0].begin(), seen[0].end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kCodes));
  // Equal lists mean that no code was entered a second time under another key.
  for (const std::vector<std::uint32_t>& keys : seen) EXPECT_EQ(keys, seen[0]);
}

TEST(NumberFormatter, KeepsItsNullDate) {
  QwNumberFormatter formatter(Language::EnglishUS);
  EXPECT_EQ(formatter.GetNullDate(), Date(30, 12, 1899));
  EXPECT_TRUE(formatter.ChangeNullDate(Date(1, 1, 1900)));
  EXPECT_EQ(formatter.GetNullDate(), Date(1, 1, 1900));
  // The day does not exist, so the call fails and the earlier null date stays.
  EXPECT_FALSE(formatter.ChangeNullDate(Date(31, 2, 1900)));
  EXPECT_EQ(formatter.GetNullDate(), Date(1, 1, 1900));
}

// The date number of a day and time of day in the count that begins at 1899-12-30.
double DateNumber(year_month_day date, milliseconds time = {}) {
  const auto since = sys_days(date) - sys_days(1899y / December / 30);
  // Days before the null date count as negative, and the time of day is added as a fraction: 10:30
  // gives 10.5 / 24 = 0.4375.
  return static_cast<double>(since.count()) + duration<double, days::period>(time).count();
}

TEST(NumberFormatter, RecognisesNumbersDatesAndTimesOfItsLanguage) {
  struct Case {
    Language language;
    const char* text;
    NumberFormatType type;  // Undefined: not recognised
    double number;
  };
  using enum NumberFormatType;
  // In German the point divides both dates and thousands, so 31.12.2000 is a date, 1.234.567 with
  // its groups of three is a number, and 12.5 is neither. The two-digit year 29 means 2029, but 30
  // means 1930. Dates in the order year, month, day are also read in languages that write them
  // otherwise. Minutes need two digits, and 24:00 is no time of day.
  const Case cases[] = {
      {Language::German, "31.12.2000", Date, DateNumber(2000y / 12 / 31)},
      {Language::German, " 1.3.2000 ", Date, DateNumber(2000y / 3 / 1)},
      {Language::German, "29.02.2000", Date, DateNumber(2000y / 2 / 29)},
      {Language::German, "29.02.2001", Undefined, 0},
      {Language::German, "01.01.29", Date, DateNumber(2029y / 1 / 1)},
      {Language::German, "01.01.30", Date, DateNumber(1930y / 1 / 1)},
      {Language::German, "01.01.1830", Date, DateNumber(1830y / 1 / 1)},
      {Language::German, "2000-12-31", Date, DateNumber(2000y / 12 / 31)},
      {Language::German, "12.5", Undefined, 0},
      {Language::German, "12.5.00.1", Undefined, 0},
      {Language::German, "1.234,5", Number, 1234.5},
      {Language::German, "1.234.567", Number, 1234567},
      {Language::German, "12,5", Number, 12.5},
      {Language::German, "-5", Number, -5},
      {Language::German, "1234.5", Undefined, 0},
      {Language::German, "10:30", Time, 10.5 / 24},
      {Language::German, "10:30:15,5", Time, DateNumber(1899y / 12 / 30, 37815500ms)},
      {Language::German, "24:00", Undefined, 0},
      {Language::German, "10:60", Undefined, 0},
      {Language::German, "10:3", Undefined, 0},
      {Language::German, "31.12.2000 10:00:00", DateTime, DateNumber(2000y / 12 / 31, 10h)},
      {Language::German, "31.12.2000  7:05", DateTime, DateNumber(2000y / 12 / 31, 7h + 5min)},
      {Language::German, "31.12.2000 25:00", Undefined, 0},
      {Language::German, "abc", Undefined, 0},
      {Language::German, "inf", Undefined, 0},
      {Language::German, "", Undefined, 0},
      {Language::EnglishUS, "12/31/2000", Date, DateNumber(2000y / 12 / 31)},
      {Language::EnglishUS, "31/12/2000", Undefined, 0},
      {Language::EnglishUS, "12.5", Number, 12.5},
      {Language::EnglishUS, "1,234.5", Number, 1234.5},
      {Language::EnglishUS, "1,23", Undefined, 0},
      {Language::EnglishUS, "1e3", Number, 1000},
      {Language::Swedish, "2000-12-31", Date, DateNumber(2000y / 12 / 31)},
      {Language::Swedish, "1 234,5", Number, 1234.5},
      {Language::Dutch, "31-12-2000", Date, DateNumber(2000y / 12 / 31)},
      {Language::Dutch, "1899-12-29", Date, -1},
  };
  for (const Case& c : cases) {
    const QwNumberFormatter formatter(c.language);
    std::uint32_t key = 0;
    // No case expects -99, so a number written despite a failure would show.
    double number = -99;
    // With key 0 the text is read in the formatter's own language, and success puts the standard
    // key of the kind found in its place.
    const bool recognised = formatter.IsNumberFormat(c.text, key, number);
    EXPECT_EQ(recognised, c.type != Undefined) << c.text;
    EXPECT_EQ(formatter.GetType(key), c.type) << c.text;
    // After a failure the key and the number must still be what the caller passed in.
    if (!recognised) {
      EXPECT_EQ(key, 0u) << c.text;
      EXPECT_EQ(number, -99) << c.text;
      continue;
    }
    EXPECT_EQ(key, formatter.GetStandardFormat(c.type, c.language)) << c.text;
    // Many times of day have no exact binary fraction. The tolerance of 1e-9 days is about 0.09
    // milliseconds.
    EXPECT_NEAR(number, c.number, 1e-9) << c.text;
  }
}

TEST(NumberFormatter, ReadsTextInTheLanguageOfTheKeyGiven) {
  QwNumberFormatter formatter(Language::German);
  ASSERT_TRUE(formatter.ChangeNullDate(Date(1, 1, 1900)));
  const std::uint32_t usDate =
      formatter.GetStandardFormat(NumberFormatType::Date, Language::EnglishUS);
  std::uint32_t key = usDate;
  double number = 0;
  ASSERT_TRUE(formatter.IsNumberFormat("12/31/2000", key, number));
  EXPECT_EQ(key, usDate);  // of the kind found, so it stays
  // Counted from the changed null date, this is 36889 days.
  EXPECT_EQ(number, (sys_days(2000y / 12 / 31) - sys_days(1900y / 1 / 1)).count());

  // The key still holds the US date format, and its language makes 12.5 a number, which German
  // would refuse. The kind differs this time, so the key is replaced by the standard number format
  // of the same language.
  ASSERT_TRUE(formatter.IsNumberFormat("12.5", key, number));  // still US English
  EXPECT_EQ(key, formatter.GetStandardFormat(NumberFormatType::Number, Language::EnglishUS));
  EXPECT_EQ(number, 12.5);

  const std::uint32_t custom = formatter.PutEntry("YYYY/MM/DD", Language::Japanese);
  key = custom;
  ASSERT_TRUE(formatter.IsNumberFormat("2000/01/02", key, number));
  // An entry's key is treated like a standard one: it sets the language and stays when the text is
  // of its kind.
  EXPECT_EQ(key, custom);
  EXPECT_EQ(number, (sys_days(2000y / 1 / 2) - sys_days(1900y / 1 / 1)).count());
}

// Little-endian bytes of an integer, as the saved form holds them.
std::string Bytes(std::uint64_t value, int size) {
  std::string bytes;
  // The lowest byte comes first, so 0x0407 in two bytes gives 07 and then 04. The size may be at
  // most 8, as shifting by 64 bits or more is undefined.
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

// The form holds the null date and every entry with its key, so two formatters can be compared by
// these bytes alone.
std::string SavedForm(QwNumberFormatter& formatter) {
  QwMemoryStream stream;
  EXPECT_TRUE(formatter.Save(stream));
  return std::string(stream.GetData());
}

TEST(NumberFormatter, SavesInTheDocumentedForm) {
  QwNumberFormatter formatter(Language::German);
  ASSERT_TRUE(formatter.ChangeNullDate(Date(1, 1, 1900)));
  ASSERT_EQ(formatter.PutEntry("0.00", Language::DontKnow), 0x100000u);
  ASSERT_EQ(formatter.PutEntry("DD.MM.YY", Language::German), 0x100001u);
  // A version in two bytes comes first, then the null date as one decimal number, here 19000101,
  // and the count of entries. Each entry has its key, its language, the length of its code in
  // bytes and the code. The entry made with DontKnow keeps that value and is not stored as German.
  const std::string expected = Bytes(1, 2) + Bytes(19000101, 4) + Bytes(2, 4) +                //
                               Bytes(0x100000, 4) + Bytes(0x03FF, 2) + Bytes(4, 4) + "0.00" +  //
                               Bytes(0x100001, 4) + Bytes(0x0407, 2) + Bytes(8, 4) + "DD.MM.YY";
  QwMemoryStream stream;
  // The saved form is little-endian whatever the stream is set to, and the caller's setting must
  // be back in place afterwards.
  stream.SetNumberFormatInt(NumberFormatInt::BigEndian);
  stream << std::uint8_t{0xAB};  // the form is written where the stream stands
  ASSERT_TRUE(formatter.Save(stream));
  EXPECT_EQ(stream.GetData(), "\xAB" + expected);
  EXPECT_EQ(stream.GetNumberFormatInt(), NumberFormatInt::BigEndian);
  EXPECT_EQ(SavedForm(formatter), expected);
}

TEST(NumberFormatter, LoadsWhatItSaved) {
  QwNumberFormatter saved(Language::German);
  ASSERT_TRUE(saved.ChangeNullDate(Date(1, 1, 1904)));
  const String codes[] = {"0.000", "#,##0 [$\xE2\x82\xAC]", "HH:MM", "YYYY-MM-DD", "@"};
  std::vector<std::uint32_t> keys;
  for (const String& code : codes) keys.push_back(saved.PutEntry(code, Language::Swedish));
  const std::string bytes = SavedForm(saved);
  QwMemoryStream stream(bytes);

  QwNumberFormatter loaded(Language::EnglishUS);
  ASSERT_EQ(loaded.PutEntry("0", Language::EnglishUS), 0x100000u);  // replaced by the load
  stream.SetNumberFormatInt(NumberFormatInt::BigEndian);
  ASSERT_TRUE(loaded.Load(stream));
  EXPECT_EQ(stream.GetNumberFormatInt(), NumberFormatInt::BigEndian);
  EXPECT_EQ(loaded.GetNullDate(), Date(1, 1, 1904));
  // The same bytes again prove that the null date, keys, languages and codes all came through.
  EXPECT_EQ(SavedForm(loaded), bytes);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(loaded.GetType(keys[i]), saved.GetType(keys[i])) << codes[i];
    // A loaded code must be found again by its text and language, not entered a second time.
    EXPECT_EQ(loaded.PutEntry(codes[i], Language::Swedish), keys[i]) << codes[i];
  }
  // Numbering goes on after the highest loaded key, so a key that was saved does not get a second
  // meaning.
  EXPECT_EQ(loaded.PutEntry("0", Language::EnglishUS), keys.back() + 1);
  // Text is read in the language of the loaded key.
  std::uint32_t key = keys[3];
  double number = 0;
  ASSERT_TRUE(loaded.IsNumberFormat("1904-01-03", key, number));
  EXPECT_EQ(key, keys[3]);
  EXPECT_EQ(number, 2);

  QwNumberFormatter empty(Language::EnglishUS);
  QwMemoryStream none(SavedForm(empty));
  // A form without entries is valid and empties the formatter, after which the keys start from the
  // beginning.
  ASSERT_TRUE(loaded.Load(none));
  EXPECT_EQ(loaded.GetType(keys[0]), NumberFormatType::Undefined);
  EXPECT_EQ(loaded.PutEntry("0", Language::EnglishUS), 0x100000u);
}

TEST(NumberFormatter, RefusesDamagedFormsAndStaysAsItWas) {
  QwNumberFormatter source(Language::German);
  source.PutEntry("0.00", Language::German);
  source.PutEntry("HH:MM", Language::German);
  const std::string good = SavedForm(source);
  const std::string header = Bytes(1, 2) + Bytes(18991230, 4);
  // Builds a well-formed entry, so that each form using it is wrong only in the way its remark
  // names.
  const auto entry = [](std::uint32_t key, const std::string& code) {
    return Bytes(key, 4) + Bytes(0x0407, 2) + Bytes(code.size(), 4) + code;
  };
  // Keys must rise from one entry to the next, which rules out both a wrong order and a repeated
  // key. The highest 32-bit key is refused too, as the one after it would wrap around to 0, the
  // sign for no format. The last form claims a code of 0xFFFFFFF0 bytes with none behind it, so a
  // length has to be held against what is left.
  std::vector<std::string> damaged = {
      Bytes(2, 2) + good.substr(2),                                        // unknown version
      Bytes(1, 2) + Bytes(19000230, 4) + Bytes(0, 4),                      // no such null date
      header + Bytes(1, 4) + entry(0x4071, "0"),                           // a standard key
      header + Bytes(1, 4) + entry(0xFFFFFFFF, "0"),                       // the last key
      header + Bytes(2, 4) + entry(0x100005, "0") + entry(0x100002, "#"),  // keys out of order
      header + Bytes(2, 4) + entry(0x100005, "0") + entry(0x100005, "#"),  // a key twice
      header + Bytes(2, 4) + entry(0x100001, "0") + entry(0x100002, "0"),  // a code twice
      header + Bytes(1, 4) + entry(0x100001, "abc"),                       // no format code
      header + Bytes(0xFFFFFFFF, 4) + entry(0x100001, "0"),                // a count far too large
      header + Bytes(1, 4) + Bytes(0x100001, 4) + Bytes(0x0407, 2) + Bytes(0xFFFFFFF0, 4),
  };
  // Adds every shorter beginning of a good form, from no bytes at all to one byte less than the
  // whole, so that the data ends once at each possible place.
  for (std::size_t length = 0; length < good.size(); ++length)
    damaged.push_back(good.substr(0, length));

  QwNumberFormatter formatter(Language::EnglishUS);
  ASSERT_TRUE(formatter.ChangeNullDate(Date(1, 1, 1900)));
  const std::uint32_t kept = formatter.PutEntry("#,##0", Language::EnglishUS);
  // One formatter takes all the forms in turn, so whatever a failed load left behind would also
  // show in later rounds.
  for (const std::string& bytes : damaged) {
    QwMemoryStream stream(bytes);
    EXPECT_FALSE(formatter.Load(stream)) << bytes.size() << " bytes";
    EXPECT_EQ(formatter.GetNullDate(), Date(1, 1, 1900));
    EXPECT_EQ(formatter.GetType(kept), NumberFormatType::Number);
    EXPECT_EQ(formatter.PutEntry("#,##0", Language::EnglishUS), kept);
    // The first round enters this code and the later ones find it again. A failed load that used
    // up a key or dropped entries would change the number.
    EXPECT_EQ(formatter.PutEntry("0.00", Language::German), kept + 1);
  }
}

TEST(NumberFormatter, ReportsAFailedWriteWhenSaving) {
  const test::TempDir dir;
  QwNumberFormatter formatter(Language::German);
  formatter.PutEntry("0.00", Language::German);
  QwFileStream stream(dir / "formats", StreamModes{StreamMode::Read, StreamMode::Write});
  ASSERT_TRUE(stream.IsOpen());
  {
    // The fault lasts only as long as this scope, so the second Save below can reach the disk.
    const sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1, .error = ENOSPC});
    // Save itself must report the failed write, so bytes still waiting in a buffer may not count
    // as saved.
    EXPECT_FALSE(formatter.Save(stream));
  }
  EXPECT_EQ(stream.GetError(), IoError::DiskFull);
  // The error would otherwise stay on the stream, and the seek lets the second form overwrite
  // whatever the first one left.
  stream.ResetError();
  stream.Seek(0);
  EXPECT_TRUE(formatter.Save(stream));
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(test::ReadFile(dir / "formats"), SavedForm(formatter));
}

}  // namespace
}  // namespace kyr
