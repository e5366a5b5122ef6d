#include "kyr/platform/io/stream.h"

#include <algorithm>
#include <cstring>

namespace kyr {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr std::size_t kLineChunk = 256;
/// The most that a read away from the window brings into the buffer.
constexpr std::size_t kScatteredWindow = 4096;

// FNV-1a, to turn a key of any length into the seed of the key stream.
std::uint64_t KeySeed(std::string_view key) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3u;
  }
  return hash;
}

// Eight bytes of key stream for the bytes at 8 × block and on (SplitMix64 output).
std::uint64_t KeyBlock(std::uint64_t seed, std::uint64_t block) {
  std::uint64_t z = seed + (block + 1) * 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

QwStream::QwStream(std::size_t bufferSize) : bufferSize_(bufferSize) {}

QwStream::~QwStream() = default;

void QwStream::ResetError() {
  error_ = IoError::None;
  systemError_ = 0;
  eof_ = false;
}

void QwStream::SetError(IoError error, int systemError) {
  if (error == IoError::None) return;
  if (error_ == IoError::None || (IsSuccess(error_) && !IsSuccess(error))) {
    error_ = error;
    systemError_ = systemError;
  }
}

void QwStream::SetSystemError(int systemError) {
  SetError(IoErrorFromErrno(systemError), systemError);
}

void QwStream::SetKey(std::string_view key) {
  keyed_ = !key.empty();
  keySeed_ = KeySeed(key);
}

void QwStream::Scramble(char* data, std::size_t size, std::uint64_t offset) const {
  for (std::size_t i = 0; i < size;) {
    const std::uint64_t at = offset + i;
    std::uint64_t block = KeyBlock(keySeed_, at / 8) >> (at % 8 * 8);
    for (std::size_t byte = at % 8; byte < 8 && i < size; ++byte, ++i, block >>= 8)
      data[i] = static_cast<char>(data[i] ^ static_cast<char>(block & 0xFF));
  }
}

void QwStream::SetBufferSize(std::size_t size) {
  if (!HasFailed()) WriteBack();
  windowLength_ = 0;
  dirtyBegin_ = dirtyEnd_ = 0;
  bufferSize_ = size;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void QwStream::RefreshBuffer() {
  if (!HasFailed()) WriteBack();
  // Pending bytes of a failed stream stay until it is reset; only read bytes are forgotten.
  if (dirtyEnd_ == dirtyBegin_) windowLength_ = 0;
}

void QwStream::DiscardBuffer() {
  windowLength_ = 0;
  dirtyBegin_ = dirtyEnd_ = 0;
}

bool QwStream::DropBuffer() {
  const bool pending = dirtyEnd_ > dirtyBegin_;
  const bool written = !HasFailed() && WriteBack();
  windowLength_ = 0;
  dirtyBegin_ = dirtyEnd_ = 0;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return written || !pending;
}

void QwStream::Restart() {
  windowStart_ = 0;
  windowLength_ = 0;
  dirtyBegin_ = dirtyEnd_ = 0;
  position_ = 0;
  ResetError();
}

std::uint64_t QwStream::Seek(std::uint64_t position) {
  position_ = position == kSeekToEnd ? GetSize() : position;
  eof_ = false;
  return position_;
}

std::uint64_t QwStream::SeekRel(std::int64_t offset) {
  if (offset < 0) {
    const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
    return Seek(back > position_ ? 0 : position_ - back);
  }
  const auto forward = static_cast<std::uint64_t>(offset);
  return Seek(forward > kSeekToEnd - 1 - position_ ? kSeekToEnd - 1 : position_ + forward);
}

std::uint64_t QwStream::GetSize() {
  const std::uint64_t medium = MediumSize();
  return windowLength_ ? std::max(medium, windowStart_ + windowLength_) : medium;
}

bool QwStream::SetStreamSize(std::uint64_t size) {
  if (!HasFailed() && !WriteBack()) return false;
  if (windowStart_ + windowLength_ > size) {
    windowLength_ = windowStart_ >= size ? 0 : static_cast<std::size_t>(size - windowStart_);
    dirtyEnd_ = std::min(dirtyEnd_, windowLength_);
    dirtyBegin_ = std::min(dirtyBegin_, dirtyEnd_);
  }
  return ResizeMedium(size);
}

std::size_t QwStream::Transfer(void* data, std::size_t size) {
  if (size == 0 || HasFailed()) return 0;
  const std::uint64_t start = position_;
  std::size_t done = 0;
  if (bufferSize_ == 0) {
    done = ReadMedium(data, size, position_);
    position_ += done;
  } else {
    done = ReadBuffered(data, size);
  }
  if (keyed_) Scramble(static_cast<char*>(data), done, start);
  if (done < size && !HasFailed()) eof_ = true;
  return done;
}

std::size_t QwStream::Read(void* data, std::size_t size) {
  // A read that the window holds whole, the usual one of a walk through records, is one copy.
  if (!keyed_ && error_ == IoError::None && position_ >= windowStart_ &&
      position_ - windowStart_ + size <= windowLength_ && size != 0) {
    std::memcpy(data, buffer_.data() + (position_ - windowStart_), size);
    position_ += size;
    return size;
  }
  const std::size_t done = Transfer(data, size);
  if (done < size && !HasFailed()) SetError(IoError::EndOfData);
  return done;
}

std::size_t QwStream::ReadBuffered(void* data, std::size_t size) {
  char* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    if (position_ >= windowStart_ && position_ - windowStart_ < windowLength_) {
      const auto offset = static_cast<std::size_t>(position_ - windowStart_);
      const std::size_t n = std::min(size - done, windowLength_ - offset);
      std::memcpy(out + done, buffer_.data() + offset, n);
      done += n;
      position_ += n;
      continue;
    }
    if (!WriteBack()) break;
    const std::size_t rest = size - done;
    if (rest >= bufferSize_) {
      // The window may hold bytes of the range, but they are on the medium now.
      const std::size_t n = ReadMedium(out + done, rest, position_);
      done += n;
      position_ += n;
      break;
    }
    // A read that jumps away from the window is likely one of many scattered ones (rows in
    // the order of a sort or an index, or read backwards): filling the whole buffer for each
    // would copy far more than is read. A jump close to the window (a walk through ascending
    // records, a step back, a line read again) brings a little more, a far one only what it
    // asks. The full window comes once reading goes on where the last one ended.
    const std::uint64_t windowEnd = windowStart_ + windowLength_;
    const bool goesOn = position_ == windowEnd;
    const bool near = position_ > windowEnd ? position_ - windowEnd < kScatteredWindow
                                            : windowStart_ - position_ <= kScatteredWindow;
    const std::size_t fill = goesOn ? bufferSize_
                             : near ? std::min(bufferSize_, kScatteredWindow)
                                    : rest;
    buffer_.resize(bufferSize_);
    windowStart_ = position_;
    windowLength_ = ReadMedium(buffer_.data(), fill, position_);
    const std::size_t n = std::min(rest, windowLength_);
    std::memcpy(out + done, buffer_.data(), n);
    done += n;
    position_ += n;
    if (windowLength_ < fill) break;  // the end of the medium, or an error
  }
  return done;
}

std::size_t QwStream::Write(const void* data, std::size_t size) {
  if (size == 0 || HasFailed()) return 0;
  if (!IsWritable()) {
    SetError(IoError::AccessDenied);
    return 0;
  }
  if (bufferSize_ != 0) return WriteBuffered(data, size);
  std::size_t done = 0;
  if (keyed_) {
    String scrambled(static_cast<const char*>(data), size);
    Scramble(scrambled.data(), size, position_);
    done = WriteMedium(scrambled.data(), size, position_);
  } else {
    done = WriteMedium(data, size, position_);
  }
  position_ += done;
  if (done < size) SetError(IoError::WriteFault);
  return done;
}

std::size_t QwStream::WriteBuffered(const void* data, std::size_t size) {
  const char* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t rest = size - done;
    const bool inWindow = !buffer_.empty() && position_ >= windowStart_ &&
                          position_ - windowStart_ <= windowLength_ &&
                          position_ - windowStart_ < bufferSize_;
    if (inWindow) {
      const auto offset = static_cast<std::size_t>(position_ - windowStart_);
      const std::size_t n = std::min(rest, bufferSize_ - offset);
      const bool dirty = dirtyEnd_ > dirtyBegin_;
      // The part to write out stays one range: a write apart from it writes it out first.
      if (dirty && (offset > dirtyEnd_ || offset + n < dirtyBegin_) && !WriteBack()) break;
      std::memcpy(buffer_.data() + offset, in + done, n);
      if (keyed_) Scramble(buffer_.data() + offset, n, position_);
      if (dirtyEnd_ > dirtyBegin_) {
        dirtyBegin_ = std::min(dirtyBegin_, offset);
        dirtyEnd_ = std::max(dirtyEnd_, offset + n);
      } else {
        dirtyBegin_ = offset;
        dirtyEnd_ = offset + n;
      }
      windowLength_ = std::max(windowLength_, offset + n);
      done += n;
      position_ += n;
      continue;
    }
    if (!WriteBack()) break;
    if (rest >= bufferSize_) {
      // Bytes that the window holds of this range would be stale after it.
      if (position_ < windowStart_ + windowLength_ && windowStart_ < position_ + rest)
        windowLength_ = 0;
      String scrambled;
      const char* bytes = in + done;
      if (keyed_) {
        scrambled.assign(bytes, rest);
        Scramble(scrambled.data(), rest, position_);
        bytes = scrambled.data();
      }
      const std::size_t n = WriteMedium(bytes, rest, position_);
      done += n;
      position_ += n;
      if (n < rest) SetError(IoError::WriteFault);
      break;
    }
    buffer_.resize(bufferSize_);
    windowStart_ = position_;
    windowLength_ = 0;
  }
  return done;
}

