/*
 * Stores and fetches the values that table records refer to by block number, in three layouts:
 * DBase3, DBase4 and FoxPro. ReadHeader settles the type and block size, with which Locate turns a
 * block number into an offset and, where the layout stores one, a length; Read and ReadStored
 * fetch from there. Write overwrites a value where the new one fits and otherwise appends, moving
 * the next-free word at offset 0. Before overwriting, it stacks the old bytes in overwritten_,
 * from which CutBack and PutBack return the file to a Mark.
 */
#include "kyr/file/dbase/memo_file.h"

#include <algorithm>
#include <array>

#include "kyr/file/dbase/dbf_format.h"
#include "kyr/platform/io/dir_entry.h"

namespace kyr {

namespace {

constexpr std::uint8_t kDBase4Signature[] = {0xFF, 0xFF, 0x08};
constexpr char kDBase3End = 0x1A;
constexpr std::uint32_t kFoxProText = 1;
/// How much of a DBase3 value is read at a time while looking for its end.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kSignatureSize = std::size(kDBase4Signature);
constexpr std::size_t kValueHeaderSize = static_cast<std::size_t>(DbfMemoLayout::ValueHeaderSize);
/// Where a DBase4 or FoxPro value header keeps the value's length, in 32 bits.
constexpr std::size_t kValueLengthAt = 4;

// The next-free word and the value lengths are big-endian in FoxPro files and little-endian in the
// others: 1 becomes 00 00 00 01 or 01 00 00 00.
void PutInteger(std::uint8_t* bytes, std::uint32_t value, bool bigEndian) {
  for (int i = 0; i < 4; ++i) {
    int shift = bigEndian ? 8 * (3 - i) : 8 * i;
    bytes[i] = static_cast<std::uint8_t>(value >> shift);
  }
}

std::uint32_t Value(DbfMemoLayout layout) { return static_cast<std::uint32_t>(layout); }

}  // namespace

// Only opens the stream; the type and block size that Locate and Write depend on come from
// ReadHeader.
bool KyrDBFMemoFile::Open(const String& path, StreamModes mode) { return stream_.Open(path, mode); }

bool KyrDBFMemoFile::Close() {
  bool flushed = !stream_.IsOpen() || !stream_.IsWritable() || stream_.Flush();
  // Close stands first in the condition so that the stream is closed even when the flush has
  // failed.
  return stream_.Close() && flushed;
}

// The first free block is 1, as the header takes block 0. The block size bytes stay zero, which
// ReadHeader takes for DBase3.
bool KyrDBFMemoFile::Create(const String& path, IoError& error) {
  std::array<std::uint8_t, kHeaderSize> header{};
  PutInteger(header.data(), 1, false);
  return CreateWith(path, header, error);
}

bool KyrDBFMemoFile::CreateLike(const String& path, KyrDBFMemoFile& model, IoError& error) {
  std::array<std::uint8_t, kHeaderSize> header{};
  model.stream_.Seek(0);
  if (model.stream_.Read(header.data(), header.size()) != header.size()) {
    error = IsSuccess(model.stream_.GetError()) ? IoError::BadData : model.stream_.GetError();
    // The error has been handed over in `error`, so the model stays usable for its next read.
    model.stream_.ResetError();
    return false;
  }
  // The model's header, with every block after it free.
  PutInteger(header.data(), model.BlocksFor(kHeaderSize), model.type_ == DbfMemoType::FoxPro);
  return CreateWith(path, header, error);
}

bool KyrDBFMemoFile::CreateWith(const String& path,
                                const std::array<std::uint8_t, kHeaderSize>& header,
                                IoError& error) {
  QwFileStream stream;
  using enum StreamMode;
  if (!stream.Open(path, StreamModes{Read, Write, Truncate, ShareDenyWrite})) {
    error = stream.GetError();
    return false;
  }
  bool written = stream.Write(header.data(), header.size()) == header.size();
  bool closed = stream.Close();
  if (written && closed) return true;
  error = stream.GetError();
  // A file with a partial header is removed, while one that could not be opened above is left
  // alone.
  DirEntry(path).Kill();
  return false;
}

// Moves the stream to `offset` and reads `width` bytes, at most 4. A short read also gives 0, so
// callers that must tell it from a stored 0 check the stream's error. The bytes 02 00 give 512
// big-endian and 2 little-endian.
std::uint32_t KyrDBFMemoFile::ReadInteger(std::uint64_t offset, bool bigEndian, int width) {
  std::uint8_t bytes[4] = {};
  stream_.Seek(offset);
  if (stream_.Read(bytes, static_cast<std::size_t>(width)) != static_cast<std::size_t>(width))
    return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    value |= std::uint32_t{bytes[i]} << shift;
  }
  return value;
}

