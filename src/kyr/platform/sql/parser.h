#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// Parses SQL statements into trees of KyrSqlParseNode. It keeps no state between calls, so
/// one parser serves every thread at once.
class KyrSqlParser {
 public:
  /// Deepest nesting of brackets, escapes, signs and NOTs that a statement may have.
  static constexpr int kMaxNesting = 200;
  /// Highest tree that a statement may give; each link of a chain of ANDs, ORs, operators,
  /// joins or UNIONs adds one.
  static constexpr int kMaxHeight = 1000;

  /// The tree of a SELECT, UNION, INSERT, UPDATE, DELETE or `{` CALL `}` statement, which the
  /// caller owns; `error` is then empty. For any other text: null, and `error` reads
  /// `Syntax error at position P: found F, expected E.`, where P counts bytes from 1, F is the
  /// token found in double quotes, "the end of the statement" or "a NUL byte", and E what would
  /// have been valid there. `international` changes nothing. Takes time linear in the text.
  std::unique_ptr<KyrSqlParseNode> ParseTree(String& error, std::string_view statement,
                                             bool international = false) const;

  /// The id of the rule nodes of `rule`: its number plus one.
  static std::uint16_t RuleID(KyrSqlParseNode::Rule rule);

  /// The id of the keyword spelled `text` in any case; 0, the id of every other token, when
  /// `text` is no keyword.
  static std::uint16_t StrToTokenID(std::string_view text);
};

}  // namespace kyr
