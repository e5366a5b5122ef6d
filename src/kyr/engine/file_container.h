#pragma once

#include <cstdint>
#include <vector>

#include "kyr/platform/io/dir_entry.h"

namespace kyr {

/// Objects kept in order and found by the file they stand for. The container does not own the
/// objects; it keeps its own copy of each file entry.
template <class T>
class KyrFileContainer {
 public:
  /// The position that means "at the end".
  static constexpr std::uint32_t kAppend = 0xFFFFFFFFu;

  /// Inserts the object with a copy of the file at the position, or appends. False for null.
  bool InsertAt(const DirEntry& file, T* object, std::uint32_t position = kAppend) {
    if (!object) return false;
    const std::size_t at = position >= entries_.size() ? entries_.size() : position;
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), {file, object});
    return true;
  }
  /// Replaces the object of the old file by the new one under the new file, at its position.
  bool ReplaceAt(const DirEntry& oldFile, const DirEntry& newFile, T* object) {
    const std::uint32_t position = PositionOf(oldFile);
    return position != kAppend && ReplaceAt(position, newFile, object);
  }
  bool ReplaceAt(std::uint32_t position, const DirEntry& file, T* object) {
    if (position >= entries_.size() || !object) return false;
    entries_[position] = {file, object};
    return true;
  }
  bool Replace(const T* old, const DirEntry& file, T* object) {
    const std::uint32_t position = GetPos(old);
    return position != kAppend && ReplaceAt(position, file, object);
  }

  /// The file of a listed object; for an object not listed, an entry with no file.
  DirEntry GetKey(const T* object) const {
    const std::uint32_t position = GetPos(object);
    return position != kAppend ? entries_[position].file : DirEntry(DirEntryFlag::None);
  }
  /// The object listed first for the file; null when none.
  T* Lookup(const DirEntry& file) const {
    const std::uint32_t position = PositionOf(file);
    return position != kAppend ? entries_[position].object : nullptr;
  }

  bool RemoveAt(const DirEntry& file) { return RemoveAt(PositionOf(file)); }
  bool RemoveAt(std::uint32_t position) {
    if (position >= entries_.size()) return false;
    entries_.erase(entries_.begin() + position);
    return true;
  }
  bool Remove(const T* object) { return RemoveAt(GetPos(object)); }
  void Clear() { entries_.clear(); }

  std::uint32_t Count() const { return static_cast<std::uint32_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  T* GetObject(std::uint32_t position) const {
    return position < entries_.size() ? entries_[position].object : nullptr;
  }
  /// The position of the object, or `kAppend` when it is not listed.
  std::uint32_t GetPos(const T* object) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].object == object) return static_cast<std::uint32_t>(i);
    return kAppend;
  }

 private:
  struct Entry {
    DirEntry file;
    T* object;
  };

  std::uint32_t PositionOf(const DirEntry& file) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].file == file) return static_cast<std::uint32_t>(i);
    return kAppend;
  }

  std::vector<Entry> entries_;
};

}  // namespace kyr
