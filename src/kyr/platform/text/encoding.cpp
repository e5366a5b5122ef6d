#include "kyr/platform/text/encoding.h"

#include "kyr/platform/text/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <utility>

namespace kyr {
namespace {

constexpr char16_t kReplacementCharacter = u'\uFFFD';

/// The upper half of a single-byte character set, both ways.
struct ByteTable {
  std::array<char16_t, 128> toUnicode{};
  /// (character, byte) in the order of the characters.
  std::array<std::pair<char16_t, char>, 128> fromUnicode{};
};

const char* IconvName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Windows1252:
      return "CP1252";
    case TextEncoding::MacRoman:
      return "MACINTOSH";
    case TextEncoding::Ibm437:
      return "IBM437";
    case TextEncoding::Ibm850:
      return "IBM850";
    case TextEncoding::Ibm860:
      return "IBM860";
    case TextEncoding::Ibm861:
      return "IBM861";
    case TextEncoding::Ibm863:
      return "IBM863";
    case TextEncoding::Ibm865:
      return "IBM865";
    case TextEncoding::System:
      break;
  }
  return nullptr;
}

// Asks the C library once for each byte of the upper half. A byte that the set leaves undefined
// (five of Windows-1252) stands for the C1 control of the same number, so that any byte string
// survives a round trip.
ByteTable BuildTable(TextEncoding encoding) {
  ByteTable table;
  iconv_t converter = iconv_open("UTF-16LE", IconvName(encoding));
  for (int byte = 0x80; byte < 0x100; ++byte) {
    char16_t character = static_cast<char16_t>(byte);
    if (converter != reinterpret_cast<iconv_t>(-1)) {
      char in = static_cast<char>(byte);
      unsigned char out[4] = {};
      char* inPointer = &in;
      char* outPointer = reinterpret_cast<char*>(out);
      std::size_t inLeft = 1, outLeft = sizeof out;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) !=
              static_cast<std::size_t>(-1) &&
          outLeft == 2)
        character = static_cast<char16_t>(out[0] | out[1] << 8);
    } else {
      character = kReplacementCharacter;
    }
    table.toUnicode[byte - 0x80] = character;
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  if (encoding == TextEncoding::MacRoman) {
    // The C library keeps two characters of an older edition of the Mac table.
    table.toUnicode[0xC6 - 0x80] = u'\u2206';
    table.toUnicode[0xF0 - 0x80] = u'\uF8FF';
  }
  for (int byte = 0x80; byte < 0x100; ++byte)
    table.fromUnicode[byte - 0x80] = {table.toUnicode[byte - 0x80], static_cast<char>(byte)};
  std::sort(table.fromUnicode.begin(), table.fromUnicode.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return table;
}

const ByteTable& TableOf(TextEncoding encoding) {
  constexpr std::size_t kSets = 8;
  // All at once on first use: a look-up per text is then one guard check.
  static const std::array<ByteTable, kSets> tables = [] {
    std::array<ByteTable, kSets> all;
    for (std::size_t slot = 0; slot < kSets; ++slot)
      all[slot] = BuildTable(static_cast<TextEncoding>(slot + 1));
    return all;
  }();
  return tables[static_cast<std::size_t>(encoding) - 1];
}

/// The code point at `text[i]`, pairing surrogates; advances `i`. An unpaired surrogate is U+FFFD.
long NextCodePoint(std::u16string_view text, std::size_t& i) {
  const char16_t unit = text[i++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((unit - 0xD800L) << 10) + (text[i++] - 0xDC00L);
  return kReplacementCharacter;
}

}  // namespace

TextEncoding TextEncodingFromNumber(std::uint16_t number) {
  if (number >= static_cast<std::uint16_t>(TextEncoding::Windows1252) &&
      number <= static_cast<std::uint16_t>(TextEncoding::System))
    return static_cast<TextEncoding>(number);
  return TextEncoding::System;
}

wum::OUString StringToOUString(std::string_view text, TextEncoding encoding) {
  wum::OUString out;
  StringToOUString(text, encoding, out);
  return out;
}

void StringToOUString(std::string_view text, TextEncoding encoding, wum::OUString& out) {
  if (encoding == TextEncoding::System) {
    // No character takes more units than bytes, so the text is sized once and cut at the end.
    out.resize(text.size());
    char16_t* unit = out.data();
    const ByteTable* fallback = nullptr;
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x80) {
        *unit++ = byte;
        ++i;
      } else if (char32_t point; const std::size_t length = utf8::Decode(text, i, point)) {
        if (point < 0x10000) {
          *unit++ = static_cast<char16_t>(point);
        } else {
          point -= 0x10000;
          *unit++ = static_cast<char16_t>(0xD800 + (point >> 10));
          *unit++ = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        }
        i += length;
      } else {
        if (!fallback) fallback = &TableOf(TextEncoding::Windows1252);
        *unit++ = fallback->toUnicode[byte - 0x80];
        ++i;
      }
    }
    out.resize(static_cast<std::size_t>(unit - out.data()));
    return;
  }
  // One unit a byte: the text is sized once and written through.
  const ByteTable& table = TableOf(encoding);
  out.resize(text.size());
  char16_t* unit = out.data();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    *unit++ = byte < 0x80 ? byte : table.toUnicode[byte - 0x80];
  }
}

String OUStringToString(std::u16string_view text, TextEncoding encoding, char replacement) {
  // A leading run of ASCII, often the whole text, is the same byte for byte in every character
  // set, and is narrowed at once.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  String out(ascii, '\0');
  std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii), out.begin(),
                 [](char16_t unit) { return static_cast<char>(unit); });
  if (ascii == text.size()) return out;
  out.reserve(text.size());
  if (encoding == TextEncoding::System) {
    for (std::size_t i = ascii; i < text.size();)
      utf8::Append(out, static_cast<char32_t>(NextCodePoint(text, i)));
    return out;
  }
  const ByteTable& table = TableOf(encoding);
  for (std::size_t i = ascii; i < text.size();) {
    const long point = NextCodePoint(text, i);
    if (point < 0x80) {
      out.push_back(static_cast<char>(point));
      continue;
    }
    const auto found = std::lower_bound(
        table.fromUnicode.begin(), table.fromUnicode.end(), point,
        [](const std::pair<char16_t, char>& entry, long wanted) { return entry.first < wanted; });
    const bool known = point < 0x10000 && found != table.fromUnicode.end() && found->first == point;
    out.push_back(known ? found->second : replacement);
  }
  return out;
}

String ConvertString(std::string_view text, TextEncoding from, TextEncoding to) {
  if (from == to && to != TextEncoding::System) return String(text);
  return OUStringToString(StringToOUString(text, from), to);
}

}  // namespace kyr
