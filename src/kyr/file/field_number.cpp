#include "kyr/file/field_number.h"

#include <charconv>
#include <string>

namespace kyr {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::optional<double> WholeNumber(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

}  // namespace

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
