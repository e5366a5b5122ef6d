/*
 * Gives the tests their own views of Java beside the handle classes: the exception waiting in the
 * thread's slot, an object's text, and a reflective call by raw JNI. SetUp loads H2's driver, and
 * ConnectH2 builds on that to open a database in the test's directory. Reading the slot empties
 * it, so a test takes an expected exception before it goes on to the next check.
 */
#include "handle_fixture.h"

#include "kyr/drivers/jdbc/java/lang.h"

namespace kyr::test {

// Loading the driver class runs its static initializer, which registers it with DriverManager;
// ConnectH2 depends on that. The message after << is evaluated only when the check fails.
void JavaHandles::SetUp() {
  const String driver = "org.h2.Driver";
  std::unique_ptr<java_lang_Class> loaded(java_lang_Class::forName(&driver));
  ASSERT_NE(loaded, nullptr) << Thrown();
}

namespace {

/// Raw JNI for the tests' own look at Java, checked after every call as JNI asks.
class Jni {
 public:
  Jni() : e_(*attach_.GetEnvironment()) { e_.PushLocalFrame(32); }
  Jni(const Jni&) = delete;
  Jni& operator=(const Jni&) = delete;
  ~Jni() { e_.PopLocalFrame(nullptr); }

  JNIEnv& operator*() const { return e_; }
  JNIEnv* operator->() const { return &e_; }
  /// Whether the calls so far went well; clears what went wrong.
  bool Ok() {
    // A failure sticks: the exception is cleared here, but Ok stays false from then on. Chains of
    // "e.Ok() ? call : nullptr" therefore skip their remaining steps and never pass a null class
    // or method ID to JNI.
    if (e_.ExceptionCheck()) {
      e_.ExceptionClear();
      failed_ = true;
    }
    return !failed_;
  }
  /// The UTF-8 of a Java string.
  std::string Utf8(jobject string) {
    if (!Ok() || !string) return "null";
    const char* chars = e_.GetStringUTFChars(static_cast<jstring>(string), nullptr);
    if (!chars) {
      Ok();
      return "null";
    }
    // Copied before the release, after which the characters may no longer be read.
    std::string text = chars;
    e_.ReleaseStringUTFChars(static_cast<jstring>(string), chars);
    return text;
  }
  /// The text of toString on the object.
  std::string TextOf(jobject object) {
    if (!Ok() || !object) return "null";
    jclass type = e_.FindClass("java/lang/Object");
    jmethodID method = Ok() ? e_.GetMethodID(type, "toString", "()Ljava/lang/String;") : nullptr;
    jobject text = Ok() ? e_.CallObjectMethod(object, method) : nullptr;
    return Utf8(text);
  }

 private:
  // Declared before e_, which is bound to its environment. The destructor's body pops the local
  // frame while this member is still alive.
  PmvThreadAttach attach_;
  JNIEnv& e_;
  bool failed_ = false;
};

}  // namespace

std::string JavaHandles::Thrown() {
  PmvThreadAttach attach;
  JNIEnv* environment = attach.GetEnvironment();
  if (!environment) return "no VM";
  // The reference taken is a global one that this method owns, so it outlives the local frame of
  // the inner block and is deleted by hand afterwards.
  jthrowable thrown = WqWrapper::TakeException(environment);
  if (!thrown) return "";
  std::string name;
  {
    Jni e;
    jclass type = e->GetObjectClass(thrown);
    jclass classClass = e->FindClass("java/lang/Class");
    jmethodID getName =
        e.Ok() ? e->GetMethodID(classClass, "getName", "()Ljava/lang/String;") : nullptr;
    name = e.Utf8(e.Ok() ? e->CallObjectMethod(type, getName) : nullptr);
  }
  environment->DeleteGlobalRef(thrown);
  return name;
}

// Thrown gives dotted names and FindClass wants slashes, so "java.sql.SQLException" becomes
// "java/sql/SQLException". The exception is gone by then, and its class is looked up again by
// name.
bool JavaHandles::ThrownIs(const std::string& name) {
  const std::string thrown = Thrown();
  if (thrown.empty()) return false;
  auto slashed = [](std::string text) {
    for (char& c : text)
      if (c == '.') c = '/';
    return text;
  };
  Jni e;
  jclass expected = e->FindClass(slashed(name).c_str());
  jclass actual = e.Ok() ? e->FindClass(slashed(thrown).c_str()) : nullptr;
  // JNI takes the derived class first and the base second; swapped, a driver's own subclass of
  // SQLException would not match.
  return e.Ok() && e->IsAssignableFrom(actual, expected);
}

std::string JavaHandles::Text(const java_lang_Object* handle) {
  if (!handle || !handle->GetObject()) return "null";
  return handle->toString();
}

std::string JavaHandles::Reflect(const java_lang_Object& handle, const std::string& name) {
  Jni e;
  jclass objectClass = e->FindClass("java/lang/Object");
  jclass classClass = e.Ok() ? e->FindClass("java/lang/Class") : nullptr;
  jclass methodClass = e.Ok() ? e->FindClass("java/lang/reflect/Method") : nullptr;
  jmethodID getClass =
      e.Ok() ? e->GetMethodID(objectClass, "getClass", "()Ljava/lang/Class;") : nullptr;
  jmethodID getMethod =
      e.Ok() ? e->GetMethodID(classClass, "getMethod",
                              "(Ljava/lang/String;[Ljava/lang/Class;)Ljava/lang/reflect/Method;")
             : nullptr;
  jmethodID invoke =
      e.Ok() ? e->GetMethodID(methodClass, "invoke",
                              "(Ljava/lang/Object;[Ljava/lang/Object;)Ljava/lang/Object;")
             : nullptr;
  jobject type = e.Ok() ? e->CallObjectMethod(handle.GetObject(), getClass) : nullptr;
  // getMethod and invoke are variadic in Java, but JNI must pass real arrays; empty ones stand for
  // no parameters.
  jobjectArray noTypes = e.Ok() ? e->NewObjectArray(0, classClass, nullptr) : nullptr;
  jstring methodName = e.Ok() ? e->NewStringUTF(name.c_str()) : nullptr;
  jobject method = e.Ok() ? e->CallObjectMethod(type, getMethod, methodName, noTypes) : nullptr;
  jobjectArray noArguments = e.Ok() ? e->NewObjectArray(0, objectClass, nullptr) : nullptr;
  // invoke boxes primitive results, so a boolean answer arrives as a Boolean and reads "true" or
  // "false". An exception inside the called method surfaces here too and ends as "thrown".
  jobject answer =
      e.Ok() ? e->CallObjectMethod(method, invoke, handle.GetObject(), noArguments) : nullptr;
  if (!e.Ok()) return "thrown";
  return e.TextOf(answer);
}

std::unique_ptr<java_sql_Connection> JavaHandles::ConnectH2(const std::string& password) {
  std::unique_ptr<java_sql_Connection> connection(
      java_sql_DriverManager::getConnection(H2Url(), "sa", password));
  // EXPECT, since ASSERT cannot be used in a function that returns a value; callers must check for
  // null themselves.
  EXPECT_NE(connection, nullptr) << Thrown();
  return connection;
}

}  // namespace kyr::test
