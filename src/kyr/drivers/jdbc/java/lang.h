#pragma once

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

/// java.lang.String.
class java_lang_String : public java_lang_Object {
  KYR_JAVA_HANDLE(java_lang_String, java_lang_Object)
  /// A new Java string of the text; an empty handle without a VM.
  explicit java_lang_String(const String& text);
};

/// java.lang.Boolean.
class java_lang_Boolean : public java_lang_Object {
  KYR_JAVA_HANDLE(java_lang_Boolean, java_lang_Object)
};

/// java.lang.Class.
class java_lang_Class : public java_lang_Object {
  KYR_JAVA_HANDLE(java_lang_Class, java_lang_Object)
  /// Loads and initialises the named class with the system class loader's view, from a Java
  /// frame, so that a JDBC driver registers itself. Null when it cannot be found.
  static java_lang_Class* forName(const String* name);
  String getName() const;
};

/// java.lang.Number.
class java_lang_Number : public java_lang_Object {
  KYR_JAVA_HANDLE(java_lang_Number, java_lang_Object)
};

/// java.lang.Throwable: the texts of an exception.
class java_lang_Throwable : public java_lang_Object {
  KYR_JAVA_HANDLE(java_lang_Throwable, java_lang_Object)
  String getMessage() const;
  String getLocalizedMessage() const;
  String toString() const;
};

/// java.lang.Exception.
class java_lang_Exception : public java_lang_Throwable {
  KYR_JAVA_HANDLE(java_lang_Exception, java_lang_Throwable)
};

}  // namespace kyr
