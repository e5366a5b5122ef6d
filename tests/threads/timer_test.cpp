// Timers pumped on the host's thread while their owners go on another.

#include "kyr/platform/thread/timer.h"
#include "threads/threads_fixture.h"

namespace kyr::test {
namespace {

using std::chrono::milliseconds;

/// An object that owns a timer and whose handler works on the object.
struct Owner {
  Timer timer;
  std::atomic<bool> entered{false};
  int ticks = 0;  // the handler's alone while it runs

  static long Fire(void* self, void*) {
    auto& owner = *static_cast<Owner*>(self);
    owner.entered = true;
    for (int i = 0; i < 200; ++i) {
      ++owner.ticks;
      std::this_thread::yield();
    }
    return 0;
  }
};

// Deleting a timer waits for its handler when that runs on another thread, so that the handler
// never works on an object that has gone.
TEST(TimerOwners, DeletingATimerWaitsForItsRunningHandler) {
  TimerPump pump(milliseconds(10));
  for (int round = 0; round < 50; ++round) {
    auto owner = std::make_unique<Owner>();
    owner->timer.SetTimeoutHdl(Link(owner.get(), &Owner::Fire));
    owner->timer.SetTimeout(0);
    owner->timer.Start();
    while (!owner->entered) std::this_thread::yield();
    owner.reset();
  }
}

/// A handler that deletes the object owning its timer, as the counting timer does.
struct SelfDeleting {
  Timer timer;
  std::atomic<bool>* gone;
  static long Fire(void* self, void*) {
    auto* owner = static_cast<SelfDeleting*>(self);
    std::atomic<bool>* gone = owner->gone;
    delete owner;
    *gone = true;
    return 0;
  }
};

TEST(TimerOwners, AHandlerMayDeleteItsOwnTimer) {
  TimerPump pump(milliseconds(10));
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> gone{false};
    auto* owner = new SelfDeleting{{}, &gone};
    owner->timer.SetTimeoutHdl(Link(owner, &SelfDeleting::Fire));
    owner->timer.SetTimeout(5);
    owner->timer.Start();
    while (!gone) std::this_thread::yield();
  }
}

}  // namespace
}  // namespace kyr::test
