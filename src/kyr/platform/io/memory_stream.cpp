#include "kyr/platform/io/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kyr {

QwMemoryStream::QwMemoryStream(std::size_t capacity) : QwStream(0) { bytes_.reserve(capacity); }

QwMemoryStream::QwMemoryStream(std::string_view bytes) : QwStream(0), bytes_(bytes) {}

std::string_view QwMemoryStream::GetData() {
  Flush();
  return bytes_;
}

std::size_t QwMemoryStream::ReadMedium(void* data, std::size_t size, std::uint64_t offset) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(size, bytes_.size() - offset);
  std::memcpy(data, bytes_.data() + offset, n);
  return n;
}

std::size_t QwMemoryStream::WriteMedium(const void* data, std::size_t size, std::uint64_t offset) {
  if (offset > bytes_.max_size() - size) {
    SetError(IoError::OutOfMemory);
    return 0;
  }
  const auto end = static_cast<std::size_t>(offset) + size;
  try {
    if (end > bytes_.size()) bytes_.resize(end);
  } catch (const std::bad_alloc&) {
    SetError(IoError::OutOfMemory);
    return 0;
  }
  std::memcpy(bytes_.data() + offset, data, size);
  return size;
}

bool QwMemoryStream::ResizeMedium(std::uint64_t size) {
  try {
    if (size > bytes_.max_size()) throw std::bad_alloc();
    bytes_.resize(static_cast<std::size_t>(size));
    return true;
  } catch (const std::bad_alloc&) {
    SetError(IoError::OutOfMemory);
    return false;
  }
}

}  // namespace kyr
