/*
 * Checks the packed Date, Time and DateTime against std::chrono, which works as an independent
 * calendar, and checks the current date and time against the system's date command. Two helpers
 * carry dates between both worlds. Beyond plain arithmetic, the cases pin down how parts out of
 * range carry into the next larger part and where results stop at the limits of the type.
 */
#include "kyr/platform/time/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/run.h"

namespace kyr {
namespace {

using namespace std::chrono;

// Chrono's day and month convert only to unsigned and its year only to int, each explicitly, hence
// the double casts. Date takes the day first.
Date FromChrono(year_month_day ymd) {
  return Date(static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day())),
              static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month())),
              static_cast<std::uint16_t>(static_cast<int>(ymd.year())));
}

sys_days ToChrono(Date date) {
  return sys_days(year(date.GetYear()) / month(date.GetMonth()) / day(date.GetDay()));
}

// A fixed sequence of day counts that spreads over every year from 0 to 9999.
std::int32_t NextOffset(std::uint64_t& state) {
  // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The shift
  // keeps the upper 31 bits, which fit a signed 32-bit number without going negative.
  state = state * 6364136223846793005u + 1442695040888963407u;
  return static_cast<std::int32_t>(state >> 33) % 3652059;
}

TEST(Date, CountsDaysAsTheCalendarDoes) {
  const sys_days first = sys_days(year(0) / January / 1);
  // The fixed seed makes a failing pair come up again on every run.
  std::uint64_t state = 7;
  for (int i = 0; i < 20000; ++i) {
    const std::int32_t a = NextOffset(state), b = NextOffset(state);
    const Date from = FromChrono(first + days(a));
    const Date to = FromChrono(first + days(b));
    ASSERT_TRUE(from.IsValid()) << from.GetDate();
    // The distance b - a may have either sign, so both operators are tried forwards and backwards.
    EXPECT_EQ(from + (b - a), to) << from.GetDate() << " + " << b - a;
    EXPECT_EQ(to - (b - a), from) << to.GetDate() << " - " << b - a;
    EXPECT_EQ(to - from, b - a) << to.GetDate() << " - " << from.GetDate();
  }
  // A hundred years of 365 days plus 24 leap days, since 1900 has no 29 February: 36500 + 24 =
  // 36524.
  EXPECT_EQ(Date(1, 1, 1900) + 36524, Date(1, 1, 2000));
  EXPECT_EQ(Date(1, 3, 2000) - 1, Date(29, 2, 2000));
  EXPECT_EQ(Date(1, 3, 1900) - 1, Date(28, 2, 1900));
}

TEST(Date, KnowsValidDaysAndMonthLengths) {
  for (std::uint16_t y : {0, 1600, 1900, 1999, 2000, 2001, 2004, 2100, 9999}) {
    for (std::uint16_t m = 0; m <= 13; ++m) {
      const year_month_day_last last = year(y) / month(m) / std::chrono::last;
      // For months 0 and 13 ok() is false, and the expected length is then 0.
      const std::uint16_t length =
          last.ok() ? static_cast<std::uint16_t>(static_cast<unsigned>(last.day())) : 0;
      EXPECT_EQ(Date(1, m, y).GetDaysInMonth(), length) << y << "-" << m;
      for (std::uint16_t d = 0; d <= 32; ++d)
        EXPECT_EQ(Date(d, m, y).IsValid(), (year(y) / month(m) / day(d)).ok())
            << y << "-" << m << "-" << d;
    }
  }
  EXPECT_FALSE(Date().IsValid());
  EXPECT_FALSE(Date(1, 1, 10000).IsValid());
}

