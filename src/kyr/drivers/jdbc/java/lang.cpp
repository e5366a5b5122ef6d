/*
 * Binds the basic java.lang classes to their handle classes, almost wholly by expanding the macro
 * tables of the header.
 */
#include "kyr/drivers/jdbc/java/lang.h"

namespace kyr {

KYR_JAVA_CLASS(java_lang_String, "java/lang/String")
KYR_JAVA_CLASS(java_lang_Boolean, "java/lang/Boolean")
KYR_JAVA_CLASS(java_lang_Class, "java/lang/Class")
KYR_JAVA_CLASS(java_lang_Number, "java/lang/Number")
KYR_JAVA_CLASS(java_lang_Throwable, "java/lang/Throwable")
KYR_JAVA_CLASS(java_lang_Exception, "java/lang/Exception")

java_lang_String::java_lang_String(const String& text) : java_lang_String(nullptr, nullptr) {
  // The new string is a local reference of this call's frame, so saveRef must take its global one
  // before `call` ends.
  JavaCall call;
  saveRef(call.Environment(), call.Text(text));
}

KYR_JAVA_DEFINE_CONSTRUCTOR(java_lang_Boolean, "(Z)V", (bool value), (value))

KYR_JAVA_CLASS_STATICS(KYR_JAVA_DEFINE_STATIC, java_lang_Class)
KYR_JAVA_CLASS_METHODS(KYR_JAVA_DEFINE, java_lang_Class)
KYR_JAVA_THROWABLE_METHODS(KYR_JAVA_DEFINE, java_lang_Throwable)

}  // namespace kyr
