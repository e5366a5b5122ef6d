#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kyr/platform/io/stream.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

class CompoundFile;
struct CompoundNode;

/// A stream of a compound file, opened by QwStorage::OpenVovStream: a QwStream with the stream
/// operators, buffering (4096 bytes unless set otherwise) and scrambling of every other stream.
/// What it writes becomes part of the root's transaction when the buffer is written out (Flush,
/// or the root's Commit, which collects the buffers of all open streams). A stream can grow to
/// 4 GiB less one byte; beyond that writes fail with DiskFull. A stream whose element was
/// removed reads and writes nothing and reports NotFound.
class QwStorageStream : public QwRefBase, public QwStream {
 public:
  ~QwStorageStream() override;

  bool IsWritable() const override;
  /// The element name.
  String GetName() const;

 protected:
  std::size_t ReadMedium(void* data, std::size_t size, std::uint64_t offset) override;
  std::size_t WriteMedium(const void* data, std::size_t size, std::uint64_t offset) override;
  std::uint64_t MediumSize() override;
  bool ResizeMedium(std::uint64_t size) override;

 private:
  friend class QwStorage;
  friend class CompoundFile;
  QwStorageStream(std::shared_ptr<CompoundFile> file, String name, bool writable);
  void Attach(std::shared_ptr<CompoundNode> node);
  void Fail(IoError error);
  /// Writes what the buffer holds to the tree and empties the buffer; false when some of it
  /// could not be written.
  bool HandOver() { return DropBuffer(); }
  bool Usable();

  std::shared_ptr<CompoundFile> file_;
  std::shared_ptr<CompoundNode> node_;
  String name_;
  bool writable_ = false;
};

}  // namespace kyr
