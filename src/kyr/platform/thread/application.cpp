/*
 * Keeps the armed timers and runs the handlers of those that are due. Timer objects forward to the
 * one Application from GetpApp, and nothing fires until some thread calls RunDueTimers. One mutex
 * guards the timer table, the list of running handlers, the clock and the input probe; handlers,
 * clock and probe are called with it released, so they may call back in. The application data
 * slots are separate atomics.
 */
#include "kyr/platform/thread/application.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kyr/platform/thread/timer.h"

namespace kyr {

struct Application::Timers {
  struct Armed {
    std::chrono::milliseconds due;
    std::uint64_t sequence;  // when it was armed, so that a pump skips timers armed during it
  };
  mutable std::mutex mutex;
  std::map<const Timer*, Armed> armed;
  // The timers whose handlers run now, with the threads they run on: destroying one of them
  // waits for the end of its handler.
  std::vector<std::pair<const Timer*, std::thread::id>> running;
  std::condition_variable handlerEnded;

  // Reads `running`, so the caller must hold the mutex.
  bool RunsElsewhere(const Timer& timer) const {
    return std::any_of(running.begin(), running.end(), [&](const auto& entry) {
      return entry.first == &timer && entry.second != std::this_thread::get_id();
    });
  }
  std::uint64_t sequence = 0;
  Clock clock;
  InputProbe inputProbe;
};

Application::Application() : timers_(std::make_unique<Timers>()) {}
Application::~Application() = default;

bool Application::AnyInput(std::uint16_t mask) const {
  InputProbe probe;
  {
    std::lock_guard lock(timers_->mutex);
    // Copied so that the probe runs without the lock, even if another thread replaces it
    // meanwhile.
    probe = timers_->inputProbe;
  }
  return probe && probe(mask);
}

void Application::SetInputProbe(InputProbe probe) {
  std::lock_guard lock(timers_->mutex);
  timers_->inputProbe = std::move(probe);
}

International Application::GetAppInternational() const {
  std::lock_guard lock(internationalMutex_);
  return international_;
}

void Application::SetAppInternational(const International& international) {
  std::lock_guard lock(internationalMutex_);
  international_ = international;
}

void Application::SetClock(Clock clock) {
  std::lock_guard lock(timers_->mutex);
  timers_->clock = std::move(clock);
}

std::chrono::milliseconds Application::Now() const {
  Clock clock;
  {
    std::lock_guard lock(timers_->mutex);
    clock = timers_->clock;
  }
  if (clock) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void Application::Arm(Timer& timer, std::uint32_t timeout) {
  // Now takes the same non-recursive mutex, so it must be called before the lock. The other users
  // of both keep this order.
  const auto now = Now();
  std::lock_guard lock(timers_->mutex);
  // Arming an armed timer replaces its due time and gives it a new sequence number: a timeout of
  // 50 at time 1000 is due at 1050.
  timers_->armed[&timer] = {now + std::chrono::milliseconds(timeout), ++timers_->sequence};
}

// Unlike Forget, this does not wait, so a handler already running on another thread may still be
// at work on return.
void Application::Disarm(const Timer& timer) {
  std::lock_guard lock(timers_->mutex);
  timers_->armed.erase(&timer);
}

void Application::Forget(const Timer& timer) {
  std::unique_lock lock(timers_->mutex);
  timers_->armed.erase(&timer);
  // A handler may delete its own timer; any other thread waits until the handler is done.
  timers_->handlerEnded.wait(lock, [&] { return !timers_->RunsElsewhere(timer); });
}

bool Application::IsArmed(const Timer& timer) const {
  std::lock_guard lock(timers_->mutex);
  return timers_->armed.contains(&timer);
}

std::size_t Application::RunDueTimers() {
  std::uint64_t limit;
  {
    std::lock_guard lock(timers_->mutex);
    // Timers armed from here on get a higher sequence number and are left for the next call.
    // Otherwise a handler that restarts its timer with timeout 0 would keep this loop going
    // forever.
    limit = timers_->sequence;
  }
  std::size_t ran = 0;
  for (;;) {
    // One timer at a time, looked up afresh: a handler may stop or delete any other timer.
    const auto now = Now();
    Timer* due = nullptr;
    Link handler;
    {
      std::lock_guard lock(timers_->mutex);
      auto next = timers_->armed.end();
      // The map is ordered by address, not by due time, so the earliest timer is found by a full
      // scan.
      for (auto entry = timers_->armed.begin(); entry != timers_->armed.end(); ++entry) {
        if (entry->second.due <= now && entry->second.sequence <= limit &&
            (next == timers_->armed.end() || entry->second.due < next->second.due))
          next = entry;
      }
      if (next == timers_->armed.end()) break;
      due = const_cast<Timer*>(next->first);
      // Erased before the handler runs, so a restart from within the handler makes a new entry
      // that stays.
      timers_->armed.erase(next);
      handler = due->GetTimeoutHdl();
      // Entered under the same lock as the erase, so a destructor on another thread finds the
      // timer either armed or running, with no gap between.
      timers_->running.emplace_back(due, std::this_thread::get_id());
    }
    handler.Call(due);
    {
      std::lock_guard lock(timers_->mutex);
      auto& running = timers_->running;
      // The handler may have deleted its timer, so `due` serves only as an address here. A handler
      // that pumps again can enter the same pair twice; each round removes one.
      running.erase(
          std::find(running.begin(), running.end(),
                    std::pair<const Timer*, std::thread::id>(due, std::this_thread::get_id())));
    }
    // Several threads may be waiting for different timers, so all are woken to check their own.
    timers_->handlerEnded.notify_all();
    ++ran;
  }
  return ran;
}

std::optional<std::chrono::milliseconds> Application::TimeToNextTimer() const {
  const auto now = Now();
  std::lock_guard lock(timers_->mutex);
  std::optional<std::chrono::milliseconds> next;
  for (const auto& [timer, armed] : timers_->armed) {
    // An overdue timer counts as 0, not as a negative wait: at time 1000, due times 980 and 1050
    // give 0.
    const auto wait = std::max(armed.due - now, std::chrono::milliseconds(0));
    if (!next || wait < *next) next = wait;
  }
  return next;
}

Application* GetpApp() {
  static Application application;
  return &application;
}

namespace {
std::array<std::atomic<void*>, kAppDataSlots> appData{};
}  // namespace

void* GetAppData(std::uint16_t slot) {
  // The acquire load pairs with the release store in SetAppData, so a reader that sees the pointer
  // also sees what was written to the data before it was set.
  return slot < kAppDataSlots ? appData[slot].load(std::memory_order_acquire) : nullptr;
}

bool SetAppData(std::uint16_t slot, void* data) {
  if (slot >= kAppDataSlots) return false;
  // Only the pointer is kept; the one it replaces is not freed.
  appData[slot].store(data, std::memory_order_release);
  return true;
}

// This can block until a handler on another thread ends, so the destroying thread must not hold a
// lock that the handler needs.
Timer::~Timer() { GetpApp()->Forget(*this); }
void Timer::Start() { GetpApp()->Arm(*this, timeout_); }
void Timer::Stop() { GetpApp()->Disarm(*this); }
bool Timer::IsActive() const { return GetpApp()->IsArmed(*this); }

}  // namespace kyr
