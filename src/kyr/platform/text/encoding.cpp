#include "kyr/platform/text/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <mutex>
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
  static std::array<std::once_flag, kSets> built;
  static std::array<ByteTable, kSets> tables;
  const std::size_t slot = static_cast<std::size_t>(encoding) - 1;
  std::call_once(built[slot], [&] { tables[slot] = BuildTable(encoding); });
  return tables[slot];
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The code point of the well-formed UTF-8 sequence at `text[i]`, or -1; advances `i` past it.
long DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length;
  long point;
  if (lead < 0xC2 || lead > 0xF4) return -1;
  if (lead < 0xE0)
    length = 2, point = lead & 0x1F;
  else if (lead < 0xF0)
    length = 3, point = lead & 0x0F;
  else
    length = 4, point = lead & 0x07;
  if (text.size() - i < length) return -1;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(byte)) return -1;
    point = point << 6 | (byte & 0x3F);
  }
  // Overlong forms, surrogates and points beyond U+10FFFF are not UTF-8.
  static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return -1;
  i += length;
  return point;
}

void AppendUtf16(wum::OUString& out, long point) {
  if (point < 0x10000) {
    out.push_back(static_cast<char16_t>(point));
  } else {
    point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
  }
}

void AppendUtf8(String& out, long point) {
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
  out.reserve(text.size());
  if (encoding == TextEncoding::System) {
    const ByteTable* fallback = nullptr;
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x80) {
        out.push_back(byte);
        ++i;
      } else if (const long point = DecodeUtf8(text, i); point >= 0) {
        AppendUtf16(out, point);
      } else {
        if (!fallback) fallback = &TableOf(TextEncoding::Windows1252);
        out.push_back(fallback->toUnicode[byte - 0x80]);
        ++i;
      }
    }
    return out;
  }
  const ByteTable& table = TableOf(encoding);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(byte < 0x80 ? byte : table.toUnicode[byte - 0x80]);
  }
  return out;
}

String OUStringToString(std::u16string_view text, TextEncoding encoding, char replacement) {
  String out;
  out.reserve(text.size());
  if (encoding == TextEncoding::System) {
    for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextCodePoint(text, i));
    return out;
  }
  const ByteTable& table = TableOf(encoding);
  for (std::size_t i = 0; i < text.size();) {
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
