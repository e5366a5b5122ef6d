#include "kyr/file/text_match.h"

#include <algorithm>
#include <vector>

namespace kyr {
namespace {

struct PatternItem {
  enum Kind : std::uint8_t { Literal, AnyOne, AnyRun } kind;
  char16_t unit;  // upper case, for a literal
};

std::vector<PatternItem> ReadPattern(std::u16string_view pattern, char16_t escape) {
  std::vector<PatternItem> items;
  items.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char16_t unit = pattern[i];
    const bool escapes = escape != 0 && unit == escape && i + 1 < pattern.size() &&
                         (pattern[i + 1] == u'%' || pattern[i + 1] == u'_');
    if (escapes) {
      items.push_back({PatternItem::Literal, pattern[++i]});
    } else if (unit == u'%') {
      // A run of '%' means no more than one.
      if (items.empty() || items.back().kind != PatternItem::AnyRun)
        items.push_back({PatternItem::AnyRun, 0});
    } else if (unit == u'_') {
      items.push_back({PatternItem::AnyOne, 0});
    } else {
      items.push_back({PatternItem::Literal, ToUpperCase(unit)});
    }
  }
  return items;
}

}  // namespace

char16_t ToUpperCaseBeyondAscii(char16_t unit) { return ToUpperUnit(unit); }

bool match(std::u16string_view pattern, std::u16string_view text, char16_t escape) {
  const std::vector<PatternItem> items = ReadPattern(pattern, escape);
  // The classic walk with one point of return: after a mismatch the pattern goes back to just
  // after the last '%', and that '%' swallows one more text character. Every earlier '%' is
  // settled by then, so each text position is retried at most once per pattern item.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t p = 0, t = 0;
  std::size_t resumeItem = kNone, resumeText = 0;
  while (t < text.size()) {
    if (p < items.size() && items[p].kind == PatternItem::AnyRun) {
      resumeItem = ++p;
      resumeText = t;
    } else if (p < items.size() &&
               (items[p].kind == PatternItem::AnyOne || items[p].unit == ToUpperCase(text[t]))) {
      ++p;
      ++t;
    } else if (resumeItem != kNone) {
      p = resumeItem;
      t = ++resumeText;
    } else {
      return false;
    }
  }
  while (p < items.size() && items[p].kind == PatternItem::AnyRun) ++p;
  return p == items.size();
}

bool match(const char16_t* pattern, const char16_t* text, char16_t escape) {
  return match(std::u16string_view(pattern ? pattern : u""), std::u16string_view(text ? text : u""),
               escape);
}

std::int32_t compareIgnoreCase(const wum::OUString& a, const wum::OUString& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t x = ToUpperCase(a[i]), y = ToUpperCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace kyr
