#pragma once

#include <string>
#include <vector>

namespace standin {

/// A statement as the server takes it, turned into PostgreSQL's dialect.
struct Translation {
  int error = 0;                   ///< the server's error code; 0 when the statement is accepted
  std::string message;             ///< the error's text
  std::string text;                ///< the statement for PostgreSQL, binds as $1, $2, ...
  std::vector<std::string> binds;  ///< the bind names in the order of their numbers, upper case
  bool ddl = false;                ///< a definition, which commits before and after
  bool query = false;              ///< a SELECT
};

/// Reads the server's dialect: unquoted names fold to upper case and quoted ones keep theirs
/// (stored in PostgreSQL with their case swapped), an empty string is NULL, the server's type
/// names become PostgreSQL's in definitions. Refuses what the server refuses: '?', braces,
/// JOIN, an outer-join mark under OR or IN, a predicate that marks two tables and a table
/// outer-joined to two others; other marked conditions become LEFT JOINs.
Translation Translate(const std::string& statement);

}  // namespace standin
