#pragma once

#include <cstdint>
#include <string_view>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The upper case of a UTF-16 code unit beyond ASCII; see `ToUpperCase`.
char16_t ToUpperCaseBeyondAscii(char16_t unit);

/// The upper case of one UTF-16 code unit by the Unicode tables; surrogates and units without an
/// upper case stay as they are.
inline char16_t ToUpperCase(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit;
  return ToUpperCaseBeyondAscii(unit);
}

/// Whether `text` matches the LIKE `pattern`, without regard to case throughout: '%' matches any
/// run of characters (also none), '_' exactly one. An `escape` other than 0 directly before '%'
/// or '_' makes that character an ordinary one; anywhere else the escape is an ordinary
/// character itself. Takes at most about pattern length × text length steps and no recursion.
bool match(std::u16string_view pattern, std::u16string_view text, char16_t escape);

/// As above for zero-terminated texts.
bool match(const char16_t* pattern, const char16_t* text, char16_t escape);

/// Compares the upper-case forms of `a` and `b` code unit by code unit, a prefix first:
/// negative, 0 or positive.
std::int32_t compareIgnoreCase(const wum::OUString& a, const wum::OUString& b);

}  // namespace kyr
