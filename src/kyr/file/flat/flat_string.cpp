#include "kyr/file/flat/flat_string.h"

namespace kyr {

std::vector<KyrFLATString::Field> KyrFLATString::Split(std::string_view line, char fieldDelimiter,
                                                       char stringDelimiter) {
  std::vector<Field> fields;
  if (line.empty()) return fields;
  Field field;
  bool atStart = true;
  bool inString = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      if (c != stringDelimiter) {
        field.text += c;
      } else if (i + 1 < line.size() && line[i + 1] == stringDelimiter) {
        field.text += c;
        ++i;
      } else {
        inString = false;
      }
      continue;
    }
    if (c == fieldDelimiter) {
      fields.push_back(std::move(field));
      field = Field();
      atStart = true;
      continue;
    }
    if (atStart && c == stringDelimiter) {
      field.quoted = true;
      inString = true;
    } else {
      field.text += c;
    }
    atStart = false;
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
