#pragma once

#include <cstdint>
#include <vector>

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

class java_io_InputStream;
class java_math_BigDecimal;
class java_sql_Date;
class java_sql_ResultSet;
class java_sql_Time;
class java_sql_Timestamp;

/// java.sql.Statement. `cancel` may come from another thread while one executes.
class java_sql_Statement : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_Statement, java_lang_Object)
  /// Whether the statement gave a result set.
  bool execute(const String& sql) const;
  java_sql_ResultSet* getResultSet() const;
  jint getUpdateCount() const;
  void setMaxRows(jint rows) const;
  void setMaxFieldSize(jint bytes) const;
  void cancel() const;
  void close() const;
};

/// java.sql.PreparedStatement; parameters count from 1.
class java_sql_PreparedStatement : public java_sql_Statement {
  KYR_JAVA_HANDLE(java_sql_PreparedStatement, java_sql_Statement)
  /// Whether the statement gave a result set.
  bool execute() const;
  void setNull(jint parameter, jint sqlType) const;
  void setBoolean(jint parameter, bool value) const;
  void setShort(jint parameter, jshort value) const;
  void setInt(jint parameter, jint value) const;
  void setLong(jint parameter, jlong value) const;
  void setFloat(jint parameter, jfloat value) const;
  void setDouble(jint parameter, jdouble value) const;
  void setString(jint parameter, const String& value) const;
  void setBytes(jint parameter, const std::vector<std::uint8_t>& value) const;
  void setBinaryStream(jint parameter, const std::vector<std::uint8_t>& value) const;
  void setDate(jint parameter, const java_sql_Date& value) const;
  void setTime(jint parameter, const java_sql_Time& value) const;
  void setTimestamp(jint parameter, const java_sql_Timestamp& value) const;
};

/// java.sql.CallableStatement: the output parameters of a procedure call.
class java_sql_CallableStatement : public java_sql_PreparedStatement {
  KYR_JAVA_HANDLE(java_sql_CallableStatement, java_sql_PreparedStatement)
  void registerOutParameter(jint parameter, jint sqlType) const;
  bool getBoolean(jint parameter) const;
  jshort getShort(jint parameter) const;
  jint getInt(jint parameter) const;
  jlong getLong(jint parameter) const;
  jfloat getFloat(jint parameter) const;
  jdouble getDouble(jint parameter) const;
  String getString(jint parameter) const;
  /// False for NULL, `bytes` then untouched.
  bool getBytes(jint parameter, std::vector<std::uint8_t>& bytes) const;
  java_math_BigDecimal* getBigDecimal(jint parameter) const;
  java_sql_Date* getDate(jint parameter) const;
  java_sql_Time* getTime(jint parameter) const;
  java_sql_Timestamp* getTimestamp(jint parameter) const;
  bool wasNull() const;
};

}  // namespace kyr