bool QwStream::WriteBack() {
  if (dirtyEnd_ <= dirtyBegin_) return true;
  const std::size_t length = dirtyEnd_ - dirtyBegin_;
  const std::size_t written =
      WriteMedium(buffer_.data() + dirtyBegin_, length, windowStart_ + dirtyBegin_);
  dirtyBegin_ = dirtyEnd_ = 0;
  if (written == length) return true;
  // What part reached the medium is unknown, so the window can no longer be trusted.
  windowLength_ = 0;
  SetError(IoError::WriteFault);
  return false;
}

bool QwStream::Flush() { return !HasFailed() && WriteBack(); }

bool QwStream::ReadLine(String& line) {
  line.clear();
  bool any = false;
  char chunk[kLineChunk];
  const auto isLineEnd = [](char c) { return c == kLineFeed || c == kCarriageReturn; };
  for (;;) {
    // Within the window the line is taken from the buffer itself; beyond it the chunks below
    // fill the window again.
    if (!keyed_ && !HasFailed() && position_ >= windowStart_ &&
        position_ - windowStart_ < windowLength_) {
      const char* begin = buffer_.data() + (position_ - windowStart_);
      const char* stop = buffer_.data() + windowLength_;
      const char* end = std::find_if(begin, stop, isLineEnd);
      line.append(begin, end);
      any = true;
      position_ += static_cast<std::size_t>(end - begin);
      if (end == stop) continue;
      ++position_;
      if (*end == kCarriageReturn) {
        const std::uint64_t after = position_;
        char next = 0;
        if (end + 1 < stop)
          next = end[1];
        else if (Transfer(&next, 1) != 1)
          next = 0;
        position_ = after + (next == kLineFeed ? 1 : 0);
      }
      eof_ = false;
      return !HasFailed();
    }
    const std::uint64_t start = position_;
    const std::size_t n = Transfer(chunk, sizeof chunk);
    char* end = std::find_if(chunk, chunk + n, isLineEnd);
    line.append(chunk, static_cast<std::size_t>(end - chunk));
    any = any || n > 0;
    if (end != chunk + n) {
      std::size_t consumed = static_cast<std::size_t>(end - chunk) + 1;
      if (*end == kCarriageReturn) {
        char next = 0;
        if (consumed < n) {
          next = chunk[consumed];
        } else {
          position_ = start + consumed;
          if (Transfer(&next, 1) != 1) next = 0;
        }
        if (next == kLineFeed) ++consumed;
      }
      position_ = start + consumed;
      eof_ = false;
      return !HasFailed();
    }
    if (n < sizeof chunk) break;
  }
  if (HasFailed()) return false;
  // A last line without a line end is a line; the end shows on the next read.
  eof_ = !any;
  return any;
}

