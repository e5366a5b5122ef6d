/*
 * Converts packed decimal dates and times to linear counts, does the arithmetic there and packs
 * the result again. Dates pass through a day number relative to 1970-01-01, times through signed
 * hundredths of a second. The way back clamps to what the packed word can hold, so out-of-range
 * results stop at the limit instead of wrapping. `DateTime` joins the two by carrying whole days
 * from the time into the date.
 */
#include "kyr/platform/time/date_time.h"

#include <algorithm>
#include <ctime>

namespace kyr {
namespace {

constexpr std::int64_t kMonthsPerYear = 12;
constexpr std::int64_t kHundredthsPerSecond = 100;
constexpr std::int64_t kHundredthsPerMinute = 60 * kHundredthsPerSecond;
constexpr std::int64_t kHundredthsPerHour = 60 * kHundredthsPerMinute;
constexpr std::int64_t kHundredthsPerDay = 24 * kHundredthsPerHour;
constexpr std::int64_t kMsPerHundredth = 10;
constexpr std::int64_t kNsPerHundredth = 10000000;
constexpr std::uint16_t kLastYear = 9999;
constexpr std::int32_t kLargestWord = 2147483647;  // 2147:48:36.47

// Rounds towards negative infinity, where plain division rounds towards zero: FloorDiv(-1, 12) is
// -1, not 0. Counts before an era, a year or midnight depend on this.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days since 1970-01-01 of a valid year, month and day (the proleptic count of H. Hinnant's
// days_from_civil), in cycles of 400 years that begin on 1 March.
constexpr std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // January and February belong to the year that began the March before, which puts the leap day
  // at the end of a year.
  year -= month <= 2;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  // Months count from March as 0, and each five months from there have 153 days. April gives (153
  // + 2) / 5 = 31, the days of March before it.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146097 days, and 719468 moves the zero point to 1970-01-01: that date has era 4
  // and day of era 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// The inverse of `DaysFromCivil`. The year is cast to 16 bits, so callers must keep the day within
// range, as `FromDayNumber` does by clamping.
Date CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives the year: day 135080
  // becomes 134991, which is year 369 of the era.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2);
  return Date(static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(month),
              static_cast<std::uint16_t>(year));
}

// Out-of-range months and days are counted on rather than refused, so that every word has a
// day number and arithmetic never fails.
std::int64_t DayNumber(Date date) {
  // A month of the calendar carries nothing into the year.
  if (date.GetMonth() >= 1 && date.GetMonth() <= kMonthsPerYear)
    return DaysFromCivil(date.GetYear(), date.GetMonth(), 1) + date.GetDay() - 1;
  // Counts months from 0 so that they divide evenly into years. Month 0 of 2001 gives -1, hence
  // year 2000 and month 12; month 13 gives 12, hence the next year and month 1.
  const std::int64_t months = date.GetMonth() - 1;
  const std::int64_t year = date.GetYear() + FloorDiv(months, kMonthsPerYear);
  const std::int64_t month = months - FloorDiv(months, kMonthsPerYear) * kMonthsPerYear + 1;
  return DaysFromCivil(year, month, 1) + date.GetDay() - 1;
}

Date FromDayNumber(std::int64_t days) {
  static constexpr std::int64_t first = DaysFromCivil(0, 1, 1);
  static constexpr std::int64_t last = DaysFromCivil(kLastYear, 12, 31);
  return CivilFromDays(std::clamp(days, first, last));
}

// Splits the magnitude and puts the sign back at the end, so all parts share one sign: 540000
// hundredths become the word 1300000, which is 01:30:00.00. The word is built in 64 bits and cut
// before it is narrowed.
Time FromHundredths(std::int64_t hundredths) {
  const bool negative = hundredths < 0;
  std::int64_t rest = negative ? -hundredths : hundredths;
  const std::int64_t hours = rest / kHundredthsPerHour;
  rest %= kHundredthsPerHour;
  const std::int64_t word = std::min<std::int64_t>(
      hours * 1000000 + rest / kHundredthsPerMinute * 10000 +
          rest % kHundredthsPerMinute / kHundredthsPerSecond * 100 + rest % kHundredthsPerSecond,
      kLargestWord);
  return Time(static_cast<std::int32_t>(negative ? -word : word));
}

// Parts above their usual range count at full value, so the word 9000, with 90 in its seconds,
// gives 9000 hundredths.
std::int64_t Hundredths(Time time) {
  const std::int64_t magnitude = time.GetHour() * kHundredthsPerHour +
                                 time.GetMin() * kHundredthsPerMinute +
                                 time.GetSec() * kHundredthsPerSecond + time.Get100Sec();
  return time.GetTime() < 0 ? -magnitude : magnitude;
}

// Answers false when the clock or the conversion to local time fails. `Date::Today` then gives the
// invalid date 0, but `Time::Now` gives midnight, which looks like any other time.
bool LocalNow(std::tm& parts, long& nanoseconds) {
  std::timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  nanoseconds = now.tv_nsec;
  return localtime_r(&now.tv_sec, &parts) != nullptr;
}

}  // namespace

