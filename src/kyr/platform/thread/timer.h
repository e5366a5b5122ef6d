#pragma once

#include <cstdint>

#include "kyr/platform/base/link.h"

namespace kyr {

/// A one-shot timer. `Start` arms it; once its time-out has passed, the next
/// `Application::RunDueTimers` on the host's thread disarms it and calls its handler with the
/// timer as argument. The handler may restart, stop or delete the timer.
class Timer {
 public:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  /// Disarms the timer and waits until a handler of it that runs on another thread has
  /// returned; so the thread that deletes a timer must not hold a lock that its handler waits
  /// for. The handler itself may delete its timer.
  ~Timer();

  void SetTimeout(std::uint32_t milliseconds) { timeout_ = milliseconds; }
  void SetTimeoutHdl(const Link& handler) { handler_ = handler; }
  const Link& GetTimeoutHdl() const { return handler_; }

  /// Arms the timer to fire the time-out from now, re-arming one that is armed.
  void Start();
  void Stop();
  bool IsActive() const;

 private:
  std::uint32_t timeout_ = 0;
  Link handler_;
};

}  // namespace kyr
