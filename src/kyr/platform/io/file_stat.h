#pragma once

#include <cstdint>

#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/io_error.h"

namespace kyr {

/// What a path names.
enum class FileKind : std::uint8_t {
  None = 0,       ///< nothing, or what could not be examined
  File = 1,       ///< a regular file
  Directory = 2,  ///< a directory
  Wild = 3,       ///< a pattern: its last component holds '*' or '?'
  Other = 4,      ///< a device, pipe or socket
};

/// What the file system says of a path when the object is made. Symbolic links are followed.
class FileStat {
 public:
  explicit FileStat(const DirEntry& entry);

  /// The kind of the path; a path whose last component holds '*' or '?' is Wild, whatever
  /// exists under that name.
  FileKind GetKind() const { return kind_; }
  std::uint64_t GetSize() const { return size_; }
  /// Why the path could not be examined (None for a pattern).
  IoError GetError() const { return error_; }

  /// Whether the file exists and carries the read-only attribute: no one has the permission to
  /// write it, or it lies on a file system mounted read-only.
  static bool GetReadOnlyFlag(const DirEntry& entry);

 private:
  FileKind kind_ = FileKind::None;
  std::uint64_t size_ = 0;
  IoError error_ = IoError::None;
};

}  // namespace kyr
