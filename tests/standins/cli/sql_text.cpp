/*
 * Splits an SQL text into tokens and joins them again, so that a caller can change single words
 * without touching quoted text. Tokenize keeps blanks and marks as tokens, which lets Join rebuild
 * the text by plain copying. Only two kinds come back through special handling: Quoted tokens get
 * their quotes again, and parameters are numbered.
 */
#include "sql_text.h"

#include <strings.h>
#include <cctype>

namespace standin {

std::vector<Token> Tokenize(const std::string& sql) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  // Bytes from 0x80 up count as word characters, so a UTF-8 name stays one token.
  const auto isWordChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
  while (i < sql.size()) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      std::size_t end = i;
      while (end < sql.size() && std::isspace(static_cast<unsigned char>(sql[end]))) ++end;
      tokens.push_back({Token::Space, sql.substr(i, end - i)});
      i = end;
    } else if (c == '"' || c == '\'') {
      std::string text;
      std::size_t end = i + 1;
      for (; end < sql.size(); ++end) {
        if (sql[end] == static_cast<char>(c)) {
          // A doubled quote is one quote character and does not end the token: "a""b" gives the
          // text a"b.
          if (end + 1 < sql.size() && sql[end + 1] == static_cast<char>(c)) {
            text += static_cast<char>(c);
            ++end;
            continue;
          }
          break;
        }
        text += sql[end];
      }
      if (c == '"') {
        tokens.push_back({Token::Quoted, text});
      } else {
        // A literal keeps its quotes as written, since Join copies it unchanged. Without a closing
        // quote it runs to the end of the text.
        tokens.push_back({Token::Literal, sql.substr(i, std::min(end + 1, sql.size()) - i)});
      }
      i = end + 1;
    } else if (std::isdigit(c)) {
      // Letters are taken too, so 1e5 is one number.
      std::size_t end = i;
      while (end < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '.'))
        ++end;
      tokens.push_back({Token::Number, sql.substr(i, end - i)});
      i = end;
    } else if (isWordChar(c)) {
      std::size_t end = i;
      while (end < sql.size() && isWordChar(static_cast<unsigned char>(sql[end]))) ++end;
      tokens.push_back({Token::Word, sql.substr(i, end - i)});
      i = end;
    } else if (c == '?') {
      tokens.push_back({Token::Parameter, "?"});
      ++i;
    } else {
      tokens.push_back({Token::Mark, std::string(1, static_cast<char>(c))});
      ++i;
    }
  }
  return tokens;
}

std::string Join(const std::vector<Token>& tokens) {
  std::string sql;
  int parameter = 0;
  for (const Token& token : tokens) {
    switch (token.kind) {
      case Token::Quoted: {
        sql += '"';
        for (char c : token.text) sql += c == '"' ? std::string("\"\"") : std::string(1, c);
        sql += '"';
        break;
      }
      case Token::Parameter:
        // Numbers follow the order of appearance, starting at $1.
        sql += '$' + std::to_string(++parameter);
        break;
      default:
        sql += token.text;
    }
  }
  return sql;
}

int CountParameters(const std::vector<Token>& tokens) {
  int count = 0;
  for (const Token& token : tokens) count += token.kind == Token::Parameter;
  return count;
}

// A Quoted token never matches, so a column named "INDEX" is not taken for the keyword.
bool IsWord(const Token& token, const char* word) {
  return token.kind == Token::Word && strcasecmp(token.text.c_str(), word) == 0;
}

std::string SwapCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace standin
