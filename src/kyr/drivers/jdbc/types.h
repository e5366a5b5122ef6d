#pragma once

#include <jni.h>

#include "kyr/engine/database_type.h"

namespace kyr {

/// The java.sql.Types codes that the driver meets.
enum class JavaSqlType : jint {
  Bit = -7,
  TinyInt = -6,
  BigInt = -5,
  LongVarBinary = -4,
  VarBinary = -3,
  Binary = -2,
  LongVarChar = -1,
  Null = 0,
  Char = 1,
  Numeric = 2,
  Decimal = 3,
  Integer = 4,
  SmallInt = 5,
  Float = 6,
  Real = 7,
  Double = 8,
  OldDate = 9,
  OldTime = 10,
  OldTimestamp = 11,
  VarChar = 12,
  Boolean = 16,
  Date = 91,
  Time = 92,
  Timestamp = 93,
  Other = 1111,
};

/// The engine's type for a java.sql.Types code: BOOLEAN is a bit, FLOAT a double, the codes of
/// JDBC 1 for dates are the dates; every code the engine has no type for is `Other`.
KyrDatabaseType javaTyp2KyrTyp(jint javaType);

/// The java.sql.Types code for an engine type: the bookmark is an integer, the currency a
/// numeric; every other type without a code is `Other`.
jint kyrTyp2JavaTyp(KyrDatabaseType type);

}  // namespace kyr
