#pragma once

#include <array>
#include <cstdint>

namespace kyr {

/// A class id: the 16-byte number that marks what kind of content a storage holds. It is made
/// of a 32-bit, two 16-bit and eight single-byte parts, and is stored as the 32-bit and 16-bit
/// parts in little-endian order followed by the eight bytes. The default is the null id.
class QwGlobalName {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  constexpr QwGlobalName() = default;
  constexpr QwGlobalName(std::uint32_t part1, std::uint16_t part2, std::uint16_t part3,
                         std::uint8_t byte0, std::uint8_t byte1, std::uint8_t byte2,
                         std::uint8_t byte3, std::uint8_t byte4, std::uint8_t byte5,
                         std::uint8_t byte6, std::uint8_t byte7)
      : bytes_{static_cast<std::uint8_t>(part1),
               static_cast<std::uint8_t>(part1 >> 8),
               static_cast<std::uint8_t>(part1 >> 16),
               static_cast<std::uint8_t>(part1 >> 24),
               static_cast<std::uint8_t>(part2),
               static_cast<std::uint8_t>(part2 >> 8),
               static_cast<std::uint8_t>(part3),
               static_cast<std::uint8_t>(part3 >> 8),
               byte0,
               byte1,
               byte2,
               byte3,
               byte4,
               byte5,
               byte6,
               byte7} {}
  /// The id whose stored form is `bytes`.
  static constexpr QwGlobalName FromBytes(const Bytes& bytes) {
    QwGlobalName name;
    name.bytes_ = bytes;
    return name;
  }

  /// The stored form.
  constexpr const Bytes& GetBytes() const { return bytes_; }

  friend constexpr bool operator==(const QwGlobalName& a, const QwGlobalName& b) = default;

 private:
  Bytes bytes_{};
};

}  // namespace kyr
