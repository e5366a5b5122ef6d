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

/// The thread's attachment and exception slot. Plain data without a destructor, so that it
/// can still be read when the thread's destructors have run.
struct ThreadTie {
  JNIEnv* environment;
  jthrowable pending;
  /// The thread asked for its tie.
  bool made;
  /// The attachment is ours to end.
  bool ours;
  /// The thread's destructors ended the tie: from then on each outermost attachment attaches
  /// the thread for its own scope.
  bool ended;
  /// The attachments alive since the tie ended.
  int scopes;
};

thread_local ThreadTie theTie{};

/// Ends the thread's tie with the thread's destructors. An object destroyed after it (a
/// thread_local made earlier, or a static at exit on the main thread) finds no dead
/// environment but attaches again.
struct TieEnd {
  bool armed = false;

  ~TieEnd() {
    if (!armed || !theTie.environment) return;
    if (theTie.pending) theTie.environment->DeleteGlobalRef(theTie.pending);
    theTie.pending = nullptr;
    if (theTie.ours) TheVm().vm->DetachCurrentThread();
    theTie.environment = nullptr;
    theTie.ours = false;
    theTie.ended = true;
  }
};

thread_local TieEnd theTieEnd;

/// Attaches the thread unless it is attached; false when the VM refuses.
bool Attach(JavaVM* vm) {
  void* environment = nullptr;
  const jint state = vm->GetEnv(&environment, kJniVersion);
  if (state == JNI_OK) {
    // Once the tie ended, whoever attached the thread again keeps it.
    theTie.ours = !theTie.ended && TheVm().starter == std::this_thread::get_id();
  } else if (state == JNI_EDETACHED) {
    if (vm->AttachCurrentThreadAsDaemon(&environment, nullptr) != JNI_OK) return false;
    theTie.ours = true;
  } else {
    return false;
  }
  theTie.environment = static_cast<JNIEnv*>(environment);
  return true;
}

}  // namespace

PmvThreadAttach::PmvThreadAttach() : environment_(nullptr), scoped_(false) {
  if (theTie.ended) {
    if (theTie.scopes == 0 && (!TheVm().vm || !Attach(TheVm().vm))) return;
    ++theTie.scopes;
    scoped_ = true;
    environment_ = theTie.environment;
    return;
  }
  if (theTie.made) {
    environment_ = theTie.environment;
    return;
  }
  JavaVM* vm = FindVm();
  theTie.made = true;
  if (!vm || !Attach(vm)) return;
  theTieEnd.armed = true;
  environment_ = theTie.environment;
}

PmvThreadAttach::~PmvThreadAttach() {
  if (!scoped_ || --theTie.scopes > 0) return;
  if (theTie.ours) TheVm().vm->DetachCurrentThread();
  theTie.environment = nullptr;
  theTie.ours = false;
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
