#include "kyr/platform/io/file_stat.h"

#include <unistd.h>

#include <cerrno>

#include "kyr/platform/io/system.h"

namespace kyr {

FileStat::FileStat(const DirEntry& entry) {
  if (entry.GetName().find_first_of("*?") != String::npos) {
    kind_ = FileKind::Wild;
    return;
  }
  if (!entry.IsValid()) {
    error_ = IoError::InvalidName;
    return;
  }
  struct stat status {};
  if (sys::Stat(entry.GetFull().c_str(), status) != 0) {
    error_ = IoErrorFromErrno(errno);
    return;
  }
  kind_ = S_ISREG(status.st_mode)   ? FileKind::File
          : S_ISDIR(status.st_mode) ? FileKind::Directory
                                    : FileKind::Other;
  size_ = static_cast<std::uint64_t>(status.st_size);
}

bool FileStat::GetReadOnlyFlag(const DirEntry& entry) {
  if (!entry.IsValid()) return false;
  const String path = entry.GetFull();
  struct stat status {};
  if (sys::Stat(path.c_str(), status) != 0) return false;
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return sys::Access(path.c_str(), W_OK) != 0 && errno == EROFS;
}

}  // namespace kyr
