#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kyr::test {

/// One directory entry of a compound file.
struct CfbEntry {
  std::u16string name;
  std::uint8_t type = 0;   // 1 storage, 2 stream, 5 root
  std::uint8_t color = 0;  // 0 red, 1 black
  std::uint32_t left = 0, right = 0, child = 0;
  std::array<std::uint8_t, 16> classId{};
  std::uint32_t start = 0;
  std::uint64_t size = 0;
};

/// Reads the header and the directory of a compound file by the published layout, apart from
/// the library, to judge what gsf does not show: the order and colours of the trees, the class
/// ids, the header's counts. It trusts the file; give it only files that gsf reads.
class CfbInspector {
 public:
  explicit CfbInspector(std::string bytes);

  std::uint32_t Header32(std::size_t offset) const;
  const std::vector<CfbEntry>& Entries() const { return entries_; }
  /// Where in the file the bytes of directory entry `index` begin.
  std::size_t EntryOffset(std::size_t index) const;
  /// What is wrong with the trees of the storages: names out of the container's order (length,
  /// then upper case), a red root, a red node with a red child, or paths with different numbers
  /// of black nodes. Empty when nothing is.
  std::string CheckTrees() const;

 private:
  std::string bytes_;
  std::size_t sectorSize_ = 512;
  std::vector<std::uint32_t> directorySectors_;
  std::vector<CfbEntry> entries_;
};

/// The file `bytes` with the class id of its root storage replaced.
std::string WithRootClassId(std::string bytes, const std::array<std::uint8_t, 16>& classId);

}  // namespace kyr::test
