#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kyr/platform/io/file_stream.h"

namespace kyr {

/// The three memo layouts that the driver reads; it creates DBase3 files.
enum class DbfMemoType : std::uint8_t { DBase3 = 0, DBase4 = 1, FoxPro = 2 };

/// The memo block layout: block 0 is the header, values start at a block boundary.
enum class DbfMemoLayout : std::uint32_t {
  DBase3BlockSize = 512,
  ValueHeaderSize = 8,     ///< the signature or kind, then the length, of DBase4 and FoxPro
  LargeValue = 65527,      ///< from this length DBase4 values come as bytes
  DBase4BlockSizeAt = 20,  ///< little-endian 16 bits
  FoxProBlockSizeAt = 6,   ///< big-endian 16 bits
};

/// What a memo operation ended with.
enum class DbfMemoResult : std::uint8_t {
  Ok,
  IoError,     ///< the stream's error says what failed
  Damaged,     ///< a header, signature or length that cannot be right
  Unstorable,  ///< a DBase3 memo cannot hold the byte 0x1A or a zero byte
};

/// One memo value: its bytes in the table's character set, or raw bytes.
struct DbfMemoValue {
  std::string bytes;
  bool binary = false;
};

/// The memo file of a dBase table: the values of its 'M' fields, each starting at a block
/// that the record names. Integers are little-endian, except in FoxPro files, where they are
/// big-endian. docs/formats/dbase.md describes the layouts.
class KyrDBFMemoFile {
 public:
  /// Opens the file; the stream's error tells why not.
  bool Open(const String& path, StreamModes mode);
  /// Creates a new DBase3 memo file (a 512-byte header naming block 1 as the next free one) and
  /// closes it. On failure nothing is left of it.
  static bool Create(const String& path, IoError& error);
  /// Creates a new memo file of the model's layout and block size, with no value in it, and
  /// closes it. On failure nothing is left of it.
  static bool CreateLike(const String& path, KyrDBFMemoFile& model, IoError& error);
  /// Flushes and closes; false when a write failed.
  bool Close();
  bool IsOpen() const { return stream_.IsOpen(); }
  QwFileStream& Stream() { return stream_; }

  /// Learns the layout and block size from the header, by the table file's version byte.
  DbfMemoResult ReadHeader(std::uint8_t tableVersion);
  DbfMemoType Type() const { return type_; }
  std::uint32_t BlockSize() const { return blockSize_; }

  /// Reads the value that begins at `block`. DBase3 texts end at 0x1A, a zero byte or the end
  /// of the file. FoxPro binary values, and DBase4 and FoxPro values of LargeValue bytes or
  /// more, come as binary.
  DbfMemoResult Read(std::uint32_t block, DbfMemoValue& value);
  /// Writes the value. `block` is its present block (0 for none) on entry, the block that holds
  /// it on return: the same one when it fits in the blocks it had, else a new one at the end.
  DbfMemoResult Write(const DbfMemoValue& value, std::uint32_t& block);
  /// Appends the value that begins at `block` of `from` as it is stored there, kind and bytes,
  /// when both files have one layout; else as Write would. `block` becomes the block of the
  /// copy here, 0 for an empty value.
  DbfMemoResult Copy(KyrDBFMemoFile& from, std::uint32_t& block);
  /// Whether Write would accept the value, without writing.
  bool CanStore(const DbfMemoValue& value) const;

  /// The file's size and its next-free-block word, taken before a change.
  struct Mark {
    std::uint64_t size = 0;
    std::uint8_t nextFree[4] = {};
    std::size_t overwritten = 0;  ///< what had been overwritten in place before the mark
  };
  std::uint64_t Size() { return stream_.GetSize(); }
  /// Starts a change: from here on the file keeps what values written in place overwrite.
  /// A `nested` change lies within another one that is marked: what that one overwrote stays
  /// kept for it. False, with the stream's error set, when the size or the header cannot be
  /// read: a change must not begin then, since it could not be cut back.
  bool GetMark(Mark& mark, bool nested = false);
  /// Puts the file back as the mark found it, after a change that failed: values written in
  /// place since get their old bytes back, and what was appended goes.
  bool CutBack(const Mark& mark);
  /// Puts the file back as a journal kept it: the `overwritten` bytes go back, last first, then
  /// the mark's next-free word, and the file is cut to the mark's size. False, with the
  /// stream's error set, when that fails.
  bool PutBack(const Mark& mark, std::vector<std::pair<std::uint64_t, std::string>> overwritten);
  /// What a value written in place overwrites: the keeper is given the offset and the old bytes
  /// before they are overwritten, and a false answer stops the write (IoError, with this
  /// stream's error unset). None to keep nothing.
  using Keeper = std::function<bool(std::uint64_t offset, std::string_view old)>;
  void SetKeeper(Keeper keeper) { keeper_ = std::move(keeper); }

 private:
  std::uint32_t ReadInteger(std::uint64_t offset, bool bigEndian, int width);
  static constexpr std::size_t kHeaderSize = 512;
  static bool CreateWith(const String& path, const std::array<std::uint8_t, kHeaderSize>& header,
                         IoError& error);
  /// Where the value at `block` lies: its start, and the length after its header (DBase4,
  /// FoxPro), checked against the file's size. The stream stands at the start after a DBase3
  /// value.
  DbfMemoResult Locate(std::uint32_t block, std::uint64_t& start, std::uint64_t& length,
                       bool& binary);
  /// The value at `block` with its header, as stored; DBase4 and FoxPro only.
  DbfMemoResult ReadStored(std::uint32_t block, std::string& bytes);
  DbfMemoResult ShortRead();
  /// Writes back what was overwritten since the mark, and the mark's next-free word and size.
  bool Restore(const Mark& mark);
  std::uint32_t BlocksFor(std::uint64_t bytes) const {
    return static_cast<std::uint32_t>((bytes + blockSize_ - 1) / blockSize_);
  }

  QwFileStream stream_;
  Keeper keeper_;
  /// The old bytes of what Write overwrote in place since GetMark, by offset.
  std::vector<std::pair<std::uint64_t, std::string>> overwritten_;
  DbfMemoType type_ = DbfMemoType::DBase3;
  std::uint32_t blockSize_ = static_cast<std::uint32_t>(DbfMemoLayout::DBase3BlockSize);
};

}  // namespace kyr
