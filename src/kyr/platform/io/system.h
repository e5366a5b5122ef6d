#pragma once

// The seam between the library and the operating system's file calls. Every file system call of
// the library is made through one of these, so that tests can count and fail them
// (fault_injection.h). Each behaves as the POSIX call of the same role: -1 (or null) and errno on
// failure, with EINTR retried.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace kyr::sys {

int Open(const char* path, int flags, mode_t mode = 0);
int Close(int descriptor);
ssize_t ReadAt(int descriptor, void* data, std::size_t size, std::uint64_t offset);
ssize_t WriteAt(int descriptor, const void* data, std::size_t size, std::uint64_t offset);
int Truncate(int descriptor, std::uint64_t size);
int Sync(int descriptor);
int Stat(const char* path, struct stat& result);
int StatOfOpen(int descriptor, struct stat& result);
/// fcntl with an open-file-description lock command (F_OFD_SETLK, F_OFD_GETLK).
int Lock(int descriptor, int command, struct flock& lock);
/// Renames without replacing an existing target: EEXIST when there is one.
int RenameNoReplace(const char* from, const char* to);
int Rename(const char* from, const char* to);
int Link(const char* from, const char* to);
int Unlink(const char* path);
DIR* OpenDir(const char* path);
/// readdir; null at the end (errno unchanged) or on failure (errno set).
struct dirent* ReadDir(DIR* directory);
int CloseDir(DIR* directory);
int Access(const char* path, int mode);
int ChangeMode(int descriptor, mode_t mode);
ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
int MakeDir(const char* path, mode_t mode);
/// rmdir: removes an empty directory.
int RemoveDir(const char* path);

}  // namespace kyr::sys
