/*
 * Writes a tree as a new compound file in a single forward pass and describes the result as an
 * image that ReadStoredBytes can use. Since the sink only takes the next bytes, the whole layout
 * is settled first: ListEntries numbers the directory entries, and PlaceStreams assigns the
 * sectors and fills both tables in memory. Write then emits header, large streams, mini stream,
 * directory, mini FAT, FAT and DIFAT. That order must match the one in which PlaceStreams hands
 * out numbers, because nothing checks a position while writing.
 */
#include "kyr/platform/storage/compound_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "kyr/platform/storage/compound_format.h"

namespace kyr {
namespace {

using namespace compound;

constexpr unsigned kShift = kSectorShift3;
constexpr std::size_t kSectorSize = std::size_t{1} << kShift;
constexpr std::size_t kSlotsPerSector = kSectorSize / 4;
constexpr std::size_t kEntriesPerSector = kSectorSize / kEntryBytes;
// Upper limit for the buffer of one stream, so large streams are copied in pieces and not held in
// memory.
constexpr std::size_t kCopyBlock = 64 * 1024;

std::uint64_t Ceiling(std::uint64_t size, unsigned shift) {
  return (size >> shift) + ((size & ((std::uint64_t{1} << shift) - 1)) != 0);
}

// One directory entry of the new file.
struct Slot {
  const CompoundNode* node = nullptr;
  std::shared_ptr<CompoundNode> copy;  // its counterpart in the tree of the new file
  std::uint32_t left = kNoEntry;
  std::uint32_t right = kNoEntry;
  std::uint32_t child = kNoEntry;
  EntryColor color = EntryColor::Black;
  std::uint32_t start = kEndOfChain;  // first sector, of the mini stream when the stream is small
  // Counts mini sectors for a small stream and ordinary sectors for a large one, just as `start`
  // does.
  std::uint64_t sectors = 0;
};

class Writer {
 public:
  Writer(const ContentSource& source, const ByteSink& sink) : source_(source), sink_(sink) {}

  IoError Write(const CompoundNode& root, CompoundImage& written);

 private:
  void ListEntries(const CompoundNode& root);
  std::uint32_t LinkTree(std::uint32_t first, std::uint32_t count, unsigned depth, unsigned height);
  IoError PlaceStreams();
  IoError WriteHeader();
  IoError WriteContent(const Slot& slot, std::size_t align);
  IoError WriteDirectory();
  IoError WriteTable(const std::vector<std::uint32_t>& table);
  IoError Pad(std::uint64_t written, std::size_t align);
  IoError Put(std::string_view bytes) { return sink_(bytes); }
  // An empty stream is neither mini nor large: it gets no sectors, keeps kEndOfChain as its start
  // and has no content written.
  static bool IsMini(const CompoundNode& node) {
    return node.IsStream() && node.size > 0 && node.size < kMiniStreamCutoff;
  }
  static bool IsLarge(const CompoundNode& node) {
    return node.IsStream() && node.size >= kMiniStreamCutoff;
  }

