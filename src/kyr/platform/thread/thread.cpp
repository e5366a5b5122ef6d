/*
 * Runs an object's `run()` and then its `onTerminated()` once, on a detached thread. Requests from
 * other threads are only recorded in the shared `Control` under its mutex and announced through
 * one condition variable, so each waiter tests its own predicate. The running thread reads them
 * before `run()`, in its own `sleep` and in `schedule`. Since the thread is detached, `join` waits
 * for a flag that `Body` sets as its last step.
 */
#include "kyr/platform/thread/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace kyr::qev {

// Shared by the object and its running thread, so that the thread can finish (and `join` can
// wait) after the object has deleted itself in `onTerminated`.
struct OThread::Control {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool held = false;
  bool running = false;
  // Set after `onTerminated()`, whereas `running` is already cleared before it; `join` waits for
  // this one.
  bool finished = false;
  bool terminating = false;
  bool destroyed = false;
  // The epoch value stands for no pending sleep, as it is never later than the current time.
  std::chrono::steady_clock::time_point sleepUntil{};
  ThreadPriority priority = ThreadPriority::Normal;
  pid_t systemId = 0;
  std::thread::id id;
};

namespace {

// An id of 0 means the thread has not yet reported itself; `Body` applies the stored priority once
// it has.
void ApplyPriority(pid_t systemId, ThreadPriority priority) {
  static constexpr int kNiceness[] = {0, 0, 0, 5, 10};
  if (systemId != 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(systemId),
                kNiceness[static_cast<std::size_t>(priority)]);
}

}  // namespace

OThread::OThread() : control_(std::make_shared<Control>()) {}

OThread::~OThread() {
  // A thread held suspended must not start once its object is gone.
  std::lock_guard lock(control_->mutex);
  control_->destroyed = true;
  control_->changed.notify_all();
}

bool OThread::create() { return Start(false); }
bool OThread::createSuspended() { return Start(true); }

bool OThread::Start(bool suspended) {
  {
    std::lock_guard lock(control_->mutex);
    if (control_->started) return false;
    control_->started = true;
    control_->held = suspended;
    control_->running = true;
  }
  try {
    std::thread(Body, this, control_).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(control_->mutex);
    // Both flags go back, so that a later `create` may try again.
    control_->started = control_->running = false;
    return false;
  }
  return true;
}

void OThread::Body(OThread* self, std::shared_ptr<Control> control) {
  bool runIt, alive;
  {
    std::unique_lock lock(control->mutex);
    control->id = std::this_thread::get_id();
    control->systemId = static_cast<pid_t>(syscall(SYS_gettid));
    ApplyPriority(control->systemId, control->priority);
    control->changed.wait(
        lock, [&] { return !control->held || control->terminating || control->destroyed; });
    // A destroyed object gets neither call; a terminated but living one still gets
    // `onTerminated()`.
    alive = !control->destroyed;
    runIt = alive && !control->terminating;
  }
  if (runIt) self->run();
  if (alive) {
    {
      std::lock_guard lock(control->mutex);
      control->running = false;
    }
    // May delete `self`, so everything after it uses only `control`.
    self->onTerminated();
  }
  std::lock_guard lock(control->mutex);
  control->running = false;
  control->finished = true;
  control->changed.notify_all();
}

void OThread::resume() {
  std::lock_guard lock(control_->mutex);
  control_->held = false;
  control_->changed.notify_all();
}

bool OThread::isRunning() const {
  std::lock_guard lock(control_->mutex);
  return control_->running;
}

void OThread::terminate() {
  std::lock_guard lock(control_->mutex);
  control_->terminating = true;
  control_->changed.notify_all();
}

void OThread::join() {
  // This copy keeps the mutex and condition alive if the object deletes itself during the wait.
  const std::shared_ptr<Control> control = control_;
  std::unique_lock lock(control->mutex);
  if (!control->started || control->id == std::this_thread::get_id()) return;
  control->changed.wait(lock, [&] { return control->finished; });
}

void OThread::setPriority(ThreadPriority priority) {
  std::lock_guard lock(control_->mutex);
  control_->priority = priority;
  ApplyPriority(control_->systemId, priority);
}

void OThread::sleep(std::chrono::nanoseconds duration) {
  std::unique_lock lock(control_->mutex);
  const auto until = std::chrono::steady_clock::now() + duration;
  if (control_->id == std::this_thread::get_id()) {
    control_->changed.wait_until(lock, until, [&] { return control_->terminating; });
  } else {
    control_->sleepUntil = until;
  }
}

bool OThread::schedule() {
  std::unique_lock lock(control_->mutex);
  const auto until = control_->sleepUntil;
  // Cleared before waiting, so a sleep requested meanwhile is kept for the next call.
  control_->sleepUntil = {};
  if (until > std::chrono::steady_clock::now())
    control_->changed.wait_until(lock, until, [&] { return control_->terminating; });
  const bool goOn = !control_->terminating;
  lock.unlock();
  std::this_thread::yield();
  return goOn;
}

}  // namespace kyr::qev
