#pragma once

#include <cstdint>

#include "kyr/platform/base/flags.h"

namespace kyr::sys {

/// The kinds of file system call that pass through the library's one seam to the system.
enum class SystemCall : std::uint32_t {
  Open = 0x0001,
  Close = 0x0002,
  Read = 0x0004,
  Write = 0x0008,
  Truncate = 0x0010,
  Sync = 0x0020,
  Stat = 0x0040,
  Lock = 0x0080,
  Rename = 0x0100,
  Unlink = 0x0200,
  OpenDir = 0x0400,
  ReadDir = 0x0800,
  Access = 0x1000,
  ChangeMode = 0x2000,
  ReadLink = 0x4000,
  Link = 0x8000,
  MakeDir = 0x10000,
  RemoveDir = 0x20000,
};
using SystemCalls = Flags<SystemCall>;
inline constexpr SystemCalls kAllSystemCalls = SystemCalls::FromBits(0x3FFFF);

/// What happens at a chosen call.
enum class FaultAction : std::uint8_t {
  Fail,  ///< the call is not made and fails with the chosen errno (a close is made, then fails);
         ///< the seam retries an EINTR as it retries the system's own
  Kill,  ///< the process dies by SIGKILL before the call, as in a crash
};

/// Which calls to count, and where to strike.
struct FaultPlan {
  SystemCalls calls = kAllSystemCalls;  ///< only these kinds are counted and struck
  std::uint64_t nth = 0;                ///< the counted call that is struck, from 1; 0 never
  bool repeat = false;                  ///< strike every nth counted call, not only the first
  int error = 5;                        ///< errno of a failed call (EIO)
  FaultAction action = FaultAction::Fail;
};

/// Starts counting the calls that the plan names, from 0, and striking as it says. Replaces the
/// plan in force. Safe to call from any thread; calls that are under way count under either plan.
void InjectFaults(const FaultPlan& plan);
/// Stops counting and striking.
void StopFaults();
/// The calls counted since InjectFaults, struck ones included.
std::uint64_t CountedCalls();

/// Injects faults for its lifetime.
class ScopedFaults {
 public:
  explicit ScopedFaults(const FaultPlan& plan) { InjectFaults(plan); }
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;
  ~ScopedFaults() { StopFaults(); }
};

}  // namespace kyr::sys
