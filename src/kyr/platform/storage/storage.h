#pragma once

#include <cstdint>
#include <memory>

#include "kyr/platform/base/flags.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/io_error.h"
#include "kyr/platform/storage/global_name.h"
#include "kyr/platform/storage/storage_info.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

class CompoundFile;
struct CompoundNode;
class QwStorageStream;

/// How a storage or stream is opened, beyond its mode.
enum class StorageFlag : std::uint16_t {
  MustBeNew = 0x0002,   ///< the opening fails with AlreadyExists where the element or file exists
  Transacted = 0x0004,  ///< changes wait for the root's Commit: every root works so
};
using StorageFlags = Flags<StorageFlag>;

/// A storage of a compound file: a named folder of streams and further storages, with a class
/// id and a user type name. The root storage is the file; the others are opened from their
/// parents. The files are real Compound File Binary files (see docs/formats/compound-storage.md),
/// which other programs read and write too.
///
/// Modes are those of file streams (StreamMode): Write (0x02) allows changes, NoCreate (0x04)
/// wants an existing element, and without it a writer creates a missing one; Truncate (0x08)
/// empties an existing element; a reader never creates. The share mode of a root holds against
/// other openers of the file, in this process and others, as for file streams. Inside one file
/// the share modes are not applied: storages and streams that stand for one element see each
/// other's changes. A storage opened without Write opens nothing below it for writing.
///
/// Element names are 1 to 31 UTF-16 units, without '/', '\', ':' and '!'; a name that breaks
/// this is refused with InvalidName, never cut. Names that differ only in case are one name.
///
/// Every root is transacted: all changes made through the root and everything opened below it
/// wait in memory until the root's Commit puts them into the file at once, in a way that a
/// failure or a crash cannot leave half done; Revert forgets them. Storages and streams that
/// are open follow their elements across both; those whose element is gone report NotFound.
///
/// A failed operation answers false (or an empty result) and records its code in GetError; the
/// code stays until ResetError or the next failure, and later operations work all the same.
/// Storages are counted references (QwRefBase); a file stays open, with its share mode, until
/// the last storage or stream of it goes, and changes not committed by then are forgotten.
/// A file and everything opened in it are used by one thread at a time.
class QwStorage : public QwRefBase {
 public:
  /// Opens the compound file at `path` as its root storage, or creates a new, empty one when
  /// `mode` has Write and not NoCreate and no file is there (MustBeNew refuses an existing
  /// file). A new file is written at once. GetError tells whether the opening worked: BadData
  /// for a file that is not a whole compound file, Locked when another opener's share mode
  /// refuses it, or the system's reason.
  QwStorage(const String& path, StreamModes mode, StorageFlags flags = {});
  QwStorage(const QwStorage&) = delete;
  QwStorage& operator=(const QwStorage&) = delete;
  ~QwStorage() override;

  IoError GetError() const { return error_; }
  void ResetError() { error_ = IoError::None; }
  /// The path of a root; the element name of any other storage.
  String GetName() const;

  /// A number that the caller keeps with the storage (0 at first); the storage does not use it.
  std::int32_t GetVersion() const { return version_; }
  void SetVersion(std::int32_t version) { version_ = version; }

  /// Sets the storage's class id and its user type name, with the clipboard format `format` (0
  /// for none). An empty name removes the name.
  bool SetClass(const QwGlobalName& classId, std::uint32_t format, const String& userTypeName);
  /// The class id; the null id when none was set.
  QwGlobalName GetClassName() const;
  /// The user type name; empty when none was set.
  String GetUserName();

  /// Replaces the list's content by the storage's elements, in the container's order of names.
  void FillInfoList(QwStorageInfoList& list) const;
  /// Whether the storage holds an element, a stream or a storage of that name.
  bool IsContained(const String& name) const;
  bool IsStream(const String& name) const;
  bool IsStorage(const String& name) const;

  /// Opens the storage or stream of that name below this storage, as the class comment says
  /// of modes. The answer is never null: an opening that fails gives an object that holds the
  /// error (as this storage does then) and does nothing. AlreadyExists when the name belongs to
  /// an element of the other kind, or under MustBeNew to any element.
  QwRef<QwStorage> OpenVovStorage(const String& name, StreamModes mode, StorageFlags flags = {});
  QwRef<QwStorageStream> OpenVovStream(const String& name, StreamModes mode,
                                       StorageFlags flags = {});

  /// Removes the element, with all it holds.
  bool Remove(const String& name);
  /// Renames the element; AlreadyExists when another element has the new name.
  bool Rename(const String& name, const String& newName);
  /// Moves the element into `target`, a storage of the same file, under `newName`.
  /// AlreadyExists when `target` has an element of that name; InvalidParameter for a storage of
  /// another file, or one that lies in the element itself.
  bool MoveTo(const String& name, QwStorage& target, const String& newName);

  /// The root puts every change into the file (a commit that changed nothing writes nothing);
  /// after a failure the changes wait as before, and the file is as it was. Any other storage
  /// hands what its open streams hold in their buffers on to the root's transaction. A stream
  /// that holds an error cannot hand its buffer on; the commit then fails with that error.
  bool Commit();
  /// The root forgets every change since the last commit. Other storages have no transaction
  /// of their own and answer InvalidParameter.
  bool Revert();

 private:
  friend class CompoundFile;
  QwStorage(std::shared_ptr<CompoundFile> file, String name, bool writable);

  bool Fail(IoError error) const;
  IoError Usable() const;
  IoError Writable() const;
  IoError Find(const String& name, std::shared_ptr<CompoundNode>& node) const;
  IoError Open(const String& name, bool storage, StreamModes mode, StorageFlags flags,
               std::shared_ptr<CompoundNode>& node);

  std::shared_ptr<CompoundFile> file_;
  std::shared_ptr<CompoundNode> node_;
  String name_;
  bool writable_ = false;
  bool root_ = false;
  mutable IoError error_ = IoError::None;
  std::int32_t version_ = 0;
};

}  // namespace kyr
