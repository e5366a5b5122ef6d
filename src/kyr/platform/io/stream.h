#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "kyr/platform/io/io_error.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The byte order in which a stream reads and writes its integers.
enum class NumberFormatInt : std::uint16_t {
  BigEndian = 0,
  LittleEndian = 0xFFFF,
};

/// A sequence of bytes with a position, read and written through a buffer: the base of the file,
/// memory and storage streams. Integers are read and written in the stream's byte order
/// (LittleEndian unless set otherwise); a String is its length as a 32-bit integer followed by
/// its bytes. Reading on from where the buffer's bytes ended fills the whole buffer; a read
/// that jumps elsewhere brings in at most 4096 bytes, so that scattered reads copy little more
/// than they use.
///
/// Errors are sticky. A failed read, write, flush or size change sets the stream's error, and it
/// stays until ResetError(). While the stream holds an error (not a warning), reads and writes
/// transfer nothing; Seek, SetStreamSize and closing still work. A read that runs past the end
/// delivers what there is, sets the end-of-file state and the warning IoError::EndOfData, which
/// does not stop later reads. A later failure replaces a warning; otherwise the first error stays.
///
/// After SetKey with a non-empty key every byte that is written is scrambled and every byte that
/// is read is unscrambled, by a key stream that depends on the key and the byte's position. It
/// hides text from a casual look at the file; it is no encryption.
///
/// A stream is used by one thread at a time.
class QwStream {
 public:
  /// The position that Seek takes as the end of the stream.
  static constexpr std::uint64_t kSeekToEnd = std::numeric_limits<std::uint64_t>::max();

  QwStream(const QwStream&) = delete;
  QwStream& operator=(const QwStream&) = delete;
  virtual ~QwStream();

  /// The error that the stream holds, IoError::None when there is none.
  IoError GetError() const { return error_; }
  /// The errno value of the system call that failed, 0 when the error did not come from one.
  int GetSystemError() const { return systemError_; }
  /// Clears the error, the warning and the end-of-file state.
  void ResetError();
  /// Whether a read ran into the end since the last Seek.
  bool IsEof() const { return eof_; }
  /// Whether the stream may be written.
  virtual bool IsWritable() const = 0;

  void SetNumberFormatInt(NumberFormatInt format) { numberFormat_ = format; }
  NumberFormatInt GetNumberFormatInt() const { return numberFormat_; }

  /// Scrambles what is written and unscrambles what is read from now on; an empty key stops it.
  void SetKey(std::string_view key);

  /// Sets the size of the buffer; 0 makes every read and write go to the medium at once. Writes
  /// out what the buffer holds first.
  void SetBufferSize(std::size_t size);
  /// Writes out what the buffer holds and forgets what it read, so that the next read sees the
  /// medium as it is now (another opener may have changed it).
  void RefreshBuffer();
  /// Forgets what the buffer holds, writes that wait in it included: for a change that failed
  /// half-way and must not reach the medium later.
  void DiscardBuffer();

  /// Moves to `position` (kSeekToEnd: the end) and answers the new position. A position past the
  /// end is allowed; writing there fills the gap with zeros. Clears the end-of-file state.
  std::uint64_t Seek(std::uint64_t position);
  /// Moves by `offset` from the current position, stopping at 0; answers the new position.
  std::uint64_t SeekRel(std::int64_t offset);
  std::uint64_t Tell() const { return position_; }
  /// The number of bytes in the stream, including those that still wait in the buffer.
  std::uint64_t GetSize();
  /// Cuts or extends the stream to `size` bytes (new bytes are zeros). The position stays.
  bool SetStreamSize(std::uint64_t size);

  /// Reads up to `size` bytes and answers how many it read. Fewer than asked means the end was
  /// reached (EndOfData) or an error was met.
  std::size_t Read(void* data, std::size_t size);
  /// Writes `size` bytes and answers how many the stream took; fewer means an error.
  std::size_t Write(const void* data, std::size_t size);
  /// Hands what the buffer holds to the medium. False, with the error set, when the medium
  /// refused any of it or when the stream held an error already.
  bool Flush();

