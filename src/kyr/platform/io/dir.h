#pragma once

#include <cstddef>
#include <vector>

#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/io_error.h"

namespace kyr {

/// The regular files of a directory (symbolic links to regular files included), sorted by name
/// in byte order. The entry given is the directory, or the directory joined with a pattern in
/// which '*' stands for any text and '?' for any one character; "." and ".." are never listed.
class Dir {
 public:
  explicit Dir(const DirEntry& entry);

  /// Reads the directory again.
  void Update();
  std::size_t Count() const { return files_.size(); }
  /// The file at `index`, below Count(), as the directory joined with its name.
  const DirEntry& operator[](std::size_t index) const { return files_[index]; }
  /// Why the directory could not be read, None when it could.
  IoError GetError() const { return error_; }

 private:
  DirEntry directory_;
  String pattern_;
  std::vector<DirEntry> files_;
  IoError error_ = IoError::None;
};

}  // namespace kyr
