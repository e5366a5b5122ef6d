/*
 * Searches and edits the sorted entries of one index page in memory, marking the pages an edit
 * touches as modified.
 */
#include "kyr/file/dbase/ndx_page.h"

#include <algorithm>

namespace kyr {

std::uint16_t KyrNDXPage::FindPos(const KyrNDXKey& key) const {
  // The binary search needs entries in key order. With one value under records 3 and 5, a key of
  // record 0 finds 3, as Equal is not Less.
  auto first = std::partition_point(entries_.begin(), entries_.end(), [&](const KyrNDXNode& node) {
    return node.key.Compare(key) == StringCompare::Less;
  });
  return static_cast<std::uint16_t>(first - entries_.begin());
}

void KyrNDXPage::Insert(std::uint16_t position, KyrNDXNode node) {
  entries_.insert(entries_.begin() + position, std::move(node));
  modified_ = true;
}

void KyrNDXPage::Remove(std::uint16_t position) {
  entries_.erase(entries_.begin() + position);
  modified_ = true;
}

void KyrNDXPage::MoveTail(std::uint16_t position, KyrNDXPage& target) {
  for (auto it = entries_.begin() + position; it != entries_.end(); ++it)
    target.entries_.push_back(std::move(*it));
  entries_.erase(entries_.begin() + position, entries_.end());
  modified_ = true;
  target.modified_ = true;
}

}  // namespace kyr
