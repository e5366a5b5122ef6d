#pragma once

// The fixed numbers of the compound file format: the header's fields, the directory entry's
// fields and the special sector numbers. Every integer in the file is little-endian.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kyr::compound {

inline constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

inline constexpr std::size_t kHeaderSize = 512;
inline constexpr std::size_t kEntryBytes = 128;
inline constexpr std::size_t kHeaderFatSlots = 109;  // FAT sector numbers held by the header
inline constexpr std::size_t kMaxNameUnits = 31;     // UTF-16 units, without the terminator

/// The largest stream that a version 3 entry can describe: its size field holds 32 bits there.
inline constexpr std::uint64_t kLargestStreamSize = 0xFFFFFFFF;

/// Streams shorter than this live in the mini stream, in mini sectors.
inline constexpr std::uint64_t kMiniStreamCutoff = 4096;
inline constexpr unsigned kMiniSectorShift = 6;
inline constexpr std::size_t kMiniSectorSize = std::size_t{1} << kMiniSectorShift;

// The enumerations below are unscoped, so that versions, offsets and sector numbers take part in
// arithmetic as the numbers they are.

/// The format versions and their sector sizes (the shift that gives the size). Version 3 is the
/// one written.
enum FormatNumber : std::uint16_t {
  kMinorVersion = 0x003E,
  kMajorVersion3 = 3,
  kMajorVersion4 = 4,
  kSectorShift3 = 9,
  kSectorShift4 = 12,
  kByteOrderMark = 0xFFFE,
};

/// Offsets of the header's fields.
enum HeaderField : std::size_t {
  kHeaderSignature = 0x00,
  kHeaderClassId = 0x08,
  kHeaderMinorVersion = 0x18,
  kHeaderMajorVersion = 0x1A,
  kHeaderByteOrder = 0x1C,
  kHeaderSectorShift = 0x1E,
  kHeaderMiniSectorShift = 0x20,
  kHeaderDirectorySectors = 0x28,
  kHeaderFatSectors = 0x2C,
  kHeaderFirstDirectorySector = 0x30,
  kHeaderTransactionSignature = 0x34,
  kHeaderMiniStreamCutoff = 0x38,
  kHeaderFirstMiniFatSector = 0x3C,
  kHeaderMiniFatSectors = 0x40,
  kHeaderFirstDifatSector = 0x44,
  kHeaderDifatSectors = 0x48,
  kHeaderDifat = 0x4C,
};

/// Offsets of a directory entry's fields.
enum EntryField : std::size_t {
  kEntryName = 0x00,
  kEntryNameLength = 0x40,  // bytes, with the terminating zero
  kEntryType = 0x42,
  kEntryColor = 0x43,
  kEntryLeft = 0x44,
  kEntryRight = 0x48,
  kEntryChild = 0x4C,
  kEntryClassId = 0x50,
  kEntryStateBits = 0x60,
  kEntryCreated = 0x64,
  kEntryModified = 0x6C,
  kEntryStartSector = 0x74,
  kEntryStreamSize = 0x78,
};

enum class EntryType : std::uint8_t {
  Unused = 0,
  Storage = 1,
  Stream = 2,
  Root = 5,
};

enum class EntryColor : std::uint8_t {
  Red = 0,
  Black = 1,
};

/// Sector numbers with a meaning of their own; real sectors are numbered up to kMaxRegularSector.
/// And the entry number that stands for no entry.
enum SpecialNumber : std::uint32_t {
  kMaxRegularSector = 0xFFFFFFFA,
  kDifatSector = 0xFFFFFFFC,  // marks a DIFAT sector in the FAT
  kFatSector = 0xFFFFFFFD,    // marks a FAT sector in the FAT
  kEndOfChain = 0xFFFFFFFE,
  kFreeSector = 0xFFFFFFFF,
  kNoEntry = 0xFFFFFFFF,
};

inline std::uint16_t Get16(const char* at) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Get32(const char* at) {
  return Get16(at) | static_cast<std::uint32_t>(Get16(at + 2)) << 16;
}
inline std::uint64_t Get64(const char* at) {
  return Get32(at) | static_cast<std::uint64_t>(Get32(at + 4)) << 32;
}
inline void Put16(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value);
  at[1] = static_cast<char>(value >> 8);
}
inline void Put32(char* at, std::uint32_t value) {
  Put16(at, static_cast<std::uint16_t>(value));
  Put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
inline void Put64(char* at, std::uint64_t value) {
  Put32(at, static_cast<std::uint32_t>(value));
  Put32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace kyr::compound
