#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The layout of an NDX file: 512-byte pages, page 0 the header, every other page an index
/// page of an entry count, a leftmost child and the entries. Integers are little-endian.
/// docs/formats/dbase.md describes it.
enum class NdxLayout : std::uint32_t {
  PageSize = 512,
  PageHeaderSize = 8,  ///< entry count, leftmost child
  EntryOverhead = 8,   ///< record number, child page
  EntryRoom = 504,     ///< the page after its header
  MaxKeyLength = 128,
  ExpressionAt = 24,
  NumericKeyLength = 8,
};

inline constexpr std::uint32_t NdxValue(NdxLayout layout) {
  return static_cast<std::uint32_t>(layout);
}

/// The kind of key an index holds.
enum class NdxKeyType : std::uint16_t { Character = 0, Numeric = 1 };

/// The header page of an NDX file.
struct NdxHeader {
  std::uint32_t root = 1;
  std::uint32_t pageCount = 2;  ///< the number the next new page receives
  std::uint16_t keyLength = 0;
  std::uint16_t maxEntries = 0;
  NdxKeyType keyType = NdxKeyType::Character;
  std::uint16_t entrySize = 0;
  bool unique = false;
  String expression;  ///< the indexed column's name, in the table's character set

  /// A header for a new index with keys of `keyLength` bytes.
  static NdxHeader ForKey(NdxKeyType type, std::uint16_t keyLength, bool unique,
                          const String& expression);
  static NdxHeader Decode(std::span<const std::uint8_t, 512> bytes);
  void Encode(std::span<std::uint8_t, 512> bytes) const;
  /// Whether the header can be right for a file of `fileSize` bytes: a key of 1 to 128 bytes
  /// whose page layout the entry count agrees with, a known key type, and a root page inside
  /// the pages handed out and inside the file.
  bool IsValid(std::uint64_t fileSize) const;
};

}  // namespace kyr
