#pragma once

#include <string>
#include <vector>

namespace standin {

/// One token of an SQL text.
struct Token {
  enum Kind { Space, Word, Quoted, Literal, Number, Mark, Parameter } kind;
  std::string text;  ///< as written; for Quoted without the quotes, doubled quotes undone
};

/// Splits an SQL text into tokens; a '?' outside quotes is a Parameter.
std::vector<Token> Tokenize(const std::string& sql);
/// Puts tokens together again, quoting Quoted ones and numbering the parameters "$1", "$2"...
std::string Join(const std::vector<Token>& tokens);
/// The number of '?' parameters of a text.
int CountParameters(const std::vector<Token>& tokens);
/// Whether a word token is `word`, compared without regard to case.
bool IsWord(const Token& token, const char* word);
/// The text with ASCII letters in the other case.
std::string SwapCase(std::string text);

}  // namespace standin
