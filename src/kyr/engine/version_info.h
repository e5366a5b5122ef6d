#pragma once

#include <cstddef>

namespace kyr {

/// The layout of the build record: each text zero-terminated, unused bytes zero.
struct KyrVersionRecord {
  static constexpr std::size_t kSize = 51;
  static constexpr std::size_t kTimeOffset = 0;          ///< "19:43:24"
  static constexpr std::size_t kDateOffset = 20;         ///< "May  8 2000"
  static constexpr std::size_t kBuildNumberOffset = 40;  ///< "569"
  static constexpr std::size_t kMarkOffset = 45;         ///< 'a', without terminator
  static constexpr std::size_t kTagOffset = 46;          ///< "5166"
};

}  // namespace kyr

/// A new record of `kyr::KyrVersionRecord::kSize` bytes that identifies the build. The caller
/// owns it and frees it with `delete[]`. The library's one export with a plain name.
extern "C" char* GetVersionInfo();
