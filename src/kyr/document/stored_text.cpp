#include "kyr/document/stored_text.h"

#include "kyr/platform/text/encoding.h"

namespace kyr {

String ToStoredText(std::string_view text) {
  String narrow = ConvertString(text, TextEncoding::System, TextEncoding::Windows1252);
  // A character that Windows-1252 lacks comes back as a replacement, so the round trip tells.
  const bool whole = ConvertString(narrow, TextEncoding::Windows1252, TextEncoding::System) == text;
  if (whole && !narrow.starts_with(kUtf8Mark)) return narrow;
  String marked(kUtf8Mark);
  marked.append(text);
  return marked;
}

String FromStoredText(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return String(bytes.substr(kUtf8Mark.size()));
  return ConvertString(bytes, TextEncoding::Windows1252, TextEncoding::System);
}

}  // namespace kyr
