#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "kyr/document/protected_string.h"
#include "kyr/document/storage.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/object.h"
#include "kyr/engine/string_stl_map.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/number/number_formatter.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

class KyrConnection;
class KyrEnvironment;

/// The database document: the open `.kyr` file (see docs/formats/document.md) with its connect
/// string, title and relation layout. Operations that answer by bool leave the outcome in
/// `Status()` and answer whether it is a success; those that need a loaded document give the
/// sequence error otherwise. The caller holds `Mutex()` around every call.
///
/// Changes go into the file through storage transactions: `BeginTrans` nests, and the outermost
/// `EndTrans(true)` commits (a save that fails leaves the file as it was). `EndTrans(false)`
/// reverts everything since the last commit, in the file and in this object alike.
///
/// Opening, creating, dropping and renaming, and bringing the table list in step, run
/// between the environment's begin and progress hooks and its end hook, each called with the
/// document, on every way out.
class KyrDatabaseImpl : public KyrObj, public KyrStorageHost {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// The extension of a document file.
  static constexpr std::string_view kExtension = "kyr";

  explicit KyrDatabaseImpl(KyrObj* parent = nullptr);
  ~KyrDatabaseImpl() override;

  /// Reads the document file `name` (with the extension "kyr" when it has none). A file that
  /// another opener writes is read read-only; one that cannot be opened in place is read from a
  /// private temporary copy, removed on every path.
  bool Load(const String& name);
  /// Creates the document file `name` with its extension set to "kyr"; an existing file is
  /// refused (AlreadyExists) and left alone, as is a title that holds a line break (S1009: the
  /// title is one line of the file). The object holds no file afterwards: load it.
  bool Create(const String& name, const String& title, const String& connect);
  /// Deletes the document file; one that is gone already counts as deleted.
  bool Drop();
  /// Moves the document file to `newName` with its extension set to "kyr"; an existing file is
  /// never replaced (AlreadyExists). On failure the old file stays open.
  bool Rename(const String& newName);
  /// Releases the file and forgets the temporary copy; loaded state stays, nothing is saved.
  void Close() override;
  /// Loads the file when that has not happened, then opens the connection of the connect string
  /// through the environment of the workspace that made the document. Without one, or when no
  /// connection could be made, the document stays closed and the status tells why.
  bool Open() override;
  KyrConnection* GetConnection() const { return connection_.get(); }

  /// Stores a new connect string, in the form the file's version holds (a form that would keep a
  /// password in the clear lifts the file to the current version).
  bool AlterConnection(const String& connect);
  /// Stores a new title; one that holds a line break is refused (S1009).
  bool AlterTitle(const String& title);
  /// Stores the number formats of `GetFormatter()`.
  bool AlterFormatter();
  /// The document's number formats, read with the file.
  QwNumberFormatter& GetFormatter() { return *formatter_; }
  /// Copies the stored relation layout into `dest`; false when there is none.
  bool GetRelationLayout(QwStream& dest);
  /// Replaces the stored relation layout by all of `src`.
  bool AlterRelationLayout(QwStream& src);

  bool BeginTrans();
  bool EndTrans(bool commit);

  /// Whether the document keeps its own list of tables (the table filter).
  bool HasTableFilter() const { return tableFilter_; }
  /// Replaces the document's table list by the names of `tables`, each ended by the character
  /// 11, up to the first empty one; storages of tables no longer listed go.
  bool UpdateTables(const String& tables);
  /// With the table filter on, takes every table that the document does not list out of the
  /// connection's table names and keeps it among the hidden tables, so that the connection
  /// offers only the document's tables until its names are read again. Without the filter
  /// nothing is hidden.
  void AdjustTableList();
  /// Whether the filter hides a table of that qualified name, by the connection's case rule.
  bool IsHiddenTable(const String& name) const;
  /// Makes the storage of a table or view created through the document and lists its name.
  bool AddTableStorage(const String& name);
  using KyrObj::Refresh;
  /// Reads the names of a kind again; for tables and views first brings the list in step with
  /// the data source (a listing that fails changes nothing), then applies the filter.
  void Refresh(DBObject kind);
  /// The qualified name of a table as the connection completes it; the name without connection.
  String GetFullTableName(const String& name);
  /// With the table filter on, puts the document's table names into the connect string in
  /// memory as the option TABLE (each name ended by the character 11), in place of the mark
  /// TBL_FILTER that the file holds; `read` first takes the filter flag from the mark. A name
  /// that quotes cannot protect (it holds '"') stays out of the option.
  void AdjustConnectStr(bool read);

