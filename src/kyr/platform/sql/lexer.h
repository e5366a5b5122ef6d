#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// One token of a statement, as the parser reads it.
struct KyrSqlToken {
  enum class Kind {
    Token,          ///< becomes a node of `type`
    ParameterName,  ///< the name after `:` or inside `[ ]`: never a keyword, never quoted
    End,            ///< after the last token
    Error,          ///< text that is no token; `expected` says what would have been one
  };

  Kind kind = Kind::End;
  KyrSqlParseNode::NodeType type = KyrSqlParseNode::NodeType::Punctuation;
  /// The keyword that a word spells; set for escape-only keywords too, whose type is Name.
  std::optional<KyrSqlParseNode::Keyword> keyword;
  bool quoted = false;
  /// Byte offset in the statement, from 0.
  std::size_t position = 0;
  /// The token as written.
  std::string_view source;
  /// The node's text: unquoted, upper case for keywords. For an error, when not empty, what was
  /// found in place of the source.
  String text;
  /// For an error: what would have made it a token.
  std::string_view expected;

  bool Is(KyrSqlParseNode::Keyword word) const {
    return kind == Kind::Token && type == KyrSqlParseNode::NodeType::Keyword && keyword == word;
  }
  bool IsPunctuation(std::string_view punctuation) const {
    return kind == Kind::Token && type == KyrSqlParseNode::NodeType::Punctuation &&
           text == punctuation;
  }
  /// A name: plain or quoted, or a word that is a keyword only inside escapes.
  bool IsName() const { return kind == Kind::Token && type == KyrSqlParseNode::NodeType::Name; }
};

/// Splits a statement into tokens, skipping blanks and comments. The last token is End, or
/// Error where the statement stops being readable.
std::vector<KyrSqlToken> LexSql(std::string_view statement);

}  // namespace kyr
