#pragma once

#include <cstdint>
#include <vector>

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

class java_io_InputStream;
class java_math_BigDecimal;
class java_sql_Date;
class java_sql_ResultSetMetaData;
class java_sql_Time;
class java_sql_Timestamp;

/// java.sql.ResultSet; columns count from 1. Deleting the handle closes the result set.
class java_sql_ResultSet : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_ResultSet, java_lang_Object)
  ~java_sql_ResultSet() override;

  bool next() const;
  bool wasNull() const;
  java_sql_ResultSetMetaData* getMetaData() const;
  bool getBoolean(jint column) const;
  jshort getShort(jint column) const;
  jint getInt(jint column) const;
  jlong getLong(jint column) const;
  jfloat getFloat(jint column) const;
  jdouble getDouble(jint column) const;
  String getString(jint column) const;
  /// False for NULL, `bytes` then untouched.
  bool getBytes(jint column, std::vector<std::uint8_t>& bytes) const;
  /// Without a scale: a scale that the driver reports may be wrong for the value.
  java_math_BigDecimal* getBigDecimal(jint column) const;
  java_sql_Date* getDate(jint column) const;
  java_sql_Time* getTime(jint column) const;
  java_sql_Timestamp* getTimestamp(jint column) const;
  java_io_InputStream* getBinaryStream(jint column) const;
};

/// java.sql.ResultSetMetaData; columns count from 1.
class java_sql_ResultSetMetaData : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_ResultSetMetaData, java_lang_Object)
  /// `isNullable`: the column holds no NULL.
  static constexpr jint columnNoNulls = 0;
  static constexpr jint columnNullable = 1;

  jint getColumnCount() const;
  jint getColumnType(jint column) const;
  jint getPrecision(jint column) const;
  jint getScale(jint column) const;
  jint getColumnDisplaySize(jint column) const;
  jint isNullable(jint column) const;
  bool isCurrency(jint column) const;
  bool isAutoIncrement(jint column) const;
  bool isSearchable(jint column) const;
  bool isReadOnly(jint column) const;
  /// The title of the column: its alias where the statement gives one, else its name.
  String getColumnLabel(jint column) const;
};

}  // namespace kyr
