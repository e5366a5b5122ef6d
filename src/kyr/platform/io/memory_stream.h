#pragma once

#include <cstddef>
#include <string_view>

#include "kyr/platform/io/stream.h"

namespace kyr {

/// A stream over bytes in memory that grows as it is written. It has no buffer of its own.
class QwMemoryStream : public QwStream {
 public:
  QwMemoryStream() : QwStream(0) {}
  /// An empty stream with room for `capacity` bytes.
  explicit QwMemoryStream(std::size_t capacity);
  /// A stream over a copy of `bytes`, positioned at 0.
  explicit QwMemoryStream(std::string_view bytes);

  bool IsWritable() const override { return true; }
  /// The bytes the stream holds (scrambled when a key was set while they were written). Valid
  /// until the next write.
  std::string_view GetData();

 protected:
  std::size_t ReadMedium(void* data, std::size_t size, std::uint64_t offset) override;
  std::size_t WriteMedium(const void* data, std::size_t size, std::uint64_t offset) override;
  std::uint64_t MediumSize() override { return bytes_.size(); }
  bool ResizeMedium(std::uint64_t size) override;

 private:
  String bytes_;
};

}  // namespace kyr
