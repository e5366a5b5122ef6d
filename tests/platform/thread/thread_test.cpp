/*
 * Exercises the mutex, the thread class and the reference count with real threads. The second
 * thread comes from std::async or from a small OThread subclass, which reports through atomics and
 * a promise that the test thread reads. Threads that the test joins are first told to terminate,
 * since their loop has no other end.
 */
#include "kyr/platform/thread/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "kyr/platform/thread/mutex.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {
namespace {

using namespace std::chrono_literals;

TEST(OMutex, IsReentrantForItsHolderAndClosedToOthers) {
  qev::OMutex mutex;
  mutex.acquire();
  ASSERT_TRUE(mutex.tryToAcquire());  // again, on the same thread
  // The attempt needs a thread of its own: on the test's thread the mutex would simply be taken
  // once more.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.tryToAcquire(); }).get());
  mutex.release();
  // Two acquires and one release leave the mutex held.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.tryToAcquire(); }).get());
  mutex.release();
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                const bool taken = mutex.tryToAcquire();
                // The thread that took the mutex has to give it back, or the guard below would
                // wait for a holder that has ended.
                if (taken) mutex.release();
                return taken;
              }).get());
  {
    qev::OClearableGuard guard(mutex);
    // Were the mutex still held after clear(), the inner guard would block and get() would never
    // return.
    guard.clear();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                  qev::OGuard inner(mutex);
                  return true;
                }).get());
  }
}

/// Counts until asked to stop; tells the test through a promise when it ended.
class Counter : public qev::OThread {
 public:
  std::atomic<int> steps{0};
  std::atomic<bool> ran{false};
  std::promise<void> ended;

 protected:
  void run() override {
    ran = true;
    while (schedule()) ++steps;
  }
  // A promise throws when set twice, so this also demands a single call per thread object.
  void onTerminated() override { ended.set_value(); }
};

TEST(OThread, RunsUntilTerminatedAndJoins) {
  Counter counter;
  ASSERT_TRUE(counter.create());
  EXPECT_FALSE(counter.create());
  while (counter.steps < 10) std::this_thread::yield();
  EXPECT_TRUE(counter.isRunning());
  counter.terminate();
  counter.join();
  EXPECT_FALSE(counter.isRunning());
  // A wait of zero seconds succeeds only if onTerminated() finished before join() returned.
  EXPECT_EQ(counter.ended.get_future().wait_for(0s), std::future_status::ready);
}

TEST(OThread, ASuspendedThreadWaitsForResumeOrEndsUnrun) {
  Counter waiting;
  ASSERT_TRUE(waiting.createSuspended());
  waiting.setPriority(qev::ThreadPriority::Lowest);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(waiting.ran);
  waiting.resume();
  while (waiting.steps == 0) std::this_thread::yield();
  waiting.terminate();
  waiting.join();

  // Terminating a thread that never resumed skips run() but still calls onTerminated(), and join()
  // must not hang.
  Counter never;
  ASSERT_TRUE(never.createSuspended());
  never.terminate();
  never.join();
  EXPECT_FALSE(never.ran);
  EXPECT_EQ(never.ended.get_future().wait_for(0s), std::future_status::ready);
}

TEST(OThread, SleepAskedFromOutsideTakesEffectAtTheNextSchedule) {
  Counter counter;
  ASSERT_TRUE(counter.create());
  while (counter.steps == 0) std::this_thread::yield();
  counter.sleep(10s);
  std::this_thread::sleep_for(50ms);
  const int asleep = counter.steps;
  std::this_thread::sleep_for(50ms);
  // One step of slack covers a pass through the loop that was under way when the first count was
  // read.
  EXPECT_LE(counter.steps - asleep, 1);
  counter.terminate();  // also ends the sleep
  counter.join();
}

/// Deletes itself when it ends, as background workers do.
class SelfDeleting : public qev::OThread {
 public:
  // The promise belongs to the test, because the object is gone by the time the signal is read.
  explicit SelfDeleting(std::promise<void>& gone) : gone_(gone) {}
  ~SelfDeleting() override { gone_.set_value(); }

 protected:
  void run() override {}
  // This needs an object made with new, which nobody touches or joins after create().
  void onTerminated() override { delete this; }

 private:
  std::promise<void>& gone_;
};

TEST(OThread, MayDeleteItselfWhenItEnds) {
  std::promise<void> gone;
  auto* thread = new SelfDeleting(gone);
  ASSERT_TRUE(thread->create());
  EXPECT_EQ(gone.get_future().wait_for(10s), std::future_status::ready);
}

struct Tracked : QwRefBase {
  explicit Tracked(int& deletions) : deletions_(deletions) {}
  ~Tracked() override { ++deletions_; }
  int& deletions_;
};

TEST(QwRefBase, TheFirstReferenceClearsTheMarkAndTheLastAsksQueryDelete) {
  int deletions = 0;
  auto* object = new Tracked(deletions);
  // The mark is not a reference: the first AddRef brings the count to 1, not 2.
  EXPECT_TRUE(object->IsNeverReferenced());
  object->AddRef();
  EXPECT_EQ(object->RefCount(), 1u);
  object->AddRef();
  object->ReleaseRef();
  EXPECT_EQ(deletions, 0);
  object->ReleaseRef();
  EXPECT_EQ(deletions, 1);
}

}  // namespace
}  // namespace kyr
