/*
 * Turns a compound file into a tree of nodes in which each non-empty stream carries the list of
 * its sectors, and later fetches stream bytes through those lists. The steps run in a fixed order
 * because each needs the ones before: the header gives the sector size, the FAT makes chains
 * readable, the directory and the mini FAT are read through it, and the tree needs both. One set
 * of claims spans these steps, so a sector with two owners is noticed whichever step meets it
 * second. Building the tree reads no stream content; ReadStoredBytes does that on demand from the
 * finished image.
 */
#include "kyr/platform/storage/compound_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "kyr/platform/storage/compound_format.h"

namespace kyr {
namespace {

using namespace compound;

// Size of one sector number as the FAT, the mini FAT and the DIFAT store it.
constexpr std::size_t kSlotBytes = 4;

// Reads exactly `size` bytes at `offset`. A file that ends before them is damaged.
IoError ReadAt(QwStream& file, std::uint64_t offset, char* data, std::size_t size) {
  file.Seek(offset);
  const std::size_t got = file.Read(data, size);
  if (got == size) return IoError::None;
  // A short read without a stream error means that the file ended early. The error has to be
  // fetched before the reset, which clears it from the stream once it is on its way to the caller.
  const IoError error = file.GetError();
  file.ResetError();
  return IsSuccess(error) ? IoError::BadData : error;
}

QwGlobalName ClassIdAt(const char* at) {
  QwGlobalName::Bytes bytes;
  std::memcpy(bytes.data(), at, bytes.size());
  return QwGlobalName::FromBytes(bytes);
}

// Sectors that some owner took already: a chain that meets one loops or is shared.
class Claims {
 public:
  explicit Claims(std::uint64_t count) : taken_(count) {}
  std::uint64_t Count() const { return taken_.size(); }
  // A number out of range and one taken before get the same answer, so success also proves that
  // the sector exists. Offsets are computed from claimed sectors without a further range check.
  bool Take(std::uint32_t sector) {
    if (sector >= taken_.size() || taken_[sector]) return false;
    taken_[sector] = true;
    return true;
  }

 private:
  std::vector<bool> taken_;
};

// Follows a chain through `table` from `start`: to its end, or until `needed` links are found.
IoError Walk(std::uint32_t start, const std::vector<std::uint32_t>& table, Claims& claims,
             std::optional<std::uint64_t> needed, std::vector<std::uint32_t>& chain) {
  // Refuses an impossible length before the chain grows; the length comes from a size field that
  // may hold any value.
  if (needed && *needed > claims.Count()) return IoError::BadData;
  for (std::uint32_t sector = start; !needed || chain.size() < *needed; sector = table[sector]) {
    // Only a chain of open length may stop at the end marker. When a length is given, the marker
    // falls through to the range check and fails, since the chain is then too short. Links after
    // the needed ones are not looked at.
    if (sector == kEndOfChain && !needed) break;
    if (sector >= table.size() || !claims.Take(sector)) return IoError::BadData;
    chain.push_back(sector);
  }
  return IoError::None;
}

// Number of units of 2^shift bytes that cover `size`: 1000 bytes at shift 9 give 1 whole unit and
// a rest of 488, so 2. Adding the rest as a separate test avoids the overflow that rounding up
// before the shift would have for sizes near the top of the range.
std::uint64_t Ceiling(std::uint64_t size, unsigned shift) {
  return (size >> shift) + ((size & ((std::uint64_t{1} << shift) - 1)) != 0);
}

class Reader {
 public:
  explicit Reader(QwStream& file) : file_(file) {}

  IoError Read(CompoundImage& image);

 private:
  IoError ReadHeader();
  IoError ReadFat();
  IoError ReadSectors(const std::vector<std::uint32_t>& chain, std::vector<char>& bytes);
  IoError ReadTable(std::uint32_t start, std::vector<std::uint32_t>& table);
  IoError ReadTree(const std::vector<char>& directory, CompoundImage& image);
  IoError ReadEntry(const char* entry, CompoundNode& storage, std::shared_ptr<CompoundNode>& node);
  std::uint64_t StreamSize(const char* entry) const {
    // Version 3 files may carry anything in the upper half of the size.
    return major_ == kMajorVersion3 ? Get32(entry + kEntryStreamSize)
                                    : Get64(entry + kEntryStreamSize);
  }

