/*
 * Sorts column types with a single switch into those of fixed size and the rest.
 */
#include "kyr/engine/database_type.h"

namespace kyr {

bool HasLength(KyrDatabaseType type) {
  switch (type) {
    case KyrDatabaseType::Bit:
    case KyrDatabaseType::TinyInt:
    case KyrDatabaseType::BigInt:
    case KyrDatabaseType::LongVarBinary:
    case KyrDatabaseType::LongVarChar:
    case KyrDatabaseType::Integer:
    case KyrDatabaseType::SmallInt:
    case KyrDatabaseType::Real:
    case KyrDatabaseType::Double:
    case KyrDatabaseType::Date:
    case KyrDatabaseType::Time:
    case KyrDatabaseType::Timestamp:
    case KyrDatabaseType::Currency:
      return false;
    // Character, binary, Numeric and Decimal types other than the long ones arrive here, as do
    // Bookmark and Other.
    default:
      return true;
  }
}

}  // namespace kyr
