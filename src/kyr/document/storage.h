#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kyr/document/storage_dir.h"
#include "kyr/engine/status.h"
#include "kyr/platform/storage/storage.h"
#include "kyr/platform/thread/mutex.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

/// The versions of the document file. The file's user type name tells them apart.
enum class KyrDocumentVersion : std::int32_t {
  Tessarel = 0,           ///< no class id and no directories; not loaded
  Plain = 1,              ///< connect string in the clear
  ScrambledPassword = 2,  ///< only the password scrambled; read only
  ScrambledConnect = 3,   ///< the whole connect string scrambled, as a text
  Unknown = 4,            ///< any tag that is not known; not loaded
  Current = 5,            ///< the connect string scrambled behind its byte count
};

/// The class id of every document file.
inline constexpr QwGlobalName aClassName(0x91B54A60, 0xC097, 0x11D0, 0xAA, 0x75, 0x00, 0xA0, 0x24,
                                         0x8A, 0xA7, 0xBC);

/// The user type name that marks a version in a file; null for one that is never written.
const char* DocumentVersionTag(KyrDocumentVersion version);
/// The version a user type name marks: Unknown for any other text.
KyrDocumentVersion DocumentVersionFromTag(const String& tag);

/// What a document storage needs of the document that holds it.
class KyrStorageHost {
 public:
  /// The status that every storage of the document reports to.
  virtual KyrStatus& StorageStatus() = 0;
  /// The document's lock, taken by every storage operation.
  virtual qev::OMutex& StorageMutex() = 0;
  /// Whether the names of tables and views match without regard to case (the connection's
  /// identifiers are not kept in mixed case).
  virtual bool TableNamesIgnoreCase() const = 0;

 protected:
  ~KyrStorageHost() = default;
};

/// A storage of a document file: the platform storage, with the document's status and lock and,
/// from version 1 on, a directory under which sub-storages are stored by key, so that their
/// names are free of the container's limits. Operations that answer by bool leave the outcome in
/// the document's status and answer whether it is a success.
///
/// `checkCase` arguments choose the case rule of a key (KyrStorageDir::GetKey): true means the
/// rule of table names (the host's), false that names match exactly.
class KyrStorage : public QwRefBase {
 public:
  /// Opens or creates the document file. A file that exists must carry the document class id
  /// (then its user type name gives the version) or a stream "TessarelDocument" (version 0);
  /// any other sets the error status. A new file gets the class id and the current version.
  KyrStorage(KyrStorageHost& host, const String& path, StreamModes mode, StorageFlags flags);
  /// Opens or creates the sub-storage `name` of `parent`. With MustBeNew an existing one is
  /// refused with AlreadyExists and nothing is opened.
  KyrStorage(KyrStorage& parent, KyrFileType type, const String& name, StreamModes mode,
             StorageFlags flags);
  KyrStorage(const KyrStorage&) = delete;
  KyrStorage& operator=(const KyrStorage&) = delete;
  /// Writes the directory when it changed.
  ~KyrStorage() override;

  KyrStatus& Status() const { return host_.StorageStatus(); }
  KyrStorageHost& Host() const { return host_; }
  /// Whether the platform storage opened.
  bool IsOpen() const { return opened_; }
  QwStorage* Platform() const { return storage_.get(); }

  KyrDocumentVersion GetVersion() const { return version_; }
  /// Marks the file with the version's tag; a version outside 1 to 5 becomes the current one.
  void SetVersion(std::int32_t version);
  bool HasDirectory() const { return version_ != KyrDocumentVersion::Tessarel; }
  const KyrStorageDir& Directory() const { return dir_; }

  /// Writes the directory, then commits the platform storage (for the root: into the file).
  bool Commit();
  /// Forgets every change since the last commit (root only); the directory and the version are
  /// read again.
  bool Revert();

  /// Opens the stream under its own name; null, with the status set, when it cannot be opened
  /// (under MustBeNew also when an element of the name, in any case, is there).
  QwRef<QwStorageStream> OpenStream(KyrFileType type, const String& name, StreamModes mode,
                                    StorageFlags flags = {});
  /// Opens or creates a sub-storage; null, with the status set, when that failed.
  QwRef<KyrStorage> OpenStorage(KyrFileType type, const String& name, StreamModes mode,
                                StorageFlags flags);

  bool HasStorage(const String& name, bool checkCase) const;
  /// Whether the storage holds a stream other than "Dir".
  bool HasStreams() const;
  bool HasStorages() const;

  /// Replaces `name` by the first free name of `name` followed by a decimal number; false, with
  /// `name` unchanged, when every number is taken.
  bool GetUniqueObjectName(String& name, bool checkCase) const;
  /// Moves a sub-storage into `dest` under `newName`; false when the name is taken there or the
  /// container refused. Sets no status: the caller says what failed.
  bool MoveStorage(const String& name, KyrStorage& dest, const String& newName, bool checkCase);
  /// Removes a sub-storage and its directory entry. Sets no status.
  bool RemoveStorage(const String& name, bool checkCase);
  /// Renames an element: a storage by its directory entry when `useDir`, else by element name.
  bool Rename(KyrFileType type, const String& oldName, const String& newName, bool useDir);
  /// Removes an element; a storage listed in the directory but already gone counts as removed.
  bool Remove(KyrFileType type, const String& name, bool useDir);

  /// The names of the sub-storages, sorted (case-sensitively when `caseSensitive`), each once.
  std::vector<String> GetStorageNames(bool caseSensitive) const;
  /// The names of the sub-storages as the directory lists them, in its order (by key), unsorted;
  /// without directory those of the container, in its order.
  std::vector<String> GetStorageNamesInDirectoryOrder() const;
  /// Walks the directory in its order: with `first` its first name, otherwise the one after the
  /// name this call gave last (entries removed or added meanwhile are passed over or met as the
  /// order says). False, with `name` unchanged, when there is none, and without directory.
  bool GetStorageName(String& name, bool first);
  /// The names of the streams, except "Dir", in the container's order.
  std::vector<String> GetStreamNames() const;

  /// The element name of a sub-storage: the decimal key with a directory, else the name.
  String ElementName(const String& name, bool checkCase) const;
  /// Whether the names of tables match exactly here, for `checkCase`.
  bool IsCaseSensitive(bool checkCase) const;

 private:
  /// Reads the directory of the storage, which failures name as the object of `type` and `name`.
  bool OpenDirectory(KyrFileType type, const String& name, StreamModes mode);
  bool Succeeded() const { return Status().IsSuccess(); }

  KyrStorageHost& host_;
  QwRef<QwStorage> storage_;
  StreamModes mode_;
  KyrDocumentVersion version_ = KyrDocumentVersion::Current;
  bool root_ = false;
  bool opened_ = false;
  KyrStorageDir dir_;
  // The key of the name that GetStorageName gave last.
  std::optional<std::uint32_t> walked_;
};

}  // namespace kyr