bool QwStream::WriteLine(std::string_view line) {
  return Write(line.data(), line.size()) == line.size() && Write(&kLineFeed, 1) == 1;
}

template <class Integer>
bool QwStream::ReadInteger(Integer& value) {
  unsigned char bytes[sizeof(Integer)];
  value = 0;
  if (Read(bytes, sizeof bytes) != sizeof bytes) return false;
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    const std::size_t index =
        numberFormat_ == NumberFormatInt::LittleEndian ? sizeof bytes - 1 - i : i;
    value = static_cast<Integer>((value << 8) | bytes[index]);
  }
  return true;
}

template <class Integer>
void QwStream::WriteInteger(Integer value) {
  unsigned char bytes[sizeof(Integer)];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    const std::size_t index =
        numberFormat_ == NumberFormatInt::LittleEndian ? i : sizeof bytes - 1 - i;
    bytes[index] = static_cast<unsigned char>(value >> (8 * i));
  }
  Write(bytes, sizeof bytes);
}

QwStream& QwStream::operator>>(std::uint8_t& value) {
  ReadInteger(value);
  return *this;
}

QwStream& QwStream::operator>>(char& value) {
  if (Read(&value, 1) != 1) value = 0;
  return *this;
}

QwStream& QwStream::operator>>(std::uint16_t& value) {
  ReadInteger(value);
  return *this;
}

