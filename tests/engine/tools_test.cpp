/*
 * Checks KyrTools from the outside, mostly by letting an independent judge decide. SQL literals
 * and quoted names go to an in-memory SQLite database, which has to read back the value they were
 * made from. Date numbers, which count days from 1900-01-01 as 0, are compared with a calendar
 * computed by std::chrono. The joined condition is printed back to SQL and has to select the same
 * rows as a hand-written one. Tests that convert values keep a ConverterScope alive on their
 * stack, because numbers and texts go through the converter.
 */
#include "kyr/engine/tools.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "kyr/engine/variant.h"
#include "kyr/platform/number/number_formatter.h"
#include "kyr/platform/sql/parser.h"
#include "values.h"

namespace kyr {
namespace {

using namespace test;
using Type = KyrDatabaseType;

/// An in-memory SQLite database that evaluates one literal at a time.
class SqliteReader {
 public:
  // A failed open is recorded without ending construction. SQLite can hand out a handle even then,
  // so db_ takes it in both cases and closes it.
  SqliteReader() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    db_.reset(db);
  }

  /// The statement "SELECT <literal>" prepared and stepped to its row; null when SQLite
  /// refuses it.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> Select(const std::string& literal) {
    // Stays null when the prepare fails, and the returned pointer is then empty. Callers therefore
    // test the row before they read a column.
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT " + literal;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &statement,
                           nullptr) != SQLITE_OK) {
      // Some literals are over 70000 characters long, so the message shows only the beginning of
      // the SQL.
      ADD_FAILURE() << sqlite3_errmsg(db_.get()) << " in " << sql.substr(0, 200);
    } else {
      // A SELECT without FROM yields one row, so anything but SQLITE_ROW means that evaluating the
      // literal failed.
      EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    }
    // The result owns the statement and finalizes it. It must be gone before the reader closes the
    // database, since sqlite3_close refuses while statements are open; the row variables in the
    // methods below see to that.
    return {statement, sqlite3_finalize};
  }

  // The type is checked first because sqlite3_column_text would turn a number into text, and an
  // unquoted literal would then pass. The substitute string equals none of the expected texts, so
  // the comparison in the test fails.
  std::string Text(const std::string& literal) {
    const auto row = Select(literal);
    if (!row || sqlite3_column_type(row.get(), 0) != SQLITE_TEXT) return "<not a text>";
    // Braces evaluate from left to right, so the text is fetched before its length and the byte
    // count belongs to the UTF-8 form.
    return {reinterpret_cast<const char*>(sqlite3_column_text(row.get(), 0)),
            static_cast<std::size_t>(sqlite3_column_bytes(row.get(), 0))};
  }
  // SQLite gives a literal the type REAL only if it has a decimal point or an exponent, or is too
  // big for 64 bits. The check thus also tells 2.5000 from a number that lost its decimals. A
  // refused literal yields 0 after the failure is recorded.
  double Real(const std::string& literal) {
    const auto row = Select(literal);
    EXPECT_TRUE(row && sqlite3_column_type(row.get(), 0) == SQLITE_FLOAT) << literal;
    return row ? sqlite3_column_double(row.get(), 0) : 0;
  }
  // An integer literal beyond 64 bits becomes REAL in SQLite, so the type check catches a value
  // that grew out of range, before the number is compared.
  sqlite3_int64 Integer(const std::string& literal) {
    const auto row = Select(literal);
    EXPECT_TRUE(row && sqlite3_column_type(row.get(), 0) == SQLITE_INTEGER) << literal;
    return row ? sqlite3_column_int64(row.get(), 0) : 0;
  }
  // A literal that SQLite refuses counts as not null, and Select has already recorded the failure.
  bool IsNull(const std::string& literal) {
    const auto row = Select(literal);
    return row && sqlite3_column_type(row.get(), 0) == SQLITE_NULL;
  }
  /// The values of the first column of every row of a query, in order.
  std::vector<std::string> Rows(const std::string& query) {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_.get(), query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_.get()) << " in " << query;
      return rows;
    }
    // The first column has to hold a value in each row, because a NULL would give the string
    // constructor a null pointer.
    while (sqlite3_step(statement) == SQLITE_ROW)
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // This statement is held by a plain pointer, so it is finalized by hand once the rows are
    // copied out.
    sqlite3_finalize(statement);
    return rows;
  }
  // sqlite3_exec runs all statements of a text separated by semicolons, so one call can both
  // create and fill a table.
  void Execute(const std::string& sql) {
    EXPECT_EQ(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_.get());
  }
  // Uses the quoted name as a column alias and asks SQLite what the column is called. For
  // "we""ird" the answer is we"ird, so the quoting is undone by SQLite's own parser.
  std::string ColumnName(const std::string& quotedName) {
    const auto row = Select("1 AS " + quotedName);
    return row ? sqlite3_column_name(row.get(), 0) : "";
  }

 private:
  // The deleter is set here, and the reset in the constructor replaces only the handle.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db_{nullptr, sqlite3_close};
};