  // Both callables are held by reference and must outlive the writer, which lives only for the one
  // call in WriteCompoundImage.
  const ContentSource& source_;
  const ByteSink& sink_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> miniFat_;
  std::uint64_t miniStreamBytes_ = 0;
  // The starts that default to kEndOfChain belong to parts a file may lack, and go into the file
  // like that when the part is absent. A directory and a FAT exist in any file, as the root alone
  // needs an entry.
  std::uint32_t miniStreamStart_ = kEndOfChain;
  std::uint32_t miniStreamSectors_ = 0;
  std::uint32_t directoryStart_ = 0;
  std::uint32_t miniFatStart_ = kEndOfChain;
  std::uint32_t miniFatSectors_ = 0;
  std::uint32_t fatStart_ = 0;
  std::uint32_t fatSectors_ = 0;
  std::uint32_t difatStart_ = kEndOfChain;
  std::uint32_t difatSectors_ = 0;
};

IoError Writer::Write(const CompoundNode& root, CompoundImage& written) {
  ListEntries(root);
  if (const IoError error = PlaceStreams(); error != IoError::None) return error;
  // From here on the first error sticks and the later steps are skipped, so the sink gets nothing
  // after a failure.
  IoError error = WriteHeader();
  // Large and small streams take one pass each, because their sectors are numbered in separate
  // ranges. Within a pass the order of `slots_` is the order in which PlaceStreams numbered them.
  for (const Slot& slot : slots_) {
    if (error == IoError::None && IsLarge(*slot.node)) error = WriteContent(slot, kSectorSize);
  }
  for (const Slot& slot : slots_) {
    if (error == IoError::None && IsMini(*slot.node)) error = WriteContent(slot, kMiniSectorSize);
  }
  // The small streams are padded to mini sectors only, so their sum may end inside a sector: three
  // mini sectors make 192 bytes and need 320 more.
  if (error == IoError::None) error = Pad(miniStreamBytes_, kSectorSize);
  if (error == IoError::None) error = WriteDirectory();
  if (error == IoError::None) error = WriteTable(miniFat_);
  if (error == IoError::None) error = WriteTable(fat_);
  // The DIFAT sectors hold the numbers of the FAT sectors that the header has no room for.
  for (std::uint32_t k = 0; error == IoError::None && k < difatSectors_; ++k) {
    std::vector<std::uint32_t> slots(kSlotsPerSector, kFreeSector);
    for (std::size_t i = 0; i + 1 < kSlotsPerSector; ++i) {
      // The header names the first 109 FAT sectors and each DIFAT sector 127 more, so the first
      // one covers indexes 109 to 235 and the second starts at 236. Slots past the last FAT sector
      // stay free.
      const std::uint64_t fat = kHeaderFatSlots + std::uint64_t{k} * (kSlotsPerSector - 1) + i;
      if (fat < fatSectors_) slots[i] = fatStart_ + static_cast<std::uint32_t>(fat);
    }
    slots.back() = k + 1 < difatSectors_ ? difatStart_ + k + 1 : kEndOfChain;
    error = WriteTable(slots);
  }
  if (error != IoError::None) return error;

  CompoundImage image;
  image.sectorShift = kShift;
  image.root = slots_.front().copy;
  auto miniChain = std::make_shared<std::vector<std::uint32_t>>(miniStreamSectors_);
  // Chains are consecutive in the new file, so counting up from the start gives the same list that
  // a walk through the tables would.
  std::iota(miniChain->begin(), miniChain->end(), miniStreamStart_);
  image.miniStream.sectors = std::move(miniChain);
  image.miniStreamSize = miniStreamBytes_;
  // The copies already hang in the tree under `image.root`; this only tells them where their bytes
  // lie now.
  for (Slot& slot : slots_) {
    if (!slot.node->IsStream() || slot.node->size == 0) continue;
    auto chain = std::make_shared<std::vector<std::uint32_t>>(slot.sectors);
    std::iota(chain->begin(), chain->end(), slot.start);
    slot.copy->stored = {std::move(chain), IsMini(*slot.node)};
  }
  // Assigned last, so a failed write leaves the caller's value unchanged.
  written = std::move(image);
  return IoError::None;
}

void Writer::ListEntries(const CompoundNode& root) {
  // The elements of a storage take consecutive entries, in the order of their names, so that a
  // balanced tree over them is a tree over a range.
  slots_.push_back({&root, CompoundNode::Make(root.kind, root.name)});
  // The list grows while it is walked, which visits the tree level by level without recursion. For
  // a root with A and B, where B holds C, the entries are root 0, A 1, B 2 and C 3.
  for (std::size_t index = 0; index < slots_.size(); ++index) {
    // Refers to the node in the source tree and not to the slot, so it stays valid when the pushes
    // below move the slots. The slots themselves are reached by index for the same reason.
    const CompoundNode& node = *slots_[index].node;
    slots_[index].copy->classId = node.classId;
    slots_[index].copy->stateBits = node.stateBits;
    slots_[index].copy->created = node.created;
    slots_[index].copy->modified = node.modified;
    slots_[index].copy->size = node.size;
    if (!node.IsStorage() || node.children.empty()) continue;
    const auto first = static_cast<std::uint32_t>(slots_.size());
    for (const auto& [key, child] : node.children) {
      slots_.push_back({child.get(), CompoundNode::Make(child->kind, child->name)});
      slots_[index].copy->Attach(slots_.back().copy);
    }
    const auto count = static_cast<std::uint32_t>(node.children.size());
    // Becomes the depth of the deepest level, the base-2 logarithm of the count rounded down: 0
    // for one element, 1 for three, 2 for four to seven.
    unsigned height = 0;
    while ((std::uint64_t{2} << height) <= count) ++height;
    slots_[index].child = LinkTree(first, count, 0, height);
  }
}

// Returns the entry at the top of the range. Six elements from entry 1 on give 4 at the top, 2 and
// 6 below it, and 1, 3 and 5 as red nodes at depth 2. Halving keeps the recursion about as shallow
// as the tree.
std::uint32_t Writer::LinkTree(std::uint32_t first, std::uint32_t count, unsigned depth,
                               unsigned height) {
  if (count == 0) return kNoEntry;
  // Halving makes every level full but the deepest; its nodes are red and all others black,
  // which gives every path from the root the same number of black nodes.
  const std::uint32_t middle = first + count / 2;
  Slot& slot = slots_[middle];
  // The depth test keeps a lone element black, as it is both the root and the deepest level.
  slot.color = depth == height && depth > 0 ? EntryColor::Red : EntryColor::Black;
  const std::uint32_t left = LinkTree(first, count / 2, depth + 1, height);
  const std::uint32_t right = LinkTree(middle + 1, count - count / 2 - 1, depth + 1, height);
  slots_[middle].left = left;
  slots_[middle].right = right;
  return middle;
}

IoError Writer::PlaceStreams() {
  std::uint64_t next = 0;
  std::uint64_t miniNext = 0;
  for (Slot& slot : slots_) {
    const CompoundNode& node = *slot.node;
    // Checked before anything reaches the sink, so a tree that cannot be held costs no output.
    if (node.IsStream() && node.size > kLargestStreamSize) return IoError::DiskFull;
    if (IsLarge(node)) {
      slot.start = static_cast<std::uint32_t>(next);
      slot.sectors = Ceiling(node.size, kShift);
      next += slot.sectors;
    } else if (IsMini(node)) {
      slot.start = static_cast<std::uint32_t>(miniNext);
      // Streams of 100 and 64 bytes take 2 and 1 mini sectors, starting at 0 and 2.
      slot.sectors = Ceiling(node.size, kMiniSectorShift);
      miniNext += slot.sectors;
    }
    // Tested after each stream, so the start of the next one fits into 32 bits when it is narrowed
    // above.
    if (next > kMaxRegularSector || miniNext > kMaxRegularSector) return IoError::DiskFull;
  }
  miniStreamBytes_ = miniNext << kMiniSectorShift;
  miniStreamSectors_ = static_cast<std::uint32_t>(Ceiling(miniStreamBytes_, kShift));
  if (miniStreamSectors_ > 0) miniStreamStart_ = static_cast<std::uint32_t>(next);
  next += miniStreamSectors_;
  directoryStart_ = static_cast<std::uint32_t>(next);
  next += Ceiling(slots_.size(), kShift - 7);  // four entries to a sector
  // One mini FAT sector has 128 slots and thus describes 128 mini sectors.
  miniFatSectors_ = static_cast<std::uint32_t>(Ceiling(miniNext, kShift - 2));
  if (miniFatSectors_ > 0) miniFatStart_ = static_cast<std::uint32_t>(next);
  next += miniFatSectors_;

  // The FAT covers its own sectors and the DIFAT's too, so their counts are found together.
  std::uint64_t fatSectors = 0;
  std::uint64_t difatSectors = 0;
  // Repeats until the counts cover themselves. With 14000 other sectors the first round finds 110
  // FAT sectors and 1 DIFAT sector; these raise the total to 14111, which needs 111; the third
  // round confirms 111 and 1. It settles because an added sector takes up only one slot of the 128
  // that a FAT sector brings.
  for (;;) {
    const std::uint64_t total = next + fatSectors + difatSectors;
    const std::uint64_t fat = Ceiling(total, kShift - 2);
    const std::uint64_t difat =
        fat <= kHeaderFatSlots
            ? 0
            : (fat - kHeaderFatSlots + kSlotsPerSector - 2) / (kSlotsPerSector - 1);
    if (fat == fatSectors && difat == difatSectors) break;
    fatSectors = fat;
    difatSectors = difat;
  }
  const std::uint64_t total = next + fatSectors + difatSectors;
  // Covers the directory and the tables as well, which the test per stream did not, and comes
  // before the FAT is allocated.
  if (total > kMaxRegularSector) return IoError::DiskFull;
  fatStart_ = static_cast<std::uint32_t>(next);
  fatSectors_ = static_cast<std::uint32_t>(fatSectors);
  difatSectors_ = static_cast<std::uint32_t>(difatSectors);
  if (difatSectors_ > 0) difatStart_ = fatStart_ + fatSectors_;

  // Sized in whole sectors, so WriteTable needs no padding, and the slots past the end of the file
  // are already marked free.
  fat_.assign(fatSectors * kSlotsPerSector, kFreeSector);
  miniFat_.assign(std::uint64_t{miniFatSectors_} * kSlotsPerSector, kFreeSector);
  const auto chain = [](std::vector<std::uint32_t>& table, std::uint64_t start,
                        std::uint64_t count) {
    // A start of 5 and a count of 3 give 5 to 6, 6 to 7, and the end marker at 7.
    for (std::uint64_t i = 0; i < count; ++i)
      table[start + i] = i + 1 < count ? static_cast<std::uint32_t>(start + i + 1) : kEndOfChain;
  };
  for (const Slot& slot : slots_) {
    if (IsLarge(*slot.node)) chain(fat_, slot.start, slot.sectors);
    if (IsMini(*slot.node)) chain(miniFat_, slot.start, slot.sectors);
  }
  if (miniStreamSectors_ > 0) chain(fat_, miniStreamStart_, miniStreamSectors_);
  chain(fat_, directoryStart_, Ceiling(slots_.size(), kShift - 7));
  if (miniFatSectors_ > 0) chain(fat_, miniFatStart_, miniFatSectors_);
  // These sectors get a marker instead of a link, since a reader finds them through the header and
  // the DIFAT and not through a chain.
  std::fill_n(fat_.begin() + fatStart_, fatSectors_, kFatSector);
  std::fill_n(fat_.begin() + fatStart_ + fatSectors_, difatSectors_, kDifatSector);
  return IoError::None;
}

IoError Writer::WriteHeader() {
  // Fields that are not set below stay zero.
  char header[kHeaderSize] = {};
  std::memcpy(header + kHeaderSignature, kSignature.data(), kSignature.size());
  Put16(header + kHeaderMinorVersion, kMinorVersion);
  Put16(header + kHeaderMajorVersion, kMajorVersion3);
  Put16(header + kHeaderByteOrder, kByteOrderMark);
  Put16(header + kHeaderSectorShift, kShift);
  Put16(header + kHeaderMiniSectorShift, kMiniSectorShift);
  Put32(header + kHeaderFatSectors, fatSectors_);
  Put32(header + kHeaderFirstDirectorySector, directoryStart_);
  Put32(header + kHeaderMiniStreamCutoff, kMiniStreamCutoff);
  Put32(header + kHeaderFirstMiniFatSector, miniFatStart_);
  Put32(header + kHeaderMiniFatSectors, miniFatSectors_);
  Put32(header + kHeaderFirstDifatSector, difatStart_);
  Put32(header + kHeaderDifatSectors, difatSectors_);
  for (std::uint32_t slot = 0; slot < kHeaderFatSlots; ++slot)
    Put32(header + kHeaderDifat + 4 * slot, slot < fatSectors_ ? fatStart_ + slot : kFreeSector);
  return Put({header, sizeof header});
}

// Copies as many bytes as the node's size says. That size also fixed the sectors in PlaceStreams,
// so it must not change while the file is being written.
IoError Writer::WriteContent(const Slot& slot, std::size_t align) {
  const std::uint64_t size = slot.node->size;
  std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyBlock)));
  for (std::uint64_t done = 0; done < size;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kCopyBlock));
    if (const IoError error = source_(*slot.node, done, block.data(), piece);
        error != IoError::None)
      return error;
    if (const IoError error = Put({block.data(), piece}); error != IoError::None) return error;
    done += piece;
  }
  return Pad(size, align);
}

