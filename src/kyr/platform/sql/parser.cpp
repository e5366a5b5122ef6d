/*
 * Gives each call a KyrSqlReader of its own, which ends with the call, and maps rules and keyword
 * spellings to node ids.
 */
#include "kyr/platform/sql/parser.h"

#include "kyr/platform/sql/keywords.h"
#include "kyr/platform/sql/reader.h"

namespace kyr {

std::unique_ptr<KyrSqlParseNode> KyrSqlParser::ParseTree(String& error, std::string_view statement,
                                                         bool /*international*/) const {
  return KyrSqlReader(statement).Read(error);
}

std::uint16_t KyrSqlParser::RuleID(KyrSqlParseNode::Rule rule) {
  // Rule 0 gets id 1, which keeps 0 for tokens that are no keyword.
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(rule) + 1);
}

std::uint16_t KyrSqlParser::StrToTokenID(std::string_view text) {
  auto keyword = FindSqlKeyword(text);
  return keyword ? static_cast<std::uint16_t>(*keyword) : 0;
}

}  // namespace kyr