// Quoting is on by default, the form in which a text is a complete SQL literal. With quote off a
// text comes back bare, as O'Neil instead of 'O''Neil'.
String Literal(Type type, const XaqAny& value, bool quote = true) {
  return KyrTools::SQLString(type, ODbVariant(value), quote);
}

TEST(KyrToolsSQLString, SqliteReadsTextLiteralsBackUnchanged) {
  const ConverterScope converter;
  SqliteReader sqlite;
  // Grows past 65535 units, so a length or position kept in 16 bits would cut the text. The quote
  // added last makes the doubling happen right before the closing quote.
  std::u16string long_text;
  while (long_text.size() < 70000) long_text += u"it's \"quoted\" and ' again, Grüße ";
  long_text += u"'";
  // Quotes stand at the start, at the end, in runs and alone. The last sign of the mixed text lies
  // outside the 16-bit range and takes two UTF-16 units, which must become a single UTF-8
  // character.
  const std::u16string texts[] = {
      u"O'Neil", u"", u"'", u"''", u"a'b''c'''", u"Grüße, 日本語, \U0001F600", long_text,
  };
  for (const std::u16string& text : texts) {
    for (const Type type : {Type::VarChar, Type::Char, Type::LongVarChar, Type::Other})
      EXPECT_EQ(sqlite.Text(Literal(type, Text(text))), Utf8(text))
          << "type " << static_cast<int>(type) << ", text of " << text.size() << " units";
  }
  // Reading back proves only the meaning. These two lines fix the exact spelling, with the inner
  // quote doubled only when the literal is quoted.
  EXPECT_EQ(Literal(Type::VarChar, Text(u"O'Neil")), "'O''Neil'");
  EXPECT_EQ(Literal(Type::VarChar, Text(u"O'Neil"), false), "O'Neil");
}

