#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace kyr::qev {

/// How much of the processor a thread asks for. The library can lower a thread's priority but
/// not raise it above the process's own: the upper levels all run as `Normal`.
enum class ThreadPriority : std::uint8_t {
  Highest = 0,
  AboveNormal = 1,
  Normal = 2,
  BelowNormal = 3,
  Lowest = 4,
};

/// A thread of its own that runs `run()` once. Derive, override `run()` (and `onTerminated()`,
/// which runs on the thread after `run()` returns and may delete the object), then `create()` or
/// `createSuspended()` and `resume()`.
///
/// `run()` should call `schedule()` between steps: that is where requests from other threads
/// take effect (`terminate()`, and a `sleep()` asked by another thread). An object is destroyed
/// either by its own `onTerminated()` or by another thread after `join()`; an object that deletes
/// itself must not be joined by a thread that does not otherwise keep it alive.
class OThread {
 public:
  OThread();
  OThread(const OThread&) = delete;
  OThread& operator=(const OThread&) = delete;
  virtual ~OThread();

  /// Starts the thread running. False when it was started before or the system refused.
  bool create();
  /// Starts the thread held before `run()` until `resume()`. False as for `create()`.
  bool createSuspended();
  /// Lets a thread made by `createSuspended()` run.
  void resume();
  /// Whether the thread was started and has not yet returned from `run()`.
  bool isRunning() const;
  /// Asks the thread to end: `schedule()` answers false from now on, and a sleep ends early.
  /// A thread still held suspended skips `run()` and goes straight to `onTerminated()`.
  virtual void terminate();
  /// Waits until `run()` and `onTerminated()` have returned. Returns at once on the thread
  /// itself and for a thread that was never started.
  void join();
  void setPriority(ThreadPriority priority);
  /// On the thread itself: sleeps that long (or until `terminate()`). From another thread: the
  /// thread sleeps that long at its next `schedule()`.
  void sleep(std::chrono::nanoseconds duration);
  /// Yields the processor, honours a pending sleep, and answers false once `terminate()` was
  /// asked.
  virtual bool schedule();

 protected:
  virtual void run() = 0;
  virtual void onTerminated() {}

 private:
  struct Control;
  bool Start(bool suspended);
  static void Body(OThread* self, std::shared_ptr<Control> control);

  std::shared_ptr<Control> control_;
};

}  // namespace kyr::qev
