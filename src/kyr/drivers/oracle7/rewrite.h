#pragma once

#include <cstddef>
#include <cstdint>

#include "kyr/platform/text/string.h"

namespace kyr {
class KyrSqlParseNode;
}

namespace kyr::oracle7 {

/// The server's name of the parameter of a number (1 for the first): "a1", "a2", ...; it is
/// bound with ':' before it.
String BindName(std::size_t number);

/// Gives every parameter marker of a statement its bind name, numbered in the order in which
/// the engine lists the statement's parameters, so that a rewrite may move the markers and
/// each still receives its own value.
void NameParameters(KyrSqlParseNode& statement);

/// True when the statement still holds a join, which the server cannot run.
bool HasJoin(const KyrSqlParseNode& statement);

/// What `ReplaceQualifiedJoins` did.
enum class JoinRewrite : std::uint8_t {
  Unchanged,  ///< the FROM list has no join
  Rewritten,  ///< every join became a table list and WHERE conditions
  Refused,    ///< a join that the server's conditions cannot say
};

/// Turns the joins of a SELECT's FROM list into the server's form: the joined tables take the
/// join's place in the list, the ON conditions are ANDed in parentheses before the WHERE
/// condition, and in an outer join each column of the optional table is marked with "(+)".
/// Refused: FULL, NATURAL and USING joins, and an outer join's ON that is not an AND of
/// comparisons that each name a qualified column of the optional table (an OR, IN, a subquery,
/// an unqualified column or a term on the preserved side alone), a comparison that names two
/// optional tables, and an optional table that its conditions join to two other tables.
JoinRewrite ReplaceQualifiedJoins(KyrSqlParseNode& select);

}  // namespace kyr::oracle7

namespace kyr::oracle7 {

/// Turns the date, time and timestamp escapes ({d '...'}, {t '...'}, {ts '...'}) of a statement
/// into string literals of their text. Where an escape is compared with a column, the column is
/// compared as TO_CHAR(column, format) with the escape's format ('YYYY-MM-DD', 'HH24:MI:SS' or
/// 'YYYY-MM-DD HH24:MI:SS'), so that the comparison is made on text. Other escapes stay as
/// they are. True when anything changed.
bool ReplaceDateEscapes(KyrSqlParseNode& node);

}  // namespace kyr::oracle7