QwStream& QwStream::operator>>(std::uint32_t& value) {
  ReadInteger(value);
  return *this;
}

QwStream& QwStream::operator>>(String& value) {
  value.clear();
  std::uint32_t length = 0;
  if (!ReadInteger(length)) return *this;
  const std::uint64_t size = GetSize();
  if (length > (size > position_ ? size - position_ : 0)) {
    SetError(IoError::BadData);
    return *this;
  }
  value.resize(length);
  value.resize(Read(value.data(), length));
  return *this;
}

QwStream& QwStream::operator<<(std::uint8_t value) {
  WriteInteger(value);
  return *this;
}

QwStream& QwStream::operator<<(char value) {
  Write(&value, 1);
  return *this;
}

QwStream& QwStream::operator<<(std::uint16_t value) {
  WriteInteger(value);
  return *this;
}

QwStream& QwStream::operator<<(std::uint32_t value) {
  WriteInteger(value);
  return *this;
}

QwStream& QwStream::operator<<(const String& value) {
  if (value.size() > UINT32_MAX) {
    SetError(IoError::InvalidParameter);
    return *this;
  }
  WriteInteger(static_cast<std::uint32_t>(value.size()));
  Write(value.data(), value.size());
  return *this;
}

QwStream& QwStream::operator<<(const char* text) {
  if (text) Write(text, std::strlen(text));
  return *this;
}

}  // namespace kyr
