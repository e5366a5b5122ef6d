#pragma once

#include <cstdint>

namespace kyr {

/// A calendar date held as one word: year × 10000 + month × 100 + day, in the proleptic
/// Gregorian calendar. The default date is the word 0, which is no valid date.
///
/// Arithmetic reads a month or day outside its range as a calendar count would: month 13 is
/// January of the next year, month 0 December of the year before, day 0 the last day of the month
/// before, 2001-02-30 is 2001-03-02. Its results are kept between 0000-01-01 and 9999-12-31.
class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(std::uint32_t word) : word_(word) {}
  /// Packs the parts as they are: the day and the month must each be below 100.
  constexpr Date(std::uint16_t day, std::uint16_t month, std::uint16_t year)
      : word_(std::uint32_t{year} * 10000 + std::uint32_t{month} * 100 + day) {}

  /// Today in the local time zone of the process.
  static Date Today();

  constexpr std::uint32_t GetDate() const { return word_; }
  constexpr std::uint16_t GetYear() const { return static_cast<std::uint16_t>(word_ / 10000); }
  constexpr std::uint16_t GetMonth() const { return static_cast<std::uint16_t>(word_ / 100 % 100); }
  constexpr std::uint16_t GetDay() const { return static_cast<std::uint16_t>(word_ % 100); }

  /// Whether the word names a day of the years 0 to 9999: month 1 to 12, day 1 to the length of
  /// that month.
  bool IsValid() const;
  /// The number of days in the date's month (February has 29 in leap years); 0 for a month
  /// outside 1 to 12.
  std::uint16_t GetDaysInMonth() const;

  /// The date `days` later (earlier for a negative count).
  friend Date operator+(Date date, std::int32_t days);
  friend Date operator-(Date date, std::int32_t days);
  Date& operator+=(std::int32_t days) { return *this = *this + days; }
  Date& operator-=(std::int32_t days) { return *this = *this - days; }
  /// The signed number of days from `earlier` to `later`.
  friend std::int32_t operator-(Date later, Date earlier);

  friend constexpr bool operator==(Date, Date) = default;

 private:
  std::uint32_t word_ = 0;
};

/// The date's day in one count of days, in which the difference of two dates is `later -
/// earlier`; for arithmetic against a fixed date without counting that date's day each time.
std::int64_t DayNumberOf(Date date);
/// The date of a day in the count of `DayNumberOf`, as `operator+` gives it.
Date DateOfDayNumber(std::int64_t day);

/// A time held as one signed word: hours × 1000000 + minutes × 10000 + seconds × 100 + hundredths.
/// A negative time is the negated word. Most times are times of day, but a time may also be a
/// span of up to 2147:48:36.47 either way; results beyond that are cut to it.
class Time {
 public:
  constexpr Time() = default;
  constexpr explicit Time(std::int32_t word) : word_(word) {}
  /// Parts beyond their range carry into the next larger part: Time(0, 90) is 01:30:00.00.
  Time(std::uint32_t hours, std::uint32_t minutes, std::uint32_t seconds = 0,
       std::uint32_t hundredths = 0);

  /// The current time of day in the local time zone of the process.
  static Time Now();
  /// The time of `ms` milliseconds (negative for a negative count); the milliseconds below a
  /// hundredth are dropped.
  static Time MakeTimeFromMS(std::int64_t ms);

  constexpr std::int32_t GetTime() const { return word_; }

  /// The parts of the time's magnitude.
  std::uint32_t GetHour() const { return Magnitude() / 1000000; }
  std::uint16_t GetMin() const { return static_cast<std::uint16_t>(Magnitude() / 10000 % 100); }
  std::uint16_t GetSec() const { return static_cast<std::uint16_t>(Magnitude() / 100 % 100); }
  std::uint16_t Get100Sec() const { return static_cast<std::uint16_t>(Magnitude() % 100); }

  /// The signed number of milliseconds the time stands for.
  std::int64_t GetMSFromTime() const;

  /// The sum of the two as spans of time.
  friend Time operator+(Time a, Time b);

  friend constexpr bool operator==(Time, Time) = default;

 private:
  std::uint32_t Magnitude() const {
    return word_ < 0 ? 0u - static_cast<std::uint32_t>(word_) : static_cast<std::uint32_t>(word_);
  }

  std::int32_t word_ = 0;
};

/// A date followed by a time of day.
class DateTime : public Date, public Time {
 public:
  constexpr DateTime() = default;
  constexpr DateTime(Date date, Time time) : Date(date), Time(time) {}

  /// Moves the date and time on by `time` (back for a negative time). The time afterwards lies in
  /// 00:00:00.00 to 23:59:59.99, the days it passed over being carried into the date: a time of
  /// -06:00:00.00 on 1899-12-31, moved on by 23:59:59.99, is 1899-12-31 17:59:59.99.
  DateTime& operator+=(Time time);

  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace kyr
