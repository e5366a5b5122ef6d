#pragma once
// The benchmark's rows and the checksum that every reader of them computes alike.
#include <cstdint>
#include <string>
#include <string_view>

namespace kyr::bench {

/// One row of the benchmark table, as its makers write it and its readers report it.
struct RowData {
  std::int64_t id = 0;
  std::string t1;          ///< unique per row: sorting by it has one answer
  std::string t2;          ///< one of ten city names
  std::int64_t cents = 0;  ///< the number, in hundredths: 0 to 99,999
  std::uint32_t day = 0;   ///< YYYYMMDD
  bool flag = false;
};

/// The bijective mixer behind every generated value.
constexpr std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

/// The date `days` after 2000-01-01 as YYYYMMDD.
std::uint32_t DayAfter2000(std::int64_t days);

/// Row `id` (from 1) of every table of the benchmark.
RowData MakeRow(std::int64_t id);

/// The filter's condition, true for about one row in a hundred: t2 is "city-3" and the number
/// is below 100.
constexpr const char* kFilterCity = "city-3";
constexpr std::int64_t kFilterCentsBelow = 10000;

/// An order-dependent checksum of rows; the Java peer computes the same one.
class Checksum {
 public:
  void Integer(std::int64_t value) { Step(static_cast<std::uint64_t>(value)); }
  void Text(std::string_view text) {
    std::uint64_t h = text.size();
    for (const char c : text) h = h * 31 + static_cast<unsigned char>(c);
    Step(h);
  }
  void Text(std::u16string_view text) {
    std::uint64_t h = text.size();
    for (const char16_t c : text) h = h * 31 + c;
    Step(h);
  }
  void Row(const RowData& row) {
    Integer(row.id);
    Text(row.t1);
    Text(row.t2);
    Integer(row.cents);
    Integer(row.day);
    Integer(row.flag);
    EndRow();
  }
  /// A checksum that another program computed.
  static Checksum FromParts(std::uint64_t value, std::int64_t rows) {
    Checksum sum;
    sum.value_ = value;
    sum.rows_ = rows;
    return sum;
  }
  std::uint64_t Value() const { return value_; }
  std::int64_t Rows() const { return rows_; }
  void EndRow() { ++rows_; }

 private:
  void Step(std::uint64_t x) { value_ = (value_ ^ x) * 0x100000001B3ull; }
  std::uint64_t value_ = 0xCBF29CE484222325ull;
  std::int64_t rows_ = 0;
};

/// Cents from a number read as a double.
std::int64_t CentsOf(double number);

}  // namespace kyr::bench
