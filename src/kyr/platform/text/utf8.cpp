/*
 * Converts between UTF-8 and code points and measures text in characters. Counting and cutting
 * both step by CharacterLength, which rests on Decode, so they agree on where a character ends.
 */
#include "kyr/platform/text/utf8.h"

#include <algorithm>

namespace kyr::utf8 {

std::size_t Decode(std::string_view text, std::size_t i, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  // Bytes 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin overlong forms,
  // and 0xF5 upward would exceed U+10FFFF.
  const std::size_t length = lead < 0xC2   ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || text.size() - i < length) return 0;
  // The mask keeps the lead byte's payload and each later byte adds six bits: E2 82 AC goes 0x2,
  // 0x82, 0x20AC.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if ((byte & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below the 0x800 that needs three bytes, and is refused. `point` is left
  // untouched on failure.
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  point = value;
  return length;
}

std::size_t CharacterLength(std::string_view text, std::size_t i) {
  char32_t point;
  // Turning 0 into 1 keeps the loops below moving past bad bytes.
  return std::max<std::size_t>(Decode(text, i, point), 1);
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += CharacterLength(text, i)) ++count;
  return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (; count > 0 && end < text.size(); --count) end += CharacterLength(text, end);
  return text.substr(0, end);
}

// The value is not checked, so the caller must pass a valid code point.
void Append(String& out, char32_t point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | point >> 6));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | point >> 12));
    out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | point >> 18));
    out.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

}  // namespace kyr::utf8