  // Object storages. Kinds without one (indexes, relations) get null or false here, and name
  // lists that stay empty. The category storage of a kind ("Table", "Query", "Form", "Report") is
  // opened inside a storage transaction that ReleaseStorage ends: with commit it saves, without
  // it a writer reverts and a reader only leaves the transaction, so a read never undoes a
  // caller's pending writes. Opens nest; the storage goes with the last release.

  KyrStorage* OpenStorage(DBObject kind, bool readOnly);
  bool ReleaseStorage(DBObject kind, bool commit);
  /// The storage `name` inside `parent` (a category storage or one of its objects' storages),
  /// opened with the mode and flags; null when it does not open, with the reason in `Status()`,
  /// which names the object by the kind whose category `parent` is.
  QwRef<KyrStorage> OpenStorage(KyrStorage& parent, const String& name, StreamModes mode,
                                StorageFlags flags);
  /// The stream `name` inside `storage`; null when it does not open, as above. The directory
  /// stream "Dir" of a storage that has one is the document's own and is refused (access
  /// denied).
  QwRef<QwStorageStream> OpenStream(KyrStorage& storage, const String& name, StreamModes mode);
  /// The stream "Content" of an object's storage, which holds what the application keeps of
  /// the object; the document itself writes nothing into it.
  QwRef<QwStorageStream> OpenContent(KyrStorage& storage, StreamModes mode);
  /// Renames an object's storage or stream in its category, and in the kind's name list.
  bool RenameStorage(const String& oldName, const String& newName, DBObject kind);
  /// Removes an object's storage or stream from its category and the kind's name list.
  bool RemoveStorage(const String& name, DBObject kind);
  /// Whether the document lists an object of the kind under that name; a table or view also
  /// under the name that the connection completes it to.
  bool HasObject(DBObject kind, const String& name) const;
  /// Whether it lists one whose name differs from this one at most in case.
  bool HasObjectIgnoringCase(DBObject kind, const String& name) const;
  /// The kind's names, in the order they were read or added.
  const std::vector<String>& GetNames(DBObject kind) const;
  /// Reads the kind's names from the file; false, with the status set, when the document holds
  /// them and they cannot be read.
  bool ReadList(DBObject kind);
  void Add(const String& name, DBObject kind);
  // The waste basket keeps one deleted query, form or report per name. Only a writable document
  // changes it; a read-only one answers what it holds.

  /// Moves the object into the waste basket, in place of one deleted under that name before.
  bool DeleteObject(DBObject kind, const String& name);
  /// Moves the object deleted under `name` back, under `name` or, when that is taken, the first
  /// free name of `name` and a number, which `name` then holds.
  bool UndeleteObject(DBObject kind, String& name);
  bool HasObjectDeleted(DBObject kind, const String& name);
  /// Forgets the object deleted under `name`; true when there is none.
  bool DestroyDeletedObject(DBObject kind, const String& name);

  /// Takes the name out of the kind's list.
  void Forget(const String& name, DBObject kind);

  /// Copies all of `src` into `dest` from `src`'s start; 0 or the code of the error that
  /// stopped it (a read error of `src` included).
  static std::uint32_t CopyTo(QwStream& dest, QwStream& src);

  bool IsLoaded() const { return loaded_; }
  bool IsReadOnly() const { return readOnly_; }
  bool UsesTemporaryCopy() const { return temporary_.GetFlag() == DirEntryFlag::Normal; }
  const String& GetPath() const { return path_; }
  const String& GetConnectStr() const { return connect_; }
  const String& GetTitle() const { return title_; }
  KyrDocumentVersion GetVersion() const { return root_ ? root_->GetVersion() : version_; }
  KyrStorage* GetRoot() const { return root_.get(); }