DbfMemoResult KyrDBFMemoFile::ReadHeader(std::uint8_t tableVersion) {
  stream_.RefreshBuffer();
  type_ = DbfMemoType::DBase3;
  blockSize_ = Value(DbfMemoLayout::DBase3BlockSize);
  if (stream_.GetSize() < kHeaderSize) return DbfMemoResult::Damaged;
  if (tableVersion == static_cast<std::uint8_t>(DbfVersion::FoxProMemo)) {
    type_ = DbfMemoType::FoxPro;
    blockSize_ = ReadInteger(Value(DbfMemoLayout::FoxProBlockSizeAt), true, 2);
    if (stream_.GetError() != IoError::None) return DbfMemoResult::IoError;
    // A block size of 0 would place every value at offset 0, over the header.
    return blockSize_ == 0 ? DbfMemoResult::Damaged : DbfMemoResult::Ok;
  }
  std::uint32_t size = ReadInteger(Value(DbfMemoLayout::DBase4BlockSizeAt), false, 2);
  if (stream_.GetError() != IoError::None) return DbfMemoResult::IoError;
  // A size of 0 or 1 keeps the DBase3 defaults set above. A size equal to the DBase3 block size
  // fits both layouts, so there the first value decides, by its signature.
  if (size > 1 && size != Value(DbfMemoLayout::DBase3BlockSize)) {
    type_ = DbfMemoType::DBase4;
    blockSize_ = size;
  } else if (size == Value(DbfMemoLayout::DBase3BlockSize)) {
    std::uint8_t signature[kSignatureSize] = {};
    stream_.Seek(Value(DbfMemoLayout::DBase3BlockSize));
    bool read = stream_.Read(signature, kSignatureSize) == kSignatureSize;
    // The probe only chooses the type. A file that ends after its header has no signature to read,
    // and that must not count as an error later.
    stream_.ResetError();
    if (read && std::equal(signature, signature + kSignatureSize, kDBase4Signature))
      type_ = DbfMemoType::DBase4;
  }
  return DbfMemoResult::Ok;
}

DbfMemoResult KyrDBFMemoFile::Read(std::uint32_t block, DbfMemoValue& value) {
  value = DbfMemoValue();
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  DbfMemoResult result = Locate(block, start, length, value.binary);
  if (result != DbfMemoResult::Ok) return result;
  if (type_ == DbfMemoType::DBase3) {
    char chunk[kChunk];
    for (;;) {
      std::size_t got = stream_.Read(chunk, sizeof chunk);
      if (stream_.GetError() != IoError::None && stream_.GetError() != IoError::EndOfData)
        return DbfMemoResult::IoError;
      std::string_view text(chunk, got);
      // DBase3 stores no length: the value runs to the first 0x1A or zero byte, or to the end of
      // the file. A 5000-byte value takes two rounds, the second finding the end at 904. The
      // explicit 2 keeps the zero byte in the search set.
      std::size_t end = text.find_first_of(std::string_view("\x1A\0", 2));
      value.bytes.append(text.substr(0, end));
      if (end != std::string_view::npos || got < sizeof chunk) break;
    }
    stream_.ResetError();
    return DbfMemoResult::Ok;
  }
  value.bytes.resize(length);
  // Locate has moved the stream while reading the length, so the position is set again.
  stream_.Seek(start + Value(DbfMemoLayout::ValueHeaderSize));
  if (stream_.Read(value.bytes.data(), length) != length) {
    value = DbfMemoValue();
    return ShortRead();
  }
  return DbfMemoResult::Ok;
}

