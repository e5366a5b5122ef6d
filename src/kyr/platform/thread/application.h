#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "kyr/platform/thread/mutex.h"
#include "kyr/platform/time/international.h"

namespace kyr {

class Timer;

/// The kinds of pending user input that `Application::AnyInput` asks about.
enum class InputKind : std::uint16_t {
  Mouse = 0x01,
  Keyboard = 0x02,
  Paint = 0x04,
  Timer = 0x08,
  Other = 0x10,
  Any = 0x1F,
};

/// The host application as the library sees it: its global mutex, whether the user is waiting,
/// and the timers, which the library never runs by itself. The host calls `RunDueTimers` from
/// its own loop (or at least now and then); tests drive it with a clock of their own.
class Application {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;
  using InputProbe = std::function<bool(std::uint16_t mask)>;

  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  /// The application's global mutex, which the library takes only with a try before it calls
  /// the application's hooks from a background thread or a timer.
  qev::OMutex& GetFerroMutex() { return ferroMutex_; }

  /// Whether input of the kinds in `mask` (bits of `InputKind`) is pending: the host's probe
  /// answers; without one there never is.
  bool AnyInput(std::uint16_t mask = static_cast<std::uint16_t>(InputKind::Any)) const;
  void SetInputProbe(InputProbe probe);

  /// The application's language and its conventions for dates, times and numbers; those of the
  /// process's locale until the host sets others.
  International GetAppInternational() const;
  void SetAppInternational(const International& international);

  /// Calls the handler of every timer whose time-out has passed, each once, in the order they
  /// fall due. A timer that a handler starts again waits for the next call. Answers how many
  /// handlers ran.
  std::size_t RunDueTimers();
  /// The time until the next armed timer falls due (zero when one is due), or none.
  std::optional<std::chrono::milliseconds> TimeToNextTimer() const;

  /// Replaces the clock that timers are measured by (a steady clock by default).
  void SetClock(Clock clock);
  std::chrono::milliseconds Now() const;

 private:
  friend class Timer;
  struct Timers;

  void Arm(Timer& timer, std::uint32_t timeout);
  void Disarm(const Timer& timer);
  /// Disarms a timer that is going, after its handler has ended on another thread.
  void Forget(const Timer& timer);
  bool IsArmed(const Timer& timer) const;

  qev::OMutex ferroMutex_;
  std::unique_ptr<Timers> timers_;
  mutable std::mutex internationalMutex_;
  International international_;
};

/// The process's application object.
Application* GetpApp();

/// The number of process-wide slots in which libraries leave one pointer each.
constexpr std::uint16_t kAppDataSlots = 64;

/// The pointer in a slot; null for an empty slot or a number out of range.
void* GetAppData(std::uint16_t slot);
/// Stores a pointer in a slot. Answers false for a number out of range.
bool SetAppData(std::uint16_t slot, void* data);

}  // namespace kyr
