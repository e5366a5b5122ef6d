#pragma once

#include <cstdint>
#include <vector>

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

class java_io_InputStream;
class java_lang_Object;
class java_math_BigDecimal;
class java_sql_Date;
class java_sql_ResultSet;
class java_sql_Time;
class java_sql_Timestamp;

/// java.sql.Statement. `cancel` may come from another thread while one executes.
#define KYR_JAVA_STATEMENT_METHODS(X, H)                                              \
  /* Whether the statement gave a result set. */                                      \
  X(H, bool, execute, "(Ljava/lang/String;)Z", (const String& sql), (sql))            \
  X(H, java_sql_ResultSet*, executeQuery, "(Ljava/lang/String;)Ljava/sql/ResultSet;", \
    (const String& sql), (sql))                                                       \
  /* The count of rows changed. */                                                    \
  X(H, jint, executeUpdate, "(Ljava/lang/String;)I", (const String& sql), (sql))      \
  /* The name by which positioned updates and deletes name the statement's result. */ \
  X(H, void, setCursorName, "(Ljava/lang/String;)V", (const String& name), (name))    \
  X(H, java_sql_ResultSet*, getResultSet, "()Ljava/sql/ResultSet;", (), ())           \
  X(H, jint, getUpdateCount, "()I", (), ())                                           \
  X(H, jint, getMaxRows, "()I", (), ())                                               \
  X(H, void, setMaxRows, "(I)V", (jint rows), (rows))                                 \
  X(H, void, setMaxFieldSize, "(I)V", (jint bytes), (bytes))                          \
  X(H, void, cancel, "()V", (), ())                                                   \
  X(H, void, close, "()V", (), ())

class java_sql_Statement : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_Statement, java_lang_Object)
  KYR_JAVA_STATEMENT_METHODS(KYR_JAVA_DECLARE, java_sql_Statement)
};

/// java.sql.PreparedStatement; parameters count from 1. A null handle pointer sets NULL.
#define KYR_JAVA_PREPARED_STATEMENT_METHODS(X, H)                                                  \
  /* Whether the statement gave a result set. */                                                   \
  X(H, bool, execute, "()Z", (), ())                                                               \
  X(H, java_sql_ResultSet*, executeQuery, "()Ljava/sql/ResultSet;", (), ())                        \
  /* The count of rows changed. */                                                                 \
  X(H, jint, executeUpdate, "()I", (), ())                                                         \
  X(H, void, clearParameters, "()V", (), ())                                                       \
  X(H, void, setNull, "(II)V", (jint parameter, jint sqlType), (parameter, sqlType))               \
  X(H, void, setBoolean, "(IZ)V", (jint parameter, bool value), (parameter, value))                \
  X(H, void, setByte, "(IB)V", (jint parameter, jbyte value), (parameter, value))                  \
  X(H, void, setShort, "(IS)V", (jint parameter, jshort value), (parameter, value))                \
  X(H, void, setInt, "(II)V", (jint parameter, jint value), (parameter, value))                    \
  X(H, void, setLong, "(IJ)V", (jint parameter, jlong value), (parameter, value))                  \
  X(H, void, setFloat, "(IF)V", (jint parameter, jfloat value), (parameter, value))                \
  X(H, void, setDouble, "(ID)V", (jint parameter, jdouble value), (parameter, value))              \
  X(H, void, setString, "(ILjava/lang/String;)V", (jint parameter, const String& value),           \
    (parameter, value))                                                                            \
  X(H, void, setBigDecimal, "(ILjava/math/BigDecimal;)V",                                          \
    (jint parameter, const java_math_BigDecimal* value), (parameter, value))                       \
  X(H, void, setDate, "(ILjava/sql/Date;)V", (jint parameter, const java_sql_Date& value),         \
    (parameter, value))                                                                            \
  X(H, void, setTime, "(ILjava/sql/Time;)V", (jint parameter, const java_sql_Time& value),         \
    (parameter, value))                                                                            \
  X(H, void, setTimestamp, "(ILjava/sql/Timestamp;)V",                                             \
    (jint parameter, const java_sql_Timestamp& value), (parameter, value))                         \
  /* The object as the driver maps its Java class to an SQL type. */                               \
  X(H, void, setObject, "(ILjava/lang/Object;)V", (jint parameter, const java_lang_Object* value), \
    (parameter, value))

