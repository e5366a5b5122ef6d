#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kyr/platform/io/io_error.h"
#include "kyr/platform/io/stream.h"
#include "kyr/platform/storage/compound_node.h"

namespace kyr {

/// The tree of a compound file as it was read, and what it takes to read the bytes of its
/// streams from the file.
struct CompoundImage {
  unsigned sectorShift = 0;
  std::shared_ptr<CompoundNode> root;
  StoredChain miniStream;  // the file's sectors that hold the mini stream
  std::uint64_t miniStreamSize = 0;
};

/// Reads the header, the allocation tables and the directory of the compound file in `file`
/// (versions 3 and 4). Every number is checked against the file before it is used: a chain that
/// loops, leaves the file, is shared by two owners or ends before its stream does, a tree that
/// loops or holds one name twice, and any field out of its range make the answer BadData, as
/// does a file that is no compound file at all. A failed read answers the file's error. `image`
/// changes only on success.
IoError ReadCompoundImage(QwStream& file, CompoundImage& image);

/// Reads `size` bytes from `offset` of a stream as `image` stores it. The range must lie inside
/// the stream.
IoError ReadStoredBytes(QwStream& file, const CompoundImage& image, const CompoundNode& stream,
                        std::uint64_t offset, char* data, std::size_t size);

}  // namespace kyr
