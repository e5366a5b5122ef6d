#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/platform/text/string.h"

namespace kyr {

/// A name with its hash, which is the same for names that differ only in case.
struct KyrHashString {
  explicit KyrHashString(String name) : name(std::move(name)), hash(Hash(this->name)) {}

  /// h = 2h + b for each byte b of the name folded to lower case (as `ICompare` folds it), up
  /// to a zero byte, an ASCII letter counting as its upper case; wrapping at 32 bits. Names
  /// that differ only in case hash alike, whatever the process's locale; names of ASCII hash
  /// as the upper case of their bytes.
  static std::uint32_t Hash(std::string_view name);

  String name;
  std::uint32_t hash;
};

/// Names found by hash first, then by name with or without regard to case.
class KyrHashStringList {
 public:
  explicit KyrHashStringList(bool caseSensitive = false) : caseSensitive_(caseSensitive) {}

  void Append(String name) { entries_.push_back(std::make_unique<KyrHashString>(std::move(name))); }
  /// The first entry, in list order, with the name's hash and the name; null when none.
  const KyrHashString* Find(const String& name) const;
  const KyrHashString* Find(const KyrHashString& wanted) const;

  bool IsCaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on) { caseSensitive_ = on; }
  std::size_t Count() const { return entries_.size(); }
  const KyrHashString& at(std::size_t index) const { return *entries_.at(index); }

 private:
  std::vector<std::unique_ptr<KyrHashString>> entries_;
  bool caseSensitive_;
};

}  // namespace kyr
