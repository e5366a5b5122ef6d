#include "kyr/platform/storage/sibling_file.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/system.h"

namespace kyr {
namespace {

constexpr std::string_view kPrefix = ".kyr";
constexpr std::size_t kRandomLetters = 8;
constexpr int kNameAttempts = 16;
constexpr int kLinkHops = 40;  // as the system's own limit on links in a path
constexpr std::size_t kWriteBlock = 256 * 1024;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPermissionBits = 07777;

String RandomLetters() {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed =
      static_cast<std::uint64_t>(getpid()) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    seed ^= (std::uint64_t{device()} << 32) | device();
  } catch (...) {
    // Without a random device the process and the clock still keep names apart, and the file is
    // created exclusively in any case.
  }
  std::mt19937_64 random(seed);
  String letters;
  for (std::size_t i = 0; i < kRandomLetters; ++i) letters += kLetters[random() % kLetters.size()];
  return letters;
}

IoError WriteError(int systemError) {
  return systemError == EIO || systemError == 0 ? IoError::WriteFault
                                                : IoErrorFromErrno(systemError);
}

// Makes a rename in the directory last across a crash, where the system allows it.
void SyncDirectory(const String& file) {
  const DirEntry directory = DirEntry(std::string_view(file)).GetPath();
  const int descriptor = sys::Open(directory.GetFull().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  sys::Sync(descriptor);
  sys::Close(descriptor);
}

}  // namespace

SiblingFile::~SiblingFile() {
  if (descriptor_ >= 0) sys::Close(descriptor_);
  if (!path_.empty() && !installed_) sys::Unlink(path_.c_str());
}

IoError SiblingFile::ResolveTarget(const String& path, String& target) {
  String current = path;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    char link[PATH_MAX];
    const ssize_t length = sys::ReadLink(current.c_str(), link, sizeof link);
    if (length < 0) {
      // Not a link, or nothing there yet: the path itself is the target.
      if (errno != EINVAL && errno != ENOENT) return IoErrorFromErrno(errno);
      target = current;
      return IoError::None;
    }
    if (static_cast<std::size_t>(length) >= sizeof link) return IoError::InvalidName;
    const DirEntry linked(std::string_view(link, static_cast<std::size_t>(length)));
    current = linked.IsAbs() ? linked.GetText()
                             : (DirEntry(std::string_view(current)).GetPath() + linked).GetText();
  }
  return IoError::PathNotFound;
}

IoError SiblingFile::Create(const String& target) {
  target_ = target;
  struct stat status {};
  const bool replaces = sys::Stat(target.c_str(), status) == 0;
  // Without the old file's permissions the new file could be open to more than the old one was.
  if (!replaces && errno != ENOENT) return IoErrorFromErrno(errno);
  const DirEntry directory = DirEntry(std::string_view(target)).GetPath();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const String path = (directory + DirEntry(String(kPrefix) + RandomLetters())).GetText();
    // A file that replaces another starts private and takes the other's permissions below,
    // which the umask cannot narrow then.
    descriptor_ = sys::Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            replaces ? kPrivateMode : kNewFileMode);
    if (descriptor_ >= 0) {
      path_ = path;
      break;
    }
    if (errno != EEXIST) return IoErrorFromErrno(errno);
  }
  if (descriptor_ < 0) return IoError::AlreadyExists;
  if (replaces && sys::ChangeMode(descriptor_, status.st_mode & kPermissionBits) != 0)
    return IoErrorFromErrno(errno);
  return IoError::None;
}

IoError SiblingFile::Append(std::string_view bytes) {
  if (descriptor_ < 0) return IoError::NotOpen;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  return pending_.size() >= kWriteBlock ? WriteOut() : IoError::None;
}

IoError SiblingFile::WriteOut() {
  for (std::size_t done = 0; done < pending_.size();) {
    const ssize_t n =
        sys::WriteAt(descriptor_, pending_.data() + done, pending_.size() - done, written_ + done);
    if (n <= 0) return WriteError(n < 0 ? errno : 0);
    done += static_cast<std::size_t>(n);
  }
  written_ += pending_.size();
  pending_.clear();
  return IoError::None;
}

IoError SiblingFile::Install(QwFileStream& stream, StreamModes mode, bool replace) {
  if (descriptor_ < 0) return IoError::NotOpen;
  if (const IoError error = WriteOut(); error != IoError::None) return error;
  if (sys::Sync(descriptor_) != 0) return WriteError(errno);
  const int closed = sys::Close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) return WriteError(errno);

  const StreamModes opening =
      (mode | StreamModes{StreamMode::Read, StreamMode::NoCreate}).Without(StreamMode::Truncate);
  if (!stream.Open(path_, opening)) return stream.GetError();
  IoError error = IoError::None;
  if (replace) {
    if (sys::Rename(path_.c_str(), target_.c_str()) != 0) error = IoErrorFromErrno(errno);
  } else {
    error = DirEntry(std::string_view(path_)).MoveTo(DirEntry(std::string_view(target_)));
  }
  if (error != IoError::None) {
    stream.Close();
    return error;
  }
  installed_ = true;
  SyncDirectory(target_);
  return IoError::None;
}

}  // namespace kyr