TEST(KyrToolsSQLString, SqliteReadsNumberLiteralsBackUnchanged) {
  const ConverterScope converter;
  SqliteReader sqlite;
  // The comparison below is exact, so each literal needs enough digits to restore the same double.
  // 0.1 + 0.2, for example, is 0.30000000000000004 and must not come back as 0.3.
  constexpr double kDoubles[] = {
      0.00001,
      2.5,
      1.0 / 3,
      -1e-10,
      123456789.123456789,
      1e22,
      -0.0001,
      5e-5,
      0.1 + 0.2,
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(),
  };
  for (const double number : kDoubles)
    for (const Type type : {Type::Double, Type::Decimal, Type::Numeric, Type::Currency})
      EXPECT_EQ(sqlite.Real(Literal(type, Double(number))), number)
          << Literal(type, Double(number));
  // Four decimals stay where they suffice.
  EXPECT_EQ(Literal(Type::Decimal, Double(2.5)), "2.5000");
  // Four decimals would give 0.0000 here, so the number of decimals grows until the value
  // survives.
  EXPECT_EQ(Literal(Type::Double, Double(0.00001)), "0.00001");
  // As a double, 0.1f is about 0.10000000149. Four decimals still suffice, because they only have
  // to lead back to the same float.
  EXPECT_EQ(Literal(Type::Real, Float(0.1f)), "0.1000");
  // The literal is read as a double and narrowed before the comparison, since only single
  // precision is promised for a Float value.
  EXPECT_EQ(static_cast<float>(sqlite.Real(Literal(Type::Real, Float(1.0f / 3)))), 1.0f / 3);

  // The upper limit shows any detour through a double, which would round 9223372036854775807 up to
  // 9223372036854775808.
  constexpr std::int64_t kHypers[] = {std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min(), 0, -1};
  for (const std::int64_t number : kHypers) {
    EXPECT_EQ(sqlite.Integer(Literal(Type::BigInt, Hyper(number))), number);
    // The column type does not narrow the value: the full 64-bit number also comes back under
    // Type::Integer.
    EXPECT_EQ(sqlite.Integer(Literal(Type::Integer, Hyper(number))), number);
  }
  // The decimals are added to the exact integer. Formatting it as a double would change the last
  // digits to 808.
  EXPECT_EQ(Literal(Type::Decimal, Hyper(std::numeric_limits<std::int64_t>::max())),
            "9223372036854775807.0000");
  EXPECT_EQ(sqlite.Integer(Literal(Type::Integer, Long(std::numeric_limits<std::int32_t>::min()))),
            std::numeric_limits<std::int32_t>::min());
  // Truth values are written as the digits 1 and 0, not as words.
  EXPECT_EQ(Literal(Type::Integer, Bool(true)), "1");
  EXPECT_EQ(Literal(Type::Bit, Bool(false)), "0");
  EXPECT_EQ(Literal(Type::Integer, Long(42)), "42");
  // An empty value becomes SQL NULL whatever the column type. The spaces around the word in the
  // next check are part of the result.
  EXPECT_TRUE(sqlite.IsNull(Literal(Type::Integer, XaqAny())));
  EXPECT_EQ(Literal(Type::Date, XaqAny()), " NULL ");
}

