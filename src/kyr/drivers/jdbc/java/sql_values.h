#pragma once

#include "kyr/drivers/jdbc/java/util.h"

namespace kyr {

/// java.sql.Date. Constructors make an empty handle without a VM.
class java_sql_Date : public java_util_Date {
  KYR_JAVA_HANDLE(java_sql_Date, java_util_Date)
  /// Years from 1900, months from 0.
  java_sql_Date(jint year, jint month, jint day);
};

/// java.sql.Time.
class java_sql_Time : public java_util_Date {
  KYR_JAVA_HANDLE(java_sql_Time, java_util_Date)
  java_sql_Time(jint hours, jint minutes, jint seconds);
};

/// java.sql.Timestamp.
class java_sql_Timestamp : public java_util_Date {
  KYR_JAVA_HANDLE(java_sql_Timestamp, java_util_Date)
  /// Years from 1900, months from 0.
  java_sql_Timestamp(jint year, jint month, jint day, jint hours, jint minutes, jint seconds,
                     jint nanos);
  jint getNanos() const;
};

}  // namespace kyr
