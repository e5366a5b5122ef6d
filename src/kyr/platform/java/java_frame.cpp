#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <vector>

#include "kyr/platform/java/java_faults.h"
#include "kyr/platform/java/java_vm.h"

namespace kyr {
namespace {

constexpr const char* kFrameClassName = "kyr/bridge/JavaFrame";
constexpr const char* kFrameSignature = "(J)V";

/// Class file numbers of the frame class.
enum : std::uint16_t {
  kClassFileVersion = 52,  // the oldest VM the bridge speaks to runs Java 8
  kAccessFinalSuper = 0x0030,
  kAccessPrivateStaticNative = 0x010A,
  kAccessStatic = 0x0008,
};
enum : std::uint8_t {
  kConstantUtf8 = 1,
  kConstantClass = 7,
  kConstantMethodref = 10,
  kConstantNameAndType = 12,
  kOpLload0 = 0x1E,
  kOpInvokestatic = 0xB8,
  kOpReturn = 0xB1,
};
/// The constant pool, in the order `FrameClassFile` writes it.
enum : std::uint16_t {
  kThisName = 1,
  kThisClass,
  kSuperName,
  kSuperClass,
  kRunName,
  kSignature,
  kRunNameAndType,
  kRunMethod,
  kEnterName,
  kCodeName,
  kConstantCount,
};

class ClassFileWriter {
 public:
  void U1(std::uint8_t value) { bytes_.push_back(value); }
  void U2(std::uint16_t value) {
    U1(static_cast<std::uint8_t>(value >> 8));
    U1(static_cast<std::uint8_t>(value));
  }
  void U4(std::uint32_t value) {
    U2(static_cast<std::uint16_t>(value >> 16));
    U2(static_cast<std::uint16_t>(value));
  }
  void Utf8(std::string_view text) {
    U1(kConstantUtf8);
    U2(static_cast<std::uint16_t>(text.size()));
    for (const char c : text) U1(static_cast<std::uint8_t>(c));
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

/// final class JavaFrame {
///   private static native void run(long call);
///   static void enter(long call) { run(call); }
/// }
std::vector<std::uint8_t> FrameClassFile() {
  ClassFileWriter out;
  out.U4(0xCAFEBABE);
  out.U2(0);
  out.U2(kClassFileVersion);
  out.U2(kConstantCount);
  out.Utf8(kFrameClassName);
  out.U1(kConstantClass);
  out.U2(kThisName);
  out.Utf8("java/lang/Object");
  out.U1(kConstantClass);
  out.U2(kSuperName);
  out.Utf8("run");
  out.Utf8(kFrameSignature);
  out.U1(kConstantNameAndType);
  out.U2(kRunName);
  out.U2(kSignature);
  out.U1(kConstantMethodref);
  out.U2(kThisClass);
  out.U2(kRunNameAndType);
  out.Utf8("enter");
  out.Utf8("Code");

  out.U2(kAccessFinalSuper);
  out.U2(kThisClass);
  out.U2(kSuperClass);
  out.U2(0);  // interfaces
  out.U2(0);  // fields
  out.U2(2);  // methods

  out.U2(kAccessPrivateStaticNative);
  out.U2(kRunName);
  out.U2(kSignature);
  out.U2(0);  // attributes

  const std::uint8_t code[] = {kOpLload0, kOpInvokestatic, 0, kRunMethod, kOpReturn};
  out.U2(kAccessStatic);
  out.U2(kEnterName);
  out.U2(kSignature);
  out.U2(1);  // attributes: Code
  out.U2(kCodeName);
  out.U4(2 + 2 + 4 + sizeof code + 2 + 2);
  out.U2(2);  // stack: one long
  out.U2(2);  // locals: one long
  out.U4(sizeof code);
  for (const std::uint8_t byte : code) out.U1(byte);
  out.U2(0);  // exception table
  out.U2(0);  // attributes of the code

  out.U2(0);  // attributes of the class
  return out.Bytes();
}

struct PendingCall {
  const std::function<void(JNIEnv*)>* call;
  std::exception_ptr failure;
};

void JNICALL Run(JNIEnv* environment, jclass, jlong address) {
  auto* pending = reinterpret_cast<PendingCall*>(static_cast<std::intptr_t>(address));
  const sys::JavaFaultsFromNative ours;
  try {
    (*pending->call)(environment);
  } catch (...) {
    pending->failure = std::current_exception();
  }
}

struct FrameClass {
  jclass type = nullptr;
  jmethodID enter = nullptr;
};

jclass DefineFrameClass(JNIEnv* environment) {
  JavaLocalFrame frame(environment);
  jclass loaderClass = environment->FindClass("java/lang/ClassLoader");
  jmethodID system = loaderClass
                         ? environment->GetStaticMethodID(loaderClass, "getSystemClassLoader",
                                                          "()Ljava/lang/ClassLoader;")
                         : nullptr;
  jobject loader = system ? environment->CallStaticObjectMethod(loaderClass, system) : nullptr;
  WqWrapper::CatchException(environment);
  if (!loader) return nullptr;
  const std::vector<std::uint8_t> bytes = FrameClassFile();
  jclass type = environment->DefineClass(kFrameClassName, loader,
                                         reinterpret_cast<const jbyte*>(bytes.data()),
                                         static_cast<jsize>(bytes.size()));
  if (!type) {
    // Another copy of the library in this process defined it already.
    environment->ExceptionClear();
    type = environment->FindClass(kFrameClassName);
  }
  const JNINativeMethod natives[] = {
      {const_cast<char*>("run"), const_cast<char*>(kFrameSignature), reinterpret_cast<void*>(Run)}};
  if (type && environment->RegisterNatives(type, natives, 1) != JNI_OK) type = nullptr;
  WqWrapper::CatchException(environment);
  return type ? static_cast<jclass>(environment->NewGlobalRef(type)) : nullptr;
}

const FrameClass& TheFrameClass(JNIEnv* environment) {
  static FrameClass frameClass;
  static std::once_flag once;
  std::call_once(once, [environment] {
    frameClass.type = DefineFrameClass(environment);
    if (frameClass.type)
      frameClass.enter = environment->GetStaticMethodID(frameClass.type, "enter", kFrameSignature);
    WqWrapper::CatchException(environment);
  });
  return frameClass;
}

}  // namespace

void WqWrapper::RunInJavaFrame(JNIEnv* environment, const std::function<void(JNIEnv*)>& call) {
  const FrameClass& frameClass = TheFrameClass(environment);
  if (!frameClass.enter) {
    call(environment);
    return;
  }
  PendingCall pending{&call, nullptr};
  environment->CallStaticVoidMethod(frameClass.type, frameClass.enter,
                                    static_cast<jlong>(reinterpret_cast<std::intptr_t>(&pending)));
  CatchException(environment);
  if (pending.failure) std::rethrow_exception(pending.failure);
}

}  // namespace kyr
