#pragma once

#include <cstddef>
#include <string_view>

#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/sql/parser.h"

namespace kyr::shape {

// Tests on the nodes of a parsed statement that tolerate a missing node, so that a walk over a
// tree of an unexpected shape reads nothing instead of crashing.

using Rule = KyrSqlParseNode::Rule;
using Keyword = KyrSqlParseNode::Keyword;

/// The child at the position; null for a null node or past the last child.
inline const KyrSqlParseNode* Child(const KyrSqlParseNode* node, std::size_t position) {
  return node ? node->Child(position) : nullptr;
}

inline std::size_t ChildCount(const KyrSqlParseNode* node) { return node ? node->ChildCount() : 0; }

/// Whether the node is a rule node of the rule.
inline bool Is(const KyrSqlParseNode* node, Rule rule) {
  return node && node->IsRule() && node->Id() == KyrSqlParser::RuleID(rule);
}

/// Whether the node is a rule node of the rule with exactly `count` children.
inline bool Is(const KyrSqlParseNode* node, Rule rule, std::size_t count) {
  return Is(node, rule) && node->ChildCount() == count;
}

inline bool IsToken(const KyrSqlParseNode* node) { return node && node->IsToken(); }

/// Whether the node is the keyword spelled `text`.
inline bool IsKeyword(const KyrSqlParseNode* node, std::string_view text) {
  return IsToken(node) && node->Id() == KyrSqlParser::StrToTokenID(text);
}

inline bool IsKeyword(const KyrSqlParseNode* node, Keyword keyword) {
  return IsToken(node) && node->Id() == static_cast<std::uint16_t>(keyword);
}

inline bool IsPunctuation(const KyrSqlParseNode* node, std::string_view text) {
  return node && node->IsPunctuation(text);
}

/// Whether the node has three children: "(", something, ")".
inline bool IsInParentheses(const KyrSqlParseNode* node) {
  return ChildCount(node) == 3 && IsPunctuation(Child(node, 0), "(") &&
         IsPunctuation(Child(node, 2), ")");
}

/// Whether the node is a table reference in a FROM list or a join: a table with its
/// correlation name (four children, a table name first).
inline bool IsNamedTable(const KyrSqlParseNode* node) {
  return Is(node, Rule::TableReference, 4) && Is(Child(node, 0), Rule::TableName);
}

/// Whether the node is a join escape: "{", OJ, the join, "}".
inline bool IsJoinEscape(const KyrSqlParseNode* node) {
  return Is(node, Rule::TableReference, 4) && IsPunctuation(Child(node, 0), "{");
}

/// Whether the node is a derived table: "(", a query, ")", AS?, its name, Empty.
inline bool IsDerivedTable(const KyrSqlParseNode* node) {
  return Is(node, Rule::TableReference, 6);
}

inline bool IsJoin(const KyrSqlParseNode* node) {
  return Is(node, Rule::Join) || Is(node, Rule::CrossJoin);
}

}  // namespace kyr::shape
