#include "kyr/drivers/jdbc/java/lang.h"

namespace kyr {

KYR_JAVA_CLASS(java_lang_String, "java/lang/String")
KYR_JAVA_CLASS(java_lang_Boolean, "java/lang/Boolean")
KYR_JAVA_CLASS(java_lang_Class, "java/lang/Class")
KYR_JAVA_CLASS(java_lang_Number, "java/lang/Number")
KYR_JAVA_CLASS(java_lang_Throwable, "java/lang/Throwable")
KYR_JAVA_CLASS(java_lang_Exception, "java/lang/Exception")

java_lang_String::java_lang_String(const String& text) {
  JavaCall call;
  saveRef(call.Environment(), call.Text(text));
}

java_lang_Class* java_lang_Class::forName(const String* name) {
  static constinit const JavaMethod kMethod{"forName", "(Ljava/lang/String;)Ljava/lang/Class;",
                                            JavaMethod::Kind::Static};
  java_lang_Class* found = nullptr;
  PmvThreadAttach attach;
  if (!attach) return nullptr;
  WqWrapper::RunInJavaFrame(attach.GetEnvironment(), [&](JNIEnv*) {
    JavaCall call;
    found =
        call.Wrap<java_lang_Class>(call.Run<jobject>(theClass, kMethod, nullptr, call.Text(name)));
  });
  return found;
}

String java_lang_Class::getName() const {
  static constinit const JavaMethod kMethod{"getName", "()Ljava/lang/String;"};
  return CallText(theClass, kMethod);
}

String java_lang_Throwable::getMessage() const {
  static constinit const JavaMethod kMethod{"getMessage", "()Ljava/lang/String;"};
  return CallText(theClass, kMethod);
}

String java_lang_Throwable::getLocalizedMessage() const {
  static constinit const JavaMethod kMethod{"getLocalizedMessage", "()Ljava/lang/String;"};
  return CallText(theClass, kMethod);
}

String java_lang_Throwable::toString() const {
  static constinit const JavaMethod kMethod{"toString", "()Ljava/lang/String;"};
  return CallText(theClass, kMethod);
}

}  // namespace kyr
