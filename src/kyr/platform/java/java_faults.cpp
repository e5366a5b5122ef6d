#include "kyr/platform/java/java_faults.h"

#include <jni.h>

#include <cstdarg>
#include <string>
#include <type_traits>

#include "kyr/platform/java/java_vm.h"

namespace kyr::sys {
namespace {

/// The plan of the thread, and the function tables it swaps.
struct ThreadPlan {
  JavaFaultPlan plan;
  std::uint64_t counted = 0;
  bool struck = false;
  /// The method of the struck call, as Java prints it.
  std::string struckCall;
  /// Java code called by the library is running: the JNI calls of its native methods (the
  /// VM's own, or the library's again through a Java frame) are not the library's calls.
  bool inJava = false;
  /// The VM's table for the thread while the counting table stands in for it; null without a
  /// plan.
  const JNINativeInterface_* original = nullptr;
  JNINativeInterface_ counting{};
};

thread_local ThreadPlan thePlan;

const JNINativeInterface_& Vm() { return *thePlan.original; }

/// Counts a call and, when it is the plan's, throws its exception in its place. A call made
/// while an exception is pending is the caller's fault, which the VM reports; it runs.
/// The method as Java prints it, for the report of a sweep.
std::string Describe(JNIEnv* environment, jobject receiver, jclass owner, jmethodID method,
                     bool isStatic) {
  const JNINativeInterface_& vm = Vm();
  jclass type = owner ? owner : receiver ? vm.GetObjectClass(environment, receiver) : nullptr;
  jobject reflected =
      type ? vm.ToReflectedMethod(environment, type, method, isStatic ? JNI_TRUE : JNI_FALSE)
           : nullptr;
  jclass object = vm.FindClass(environment, "java/lang/Object");
  jmethodID toString =
      object ? vm.GetMethodID(environment, object, "toString", "()Ljava/lang/String;") : nullptr;
  auto text = reflected && toString
                  ? static_cast<jstring>(vm.CallObjectMethod(environment, reflected, toString))
                  : nullptr;
  std::string described;
  if (vm.ExceptionCheck(environment)) {
    vm.ExceptionClear(environment);
    text = nullptr;
  }
  if (text) {
    const char* chars = vm.GetStringUTFChars(environment, text, nullptr);
    if (chars) described = chars;
    if (chars) vm.ReleaseStringUTFChars(environment, text, chars);
  }
  vm.ExceptionClear(environment);
  for (jobject local : {static_cast<jobject>(owner ? nullptr : type), reflected,
                        static_cast<jobject>(object), static_cast<jobject>(text)})
    if (local) vm.DeleteLocalRef(environment, local);
  return described;
}

bool Strike(JNIEnv* environment, jobject receiver, jclass owner, jmethodID method, bool isStatic) {
  const JNINativeInterface_& vm = Vm();
  if (thePlan.inJava) return false;
  if (thePlan.plan.method &&
      Describe(environment, receiver, owner, method, isStatic).find(thePlan.plan.method) ==
          std::string::npos)
    return false;
  if (++thePlan.counted != thePlan.plan.nth || vm.ExceptionCheck(environment)) return false;
  jclass resultSet = vm.FindClass(environment, "java/sql/ResultSet");
  const bool fetch = resultSet && receiver && vm.IsInstanceOf(environment, receiver, resultSet);
  thePlan.struckCall = Describe(environment, receiver, owner, method, isStatic);
  jclass type = vm.FindClass(environment, "java/sql/SQLException");
  jmethodID make =
      type ? vm.GetMethodID(environment, type, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V")
           : nullptr;
  const std::string message = "fault injected at Java call " + std::to_string(thePlan.counted) +
                              (fetch ? ": the connection to the server was lost" : "");
  jstring reason = make ? vm.NewStringUTF(environment, message.c_str()) : nullptr;
  jstring state = reason ? vm.NewStringUTF(environment, fetch ? "08S01" : "HY000") : nullptr;
  jobject thrown = state ? vm.NewObject(environment, type, make, reason, state) : nullptr;
  // Should the exception itself not be made, what failed to make it is pending instead.
  if (thrown) vm.Throw(environment, static_cast<jthrowable>(thrown));
  for (jobject local : {static_cast<jobject>(resultSet), static_cast<jobject>(type),
                        static_cast<jobject>(reason), static_cast<jobject>(state), thrown})
    if (local) vm.DeleteLocalRef(environment, local);
  thePlan.struck = true;
  return true;
}

/// Runs the VM's call with the thread marked as running Java.
template <class Call>
auto InJava(const Call& call) {
  struct Mark {
    bool was = thePlan.inJava;
    Mark() { thePlan.inJava = true; }
    ~Mark() { thePlan.inJava = was; }
  } mark;
  return call();
}

template <class Result, auto Call>
Result JNICALL VirtualV(JNIEnv* environment, jobject self, jmethodID method, va_list arguments) {
  if (Strike(environment, self, nullptr, method, false)) return Result();
  return InJava([&] { return (Vm().*Call)(environment, self, method, arguments); });
}

template <class Result, auto Call>
Result JNICALL VirtualA(JNIEnv* environment, jobject self, jmethodID method,
                        const jvalue* arguments) {
  if (Strike(environment, self, nullptr, method, false)) return Result();
  return InJava([&] { return (Vm().*Call)(environment, self, method, arguments); });
}

template <class Result, auto CallV>
Result JNICALL Virtual(JNIEnv* environment, jobject self, jmethodID method, ...) {
  va_list arguments;
  va_start(arguments, method);
  if constexpr (std::is_void_v<Result>) {
    VirtualV<Result, CallV>(environment, self, method, arguments);
    va_end(arguments);
  } else {
    const Result result = VirtualV<Result, CallV>(environment, self, method, arguments);
    va_end(arguments);
    return result;
  }
}

template <class Result, auto Call>
Result JNICALL NonvirtualV(JNIEnv* environment, jobject self, jclass owner, jmethodID method,
                           va_list arguments) {
  if (Strike(environment, self, nullptr, method, false)) return Result();
  return InJava([&] { return (Vm().*Call)(environment, self, owner, method, arguments); });
}

template <class Result, auto Call>
Result JNICALL NonvirtualA(JNIEnv* environment, jobject self, jclass owner, jmethodID method,
                           const jvalue* arguments) {
  if (Strike(environment, self, nullptr, method, false)) return Result();
  return InJava([&] { return (Vm().*Call)(environment, self, owner, method, arguments); });
}

template <class Result, auto CallV>
Result JNICALL Nonvirtual(JNIEnv* environment, jobject self, jclass owner, jmethodID method, ...) {
  va_list arguments;
  va_start(arguments, method);
  if constexpr (std::is_void_v<Result>) {
    NonvirtualV<Result, CallV>(environment, self, owner, method, arguments);
    va_end(arguments);
  } else {
    const Result result = NonvirtualV<Result, CallV>(environment, self, owner, method, arguments);
    va_end(arguments);
    return result;
  }
}

// Static methods and constructors (not `kStatic`) run on a class.
template <class Result, auto Call, bool kStatic = true>
Result JNICALL StaticV(JNIEnv* environment, jclass owner, jmethodID method, va_list arguments) {
  if (Strike(environment, nullptr, owner, method, kStatic)) return Result();
  return InJava([&] { return (Vm().*Call)(environment, owner, method, arguments); });
}

template <class Result, auto Call, bool kStatic = true>
Result JNICALL StaticA(JNIEnv* environment, jclass owner, jmethodID method,
                       const jvalue* arguments) {
  if (Strike(environment, nullptr, owner, method, kStatic)) return Result();
  return InJava([&] { return (Vm().*Call)(environment, owner, method, arguments); });
}

template <class Result, auto CallV, bool kStatic = true>
Result JNICALL Static(JNIEnv* environment, jclass owner, jmethodID method, ...) {
  va_list arguments;
  va_start(arguments, method);
  if constexpr (std::is_void_v<Result>) {
    StaticV<Result, CallV, kStatic>(environment, owner, method, arguments);
    va_end(arguments);
  } else {
    const Result result = StaticV<Result, CallV, kStatic>(environment, owner, method, arguments);
    va_end(arguments);
    return result;
  }
}

using Table = JNINativeInterface_;

#define KYR_COUNTED(Type, Result)                                                                  \
  table.Call##Type##Method = &Virtual<Result, &Table::Call##Type##MethodV>;                        \
  table.Call##Type##MethodV = &VirtualV<Result, &Table::Call##Type##MethodV>;                      \
  table.Call##Type##MethodA = &VirtualA<Result, &Table::Call##Type##MethodA>;                      \
  table.CallNonvirtual##Type##Method = &Nonvirtual<Result, &Table::CallNonvirtual##Type##MethodV>; \
  table.CallNonvirtual##Type##MethodV =                                                            \
      &NonvirtualV<Result, &Table::CallNonvirtual##Type##MethodV>;                                 \
  table.CallNonvirtual##Type##MethodA =                                                            \
      &NonvirtualA<Result, &Table::CallNonvirtual##Type##MethodA>;                                 \
  table.CallStatic##Type##Method = &Static<Result, &Table::CallStatic##Type##MethodV>;             \
  table.CallStatic##Type##MethodV = &StaticV<Result, &Table::CallStatic##Type##MethodV>;           \
  table.CallStatic##Type##MethodA = &StaticA<Result, &Table::CallStatic##Type##MethodA>;

void CountCalls(Table& table) {
  KYR_COUNTED(Object, jobject)
  KYR_COUNTED(Boolean, jboolean)
  KYR_COUNTED(Byte, jbyte)
  KYR_COUNTED(Char, jchar)
  KYR_COUNTED(Short, jshort)
  KYR_COUNTED(Int, jint)
  KYR_COUNTED(Long, jlong)
  KYR_COUNTED(Float, jfloat)
  KYR_COUNTED(Double, jdouble)
  KYR_COUNTED(Void, void)
  table.NewObject = &Static<jobject, &Table::NewObjectV, false>;
  table.NewObjectV = &StaticV<jobject, &Table::NewObjectV, false>;
  table.NewObjectA = &StaticA<jobject, &Table::NewObjectA, false>;
}

#undef KYR_COUNTED

}  // namespace

void InjectJavaFaults(const JavaFaultPlan& plan) {
  PmvThreadAttach attach;
  JNIEnv* environment = attach.GetEnvironment();
  if (!environment) return;
  thePlan.plan = plan;
  thePlan.counted = 0;
  thePlan.struck = false;
  thePlan.struckCall.clear();
  if (thePlan.original) return;
  thePlan.original = environment->functions;
  thePlan.counting = *thePlan.original;
  CountCalls(thePlan.counting);
  environment->functions = &thePlan.counting;
}

void StopJavaFaults() {
  if (!thePlan.original) return;
  PmvThreadAttach attach;
  if (JNIEnv* environment = attach.GetEnvironment()) environment->functions = thePlan.original;
  thePlan.original = nullptr;
  thePlan.plan = {};
}

JavaFaultsFromNative::JavaFaultsFromNative() : outer_(thePlan.inJava) { thePlan.inJava = false; }

JavaFaultsFromNative::~JavaFaultsFromNative() { thePlan.inJava = outer_; }

std::uint64_t CountedJavaCalls() { return thePlan.counted; }

bool JavaFaultStruck() { return thePlan.struck; }

std::string StruckJavaCall() { return thePlan.struckCall; }

}  // namespace kyr::sys
