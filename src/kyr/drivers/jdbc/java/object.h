#pragma once

#include <jni.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "kyr/platform/java/java_vm.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class java_lang_Class;
class java_lang_Object;

/// The 16-bit form of an 8-bit text of character set 9, the form in which Java takes it.
wum::OUString ConvStr2WStr(const String& text);
/// A new Java string (a local reference) of `length` UTF-16 units from `chars`. Null when the
/// environment is null, the length is negative or the VM cannot make it (its exception then
/// waits in the thread's slot); `chars` may be null for length 0.
jstring convertwchar_tToJavaString(JNIEnv* environment, const char16_t* chars, std::int32_t length);

/// A Java class that handle classes use, found by its slash name on first use and kept for the
/// life of the process.
class JavaClass {
 public:
  explicit constexpr JavaClass(const char* name) : name_(name) {}
  JavaClass(const JavaClass&) = delete;
  JavaClass& operator=(const JavaClass&) = delete;

  /// The class, or null without a VM or when it cannot be found (the exception is left in the
  /// thread's slot).
  jclass Get(JNIEnv* environment) const;
  const char* Name() const { return name_; }
  /// Takes `global`, a global reference to the class, as the cache, which then owns it. Refuses
  /// it, leaving it the caller's, when it is null or no global reference, when the thread's
  /// slot holds a Java exception (the reference may be what a failed call gave) and when the
  /// cache is filled: once filled the cache never changes, since the methods found on the
  /// class are kept too. True when taken.
  bool Save(jclass global) const;

 private:
  const char* name_;
  mutable std::atomic<jclass> class_{nullptr};
};

/// A method of a Java class, looked up on first use and kept.
class JavaMethod {
 public:
  enum class Kind : std::uint8_t { Instance, Static };

  constexpr JavaMethod(const char* name, const char* signature, Kind kind = Kind::Instance)
      : name_(name), signature_(signature), kind_(kind) {}
  JavaMethod(const JavaMethod&) = delete;
  JavaMethod& operator=(const JavaMethod&) = delete;

  /// The method's id, or null when the class lacks it (the exception is in the slot).
  jmethodID Get(JNIEnv* environment, jclass owner) const;
  bool IsStatic() const { return kind_ == Kind::Static; }

 private:
  const char* name_;
  const char* signature_;
  Kind kind_;
  mutable std::atomic<jmethodID> id_{nullptr};
};

/// The shared calling routine of the handle classes: one attachment and one frame of local
/// references for the scope of one handle method. Every call leaves a Java exception in the
/// thread's slot, not pending; on a thread without a VM it calls nothing and gives the neutral
/// result (0, false, null, an empty text).
class JavaCall {
 public:
  JavaCall() : frame_(attach_.GetEnvironment()) {}
  JavaCall(const JavaCall&) = delete;
  JavaCall& operator=(const JavaCall&) = delete;

  JNIEnv* Environment() const { return attach_.GetEnvironment(); }
  explicit operator bool() const { return Environment() != nullptr; }
  /// Whether a call of this scope threw or was not found.
  bool Threw() const { return threw_; }

  /// Calls `method` of `owner` on `self`, or on the class for a static method. `Result` is
  /// void, jboolean, jbyte, jshort, jint, jlong, jfloat, jdouble or jobject (a local reference
  /// of this call's frame).
  template <class Result, class... Arguments>
  Result Run(const JavaClass& owner, const JavaMethod& method, jobject self,
             Arguments... arguments);
  /// Calls the instance method of id `id` on `self`, like `Run`; a null id counts as a method
  /// that is not found.
  template <class Result, class... Arguments>
  Result RunId(jmethodID id, jobject self, Arguments... arguments);
  /// A new object of `type` made by the constructor `method`, the arguments converted as
  /// `Invoke` converts them; a local reference, or null.
  template <class... Arguments>
  jobject New(const JavaClass& type, const JavaMethod& method, const Arguments&... arguments);

  /// Calls a handle method in the engine's types, converting on both sides: an argument that
  /// is a text becomes a Java string (a null pointer a Java null), a handle its object (a null
  /// pointer a Java null); a `Result` of bool, `String` or a handle pointer is made from the
  /// Java boolean, string or object, any other (a jobject too, a local reference of this
  /// call's frame) is the Java value itself.
  template <class Result, class... Arguments>
  Result Invoke(const JavaClass& owner, const JavaMethod& method, jobject self,
                const Arguments&... arguments);
  /// Calls a static method as `Invoke` does, inside a Java frame (see
  /// `WqWrapper::RunInJavaFrame`), so that a method which looks at its Java caller sees one.
  template <class Result, class... Arguments>
  static Result InvokeStatic(const JavaClass& owner, const JavaMethod& method,
                             const Arguments&... arguments);