// SQLite does not know the brace escapes of ODBC, so these literals are compared as text instead
// of being evaluated.
TEST(KyrToolsSQLString, WritesDatesAsEscapeClauses) {
  const ConverterScope converter;
  struct Case {
    Type type;
    XaqAny value;
    bool quote;
    const char* literal;
  };
  // The packed arguments read as yyyymmdd and hhmmss plus hundredths, so 12301550 is 12:30:15.50,
  // and the literal drops the half second. A timestamp whose time is 0 is written as a plain date.
  // The number 36524.5 is noon of 2000-01-01, which lies 36524 days after 1900-01-01. A date
  // column given a text with a time keeps only the date.
  const Case cases[] = {
      {Type::Date, DateOf(2000, 5, 8), true, "{D '2000-05-08'}"},
      {Type::Date, Text(u"2000-05-08 10:11:12"), false, "2000-05-08"},
      {Type::Time, TimeOf(12301550), true, "{T '12:30:15'}"},
      {Type::Timestamp, DateTimeOf(20000508, 0), true, "{D '2000-05-08'}"},
      {Type::Timestamp, DateTimeOf(20000508, 12301550), true, "{TS '2000-05-08 12:30:15'}"},
      {Type::Timestamp, Double(36524.5), false, "2000-01-01 12:00:00"},
      {Type::VarChar, DateOf(2000, 5, 8), true, "'2000-05-08'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Literal(c.type, c.value, c.quote), c.literal);
}

TEST(KyrToolsSQLString, GivesNoTextForAValueItCannotConvert) {
  const ConverterScope converter;
  // Failure shows as an empty string, not as an exception. It cannot be confused with an empty
  // text, whose quoted literal still has its two quotes. NaN and the infinities belong here
  // because SQL has no number literal for them.
  const struct {
    Type type;
    XaqAny value;
  } cases[] = {
      {Type::VarChar, Bytes({1, 2})}, {Type::Char, PointOf(1, 2)},
      {Type::Date, Text(u"no date")}, {Type::Timestamp, Text(u"2000-13-45")},
      {Type::Time, Long(3)},          {Type::Double, Double(std::nan(""))},
      {Type::Decimal, Text(u"lots")}, {Type::Double, Double(-HUGE_VAL)},
  };
  for (const auto& c : cases) EXPECT_EQ(Literal(c.type, c.value), "") << static_cast<int>(c.type);

  // A column of whole numbers takes only a number: what reads otherwise would be SQL of its
  // own, a column name or an operator.
  const struct {
    Type type;
    XaqAny value;
    bool quote;
    const char* literal;
  } numbers[] = {
      {Type::Integer, Text(u"'"), false, ""},
      {Type::BigInt, Text(u";"), false, ""},
      {Type::BigInt, Text(u"1; DROP TABLE T"), false, ""},
      {Type::SmallInt, Text(u"x"), false, ""},
      {Type::TinyInt, Text(u"1 OR 1=1"), false, ""},
      {Type::Integer, Double(std::nan("")), true, ""},
      {Type::SmallInt, Double(-HUGE_VAL), false, ""},
      {Type::BigInt, Double(HUGE_VAL), true, ""},
      {Type::Integer, DateOf(2000, 5, 8), false, ""},
      {Type::Integer, Text(u"-42"), false, "-42"},
      {Type::BigInt, Text(u"+7"), false, "+7"},
      {Type::Integer, Text(u"2.5E1"), false, "2.5E1"},
      {Type::BigInt, Hyper(-9), false, "-9"},
      {Type::Integer, Double(4.5), false, "4.5"},
      // Quoted, a text is a character literal, which the server converts or refuses.
      {Type::Integer, Text(u"'"), true, "''''"},
      {Type::BigInt, Text(u"12"), true, "'12'"},
  };
  // Accepted text keeps its spelling, so +7 and 2.5E1 are passed on as they are, and 4.5 is not
  // rounded. The whole text has to be a number: "1; DROP TABLE T" starts with one and still gives
  // nothing. A bare date is refused too, since 2000-05-08 would be read as a subtraction with the
  // result 1987.
  for (const auto& c : numbers)
    EXPECT_EQ(Literal(c.type, c.value, c.quote), c.literal)
        << static_cast<int>(c.type) << (c.quote ? " quoted" : "");
  SqliteReader sqlite;
  // The leading quote is doubled, so the literal runs to its own closing quote and SQLite sees one
  // text rather than a second statement.
  EXPECT_EQ(sqlite.Text(Literal(Type::Integer, Text(u"'; DROP TABLE T --"))), "'; DROP TABLE T --");
  // Without the converter numbers have no text, and characters no literal.
  const ConverterScope noConverter(false);
  // The scope opened just above takes the place of the outer converter until the test ends, so
  // checks that need the converter have to come before it.
  EXPECT_EQ(Literal(Type::VarChar, Long(1)), "");
}

TEST(KyrToolsSetQuotation, DoublesTheQuoteInsideAnyLength) {
  SqliteReader sqlite;
  // The arguments are the text, the quote put around it, and what replaces each such quote inside.
  EXPECT_EQ(KyrTools::SetQuotation("O'Neil", "'", "''"), "'O''Neil'");
  EXPECT_EQ(KyrTools::SetQuotation("plain", "'", "''"), "'plain'");
  EXPECT_EQ(KyrTools::SetQuotation("as \"is\"", "", ""), "as \"is\"");
  // Again longer than 65535 characters, and ending in two adjacent quotes. Both are doubled, so
  // five quotes in a row close the name.
  std::string name(70000, 'n');
  name += "\"x\"\"";
  for (const std::string& text : {std::string("we\"ird"), std::string("\""), name})
    EXPECT_EQ(sqlite.ColumnName(KyrTools::SetQuotation(text, "\"", "\"\"")), text);
}

TEST(KyrToolsDates, TextsOfDatesAndTimes) {
  // Date takes day, month, year, while the text runs from year to day.
  EXPECT_EQ(KyrTools::ToDateString(Date(8, 5, 2000)), "2000-05-08");
  // The year is padded to four digits, which the parser tested below also expects.
  EXPECT_EQ(KyrTools::ToDateString(Date(1, 1, 12)), "0012-01-01");
  // The packed time -5300000 stands for 5 hours 30 minutes below zero; the text leaves out the
  // sign.
  EXPECT_EQ(KyrTools::ToTimeString(Time(-5300000)), "05:30:00");
  // The 99 hundredths are cut off. Rounding them would give 24:00:00, which is no time of day.
  EXPECT_EQ(KyrTools::ToTimeString(Time(23595999)), "23:59:59");
  EXPECT_EQ(KyrTools::ToDateTimeString(DateTime(Date(31, 12, 1899), Time(1020300))),
            "1899-12-31 01:02:03");
}

TEST(KyrToolsDates, ParsesOnlyWholeDatesAndTimesOfDay) {
  // A value no case produces, so the loop can tell that a refused text left the output argument
  // alone.
  const double unchanged = -123.0;
  struct Case {
    const char* text;
    bool accepted;
    double number;
  };
  // Day 0 is 1900-01-01, and a time adds its fraction of a day: 18:00 on the day before is -1 +
  // 0.75 = -0.25. A time alone belongs to day 0. The refused texts break the fixed shape
  // (two-digit fields, one space, seconds present), contain a sign or letter, or name a day or
  // hour that does not exist. Their number field is not used.
  const Case cases[] = {
      {"2000-05-08", true, 36652},
      {"1900-01-01", true, 0},
      {"1899-12-31 18:00:00", true, -0.25},
      {"10:00:00", true, 10.0 / 24},
      {"23:59:59", true, 86399.0 / 86400},
      {"2000-02-29", true, 36583},
      {"2000-5-8", false, 0},
      {"2000-05-08T10:00:00", false, 0},
      {"2000-05-08  10:00:00", false, 0},
      {"10:00", false, 0},
      {"2000-13-45", false, 0},
      {"2001-02-29", false, 0},
      {"2000-00-10", false, 0},
      {"20a0-01-01", false, 0},
      {"2000-0x-01", false, 0},
      {"1a:00:00", false, 0},
      {"+1:00:00", false, 0},
      {"24:00:00", false, 0},
      {"12:60:00", false, 0},
      {"2000-05-08 25:00:00", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    double number = unchanged;
    EXPECT_EQ(KyrTools::ToDateTime(number, c.text), c.accepted) << c.text;
    // Times are fractions such as 10/24 without an exact binary form, so the comparison allows a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(number, c.accepted ? c.number : unchanged) << c.text;
  }
}

/// The date and time, to the hundredth, of `ms` milliseconds after 1900-01-01 00:00, by
/// std::chrono.
DateTime ChronoDateTime(std::int64_t ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> moment = sys_days(year(1900) / January / 1) + milliseconds(ms);
  // floor rounds down below zero as well. For -10 ms it gives 1899-12-31 and leaves 23:59:59.99 as
  // the time; a cast toward zero would give 1900-01-01 and a negative time.
  const sys_days day = floor<days>(moment);
  const year_month_day ymd(day);
  const hh_mm_ss<milliseconds> clock(floor<milliseconds>(moment - day));
  // The chrono types convert explicitly only to unsigned or int, hence the second cast to the
  // 16-bit fields of Date.
  const Date date(static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day())),
                  static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month())),
                  static_cast<std::uint16_t>(static_cast<int>(ymd.year())));
  // Dividing by 10 cuts milliseconds to hundredths: 109 ms become 10, not 11.
  const Time time(static_cast<std::uint32_t>(clock.hours().count()),
                  static_cast<std::uint32_t>(clock.minutes().count()),
                  static_cast<std::uint32_t>(clock.seconds().count()),
                  static_cast<std::uint32_t>(clock.subseconds().count() / 10));
  return DateTime(date, time);
}

