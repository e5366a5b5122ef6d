#pragma once

#include <cstdint>

#include "kyr/platform/base/flags.h"
#include "kyr/platform/io/stream.h"

namespace kyr {

/// How a file stream opens its file: the access wanted, what happens to a missing or existing
/// file, and what others may do with the file while it is open (the share mode). The values are
/// those that callers pass as numbers, 0x407 being read and write, the file must exist, others
/// may not write.
enum class StreamMode : std::uint16_t {
  Read = 0x0001,
  Write = 0x0002,
  NoCreate = 0x0004,  ///< the file must exist; without it a writer creates a missing file
  Truncate = 0x0008,  ///< an existing file is emptied (after the share mode admitted us)
  ShareDenyNone = 0x0100,
  ShareDenyWrite = 0x0400,  ///< others may open the file, but not for writing
  ShareDenyAll = 0x0800,    ///< others may not open the file at all
};
using StreamModes = Flags<StreamMode>;

/// A buffered stream over a file (4096 bytes of buffer unless set otherwise).
///
/// The share mode is enforced by advisory locks that hold between processes and between two
/// streams of one process alike: an opening is refused with IoError::Locked when it asks for an
/// access that an earlier opener denies, or denies an access that an earlier opener holds. Every
/// stream that opens the file takes part, whatever its share mode. Two openings that race may
/// both be refused, never both admitted. A file system that cannot lock refuses the opening.
///
/// Flushing hands the buffer to the system (it does not wait for the disk). Close answers false
/// when the stream ends with an error: a write that failed, on closing or earlier, or a close
/// that the system refused. The destructor closes too, but cannot tell.
class QwFileStream : public QwStream {
 public:
  QwFileStream();
  /// Opens at once, as Open does.
  QwFileStream(const String& path, StreamModes mode);
  ~QwFileStream() override;

  /// Closes any open file, then opens `path`. False, with the error set, when the system
  /// refuses the file or the share mode of another opener refuses the opening. A writer that
  /// finds no file creates it unless NoCreate is given; a reader never creates one.
  bool Open(const String& path, StreamModes mode);
  /// Writes out the buffer and closes the file; see the class comment. Closing a closed stream
  /// answers true. The error and the file name stay readable until the next Open.
  bool Close();
  bool IsOpen() const { return descriptor_ >= 0; }
  bool IsWritable() const override;
  /// The path that the file was opened with.
  const String& GetFileName() const { return fileName_; }

 protected:
  std::size_t ReadMedium(void* data, std::size_t size, std::uint64_t offset) override;
  std::size_t WriteMedium(const void* data, std::size_t size, std::uint64_t offset) override;
  std::uint64_t MediumSize() override;
  bool ResizeMedium(std::uint64_t size) override;

 private:
  int descriptor_ = -1;
  StreamModes mode_;
  String fileName_;
};

}  // namespace kyr
