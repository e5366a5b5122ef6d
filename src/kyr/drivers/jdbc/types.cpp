/*
 * Translates type codes between java.sql.Types and the engine's own enumeration, with one
 * stateless switch for each direction. The two are not inverses: several Java codes fold into one
 * engine type, so a code that goes through both can come back changed.
 */
#include "kyr/drivers/jdbc/types.h"

namespace kyr {

KyrDatabaseType javaTyp2KyrTyp(jint javaType) {
  using enum JavaSqlType;
  // JavaSqlType has jint as its fixed underlying type, so casting a code without an enumerator is
  // well defined; such a code, 2005 for instance, matches no case and reaches the final return.
  switch (static_cast<JavaSqlType>(javaType)) {
    case Bit:
    case Null:
    case Boolean:
      return KyrDatabaseType::Bit;
    case TinyInt:
      return KyrDatabaseType::TinyInt;
    case BigInt:
      return KyrDatabaseType::BigInt;
    case LongVarBinary:
      return KyrDatabaseType::LongVarBinary;
    case VarBinary:
      return KyrDatabaseType::VarBinary;
    case Binary:
      return KyrDatabaseType::Binary;
    case LongVarChar:
      return KyrDatabaseType::LongVarChar;
    case Char:
      return KyrDatabaseType::Char;
    case Numeric:
      return KyrDatabaseType::Numeric;
    case Decimal:
      return KyrDatabaseType::Decimal;
    case Integer:
      return KyrDatabaseType::Integer;
    case SmallInt:
      return KyrDatabaseType::SmallInt;
    case Float:
    case Double:
      return KyrDatabaseType::Double;
    case Real:
      return KyrDatabaseType::Real;
    case OldDate:
    case Date:
      return KyrDatabaseType::Date;
    case OldTime:
    case Time:
      return KyrDatabaseType::Time;
    case OldTimestamp:
    case Timestamp:
      return KyrDatabaseType::Timestamp;
    case VarChar:
      return KyrDatabaseType::VarChar;
    case Other:
      break;
  }
  return KyrDatabaseType::Other;
}

jint kyrTyp2JavaTyp(KyrDatabaseType type) {
  using enum KyrDatabaseType;
  switch (type) {
    case Bookmark:
      return static_cast<jint>(JavaSqlType::Integer);
    case Currency:
      return static_cast<jint>(JavaSqlType::Numeric);
    case Bit:
    case TinyInt:
    case BigInt:
    case LongVarBinary:
    case VarBinary:
    case Binary:
    case LongVarChar:
    case Char:
    case Numeric:
    case Decimal:
    case Integer:
    case SmallInt:
    case Real:
    case Double:
    case VarChar:
    case Date:
    case Time:
    case Timestamp:
      // The enumerator's own number becomes the JDBC code here, so renumbering one of these in
      // KyrDatabaseType changes what this returns.
      return static_cast<jint>(type);
    case Other:
      break;
  }
  return static_cast<jint>(JavaSqlType::Other);
}

}  // namespace kyr
