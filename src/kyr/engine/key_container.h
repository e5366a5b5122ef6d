#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kyr/platform/text/string.h"

namespace kyr {

/// Objects kept in order and found by name. The container does not own them: removal never
/// destroys an object. Names are compared without regard to case until `SetCaseSensitive`.
/// A second object under a name already present is listed, but `Find` keeps answering the first.
template <class T>
class KyrKeyContainer {
 public:
  /// The position that means "at the end".
  static constexpr std::uint32_t kAppend = 0xFFFFFFFFu;

  KyrKeyContainer() = default;
  KyrKeyContainer(const KyrKeyContainer&) = delete;
  KyrKeyContainer& operator=(const KyrKeyContainer&) = delete;
  virtual ~KyrKeyContainer() = default;

  bool IsCaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on) {
    if (on == caseSensitive_) return;
    caseSensitive_ = on;
    Reindex();
  }

  /// Inserts at the position (or appends) and indexes the name, unless the name is indexed
  /// already. False, changing nothing, for a null object.
  bool InsertAt(const String& name, T* object, std::uint32_t position = kAppend) {
    if (!object) return false;
    const std::size_t at = position >= list_.size() ? list_.size() : position;
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), {name, object});
    index_.try_emplace(Key(name), object);
    Inserted(object);
    return true;
  }

  /// Replaces the object found under the old name by the new one, at its position.
  bool ReplaceAt(const String& oldName, const String& newName, T* object) {
    T* old = Find(oldName);
    if (!old) return false;
    return Replace(old, newName, object);
  }
  /// Replaces the object at the position. False, inserting nothing, when none stood there.
  bool ReplaceAt(std::uint32_t position, const String& name, T* object) {
    if (position >= list_.size()) return false;
    T* old = list_[position].object;
    Keep(old);
    RemoveAt(position);
    InsertAt(name, object, position);
    Drop(old);
    return true;
  }
  /// Replaces the old object at its position; the same object under a new name re-keys it.
  bool Replace(T* old, const String& name, T* object) {
    const std::uint32_t position = GetPos(old);
    return position != kAppend && ReplaceAt(position, name, object);
  }

  /// Removes the name and the object stored under it.
  bool RemoveAt(const String& name) {
    T* object = Find(name);
    return object && Remove(object);
  }
  /// Removes the object at the position and its name.
  bool RemoveAt(std::uint32_t position) {
    if (position >= list_.size()) return false;
    T* object = list_[position].object;
    const String name = list_[position].name;
    list_.erase(list_.begin() + position);
    Unindex(name, object);
    Removed(object);
    return true;
  }
  bool Remove(T* object) {
    const std::uint32_t position = GetPos(object);
    return position != kAppend && RemoveAt(position);
  }
  /// Removes every object, in list order.
  void Clear() {
    for (T* object : TakeAll()) Removed(object);
  }
  /// Empties the list and the index in one pass and hands back the objects, in list order,
  /// without telling `Removed`: the caller takes over whatever the container held for them.
  std::vector<T*> TakeAll() {
    std::vector<T*> objects;
    objects.reserve(list_.size());
    for (const Entry& entry : list_) objects.push_back(entry.object);
    list_.clear();
    index_.clear();
    return objects;
  }

  /// The object listed first under the name; null when none.
  virtual T* Find(const String& name) const {
    const auto found = index_.find(Key(name));
    return found == index_.end() ? nullptr : found->second;
  }

  std::uint32_t Count() const { return static_cast<std::uint32_t>(list_.size()); }
  bool Empty() const { return list_.empty(); }
  T* GetObject(std::uint32_t position) const {
    return position < list_.size() ? list_[position].object : nullptr;
  }
  /// The name the object at the position was listed under; empty when out of range.
  String GetName(std::uint32_t position) const {
    return position < list_.size() ? list_[position].name : String();
  }
  /// The position of the object, or `kAppend` when it is not listed.
  std::uint32_t GetPos(const T* object) const {
    for (std::size_t i = 0; i < list_.size(); ++i)
      if (list_[i].object == object) return static_cast<std::uint32_t>(i);
    return kAppend;
  }

 protected:
  /// Called after an object is listed and after it is removed; the reference-holding container
  /// counts references here.
  virtual void Inserted(T*) {}
  virtual void Removed(T*) {}
  /// Holds an object across a replacement.
  virtual void Keep(T*) {}
  virtual void Drop(T*) {}

 private:
  struct Entry {
    String name;
    T* object;
  };

  String Key(const String& name) const { return caseSensitive_ ? name : ToLower(name); }

  // The index entry goes only when it was this object's; another object listed under the same
  // name then takes it over.
  void Unindex(const String& name, T* object) {
    const auto found = index_.find(Key(name));
    if (found == index_.end() || found->second != object) return;
    index_.erase(found);
    for (const Entry& entry : list_) {
      if (Key(entry.name) == Key(name)) {
        index_.emplace(Key(name), entry.object);
        break;
      }
    }
  }

  void Reindex() {
    index_.clear();
    for (const Entry& entry : list_) index_.try_emplace(Key(entry.name), entry.object);
  }

  std::vector<Entry> list_;
  std::unordered_map<String, T*> index_;
  bool caseSensitive_ = false;
};

/// A `KyrKeyContainer` that holds one reference to each object it lists: removal releases it,
/// so an object whose last reference was the container's goes to its `QueryDelete`.
template <class T>
class KyrKeyRefContainer : public KyrKeyContainer<T> {
 public:
  ~KyrKeyRefContainer() override { this->Clear(); }

 protected:
  void Inserted(T* object) override { object->AddRef(); }
  void Removed(T* object) override { object->ReleaseRef(); }
  void Keep(T* object) override { object->AddRef(); }
  void Drop(T* object) override { object->ReleaseRef(); }
};

}  // namespace kyr