TEST(KyrToolsDates, DateNumbersAgreeWithChronoOnBothSidesOf1900) {
  constexpr std::int64_t kMsPerDay = 86400000;
  // The moments lie on, just before and just after day boundaries on both sides of day 0, where
  // cutting toward zero and rounding down differ.
  const std::int64_t moments[] = {
      0,
      1,
      kMsPerDay - 10,
      -10,
      -kMsPerDay / 4,  // 1899-12-31 18:00
      -kMsPerDay,
      -kMsPerDay - 1234560,
      36524 * kMsPerDay + kMsPerDay / 2,     // 2000-01-01 12:00
      59 * kMsPerDay,                        // 1900-03-01: 1900 is no leap year
      -109207 * kMsPerDay + 3723450,         // 1601-01-01 01:02:03.45
      -693595 * kMsPerDay,                   // 0001-01-01
      2958463 * kMsPerDay + kMsPerDay - 10,  // 9999-12-31 23:59:59.99
      -12345678901,
      98765432109,
  };
  for (const std::int64_t ms : moments) {
    const double number = static_cast<double>(ms) / kMsPerDay;
    const DateTime expected = ChronoDateTime(ms);
    const DateTime stamp = KyrTools::ToDateTime(number);
    EXPECT_EQ(stamp.GetDate(), expected.GetDate()) << ms;
    // Milliseconds that do not fill a hundredth are dropped. 1 ms after midnight is still time 0.
    EXPECT_EQ(stamp.GetTime(), expected.GetTime()) << ms;
    // The functions that give only the date or only the time have to agree with the parts of the
    // full stamp.
    EXPECT_EQ(KyrTools::ToDate(number), static_cast<const Date&>(expected)) << ms;
    EXPECT_EQ(KyrTools::ToTime(number), static_cast<const Time&>(expected)) << ms;
    // Back to the number, to the hundredth that the time keeps.
    const double floored = static_cast<double>(ms - ((ms % 10) + 10) % 10) / kMsPerDay;
    // The expected number is lowered to a multiple of 10 ms, also below zero: -12345678901 becomes
    // -12345678910. The tolerance of 1e-9 days is about 0.09 ms, far less than a hundredth of a
    // second.
    EXPECT_NEAR(KyrTools::ToDouble(expected), floored, 1e-9) << ms;
    // A date alone gives a whole number, so this comparison can be exact. For -10 ms it is -1.
    EXPECT_EQ(KyrTools::ToDouble(static_cast<const Date&>(expected)), std::floor(number)) << ms;
  }
}