  /// The key with which the connect string is scrambled: the environment's setting, taken when
  /// the file is loaded or created; this one for a document without environment.
  void SetScramblingKey(std::string_view key) { scramblingKey_ = key; }
  /// The environment of the workspace that made the document; null without.
  KyrEnvironment* GetEnvironment() const;

  // KyrStorageHost
  KyrStatus& StorageStatus() override { return Status(); }
  qev::OMutex& StorageMutex() override { return mutex_; }
  bool TableNamesIgnoreCase() const override;
  qev::OMutex& Mutex() { return mutex_; }

 private:
  bool NeedsLoaded();
  void TakeScramblingKey();
  // Brings the table list in step with the source: without the filter it lists every table of
  // the source, with it the document's tables that the source still has.
  void ListSourceTables();
  // The connect string that opens the connection: a file server's data source resolved
  // against the document's place. False when the data source cannot be put into it.
  bool ResolvedConnectStr(String& connect);
  bool LoadImpl();
  bool OpenRoot();
  bool ReadContent();
  /// Whether the stream met an error of the medium; the status then names the document.
  bool ReadFailed(const QwStream& stream);
  bool WriteTitle(const String& title);
  // Rewrites the stored connect string in the current form, and lifts the file to it, when the
  // file's form keeps a secret of it readable; run before every commit, so that no save leaves
  // one in the clear.
  bool ProtectConnection();
  // Sets the stream's error on the document, or `otherwise` when the stream holds none; false.
  bool StreamFailed(const QwStorageStream& stream, IoError otherwise);
  void ReleaseRoot();
  void RemoveTemporaryCopy();
  QwRef<QwStorageStream> Stream(const char* name, std::uint16_t mode);
  bool Succeeded() const { return Status().IsSuccess(); }

  // The names of one kind, with an index for look-ups.
  struct NameList {
    std::vector<String> names;
    std::set<String> index;
    std::multiset<String, IgnoreCaseLess> folded;
  };
  static constexpr std::size_t kCategoryCount = 4;
  struct Category {
    QwRef<KyrStorage> storage;
    // One entry per opening given out, true for those that only read.
    std::vector<bool> reads;
    std::vector<QwRef<KyrStorage>> superseded;
    bool readOnly = false;
  };
  static std::size_t CategoryIndex(DBObject kind);
  // The kind of the open category storage `storage` is, else none.
  KyrFileType FileTypeOfCategory(const KyrStorage& storage) const;
  // Tables and views, queries, forms and reports have a category storage; other kinds none.
  static bool HasCategory(DBObject kind);
  // The storage of a deleted object's name in the waste basket, made when missing.
  QwRef<KyrStorage> OpenWasteObjectStorage(DBObject kind, const String& name, bool create);
  // Whether objects of the kind go to the waste basket of this document; the status says why not.
  bool CanUseWaste(DBObject kind);
  void LeaveTrans();

  QwRef<KyrStorage> root_;
  QwRef<KyrConnection> connection_;
  std::unique_ptr<QwNumberFormatter> formatter_;
  std::array<Category, kCategoryCount> categories_{};
  // What a revert gives back.
  struct Saved {
    String connect;
    String title;
    KyrDocumentVersion version;
    bool tableFilter;
    std::array<NameList, kCategoryCount> lists;
    std::set<String, KyrNameOrder> hidden;
  };
  void Restore();
  void RestoreTexts();

  std::array<NameList, kCategoryCount> lists_{};
  std::set<String, KyrNameOrder> hidden_;
  DirEntry temporary_{DirEntryFlag::None};
  String path_;
  String connect_;
  String title_;
  String scramblingKey_{kDefaultScramblingKey};
  KyrDocumentVersion version_ = KyrDocumentVersion::Current;
  std::int32_t depth_ = 0;
  Saved saved_{};
  bool loaded_ = false;
  bool tableFilter_ = false;
  bool readOnly_ = false;
  qev::OMutex mutex_;
};

}  // namespace kyr
