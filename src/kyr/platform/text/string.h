#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyr {

/// 8-bit text: names, statements and options. In memory it is UTF-8 (character set 9) unless a
/// connection's CHARSET option says otherwise; it has no length limit.
using String = std::string;

namespace wum {
/// UTF-16 text, as rows and component interfaces carry it.
using OUString = std::u16string;
}  // namespace wum

/// The answer of the string comparisons.
enum class StringCompare : std::int8_t { Less = -1, Equal = 0, Greater = 1 };

/// Compares byte by byte, as unsigned bytes.
StringCompare Compare(std::string_view a, std::string_view b);

/// Compares without regard to case: UTF-8 characters are folded to lower case one by one (a
/// byte that is not UTF-8 is taken as it stands), then compared as code points.
StringCompare ICompare(std::string_view a, std::string_view b);

/// Whether the texts are equal without regard to case, as `ICompare` sees it.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

/// Orders texts as `ICompare` does: a key comparison under which names that differ only in case
/// are one key.
struct IgnoreCaseLess {
  bool operator()(std::string_view a, std::string_view b) const {
    return ICompare(a, b) == StringCompare::Less;
  }
};

/// The upper case of one UTF-16 code unit by the Unicode tables, whatever the process's locale;
/// surrogates, and units whose upper case lies beyond the 16-bit plane, stay as they are. Texts
/// of rows compare without regard to case unit by unit in this form.
char16_t ToUpperUnit(char16_t unit);

/// Upper and lower case of UTF-8 text, character by character; bytes that are not UTF-8 stay.
String ToUpper(std::string_view text);
String ToLower(std::string_view text);

/// The number of tokens that `separator` splits the text into: 0 for an empty text, otherwise
/// one more than the separators it holds. Empty tokens count.
std::uint32_t GetTokenCount(std::string_view text, char separator);

/// Token `n` (from 0) of the text split at `separator`; empty when there is none.
String GetToken(std::string_view text, std::uint32_t n, char separator);

/// As `GetTokenCount`, but a separator between an opening and its closing quote does not split.
/// `quotes` holds pairs of opening and closing characters, such as "\"\"''".
std::uint32_t GetQuotedTokenCount(std::string_view text, std::string_view quotes, char separator);

/// As `GetToken` under the quote rule of `GetQuotedTokenCount`. The quotes stay in the token.
String GetQuotedToken(std::string_view text, std::uint32_t n, std::string_view quotes,
                      char separator);

/// Replaces the first occurrence of `from`. Answers whether there was one.
bool SearchAndReplace(String& text, std::string_view from, std::string_view to);

/// Replaces every occurrence of `from`, left to right, not rescanning what was put in. Answers
/// how many were replaced. An empty `from` replaces nothing.
std::size_t SearchAndReplaceAll(String& text, std::string_view from, std::string_view to);

}  // namespace kyr