TEST(KyrToolsDates, ATimeThatRoundsToMidnightStartsTheNextDay) {
  // The number is about 9 microseconds short of day 1. The time rounds up to 24:00, so the day has
  // to move on with it, or the stamp would be a whole day early.
  const DateTime stamp = KyrTools::ToDateTime(0.9999999999);
  EXPECT_EQ(stamp.GetDate(), Date(2, 1, 1900).GetDate());
  EXPECT_EQ(stamp.GetTime(), 0);
  EXPECT_EQ(KyrTools::ToDate(0.9999999999), Date(2, 1, 1900));
  // Rounding down alone would put this number on day -2. It lies within microseconds of the
  // midnight that starts day -1, so it counts as 1899-12-31 at 0:00.
  EXPECT_EQ(KyrTools::ToTime(-1.0000000001), Time(0));
  EXPECT_EQ(KyrTools::ToDate(-1.0000000001), Date(31, 12, 1899));
}

TEST(KyrToolsDates, RefusesDateNumbersWithoutADay) {
  // Besides NaN and the infinities, 3e9 days exceed the 32-bit limit of 2147483647. ToTime refuses
  // them too, although it would need only the fraction.
  for (const double number : {std::nan(""), HUGE_VAL, -HUGE_VAL, 3e9, -3e9}) {
    EXPECT_THROW(KyrTools::ToDateTime(number), CannotConvertException) << number;
    EXPECT_THROW(KyrTools::ToDate(number), CannotConvertException) << number;
    EXPECT_THROW(KyrTools::ToTime(number), CannotConvertException) << number;
  }
}

