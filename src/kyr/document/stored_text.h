#pragma once

#include <string_view>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The three bytes that mark stored text as UTF-8.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

/// The bytes under which a document stores a text held in memory (UTF-8): the Windows-1252 form
/// when that holds the text whole and does not begin like the mark; otherwise the mark followed
/// by the text as it is, so that no character is lost.
String ToStoredText(std::string_view text);

/// The text in memory for stored bytes: after the mark the bytes as they are, otherwise the
/// bytes read as Windows-1252.
String FromStoredText(std::string_view bytes);

}  // namespace kyr
