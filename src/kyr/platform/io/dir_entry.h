#pragma once

#include <cstdint>
#include <string_view>

#include "kyr/platform/io/io_error.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// What a directory entry stands for. The numbers are those that callers test.
enum class DirEntryFlag : std::uint8_t {
  Normal = 0,   ///< a file or directory, by its path
  Current = 1,  ///< the current directory
  Invalid = 2,  ///< a text that can be no path (it holds a zero byte)
  None = 3,     ///< nothing
};

/// A path in the file system, and what can be done to the file it names. Paths are the system's
/// bytes, '/' between components; an entry does not need its file to exist. Relative paths are
/// taken against the current directory when they are used. Making a path absolute removes "."
/// and ".." components by the text, without asking the file system.
class DirEntry {
 public:
  /// The current directory.
  DirEntry() : path_("."), flag_(DirEntryFlag::Current) {}
  /// The path as given; an empty text names nothing (None).
  explicit DirEntry(std::string_view path);
  explicit DirEntry(DirEntryFlag flag) : flag_(flag) {}

  DirEntryFlag GetFlag() const { return flag_; }
  /// The path as held, "." for the current directory, empty for None and Invalid.
  const String& GetText() const { return path_; }
  /// The absolute path without "." or ".." components and without a trailing '/' (except for
  /// the root); empty for None and Invalid.
  String GetFull() const;
  /// Makes the path absolute as GetFull does. False for None and Invalid.
  bool ToAbs();
  bool IsAbs() const { return !path_.empty() && path_.front() == '/'; }

  /// The last component ("t1.dbf" of "/data/t1.dbf").
  String GetName() const;
  /// The last component without the text from its last `separator` on; a leading separator
  /// belongs to the base (".profile" has no extension).
  String GetBase(char separator = '.') const;
  /// The text after the last `separator` of the last component, empty when there is none.
  String GetExtension(char separator = '.') const;
  /// Replaces the extension of the last component, or adds one; an empty text removes it.
  void SetExtension(std::string_view extension, char separator = '.');
  /// The directory that holds the entry: the path without its last component.
  DirEntry GetPath() const;
  /// This directory joined with `other`; an absolute `other` stands for itself.
  DirEntry operator+(const DirEntry& other) const;
  DirEntry& operator+=(const DirEntry& other) { return *this = *this + other; }

  /// Whether the entry is a path that the system could accept: no component longer than the
  /// system allows, and the whole not too long.
  bool IsValid() const;
  /// Whether something exists at the path.
  bool Exists() const;
  /// Deletes the file (not a directory).
  IoError Kill() const;
  /// Renames the file or directory to `target`, which must not exist (AlreadyExists). Both
  /// must lie on one file system.
  IoError MoveTo(const DirEntry& target) const;
  /// Gives the file the second name `target`, which must not exist (AlreadyExists); both names
  /// then stand for the same file. Both must lie on one file system that has such links.
  IoError LinkTo(const DirEntry& target) const;
  /// Copies the file's bytes into `target`, which is created with the file's permissions or
  /// emptied first. A target that is a symbolic link is refused.
  IoError CopyTo(const DirEntry& target) const;
  /// Gives the file the permissions of `model`, which must exist.
  IoError TakeModeOf(const DirEntry& model) const;
  /// Creates a new, empty file, readable and writable by its owner only, under a name that no
  /// file had: "kyr" and five letters or digits, then '.' and `extension` when one is given. It
  /// lies in the directory this entry names, or in the system's temporary directory (TMPDIR,
  /// else /tmp) for the current-directory entry. Answers the file, or an Invalid entry when no
  /// file could be created.
  DirEntry TempName(std::string_view extension = {}) const;
  /// Creates a new, empty directory that only its owner may enter, read or change, named as
  /// TempName names files and placed where TempName places them. Answers the directory, or an
  /// Invalid entry when none could be created.
  DirEntry TempDir() const;
  /// Removes the directory, which must be empty.
  IoError KillDir() const;

  /// Equal when both name the same absolute path (by the text), or are alike without a path.
  friend bool operator==(const DirEntry& a, const DirEntry& b);

 private:
  String path_;
  DirEntryFlag flag_ = DirEntryFlag::Normal;
};

}  // namespace kyr
