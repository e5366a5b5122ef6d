#pragma once

#include <optional>
#include <string_view>

#include "kyr/platform/sql/parse_node.h"

namespace kyr {

/// The keyword that `word` spells in any case, escape-only keywords included.
std::optional<KyrSqlParseNode::Keyword> FindSqlKeyword(std::string_view word);

/// The keyword's text in upper case.
std::string_view SqlKeywordText(KyrSqlParseNode::Keyword keyword);

/// Whether the keyword is one only right after an escape's `{` (D, T, TS, FN, OJ, CALL), and
/// a name everywhere else.
bool IsSqlEscapeKeyword(KyrSqlParseNode::Keyword keyword);

/// Whether a byte may stand in a plain name: a letter, a digit, `_` or a non-ASCII byte.
bool IsSqlNameByte(char byte);

/// Whether `name` may be written without quotes: plain name bytes, not starting with a digit,
/// and no keyword outside escapes.
bool IsPlainSqlName(std::string_view name);

}  // namespace kyr
