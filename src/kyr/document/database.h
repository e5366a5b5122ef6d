#pragma once

#include <cstdint>
#include <map>

#include "kyr/engine/object.h"
#include "kyr/engine/status.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

class KyrConnection;
class KyrDatabaseImpl;
class KyrQuery;
class KyrWorkspace;
class QwStream;

/// The public handle of a database document: what workspaces list and applications hold. It
/// owns the document and forwards to it, or to its connection, under the document's lock,
/// leaving the callee's outcome in its own status.
///
/// Without a document (after `Close`) operations fail with the connection-lost status; those
/// that need an open database fail with the sequence error while it is not open.
class KyrDatabase : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  explicit KyrDatabase(KyrWorkspace* workspace = nullptr);
  ~KyrDatabase() override;

  /// The parent when it is a workspace, else null.
  KyrWorkspace* GetWorkspace() const;
  KyrDatabaseImpl* GetDocument() const { return document_; }
  /// The document's connection: null before `Open`, after `Close` and without document.
  KyrConnection* GetConnection() const;

  bool Load(const String& name);
  bool Open() override;
  /// Saves the number formats of a writable document, and nothing else, and ends the use of the
  /// document for good.
  void Close() override;
  bool Create(const String& name, const String& title, const String& connect);
  /// Deletes the document file; an open database then leaves its workspace.
  bool Drop();
  bool Rename(const String& newName);
  bool AlterTitle(const String& title);
  /// Refused (text 10061) while the database is open and anyone but its one holder refers to it.
  bool AlterConnection(const String& connect);
  bool GetRelationLayout(QwStream& dest);
  bool AlterRelationLayout(QwStream& src);

  /// The document's file, connect string and title; empty without document.
  String Name() const;
  String ConnectStr() const;
  String Title() const;
  /// True without document, else whether the file is read only.
  bool IsReadOnly() const;

  /// The connection's conversions; without connection the name as it is, and false.
  String ConvertName(const String& name) const;
  bool IsCharOk(char c) const;
  /// The connection's command; the connection-lost status without one.
  bool DoCmd(std::uint16_t command, const String& argument);

  // Objects of the document by kind: stored queries, forms and reports.

  /// Whether the document or the open objects hold an object of the kind under the name.
  bool HasObject(DBObject kind, const String& name);
  /// A new object of the kind, listed under the name; an existing name is refused
  /// (AlreadyExists).
  KyrObj* CreateObject(DBObject kind, const String& name);
  /// The object of the kind and name, opened (again, when it was closed); a missing one is
  /// refused (NotFound).
  KyrObj* OpenObject(DBObject kind, const String& name);
  std::uint16_t GetObjectCount(DBObject kind) const;
  /// The name at the index; empty beyond the end.
  String GetObjectName(DBObject kind, std::uint16_t index) const;
  // The waste basket (see KyrDatabaseImpl). Deleting closes an open object of the name.

  bool DeleteObject(DBObject kind, const String& name);
  bool UndeleteObject(DBObject kind, String& name);
  bool HasObjectDeleted(DBObject kind, const String& name);
  bool DestroyDeletedObject(DBObject kind, const String& name);

  /// Re-keys an open query, form or report after its rename.
  void ObjectRenamed(KyrObj* object, DBObject kind, const String& oldName);

  /// An open query, form or report leaves its list; any child is then detached.
  void RemoveChild(KyrObj* child) override;
  void RemoveChildren() override;

  /// True for another database of the same document file.
  bool Compare(const KyrObj& other) const override;

 private:
  // Gives the status of a failed check and answers whether the operation may go on.
  bool HasDocument();
  bool IsUsable();
  bool Forward(bool result);
  qev::OMutex* EnvironmentMutex() const;

  KyrDatabaseImpl* document_ = nullptr;
  using ObjectList = std::map<String, KyrObj*>;
  // The open list of a query, form or report kind; null for the other kinds.
  ObjectList* ListOf(DBObject kind);
  KyrObj* MakeObject(DBObject kind);

  ObjectList queries_;
  ObjectList forms_;
  ObjectList reports_;
};

}  // namespace kyr
