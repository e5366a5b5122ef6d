#include "kyr/engine/hash_string_list.h"

namespace kyr {

std::uint32_t KyrHashString::Hash(std::string_view name) {
  std::uint32_t hash = 0;
  for (const char c : ToLower(name.substr(0, name.find('\0')))) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint32_t upper = byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
    hash = 2 * hash + upper;
  }
  return hash;
}

const KyrHashString* KyrHashStringList::Find(const String& name) const {
  return Find(KyrHashString(name));
}

const KyrHashString* KyrHashStringList::Find(const KyrHashString& wanted) const {
  for (const auto& entry : entries_) {
    if (entry->hash != wanted.hash) continue;
    if (caseSensitive_ ? entry->name == wanted.name : EqualsIgnoreCase(entry->name, wanted.name))
      return entry.get();
  }
  return nullptr;
}

}  // namespace kyr
