/*
 * Wraps the system's file calls so that a test can make chosen ones fail. Most wrappers pass
 * through Guarded, which asks Strike whether the installed plan hits this call, then fakes the
 * failure or makes the call, and repeats on EINTR. The plan sits in one process-wide injector that
 * InjectFaults fills and Strike reads.
 */
#include "kyr/platform/io/system.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "kyr/platform/io/fault_injection.h"

namespace kyr::sys {
namespace {

// The plan is kept in atomics so that a test may change it while other threads make calls.
struct Injector {
  // Stored last and with release order, so that a thread that loads true here also sees the plan
  // stored before it.
  std::atomic<bool> armed{false};
  std::atomic<std::uint32_t> calls{0};
  std::atomic<std::uint64_t> nth{0};
  std::atomic<bool> repeat{false};
  std::atomic<int> error{EIO};
  std::atomic<FaultAction> action{FaultAction::Fail};
  std::atomic<std::uint64_t> count{0};
};

constinit Injector injector;

// The errno with which the call is to fail, or 0 when it is to be made.
int Strike(SystemCall call) {
  if (!injector.armed.load(std::memory_order_acquire)) return 0;
  if ((injector.calls.load(std::memory_order_relaxed) & ToUnderlying(call)) == 0) return 0;
  // The atomic increment gives concurrent calls distinct numbers, starting at 1, so a plan without
  // repeat picks out a single call.
  const std::uint64_t number = injector.count.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t nth = injector.nth.load(std::memory_order_relaxed);
  if (nth == 0) return 0;
  // With nth 3, a repeating plan strikes calls 3, 6, 9 and so on, any other plan call 3 alone.
  const bool struck =
      injector.repeat.load(std::memory_order_relaxed) ? number % nth == 0 : number == nth;
  if (!struck) return 0;
  if (injector.action.load(std::memory_order_relaxed) == FaultAction::Kill) kill(getpid(), SIGKILL);
  // A plan with error 0 reads as no strike: the call is counted and still made.
  return injector.error.load(std::memory_order_relaxed);
}

// Makes the call unless the plan strikes it, and again while it is interrupted: a struck call
// answers as the system would, so an injected EINTR is retried as a real one.
template <class Call>
auto Guarded(SystemCall kind, Call call) -> decltype(call()) {
  for (;;) {
    decltype(call()) result = -1;
    if (const int error = Strike(kind)) {
      errno = error;
    } else {
      result = call();
    }
    // A retry passes through Strike again and takes a new number: with nth 3, EINTR and no repeat,
    // call 3 fails and its retry, as call 4, is made.
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace

// Disarming first lets calls that check the flag during the change pass unstruck. The count
// restarts, so nth is counted from this plan on.
void InjectFaults(const FaultPlan& plan) {
  injector.armed.store(false, std::memory_order_release);
  injector.calls.store(plan.calls.ToBits(), std::memory_order_relaxed);
  injector.nth.store(plan.nth, std::memory_order_relaxed);
  injector.repeat.store(plan.repeat, std::memory_order_relaxed);
  injector.error.store(plan.error, std::memory_order_relaxed);
  injector.action.store(plan.action, std::memory_order_relaxed);
  injector.count.store(0, std::memory_order_relaxed);
  injector.armed.store(true, std::memory_order_release);
}

// Leaves the count alone, so CountedCalls still answers for the plan that ended.
void StopFaults() { injector.armed.store(false, std::memory_order_release); }

std::uint64_t CountedCalls() { return injector.count.load(std::memory_order_relaxed); }

int Open(const char* path, int flags, mode_t mode) {
  return Guarded(SystemCall::Open, [&] { return ::open(path, flags, mode); });
}

int Close(int descriptor) {
  // The strike is decided before the close but reported after it: the descriptor is released even
  // then, and close() cannot overwrite the injected errno.
  const int error = Strike(SystemCall::Close);
  // The descriptor is gone after close() whatever it answers, so it is never retried.
  const int result = ::close(descriptor);
  if (error) {
    errno = error;
    return -1;
  }
  return result;
}

ssize_t ReadAt(int descriptor, void* data, std::size_t size, std::uint64_t offset) {
  return Guarded(SystemCall::Read,
                 [&] { return ::pread(descriptor, data, size, static_cast<off_t>(offset)); });
}

ssize_t WriteAt(int descriptor, const void* data, std::size_t size, std::uint64_t offset) {
  return Guarded(SystemCall::Write,
                 [&] { return ::pwrite(descriptor, data, size, static_cast<off_t>(offset)); });
}

int Truncate(int descriptor, std::uint64_t size) {
  return Guarded(SystemCall::Truncate,
                 [&] { return ::ftruncate(descriptor, static_cast<off_t>(size)); });
}

int Sync(int descriptor) {
  return Guarded(SystemCall::Sync, [&] { return ::fsync(descriptor); });
}

int Stat(const char* path, struct stat& result) {
  return Guarded(SystemCall::Stat, [&] { return ::stat(path, &result); });
}

int StatOfOpen(int descriptor, struct stat& result) {
  return Guarded(SystemCall::Stat, [&] { return ::fstat(descriptor, &result); });
}

int Lock(int descriptor, int command, struct flock& lock) {
  return Guarded(SystemCall::Lock, [&] { return ::fcntl(descriptor, command, &lock); });
}

int RenameNoReplace(const char* from, const char* to) {
  return Guarded(SystemCall::Rename,
                 [&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
}

int Rename(const char* from, const char* to) {
  return Guarded(SystemCall::Rename, [&] { return ::rename(from, to); });
}

int Link(const char* from, const char* to) {
  return Guarded(SystemCall::Link, [&] { return ::link(from, to); });
}

int Unlink(const char* path) {
  return Guarded(SystemCall::Unlink, [&] { return ::unlink(path); });
}

DIR* OpenDir(const char* path) {
  // Guarded cannot serve here, since its -1 for failure does not fit a pointer.
  if (const int error = Strike(SystemCall::OpenDir)) {
    errno = error;
    return nullptr;
  }
  return ::opendir(path);
}

struct dirent* ReadDir(DIR* directory) {
  if (const int error = Strike(SystemCall::ReadDir)) {
    errno = error;
    return nullptr;
  }
  // readdir() leaves errno alone at the end, so clearing it lets a caller tell the end (null,
  // errno 0) from a failure.
  errno = 0;
  return ::readdir(directory);
}

int CloseDir(DIR* directory) { return ::closedir(directory); }

int Access(const char* path, int mode) {
  return Guarded(SystemCall::Access, [&] { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); });
}

int ChangeMode(int descriptor, mode_t mode) {
  return Guarded(SystemCall::ChangeMode, [&] { return ::fchmod(descriptor, mode); });
}

// readlink() adds no terminating zero and cuts a longer target without an error, so a result equal
// to size may be incomplete.
ssize_t ReadLink(const char* path, char* buffer, std::size_t size) {
  return Guarded(SystemCall::ReadLink, [&] { return ::readlink(path, buffer, size); });
}

int MakeDir(const char* path, mode_t mode) {
  return Guarded(SystemCall::MakeDir, [&] { return ::mkdir(path, mode); });
}

int RemoveDir(const char* path) {
  return Guarded(SystemCall::RemoveDir, [&] { return ::rmdir(path); });
}

}  // namespace kyr::sys
