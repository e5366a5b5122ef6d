#include "kyr/platform/java/java_vm.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include "kyr/platform/text/string.h"

namespace kyr {
namespace {

using GetCreatedJavaVMs = jint(JNICALL*)(JavaVM**, jsize, jsize*);
using CreateJavaVM = jint(JNICALL*)(JavaVM**, void**, void*);

constexpr jint kJniVersion = JNI_VERSION_1_8;

/// Where a Java home keeps libjvm, newest layout first.
constexpr const char* kLibraryPlaces[] = {"/lib/server/libjvm.so", "/jre/lib/server/libjvm.so",
                                          "/lib/amd64/server/libjvm.so",
                                          "/jre/lib/amd64/server/libjvm.so"};

String Environment(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

/// The Java home above the first executable `java` on PATH, links resolved.
String HomeOfJavaOnPath() {
  const String path = Environment("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == String::npos) end = path.size();
    const String directory = path.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    const String candidate = directory + "/java";
    if (access(candidate.c_str(), X_OK) != 0) continue;
    char resolved[PATH_MAX];
    if (!realpath(candidate.c_str(), resolved)) continue;
    String home = resolved;  // <home>/bin/java
    for (int level = 0; level < 2; ++level) {
      const std::size_t slash = home.rfind('/');
      if (slash == String::npos) return {};
      home.erase(slash);
    }
    return home;
  }
  return {};
}

/// A libjvm that the host loaded already, else the first one found under the Java homes.
void* LoadLibJvm() {
  if (void* loaded = dlopen("libjvm.so", RTLD_NOW | RTLD_NOLOAD)) return loaded;
  for (const String& home : {Environment("JAVA_HOME"), HomeOfJavaOnPath()}) {
    if (home.empty()) continue;
    for (const char* place : kLibraryPlaces) {
      if (void* library = dlopen((home + place).c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    }
  }
  return nullptr;
}

struct VmState {
  JavaVM* vm = nullptr;
  /// The thread that started the VM is attached by the start; it is ours to detach.
  std::thread::id starter;
};

VmState& TheVm() {
  static VmState state;
  return state;
}

JavaVM* StartVm(void* library) {
  auto created = reinterpret_cast<GetCreatedJavaVMs>(dlsym(library, "JNI_GetCreatedJavaVMs"));
  auto create = reinterpret_cast<CreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));
  if (!created || !create) return nullptr;
  JavaVM* vm = nullptr;
  jsize count = 0;
  if (created(&vm, 1, &count) == JNI_OK && count > 0) return vm;

  // The VM itself ignores CLASSPATH; only the launcher reads it.
  String classPath = "-Djava.class.path=" + Environment("CLASSPATH");
  std::vector<JavaVMOption> options{{const_cast<char*>("-Xrs"), nullptr},
                                    {classPath.data(), nullptr}};
  JavaVMInitArgs arguments{};
  arguments.version = kJniVersion;
  arguments.nOptions = static_cast<jint>(options.size());
  arguments.options = options.data();
  arguments.ignoreUnrecognized = JNI_FALSE;
  void* environment = nullptr;
  if (create(&vm, &environment, &arguments) != JNI_OK) return nullptr;
  TheVm().starter = std::this_thread::get_id();
  return vm;
}

JavaVM* FindVm() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (void* library = LoadLibJvm()) TheVm().vm = StartVm(library);
  });
  return TheVm().vm;
}

/// The thread's attachment and exception slot; ends the attachment with the thread when it
/// began it.
struct ThreadTie {
  JNIEnv* environment = nullptr;
  jthrowable pending = nullptr;
  bool ours = false;

  ~ThreadTie() {
    if (!environment) return;
    if (pending) environment->DeleteGlobalRef(pending);
    if (ours) TheVm().vm->DetachCurrentThread();
  }
};

thread_local ThreadTie theTie;
thread_local bool theTieMade = false;

}  // namespace

PmvThreadAttach::PmvThreadAttach() : environment_(nullptr) {
  if (theTieMade) {
    environment_ = theTie.environment;
    return;
  }
  JavaVM* vm = FindVm();
  theTieMade = true;
  if (!vm) return;
  void* environment = nullptr;
  const jint state = vm->GetEnv(&environment, kJniVersion);
  if (state == JNI_OK) {
    theTie.ours = TheVm().starter == std::this_thread::get_id();
  } else if (state == JNI_EDETACHED) {
    if (vm->AttachCurrentThreadAsDaemon(&environment, nullptr) != JNI_OK) return;
    theTie.ours = true;
  } else {
    return;
  }
  theTie.environment = static_cast<JNIEnv*>(environment);
  environment_ = theTie.environment;
}

bool WqWrapper::IsJavaErrorOccured() { return theTie.pending != nullptr; }

bool WqWrapper::CatchException(JNIEnv* environment) {
  if (!environment || !environment->ExceptionCheck()) return false;
  jthrowable thrown = environment->ExceptionOccurred();
  environment->ExceptionClear();
  if (!theTie.pending) theTie.pending = static_cast<jthrowable>(environment->NewGlobalRef(thrown));
  environment->DeleteLocalRef(thrown);
  return true;
}

jthrowable WqWrapper::TakeException(JNIEnv*) {
  jthrowable taken = theTie.pending;
  theTie.pending = nullptr;
  return taken;
}

void WqWrapper::ClearException(JNIEnv* environment) {
  if (jthrowable taken = TakeException(environment)) environment->DeleteGlobalRef(taken);
}

JavaLocalFrame::JavaLocalFrame(JNIEnv* environment) : environment_(environment) {
  if (environment_ && environment_->PushLocalFrame(kCapacity) != JNI_OK) {
    WqWrapper::CatchException(environment_);
    environment_ = nullptr;
  }
}

JavaLocalFrame::~JavaLocalFrame() {
  if (environment_) environment_->PopLocalFrame(nullptr);
}

}  // namespace kyr
