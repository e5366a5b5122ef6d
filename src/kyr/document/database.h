#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "kyr/engine/column.h"
#include "kyr/engine/database_type.h"
#include "kyr/engine/object.h"
#include "kyr/engine/status.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/storage/storage.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

class KyrColumn;
class KyrColumns;
class KyrConnection;
class KyrCursor;
class KyrDatabaseImpl;
class KyrStorage;
class KyrQuery;
class KyrTable;
class KyrWorkspace;
class QwNumberFormatter;
class QwStream;

/// The public handle of a database document: what workspaces list and applications hold. It
/// owns the document and forwards to it, or to its connection, under the document's lock,
/// leaving the callee's outcome in its own status.
///
/// Without a document (after `Close`) operations fail with the connection-lost status; those
/// that need an open database fail with the sequence error while it is not open.
///
/// `Open`, `Close`, `Drop` and `Rename` reach the environment or the workspace's list, and take
/// the environment's lock before the document's, as the workspace does.
class KyrDatabase : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  explicit KyrDatabase(KyrWorkspace* workspace = nullptr);
  ~KyrDatabase() override;

  /// The parent when it is a workspace, else null.
  KyrWorkspace* GetWorkspace() const;
  KyrDatabaseImpl* GetDocument() const { return document_; }
  /// The document with one more reference, which the caller releases; null without document.
  /// Safe against a `Close` on another thread, which the plain pointer is not.
  KyrDatabaseImpl* HoldDocument() const;
  /// The document's connection: null before `Open`, after `Close` and without document.
  KyrConnection* GetConnection() const;

  /// Reads the document file `name` ("kyr" when it has no extension), not yet connecting.
  bool Load(const String& name);
  /// Opens the document's connection through the workspace's environment; false, with the
  /// reason in the status, when none could be made.
  bool Open() override;
  /// Saves the number formats of a writable document, and nothing else, and ends the use of the
  /// document for good.
  void Close() override;
  /// Creates the document file `name` with the title and connect string; an existing file is
  /// refused and left alone. Load it afterwards to use it.
  bool Create(const String& name, const String& title, const String& connect);
  /// Deletes the document file; an open database then leaves its workspace.
  bool Drop();
  /// Moves the document file (an existing file is never replaced); a listed database is then
  /// listed under its new file.
  bool Rename(const String& newName);
  /// Stores a new title; one that holds a line break is refused (S1009), as `Create` refuses it.
  bool AlterTitle(const String& title);
  /// Refused (text 10061) while the database is open and anyone but its one holder refers to it.
  bool AlterConnection(const String& connect);
  /// Copies the stored relation layout into `dest`; false when there is none.
  bool GetRelationLayout(QwStream& dest);
  /// Replaces the stored relation layout by all of `src`.
  bool AlterRelationLayout(QwStream& src);

  /// The document's file, connect string and title; empty without document.
  String Name() const;
  String ConnectStr() const;
  String Title() const;
  /// True without document, else whether the file is read only.
  bool IsReadOnly() const;
  /// The document's number formats, saved when a writable database closes; null without
  /// document.
  QwNumberFormatter* GetFormatter() const;

  /// The connection's conversions; without connection the name as it is, and false.
  String ConvertName(const String& name) const;
  bool IsCharOk(char c) const;
  /// The connection's command; the connection-lost status without one.
  bool DoCmd(std::uint16_t command, const String& argument);

  // The connection's work, for an open database (the sequence error otherwise). A failed
  // ExecuteSQL or DescribeResult leaves the connection's status here.

  KyrCursor* CreateCursor(std::uint8_t type, std::uint16_t options);
  bool ExecuteSQL(const String& sql);
  KyrColumns* DescribeResult(const String& sql, bool native);
  KyrColumns* CreateColumns();
  KyrColumns* CreateColumns(const KyrColumns& other);
  KyrColumn* CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                          std::uint16_t scale, ColumnFlags flags);
  KyrColumn* CreateColumn(const KyrColumn& column);
  String IdentifierQuotation(const String& name);
  String QuoteTableName(const String& name);
  String CompleteTableName(const String& name);
  bool IsSQLNameValid(const String& name);
  /// The connection's transactions (the document's own storage transactions are apart).
  bool BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();
  /// Whether the connection lists the name as a view; false without connection.
  bool IsView(const String& name) const;

  // Objects by kind: tables and views of the connection that the document lists, stored
  // queries, forms and reports of the document, relations of the connection.

  /// Whether the document or the open objects hold an object of the kind under the name; tables
  /// and views by their qualified name.
  bool HasObject(DBObject kind, const String& name);
  /// A new object of the kind, listed under the name; an existing name is refused
  /// (AlreadyExists). A table or view belongs to the document once its `Update` succeeded.
  KyrObj* CreateObject(DBObject kind, const String& name);
  /// The object of the kind and name, opened (again, when it was closed); a missing one is
  /// refused (NotFound).
  KyrObj* OpenObject(DBObject kind, const String& name);
  std::uint16_t GetObjectCount(DBObject kind);
  /// The name at the index; empty beyond the end.
  String GetObjectName(DBObject kind, std::uint16_t index);
  /// A cursor on the table of the name, else on the stored query of the name; null when there
  /// is neither or the cursor cannot be opened (the status tells why).
  KyrCursor* OpenCursor(const String& name, std::uint8_t type, std::uint16_t options);
  using KyrObj::Refresh;
  /// Reads the names of the kind again and refreshes its open objects.
  bool Refresh(DBObject kind);
  /// Whether no object of the kind has the name: for tables and views neither the document
  /// nor the tables that its filter hides, by the connection's case rule.
  bool IsUniqueName(DBObject kind, const String& name);
  /// The first free name of `base` followed by 1, 2, ...; for tables and views within the
  /// source's longest table name, the base shortened as needed. Empty when nothing fits.
  String GetUniqueName(DBObject kind, const String& base);
  /// The qualified name of a table; empty when the database is not open.
  String GetFullTableName(const String& name);

  // What tables and views of the document keep in it. Each keeps the name lists current.

  /// The category storage of the kind ("Table" for tables and views, "Query", "Form",
  /// "Report"), opened inside a storage transaction of the document; null for other kinds or
  /// when it does not open. Each opening is given back with `ReleaseStorage`: the last one
  /// given back with `commit` saves what was written below it, without `commit` a writer's
  /// changes are reverted.
  KyrStorage* OpenStorage(DBObject kind, bool readOnly);
  bool ReleaseStorage(DBObject kind, bool commit);
  /// A storage or stream inside a storage that `OpenStorage` gave out (or one below it); null
  /// when it does not open, with the reason in the status. The stream "Dir", which maps the
  /// names of a storage's elements, is refused.
  QwRef<KyrStorage> OpenStorage(KyrStorage& parent, const String& name, StreamModes mode,
                                StorageFlags flags);
  QwRef<QwStorageStream> OpenStream(KyrStorage& storage, const String& name, StreamModes mode);
  /// The stream "Content" of an object's storage: what the application keeps of the object.
  QwRef<QwStorageStream> OpenContent(KyrStorage& storage, StreamModes mode);
  /// Makes the storage of a created table or view under its qualified name and lists it.
  bool AddTableStorage(const String& name);
  bool RenameStorage(const String& oldName, const String& newName, DBObject kind);
  bool RemoveStorage(const String& name, DBObject kind);
  /// Stores the number formats.
  bool AlterFormatter();
  // The waste basket (see KyrDatabaseImpl). Deleting closes an open object of the name.

  bool DeleteObject(DBObject kind, const String& name);
  bool UndeleteObject(DBObject kind, String& name);
  bool HasObjectDeleted(DBObject kind, const String& name);
  bool DestroyDeletedObject(DBObject kind, const String& name);

  /// Whether an open query, form or report of the kind, stored or not yet, has the name but
  /// for case.
  bool HasOpenObjectIgnoringCase(DBObject kind, const String& name);
  /// Re-keys an open query, form or report after its rename.
  void ObjectRenamed(KyrObj* object, DBObject kind, const String& oldName);

  /// An open query, form or report leaves its list; any child is then detached.
  void RemoveChild(KyrObj* child) override;
  void RemoveChildren() override;

  /// True for another database of the same document file.
  bool Compare(const KyrObj& other) const override;

  /// Takes over another object's outcome: the given status (code, texts, row count) becomes
  /// the database's, whose own change handler stays and is not run. Answers 0; a null status
  /// changes nothing.
  long OnStatusChange(const KyrStatus* status);
  /// `OnStatusChange` as a `Link` function, with the database as instance: set as the change
  /// handler of another status, it keeps the database's status the same as that one.
  static long LinkStubOnStatusChange(void* instance, void* status);

 protected:
  /// Refreshes every kind of object, then the relations.
  bool DoRefresh() override;

 private:
  // Gives the status of a failed check and answers whether the operation may go on.
  bool HasDocument();
  bool IsUsable();
  bool Forward(bool result);
  // The connection of an open database; null, with the sequence error, otherwise.
  KyrConnection* UsableConnection();
  KyrTable* Adopt(KyrTable* table);
  // Clears the link of the connection's tables to this database.
  void ForgetTables();
  qev::OMutex* EnvironmentMutex() const;

  // Ends the database's hold on its document; answers the document, whose reference the
  // caller now owns.
  KyrDatabaseImpl* TakeDocument();

  KyrDatabaseImpl* document_ = nullptr;
  // Guards the pointer itself while a guard on another thread takes hold of the document.
  mutable std::mutex documentLock_;
  // Names that differ only in case lie side by side, so that one look-up finds a case twin.
  struct FoldedThenExact {
    bool operator()(const String& a, const String& b) const;
  };
  using ObjectList = std::map<String, KyrObj*, FoldedThenExact>;
  // The open list of a query, form or report kind; null for the other kinds.
  ObjectList* ListOf(DBObject kind);
  KyrObj* MakeObject(DBObject kind);

  ObjectList queries_;
  ObjectList forms_;
  ObjectList reports_;
};

}  // namespace kyr
