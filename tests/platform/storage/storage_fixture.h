#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kyr/platform/storage/storage.h"
#include "kyr/platform/storage/storage_stream.h"

namespace kyr::test {

inline StreamModes Mode(std::uint16_t bits) { return StreamModes::FromBits(bits); }

// The modes that callers pass.
inline constexpr std::uint16_t kCreate = 0x103;     // root: read, write, create, share
inline constexpr std::uint16_t kUpdate = 0x407;     // root: read, write, must exist, deny writers
inline constexpr std::uint16_t kReadRoot = 0x105;   // root: read, must exist
inline constexpr std::uint16_t kRead = 0x101;       // element: read
inline constexpr std::uint16_t kWrite = 0x803;      // element: read and write, create if missing
inline constexpr std::uint16_t kOverwrite = 0x80B;  // element: as kWrite, emptied first

/// The class id that database documents carry.
inline const QwGlobalName kDocumentClass(0x91B54A60, 0xC097, 0x11D0, 0xAA, 0x75, 0x00, 0xA0, 0x24,
                                         0x8A, 0xA7, 0xBC);

/// `size` bytes that differ from those of another seed.
std::string Pattern(std::size_t size, unsigned seed = 1);

/// Writes `bytes` as the whole stream `path` ("A/B/s") below `storage`, making the storages
/// on the way. Answers whether every step worked.
bool PutStream(QwStorage& storage, const std::string& path, const std::string& bytes);
/// The whole stream `path` below `storage`; throws when it cannot be read.
std::string GetStream(QwStorage& storage, const std::string& path);
/// Every element below `storage` by its path, as GsfList shows a file: "d" for a storage, "f"
/// and the size for a stream.
std::map<std::string, std::string> ListTree(QwStorage& storage);

}  // namespace kyr::test
