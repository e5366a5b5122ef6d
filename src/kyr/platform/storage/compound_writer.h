#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "kyr/platform/io/io_error.h"
#include "kyr/platform/storage/compound_node.h"
#include "kyr/platform/storage/compound_reader.h"

namespace kyr {

/// Gives `size` bytes from `offset` of a stream of the tree being written.
using ContentSource = std::function<IoError(const CompoundNode& stream, std::uint64_t offset,
                                            char* data, std::size_t size)>;
/// Takes the next bytes of the file being written.
using ByteSink = std::function<IoError(std::string_view bytes)>;

/// Writes the tree below `root` as a compound file of version 3, with sectors of 512 bytes,
/// from its first byte to its last. Streams below 4096 bytes go into the mini stream; each chain
/// takes consecutive sectors; the elements of each storage form a balanced red-black tree in
/// the container's order of names. On success `written` describes the new file: a copy of the
/// tree whose streams lie in it. A stream of 4 GiB or more cannot be held (DiskFull); errors of
/// `source` and `sink` are answered as they come.
IoError WriteCompoundImage(const CompoundNode& root, const ContentSource& source,
                           const ByteSink& sink, CompoundImage& written);

}  // namespace kyr
