#pragma once

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

/// java.util.Date, and through it the SQL date, time and timestamp. Values pass as Java has
/// them: years from 1900, months from 0, in the VM's time zone.
class java_util_Date : public java_lang_Object {
  KYR_JAVA_HANDLE(java_util_Date, java_lang_Object)
  jint getYear() const;
  jint getMonth() const;
  jint getDate() const;
  jint getHours() const;
  jint getMinutes() const;
  jint getSeconds() const;
};

/// java.util.Enumeration.
class java_util_Enumeration : public java_lang_Object {
  KYR_JAVA_HANDLE(java_util_Enumeration, java_lang_Object)
  bool hasMoreElements() const;
  /// The element as a plain object handle; null at the end.
  java_lang_Object* nextElement() const;
};

}  // namespace kyr
