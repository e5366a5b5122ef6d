#pragma once

#include "kyr/drivers/jdbc/java/util.h"

namespace kyr {

/// java.sql.Date. Constructors make an empty handle without a VM.
#define KYR_JAVA_SQL_DATE_STATICS(X, H)                              \
  /* The day of a text "yyyy-[m]m-[d]d"; null for any other text. */ \
  X(H, java_sql_Date*, valueOf, "(Ljava/lang/String;)Ljava/sql/Date;", (const String& text), (text))

class java_sql_Date : public java_util_Date {
  KYR_JAVA_HANDLE(java_sql_Date, java_util_Date)
  /// Years from 1900, months from 0.
  java_sql_Date(jint year, jint month, jint day);
  KYR_JAVA_SQL_DATE_STATICS(KYR_JAVA_DECLARE_STATIC, java_sql_Date)
};

/// java.sql.Time.
class java_sql_Time : public java_util_Date {
  KYR_JAVA_HANDLE(java_sql_Time, java_util_Date)
  java_sql_Time(jint hours, jint minutes, jint seconds);
};

/// java.sql.Timestamp.
#define KYR_JAVA_TIMESTAMP_METHODS(X, H)                         \
  X(H, jint, getNanos, "()I", (), ())                            \
  /* Nanoseconds from 0 to 999999999; Java refuses any other. */ \
  X(H, void, setNanos, "(I)V", (jint nanos), (nanos))

class java_sql_Timestamp : public java_util_Date {
  KYR_JAVA_HANDLE(java_sql_Timestamp, java_util_Date)
  /// Years from 1900, months from 0.
  java_sql_Timestamp(jint year, jint month, jint day, jint hours, jint minutes, jint seconds,
                     jint nanos);
  KYR_JAVA_TIMESTAMP_METHODS(KYR_JAVA_DECLARE, java_sql_Timestamp)
};

}  // namespace kyr
