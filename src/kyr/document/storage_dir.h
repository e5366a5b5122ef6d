#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "kyr/engine/status.h"
#include "kyr/platform/storage/storage_stream.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

class KyrStorage;
class QwStream;

/// The directory of a document storage: it maps the 32-bit keys under which sub-storages are
/// stored (as decimal text) to their names, and keeps that map in the storage's stream "Dir"
/// (see docs/formats/document.md). Entries are kept in key order.
class KyrStorageDir {
 public:
  /// The name of the stream that holds a directory.
  static constexpr const char* kStreamName = "Dir";

  explicit KyrStorageDir(const KyrStorage& owner) : owner_(owner) {}
  KyrStorageDir(const KyrStorageDir&) = delete;
  KyrStorageDir& operator=(const KyrStorageDir&) = delete;

  /// The hash that a new name's key starts from: the same for names that differ only in case.
  static std::uint32_t Hash(std::string_view name);

  /// Adds the name under the key when the key is free; answers whether it did.
  bool Insert(std::uint32_t key, const String& name);
  /// Removes the key's entry, if any.
  void Remove(std::uint32_t key);
  /// Forgets the entries and the stream, as before `Init`: nothing is written back until an
  /// `Init` reads the stream again.
  void Clear();

  /// The key of the name: the key of an entry with exactly that name; else, unless
  /// `caseSensitive`, the key of an entry whose name matches without regard to case; else the
  /// first free key from the name's hash on.
  std::uint32_t GetKey(const String& name, bool caseSensitive) const;
  /// The name under the key; null when the key is free.
  const String* Find(std::uint32_t key) const;
  const std::map<std::uint32_t, String>& Entries() const { return entries_; }
  bool IsEmpty() const { return entries_.empty(); }
  bool IsModified() const { return modified_; }

  /// Takes the "Dir" stream and reads the directory from it; entries whose key names no
  /// sub-storage of the owner are dropped. An error of the stream goes to the owner's status,
  /// naming the owner as the object of `type` and `name`; false then.
  bool Init(QwRef<QwStorageStream> stream, KyrFileType type, const String& name);
  /// Writes the directory into its stream when it changed. False, with the status set, when
  /// the stream refused it; the directory then stays changed.
  bool Flush();

  /// Writes every entry as key and name, from offset 0, replacing what the stream held. Names
  /// are stored as ToStoredText gives them.
  friend QwStream& operator<<(QwStream& stream, const KyrStorageDir& dir);
  /// Reads entries until the stream ends; those with an empty name are skipped.
  friend QwStream& operator>>(QwStream& stream, KyrStorageDir& dir);

 private:
  void IndexName(std::uint32_t key, const String& name);
  void ForgetName(std::uint32_t key, const String& name);

  const KyrStorage& owner_;
  std::map<std::uint32_t, String> entries_;
  // The keys of each name, for the exact look-up (the smallest) and for removal; and of each
  // name without regard to case, which finds a name's twin wherever its key lies (a file may
  // hold keys that another hash gave).
  std::map<String, std::set<std::uint32_t>> byName_;
  std::map<String, std::set<std::uint32_t>, IgnoreCaseLess> byFoldedName_;
  QwRef<QwStorageStream> stream_;
  bool modified_ = false;
};

}  // namespace kyr