class java_sql_PreparedStatement : public java_sql_Statement {
  KYR_JAVA_HANDLE(java_sql_PreparedStatement, java_sql_Statement)
  KYR_JAVA_PREPARED_STATEMENT_METHODS(KYR_JAVA_DECLARE, java_sql_PreparedStatement)
  void setBytes(jint parameter, const std::vector<std::uint8_t>& value) const;
  void setBinaryStream(jint parameter, const std::vector<std::uint8_t>& value) const;
};

/// The getters that a callable statement shares with a result set, in one of the forms of
/// `KYR_JAVA_BY_INDEX`.
#define KYR_JAVA_VALUE_GETTERS(G, X, H)                                                   \
  G(X, H, bool, getBoolean, "Z")                                                          \
  G(X, H, jbyte, getByte, "B")                                                            \
  G(X, H, jshort, getShort, "S")                                                          \
  G(X, H, jint, getInt, "I")                                                              \
  G(X, H, jlong, getLong, "J")                                                            \
  G(X, H, jfloat, getFloat, "F")                                                          \
  G(X, H, jdouble, getDouble, "D")                                                        \
  G(X, H, String, getString, "Ljava/lang/String;")                                        \
  /* Without a scale: a scale that the driver reports may be wrong for the value. */      \
  G(X, H, java_math_BigDecimal*, getBigDecimal, "Ljava/math/BigDecimal;")                 \
  G(X, H, java_sql_Time*, getTime, "Ljava/sql/Time;")                                     \
  G(X, H, java_sql_Timestamp*, getTimestamp, "Ljava/sql/Timestamp;")                      \
  /* The value as the driver maps its SQL type to a Java class, as a plain object handle. \
   */                                                                                     \
  G(X, H, java_lang_Object*, getObject, "Ljava/lang/Object;")

/// The getters of both, by index only: the date, a decimal rounded to `scale` digits after
/// the point as JDBC's older form does, and whether the value read last was NULL.
#define KYR_JAVA_INDEX_GETTERS(X, H)                                           \
  X(H, java_sql_Date*, getDate, "(I)Ljava/sql/Date;", (jint column), (column)) \
  X(H, java_math_BigDecimal*, getBigDecimal, "(II)Ljava/math/BigDecimal;",     \
    (jint column, jint scale), (column, scale))                                \
  X(H, bool, wasNull, "()Z", (), ())

/// java.sql.CallableStatement: the output parameters of a procedure call.
#define KYR_JAVA_CALLABLE_STATEMENT_METHODS(X, H) \
  X(H, void, registerOutParameter, "(II)V", (jint parameter, jint sqlType), (parameter, sqlType))

class java_sql_CallableStatement : public java_sql_PreparedStatement {
  KYR_JAVA_HANDLE(java_sql_CallableStatement, java_sql_PreparedStatement)
  KYR_JAVA_CALLABLE_STATEMENT_METHODS(KYR_JAVA_DECLARE, java_sql_CallableStatement)
  KYR_JAVA_VALUE_GETTERS(KYR_JAVA_BY_INDEX, KYR_JAVA_DECLARE, java_sql_CallableStatement)
  KYR_JAVA_INDEX_GETTERS(KYR_JAVA_DECLARE, java_sql_CallableStatement)
  /// False for NULL, `bytes` then untouched.
  bool getBytes(jint parameter, std::vector<std::uint8_t>& bytes) const;
};

}  // namespace kyr