  /// Reads the next line without its line end. A line ends with "\n", "\r\n" or "\r"; a last
  /// line without a line end is a line too. False, with the end-of-file state set, when no byte
  /// was left, or when an error stopped the read.
  bool ReadLine(String& line);
  /// Writes the text followed by "\n".
  bool WriteLine(std::string_view line);

  QwStream& operator>>(std::uint8_t& value);
  QwStream& operator>>(char& value);
  QwStream& operator>>(std::uint16_t& value);
  QwStream& operator>>(std::uint32_t& value);
  /// Reads a String. A length beyond what is left in the stream sets IoError::BadData and gives
  /// an empty text, without allocating for it.
  QwStream& operator>>(String& value);

  QwStream& operator<<(std::uint8_t value);
  QwStream& operator<<(char value);
  QwStream& operator<<(std::uint16_t value);
  QwStream& operator<<(std::uint32_t value);
  /// Writes a String: its length, then its bytes.
  QwStream& operator<<(const String& value);
  /// Writes the characters of a zero-terminated text, without length and without the zero.
  QwStream& operator<<(const char* text);

 protected:
  explicit QwStream(std::size_t bufferSize);

  // The medium below the buffer. Each reports a failure through SetError and answers what it
  // did; none of them sees the buffer or the key.

  /// Reads up to `size` bytes at `offset`; fewer only at the end or on an error.
  virtual std::size_t ReadMedium(void* data, std::size_t size, std::uint64_t offset) = 0;
  /// Writes `size` bytes at `offset`; fewer only on an error.
  virtual std::size_t WriteMedium(const void* data, std::size_t size, std::uint64_t offset) = 0;
  /// The size of the medium; 0 with the error set when it cannot be learnt.
  virtual std::uint64_t MediumSize() = 0;
  virtual bool ResizeMedium(std::uint64_t size) = 0;

  /// Records an error: a failure replaces a warning, otherwise the first error stays.
  void SetError(IoError error, int systemError = 0);
  /// Records the failure of a system call from its errno value.
  void SetSystemError(int systemError);
  /// Whether the stream holds an error that stops reads and writes.
  bool HasFailed() const { return !IsSuccess(error_); }
  /// Writes out what the buffer holds, unless the stream has failed, and empties the buffer, for
  /// a stream whose medium goes. Answers whether nothing written was lost.
  bool DropBuffer();
  /// Position 0, no error and no end-of-file state, for a stream that opens a new medium. The
  /// settings (byte order, character sets, key, buffer size) stay.
  void Restart();

 private:
  std::size_t Transfer(void* data, std::size_t size);
  std::size_t ReadBuffered(void* data, std::size_t size);
  std::size_t WriteBuffered(const void* data, std::size_t size);
  bool WriteBack();
  void Scramble(char* data, std::size_t size, std::uint64_t offset) const;
  template <class Integer>
  bool ReadInteger(Integer& value);
  template <class Integer>
  void WriteInteger(Integer value);

  std::size_t bufferSize_;
  std::vector<char> buffer_;
  std::uint64_t windowStart_ = 0;  // stream offset of buffer_[0]
  std::size_t windowLength_ = 0;   // bytes of buffer_ that hold the stream's bytes
  std::size_t dirtyBegin_ = 0;     // the part of the window that the medium lacks
  std::size_t dirtyEnd_ = 0;
  std::uint64_t position_ = 0;
  IoError error_ = IoError::None;
  int systemError_ = 0;
  bool eof_ = false;
  NumberFormatInt numberFormat_ = NumberFormatInt::LittleEndian;
  std::uint64_t keySeed_ = 0;
  bool keyed_ = false;
};

}  // namespace kyr
