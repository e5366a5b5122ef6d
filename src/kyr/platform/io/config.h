#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "kyr/platform/io/io_error.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// A configuration file of groups of keys with values:
///
///     [dBase III]
///     NDX1=orders.ndx
///
/// Group and key names are compared exactly; blanks around names and values are not part of
/// them. Lines that are neither a group nor a key (comments, blank lines) are kept as they are,
/// and so is the file's line end ("\n" or "\r\n"). The file is read when the object is made (a
/// missing file is an empty configuration) and written by Flush or the destructor when it was
/// changed. An existing file is replaced whole, through a new file that takes its place, so that
/// a failed write leaves the old file as it was.
class Config {
 public:
  explicit Config(const String& fileName);
  /// Flushes; the destructor cannot report a failure, Flush can.
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  /// Chooses the group that the key operations work on; it need not exist yet.
  void SetGroup(std::string_view group);
  bool HasGroup(std::string_view group) const;

  /// The keys of the group, in the file's order.
  std::size_t GetKeyCount() const;
  /// The name and the value of the key at `index`, below GetKeyCount().
  String GetKeyName(std::size_t index) const;
  String ReadKey(std::size_t index) const;
  bool HasKey(std::string_view key) const;
  /// The value of the key, empty when the group has none of that name.
  String ReadKey(std::string_view key) const;
  /// Sets the value of the key, adding the key (and the group) when missing. Refuses, changing
  /// nothing, a key, value or group that would not read back as written: one with a line break,
  /// a key with '=' or beginning with '[', a group with ']'.
  bool WriteKey(std::string_view key, std::string_view value);
  /// Removes the key when the group has it.
  void DeleteKey(std::string_view key);

  /// Writes the file when it was changed. False, with GetError(), when it could not be read
  /// (other than missing) or written.
  bool Flush();
  IoError GetError() const { return error_; }

 private:
  struct Line {
    String key;   // empty for a line that is no key
    String text;  // the value of a key, else the line as it stands
  };
  struct Group {
    String name;  // empty for the lines before the first group
    std::vector<Line> lines;
  };

  Group* Find(std::string_view group);
  const Group* Find(std::string_view group) const;
  const Line* KeyAt(std::size_t index) const;
  void Read();
  bool Write();

  String fileName_;
  String group_;
  std::vector<Group> groups_;
  String lineEnd_ = "\n";
  bool modified_ = false;
  IoError error_ = IoError::None;
};

}  // namespace kyr
