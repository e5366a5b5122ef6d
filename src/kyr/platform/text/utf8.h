#pragma once

#include <cstddef>
#include <string_view>

#include "kyr/platform/text/string.h"

namespace kyr::utf8 {

/// The length of the well-formed UTF-8 sequence at `text[i]` (1 to 4) with its code point in
/// `point`, or 0 when the bytes there are not UTF-8: overlong forms, surrogates, points beyond
/// U+10FFFF and cut sequences are not.
std::size_t Decode(std::string_view text, std::size_t i, char32_t& point);

/// Appends the UTF-8 form of a code point.
void Append(String& out, char32_t point);

}  // namespace kyr::utf8