// Gives the value header and the value together, as Copy needs them. It relies on a stored length,
// so it does not serve DBase3, for which Locate leaves the length at 0.
DbfMemoResult KyrDBFMemoFile::ReadStored(std::uint32_t block, std::string& bytes) {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool binary = false;
  DbfMemoResult result = Locate(block, start, length, binary);
  if (result != DbfMemoResult::Ok) return result;
  bytes.resize(Value(DbfMemoLayout::ValueHeaderSize) + length);
  stream_.Seek(start);
  return stream_.Read(bytes.data(), bytes.size()) == bytes.size() ? DbfMemoResult::Ok : ShortRead();
}

DbfMemoResult KyrDBFMemoFile::Locate(std::uint32_t block, std::uint64_t& start,
                                     std::uint64_t& length, bool& binary) {
  start = std::uint64_t{block} * blockSize_;
  std::uint64_t fileSize = stream_.GetSize();
  // A size that cannot be learnt is a failed read, not a damaged file.
  if (!IsSuccess(stream_.GetError())) return DbfMemoResult::IoError;
  if (block == 0 || start >= fileSize) return DbfMemoResult::Damaged;
  // For DBase3, Read goes on from this position without a seek of its own.
  stream_.Seek(start);
  if (type_ == DbfMemoType::DBase3) return DbfMemoResult::Ok;
  std::uint8_t head[kValueHeaderSize] = {};
  if (stream_.Read(head, sizeof head) != sizeof head) return ShortRead();
  if (type_ == DbfMemoType::DBase4) {
    if (!std::equal(head, head + kSignatureSize, kDBase4Signature)) return DbfMemoResult::Damaged;
    std::uint32_t stored = ReadInteger(start + kValueLengthAt, false, 4);
    if (!IsSuccess(stream_.GetError())) return DbfMemoResult::IoError;
    // The DBase4 length counts the value header too; a smaller one would wrap round in the
    // subtraction below.
    if (stored < Value(DbfMemoLayout::ValueHeaderSize)) return DbfMemoResult::Damaged;
    length = stored - Value(DbfMemoLayout::ValueHeaderSize);
    // DBase4 has no kind word, so size alone marks a value as binary; FoxPro below has one, and
    // size counts besides.
    binary = length >= Value(DbfMemoLayout::LargeValue);
  } else {
    if (head[0] != 0 || head[1] != 0 || head[2] != 0) return DbfMemoResult::Damaged;
    length = ReadInteger(start + kValueLengthAt, true, 4);
    if (!IsSuccess(stream_.GetError())) return DbfMemoResult::IoError;
    binary = head[3] == 0 || length >= Value(DbfMemoLayout::LargeValue);
  }
  // Checked before callers size their buffers by `length`, so a damaged length cannot ask for
  // gigabytes. The sum is in 64 bits and cannot wrap.
  if (start + Value(DbfMemoLayout::ValueHeaderSize) + length > fileSize)
    return DbfMemoResult::Damaged;
  return DbfMemoResult::Ok;
}

DbfMemoResult KyrDBFMemoFile::ShortRead() {
  // A failed read keeps its error on the stream for the caller to report; an end of data only
  // means that the file is shorter than its value says.
  if (!IsSuccess(stream_.GetError())) return DbfMemoResult::IoError;
  stream_.ResetError();
  return DbfMemoResult::Damaged;
}

// A nested mark keeps the stacked bytes and notes how many there are, so that CutBack undoes only
// what came after it. A mark that is not nested drops them, and earlier marks with them.
bool KyrDBFMemoFile::GetMark(Mark& mark, bool nested) {
  if (!nested) overwritten_.clear();
  mark = Mark();
  mark.overwritten = overwritten_.size();
  mark.size = stream_.GetSize();
  if (!IsSuccess(stream_.GetError())) return false;
  stream_.Seek(0);
  return stream_.Read(mark.nextFree, sizeof mark.nextFree) == sizeof mark.nextFree;
}