TEST(Date, CarriesPartsOutOfRangeAndStaysInTheYearsItCanHold) {
  struct Case {
    Date date;
    std::int32_t days;
    Date result;
  };
  // Adding days first brings the start date into the calendar, even when 0 are added: February
  // 2001 has 28 days, so its day 30 becomes 2 March. Results outside the years 0 to 9999 stop at
  // the first or last day.
  const Case cases[] = {
      {Date(30, 2, 2001), 0, Date(2, 3, 2001)},  // day 30 of February
      {Date(0, 1, 2000), 0, Date(31, 12, 1999)},
      {Date(1, 13, 2000), 0, Date(1, 1, 2001)},
      {Date(15, 0, 2000), 0, Date(15, 12, 1999)},
      {Date(31, 12, 9999), 1, Date(31, 12, 9999)},
      {Date(1, 1, 2000), 2000000000, Date(31, 12, 9999)},
      {Date(1, 1, 2000), -2000000000, Date(1, 1, 0)},
      {Date(), 0, Date(1, 1, 0)},  // 0000-00-00 falls in the year before 0
  };
  for (const Case& c : cases)
    EXPECT_EQ((c.date + c.days).GetDate(), c.result.GetDate()) << c.date.GetDate();
  // Subtraction carries as well: 30 February 2001 counts as 2 March, one day after 1 March.
  EXPECT_EQ(Date(1, 3, 2001) - Date(30, 2, 2001), -1);
}

TEST(Date, TodayIsTheDateThatAnotherProgramReads) {
  // Midnight may pass during the test, so the other program is asked before and after, and either
  // answer will do.
  const std::string before = test::OutputOf({"date", "+%Y%m%d"});
  const std::uint32_t today = Date::Today().GetDate();
  const std::string after = test::OutputOf({"date", "+%Y%m%d"});
  EXPECT_TRUE(today == std::stoul(before) || today == std::stoul(after)) << today;
}

TEST(Time, PacksAndCarriesItsParts) {
  struct Case {
    std::uint32_t h, m, s, hs;
  };
  // Excess parts carry upwards: 1:59 with 60 seconds and 100 hundredths is 61 seconds more, so
  // 2:00:01.00. The row 2147:48:36.47 packs to 2147483647, exactly the largest signed 32-bit
  // value.
  const Case cases[] = {{0, 0, 0, 0},    {23, 59, 59, 99}, {0, 90, 0, 0},      {1, 59, 60, 100},
                        {0, 0, 0, 6000}, {100, 0, 0, 0},   {2147, 48, 36, 47}, {0, 0, 3599, 0}};
  for (const Case& c : cases) {
    const auto span = hours(c.h) + minutes(c.m) + seconds(c.s) + milliseconds(c.hs * 10);
    const hh_mm_ss parts(span);
    const Time time(c.h, c.m, c.s, c.hs);
    EXPECT_EQ(time.GetHour(), parts.hours().count()) << c.h << ":" << c.m;
    EXPECT_EQ(time.GetMin(), parts.minutes().count()) << c.h << ":" << c.m;
    EXPECT_EQ(time.GetSec(), parts.seconds().count()) << c.h << ":" << c.m;
    EXPECT_EQ(time.Get100Sec(), parts.subseconds().count() / 10) << c.h << ":" << c.m;
    // The word holds the parts as decimal digits, two each below the hours: 23:59:59.99 is
    // 23595999.
    EXPECT_EQ(time.GetTime(), time.GetHour() * 1000000 + time.GetMin() * 10000 +
                                  time.GetSec() * 100 + time.Get100Sec());
    EXPECT_EQ(time.GetMSFromTime(), span.count());
  }
  // 3000 hours would need 3000000000, which does not fit, so the value stops at the limit instead
  // of wrapping.
  EXPECT_EQ(Time(3000, 0).GetTime(), 2147483647);  // the largest word
}

