#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/file/dbase/ndx_key.h"

namespace kyr {

/// One entry of an index page: a key and, in an interior page, the child that holds the keys
/// greater than it and not greater than the next entry's key.
struct KyrNDXNode {
  std::uint32_t child = 0;
  KyrNDXKey key;
};

/// One index page held in memory. A page is a leaf when it has no leftmost child. Children are
/// counted by slot: slot 0 is the leftmost child, slot i + 1 the child of entry i, so that entry
/// i separates slots i and i + 1 and carries a copy of the greatest key below slot i.
class KyrNDXPage {
 public:
  KyrNDXPage(std::uint32_t number, std::uint16_t capacity) : number_(number) {
    entries_.reserve(capacity + 1u);
  }

  std::uint32_t GetNumber() const { return number_; }
  bool IsLeaf() const { return leftmost_ == 0; }
  std::uint16_t Count() const { return static_cast<std::uint16_t>(entries_.size()); }
  KyrNDXNode& operator[](std::uint16_t position) { return entries_[position]; }
  const KyrNDXNode& operator[](std::uint16_t position) const { return entries_[position]; }

  std::uint32_t GetLeftmost() const { return leftmost_; }
  void SetLeftmost(std::uint32_t page) {
    leftmost_ = page;
    modified_ = true;
  }
  /// The child at a slot (0 to Count()).
  std::uint32_t ChildAt(std::uint16_t slot) const {
    return slot == 0 ? leftmost_ : entries_[slot - 1u].child;
  }
  /// The first position whose key is not less than `key`; Count() when every key is less.
  std::uint16_t FindPos(const KyrNDXKey& key) const;

  /// Inserts before `position` (which may be Count()). The page may hold one entry more than
  /// its capacity until the tree splits it.
  void Insert(std::uint16_t position, KyrNDXNode node);
  void Append(KyrNDXNode node) { Insert(Count(), std::move(node)); }
  void Remove(std::uint16_t position);
  /// Moves the entries from `position` on to the end of `target`.
  void MoveTail(std::uint16_t position, KyrNDXPage& target);

  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 private:
  std::uint32_t number_;
  std::uint32_t leftmost_ = 0;
  bool modified_ = false;
  std::vector<KyrNDXNode> entries_;
};

/// A counted reference to a page of the cache: a page stays loaded while one is held.
using KyrNDXPagePtr = std::shared_ptr<KyrNDXPage>;

}  // namespace kyr
