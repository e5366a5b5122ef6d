/*
 * Backs the buffered QwStream with the content of one node in the compound file's tree, in place
 * of a file on disk. Each access first asks Usable whether the file still holds the node. Changes
 * need write access, work on content held in memory and report Changed, so they join the root's
 * transaction.
 */
#include "kyr/platform/storage/storage_stream.h"

#include <cstring>
#include <new>

#include "kyr/platform/storage/compound_file.h"
#include "kyr/platform/storage/compound_format.h"

namespace kyr {
namespace {

constexpr std::size_t kDefaultBufferSize = 4096;

}  // namespace

QwStorageStream::QwStorageStream(std::shared_ptr<CompoundFile> file, String name, bool writable)
    : QwStream(kDefaultBufferSize),
      file_(std::move(file)),
      name_(std::move(name)),
      writable_(writable) {
  if (file_) file_->Register(*this);
}

// Only here can the buffer still be written through this class's WriteMedium; in the base
// destructor the override is out of reach.
QwStorageStream::~QwStorageStream() {
  // What the buffer holds goes into the tree while the file is still there.
  DropBuffer();
  if (file_) file_->Unregister(*this);
}

void QwStorageStream::Attach(std::shared_ptr<CompoundNode> node) { node_ = std::move(node); }

void QwStorageStream::Fail(IoError error) { SetError(error); }

bool QwStorageStream::IsWritable() const { return writable_ && node_; }

String QwStorageStream::GetName() const { return node_ ? node_->name.GetText() : name_; }

bool QwStorageStream::Usable() {
  if (node_ && file_->Holds(*node_)) return true;
  SetError(node_ ? IoError::NotFound : IoError::NotOpen);
  return false;
}

std::size_t QwStorageStream::ReadMedium(void* data, std::size_t size, std::uint64_t offset) {
  // The offset test also keeps the subtraction below from wrapping; with a node size of 100,
  // reading 4096 bytes at 90 yields 10.
  if (!Usable() || offset >= node_->size) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, node_->size - offset));
  if (const IoError error = file_->ReadBytes(*node_, offset, static_cast<char*>(data), count);
      error != IoError::None) {
    SetError(error);
    return 0;
  }
  return count;
}

std::size_t QwStorageStream::WriteMedium(const void* data, std::size_t size, std::uint64_t offset) {
  if (!Usable()) return 0;
  if (!writable_) {
    SetError(IoError::AccessDenied);
    return 0;
  }
  // Subtracting the offset from the limit, instead of adding offset and size, avoids an overflow.
  if (offset > compound::kLargestStreamSize || size > compound::kLargestStreamSize - offset) {
    SetError(IoError::DiskFull);
    return 0;
  }
  if (const IoError error = file_->Own(*node_); error != IoError::None) {
    SetError(error);
    return 0;
  }
  String& bytes = *node_->bytes;
  try {
    // Grows only: with 10 bytes present, 5 written at 20 give a length of 25, while 5 at 0 leave
    // it at 10.
    if (bytes.size() < offset + size) bytes.resize(static_cast<std::size_t>(offset + size));
  } catch (const std::bad_alloc&) {
    SetError(IoError::OutOfMemory);
    return 0;
  }
  std::memcpy(bytes.data() + offset, data, size);
  node_->size = bytes.size();
  file_->Changed();
  return size;
}

std::uint64_t QwStorageStream::MediumSize() { return Usable() ? node_->size : 0; }

bool QwStorageStream::ResizeMedium(std::uint64_t size) {
  if (!Usable()) return false;
  if (!writable_) {
    SetError(IoError::AccessDenied);
    return false;
  }
  if (size > compound::kLargestStreamSize) {
    SetError(IoError::DiskFull);
    return false;
  }
  if (size == node_->size) return true;
  // Emptying needs none of the old content, so Own is skipped.
  if (size == 0) {
    node_->bytes = String();
    node_->stored = {};
  } else if (const IoError error = file_->Own(*node_); error != IoError::None) {
    SetError(error);
    return false;
  }
  try {
    node_->bytes->resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    SetError(IoError::OutOfMemory);
    return false;
  }
  // Set after the resize, so a failed allocation leaves the recorded size as it was.
  node_->size = size;
  file_->Changed();
  return true;
}

}  // namespace kyr
