#include "kyr/file/flat/flat_string.h"

#include <algorithm>

namespace kyr {

std::vector<KyrFLATString::Field> KyrFLATString::Split(std::string_view line, char fieldDelimiter,
                                                       char stringDelimiter) {
  std::vector<Field> fields;
  if (line.empty()) return fields;
  Field field;
  bool atStart = true;
  bool inString = false;
  // Runs of ordinary characters are copied at once, not one by one.
  for (std::size_t i = 0; i < line.size();) {
    if (inString) {
      const std::size_t close = std::min(line.find(stringDelimiter, i), line.size());
      field.text.append(line.substr(i, close - i));
      if (close == line.size()) break;
      if (close + 1 < line.size() && line[close + 1] == stringDelimiter) {
        field.text += stringDelimiter;
        i = close + 2;
      } else {
        inString = false;
        i = close + 1;
      }
      continue;
    }
    const char c = line[i];
    if (c == fieldDelimiter) {
      fields.push_back(std::move(field));
      field = Field();
      atStart = true;
      ++i;
      continue;
    }
    if (atStart && c == stringDelimiter) {
      field.quoted = true;
      inString = true;
      atStart = false;
      ++i;
      continue;
    }
    const std::size_t next = std::min(line.find(fieldDelimiter, i), line.size());
    field.text.append(line.substr(i, next - i));
    atStart = false;
    i = next;
  }
  fields.push_back(std::move(field));
  return fields;
}

std::uint16_t KyrFLATString::GetTokenCount(std::string_view line, char fieldDelimiter,
                                           char stringDelimiter) {
  return static_cast<std::uint16_t>(Split(line, fieldDelimiter, stringDelimiter).size());
}

String KyrFLATString::GetToken(std::string_view line, std::uint16_t n, char fieldDelimiter,
                               char stringDelimiter) {
  std::vector<Field> fields = Split(line, fieldDelimiter, stringDelimiter);
  return n < fields.size() ? std::move(fields[n].text) : String();
}

}  // namespace kyr
