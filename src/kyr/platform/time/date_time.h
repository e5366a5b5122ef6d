#pragma once

#include <cstdint>

namespace kyr {

/// A calendar date held as one word: year × 10000 + month × 100 + day.
class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(std::uint32_t word) : word_(word) {}
  constexpr Date(std::uint16_t day, std::uint16_t month, std::uint16_t year)
      : word_(std::uint32_t{year} * 10000 + std::uint32_t{month} * 100 + day) {}

  constexpr std::uint32_t GetDate() const { return word_; }
  constexpr void SetDate(std::uint32_t word) { word_ = word; }
  constexpr std::uint16_t GetYear() const { return static_cast<std::uint16_t>(word_ / 10000); }
  constexpr std::uint16_t GetMonth() const { return static_cast<std::uint16_t>(word_ / 100 % 100); }
  constexpr std::uint16_t GetDay() const { return static_cast<std::uint16_t>(word_ % 100); }

  friend constexpr bool operator==(Date, Date) = default;

 private:
  std::uint32_t word_ = 0;
};

/// A time of day held as one signed word: hours × 1000000 + minutes × 10000 + seconds × 100 +
/// hundredths. A negative time is the negated word.
class Time {
 public:
  constexpr Time() = default;
  constexpr explicit Time(std::int32_t word) : word_(word) {}
  constexpr Time(std::uint32_t hours, std::uint32_t minutes, std::uint32_t seconds = 0,
                 std::uint32_t hundredths = 0)
      : word_(static_cast<std::int32_t>(hours * 1000000 + minutes * 10000 + seconds * 100 +
                                        hundredths)) {}

  constexpr std::int32_t GetTime() const { return word_; }
  constexpr void SetTime(std::int32_t word) { word_ = word; }

  friend constexpr bool operator==(Time, Time) = default;

 private:
  std::int32_t word_ = 0;
};

/// A date followed by a time of day.
class DateTime : public Date, public Time {
 public:
  constexpr DateTime() = default;
  constexpr DateTime(Date date, Time time) : Date(date), Time(time) {}

  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace kyr
