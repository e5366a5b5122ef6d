#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kyr/platform/base/flags.h"
#include "kyr/platform/text/string.h"

namespace kyr::qev {

/// How a program is run. The numbers are those that callers pass (17 to wait, 16 not to).
enum class ProcessOption : std::uint16_t {
  Wait = 0x0001,    ///< return when the program has ended
  Hidden = 0x0010,  ///< without a window; programs never get one here
};
using ProcessOptions = Flags<ProcessOption>;

/// Why a program could not be run.
enum class ProcessError : std::uint8_t {
  None = 0,
  NotFound = 1,      ///< no program file at the path
  AccessDenied = 2,  ///< the file may not be run
  Failed = 3,        ///< the system could not start it
};

/// A program run with an argument vector: the arguments reach it as they are, one by one,
/// without a shell that could read anything into them. The program is given by its path (it is
/// not searched for), reads its standard input from /dev/null and shares the caller's standard
/// output, error and environment; no other descriptor of the caller (files, sockets, the locks
/// held on them) reaches it. The caller's signal handlers are left as they are.
class OProcess {
 public:
  OProcess(String program, std::vector<String> arguments);

  /// Runs the program. With Wait it returns when the program has ended, and GetExitCode tells
  /// how; without, the program runs on by itself, detached: nobody waits for it and it leaves no
  /// trace in this process when it ends.
  ProcessError Execute(ProcessOptions options);
  /// The exit code of a program that was waited for and ended by exiting; none otherwise (not
  /// run, not waited for, or ended by a signal).
  std::optional<int> GetExitCode() const { return exitCode_; }
  /// The signal that ended a program that was waited for; none when it exited or was not run.
  std::optional<int> GetTermSignal() const { return termSignal_; }
  /// Whether a program that was waited for ran to its end by exiting, whatever its code.
  bool RanToEnd() const { return exitCode_.has_value(); }
  /// Whether a program that was waited for exited with code 0.
  bool Succeeded() const { return exitCode_ == 0; }

 private:
  String program_;
  std::vector<String> arguments_;
  std::optional<int> exitCode_;
  std::optional<int> termSignal_;
};

}  // namespace kyr::qev
