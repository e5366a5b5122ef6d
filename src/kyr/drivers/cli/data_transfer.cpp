/*
 * Converts dates, times and stamps between the ODBC structures and the engine's value types, field
 * by field and without validating them.
 */
#include "kyr/drivers/cli/data_transfer.h"

namespace kyr::cli {
namespace {

constexpr std::uint32_t kNanosecondsPerHundredth = 10000000;

}  // namespace

// Date takes day, month, year, the reverse of the structure's order; the remainders cap the
// digits, so year 12024 becomes 2024.
Date ToDate(const DateStruct& date) {
  return Date(static_cast<std::uint16_t>(date.day % 100),
              static_cast<std::uint16_t>(date.month % 100),
              static_cast<std::uint16_t>(date.year % 10000));
}

Time ToTime(const TimeStruct& time) { return Time(time.hour, time.minute, time.second, 0); }

// The fraction counts nanoseconds and is truncated, not rounded: 987654321 gives 98 hundredths.
DateTime ToDateTime(const TimestampStruct& stamp) {
  return DateTime(
      ToDate(DateStruct{stamp.year, stamp.month, stamp.day}),
      Time(stamp.hour, stamp.minute, stamp.second, stamp.fraction / kNanosecondsPerHundredth));
}

DateStruct ToDateStruct(const Date& date) {
  return DateStruct{static_cast<SQLSMALLINT>(date.GetYear()), date.GetMonth(), date.GetDay()};
}

// The structure has no fraction field, so hundredths are dropped.
TimeStruct ToTimeStruct(const Time& time) {
  return TimeStruct{static_cast<SQLUSMALLINT>(time.GetHour()), time.GetMin(), time.GetSec()};
}

// 98 hundredths become 980000000, so finer digits don't survive a round trip.
TimestampStruct ToTimestampStruct(const DateTime& stamp) {
  return TimestampStruct{static_cast<SQLSMALLINT>(stamp.GetYear()),
                         stamp.GetMonth(),
                         stamp.GetDay(),
                         static_cast<SQLUSMALLINT>(stamp.GetHour()),
                         stamp.GetMin(),
                         stamp.GetSec(),
                         static_cast<SQLUINTEGER>(stamp.Get100Sec()) * kNanosecondsPerHundredth};
}

}  // namespace kyr::cli
