#include "kyr/drivers/oracle7/rewrite.h"

#include <cctype>
#include <string>

namespace kyr::oracle7 {
namespace {

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

}  // namespace

bool RewriteForServer(String& statement) {
  String out;
  out.reserve(statement.size() + 16);
  int marker = 0;
  for (std::size_t i = 0; i < statement.size(); ++i) {
    const char c = statement[i];
    if (c == '\'' || c == '"') {
      // A quoted text or name, with doubled quotes inside it, is copied whole.
      const std::size_t start = i;
      for (++i; i < statement.size(); ++i) {
        if (statement[i] != c) continue;
        if (i + 1 < statement.size() && statement[i + 1] == c) {
          ++i;
          continue;
        }
        break;
      }
      out.append(statement, start, i - start + 1);
      continue;
    }
    if (c == '?') {
      out += ":a" + std::to_string(++marker);
      continue;
    }
    if (IsNameChar(c)) {
      std::size_t end = i;
      while (end < statement.size() && IsNameChar(statement[end])) ++end;
      String word = statement.substr(i, end - i);
      for (char& w : word) w = static_cast<char>(std::toupper(static_cast<unsigned char>(w)));
      if (word == "JOIN") return false;
      out.append(statement, i, end - i);
      i = end - 1;
      continue;
    }
    out += c;
  }
  statement = std::move(out);
  return true;
}

}  // namespace kyr::oracle7
