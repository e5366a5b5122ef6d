#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

class java_io_InputStream;
class java_math_BigDecimal;
class java_sql_Connection;
class java_sql_Date;
class java_sql_ResultSetMetaData;
class java_sql_Time;
class java_sql_Timestamp;

/// java.sql.ResultSet; columns count from 1. Deleting the handle closes the result set; an
/// exception of that close is dropped, so that no later call reports it as its own.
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

  /// The methods that `JavaResultRow` calls.
  enum class RowMethod : std::uint8_t {
    Next,
    WasNull,
    GetBoolean,
    GetShort,
    GetInt,
    GetLong,
    GetFloat,
    GetDouble,
    GetString,
    GetBigDecimal,
    GetDate,
    GetTime,
    GetTimestamp,
    Count,
  };
  /// The ids of the row methods by `RowMethod`, looked up once on the result set's own class,
  /// so that a call needs no search of the interface's methods; an id is null when the class
  /// lacks it (the exception is in the slot), the list null without a VM.
  const jmethodID* RowMethodIds(JNIEnv* environment) const;

 private:
  mutable std::once_flag rowMethodsFound_;
  mutable std::array<jmethodID, static_cast<std::size_t>(RowMethod::Count)> rowMethods_{};
};

/// The values of a result set's current row, read within one attachment and one frame of local
/// references: a value costs its getter alone, with no handle object, and a text arrives as the
/// UTF-16 that Java holds. Like the handle methods, every call leaves a Java exception in the
/// thread's slot and then gives the neutral result. Made for one row (the move to it and its
/// values), on the thread that reads it; columns count from 1.
class JavaResultRow {
 public:
  /// The fields of a java.util.Date as its getters give them: years from 1900, months from 0.
  struct Calendar {
    jint year = 0;
    jint month = 0;
    jint date = 0;
    jint hours = 0;
    jint minutes = 0;
    jint seconds = 0;
    jint nanos = 0;
  };

  explicit JavaResultRow(const java_sql_ResultSet& result)
      : result_(result), ids_(result.RowMethodIds(call_.Environment())) {}

  /// Whether a call of this row threw or was not found, leaving something in the slot.
  bool Threw() const { return call_.Threw(); }

  /// Moves the result set to its next row; false at the end, or when it threw.
  bool next();
  bool wasNull();
  bool getBoolean(jint column);
  jshort getShort(jint column);
  jint getInt(jint column);
  jlong getLong(jint column);
  jfloat getFloat(jint column);
  jdouble getDouble(jint column);
  /// False for NULL, `text` then untouched.
  bool getString(jint column, wum::OUString& text);
  /// The doubleValue() of getBigDecimal; false for NULL.
  bool getDecimal(jint column, jdouble& value);
  /// The year, month and date of the column's day, as the database holds it; false for NULL.
  bool getDate(jint column, Calendar& day);
  /// The hours, minutes and seconds of getTime; false for NULL.
  bool getTime(jint column, Calendar& time);
  /// Every field of the column's moment, as the database holds it; false for NULL.
  bool getTimestamp(jint column, Calendar& stamp);
  /// Whether `connection` may hold a warning: true when its getWarnings gave one or could not
  /// answer, so that the caller asks again the ordinary way. Call it with an empty slot; it
  /// leaves the slot empty.
  bool mayHaveWarning(const java_sql_Connection& connection);

 private:
  /// Reads the fields of a java.util.Date object, then drops its local reference.
  void Fields(jobject date, bool day, bool time, Calendar& fields);
  /// Reads the column through java.time, whose calendar is the one databases store (that of
  /// java.sql.Date is Julian before 1582): whether it holds a value, or nothing where the VM or
  /// the JDBC driver cannot give one so.
  std::optional<bool> ByJavaTime(jint column, bool withTime, Calendar& fields);
  template <class Result, class... Arguments>
  Result Run(java_sql_ResultSet::RowMethod method, Arguments... arguments) {
    return call_.RunId<Result>(ids_ ? ids_[static_cast<std::size_t>(method)] : nullptr,
                               result_.GetObject(), arguments...);
  }

  JavaCall call_;
  const java_sql_ResultSet& result_;
  const jmethodID* ids_;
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
