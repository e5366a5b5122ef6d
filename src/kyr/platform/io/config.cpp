/*
 * Keeps a text file of "[group]" headers and "key=value" lines in memory, reading it once on
 * construction and writing it back on Flush or destruction. Lookups and edits work on the group
 * chosen by SetGroup and compare names exactly. Lines that are neither headers nor keys are stored
 * without a key and written back in place, so comments and blank lines survive. An edit only marks
 * the data as modified; Flush writes when that mark is set and no error is recorded.
 */
#include "kyr/platform/io/config.h"

#include <algorithm>
#include <cerrno>

#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/system.h"

namespace kyr {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

std::string_view Trimmed(std::string_view text) {
  // The result is a view into `text` and is valid only as long as that is.
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Writes all of `bytes`; false with errno set when the system refused part of them.
bool WriteAll(int descriptor, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // `done` is both the position in `bytes` and the offset in the file, so the file must start
    // out empty. Short writes simply continue from there.
    const ssize_t n = sys::WriteAt(descriptor, bytes.data() + done, bytes.size() - done, done);
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the caller to report.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes a rename in the directory last across a crash.
void SyncDirectory(const DirEntry& directory) {
  const int descriptor = sys::Open(directory.GetFull().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures are ignored here: the file itself is already complete under its name.
  if (descriptor < 0) return;
  sys::Sync(descriptor);
  sys::Close(descriptor);
}

}  // namespace

Config::Config(const String& fileName) : fileName_(fileName) { Read(); }

// The result of this Flush is lost; a caller that must know whether saving worked calls Flush
// first.
Config::~Config() { Flush(); }

void Config::Read() {
  QwFileStream file;
  file.SetBufferSize(0);
  if (!file.Open(fileName_, {StreamMode::Read, StreamMode::NoCreate, StreamMode::ShareDenyNone})) {
    // A missing file counts as an empty configuration. Any other failure is recorded, and that
    // keeps Flush from overwriting the file.
    if (file.GetError() != IoError::NotFound) error_ = file.GetError();
    return;
  }
  String bytes(file.Seek(QwStream::kSeekToEnd), '\0');
  file.Seek(0);
  // Cuts the buffer to what was actually read, in case the file shrank after its size was taken.
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  if (!IsSuccess(file.GetError())) {
    error_ = file.GetError();
    return;
  }
  // Holds the lines before the first header. Find skips nameless groups, so its keys cannot be
  // looked up, but Write still puts these lines first.
  groups_.push_back({});
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == String::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      // The first line decides the ending for the whole file. Later lines lose their '\r' as well
      // and get the chosen ending when written.
      if (start == 0 || lineEnd_ == "\r\n") lineEnd_ = "\r\n";
    }
    // For a last line without a newline this lands past the end of the text and stops the loop;
    // Write then adds the missing line end.
    start = end + 1;
    const std::string_view trimmed = Trimmed(line);
    const std::size_t equals = line.find('=');
    // Headers are tested before keys, so "[a=b]" opens a group and is not a key named "[a".
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      groups_.push_back({String(Trimmed(trimmed.substr(1, trimmed.size() - 2))), {}});
    } else if (equals != std::string_view::npos && !Trimmed(line.substr(0, equals)).empty()) {
      groups_.back().lines.push_back(
          {String(Trimmed(line.substr(0, equals))), String(Trimmed(line.substr(equals + 1)))});
    } else {
      groups_.back().lines.push_back({String(), String(line)});
    }
  }
}

Config::Group* Config::Find(std::string_view group) {
  const auto found = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
    // When a name occurs twice, the first group wins. The pointer returned holds only until
    // `groups_` changes.
    return !g.name.empty() && g.name == group;
  });
  return found == groups_.end() ? nullptr : &*found;
}

const Config::Group* Config::Find(std::string_view group) const {
  // Casting const away is sound because the other overload changes nothing itself.
  return const_cast<Config*>(this)->Find(group);
}

// Creates nothing; a group that does not exist yet is added by the first WriteKey that succeeds.
void Config::SetGroup(std::string_view group) { group_ = group; }

bool Config::HasGroup(std::string_view group) const { return Find(group) != nullptr; }

std::size_t Config::GetKeyCount() const {
  const Group* group = Find(group_);
  if (!group) return 0;
  return static_cast<std::size_t>(
      std::count_if(group->lines.begin(), group->lines.end(),
                    [](const Line& line) { return !line.key.empty(); }));
}

const Config::Line* Config::KeyAt(std::size_t index) const {
  const Group* group = Find(group_);
  if (!group) return nullptr;
  for (const Line& line : group->lines) {
    // The key test comes first, so only key lines use up the index. With a comment, a=1 and b=2,
    // index 1 skips the comment, drops to 0 at `a` and matches at `b`.
    if (!line.key.empty() && index-- == 0) return &line;
  }
  return nullptr;
}

String Config::GetKeyName(std::size_t index) const {
  const Line* line = KeyAt(index);
  return line ? line->key : String();
}

