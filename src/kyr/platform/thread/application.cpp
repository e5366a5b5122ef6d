#include "kyr/platform/thread/application.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>

#include "kyr/platform/thread/timer.h"

namespace kyr {

struct Application::Timers {
  struct Armed {
    std::chrono::milliseconds due;
    std::uint64_t sequence;  // when it was armed, so that a pump skips timers armed during it
  };
  mutable std::mutex mutex;
  std::map<const Timer*, Armed> armed;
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
  const auto now = Now();
  std::lock_guard lock(timers_->mutex);
  timers_->armed[&timer] = {now + std::chrono::milliseconds(timeout), ++timers_->sequence};
}

void Application::Disarm(const Timer& timer) {
  std::lock_guard lock(timers_->mutex);
  timers_->armed.erase(&timer);
}

bool Application::IsArmed(const Timer& timer) const {
  std::lock_guard lock(timers_->mutex);
  return timers_->armed.contains(&timer);
}

std::size_t Application::RunDueTimers() {
  std::uint64_t limit;
  {
    std::lock_guard lock(timers_->mutex);
    limit = timers_->sequence;
  }
  std::size_t ran = 0;
  for (;;) {
    // One timer at a time, looked up afresh: a handler may stop or delete any other timer.
    const auto now = Now();
    Timer* due = nullptr;
    {
      std::lock_guard lock(timers_->mutex);
      auto next = timers_->armed.end();
      for (auto entry = timers_->armed.begin(); entry != timers_->armed.end(); ++entry) {
        if (entry->second.due <= now && entry->second.sequence <= limit &&
            (next == timers_->armed.end() || entry->second.due < next->second.due))
          next = entry;
      }
      if (next == timers_->armed.end()) break;
      due = const_cast<Timer*>(next->first);
      timers_->armed.erase(next);
    }
    const Link handler = due->GetTimeoutHdl();
    handler.Call(due);
    ++ran;
  }
  return ran;
}

std::optional<std::chrono::milliseconds> Application::TimeToNextTimer() const {
  const auto now = Now();
  std::lock_guard lock(timers_->mutex);
  std::optional<std::chrono::milliseconds> next;
  for (const auto& [timer, armed] : timers_->armed) {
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
  return slot < kAppDataSlots ? appData[slot].load(std::memory_order_acquire) : nullptr;
}

bool SetAppData(std::uint16_t slot, void* data) {
  if (slot >= kAppDataSlots) return false;
  appData[slot].store(data, std::memory_order_release);
  return true;
}

Timer::~Timer() { GetpApp()->Disarm(*this); }
void Timer::Start() { GetpApp()->Arm(*this, timeout_); }
void Timer::Stop() { GetpApp()->Disarm(*this); }
bool Timer::IsActive() const { return GetpApp()->IsArmed(*this); }

}  // namespace kyr