Date Date::Today() {
  std::tm parts{};
  long nanoseconds = 0;
  if (!LocalNow(parts, nanoseconds)) return Date();
  return Date(static_cast<std::uint16_t>(parts.tm_mday),
              static_cast<std::uint16_t>(parts.tm_mon + 1),
              static_cast<std::uint16_t>(parts.tm_year + 1900));
}

std::uint16_t Date::GetDaysInMonth() const {
  static constexpr std::uint16_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const std::uint16_t month = GetMonth();
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(GetYear()));
}

bool Date::IsValid() const {
  // A month outside 1 to 12 has 0 days, so no day passes and the month needs no test of its own.
  return GetYear() <= kLastYear && GetDay() >= 1 && GetDay() <= GetDaysInMonth();
}

std::int64_t DayNumberOf(Date date) { return DayNumber(date); }

Date DateOfDayNumber(std::int64_t day) { return FromDayNumber(day); }

Date operator+(Date date, std::int32_t days) { return FromDayNumber(DayNumber(date) + days); }

Date operator-(Date date, std::int32_t days) {
  // Widened before subtracting; negating `days` for `operator+` would overflow for the smallest
  // 32-bit value.
  return FromDayNumber(DayNumber(date) - std::int64_t{days});
}

std::int32_t operator-(Date later, Date earlier) {
  return static_cast<std::int32_t>(DayNumber(later) - DayNumber(earlier));
}

Time::Time(std::uint32_t hours, std::uint32_t minutes, std::uint32_t seconds,
           std::uint32_t hundredths)
    : Time(FromHundredths(hours * kHundredthsPerHour + minutes * kHundredthsPerMinute +
                          seconds * kHundredthsPerSecond + hundredths)) {}

Time Time::Now() {
  std::tm parts{};
  long nanoseconds = 0;
  if (!LocalNow(parts, nanoseconds)) return Time();
  return Time(static_cast<std::uint32_t>(parts.tm_hour), static_cast<std::uint32_t>(parts.tm_min),
              static_cast<std::uint32_t>(std::min(parts.tm_sec, 59)),  // a leap second
              static_cast<std::uint32_t>(nanoseconds / kNsPerHundredth));
}

// The division rounds towards zero, so -15 ms becomes -1 hundredth, just as 15 ms becomes 1.
Time Time::MakeTimeFromMS(std::int64_t ms) { return FromHundredths(ms / kMsPerHundredth); }

std::int64_t Time::GetMSFromTime() const { return Hundredths(*this) * kMsPerHundredth; }

Time operator+(Time a, Time b) { return FromHundredths(Hundredths(a) + Hundredths(b)); }

DateTime& DateTime::operator+=(Time time) {
  const std::int64_t total = Hundredths(*this) + Hundredths(time);
  // Rounding down keeps the remaining time at or after midnight: 00:30 moved by -01:00 totals -30
  // minutes, which is -1 day and 23:30. At the ends of the calendar the date stays put while the
  // time still wraps.
  const std::int64_t days = FloorDiv(total, kHundredthsPerDay);
  static_cast<Date&>(*this) = FromDayNumber(DayNumber(*this) + days);
  static_cast<Time&>(*this) = FromHundredths(total - days * kHundredthsPerDay);
  return *this;
}

}  // namespace kyr
