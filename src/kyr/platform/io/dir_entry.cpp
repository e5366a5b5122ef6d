#include "kyr/platform/io/dir_entry.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

#include "kyr/platform/io/system.h"

namespace kyr {
namespace {

constexpr char kDelimiter = '/';
constexpr std::size_t kCopyBlock = 65536;
constexpr int kTempNameAttempts = 100;
constexpr std::string_view kTempPrefix = "kyr";
constexpr std::size_t kTempLetters = 5;  // with the prefix a base of 8, which dBase names allow
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kOwnerOnly = 0600;
constexpr mode_t kOwnerOnlyDirectory = 0700;
constexpr mode_t kPermissionBits = 07777;

String CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// An absolute path without empty, "." and ".." components.
String Normalized(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(kDelimiter, start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  String result;
  for (const std::string_view part : parts) (result += kDelimiter) += part;
  return result.empty() ? String(1, kDelimiter) : result;
}

// The extent of the last component within the path.
std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == kDelimiter) path.remove_suffix(1);
  const std::size_t slash = path.rfind(kDelimiter);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

String TempDirectory() {
  const char* configured = std::getenv("TMPDIR");
  if (configured && configured[0] == kDelimiter) return configured;
  return "/tmp";
}

String RandomLetters(std::size_t count) {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t seed =
      counter.fetch_add(1) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(getpid());
  try {
    std::random_device device;
    seed ^= (std::uint64_t{device()} << 32) | device();
  } catch (...) {
    // Without a random device the counter and the process still make names apart.
  }
  std::mt19937_64 random(seed);
  constexpr std::string_view kLetters = "0123456789abcdefghijklmnopqrstuvwxyz";
  String letters;
  for (std::size_t i = 0; i < count; ++i) letters += kLetters[random() % kLetters.size()];
  return letters;
}

IoError LastError() { return IoErrorFromErrno(errno); }

}  // namespace

DirEntry::DirEntry(std::string_view path) : path_(path) {
  if (path.empty())
    flag_ = DirEntryFlag::None;
  else if (path.find('\0') != std::string_view::npos)
    flag_ = DirEntryFlag::Invalid, path_.clear();
  else if (path == ".")
    flag_ = DirEntryFlag::Current;
}

String DirEntry::GetFull() const {
  switch (flag_) {
    case DirEntryFlag::None:
    case DirEntryFlag::Invalid:
      return {};
    case DirEntryFlag::Current:
      return Normalized(CurrentDirectory());
    case DirEntryFlag::Normal:
      break;
  }
  return Normalized(IsAbs() ? path_ : CurrentDirectory() + kDelimiter + path_);
}

bool DirEntry::ToAbs() {
  if (flag_ == DirEntryFlag::None || flag_ == DirEntryFlag::Invalid) return false;
  path_ = GetFull();
  flag_ = DirEntryFlag::Normal;
  return true;
}

String DirEntry::GetName() const {
  if (flag_ == DirEntryFlag::Current) return {};
  const std::string_view name = LastComponent(path_);
  return name == "/" ? String() : String(name);
}

String DirEntry::GetBase(char separator) const {
  const String name = GetName();
  const std::size_t dot = name.rfind(separator);
  return dot == String::npos || dot == 0 ? name : name.substr(0, dot);
}

String DirEntry::GetExtension(char separator) const {
  const String name = GetName();
  const std::size_t dot = name.rfind(separator);
  return dot == String::npos || dot == 0 ? String() : name.substr(dot + 1);
}

void DirEntry::SetExtension(std::string_view extension, char separator) {
  if (flag_ != DirEntryFlag::Normal) return;
  const String base = GetBase(separator);
  if (base.empty()) return;
  const std::string_view name = LastComponent(path_);
  const std::size_t start = static_cast<std::size_t>(name.data() - path_.data());
  path_.replace(start, path_.size() - start, base);
  if (!extension.empty()) (path_ += separator) += extension;
}

DirEntry DirEntry::GetPath() const {
  if (flag_ != DirEntryFlag::Normal) return DirEntry(flag_ == DirEntryFlag::Current ? "." : "");
  std::string_view path = path_;
  while (path.size() > 1 && path.back() == kDelimiter) path.remove_suffix(1);
  const std::size_t slash = path.rfind(kDelimiter);
  if (slash == std::string_view::npos) return DirEntry();
  return DirEntry(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

DirEntry DirEntry::operator+(const DirEntry& other) const {
  if (flag_ == DirEntryFlag::Invalid || other.flag_ == DirEntryFlag::Invalid)
    return DirEntry(DirEntryFlag::Invalid);
  if (other.flag_ != DirEntryFlag::Normal) return *this;
  if (other.IsAbs() || flag_ != DirEntryFlag::Normal) return other;
  String joined = path_;
  if (joined.back() != kDelimiter) joined += kDelimiter;
  return DirEntry(joined + other.path_);
}

bool DirEntry::IsValid() const {
  if (flag_ == DirEntryFlag::Current) return true;
  if (flag_ != DirEntryFlag::Normal || path_.size() >= PATH_MAX) return false;
  std::size_t start = 0;
  while (start < path_.size()) {
    std::size_t end = path_.find(kDelimiter, start);
    if (end == String::npos) end = path_.size();
    if (end - start > NAME_MAX) return false;
    start = end + 1;
  }
  return true;
}

bool DirEntry::Exists() const {
  struct stat status {};
  return flag_ != DirEntryFlag::None && flag_ != DirEntryFlag::Invalid &&
         sys::Stat(GetFull().c_str(), status) == 0;
}

IoError DirEntry::Kill() const {
  if (!IsValid() || flag_ != DirEntryFlag::Normal) return IoError::InvalidName;
  return sys::Unlink(path_.c_str()) == 0 ? IoError::None : LastError();
}

IoError DirEntry::MoveTo(const DirEntry& target) const {
  if (!IsValid() || !target.IsValid() || flag_ != DirEntryFlag::Normal ||
      target.flag_ != DirEntryFlag::Normal)
    return IoError::InvalidName;
  const char* from = path_.c_str();
  const char* to = target.path_.c_str();
  if (sys::RenameNoReplace(from, to) == 0) return IoError::None;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return LastError();
  // The file system cannot rename without replacing; a hard link refuses an existing name too.
  if (sys::Link(from, to) == 0) {
    if (sys::Unlink(from) == 0) return IoError::None;
    const IoError error = LastError();
    sys::Unlink(to);
    return error;
  }
  if (errno != EPERM && errno != ENOTSUP) return LastError();
  struct stat status {};
  if (sys::Stat(to, status) == 0) return IoError::AlreadyExists;
  return sys::Rename(from, to) == 0 ? IoError::None : LastError();
}

IoError DirEntry::LinkTo(const DirEntry& target) const {
  if (!IsValid() || !target.IsValid() || flag_ != DirEntryFlag::Normal ||
      target.flag_ != DirEntryFlag::Normal)
    return IoError::InvalidName;
  return sys::Link(path_.c_str(), target.path_.c_str()) == 0 ? IoError::None : LastError();
}

IoError DirEntry::CopyTo(const DirEntry& target) const {
  if (!IsValid() || !target.IsValid() || flag_ != DirEntryFlag::Normal ||
      target.flag_ != DirEntryFlag::Normal)
    return IoError::InvalidName;
  const int source = sys::Open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (source < 0) return LastError();
  IoError error = IoError::None;
  struct stat status {};
  int copy = -1;
  if (sys::StatOfOpen(source, status) != 0) {
    error = LastError();
  } else {
    copy = sys::Open(target.path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                     status.st_mode & kPermissionBits & kNewFileMode);
    if (copy < 0) error = LastError();
  }
  std::vector<char> block(copy >= 0 ? kCopyBlock : 0);
  for (std::uint64_t offset = 0; copy >= 0 && error == IoError::None;) {
    const ssize_t got = sys::ReadAt(source, block.data(), block.size(), offset);
    if (got <= 0) {
      if (got < 0) error = LastError();
      break;
    }
    for (ssize_t put = 0; put < got && error == IoError::None;) {
      const ssize_t n = sys::WriteAt(copy, block.data() + put, static_cast<std::size_t>(got - put),
                                     offset + static_cast<std::uint64_t>(put));
      if (n <= 0) error = n < 0 && errno != EIO ? LastError() : IoError::WriteFault;
      put += n > 0 ? n : 0;
    }
    offset += static_cast<std::uint64_t>(got);
  }
  if (copy >= 0 && sys::Close(copy) != 0 && error == IoError::None) error = IoError::WriteFault;
  sys::Close(source);
  return error;
}

IoError DirEntry::TakeModeOf(const DirEntry& model) const {
  if (flag_ != DirEntryFlag::Normal || model.flag_ != DirEntryFlag::Normal)
    return IoError::InvalidName;
  struct stat status {};
  if (sys::Stat(model.path_.c_str(), status) != 0) return LastError();
  const int descriptor = sys::Open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (descriptor < 0) return LastError();
  const IoError error = sys::ChangeMode(descriptor, status.st_mode & kPermissionBits) == 0
                            ? IoError::None
                            : LastError();
  sys::Close(descriptor);
  return error;
}

DirEntry DirEntry::TempName(std::string_view extension) const {
  const DirEntry directory =
      flag_ == DirEntryFlag::Normal ? *this : DirEntry(std::string_view(TempDirectory()));
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    String name = String(kTempPrefix) + RandomLetters(kTempLetters);
    if (!extension.empty()) (name += '.') += extension;
    DirEntry candidate = directory + DirEntry(name);
    const int descriptor = sys::Open(
        candidate.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly);
    if (descriptor >= 0) {
      sys::Close(descriptor);
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  return DirEntry(DirEntryFlag::Invalid);
}

DirEntry DirEntry::TempDir() const {
  const DirEntry directory =
      flag_ == DirEntryFlag::Normal ? *this : DirEntry(std::string_view(TempDirectory()));
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    DirEntry candidate = directory + DirEntry(String(kTempPrefix) + RandomLetters(kTempLetters));
    if (sys::MakeDir(candidate.path_.c_str(), kOwnerOnlyDirectory) == 0) return candidate;
    if (errno != EEXIST) break;
  }
  return DirEntry(DirEntryFlag::Invalid);
}

IoError DirEntry::KillDir() const {
  if (!IsValid() || flag_ != DirEntryFlag::Normal) return IoError::InvalidName;
  return sys::RemoveDir(path_.c_str()) == 0 ? IoError::None : LastError();
}

bool operator==(const DirEntry& a, const DirEntry& b) {
  const bool aPath = a.flag_ == DirEntryFlag::Normal || a.flag_ == DirEntryFlag::Current;
  const bool bPath = b.flag_ == DirEntryFlag::Normal || b.flag_ == DirEntryFlag::Current;
  if (aPath && bPath) return a.GetFull() == b.GetFull();
  return a.flag_ == b.flag_;
}

}  // namespace kyr
