#pragma once

#include <cstddef>
#include <string_view>

#include "kyr/platform/text/string.h"

namespace kyr::utf8 {

/// The length of the well-formed UTF-8 sequence at `text[i]` (1 to 4) with its code point in
/// `point`, or 0 when the bytes there are not UTF-8: overlong forms, surrogates, points beyond
/// U+10FFFF and cut sequences are not.
std::size_t Decode(std::string_view text, std::size_t i, char32_t& point);

/// The bytes of the character at `text[i]`: its UTF-8 sequence, or 1 for a byte that is not
/// UTF-8, which counts as a character of its own (as in Windows-1252).
std::size_t CharacterLength(std::string_view text, std::size_t i);

/// The number of characters of the text, as `CharacterLength` counts them. Every limit on the
/// length of a name counts with it.
std::size_t CharacterCount(std::string_view text);

/// The text's first `count` characters: the whole text when it has no more, and never a part
/// of a character. Every name cut to a limit is cut with it.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

/// Appends the UTF-8 form of a code point.
void Append(String& out, char32_t point);

}  // namespace kyr::utf8
