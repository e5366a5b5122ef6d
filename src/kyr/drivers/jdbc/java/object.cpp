#include "kyr/drivers/jdbc/java/object.h"

#include "kyr/drivers/jdbc/java/lang.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

jclass JavaClass::Get(JNIEnv* environment) const {
  if (jclass known = class_.load(std::memory_order_acquire)) return known;
  if (!environment) return nullptr;
  JavaLocalFrame frame(environment);
  jclass found = environment->FindClass(name_);
  if (WqWrapper::CatchException(environment) || !found) return nullptr;
  // Two threads may both find it; each reference is good, and the one stored last stays.
  jclass kept = static_cast<jclass>(environment->NewGlobalRef(found));
  jclass expected = nullptr;
  if (!class_.compare_exchange_strong(expected, kept, std::memory_order_acq_rel)) {
    environment->DeleteGlobalRef(kept);
    return expected;
  }
  return kept;
}

jmethodID JavaMethod::Get(JNIEnv* environment, jclass owner) const {
  if (jmethodID known = id_.load(std::memory_order_acquire)) return known;
  jmethodID found = IsStatic() ? environment->GetStaticMethodID(owner, name_, signature_)
                               : environment->GetMethodID(owner, name_, signature_);
  if (WqWrapper::CatchException(environment) || !found) return nullptr;
  id_.store(found, std::memory_order_release);
  return found;
}

jstring JavaCall::Text(const String* text) {
  JNIEnv* environment = Environment();
  if (!environment || !text) return nullptr;
  const wum::OUString units = StringToOUString(*text, TextEncoding::System);
  jstring made = environment->NewString(reinterpret_cast<const jchar*>(units.data()),
                                        static_cast<jsize>(units.size()));
  return WqWrapper::CatchException(environment) ? nullptr : made;
}

String JavaCall::Text(jobject javaString) {
  JNIEnv* environment = Environment();
  if (!environment || !javaString) return {};
  auto text = static_cast<jstring>(javaString);
  wum::OUString units(static_cast<std::size_t>(environment->GetStringLength(text)), u'\0');
  environment->GetStringRegion(text, 0, static_cast<jsize>(units.size()),
                               reinterpret_cast<jchar*>(units.data()));
  if (WqWrapper::CatchException(environment)) return {};
  return OUStringToString(units, TextEncoding::System);
}

void JavaCall::Text(jstring javaString, wum::OUString& units) {
  JNIEnv* environment = Environment();
  units.resize(static_cast<std::size_t>(environment->GetStringLength(javaString)));
  environment->GetStringRegion(javaString, 0, static_cast<jsize>(units.size()),
                               reinterpret_cast<jchar*>(units.data()));
  if (Caught()) units.clear();
}

jbyteArray JavaCall::Bytes(const std::uint8_t* data, std::int32_t length) {
  JNIEnv* environment = Environment();
  if (!environment) return nullptr;
  jbyteArray array = environment->NewByteArray(length);
  if (WqWrapper::CatchException(environment) || !array) return nullptr;
  if (length > 0)
    environment->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(data));
  return array;
}

jobject JavaCall::Keep(jobject local) {
  JNIEnv* environment = Environment();
  return environment && local ? environment->NewGlobalRef(local) : nullptr;
}

constinit const JavaClass java_lang_Object::theClass{"java/lang/Object"};

jclass java_lang_Object::getMyClass() {
  PmvThreadAttach attach;
  return theClass.Get(attach.GetEnvironment());
}

java_lang_Object::java_lang_Object(JNIEnv*, jobject object) {
  JavaCall call;
  object_ = call.Keep(object);
}

java_lang_Object::~java_lang_Object() {
  if (!object_) return;
  PmvThreadAttach attach;
  if (JNIEnv* environment = attach.GetEnvironment()) environment->DeleteGlobalRef(object_);
}

void java_lang_Object::saveRef(JNIEnv*, jobject object) {
  if (object_) return;
  JavaCall call;
  object_ = call.Keep(object);
}

java_lang_Class* java_lang_Object::getClass() const {
  static constinit const JavaMethod kMethod{"getClass", "()Ljava/lang/Class;"};
  return CallHandle<java_lang_Class>(theClass, kMethod);
}

String java_lang_Object::toString() const {
  static constinit const JavaMethod kMethod{"toString", "()Ljava/lang/String;"};
  return CallText(theClass, kMethod);
}

}  // namespace kyr
