/*
 * Looks message texts up by binary search over pointers into the caller's table, which the
 * constructor sorts by id once.
 */
#include "kyr/platform/text/resource_manager.h"

#include <algorithm>

namespace kyr {

SimpleResMgr::SimpleResMgr(std::span<const ResourceString> table) {
  byId_.reserve(table.size());
  for (const ResourceString& entry : table) byId_.push_back(&entry);
  // Equal ids keep their table order, and `lower_bound` in Find lands on the first of them.
  std::stable_sort(byId_.begin(), byId_.end(),
                   [](const ResourceString* a, const ResourceString* b) { return a->id < b->id; });
}

const ResourceString* SimpleResMgr::Find(std::uint32_t id) const {
  const auto found = std::lower_bound(
      byId_.begin(), byId_.end(), id,
      [](const ResourceString* entry, std::uint32_t wanted) { return entry->id < wanted; });
  return found != byId_.end() && (*found)->id == id ? *found : nullptr;
}

String SimpleResMgr::ReadString(std::uint32_t id) const {
  const ResourceString* entry = Find(id);
  // An entry with a null text reads as empty, though Contains still answers true for it.
  return entry && entry->text ? String(entry->text) : String();
}

bool SimpleResMgr::Contains(std::uint32_t id) const { return Find(id) != nullptr; }

}  // namespace kyr
