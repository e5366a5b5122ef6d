/*
 * Searches and changes a B+ tree of text or number keys, stored in pages of kPage bytes with the
 * header in page 0. The keys proper stand in the leaves, while interior pages hold separators that
 * guide the way down. Operations work on cached pages along a path of pages and slots from the
 * root to a leaf; Insert splits full pages back up that path, and Delete merges them or borrows
 * from a neighbour. Changes reach the stream when Trim drops pages or when Flush writes the pages
 * and then the header. Discard returns to what the file holds.
 */
#include "kyr/file/dbase/ndx_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "kyr/file/dbase/file_bytes.h"

namespace kyr {

namespace {

using namespace dbase;

// Deeper than any tree of 2^32 records with at least two entries a page: a longer way down
// means the pages refer to each other in a circle.
constexpr std::size_t kMaxDepth = 40;
// Pages beyond this many are written out and dropped when nothing holds them.
constexpr std::size_t kCacheLimit = 256;
constexpr std::uint32_t kPage = NdxValue(NdxLayout::PageSize);
constexpr std::uint32_t kEntryOverhead = NdxValue(NdxLayout::EntryOverhead);

}  // namespace

// byNumber_ holds the address of the entry within pages_, so both must change together. Putting a
// number that is already there replaces its page.
void KyrNDXFile::PageCache::Put(std::uint32_t number, KyrNDXPagePtr page) {
  if (number >= byNumber_.size()) byNumber_.resize(std::size_t{number} + 1);
  KyrNDXPagePtr& entry = pages_[number];
  entry = std::move(page);
  byNumber_[number] = &entry;
}

// The pointer is cleared first, since it would point at a destroyed entry once pages_ lets go of
// it.
void KyrNDXFile::PageCache::Erase(std::uint32_t number) {
  if (number < byNumber_.size()) byNumber_[number] = nullptr;
  pages_.erase(number);
}

// Empties the file at the path and starts with an empty leaf as root: page 0 is the header and
// page 1 the root, hence a pageCount of 2. Flush writes page 1 first, at kPage, and then fills
// page 0.
bool KyrNDXFile::Create(const String& path, const NdxHeader& header, TextEncoding encoding) {
  Close();
  using enum StreamMode;
  if (!stream_.Open(path, StreamModes{Read, Write, Truncate, ShareDenyWrite})) return false;
  stream_.SetBufferSize(kPage);
  knownSize_ = 0;
  encoding_ = encoding;
  header_ = header;
  header_.root = 1;
  header_.pageCount = 2;
  stored_ = header_;
  stored_.pageCount = 0;  // so that Flush writes the header
  auto root = std::make_shared<KyrNDXPage>(1, header_.maxEntries);
  root->SetModified(true);
  cache_.Put(1, std::move(root));
  return Flush();
}

NdxResult KyrNDXFile::Open(const String& path, StreamModes mode, TextEncoding encoding) {
  Close();
  if (!stream_.Open(path, mode)) return NdxResult::IoError;
  stream_.SetBufferSize(kPage);
  encoding_ = encoding;
  return Discard();
}

// Pages still modified in the cache are dropped, not written, so a change that is to last needs
// Flush before this.
void KyrNDXFile::Close() {
  cache_.Clear();
  knownSize_.reset();
  stream_.Close();
}

// Serves both to open a file and to give up a failed change: the header is read again, so root and
// pageCount go back to the stored ones, and pages are loaded afresh when asked for.
NdxResult KyrNDXFile::Discard() {
  cache_.Clear();
  touched_ = false;
  // Pages of a failed change may wait in the stream's buffer still.
  stream_.DiscardBuffer();
  // An error left from earlier would make ShortRead take a file that is merely too short for an
  // IoError.
  stream_.ResetError();
  std::array<std::uint8_t, kPage> bytes{};
  stream_.RefreshBuffer();
  std::uint64_t size = stream_.GetSize();
  knownSize_ = size;
  stream_.Seek(0);
  if (stream_.Read(bytes.data(), bytes.size()) != bytes.size()) {
    return ShortRead();
  }
  header_ = NdxHeader::Decode(bytes);
  stored_ = header_;
  return header_.IsValid(size) ? NdxResult::Ok : NdxResult::Damaged;
}

NdxResult KyrNDXFile::ShortRead() {
  // A failed read keeps its error on the stream for the caller to report; an end of data only
  // means that the file is shorter than its header says.
  if (!IsSuccess(stream_.GetError())) return NdxResult::IoError;
  stream_.ResetError();
  return NdxResult::Damaged;
}

// Gives the text the form it would have after a trip through the file: encoded, cut to keyLength
// bytes, without trailing spaces. With a keyLength of 4, "ab  cd" is cut to "ab  " and becomes
// "ab". Without this, a long or padded text would not equal the key that ReadPage builds from its
// entry.
KyrNDXKey KyrNDXFile::TextKey(const wum::OUString& text, std::uint32_t record) const {
  String bytes = OUStringToString(text, encoding_);
  std::size_t length = encoding_ == TextEncoding::System
                           ? Utf8Cut(bytes, header_.keyLength)
                           : std::min<std::size_t>(bytes.size(), header_.keyLength);
  bytes.resize(length);
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  return KyrNDXKey::Text(StringToOUString(bytes, encoding_), record);
}

KyrNDXKey KyrNDXFile::NumberKey(double number, std::uint32_t record) const {
  return KyrNDXKey::Number(number, record);
}

// Makes the copy of a leaf key that stands in an interior page. In a unique index it carries
// record 0, as WritePage stores it, so the copy is the same in memory as after reading it back.
KyrNDXKey KyrNDXFile::Separator(const KyrNDXKey& key) const {
  KyrNDXKey separator(key);
  if (header_.unique) separator.SetRecord(0);
  return separator;
}

// Decodes a page from the file without touching the cache; Load adds it there only on Ok, so a
// damaged page is never cached.
NdxResult KyrNDXFile::ReadPage(std::uint32_t number, KyrNDXPagePtr& page) {
  std::array<std::uint8_t, kPage> bytes{};
  stream_.Seek(std::uint64_t{number} * kPage);
  if (stream_.Read(bytes.data(), bytes.size()) != bytes.size()) {
    return ShortRead();
  }
  auto count = static_cast<std::uint16_t>(Get32(&bytes[0]));
  // The count steers the offsets read below, so one above the header's maximum is refused before
  // any entry is decoded.
  if (count > header_.maxEntries) return NdxResult::Damaged;
  page = std::make_shared<KyrNDXPage>(number, header_.maxEntries);
  page->SetLeftmost(Get32(&bytes[4]));
  std::size_t offset = NdxValue(NdxLayout::PageHeaderSize);
  for (std::uint16_t i = 0; i < count; ++i, offset += header_.keyLength + kEntryOverhead) {
    const std::uint8_t* entry = &bytes[offset];
    KyrNDXNode node;
    std::uint32_t record = Get32(entry);
    if (header_.keyType == NdxKeyType::Character) {
      std::string_view text(reinterpret_cast<const char*>(entry + 4), header_.keyLength);
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      node.key = KyrNDXKey::Text(StringToOUString(text, encoding_), record);
    } else {
      std::uint64_t bits = 0;
      // The double is stored with its lowest byte first, so the loop starts at the highest: for
      // 1.0 it takes 0x3F from entry[11], then 0xF0 from entry[10], then six zero bytes.
      for (int b = 7; b >= 0; --b) bits = bits << 8 | entry[4 + b];
      node.key = KyrNDXKey::Number(std::bit_cast<double>(bits), record);
    }
    node.child = Get32(entry + 4 + header_.keyLength);
    // Leaf entries have child 0 and interior entries a real page; a page that mixes the two is
    // damaged.
    if (node.child == 0 ? !page->IsLeaf() : page->IsLeaf()) return NdxResult::Damaged;
    page->Append(std::move(node));
  }
  // The page now equals its stored form, so Flush and Trim need not write it.
  page->SetModified(false);
  return NdxResult::Ok;
}

// Encodes the page as ReadPage decodes it and hands it to the stream. The modified flag is left to
// the caller, which clears it or drops the page only after success.
bool KyrNDXFile::WritePage(const KyrNDXPage& page) {
  std::array<std::uint8_t, kPage> bytes{};
  Put32(&bytes[0], page.Count());
  Put32(&bytes[4], page.GetLeftmost());
  std::size_t offset = NdxValue(NdxLayout::PageHeaderSize);
  for (std::uint16_t i = 0; i < page.Count(); ++i, offset += header_.keyLength + kEntryOverhead) {
    const KyrNDXNode& node = page[i];
    std::uint8_t* entry = &bytes[offset];
    Put32(entry, header_.unique && !page.IsLeaf() ? 0 : node.key.GetRecord());
    if (header_.keyType == NdxKeyType::Character) {
      String text = OUStringToString(node.key.GetText(), encoding_);
      std::memset(entry + 4, ' ', header_.keyLength);
      std::copy_n(text.data(), std::min<std::size_t>(text.size(), header_.keyLength), entry + 4);
    } else {
      auto bits = std::bit_cast<std::uint64_t>(node.key.GetNumber());
      for (int b = 0; b < 8; ++b) entry[4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    Put32(entry + 4 + header_.keyLength, node.child);
  }
  const std::uint64_t start = std::uint64_t{page.GetNumber()} * kPage;
  // The size known from this object's own reads and writes spares asking the file for each
  // page; the file is asked before its size is set, which must never cut it, and a size that
  // cannot be learnt decides nothing.
  std::uint64_t size = knownSize_ ? *knownSize_ : stream_.GetSize();
  if (size > start && size < start + kPage) size = stream_.GetSize();
  // Forgotten until the write has succeeded, since a failure leaves the size in doubt.
  knownSize_.reset();
  if (!IsSuccess(stream_.GetError())) return false;
  touched_ = true;
  // A page beyond the end is written whole: the zeros after its entries extend the file as
  // setting its size first would, without a call of their own.
  std::size_t length = offset;
  // For example, page 5 of a file of five pages starts just at the end, so all kPage bytes are
  // written and the file has six pages. A page wholly inside the file is written only up to its
  // last entry, and older bytes after that stay, which the count keeps from being read.
  if (size <= start)
    length = kPage;
  else if (size < start + kPage && !stream_.SetStreamSize(start + kPage))
    return false;
  stream_.Seek(start);
  if (stream_.Write(bytes.data(), length) != length) return false;
  knownSize_ = std::max(size, start + kPage);
  return true;
}

// stored_ follows header_ only after the write succeeded, so a failed one is tried again by the
// next Flush.
bool KyrNDXFile::WriteHeader() {
  std::array<std::uint8_t, kPage> bytes{};
  header_.Encode(bytes);
  touched_ = true;
  stream_.Seek(0);
  const std::optional<std::uint64_t> size = knownSize_;
  knownSize_.reset();
  if (stream_.Write(bytes.data(), bytes.size()) != bytes.size()) return false;
  if (size) knownSize_ = std::max<std::uint64_t>(*size, bytes.size());
  stored_ = header_;
  return true;
}

// Writes the modified pages, then the header if root or pageCount changed, so the header is not
// written when a page before it failed. Pages not yet written keep their flag, and another call
// takes them up again.
bool KyrNDXFile::Flush() {
  for (const auto& [number, page] : cache_.Pages()) {
    if (!page->IsModified()) continue;
    if (!WritePage(*page)) return false;
    page->SetModified(false);
  }
  if ((header_.root != stored_.root || header_.pageCount != stored_.pageCount) && !WriteHeader())
    return false;
  if (!stream_.Flush()) {
    knownSize_.reset();  // what reached the file is unknown
    return false;
  }
  touched_ = false;
  return true;
}

// A use count of 1 means that only the cache holds the page; one held by a path or position must
// stay, or a later Load would make a second object for the same page. A page that cannot be
// written stays cached and modified, so the failure is left for Flush to meet.
void KyrNDXFile::Trim() {
  if (cache_.Size() <= kCacheLimit) return;
  cache_.EraseIf([this](const KyrNDXPagePtr& page) {
    return page.use_count() == 1 && (!page->IsModified() || WritePage(*page));
  });
}

// Numbers come from the growing pageCount alone, so pages that left the tree are not used again.
// The changed count also makes the next Flush write the header.
KyrNDXPagePtr KyrNDXFile::NewPage() {
  std::uint32_t number = header_.pageCount++;
  auto page = std::make_shared<KyrNDXPage>(number, header_.maxEntries);
  page->SetModified(true);
  cache_.Put(number, page);
  return page;
}

// Page 0 is the header and so no valid child. The cache is asked first because a changed page may
// exist only there, and its users must share one object.
NdxResult KyrNDXFile::Load(std::uint32_t number, KyrNDXPagePtr& page) {
  if (number == 0 || number >= header_.pageCount) return NdxResult::Damaged;
  if (KyrNDXPagePtr* found = cache_.Find(number)) {
    page = *found;
    return NdxResult::Ok;
  }
  NdxResult result = ReadPage(number, page);
  if (result == NdxResult::Ok) cache_.Put(number, page);
  return result;
}

// Fills path from the root to a leaf with the slot taken in each page. An interior slot names a
// child, 0 being the leftmost; the leaf's slot is where the key stands or would go, and may equal
// Count, one past the last entry.
NdxResult KyrNDXFile::Descend(const KyrNDXKey& key, Path& path) {
  path.clear();
  std::uint32_t number = header_.root;
  for (;;) {
    KyrNDXPagePtr page;
    NdxResult result = Load(number, page);
    if (result != NdxResult::Ok) return result;
    const std::uint16_t slot = page->FindPos(key);
    const bool leaf = page->IsLeaf();
    // Taken before the page moves into the path, after which the local pointer is empty.
    number = page->ChildAt(slot);
    path.emplace_back(std::move(page), slot);
    if (leaf) return NdxResult::Ok;
    if (path.size() > kMaxDepth) return NdxResult::Damaged;
  }
}

// Adds to the path instead of clearing it, so that Settle can replace just the lower part. The
// page is copied into the path because its leftmost child is still needed for the next step.
NdxResult KyrNDXFile::DescendToFirst(std::uint32_t number, Path& path) {
  KyrNDXPagePtr page;
  NdxResult result = Load(number, page);
  while (result == NdxResult::Ok) {
    path.emplace_back(page, 0);
    if (page->IsLeaf()) return NdxResult::Ok;
    if (path.size() > kMaxDepth) return NdxResult::Damaged;
    result = Load(page->GetLeftmost(), page);
  }
  return result;
}

// Turns a slot past the end of a leaf into the first entry of the next one. An interior page with
// Count entries has Count + 1 children, so slot == Count means its last child is done and the
// climb goes on. The loop repeats over empty leaves; an empty path means the end of the index.
NdxResult KyrNDXFile::Settle(Path& path) {
  while (!path.empty() && path.back().second >= path.back().first->Count()) {
    path.pop_back();
    while (!path.empty() && path.back().second >= path.back().first->Count()) path.pop_back();
    if (path.empty()) break;
    auto& [page, slot] = path.back();
    ++slot;
    NdxResult result = DescendToFirst(page->ChildAt(slot), path);
    if (result != NdxResult::Ok) return result;
  }
  return NdxResult::Ok;
}

NdxResult KyrNDXFile::First(Position& position) {
  position.path_.clear();
  NdxResult result = DescendToFirst(header_.root, position.path_);
  if (result == NdxResult::Ok) result = Settle(position.path_);
  if (result != NdxResult::Ok) position.path_.clear();
  return result;
}

// Leaves the position at the first entry from the key's place onward, or with an empty path when
// there is none or the search failed.
NdxResult KyrNDXFile::LowerBound(const KyrNDXKey& key, Position& position) {
  NdxResult result = Descend(key, position.path_);
  if (result == NdxResult::Ok) result = Settle(position.path_);
  if (result != NdxResult::Ok) position.path_.clear();
  return result;
}

NdxResult KyrNDXFile::Next(Position& position) {
  if (position.path_.empty()) return NdxResult::Ok;
  ++position.path_.back().second;
  NdxResult result = Settle(position.path_);
  if (result != NdxResult::Ok) position.path_.clear();
  return result;
}

// On Ok the path ends at the key's own leaf slot, which Delete relies on.
NdxResult KyrNDXFile::FindExact(const KyrNDXKey& key, Path& path) {
  NdxResult result = Descend(key, path);
  if (result != NdxResult::Ok) return result;
  auto& [leaf, slot] = path.back();
  if (slot < leaf->Count() && (*leaf)[slot].key.Compare(key) == StringCompare::Equal)
    return NdxResult::Ok;
  if (key.GetRecord() == 0) return NdxResult::NotFound;
  // Interior copies in a unique index carry no record, so the way down by value and record
  // may miss among equal values; walk the run of the value instead.
  KyrNDXKey byValue(key);
  byValue.SetRecord(0);
  Position position;
  result = LowerBound(byValue, position);
  while (result == NdxResult::Ok && position.IsValid() &&
         position.Key().CompareValue(key) == StringCompare::Equal) {
    if (position.Key().GetRecord() == key.GetRecord()) {
      path = std::move(position.path_);
      return NdxResult::Ok;
    }
    result = Next(position);
  }
  return result == NdxResult::Ok ? NdxResult::NotFound : result;
}

NdxResult KyrNDXFile::Find(const KyrNDXKey& key) {
  Path path;
  return FindExact(key, path);
}

// Puts the key in its leaf even if that is full; the page may hold one entry too many until
// SplitUp has run. Equal keys are not looked for, so a caller that wants none calls Find first.
NdxResult KyrNDXFile::Insert(const KyrNDXKey& key) {
  // The way down is kept between inserts, so that a build allocates it once.
  Path& path = insertPath_;
  NdxResult result = Descend(key, path);
  if (result != NdxResult::Ok) {
    path.clear();
    return result;
  }
  auto& [leaf, slot] = path.back();
  leaf->Insert(slot, KyrNDXNode{0, key});
  // True only when the key went last in its leaf and each page above took its last child, which
  // makes it the last key of the whole tree.
  bool appending = slot + 1u == leaf->Count();
  for (std::size_t level = 0; appending && level + 1 < path.size(); ++level)
    appending = path[level].second == path[level].first->Count();
  result = SplitUp(path, appending);
  // The path's references must go before Trim, which keeps pages that are held elsewhere.
  path.clear();
  Trim();
  return result;
}

// Works from the leaf upward and stops at the first page that is not overfull, as nothing above it
// changes. With maxEntries 4, a leaf of 5 splits into 3 and 2, or into 4 and 1 when appending.
NdxResult KyrNDXFile::SplitUp(Path& path, bool appending) {
  const std::uint16_t most = header_.maxEntries;
  for (std::size_t level = path.size(); level-- > 0;) {
    KyrNDXPage& page = *path[level].first;
    if (page.Count() <= most) return NdxResult::Ok;
    KyrNDXPagePtr sibling = NewPage();
    KyrNDXNode separator;
    std::uint16_t count = page.Count();
    if (page.IsLeaf()) {
      // Keys that arrive in order leave full pages behind them.
      auto keep = static_cast<std::uint16_t>(appending ? most : count - count / 2);
      page.MoveTail(keep, *sibling);
      separator.key = Separator(page[keep - 1u].key);
    } else {
      // The middle key moves up instead of being copied, and its child becomes the sibling's
      // leftmost. Of 5 entries, 0 and 1 stay, 2 goes up, and 3 and 4 move.
      auto middle = static_cast<std::uint16_t>(count / 2);
      separator.key = page[middle].key;
      sibling->SetLeftmost(page[middle].child);
      page.MoveTail(middle + 1u, *sibling);
      page.Remove(middle);
    }
    separator.child = sibling->GetNumber();
    // The root itself was split, so the tree grows by one level: the new root has the old one as
    // leftmost child and the sibling after it.
    if (level == 0) {
      KyrNDXPagePtr root = NewPage();
      root->SetLeftmost(page.GetNumber());
      root->Append(std::move(separator));
      header_.root = root->GetNumber();
      return NdxResult::Ok;
    }
    auto& [parent, slot] = path[level - 1];
    // At this slot the separator follows the split page and leads to the sibling, while the entry
    // that stood here moves up one and now bounds the sibling. The parent may become overfull by
    // this, which the next turn handles.
    parent->Insert(slot, std::move(separator));
  }
  return NdxResult::Ok;
}

NdxResult KyrNDXFile::Delete(const KyrNDXKey& key) {
  Path path;
  NdxResult result = FindExact(key, path);
  if (result == NdxResult::Ok) result = Remove(path);
  path.clear();
  Trim();
  return result;
}

// Finds the key just before the path's leaf slot without changing the path. At slot 0 it climbs to
// the nearest page with a child further left and follows last children down from there. When there
// is none, the key is the first of the tree and found stays false.
NdxResult KyrNDXFile::Predecessor(const Path& path, KyrNDXKey& key, bool& found) {
  found = false;
  const auto& [leaf, slot] = path.back();
  if (slot > 0) {
    key = (*leaf)[slot - 1u].key;
    found = true;
    return NdxResult::Ok;
  }
  for (std::size_t level = path.size() - 1; level-- > 0;) {
    const auto& [page, childSlot] = path[level];
    if (childSlot == 0) continue;
    KyrNDXPagePtr below;
    NdxResult result = Load(page->ChildAt(childSlot - 1u), below);
    for (std::size_t depth = 0; result == NdxResult::Ok && !below->IsLeaf(); ++depth) {
      if (depth > kMaxDepth) return NdxResult::Damaged;
      result = Load(below->ChildAt(below->Count()), below);
    }
    if (result != NdxResult::Ok) return result;
    if (below->Count() == 0) return NdxResult::Damaged;
    key = (*below)[below->Count() - 1u].key;
    found = true;
    return NdxResult::Ok;
  }
  return NdxResult::Ok;
}

NdxResult KyrNDXFile::Remove(Path& path) {
  auto& [leaf, slot] = path.back();
  if (slot + 1u == leaf->Count()) {
    // The key is the greatest of its leaf, and a copy of it may stand above: the key before it
    // takes its place there, wherever the rebalancing below moves the entries.
    KyrNDXKey previous;
    bool found = false;
    NdxResult result = Predecessor(path, previous, found);
    if (result != NdxResult::Ok) return result;
    // The nearest page above where the path did not take the last child holds the separator for
    // this leaf. If a leaf of 10, 20, 30 loses 30, the separator 30 becomes 20. If no page
    // qualifies, the key was the greatest of the tree and has no copy.
    for (std::size_t level = path.size() - 1; found && level-- > 0;) {
      auto& [page, childSlot] = path[level];
      if (childSlot < page->Count()) {
        (*page)[childSlot].key = Separator(previous);
        page->SetModified(true);
        break;
      }
    }
  }
  leaf->Remove(slot);
  return Rebalance(path, path.size() - 1);
}

// Brings the page at level back to at least half of maxEntries, with the help of a neighbour under
// the same parent. A merge takes an entry from the parent, so the loop then looks at that;
// borrowing leaves the parent's count alone and ends the work.
NdxResult KyrNDXFile::Rebalance(Path& path, std::size_t level) {
  const std::uint16_t half = header_.maxEntries / 2;
  for (;; --level) {
    KyrNDXPagePtr page = path[level].first;
    if (level == 0) {
      // An interior root without entries has a single child left, which becomes the root. An empty
      // leaf may stay as root.
      if (!page->IsLeaf() && page->Count() == 0) header_.root = page->GetLeftmost();
      return NdxResult::Ok;
    }
    if (page->Count() >= half) return NdxResult::Ok;
    auto& [parent, slot] = path[level - 1];
    if (parent->Count() == 0) return NdxResult::Damaged;
    // The right neighbour is used unless the page is the last child. In a parent of 3 entries,
    // child 1 pairs with child 2 over separator 1, and child 3 with child 2 over separator 2.
    bool pageIsLeft = slot < parent->Count();
    auto separator = static_cast<std::uint16_t>(pageIsLeft ? slot : slot - 1u);
    KyrNDXPagePtr neighbour;
    NdxResult result = Load(parent->ChildAt(pageIsLeft ? slot + 1u : slot - 1u), neighbour);
    if (result != NdxResult::Ok) return result;
    KyrNDXPage& left = pageIsLeft ? *page : *neighbour;
    KyrNDXPage& right = pageIsLeft ? *neighbour : *page;
    if (left.IsLeaf() != right.IsLeaf()) return NdxResult::Damaged;
    KyrNDXNode& divider = (*parent)[separator];
    // The divider is changed through a reference below, so the page is marked here.
    parent->SetModified(true);
    // With maxEntries 7, half is 3: counts of 2 and 3 merge into 5, or 6 in interior pages, where
    // the divider comes down too. Counts of 2 and 4 leave 3 on each side by borrowing. So a merged
    // page never exceeds maxEntries, and a lender keeps at least half.
    if (left.Count() + right.Count() < 2 * half) {
      // The divider is the only key between left's last child and right's leftmost one, so it must
      // come down with that child. Between leaves it is a mere copy and is dropped.
      if (!left.IsLeaf()) left.Append(KyrNDXNode{right.GetLeftmost(), divider.key});
      right.MoveTail(0, left);
      // The right page leaves the tree; its page stays in the file unused.
      right.SetModified(false);
      cache_.Erase(right.GetNumber());
      // This entry's child is the right page, so removing it drops the divider and the link
      // together.
      parent->Remove(separator);
      continue;
    }
    if (pageIsLeft) {
      while (left.Count() < half) {
        if (left.IsLeaf()) {
          left.Append(right[0]);
        } else {
          // Interior entries turn through the parent: the divider comes down with right's leftmost
          // child, right's first key goes up, and that key's child becomes the new leftmost. All
          // this reads right[0], so its removal comes last.
          left.Append(KyrNDXNode{right.GetLeftmost(), divider.key});
          divider.key = right[0].key;
          right.SetLeftmost(right[0].child);
        }
        right.Remove(0);
      }
    } else {
      while (right.Count() < half) {
        KyrNDXNode& last = left[left.Count() - 1u];
        if (right.IsLeaf()) {
          right.Insert(0, last);
        } else {
          // The mirror case: the old leftmost child goes into the new first entry before
          // last.child takes its place.
          right.Insert(0, KyrNDXNode{right.GetLeftmost(), divider.key});
          divider.key = last.key;
          right.SetLeftmost(last.child);
        }
        left.Remove(left.Count() - 1u);
      }
    }
    // Between leaves the divider repeats the greatest key of the left one, which borrowing has
    // changed.
    if (left.IsLeaf()) divider.key = Separator(left[left.Count() - 1u].key);
    return NdxResult::Ok;
  }
}

}  // namespace kyr
