#pragma once

#include <jni.h>

namespace kyr::javatime {

/// A day, or a day and a time, of the proleptic Gregorian calendar: the one that java.time
/// and SQL databases count in. java.sql.Date and its kin count days before 1582-10-15 in the
/// Julian calendar instead, so that a database that stores the day as such holds another day
/// than the one their fields give.
struct Moment {
  jint year = 0;
  jint month = 0;  ///< 1 to 12
  jint day = 0;
  jint hours = 0;
  jint minutes = 0;
  jint seconds = 0;
  jint nanos = 0;
};

enum class Read : unsigned char { Value, Null, Unavailable };

/// What a value is read from: a java.sql.ResultSet, or a java.sql.CallableStatement.
enum class Source : unsigned char { ResultSet, CallableStatement };

/// Reads a column of a result set's current row, or an output parameter of a callable
/// statement, as a java.time.LocalDate, or with `withTime` a LocalDateTime (getObject by
/// class). Unavailable, with nothing pending, where the VM or the JDBC driver gives none; the
/// caller then reads it the older way.
Read ReadMoment(JNIEnv* environment, Source source, jobject object, jint column, bool withTime,
                Moment& moment);

/// Sets a parameter of a prepared statement to the day, or the day and time, as a
/// java.time.LocalDate or LocalDateTime. False, with nothing pending, where the VM, the JDBC
/// driver or the day itself (a day that the calendar lacks) refuses it.
bool SetMoment(JNIEnv* environment, jobject statement, jint parameter, const Moment& moment,
               bool withTime);

}  // namespace kyr::javatime
