/*
 * Decodes a compound file held in memory. The constructor follows the header to the FAT's sectors
 * and the FAT to the directory's sectors, then turns each 128-byte slot of those into an entry;
 * the tree check works on these entries alone. Sector 0 comes right after the header, so sector n
 * begins at (n + 1) * sectorSize_. A number that would lie past the end of the file throws.
 */
#include "cfb_inspector.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>

namespace kyr::test {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) throw std::runtime_error("the file ends early");
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Works on single UTF-16 units under a fixed locale, so the order does not depend on the locale of
// the process.
std::u16string Upper(const std::u16string& name) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::u16string upper;
  for (const char16_t unit : name) upper += static_cast<char16_t>(towupper_l(unit, utf8));
  return upper;
}

// Length decides first: "Query" (5) precedes "Format" (6) whatever the letters. Equal names answer
// false, so a duplicate among neighbours counts as out of order.
bool InOrder(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return Upper(a) < Upper(b);
}

}  // namespace

CfbInspector::CfbInspector(std::string bytes) : bytes_(std::move(bytes)) {
  // The field has 16 bits, hence the mask: 9 gives sectors of 512 bytes, 12 gives 4096.
  sectorSize_ = std::size_t{1} << (Get32(bytes_, 0x1E) & 0xFFFF);
  std::vector<std::uint32_t> fatSectors;
  const std::uint32_t fatCount = Get32(bytes_, 0x2C);
  for (std::uint32_t i = 0; i < fatCount && i < 109; ++i)
    fatSectors.push_back(Get32(bytes_, 0x4C + 4 * i));
  // Runs only when the header's 109 slots are too few. The last four bytes of a DIFAT sector
  // number the next one, which leaves 127 FAT sector numbers in 512 bytes.
  for (std::uint32_t difat = Get32(bytes_, 0x44); fatSectors.size() < fatCount;) {
    const std::size_t at = (difat + 1) * sectorSize_;
    for (std::size_t i = 0; i + 1 < sectorSize_ / 4 && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(Get32(bytes_, at + 4 * i));
    difat = Get32(bytes_, at + sectorSize_ - 4);
  }
  std::vector<std::uint32_t> fat;
  for (const std::uint32_t sector : fatSectors) {
    for (std::size_t i = 0; i < sectorSize_ / 4; ++i)
      fat.push_back(Get32(bytes_, (sector + 1) * sectorSize_ + 4 * i));
  }
  // fat[n] is the sector after n. A chain with more sectors than the FAT has entries must have
  // visited one twice.
  for (std::uint32_t sector = Get32(bytes_, 0x30); sector != kEndOfChain; sector = fat.at(sector)) {
    directorySectors_.push_back(sector);
    if (directorySectors_.size() > fat.size()) throw std::runtime_error("the directory loops");
  }
  // Unused slots are kept as well, because the links in the entries are slot numbers and must
  // match positions in entries_.
  for (std::size_t index = 0; index < directorySectors_.size() * sectorSize_ / 128; ++index) {
    const std::size_t at = EntryOffset(index);
    CfbEntry entry;
    // The length counts the closing zero unit: "big" has 8 bytes, and the loop takes those at 0, 2
    // and 4.
    const std::size_t nameBytes = Get32(bytes_, at + 0x40) & 0xFFFF;
    for (std::size_t i = 0; i + 2 < nameBytes; i += 2)
      entry.name += static_cast<char16_t>(Get32(bytes_, at + i) & 0xFFFF);
    entry.type = static_cast<std::uint8_t>(bytes_[at + 0x42]);
    entry.color = static_cast<std::uint8_t>(bytes_[at + 0x43]);
    entry.left = Get32(bytes_, at + 0x44);
    entry.right = Get32(bytes_, at + 0x48);
    entry.child = Get32(bytes_, at + 0x4C);
    std::memcpy(entry.classId.data(), bytes_.data() + at + 0x50, 16);
    entry.start = Get32(bytes_, at + 0x74);
    entry.size = Get32(bytes_, at + 0x78) | std::uint64_t{Get32(bytes_, at + 0x7C)} << 32;
    entries_.push_back(entry);
  }
}

std::uint32_t CfbInspector::Header32(std::size_t offset) const { return Get32(bytes_, offset); }

// With 512-byte sectors, four entries fit each: entry 5 lies 128 bytes into the directory's second
// sector.
std::size_t CfbInspector::EntryOffset(std::size_t index) const {
  const std::size_t perSector = sectorSize_ / 128;
  return (directorySectors_.at(index / perSector) + 1) * sectorSize_ + index % perSector * 128;
}

std::string CfbInspector::CheckTrees() const {
  std::set<std::string> faults;
  // Answers the black height of the tree below `index`, and its names in order.
  const std::function<int(std::uint32_t, bool, std::vector<std::u16string>&)> walk =
      [&](std::uint32_t index, bool parentRed, std::vector<std::u16string>& names) -> int {
    if (index == kNone) return 1;
    const CfbEntry& entry = entries_.at(index);
    const bool red = entry.color == 0;
    if (red && parentRed) faults.insert("a red entry has a red child");
    const int left = walk(entry.left, red, names);
    names.push_back(entry.name);
    const int right = walk(entry.right, red, names);
    if (left != right) faults.insert("black heights differ");
    return left + (red ? 0 : 1);
  };
  for (const CfbEntry& storage : entries_) {
    // The walk never follows `child`, so the tree of a nested storage is checked when this loop
    // reaches that storage.
    if ((storage.type != 1 && storage.type != 5) || storage.child == kNone) continue;
    if (entries_.at(storage.child).color == 0) faults.insert("a tree has a red root");
    std::vector<std::u16string> names;
    walk(storage.child, false, names);
    for (std::size_t i = 1; i < names.size(); ++i) {
      if (!InOrder(names[i - 1], names[i])) faults.insert("names out of order");
    }
  }
  std::string text;
  for (const std::string& fault : faults) text += fault + "; ";
  return text;
}

std::string WithRootClassId(std::string bytes, const std::array<std::uint8_t, 16>& classId) {
  const std::size_t at = CfbInspector(bytes).EntryOffset(0) + 0x50;
  std::memcpy(bytes.data() + at, classId.data(), classId.size());
  return bytes;
}

}  // namespace kyr::test
