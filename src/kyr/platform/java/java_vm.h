#pragma once

#include <jni.h>

#include <functional>

namespace kyr {

/// The calling thread's tie to the process's Java VM.
///
/// The first attachment in a process finds the VM: one that the host already runs, else one
/// started from the libjvm of `JAVA_HOME` or, failing that, of the `java` on `PATH`, with `-Xrs`
/// (the host keeps SIGINT and SIGTERM) and the class path of `CLASSPATH`. A started VM is never
/// destroyed. Without a VM every attachment gives a null environment, and that is final for the
/// life of the process.
///
/// A thread is attached once, as a daemon, when it first asks, and stays attached until its
/// thread-local objects are destroyed; a thread that the VM or the host attached stays as it
/// was. Attachments nest freely and cost a thread-local look-up. An attachment made after that
/// (by an object that a thread-local or, on the main thread, a static destructor destroys)
/// attaches the thread again for the life of the outermost one.
class PmvThreadAttach {
 public:
  PmvThreadAttach();
  PmvThreadAttach(const PmvThreadAttach&) = delete;
  PmvThreadAttach& operator=(const PmvThreadAttach&) = delete;
  ~PmvThreadAttach();

  /// The thread's JNI environment; null when no VM can be reached.
  JNIEnv* GetEnvironment() const { return environment_; }
  explicit operator bool() const { return environment_ != nullptr; }

 private:
  JNIEnv* environment_;
  /// Attached for this scope alone, after the thread's tie ended.
  bool scoped_;
};

/// The Java exceptions of the calling thread, and calls that need a Java caller.
///
/// Nearly no JNI call is allowed while an exception is pending, so every call that may throw is
/// followed by `CatchException`: it moves the exception into a slot of the thread, where it
/// waits until the thread's status routine takes it. The slot keeps the first exception; later
/// ones are dropped until it is emptied.
class WqWrapper {
 public:
  /// Whether the thread's slot holds an exception.
  static bool IsJavaErrorOccured();
  /// Moves a pending exception into the slot, or drops it when the slot is full. True when one
  /// was pending.
  static bool CatchException(JNIEnv* environment);
  /// The exception of the slot as a global reference that the caller deletes, or null; the slot
  /// is empty afterwards.
  static jthrowable TakeException(JNIEnv* environment);
  /// Empties the slot.
  static void ClearException(JNIEnv* environment);

  /// Runs `call` inside a Java frame of a class of the system class loader, so that methods
  /// which look at their Java caller (`Class.forName`, `DriverManager.getConnection`) see one.
  /// Falls back to a plain call when that class cannot be made. Exceptions of `call` pass
  /// through.
  static void RunInJavaFrame(JNIEnv* environment, const std::function<void(JNIEnv*)>& call);
};

/// A frame of local references for the scope: every local reference made in it is freed at its
/// end. Holds no frame when the environment is null or the VM refuses one.
class JavaLocalFrame {
 public:
  static constexpr jint kCapacity = 16;

  explicit JavaLocalFrame(JNIEnv* environment);
  JavaLocalFrame(const JavaLocalFrame&) = delete;
  JavaLocalFrame& operator=(const JavaLocalFrame&) = delete;
  ~JavaLocalFrame();

 private:
  JNIEnv* environment_;
};

}  // namespace kyr