bool KyrDBFMemoFile::CutBack(const Mark& mark) {
  // The failed write may have left bytes in the buffer; they must not reach the file.
  stream_.ResetError();
  const bool done = Restore(mark);
  stream_.ResetError();
  return done;
}

bool KyrDBFMemoFile::Restore(const Mark& mark) {
  // The record that goes back still names the blocks that a value written in place took over.
  while (overwritten_.size() > mark.overwritten) {
    const auto& [offset, bytes] = overwritten_.back();
    stream_.Seek(offset);
    stream_.Write(bytes.data(), bytes.size());
    overwritten_.pop_back();
  }
  stream_.Seek(0);
  stream_.Write(mark.nextFree, sizeof mark.nextFree);
  // Cutting the file to its old size removes the values appended since the mark.
  return stream_.SetStreamSize(mark.size) && stream_.Flush();
}

// Takes overwritten bytes from outside, oldest first, in place of the stack; the count of 0 makes
// Restore put all of them back.
bool KyrDBFMemoFile::PutBack(const Mark& mark,
                             std::vector<std::pair<std::uint64_t, std::string>> overwritten) {
  overwritten_ = std::move(overwritten);
  Mark all = mark;
  all.overwritten = 0;
  return Restore(all);
}

// An end byte inside a DBase3 value would cut it short when read: "ab", a zero byte and "cd" would
// come back as "ab". The other types store a length and take any bytes.
bool KyrDBFMemoFile::CanStore(const DbfMemoValue& value) const {
  return type_ != DbfMemoType::DBase3 ||
         value.bytes.find_first_of(std::string_view("\x1A\0", 2)) == std::string::npos;
}

// On entry `block` names the value to replace, or is 0 for a new one; on success it names where
// the value now lies. A value that moves leaves its old blocks as they were.
DbfMemoResult KyrDBFMemoFile::Write(const DbfMemoValue& value, std::uint32_t& block) {
  if (!CanStore(value)) return DbfMemoResult::Unstorable;
  std::uint64_t length = value.bytes.size();
  // For DBase3 this counts the two end bytes after the value: with 512-byte blocks, 510 bytes
  // still fit in place.
  std::uint64_t header = type_ == DbfMemoType::DBase3 ? 2 : Value(DbfMemoLayout::ValueHeaderSize);
  if (length + header > 0xFFFFFFFFu) return DbfMemoResult::Unstorable;
  // Every decision below rests on the size: one that cannot be learnt stops the write.
  const std::uint64_t size = stream_.GetSize();
  if (!IsSuccess(stream_.GetError())) return DbfMemoResult::IoError;
  bool inPlace = false;
  if (block != 0 && std::uint64_t{block} * blockSize_ < size) {
    if (type_ == DbfMemoType::DBase3) {
      inPlace = length + header <= blockSize_;
    } else {
      std::uint32_t stored = ReadInteger(std::uint64_t{block} * blockSize_ + kValueLengthAt,
                                         type_ == DbfMemoType::FoxPro, 4);
      // A length that could not be read would let the value run over the next one.
      if (!IsSuccess(stream_.GetError())) return DbfMemoResult::IoError;
      // Takes the header off the DBase4 length, so that `stored` means the same for both types.
      // With 512-byte blocks and an 8-byte header, a 100-byte value can grow to 504 bytes in
      // place.
      if (type_ == DbfMemoType::DBase4)
        stored = stored < kValueHeaderSize ? 0 : stored - kValueHeaderSize;
      inPlace = BlocksFor(length + header) <= BlocksFor(std::uint64_t{stored} + header);
    }
    stream_.ResetError();
  }
  if (!inPlace) {
    // The place comes from the file's size, not from its next-free word. With 512-byte blocks, a
    // size of 1300 gives block 3, and the file is first extended to 1536.
    std::uint64_t next = (size + blockSize_ - 1) / blockSize_;
    if (next > 0xFFFFFFFFu) return DbfMemoResult::Unstorable;
    block = static_cast<std::uint32_t>(next);
    if (!stream_.SetStreamSize(std::uint64_t{block} * blockSize_)) return DbfMemoResult::IoError;
  }
  const std::uint64_t start = std::uint64_t{block} * blockSize_;
  const std::uint64_t written = start + length + header;
  if (inPlace) {
    // The file may end inside the block, and only bytes that exist can be kept; Restore cuts off
    // the rest by size.
    const std::uint64_t end = std::min(size, written);
    std::string old(static_cast<std::size_t>(end - start), '\0');
    stream_.Seek(start);
    if (stream_.Read(old.data(), old.size()) != old.size()) return DbfMemoResult::IoError;
    // The keeper gets the old bytes before any are overwritten, and its refusal stops the write
    // with the file unchanged.
    if (keeper_ && !keeper_(start, old)) return DbfMemoResult::IoError;
    overwritten_.emplace_back(start, std::move(old));
  }
  stream_.Seek(start);
  std::uint8_t head[kValueHeaderSize] = {};
  if (type_ == DbfMemoType::DBase4) {
    std::copy(std::begin(kDBase4Signature), std::end(kDBase4Signature), head);
    PutInteger(head + kValueLengthAt, static_cast<std::uint32_t>(length + header), false);
    stream_.Write(head, sizeof head);
  } else if (type_ == DbfMemoType::FoxPro) {
    PutInteger(head, value.binary ? 0 : kFoxProText, true);
    PutInteger(head + kValueLengthAt, static_cast<std::uint32_t>(length), true);
    stream_.Write(head, sizeof head);
  }
  stream_.Write(value.bytes.data(), value.bytes.size());
  if (type_ == DbfMemoType::DBase3) {
    const char end[2] = {kDBase3End, kDBase3End};
    stream_.Write(end, sizeof end);
  }
  // A value written in place takes no new block, so the next-free word stands.
  if (!inPlace) {
    std::uint8_t next[4];
    PutInteger(next, BlocksFor(written), type_ == DbfMemoType::FoxPro);
    stream_.Seek(0);
    stream_.Write(next, sizeof next);
  }
  if (!stream_.Flush()) return DbfMemoResult::IoError;
  return DbfMemoResult::Ok;
}

