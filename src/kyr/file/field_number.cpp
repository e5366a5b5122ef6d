#include "kyr/file/field_number.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kyr {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::optional<double> WholeNumber(std::string_view digits) {
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return std::nullopt;  // a sign after a sign
  }
  if (const std::optional<double> plain = PlainDecimal(digits)) return plain;
  // The C library also reads words such as "nan" and "inf", which no field holds as a number,
  // and which would upset every comparison and sort of the column.
  if (digits.empty() || digits.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
    return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

}  // namespace

std::optional<double> PlainDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::uint64_t digits = 0;
  std::size_t count = 0;
  std::size_t fraction = 0;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0 || count > kExactDigits) return std::nullopt;
  // Both the digits and the power of ten are exact doubles, so one division rounds as
  // `from_chars` does; a whole number needs none, which takes longer than all the rest.
  const double whole = static_cast<double>(digits);
  const double value = fraction == 0 ? whole : whole / kPowersOfTen[fraction];
  return negative ? -value : value;
}

std::optional<double> ParseFieldNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.find(',') == std::string_view::npos) return WholeNumber(text);
  std::string plain;
  plain.reserve(text.size());
  for (const char c : text)
    if (c != ',') plain += c;
  return WholeNumber(plain);
}

}  // namespace kyr
