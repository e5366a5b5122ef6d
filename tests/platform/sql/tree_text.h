#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kyr/platform/sql/parse_node.h"

namespace kyr::test {

/// A tree written out in one line, through the node's public interface alone:
/// `N(...)` a rule node of number N (its id minus one) and kind Sequence, `N[...]` of kind
/// CommaList, `N:text(...)` one with a text, `~` an Empty node; `SELECT` a keyword, `$a` a name,
/// `$"a"` a quoted name, `'a'` a string, `#1` an integer, `%1.5` another number, `=` and the
/// other comparisons as they are, punctuation bare or, for brackets, in double quotes. A token
/// whose id is not the one its kind calls for, or a child whose parent is wrong, is marked `!`.
std::string TreeText(const KyrSqlParseNode& node);

/// The tree of a statement that must parse; null after a failed expectation.
std::unique_ptr<KyrSqlParseNode> MustParse(std::string_view statement);

/// The statement printed with the quote flag set and the default quote.
std::string Printed(const KyrSqlParseNode& node, bool quote = true);

}  // namespace kyr::test
