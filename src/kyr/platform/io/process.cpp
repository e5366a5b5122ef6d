#include "kyr/platform/io/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kyr::qev {
namespace {

constexpr const char* kNullDevice = "/dev/null";
constexpr int kExecFailed = 127;
/// The first descriptor after standard input, output and error.
constexpr unsigned kFirstPrivateDescriptor = 3;

ProcessError FromErrno(int error) {
  switch (error) {
    case 0:
      return ProcessError::None;
    case ENOENT:
    case ENOTDIR:
      return ProcessError::NotFound;
    case EACCES:
    case EPERM:
    case ENOEXEC:
      return ProcessError::AccessDenied;
    default:
      return ProcessError::Failed;
  }
}

// The status of the ended child; none when it cannot be learnt (SIGCHLD ignored by the host).
std::optional<int> WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

}  // namespace

OProcess::OProcess(String program, std::vector<String> arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

ProcessError OProcess::Execute(ProcessOptions options) {
  exitCode_.reset();
  termSignal_.reset();
  if (program_.empty()) return ProcessError::NotFound;
  std::vector<char*> argv{program_.data()};
  for (String& argument : arguments_) argv.push_back(argument.data());
  argv.push_back(nullptr);

  if (options.Has(ProcessOption::Wait)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, static_cast<int>(kFirstPrivateDescriptor));
    pid_t child = 0;
    const int error =
        posix_spawn(&child, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error) return FromErrno(error);
    if (const std::optional<int> status = WaitFor(child); status) {
      if (WIFEXITED(*status)) exitCode_ = WEXITSTATUS(*status);
      if (WIFSIGNALED(*status)) termSignal_ = WTERMSIG(*status);
    }
    return ProcessError::None;
  }

  // Not waiting: the program becomes the child of a child that ends at once, so that it is
  // nobody's child here. A pipe that closes on exec tells whether the exec happened.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return ProcessError::Failed;
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    const pid_t grandchild = fork();
    if (grandchild != 0) {
      if (grandchild < 0) {
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
      }
      _exit(0);
    }
    const int input = open(kNullDevice, O_RDONLY);
    if (input >= 0 && input != STDIN_FILENO) {
      dup2(input, STDIN_FILENO);
      close(input);
    }
    // Everything but the standard descriptors and the report pipe stays here.
    if (static_cast<unsigned>(report[1]) > kFirstPrivateDescriptor)
      close_range(kFirstPrivateDescriptor, static_cast<unsigned>(report[1] - 1), 0);
    close_range(static_cast<unsigned>(report[1]) + 1, ~0U, 0);
    execve(argv[0], argv.data(), environ);
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(kExecFailed);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return ProcessError::Failed;
  }
  WaitFor(child);
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return got == sizeof error ? FromErrno(error) : ProcessError::None;
}

}  // namespace kyr::qev