String Config::ReadKey(std::size_t index) const {
  const Line* line = KeyAt(index);
  return line ? line->text : String();
}

bool Config::HasKey(std::string_view key) const {
  const Group* group = Find(group_);
  return group && std::any_of(group->lines.begin(), group->lines.end(),
                              [&](const Line& line) { return !key.empty() && line.key == key; });
}

// A missing key and a key without a value both give an empty string; HasKey tells them apart.
String Config::ReadKey(std::string_view key) const {
  const Group* group = Find(group_);
  if (!group || key.empty()) return {};
  for (const Line& line : group->lines) {
    if (line.key == key) return line.text;
  }
  return {};
}

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

}  // namespace

bool Config::WriteKey(std::string_view key, std::string_view value) {
  const String name(Trimmed(key));
  // Refused before anything changes. A line break would split the line, an '=' in the name would
  // move the split, and blanks around the value would be lost on reading. The name "[a" with the
  // value "b]" would be written "[a=b]" and read back as a header.
  if (name.empty() || group_.empty() || HasLineBreak(name) || HasLineBreak(value) ||
      HasLineBreak(group_) || name.find('=') != name.npos || name.front() == '[' ||
      group_.find(']') != group_.npos || Trimmed(value) != value)
    return false;
  Group* group = Find(group_);
  if (!group) {
    // Keeps the first place for the nameless group, as Read does, when no file was loaded.
    if (groups_.empty()) groups_.push_back({});
    groups_.push_back({group_, {}});
    group = &groups_.back();
  }
  for (Line& line : group->lines) {
    if (line.key == name) {
      // Writing the value that is already there does not count as a change and causes no write.
      if (line.text != value) modified_ = true;
      line.text = value;
      return true;
    }
  }
  // A new key goes after the group's last key, before the blank lines that end the group.
  auto last = std::find_if(group->lines.rbegin(), group->lines.rend(),
                           [](const Line& line) { return !line.key.empty(); });
  // `base()` is the position just after the last key found: with a=1, b=2 and a blank line, the
  // new key goes in at index 2. In a group without keys it is the start of the group.
  group->lines.insert(last.base(), {name, String(value)});
  modified_ = true;
  return true;
}

void Config::DeleteKey(std::string_view key) {
  Group* group = Find(group_);
  if (!group) return;
  const auto found = std::find_if(group->lines.begin(), group->lines.end(), [&](const Line& line) {
    return !key.empty() && line.key == key;
  });
  if (found == group->lines.end()) return;
  // Removes only the first line with this key. The group stays, even when it has no keys left.
  group->lines.erase(found);
  modified_ = true;
}

bool Config::Flush() {
  // With nothing to write, the answer still reports an error recorded earlier.
  if (!modified_) return IsSuccess(error_);
  // What could not be read must not be overwritten.
  if (!IsSuccess(error_) || !Write()) return false;
  modified_ = false;
  return true;
}

bool Config::Write() {
  String bytes;
  for (const Group& group : groups_) {
    if (!group.name.empty()) {
      ((bytes += '[') += group.name) += ']';
      bytes += lineEnd_;
    }
    for (const Line& line : group.lines) {
      if (line.key.empty())
        bytes += line.text;
      else
        ((bytes += line.key) += '=') += line.text;
      bytes += lineEnd_;
    }
  }

  const DirEntry file(fileName_);
  struct stat status {};
  const bool exists = sys::Stat(fileName_.c_str(), status) == 0;
  // A new file is written in place: there is nothing to keep.
  const DirEntry target = exists ? file.GetPath().TempName() : file;
  int descriptor = -1;
  if (target.GetFlag() == DirEntryFlag::Normal) {
    descriptor =
        exists ? sys::Open(target.GetText().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)
               : sys::Open(target.GetText().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           kNewFileMode);
  }
  if (descriptor < 0) {
    // Taken before Kill, which may change errno.
    error_ =
        target.GetFlag() == DirEntryFlag::Normal ? IoErrorFromErrno(errno) : IoError::AccessDenied;
    if (exists && target.GetFlag() == DirEntryFlag::Normal) target.Kill();
    return false;
  }
  // Contents and permissions are complete and synced before the rename, so the old name does not
  // come to refer to a half-written file.
  bool written = WriteAll(descriptor, bytes) &&
                 (!exists || sys::ChangeMode(descriptor, status.st_mode & kPermissionBits) == 0) &&
                 sys::Sync(descriptor) == 0;
  // Saved at once, because Close may overwrite errno.
  int error = written ? 0 : errno;
  if (sys::Close(descriptor) != 0 && written) {
    written = false;
    error = errno;
  }
  // Replaces the old file in one step: a reader that opens the name gets either the old contents
  // or the new.
  if (written && exists && sys::Rename(target.GetText().c_str(), fileName_.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    error_ = error == EIO ? IoError::WriteFault : IoErrorFromErrno(error);
    // Removes the unfinished file, which is the temporary one or, when no file existed before, the
    // new file itself.
    target.Kill();
    return false;
  }
  SyncDirectory(file.GetPath());
  return true;
}

}  // namespace kyr
