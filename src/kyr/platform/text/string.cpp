#include "kyr/platform/text/string.h"

namespace kyr {

bool SearchAndReplace(String& text, std::string_view from, std::string_view to) {
  const std::size_t position = text.find(from);
  if (position == String::npos) return false;
  text.replace(position, from.size(), to);
  return true;
}

}  // namespace kyr