TEST(Time, ConvertsMillisecondsBothWays) {
  for (std::int64_t ms :
       {0LL, 9LL, 10LL, 999LL, 86399999LL, -21599999LL, -10LL, 7732116470LL, -7732116470LL}) {
    const Time time = Time::MakeTimeFromMS(ms);
    const hh_mm_ss parts{milliseconds(ms)};
    // The unit is a hundredth, 10 ms, and the rest is cut towards zero; -9 ms would become a plain
    // 0, so the sign appears from -10 ms on.
    EXPECT_EQ(time.GetTime() < 0, ms <= -10) << ms;
    // The getters give sizes without a sign, as hh_mm_ss does for a negative span.
    EXPECT_EQ(time.GetHour(), parts.hours().count()) << ms;
    EXPECT_EQ(time.GetMin(), parts.minutes().count()) << ms;
    EXPECT_EQ(time.GetSec(), parts.seconds().count()) << ms;
    EXPECT_EQ(time.Get100Sec(), parts.subseconds().count() / 10) << ms;
    EXPECT_EQ(time.GetMSFromTime(), ms / 10 * 10) << ms;
  }
  // This is 5:59:59.999 below zero; the last 9 ms are cut and the digits 5595999 keep the sign.
  EXPECT_EQ(Time::MakeTimeFromMS(-21599999).GetTime(), -5595999);
}

TEST(Time, AddsAsSpans) {
  // Packed words cannot simply be added, as minutes and seconds carry at 60: -5:59:59.99 plus
  // 23:59:59.99 must give 18:00.
  const Time cases[][3] = {
      {Time(10, 0), Time(5, 30), Time(15, 30)},
      {Time(20, 0), Time(10, 0), Time(30, 0)},
      {Time(-5595999), Time(23, 59, 59, 99), Time(18, 0)},
      {Time(-1000000), Time(0, 30), Time(-300000)},
      {Time(2000, 0), Time(2000, 0), Time(2147483647)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((c[0] + c[1]).GetTime(), c[2].GetTime()) << c[0].GetTime() << " + " << c[1].GetTime();
    const auto sum = milliseconds(c[0].GetMSFromTime() + c[1].GetMSFromTime());
    // The row of 2000 + 2000 hours stops at the largest word, so its exact sum cannot be compared.
    if (abs(sum) < hours(2147)) {
      EXPECT_EQ((c[0] + c[1]).GetMSFromTime(), sum.count());
    }
  }
}

TEST(DateTime, CarriesTheTimeIntoTheDate) {
  struct Case {
    DateTime start;
    Time step;
  };
  // A step may cross several days or go backwards: 49 hours before 1 January 2000, 0:00, is 23:00
  // on 29 December 1999.
  const Case cases[] = {
      {{Date(31, 12, 1899), Time(-5595999)}, Time(23, 59, 59, 99)},
      {{Date(31, 12, 1999), Time(23, 0)}, Time(2, 0)},
      {{Date(1, 3, 2000), Time(1, 0)}, Time(-2000000)},
      {{Date(1, 1, 2000), Time(0, 0)}, Time(-49, 0)},
      {{Date(28, 2, 2001), Time(12, 0)}, Time(240, 0)},
      {{Date(1, 1, 2000), Time(12, 0)}, Time(0, 0)},
  };
  for (const Case& c : cases) {
    const sys_time<milliseconds> expected = ToChrono(c.start) +
                                            milliseconds(c.start.GetMSFromTime()) +
                                            milliseconds(c.step.GetMSFromTime());
    // floor rounds towards the past, so a moment before midnight belongs to the earlier day and
    // the time left over is never negative.
    const sys_days expectedDay = floor<days>(expected);
    DateTime moved = c.start;
    moved += c.step;
    EXPECT_EQ(moved.GetDate(), FromChrono(expectedDay).GetDate()) << c.start.GetDate();
    EXPECT_EQ(moved.GetMSFromTime(), (expected - expectedDay).count()) << c.start.GetDate();
  }
}

TEST(Time, NowIsTheTimeThatAnotherProgramReads) {
  // The output is read as one decimal number, so 09:05:30 arrives as 90530.
  const auto read = [] { return std::stoi(test::OutputOf({"date", "+%H%M%S"})); };
  const int before = read();
  const Time now = Time::Now();
  const int after = read();
  // Built the same way as the reading, so that the three can be compared as plain numbers.
  const int seen = now.GetHour() * 10000 + now.GetMin() * 100 + now.GetSec();
  // Between the two readings, unless midnight fell between them.
  EXPECT_TRUE(before <= after ? before <= seen && seen <= after : seen >= before || seen <= after)
      << before << " " << seen << " " << after;
}

}  // namespace
}  // namespace kyr
