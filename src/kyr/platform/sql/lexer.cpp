/*
 * Cuts a statement into tokens in one pass from left to right, with `at_` marking the first byte
 * not yet read. Run alternates between skipping blanks and comments and reading one token, whose
 * first one or two bytes select the reader. A step that returns false has already pushed an Error
 * token, and Run stops there, so the list ends in exactly one End or Error. Tokens keep views into
 * the statement, which therefore has to outlive them, while their `text` is a separate, normalized
 * String.
 */
#include "kyr/platform/sql/lexer.h"

#include <algorithm>

#include "kyr/platform/sql/keywords.h"

namespace kyr {
namespace {

using NodeType = KyrSqlParseNode::NodeType;
using Kind = KyrSqlToken::Kind;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

class Lexer {
 public:
  // A NUL ends what can be read: whatever is still open there is reported as the NUL.
  explicit Lexer(std::string_view text)
      : text_(text.substr(0, text.find('\0'))), nul_(text_.size() < text.size()) {}

  std::vector<KyrSqlToken> Run() {
    while (true) {
      if (!SkipBlanksAndComments()) break;
      if (at_ == text_.size()) {
        // `SELECT` followed by a NUL gives the keyword and then an Error at offset 6; without the
        // NUL, an End token stands there.
        if (nul_) {
          FailNul();
        } else {
          Push(Kind::End, NodeType::Punctuation, at_, at_, {});
        }
        break;
      }
      if (!ReadToken()) break;
    }
    // Moving empties the member, so a Lexer serves for a single run.
    return std::move(tokens_);
  }

 private:
  // Answers '\0' past the end. The text is cut before its first NUL, so that value cannot be
  // mistaken for a real byte, and look-ahead needs no bounds check of its own.
  char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  bool AtEnd(std::size_t ahead = 0) const { return at_ + ahead >= text_.size(); }

  KyrSqlToken& Push(Kind kind, NodeType type, std::size_t start, std::size_t end, String text) {
    KyrSqlToken& token = tokens_.emplace_back();
    token.kind = kind;
    token.type = type;
    token.position = start;
    token.source = text_.substr(start, end - start);
    token.text = std::move(text);
    return token;
  }

  // Something that the end of the text leaves open.
  bool FailOpen(std::size_t start, std::string_view expected) {
    return nul_ ? FailNul() : Fail(start, expected);  // the rest of the text is what is open
  }

  // What the parser wanted where the NUL stands is its to say.
  bool FailNul() {
    // The error starts and ends at the cut, so its source is empty; the text set next says what
    // was found instead.
    Fail(text_.size(), {});
    tokens_.back().text = "a NUL byte";
    return false;
  }

  // What was found reaches from `start` to `end`, or to the end of the text.
  bool Fail(std::size_t start, std::string_view expected,
            std::size_t end = std::string_view::npos) {
    // The default npos becomes the end of the text here, so an open string or comment is reported
    // from its start to the last byte.
    end = std::min(end, text_.size());
    KyrSqlToken& token = Push(Kind::Error, NodeType::Punctuation, start, end, {});
    token.expected = expected;
    return false;
  }

