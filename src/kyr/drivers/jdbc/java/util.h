#pragma once

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

/// java.util.Date, and through it the SQL date, time and timestamp. Values pass as Java has
/// them: years from 1900, months from 0, in the VM's time zone.
#define KYR_JAVA_DATE_METHODS(X, H)                         \
  X(H, jint, getYear, "()I", (), ())                        \
  X(H, jint, getMonth, "()I", (), ())                       \
  X(H, jint, getDate, "()I", (), ())                        \
  X(H, jint, getHours, "()I", (), ())                       \
  X(H, jint, getMinutes, "()I", (), ())                     \
  X(H, jint, getSeconds, "()I", (), ())                     \
  X(H, void, setHours, "(I)V", (jint hours), (hours))       \
  X(H, void, setMinutes, "(I)V", (jint minutes), (minutes)) \
  X(H, void, setSeconds, "(I)V", (jint seconds), (seconds))

class java_util_Date : public java_lang_Object {
  KYR_JAVA_HANDLE(java_util_Date, java_lang_Object)
  /// Midnight at the start of the day; years from 1900, months from 0. An empty handle
  /// without a VM.
  java_util_Date(jint year, jint month, jint day);
  KYR_JAVA_DATE_METHODS(KYR_JAVA_DECLARE, java_util_Date)
};

/// java.util.Enumeration.
#define KYR_JAVA_ENUMERATION_METHODS(X, H)                     \
  X(H, bool, hasMoreElements, "()Z", (), ())                   \
  /* The element as a plain object handle; null at the end. */ \
  X(H, java_lang_Object*, nextElement, "()Ljava/lang/Object;", (), ())

class java_util_Enumeration : public java_lang_Object {
  KYR_JAVA_HANDLE(java_util_Enumeration, java_lang_Object)
  KYR_JAVA_ENUMERATION_METHODS(KYR_JAVA_DECLARE, java_util_Enumeration)
};

/// java.util.Properties: texts by key, such as the user and password that a JDBC driver takes
/// when it connects.
class java_util_Properties : public java_lang_Object {
  KYR_JAVA_HANDLE(java_util_Properties, java_lang_Object)
  /// A new, empty set; an empty handle without a VM.
  java_util_Properties();
  /// Sets the text of `key`, replacing the one it had.
  void setProperty(const String& key, const String& value) const;
};

}  // namespace kyr
