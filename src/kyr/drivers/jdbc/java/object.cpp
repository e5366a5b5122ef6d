/*
 * Implements the non-template parts of the bridge to Java: the caches of classes and method ids,
 * the conversion of texts and bytes, and the life of the global reference in a handle. A handle
 * method opens a JavaCall, whose frame owns the local references made on the way; an object that
 * must outlive it goes through Keep, which makes a global reference. The caches are shared between
 * threads and filled with atomic operations, without a lock.
 */
#include "kyr/drivers/jdbc/java/object.h"

#include "kyr/drivers/jdbc/java/handle.h"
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
  // The exchange succeeds only while the cache is null, so the first thread to reach it fills the
  // cache. A later one frees its own reference and returns `expected`, which the failed exchange
  // has set to the class already stored.
  if (!class_.compare_exchange_strong(expected, kept, std::memory_order_acq_rel)) {
    environment->DeleteGlobalRef(kept);
    return expected;
  }
  return kept;
}

bool JavaClass::Save(jclass global) const {
  PmvThreadAttach attach;
  JNIEnv* environment = attach.GetEnvironment();
  if (!environment || !global || WqWrapper::IsJavaErrorOccured() ||
      environment->GetObjectRefType(global) != JNIGlobalRefType)
    return false;
  jclass expected = nullptr;
  return class_.compare_exchange_strong(expected, global, std::memory_order_acq_rel);
}

jmethodID JavaMethod::Get(JNIEnv* environment, jclass owner) const {
  // Once filled, the cache answers without looking at `owner`, so one JavaMethod must be used with
  // one class only.
  if (jmethodID known = id_.load(std::memory_order_acquire)) return known;
  jmethodID found = IsStatic() ? environment->GetStaticMethodID(owner, name_, signature_)
                               : environment->GetMethodID(owner, name_, signature_);
  if (WqWrapper::CatchException(environment) || !found) return nullptr;
  // A plain store is enough: threads that race here with the same class store the same id, and an
  // id holds no reference to free.
  id_.store(found, std::memory_order_release);
  return found;
}

wum::OUString ConvStr2WStr(const String& text) {
  return StringToOUString(text, TextEncoding::System);
}

jstring convertwchar_tToJavaString(JNIEnv* environment, const char16_t* chars,
                                   std::int32_t length) {
  if (!environment || length < 0 || (!chars && length > 0)) return nullptr;
  static_assert(sizeof(char16_t) == sizeof(jchar));
  // NewString reads nothing for length 0, but a null pointer is not a valid array.
  static constexpr char16_t kNone = u'\0';
  jstring made =
      environment->NewString(reinterpret_cast<const jchar*>(length > 0 ? chars : &kNone), length);
  return WqWrapper::CatchException(environment) ? nullptr : made;
}

jstring JavaCall::Text(const String* text) {
  if (!Environment() || !text) return nullptr;
  const wum::OUString units = ConvStr2WStr(*text);
  jstring made = convertwchar_tToJavaString(Environment(), units.data(),
                                            static_cast<std::int32_t>(units.size()));
  // The exception has already been caught during the conversion, so `Caught` would miss it; the
  // flag is set by hand.
  if (!made) threw_ = true;
  return made;
}

String JavaCall::Text(jobject javaString) {
  JNIEnv* environment = Environment();
  if (!environment || !javaString) return {};
  auto text = static_cast<jstring>(javaString);
  // The length counts UTF-16 units, so a character beyond U+FFFF takes two. GetStringRegion copies
  // them into our own buffer, which leaves nothing to release.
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
  // A failure here counts in `Threw`, unlike in the overload that returns a String.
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

KYR_JAVA_DEFINE_CONSTRUCTOR(java_lang_Object, "()V", (), ())

java_lang_Object::java_lang_Object(JNIEnv*, jobject object) {
  if (!object) return;
  JavaCall call;
  object_ = call.Keep(object);
}

java_lang_Object::~java_lang_Object() {
  if (!object_) return;
  // A handle may go on another thread than the one that made it, so the current thread is attached
  // first.
  PmvThreadAttach attach;
  if (JNIEnv* environment = attach.GetEnvironment()) environment->DeleteGlobalRef(object_);
}

void java_lang_Object::saveRef(JNIEnv*, jobject object) {
  // A filled handle keeps its object; overwriting it would leak the global reference.
  if (object_) return;
  JavaCall call;
  object_ = call.Keep(object);
}

// The handle that comes back is allocated with new and belongs to the caller; it is null for an
// empty handle.
java_lang_Class* java_lang_Object::getClass() const {
  static constinit const JavaMethod kMethod{"getClass", "()Ljava/lang/Class;"};
  return Invoke<java_lang_Class*>(theClass, kMethod);
}

// The method is looked up on java.lang.Object, but JNI runs the override of the object's own
// class.
String java_lang_Object::toString() const {
  static constinit const JavaMethod kMethod{"toString", "()Ljava/lang/String;"};
  return Invoke<String>(theClass, kMethod);
}

}  // namespace kyr
