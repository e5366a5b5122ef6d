#pragma once

#include <cstdint>

namespace kyr {

/// The type of a column: the SQL type codes of the ODBC standard and three numbers of the
/// engine's own. ODBC's FLOAT (6) has no number here; drivers map it to `Double`.
enum class KyrDatabaseType : std::int32_t {
  Bookmark = -20000,  ///< the bookmark column, column 0 of a list
  Bit = -7,
  TinyInt = -6,
  BigInt = -5,
  LongVarBinary = -4,
  VarBinary = -3,
  Binary = -2,
  LongVarChar = -1,
  Char = 1,
  Numeric = 2,
  Decimal = 3,
  Integer = 4,
  SmallInt = 5,
  Real = 7,
  Double = 8,
  VarChar = 12,
  Date = 91,
  Time = 92,
  Timestamp = 93,
  Other = 1111,  ///< any other type of the data source
  Currency = 2222,
};

/// Whether length and scale mean something for the type: false for the types whose size the
/// type fixes, true for every other number, unknown ones included.
bool HasLength(KyrDatabaseType type);

}  // namespace kyr
