#include "rows.h"

#include <cmath>

namespace kyr::bench {

std::uint32_t DayAfter2000(std::int64_t days) {
  // Civil date from a day count (days since 1970-01-01), proleptic Gregorian.
  std::int64_t z = days + 10957 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  return static_cast<std::uint32_t>(y * 10000 + m * 100 + d);
}

RowData MakeRow(std::int64_t id) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t h = Mix(static_cast<std::uint64_t>(id));
  RowData row;
  row.id = id;
  // Sixteen hex digits of a bijection make the text unique; a tail of 0 to 9 letters varies
  // its length.
  row.t1.reserve(25);
  for (int shift = 60; shift >= 0; shift -= 4) row.t1 += kHex[(h >> shift) & 15];
  row.t1.append(static_cast<std::size_t>(id % 10), 'q');
  const std::uint64_t g = Mix(h);
  row.t2 = "city-" + std::to_string(g % 10);
  row.cents = static_cast<std::int64_t>((g >> 8) % 100000);
  row.day = DayAfter2000(static_cast<std::int64_t>((g >> 32) % 9000));
  row.flag = ((g >> 60) & 1) != 0;
  return row;
}

std::int64_t CentsOf(double number) { return std::llround(number * 100); }

}  // namespace kyr::bench
