#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/io_error.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// A new file written beside the file that it is to replace and put in its place by one rename,
/// so that the path names the old file or the new one, each whole, at every moment, a crash
/// included. Until it is installed the new file has a hidden name of its own (".kyr" and eight
/// letters or digits); an object that goes without installing its file removes it.
class SiblingFile {
 public:
  SiblingFile() = default;
  SiblingFile(const SiblingFile&) = delete;
  SiblingFile& operator=(const SiblingFile&) = delete;
  ~SiblingFile();

  /// The path that a replacement must rename onto: `path` with the symbolic links of its last
  /// component followed, so that a link stays a link and its file is replaced.
  static IoError ResolveTarget(const String& path, String& target);

  /// Creates the new file, exclusively, in the directory of `target`. It gets the permissions of
  /// the file at `target`, or, where there is none, those of any new file (0666 less the umask).
  IoError Create(const String& target);
  /// Appends bytes to the new file.
  IoError Append(std::string_view bytes);
  /// Makes the new file durable and puts it at the target: writes out what waits, syncs and
  /// closes it, opens it as `stream` with `mode` (so that the share mode holds before anyone can
  /// find the file by the target's name), renames it over the target (`replace`), or to the
  /// target only where no file is (otherwise AlreadyExists), and syncs the directory. A failure
  /// before the rename leaves the target as it was and `stream` closed. Once the rename is done
  /// the answer is None: a directory that cannot be synced then makes the rename less durable
  /// against a crash, but readers see the new file already.
  IoError Install(QwFileStream& stream, StreamModes mode, bool replace);

 private:
  IoError WriteOut();

  String target_;
  String path_;
  int descriptor_ = -1;
  std::vector<char> pending_;
  std::uint64_t written_ = 0;
  bool installed_ = false;
};

}  // namespace kyr
