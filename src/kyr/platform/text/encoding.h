#pragma once

#include <cstdint>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The character sets that names, statements and files may be in, by the numbers that the
/// CHARSET option maps its names to.
enum class TextEncoding : std::uint16_t {
  Windows1252 = 1,  ///< "ANSI"
  MacRoman = 2,     ///< "MAC"
  Ibm437 = 3,       ///< "IBMPC_437"
  Ibm850 = 4,       ///< "IBMPC_850", "IBMPC", "DOS"
  Ibm860 = 5,       ///< "IBMPC_860"
  Ibm861 = 6,       ///< "IBMPC_861"
  Ibm863 = 7,       ///< "IBMPC_863"
  Ibm865 = 8,       ///< "IBMPC_865"
  System = 9,       ///< UTF-8; a byte that is not valid UTF-8 reads as Windows-1252
};

/// The encoding behind a number, or System for a number that names none.
TextEncoding TextEncodingFromNumber(std::uint16_t number);

/// 8-bit text in `encoding` as UTF-16.
wum::OUString StringToOUString(std::string_view text, TextEncoding encoding);
/// As above, into `out`, whose storage is reused where it is large enough.
void StringToOUString(std::string_view text, TextEncoding encoding, wum::OUString& out);

/// UTF-16 text in `encoding`. A character that the encoding lacks becomes `replacement`; an
/// unpaired surrogate becomes U+FFFD first.
String OUStringToString(std::u16string_view text, TextEncoding encoding, char replacement = '?');

/// Converts 8-bit text from one encoding to another, through UTF-16.
String ConvertString(std::string_view text, TextEncoding from, TextEncoding to);

}  // namespace kyr