IoError Writer::WriteDirectory() {
  std::vector<char> sector(kSectorSize);
  // Rounded up to whole sectors exactly as in PlaceStreams; five entries are written as eight.
  const std::size_t count = Ceiling(slots_.size(), kShift - 7) * kEntriesPerSector;
  for (std::size_t index = 0; index < count; ++index) {
    char* entry = sector.data() + index % kEntriesPerSector * kEntryBytes;
    // The buffer is reused from sector to sector, so this removes the previous entry. It also
    // supplies the zero that ends the name and the type of an unused entry.
    std::memset(entry, 0, kEntryBytes);
    if (index >= slots_.size()) {
      Put32(entry + kEntryLeft, kNoEntry);
      Put32(entry + kEntryRight, kNoEntry);
      Put32(entry + kEntryChild, kNoEntry);
    } else {
      const Slot& slot = slots_[index];
      const CompoundNode& node = *slot.node;
      const std::u16string& units = node.name.GetUnits();
      for (std::size_t i = 0; i < units.size(); ++i)
        Put16(entry + kEntryName + 2 * i, static_cast<std::uint16_t>(units[i]));
      Put16(entry + kEntryNameLength, static_cast<std::uint16_t>((units.size() + 1) * 2));
      const EntryType type = index == 0         ? EntryType::Root
                             : node.IsStorage() ? EntryType::Storage
                                                : EntryType::Stream;
      entry[kEntryType] = static_cast<char>(type);
      entry[kEntryColor] = static_cast<char>(slot.color);
      Put32(entry + kEntryLeft, slot.left);
      Put32(entry + kEntryRight, slot.right);
      Put32(entry + kEntryChild, slot.child);
      if (node.IsStorage()) {
        std::memcpy(entry + kEntryClassId, node.classId.GetBytes().data(), 16);
        Put32(entry + kEntryStateBits, node.stateBits);
        Put64(entry + kEntryCreated, node.created);
        Put64(entry + kEntryModified, node.modified);
      }
      // The root entry has no content of its own; its start and size fields describe the mini
      // stream.
      if (index == 0) {
        Put32(entry + kEntryStartSector, miniStreamStart_);
        Put64(entry + kEntryStreamSize, miniStreamBytes_);
      } else if (node.IsStream()) {
        Put32(entry + kEntryStartSector, slot.start);
        Put64(entry + kEntryStreamSize, node.size);
      }
    }
    // The count is a multiple of the entries per sector, so no partly filled buffer is left after
    // the loop.
    if ((index + 1) % kEntriesPerSector == 0) {
      if (const IoError error = Put({sector.data(), sector.size()}); error != IoError::None)
        return error;
    }
  }
  return IoError::None;
}

IoError Writer::WriteTable(const std::vector<std::uint32_t>& table) {
  std::vector<char> bytes(table.size() * 4);
  for (std::size_t i = 0; i < table.size(); ++i) Put32(bytes.data() + 4 * i, table[i]);
  return Put({bytes.data(), bytes.size()});
}

// For 100 bytes aligned to 64 the rest is 36 and 28 zeros follow. The alignment must not exceed
// kSectorSize, the length of the zeros at hand.
IoError Writer::Pad(std::uint64_t written, std::size_t align) {
  static constexpr char kZeros[kSectorSize] = {};
  const std::size_t rest = static_cast<std::size_t>(written % align);
  return rest == 0 ? IoError::None : Put({kZeros, align - rest});
}

}  // namespace

IoError WriteCompoundImage(const CompoundNode& root, const ContentSource& source,
                           const ByteSink& sink, CompoundImage& written) {
  return Writer(source, sink).Write(root, written);
}

}  // namespace kyr
