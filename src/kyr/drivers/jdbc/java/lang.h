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
  /// A new java.lang.Boolean; an empty handle without a VM.
  explicit java_lang_Boolean(bool value);
};

/// java.lang.Class.
#define KYR_JAVA_CLASS_STATICS(X, H)                                                             \
  /* Loads and initialises the named class with the system class loader's view, from a           \
     Java frame, so that a JDBC driver registers itself. Null when it cannot be found. */        \
  X(H, java_lang_Class*, forName, "(Ljava/lang/String;)Ljava/lang/Class;", (const String* name), \
    (name))

#define KYR_JAVA_CLASS_METHODS(X, H)                                                            \
  /* Whether an object of class `other` is also one of this class. */                           \
  X(H, bool, isAssignableFrom, "(Ljava/lang/Class;)Z", (const java_lang_Class* other), (other)) \
  /* A new object of the class, as a plain object handle. */                                    \
  X(H, java_lang_Object*, newInstance, "()Ljava/lang/Object;", (), ())                          \
  X(H, String, getName, "()Ljava/lang/String;", (), ())

class java_lang_Class : public java_lang_Object {
  KYR_JAVA_HANDLE(java_lang_Class, java_lang_Object)
  KYR_JAVA_CLASS_STATICS(KYR_JAVA_DECLARE_STATIC, java_lang_Class)
  KYR_JAVA_CLASS_METHODS(KYR_JAVA_DECLARE, java_lang_Class)
};

/// java.lang.Number.
class java_lang_Number : public java_lang_Object {
  KYR_JAVA_HANDLE(java_lang_Number, java_lang_Object)
};

/// java.lang.Throwable: the texts of an exception.
#define KYR_JAVA_THROWABLE_METHODS(X, H)                            \
  X(H, String, getMessage, "()Ljava/lang/String;", (), ())          \
  X(H, String, getLocalizedMessage, "()Ljava/lang/String;", (), ()) \
  X(H, String, toString, "()Ljava/lang/String;", (), ())

class java_lang_Throwable : public java_lang_Object {
  KYR_JAVA_HANDLE(java_lang_Throwable, java_lang_Object)
  KYR_JAVA_THROWABLE_METHODS(KYR_JAVA_DECLARE, java_lang_Throwable)
};

/// java.lang.Exception.
class java_lang_Exception : public java_lang_Throwable {
  KYR_JAVA_HANDLE(java_lang_Exception, java_lang_Throwable)
};

}  // namespace kyr