  /// A Java string of the UTF-8 text, converted as a whole to UTF-16; null for a null pointer.
  jstring Text(const String* text);
  jstring Text(const String& text) { return Text(&text); }
  /// The UTF-8 form of a Java string; empty for null.
  String Text(jobject javaString);
  /// Sets `units` to the UTF-16 characters of a Java string, which must not be null.
  void Text(jstring javaString, wum::OUString& units);
  /// Frees a local reference of this call's frame before the frame ends.
  void Drop(jobject local) {
    if (local && Environment()) Environment()->DeleteLocalRef(local);
  }
  /// A Java byte array holding the bytes.
  jbyteArray Bytes(const std::uint8_t* data, std::int32_t length);
  /// The global reference that a handle keeps of a local one; null for null.
  jobject Keep(jobject local);

  /// The result as a new handle of class `Handle`, or null for a null object.
  template <class Handle>
  Handle* Wrap(jobject local) {
    return local ? new Handle(Environment(), local) : nullptr;
  }

 private:
  static jvalue Value(bool v) { return jvalue{.z = static_cast<jboolean>(v)}; }
  static jvalue Value(jbyte v) { return jvalue{.b = v}; }
  static jvalue Value(jshort v) { return jvalue{.s = v}; }
  static jvalue Value(jint v) { return jvalue{.i = v}; }
  static jvalue Value(jlong v) { return jvalue{.j = v}; }
  static jvalue Value(jfloat v) { return jvalue{.f = v}; }
  static jvalue Value(jdouble v) { return jvalue{.d = v}; }
  static jvalue Value(jobject v) { return jvalue{.l = v}; }

  template <class Result>
  Result Dispatch(bool isStatic, jclass owner, jmethodID id, jobject self, const jvalue* values);

  /// An argument of `Invoke` as JNI passes it.
  jobject Argument(const String& text) { return Text(&text); }
  jobject Argument(const String* text) { return Text(text); }
  static jobject Argument(const java_lang_Object* handle);
  static jobject Argument(const java_lang_Object& handle) { return Argument(&handle); }
  static jobject Argument(jobject object) { return object; }
  template <class Value>
  requires std::is_arithmetic_v<Value>
  static Value Argument(Value value) { return value; }

  /// Whether the call just made threw.
  bool Caught() {
    const bool now = WqWrapper::CatchException(Environment());
    threw_ = threw_ || now;
    return now;
  }

  PmvThreadAttach attach_;
  JavaLocalFrame frame_;
  bool threw_ = false;
};

/// A handle on a Java object: one global reference, released when the handle goes. The base of
/// the handle classes, each named after the Java class it stands for, whose methods call the
/// Java method of the same name.
class java_lang_Object {
 public:
  static const JavaClass theClass;
  static jclass getMyClass();

  /// A new java.lang.Object; an empty handle without a VM.
  java_lang_Object();
  /// Holds a new global reference to `object`; empty for null or without a VM. The environment
  /// is not consulted.
  java_lang_Object(JNIEnv* environment, jobject object);
  java_lang_Object(const java_lang_Object&) = delete;
  java_lang_Object& operator=(const java_lang_Object&) = delete;
  virtual ~java_lang_Object();

  jobject GetObject() const { return object_; }

  java_lang_Class* getClass() const;
  String toString() const;

 protected:
  /// Takes a global reference to a new object on an empty handle.
  void saveRef(JNIEnv* environment, jobject object);
  /// Makes the object of an empty handle with the constructor `constructor` of `type`; the
  /// handle stays empty when that throws.
  template <class... Arguments>
  void Construct(const JavaClass& type, const JavaMethod& constructor,
                 const Arguments&... arguments) {
    JavaCall call;
    saveRef(call.Environment(), call.New(type, constructor, arguments...));
  }

  /// Calls a method of this object; see `JavaCall::Invoke`.
  template <class Result, class... Arguments>
  Result Invoke(const JavaClass& owner, const JavaMethod& method,
                const Arguments&... arguments) const {
    JavaCall call;
    return call.Invoke<Result>(owner, method, object_, arguments...);
  }

 private:
  jobject object_ = nullptr;
};

inline jobject JavaCall::Argument(const java_lang_Object* handle) {
  return handle ? handle->GetObject() : nullptr;
}

template <class Result, class... Arguments>
Result JavaCall::Run(const JavaClass& owner, const JavaMethod& method, jobject self,
                     Arguments... arguments) {
  JNIEnv* environment = Environment();
  if (!environment) return Result();
  jclass type = owner.Get(environment);
  jmethodID id = type ? method.Get(environment, type) : nullptr;
  if (!id) {
    threw_ = true;
    return Result();
  }
  if (!method.IsStatic() && !self) return Result();
  const jvalue values[sizeof...(Arguments) + 1] = {Value(arguments)...};
  if constexpr (std::is_void_v<Result>) {
    Dispatch<Result>(method.IsStatic(), type, id, self, values);
    Caught();
  } else {
    const Result result = Dispatch<Result>(method.IsStatic(), type, id, self, values);
    return Caught() ? Result() : result;
  }
}