TEST(KyrToolsDates, FormatterDatesCountFromTheFormattersNullDate) {
  QwNumberFormatter formatter(Language::EnglishUS);
  // The two fixed numbers below hold only for this null date, which lies two days before
  // 1900-01-01.
  ASSERT_EQ(formatter.GetNullDate(), Date(30, 12, 1899));
  EXPECT_EQ(KyrTools::ToStandardDate(formatter, 2.0), 0.0);
  EXPECT_EQ(KyrTools::ToFormatterDate(formatter, 0.0), 2.0);
  for (const Date nullDate : {Date(1, 1, 1900), Date(1, 1, 1904), Date(30, 12, 1899)}) {
    ASSERT_TRUE(formatter.ChangeNullDate(nullDate));
    // The distance from the null date to 1900-01-01 in days: 0, -1460 and 2 for the three dates.
    // With 1904 as null date, the formatter's 0 is therefore the standard number 1460.
    const double days = std::chrono::duration_cast<std::chrono::days>(
                            std::chrono::sys_days(std::chrono::year(1900) / 1 / 1) -
                            std::chrono::sys_days(std::chrono::year(nullDate.GetYear()) /
                                                  nullDate.GetMonth() / nullDate.GetDay()))
                            .count();
    // Halves and quarters are exact in binary, so the shift and the way back can be compared
    // without a tolerance.
    for (const double number : {-1000.5, 0.0, 36524.25}) {
      EXPECT_EQ(KyrTools::ToStandardDate(formatter, number), number - days);
      EXPECT_EQ(KyrTools::ToFormatterDate(formatter, KyrTools::ToStandardDate(formatter, number)),
                number);
    }
  }
}

TEST(KyrToolsNumbers, TextsWithFixedSeparators) {
  EXPECT_EQ(KyrTools::ToString(2.5, 4, 'F'), "2.5000");
  EXPECT_EQ(KyrTools::ToString(-1234.5678, 2, 'F'), "-1234.57");
  EXPECT_EQ(KyrTools::ToString(0.0, 0, 'F'), "0");
  EXPECT_EQ(KyrTools::ToDouble("1,234.5"), 1234.5);
  EXPECT_EQ(KyrTools::ToDouble("-0.25"), -0.25);
  // A text without a number yields 0 and no error, so a caller cannot tell it from a real zero.
  EXPECT_EQ(KyrTools::ToDouble("none"), 0.0);
}

TEST(KyrToolsDefaultFormat, GivesEachTypeItsKindAndSharesGeneratedFormats) {
  QwNumberFormatter formatter(Language::EnglishUS);
  // DefaultFormat may add a format to the formatter, so all calls in this test share its state and
  // their order matters for the last check.
  const auto key = [&](Type type, std::uint16_t scale = 0) {
    return KyrTools::DefaultFormat(formatter, type, scale);
  };
  const auto kind = [&](Type type) { return formatter.GetType(key(type)); };
  EXPECT_EQ(kind(Type::Bit), NumberFormatType::Logical);
  EXPECT_EQ(kind(Type::Integer), NumberFormatType::Number);
  EXPECT_EQ(kind(Type::BigInt), NumberFormatType::Number);
  EXPECT_EQ(kind(Type::VarChar), NumberFormatType::Text);
  EXPECT_EQ(kind(Type::Date), NumberFormatType::Date);
  EXPECT_EQ(kind(Type::Timestamp), NumberFormatType::Date);
  EXPECT_EQ(kind(Type::Time), NumberFormatType::Time);
  EXPECT_EQ(kind(Type::Currency), NumberFormatType::Currency);
  EXPECT_EQ(kind(Type::Decimal), NumberFormatType::Number);
  // Types without a format of their own get key 0.
  EXPECT_EQ(key(Type::Bookmark), 0u);
  EXPECT_EQ(key(Type::LongVarBinary), 0u);

  // Real and double numbers get two decimals unless a scale says otherwise.
  EXPECT_EQ(key(Type::Double), key(Type::Decimal, 2));
  EXPECT_EQ(key(Type::Real), key(Type::Numeric, 2));
  // The two decimals are a default for Real and Double only; Decimal with scale 0 really means
  // none.
  EXPECT_NE(key(Type::Decimal, 0), key(Type::Decimal, 2));
  EXPECT_EQ(key(Type::Double, 5), key(Type::Decimal, 5));
  // Every column with the same format shares one key.
  const std::uint32_t first = key(Type::Decimal, 3);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(key(Type::Numeric, 3), first);
  // The next key in line proves that the hundred requests before added nothing. It holds only
  // while scale 4 is not requested earlier in this test.
  EXPECT_EQ(key(Type::Decimal, 4), first + 1);
}

