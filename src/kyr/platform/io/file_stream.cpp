#include "kyr/platform/io/file_stream.h"

#include <cerrno>

#include "kyr/platform/io/system.h"

namespace kyr {
namespace {

constexpr std::size_t kDefaultBufferSize = 4096;
// The largest piece handed to one read or write call.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

// Each opener holds a shared lock on one byte for each access it has and each access it denies;
// an opener then looks for the bytes of others that conflict with its own. The bytes lie far
// beyond any data, so that they meet no lock on data.
enum class ShareByte : off_t {
  AccessRead = 0,
  AccessWrite = 1,
  DenyRead = 2,
  DenyWrite = 3,
};
constexpr off_t kShareBytes = 0x7FFFFFFFFFFF0000;

struct flock ShareLock(short type, ShareByte byte) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareBytes + static_cast<off_t>(byte);
  lock.l_len = 1;
  return lock;
}

// 0 when the share modes admit the opening, else the errno to report (EAGAIN for a refusal).
int AdmitOpening(int descriptor, StreamModes mode) {
  const bool writes = mode.Has(StreamMode::Write);
  const bool deniesRead = mode.Has(StreamMode::ShareDenyAll);
  const bool deniesWrite = deniesRead || mode.Has(StreamMode::ShareDenyWrite);
  // Every opener can read, so every opener takes part in the read-side bytes.
  const struct Byte {
    ShareByte held;
    bool holds;
    ShareByte conflicting;
    bool tests;
  } bytes[] = {
      {ShareByte::AccessRead, true, ShareByte::DenyRead, true},
      {ShareByte::AccessWrite, writes, ShareByte::DenyWrite, writes},
      {ShareByte::DenyRead, deniesRead, ShareByte::AccessRead, deniesRead},
      {ShareByte::DenyWrite, deniesWrite, ShareByte::AccessWrite, deniesWrite},
  };
  // Holding first and testing after means that of two racing openers at least one sees the other.
  for (const Byte& byte : bytes) {
    struct flock lock = ShareLock(F_RDLCK, byte.held);
    if (byte.holds && sys::Lock(descriptor, F_OFD_SETLK, lock) != 0) return errno;
  }
  for (const Byte& byte : bytes) {
    struct flock lock = ShareLock(F_WRLCK, byte.conflicting);
    if (!byte.tests) continue;
    if (sys::Lock(descriptor, F_OFD_GETLK, lock) != 0) return errno;
    if (lock.l_type != F_UNLCK) return EAGAIN;
  }
  return 0;
}

}  // namespace

QwFileStream::QwFileStream() : QwStream(kDefaultBufferSize) {}

QwFileStream::QwFileStream(const String& path, StreamModes mode) : QwFileStream() {
  Open(path, mode);
}

QwFileStream::~QwFileStream() { Close(); }

bool QwFileStream::Open(const String& path, StreamModes mode) {
  Close();
  Restart();
  fileName_ = path;
  mode_ = mode;
  if (path.empty() || path.find('\0') != String::npos) {
    SetError(IoError::InvalidName);
    return false;
  }
  const bool writes = mode.Has(StreamMode::Write);
  int flags = O_CLOEXEC | O_NOCTTY | (writes ? O_RDWR : O_RDONLY);
  if (writes && !mode.Has(StreamMode::NoCreate)) flags |= O_CREAT;
  const int descriptor = sys::Open(path.c_str(), flags, 0666);
  if (descriptor < 0) {
    SetSystemError(errno);
    return false;
  }
  struct stat status {};
  int error = sys::StatOfOpen(descriptor, status) != 0 ? errno : 0;
  if (!error && S_ISDIR(status.st_mode)) error = EISDIR;
  if (!error) error = AdmitOpening(descriptor, mode);
  // Emptying waits for the share modes: a refused opener must not destroy another's file.
  if (!error && writes && mode.Has(StreamMode::Truncate) && sys::Truncate(descriptor, 0) != 0)
    error = errno;
  if (error) {
    sys::Close(descriptor);
    SetError(error == EAGAIN ? IoError::Locked : IoErrorFromErrno(error), error);
    return false;
  }
  descriptor_ = descriptor;
  return true;
}

bool QwFileStream::Close() {
  if (descriptor_ < 0) return true;
  DropBuffer();
  if (sys::Close(descriptor_) != 0) {
    const int error = errno;
    SetError(error == EIO ? IoError::WriteFault : IoErrorFromErrno(error), error);
  }
  descriptor_ = -1;
  return !HasFailed();
}

bool QwFileStream::IsWritable() const { return descriptor_ >= 0 && mode_.Has(StreamMode::Write); }

std::size_t QwFileStream::ReadMedium(void* data, std::size_t size, std::uint64_t offset) {
  if (descriptor_ < 0) {
    SetError(IoError::NotOpen);
    return 0;
  }
  char* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        sys::ReadAt(descriptor_, bytes + done, std::min(size - done, kLargestCall), offset + done);
    if (n < 0) {
      SetSystemError(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t QwFileStream::WriteMedium(const void* data, std::size_t size, std::uint64_t offset) {
  if (descriptor_ < 0) {
    SetError(IoError::NotOpen);
    return 0;
  }
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        sys::WriteAt(descriptor_, bytes + done, std::min(size - done, kLargestCall), offset + done);
    if (n <= 0) {
      const int error = n < 0 ? errno : 0;
      SetError(error == EIO || error == 0 ? IoError::WriteFault : IoErrorFromErrno(error), error);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::uint64_t QwFileStream::MediumSize() {
  if (descriptor_ < 0) {
    SetError(IoError::NotOpen);
    return 0;
  }
  struct stat status {};
  if (sys::StatOfOpen(descriptor_, status) != 0) {
    SetSystemError(errno);
    return 0;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

bool QwFileStream::ResizeMedium(std::uint64_t size) {
  if (descriptor_ < 0) {
    SetError(IoError::NotOpen);
    return false;
  }
  if (!IsWritable()) {
    SetError(IoError::AccessDenied);
    return false;
  }
  if (sys::Truncate(descriptor_, size) != 0) {
    SetSystemError(errno);
    return false;
  }
  return true;
}

}  // namespace kyr