  bool SkipBlanksAndComments() {
    while (!AtEnd()) {
      char c = Peek();
      if (IsSpace(c)) {
        ++at_;
      } else if (c == '-' && Peek(1) == '-') {
        std::size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else if (c == '/' && Peek(1) == '*') {
        std::size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) return FailOpen(at_, "\"*/\" closing the comment");
        at_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool ReadToken() {
    const std::size_t start = at_;
    const char c = Peek();
    // Digits count as name bytes, so they have to be excluded here for `12` to reach ReadNumber.
    if (IsSqlNameByte(c) && !IsDigit(c)) return ReadWord();
    // A point starts a number only before a digit: `.5` is one token, while the point in `a.b`
    // goes on to the punctuation below.
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return ReadNumber();
    switch (c) {
      case '\'':
        return ReadQuoted('\'', NodeType::String, "\"'\" closing the string");
      case '"':
        return ReadQuoted('"', NodeType::Name, "'\"' closing the name");
      case '`':
        return ReadQuoted('`', NodeType::Name, "\"`\" closing the name");
      case '[':
        return ReadBracketParameter();
      case ':':
        // A digit may open the name, so `:1` gives `:` and the parameter name `1`. A colon with no
        // name byte right after it stays a lone punctuation token.
        Punctuation(1);
        if (!AtEnd() && IsSqlNameByte(Peek())) ReadParameterName();
        return true;
      case '=':
        return Simple(1, NodeType::Equal, "=");
      case '<':
        if (Peek(1) == '=') return Simple(2, NodeType::LessEqual, "<=");
        if (Peek(1) == '>') return Simple(2, NodeType::NotEqual, "<>");
        return Simple(1, NodeType::Less, "<");
      case '>':
        if (Peek(1) == '=') return Simple(2, NodeType::GreaterEqual, ">=");
        return Simple(1, NodeType::Greater, ">");
      case '!':
        // Takes the text of `<>`, so the tree has one spelling for both; the token's source still
        // reads `!=`.
        if (Peek(1) == '=') return Simple(2, NodeType::NotEqual, "<>");
        return Fail(start, "\"!=\"", start + 1);
      case '|':
        if (Peek(1) == '|') return Punctuation(2);
        return Fail(start, "\"||\"", start + 1);
      case '(':
      case ')':
      case ',':
      case '.':
      case ';':
      case '?':
      case ']':
      case '{':
      case '}':
      case '*':
      case '+':
      case '-':
      case '/':
        return Punctuation(1);
      default:
        return Fail(start, "a name, number, string, operator or punctuation", start + 1);
    }
  }

  bool Simple(std::size_t length, NodeType type, std::string_view text) {
    Push(Kind::Token, type, at_, at_ + length, String(text));
    at_ += length;
    return true;
  }

  bool Punctuation(std::size_t length) {
    return Simple(length, NodeType::Punctuation, text_.substr(at_, length));
  }

  bool ReadWord() {
    const std::size_t start = at_;
    while (!AtEnd() && IsSqlNameByte(Peek())) ++at_;
    std::string_view word = text_.substr(start, at_ - start);
    auto keyword = FindSqlKeyword(word);
    // An escape-only word becomes a Name with its spelling kept, yet carries its keyword so that
    // it can be recognized after `{`. `select` gets the text `SELECT`, while `ts` stays `ts`.
    if (keyword && !IsSqlEscapeKeyword(*keyword)) {
      Push(Kind::Token, NodeType::Keyword, start, at_, String(SqlKeywordText(*keyword))).keyword =
          keyword;
    } else {
      Push(Kind::Token, NodeType::Name, start, at_, String(word)).keyword = keyword;
    }
    return true;
  }

  // Gathers digits, then point and fraction, then exponent. A sign in front is left as a token of
  // its own. `1.e5` gives the text `1.0e5`, and a point or exponent makes the token a Number
  // instead of an Integer.
  bool ReadNumber() {
    const std::size_t start = at_;
    String text;
    bool integer = true;
    while (IsDigit(Peek())) text += text_[at_++];
    if (Peek() == '.') {
      integer = false;
      text += text_[at_++];
      // "1." reads as "1.0", so that the printed number never ends in a point.
      if (!IsDigit(Peek())) text += '0';
      while (IsDigit(Peek())) text += text_[at_++];
    }
    if (Peek() == 'e' || Peek() == 'E') {
      integer = false;
      text += text_[at_++];
      if (Peek() == '+' || Peek() == '-') text += text_[at_++];
      if (!IsDigit(Peek())) return Fail(start, "digits of the exponent", at_);
      while (IsDigit(Peek())) text += text_[at_++];
    }
    // Swallows the whole run, so `1.2.3` or `12ab` yields one error instead of a number and a
    // stray rest.
    if (!AtEnd() && (IsSqlNameByte(Peek()) || Peek() == '.')) {
      while (!AtEnd() && (IsSqlNameByte(Peek()) || Peek() == '.')) ++at_;
      return Fail(start, "a number followed by a blank or an operator", at_);
    }
    Push(Kind::Token, integer ? NodeType::Integer : NodeType::Number, start, at_, std::move(text));
    return true;
  }

  bool ReadQuoted(char quote, NodeType type, std::string_view expected) {
    const std::size_t start = at_++;
    String text;
    while (true) {
      // Each pass copies up to the next quote. A second quote right behind it stands for one quote
      // in the text and the loop goes on; otherwise the token ends. `'it''s'` gives `it's`, and
      // `''` gives an empty string, which only a name may not be.
      std::size_t end = text_.find(quote, at_);
      if (end == std::string_view::npos) return FailOpen(start, expected);
      text += text_.substr(at_, end - at_);
      at_ = end + 1;
      if (AtEnd() || Peek() != quote) break;
      text += quote;
      ++at_;
    }
    if (type == NodeType::Name && text.empty()) {
      return Fail(start, "a name inside the quotes", at_);
    }
    Push(Kind::Token, type, start, at_, std::move(text)).quoted = type == NodeType::Name;
    return true;
  }

  bool ReadBracketParameter() {
    const std::size_t start = at_;
    std::size_t end = text_.find(']', start + 1);
    if (end == std::string_view::npos) return FailOpen(start, "\"]\" closing the parameter");
    std::string_view name = text_.substr(start + 1, end - start - 1);
    if (name.empty()) return Fail(start, "a parameter name inside the brackets", end + 1);
    if (name.find(';') != std::string_view::npos) {
      return Fail(start, "a parameter name without \";\"", end + 1);
    }
    // The checks above come before the first push, so a bad parameter leaves just the Error token.
    // `[my id]` gives `[`, the parameter name `my id` with its blank, and `]`.
    Punctuation(1);
    Push(Kind::ParameterName, NodeType::Name, at_, end, String(name));
    at_ = end;
    return Punctuation(1);
  }

  void ReadParameterName() {
    const std::size_t start = at_;
    while (!AtEnd() && IsSqlNameByte(Peek())) ++at_;
    Push(Kind::ParameterName, NodeType::Name, start, at_, String(text_.substr(start, at_ - start)));
  }

  std::string_view text_;
  // Set when the text was cut at a NUL; turns what would be an End or an unclosed token into the
  // NUL error.
  bool nul_;
  std::size_t at_ = 0;
  std::vector<KyrSqlToken> tokens_;
};

}  // namespace

std::vector<KyrSqlToken> LexSql(std::string_view statement) { return Lexer(statement).Run(); }

}  // namespace kyr