/// The condition of the statement's WHERE clause, taken out of its tree.
std::unique_ptr<KyrSqlParseNode> TakeCondition(KyrSqlParseNode& root) {
  KyrSqlParseNode* where = root.FindRule(KyrSqlParseNode::Rule::Where);
  // Child 0 is the keyword WHERE and child 1 the condition. The caller owns the removed node, and
  // the clause keeps a free place for a new condition. Without a WHERE clause the result is null.
  return where ? where->Remove(1) : nullptr;
}

TEST(KyrToolsMakeANDNode, JoinsTwoConditionsAsTheTreeMeansThem) {
  SqliteReader sqlite;
  // The rows are chosen so that wrong grouping changes the result. (a = 1 OR b = 2) AND c = 3
  // selects r1 and r2; without the parentheses AND binds first and r4 would be selected too.
  sqlite.Execute(
      "CREATE TABLE t (n TEXT, a INT, b INT, c INT);"
      "INSERT INTO t VALUES ('r1', 1, 0, 3), ('r2', 0, 2, 3), ('r3', 0, 2, 0), ('r4', 1, 2, 0),"
      " ('r5', 0, 0, 3)");
  const KyrSqlParser parser;
  const struct {
    const char* first;
    const char* second;
    // The same condition with its grouping written out by hand, for SQLite to evaluate.
    const char* meaning;
  } cases[] = {
      {"a = 1", "c = 3", "a = 1 AND c = 3"},
      {"a = 1 OR b = 2", "c = 3", "(a = 1 OR b = 2) AND c = 3"},
      {"c = 3", "a = 1 OR b = 2", "c = 3 AND (a = 1 OR b = 2)"},
      {"a = 1 OR b = 2", "c = 0 OR a = 1", "(a = 1 OR b = 2) AND (c = 0 OR a = 1)"},
      {"(a = 1 OR b = 2)", "NOT c = 3", "(a = 1 OR b = 2) AND NOT c = 3"},
  };
  for (const auto& c : cases) {
    String error;
    std::unique_ptr<KyrSqlParseNode> root =
        parser.ParseTree(error, std::string("SELECT n FROM t WHERE ") + c.first);
    const std::unique_ptr<KyrSqlParseNode> other =
        parser.ParseTree(error, std::string("SELECT n FROM t WHERE ") + c.second);
    ASSERT_TRUE(root && other) << error;
    // Both conditions are detached from their trees first, and MakeANDNode takes ownership of
    // them.
    std::unique_ptr<KyrSqlParseNode> joined =
        KyrTools::MakeANDNode(TakeCondition(*root), TakeCondition(*other));

    // The children are condition, keyword, condition. The count is asserted because the next lines
    // reach for Child(1).
    ASSERT_EQ(joined->ChildCount(), 3u);
    EXPECT_EQ(joined->Id(), KyrSqlParser::RuleID(KyrSqlParseNode::Rule::And));
    EXPECT_EQ(joined->Child(1)->Type(), KyrSqlParseNode::NodeType::Keyword);
    EXPECT_EQ(joined->Child(1)->Id(), KyrSqlParser::StrToTokenID("AND"));
    // Fills the place that TakeCondition left empty. The move leaves joined null, so its structure
    // has to be checked before.
    root->FindRule(KyrSqlParseNode::Rule::Where)->Append(std::move(joined));

    String printed;
    root->ParseNodeToStr(printed);
    // Rows are compared rather than text, since the printed statement may differ in spacing or
    // parentheses and still mean the same.
    EXPECT_EQ(sqlite.Rows(printed), sqlite.Rows(std::string("SELECT n FROM t WHERE ") + c.meaning))
        << printed;
  }
}

}  // namespace
}  // namespace kyr
