/*
 * Compares, changes case, splits and replaces in 8-bit text. Case work reads one character at a
 * time through ReadCharacter and maps it with Lower or Upper, so bytes that are not UTF-8 pass
 * through unchanged. Token look-up and quoted counting share SplitQuoted, which hands byte offsets
 * to a callback that can end the scan.
 */
#include "kyr/platform/text/string.h"

#include "kyr/platform/text/utf8.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace kyr {
namespace {

// Case changes follow the Unicode tables of the C library's UTF-8 locale, asked for once and
// independent of the process's own locale.
locale_t CaseLocale() {
  // Made on first use and kept for the life of the process. `newlocale` answers null where the
  // system has no C.UTF-8, and the plain C locale then stands in.
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return made ? made : newlocale(LC_CTYPE_MASK, "C", nullptr);
  }();
  return locale;
}

/// Where a byte that is not UTF-8 is placed among the code points: after all of them, in the
/// order of the bytes, and untouched by case changes.
constexpr char32_t kStrayByte = 0x110000;

/// Length of the character at `text[i]` and its code point; length 1 and `kStrayByte` plus the
/// byte when the bytes there are not UTF-8.
std::size_t ReadCharacter(std::string_view text, std::size_t i, char32_t& point) {
  if (const std::size_t length = utf8::Decode(text, i, point)) return length;
  // Byte 0xFF becomes 0x1100FF, which sorts after U+10FFFF, the last code point.
  point = kStrayByte + static_cast<unsigned char>(text[i]);
  return 1;
}

template <class Change>
String ChangeCase(std::string_view text, Change change) {
  String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t point;
    const std::size_t length = ReadCharacter(text, i, point);
    if (point >= kStrayByte) {
      out.push_back(text[i]);
    } else if (point < 0x80) {
      out.push_back(static_cast<char>(change(point)));
    } else {
      // The result may differ in length from the original: U+0131 takes two bytes and its upper
      // case, I, takes one. The reserve above is therefore only an estimate.
      utf8::Append(out, change(point));
    }
    i += length;
  }
  return out;
}

char32_t Lower(char32_t point) {
  if (point < 0x80) return point >= 'A' && point <= 'Z' ? point + ('a' - 'A') : point;
  // Stray-byte values are not code points and must not reach the C library.
  if (point >= kStrayByte) return point;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(point), CaseLocale()));
}

char32_t Upper(char32_t point) {
  if (point < 0x80) return point >= 'a' && point <= 'z' ? point - ('a' - 'A') : point;
  if (point >= kStrayByte) return point;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(point), CaseLocale()));
}

bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

StringCompare Sign(long difference) {
  return difference < 0   ? StringCompare::Less
         : difference > 0 ? StringCompare::Greater
                          : StringCompare::Equal;
}

/// Calls `token(begin, end)` for each token and answers their number.
template <class Each>
std::uint32_t SplitQuoted(std::string_view text, std::string_view quotes, char separator,
                          Each token) {
  // Without this, the final call below would report one empty token for an empty text.
  if (text.empty()) return 0;
  std::uint32_t count = 0;
  std::size_t begin = 0;
  char closing = '\0';
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes only the matching closing character counts; separators and other quote
      // characters are plain text. With the pair "" and a comma, a,"b,c",d gives the ranges 0-1,
      // 2-7 and 8-9.
      if (c == closing) quoted = false;
    } else if (c == separator) {
      // A callback that answers false ends the scan, and the count then covers only the tokens
      // handed out so far.
      if (!token(count++, begin, i)) return count;
      begin = i + 1;
    } else {
      for (std::size_t q = 0; q + 1 < quotes.size(); q += 2) {
        if (c == quotes[q]) {
          quoted = true;
          closing = quotes[q + 1];
          break;
        }
      }
    }
  }
  // The last token has no separator after it. An unclosed quote runs to here, so a,"b,c is two
  // tokens.
  token(count++, begin, text.size());
  return count;
}

}  // namespace

StringCompare Compare(std::string_view a, std::string_view b) {
  const int result = a.compare(b);
  return Sign(result);
}

StringCompare ICompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  // The two positions advance separately because equal characters may differ in length: the Kelvin
  // sign U+212A takes three bytes and folds to the one-byte k.
  while (i < a.size() && j < b.size()) {
    char32_t x, y;
    i += ReadCharacter(a, i, x);
    j += ReadCharacter(b, j, y);
    x = Lower(x);
    y = Lower(y);
    if (x != y) return x < y ? StringCompare::Less : StringCompare::Greater;
  }
  // One text has run out, so the one with characters left is the greater: "ab" against "abc" gives
  // 0 - 1, Less.
  return Sign(static_cast<long>(i < a.size()) - static_cast<long>(j < b.size()));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return ICompare(a, b) == StringCompare::Equal;
}

char16_t ToUpperUnit(char16_t unit) {
  if (IsSurrogate(unit)) return unit;
  const char32_t upper = Upper(unit);
  // An upper case outside the 16-bit plane cannot stand in for one unit.
  return upper <= 0xFFFF && !IsSurrogate(upper) ? static_cast<char16_t>(upper) : unit;
}

String ToUpper(std::string_view text) { return ChangeCase(text, Upper); }
String ToLower(std::string_view text) { return ChangeCase(text, Lower); }

std::uint32_t GetTokenCount(std::string_view text, char separator) {
  if (text.empty()) return 0;
  return static_cast<std::uint32_t>(std::count(text.begin(), text.end(), separator)) + 1;
}

String GetToken(std::string_view text, std::uint32_t n, char separator) {
  // With no quote pairs every separator splits, which matches what GetTokenCount counts.
  return GetQuotedToken(text, n, {}, separator);
}

std::uint32_t GetQuotedTokenCount(std::string_view text, std::string_view quotes, char separator) {
  return SplitQuoted(text, quotes, separator,
                     [](std::uint32_t, std::size_t, std::size_t) { return true; });
}

String GetQuotedToken(std::string_view text, std::uint32_t n, std::string_view quotes,
                      char separator) {
  String result;
  SplitQuoted(text, quotes, separator,
              [&](std::uint32_t index, std::size_t begin, std::size_t end) {
                // The scan stops once token `n` is copied. If `n` is past the end the result stays
                // empty, just as for an empty token; only the count tells the two apart.
                if (index != n) return true;
                result.assign(text.substr(begin, end - begin));
                return false;
              });
  return result;
}

bool SearchAndReplace(String& text, std::string_view from, std::string_view to) {
  const std::size_t position = text.find(from);
  if (position == String::npos) return false;
  text.replace(position, from.size(), to);
  return true;
}

std::size_t SearchAndReplaceAll(String& text, std::string_view from, std::string_view to) {
  // An empty `from` would be found again at every step and the loop would not end.
  if (from.empty()) return 0;
  std::size_t count = 0;
  // The search resumes behind the inserted text, so replacing a with aa in "aa" gives "aaaa" and a
  // count of 2.
  for (std::size_t position = text.find(from); position != String::npos;
       position = text.find(from, position + to.size())) {
    text.replace(position, from.size(), to);
    ++count;
  }
  return count;
}

}  // namespace kyr