// `block` names the value in `from` on entry and its copy here on return. The copy is always
// appended, so nothing is stacked for Restore.
DbfMemoResult KyrDBFMemoFile::Copy(KyrDBFMemoFile& from, std::uint32_t& block) {
  if (type_ == DbfMemoType::DBase3 || from.type_ != type_) {
    DbfMemoValue value;
    const DbfMemoResult result = from.Read(block, value);
    // 0 makes Write append instead of overwriting a block of this file that happens to have the
    // same number. An empty value is not written and leaves 0, no block.
    block = 0;
    if (result != DbfMemoResult::Ok || value.bytes.empty()) return result;
    return Write(value, block);
  }
  // The value with its header as stored, so that its kind word stays what it was.
  std::string stored;
  const DbfMemoResult result = from.ReadStored(block, stored);
  if (result != DbfMemoResult::Ok) return result;
  const std::uint64_t size = stream_.GetSize();
  if (!IsSuccess(stream_.GetError())) return DbfMemoResult::IoError;
  const std::uint64_t next = BlocksFor(size);
  const std::uint64_t end = next * blockSize_ + stored.size();
  // Both the copy's block number and the next-free number after it must fit in 32 bits.
  if (next > 0xFFFFFFFFu || BlocksFor(end) > 0xFFFFFFFFu) return DbfMemoResult::Unstorable;
  block = static_cast<std::uint32_t>(next);
  if (!stream_.SetStreamSize(std::uint64_t{block} * blockSize_)) return DbfMemoResult::IoError;
  stream_.Seek(std::uint64_t{block} * blockSize_);
  stream_.Write(stored.data(), stored.size());
  std::uint8_t free[4];
  PutInteger(free, BlocksFor(end), type_ == DbfMemoType::FoxPro);
  stream_.Seek(0);
  stream_.Write(free, sizeof free);
  // Unlike Write, this does not flush; Close does, and tells whether it succeeded.
  return IsSuccess(stream_.GetError()) ? DbfMemoResult::Ok : DbfMemoResult::IoError;
}

}  // namespace kyr