  QwStream& file_;
  // Kept for the whole read, because ReadFat and Read take their start sectors from it.
  char header_[kHeaderSize] = {};
  std::uint16_t major_ = 0;
  unsigned shift_ = 0;
  std::uint64_t sectorCount_ = 0;
  // Covers the file's sectors: FAT, DIFAT, directory, mini FAT, mini stream and large streams all
  // draw on it. It is empty until ReadHeader knows the sector count.
  std::optional<Claims> claims_;
  // Covers the mini sectors, which are numbered separately within the mini stream. ReadTree sets
  // it before the first entry is read.
  std::optional<Claims> miniClaims_;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> miniFat_;
};

IoError Reader::Read(CompoundImage& image) {
  if (const IoError error = ReadHeader(); error != IoError::None) return error;
  if (const IoError error = ReadFat(); error != IoError::None) return error;

  std::vector<std::uint32_t> directoryChain;
  std::vector<char> directory;
  // The directory's length is not taken from the header, so its chain is followed to the end
  // marker. An empty chain is refused here, which lets ReadTree look at the first entry without
  // checking that there is one.
  if (IoError error = Walk(Get32(header_ + kHeaderFirstDirectorySector), fat_, *claims_,
                           std::nullopt, directoryChain);
      error != IoError::None || directoryChain.empty() ||
      (error = ReadSectors(directoryChain, directory)) != IoError::None)
    return error == IoError::None ? IoError::BadData : error;
  if (const IoError error = ReadTable(Get32(header_ + kHeaderFirstMiniFatSector), miniFat_);
      error != IoError::None)
    return error;

  // The tree is built in a local image and moved out at the end, so a failure part of the way
  // leaves the caller's image as it was.
  CompoundImage read;
  read.sectorShift = shift_;
  if (const IoError error = ReadTree(directory, read); error != IoError::None) return error;
  image = std::move(read);
  return IoError::None;
}

IoError Reader::ReadHeader() {
  const std::uint64_t size = file_.GetSize();
  if (!IsSuccess(file_.GetError())) {
    const IoError error = file_.GetError();
    file_.ResetError();
    return error;
  }
  if (size < kHeaderSize) return IoError::BadData;
  if (const IoError error = ReadAt(file_, 0, header_, kHeaderSize); error != IoError::None)
    return error;
  major_ = Get16(header_ + kHeaderMajorVersion);
  shift_ = Get16(header_ + kHeaderSectorShift);
  const bool knownVersion = (major_ == kMajorVersion3 && shift_ == kSectorShift3) ||
                            (major_ == kMajorVersion4 && shift_ == kSectorShift4);
  if (std::memcmp(header_ + kHeaderSignature, kSignature.data(), kSignature.size()) != 0 ||
      !knownVersion || Get16(header_ + kHeaderByteOrder) != kByteOrderMark ||
      Get16(header_ + kHeaderMiniSectorShift) != kMiniSectorShift ||
      Get32(header_ + kHeaderMiniStreamCutoff) != kMiniStreamCutoff)
    return IoError::BadData;
  // The header takes the place of sector -1, whatever the sector size.
  const std::uint64_t sectorSize = std::uint64_t{1} << shift_;
  // A partly filled last sector counts as one: with 512-byte sectors, a file of 1537 bytes has
  // 1025 after the header and so 3 sectors. A structure that needs that whole sector still fails
  // when it is read, while a stream that ends inside it can be read.
  sectorCount_ = size <= sectorSize ? 0 : Ceiling(size - sectorSize, shift_);
  // Keeps the special markers above kMaxRegularSector from ever passing as claimable sectors,
  // however large the file is.
  sectorCount_ = std::min<std::uint64_t>(sectorCount_, std::uint64_t{kMaxRegularSector} + 1);
  claims_.emplace(sectorCount_);
  return IoError::None;
}

IoError Reader::ReadFat() {
  const std::uint32_t fatCount = Get32(header_ + kHeaderFatSectors);
  // Each FAT sector must be a sector of the file, so this bounds the list built below.
  if (fatCount > sectorCount_) return IoError::BadData;
  std::vector<std::uint32_t> fatSectors;
  for (std::size_t slot = 0; slot < kHeaderFatSlots && fatSectors.size() < fatCount; ++slot)
    fatSectors.push_back(Get32(header_ + kHeaderDifat + slot * kSlotBytes));

  // The numbers of further FAT sectors fill DIFAT sectors, each ending in the number of the next.
  const std::size_t sectorSize = std::size_t{1} << shift_;
  // The last slot of a DIFAT sector is the link to the next one: 512 bytes hold 128 slots, of
  // which 127 name FAT sectors.
  const std::size_t perDifatSector = sectorSize / kSlotBytes - 1;
  std::vector<char> difat(sectorSize);
  for (std::uint32_t next = Get32(header_ + kHeaderFirstDifatSector); fatSectors.size() < fatCount;
       next = Get32(difat.data() + perDifatSector * kSlotBytes)) {
    // Claimed before it is read, so that DIFAT sectors linked in a circle end in BadData. The step
    // of the loop reads the next link from the buffer filled in this round.
    if (!claims_->Take(next)) return IoError::BadData;
    if (const IoError error = ReadSectors({next}, difat); error != IoError::None) return error;
    for (std::size_t slot = 0; slot < perDifatSector && fatSectors.size() < fatCount; ++slot)
      fatSectors.push_back(Get32(difat.data() + slot * kSlotBytes));
  }
  // The FAT's own sectors are claimed before any chain is walked; a directory or stream chain that
  // runs into one of them therefore fails.
  for (const std::uint32_t sector : fatSectors) {
    if (!claims_->Take(sector)) return IoError::BadData;
  }
  std::vector<char> bytes;
  if (const IoError error = ReadSectors(fatSectors, bytes); error != IoError::None) return error;
  fat_.resize(bytes.size() / kSlotBytes);
  for (std::size_t i = 0; i < fat_.size(); ++i) fat_[i] = Get32(bytes.data() + i * kSlotBytes);
  return IoError::None;
}

// Expects numbers that were claimed, and reads whole sectors. A chain of 5, 6, 7, 9 takes two
// reads, one of three sectors and one of a single sector.
IoError Reader::ReadSectors(const std::vector<std::uint32_t>& chain, std::vector<char>& bytes) {
  const std::size_t sectorSize = std::size_t{1} << shift_;
  bytes.resize(chain.size() * sectorSize);
  // Neighbouring sectors are read in one piece.
  for (std::size_t first = 0; first < chain.size();) {
    std::size_t end = first + 1;
    while (end < chain.size() && chain[end] == chain[end - 1] + 1) ++end;
    // Sector 0 starts one sector after the beginning of the file, at 512 for a shift of 9. The
    // number is widened first because the shifted value can exceed 32 bits.
    const std::uint64_t offset = (std::uint64_t{chain[first]} + 1) << shift_;
    if (const IoError error =
            ReadAt(file_, offset, bytes.data() + first * sectorSize, (end - first) * sectorSize);
        error != IoError::None)
      return error;
    first = end;
  }
  return IoError::None;
}

IoError Reader::ReadTable(std::uint32_t start, std::vector<std::uint32_t>& table) {
  // A file without a mini FAT leaves the table empty, and any small stream then fails in Walk at
  // its first sector.
  if (start == kEndOfChain) return IoError::None;
  std::vector<std::uint32_t> chain;
  std::vector<char> bytes;
  if (IoError error = Walk(start, fat_, *claims_, std::nullopt, chain);
      error != IoError::None || (error = ReadSectors(chain, bytes)) != IoError::None)
    return error;
  table.resize(bytes.size() / kSlotBytes);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = Get32(bytes.data() + i * kSlotBytes);
  return IoError::None;
}

IoError Reader::ReadTree(const std::vector<char>& directory, CompoundImage& image) {
  const std::size_t entryCount = directory.size() / kEntryBytes;
  const char* root = directory.data();
  if (static_cast<EntryType>(root[kEntryType]) != EntryType::Root) return IoError::BadData;
  image.root = CompoundNode::Make(CompoundNode::Kind::Storage, ElementName(u"Root Entry"));
  image.root->classId = ClassIdAt(root + kEntryClassId);
  image.root->stateBits = Get32(root + kEntryStateBits);
  image.root->created = Get64(root + kEntryCreated);
  image.root->modified = Get64(root + kEntryModified);

  image.miniStreamSize = StreamSize(root);
  auto miniChain = std::make_shared<std::vector<std::uint32_t>>();
  if (image.miniStreamSize > 0) {
    // This walk goes by the size, not by the end marker, so the chain has just enough sectors to
    // cover the mini stream.
    if (const IoError error = Walk(Get32(root + kEntryStartSector), fat_, *claims_,
                                   Ceiling(image.miniStreamSize, shift_), *miniChain);
        error != IoError::None)
      return error;
  }
  image.miniStream.sectors = std::move(miniChain);
  // Rounds down, so a mini sector that is cut off by the end of the mini stream cannot be claimed:
  // 100 bytes offer one mini sector. Every claimed one then lies wholly within
  // `miniStream.sectors`.
  miniClaims_.emplace(image.miniStreamSize >> kMiniSectorShift);

  // The entries of a storage form a tree through their left and right links; each entry is
  // reached once, from its storage's child link or a sibling's link, and the walk keeps its own
  // stack, so that no damaged tree can loop or exhaust the call stack.
  std::vector<bool> reached(entryCount);
  // The root counts as reached, so a link that leads back to it is refused.
  reached[0] = true;
  std::vector<std::pair<std::uint32_t, CompoundNode*>> pending{
      {Get32(root + kEntryChild), image.root.get()}};
  while (!pending.empty()) {
    // The pair is copied, since the pop destroys the original and the pushes below may move the
    // stack's storage.
    const auto [index, storage] = pending.back();
    pending.pop_back();
    if (index == kNoEntry) continue;
    if (index >= entryCount || reached[index]) return IoError::BadData;
    reached[index] = true;
    const char* entry = directory.data() + std::size_t{index} * kEntryBytes;
    std::shared_ptr<CompoundNode> node;
    if (const IoError error = ReadEntry(entry, *storage, node); error != IoError::None)
      return error;
    pending.emplace_back(Get32(entry + kEntryLeft), storage);
    pending.emplace_back(Get32(entry + kEntryRight), storage);
    // The raw pointer must be taken before the node is moved into Attach, and it relies on the
    // parent keeping the node alive until the stack is empty. A stream's child link is ignored.
    if (node->IsStorage()) pending.emplace_back(Get32(entry + kEntryChild), node.get());
    storage->Attach(std::move(node));
  }
  return IoError::None;
}

IoError Reader::ReadEntry(const char* entry, CompoundNode& storage,
                          std::shared_ptr<CompoundNode>& node) {
  const auto type = static_cast<EntryType>(entry[kEntryType]);
  if (type != EntryType::Storage && type != EntryType::Stream) return IoError::BadData;
  const std::size_t nameBytes = Get16(entry + kEntryNameLength);
  // At least one character and the terminating zero, within the field.
  if (nameBytes % 2 != 0 || nameBytes < 4 || nameBytes > (kMaxNameUnits + 1) * 2)
    return IoError::BadData;
  // The stored length counts bytes and includes the terminating zero: 8 bytes give 3 characters.
  std::u16string units(nameBytes / 2 - 1, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(Get16(entry + kEntryName + 2 * i));
  if (units.find(u'\0') != std::u16string::npos) return IoError::BadData;
  ElementName name(std::move(units));
  // Must come before the name is moved into the new node. The links alone would let two entries of
  // one storage carry the same name.
  if (storage.Find(name)) return IoError::BadData;

  const bool isStream = type == EntryType::Stream;
  node = CompoundNode::Make(isStream ? CompoundNode::Kind::Stream : CompoundNode::Kind::Storage,
                            std::move(name));
  if (!isStream) {
    node->classId = ClassIdAt(entry + kEntryClassId);
    node->stateBits = Get32(entry + kEntryStateBits);
    node->created = Get64(entry + kEntryCreated);
    node->modified = Get64(entry + kEntryModified);
    return IoError::None;
  }
  node->size = StreamSize(entry);
  // An empty stream owns no sectors, so its start field is not looked at and `stored` stays as
  // Make left it.
  if (node->size == 0) return IoError::None;
  auto chain = std::make_shared<std::vector<std::uint32_t>>();
  // The size alone decides which table applies. A stream of 4095 bytes needs 64 mini sectors of 64
  // bytes; one of 4096 bytes needs 8 ordinary sectors of 512.
  node->stored.mini = node->size < kMiniStreamCutoff;
  const IoError error = node->stored.mini
                            ? Walk(Get32(entry + kEntryStartSector), miniFat_, *miniClaims_,
                                   Ceiling(node->size, kMiniSectorShift), *chain)
                            : Walk(Get32(entry + kEntryStartSector), fat_, *claims_,
                                   Ceiling(node->size, shift_), *chain);
  node->stored.sectors = std::move(chain);
  return error;
}

}  // namespace

IoError ReadCompoundImage(QwStream& file, CompoundImage& image) { return Reader(file).Read(image); }

// Maps each piece of the range to its place in the file. With 512-byte sectors, take a small
// stream in mini sectors 3 and 10 and a mini stream in sectors 20 and 21. Offset 70 falls 6 bytes
// into mini sector 10, at 646 of the mini stream. That is 134 bytes into sector 21, at 10886, and
// the header's 512 bytes make it 11398.
IoError ReadStoredBytes(QwStream& file, const CompoundImage& image, const CompoundNode& stream,
                        std::uint64_t offset, char* data, std::size_t size) {
  const std::vector<std::uint32_t>& chain = *stream.stored.sectors;
  const std::vector<std::uint32_t>& miniChain = *image.miniStream.sectors;
  const unsigned shift = image.sectorShift;
  const std::uint64_t sectorMask = (std::uint64_t{1} << shift) - 1;
  const unsigned ownShift = stream.stored.mini ? kMiniSectorShift : shift;
  const std::uint64_t ownMask = (std::uint64_t{1} << ownShift) - 1;
  // Pieces that lie next to each other in the file are read in one call.
  std::uint64_t runStart = 0;
  std::size_t runLength = 0;
  char* runData = data;
  for (std::size_t done = 0; done < size;) {
    const std::uint64_t at = offset + done;
    std::uint64_t place = (std::uint64_t{chain[at >> ownShift]} << ownShift) | (at & ownMask);
    if (stream.stored.mini)
      place = (std::uint64_t{miniChain[place >> shift]} << shift) | (place & sectorMask);
    const std::uint64_t fileOffset = place + (std::uint64_t{1} << shift);
    // Ends the piece at the next border of the stream's own unit. Mini sectors divide a sector
    // evenly, so a piece never crosses a sector border either.
    const std::size_t piece = static_cast<std::size_t>(
        std::min<std::uint64_t>(size - done, ownMask + 1 - (at & ownMask)));
    // The run is read only when the next piece does not continue it. `runData` then moves on by
    // what was read, which keeps the output in step with the stream.
    if (runLength > 0 && fileOffset != runStart + runLength) {
      if (const IoError error = ReadAt(file, runStart, runData, runLength); error != IoError::None)
        return error;
      runData += runLength;
      runLength = 0;
    }
    if (runLength == 0) runStart = fileOffset;
    runLength += piece;
    done += piece;
  }
  return runLength > 0 ? ReadAt(file, runStart, runData, runLength) : IoError::None;
}

}  // namespace kyr