template <class Result, class... Arguments>
Result JavaCall::RunId(jmethodID id, jobject self, Arguments... arguments) {
  if (!Environment()) return Result();
  if (!id) {
    threw_ = true;
    return Result();
  }
  if (!self) return Result();
  const jvalue values[sizeof...(Arguments) + 1] = {Value(arguments)...};
  if constexpr (std::is_void_v<Result>) {
    Dispatch<Result>(false, nullptr, id, self, values);
    Caught();
  } else {
    const Result result = Dispatch<Result>(false, nullptr, id, self, values);
    return Caught() ? Result() : result;
  }
}

template <class... Arguments>
jobject JavaCall::New(const JavaClass& type, const JavaMethod& method,
                      const Arguments&... arguments) {
  JNIEnv* environment = Environment();
  if (!environment) return nullptr;
  jclass owner = type.Get(environment);
  jmethodID id = owner ? method.Get(environment, owner) : nullptr;
  if (!id) {
    threw_ = true;
    return nullptr;
  }
  const jvalue values[sizeof...(Arguments) + 1] = {Value(Argument(arguments))...};
  jobject made = environment->NewObjectA(owner, id, values);
  return Caught() ? nullptr : made;
}

template <class Result, class... Arguments>
Result JavaCall::Invoke(const JavaClass& owner, const JavaMethod& method, jobject self,
                        const Arguments&... arguments) {
  if constexpr (std::is_same_v<Result, bool>) {
    return Run<jboolean>(owner, method, self, Argument(arguments)...) == JNI_TRUE;
  } else if constexpr (std::is_same_v<Result, String>) {
    return Text(Run<jobject>(owner, method, self, Argument(arguments)...));
  } else if constexpr (std::is_same_v<Result, jobject>) {
    return Run<jobject>(owner, method, self, Argument(arguments)...);
  } else if constexpr (std::is_pointer_v<Result>) {
    return Wrap<std::remove_pointer_t<Result>>(
        Run<jobject>(owner, method, self, Argument(arguments)...));
  } else {
    return Run<Result>(owner, method, self, Argument(arguments)...);
  }
}

template <class Result, class... Arguments>
Result JavaCall::InvokeStatic(const JavaClass& owner, const JavaMethod& method,
                              const Arguments&... arguments) {
  PmvThreadAttach attach;
  if (!attach) return Result();
  if constexpr (std::is_void_v<Result>) {
    WqWrapper::RunInJavaFrame(attach.GetEnvironment(), [&](JNIEnv*) {
      JavaCall call;
      call.Invoke<void>(owner, method, nullptr, arguments...);
    });
  } else {
    Result result{};
    WqWrapper::RunInJavaFrame(attach.GetEnvironment(), [&](JNIEnv*) {
      JavaCall call;
      result = call.Invoke<Result>(owner, method, nullptr, arguments...);
    });
    return result;
  }
}

template <class Result>
Result JavaCall::Dispatch(bool isStatic, jclass owner, jmethodID id, jobject self,
                          const jvalue* values) {
  JNIEnv* e = Environment();
  if constexpr (std::is_void_v<Result>) {
    isStatic ? e->CallStaticVoidMethodA(owner, id, values) : e->CallVoidMethodA(self, id, values);
  } else if constexpr (std::is_same_v<Result, jboolean>) {
    return isStatic ? e->CallStaticBooleanMethodA(owner, id, values)
                    : e->CallBooleanMethodA(self, id, values);
  } else if constexpr (std::is_same_v<Result, jbyte>) {
    return isStatic ? e->CallStaticByteMethodA(owner, id, values)
                    : e->CallByteMethodA(self, id, values);
  } else if constexpr (std::is_same_v<Result, jshort>) {
    return isStatic ? e->CallStaticShortMethodA(owner, id, values)
                    : e->CallShortMethodA(self, id, values);
  } else if constexpr (std::is_same_v<Result, jint>) {
    return isStatic ? e->CallStaticIntMethodA(owner, id, values)
                    : e->CallIntMethodA(self, id, values);
  } else if constexpr (std::is_same_v<Result, jlong>) {
    return isStatic ? e->CallStaticLongMethodA(owner, id, values)
                    : e->CallLongMethodA(self, id, values);
  } else if constexpr (std::is_same_v<Result, jfloat>) {
    return isStatic ? e->CallStaticFloatMethodA(owner, id, values)
                    : e->CallFloatMethodA(self, id, values);
  } else if constexpr (std::is_same_v<Result, jdouble>) {
    return isStatic ? e->CallStaticDoubleMethodA(owner, id, values)
                    : e->CallDoubleMethodA(self, id, values);
  } else {
    static_assert(std::is_same_v<Result, jobject>, "no JNI call returns this type");
    return isStatic ? e->CallStaticObjectMethodA(owner, id, values)
                    : e->CallObjectMethodA(self, id, values);
  }
}

}  // namespace kyr
