#pragma once

#include <map>

#include "kyr/engine/object.h"

namespace kyr {

class KyrDatabase;
class KyrEnvironment;

/// A named set of open database documents, owned by the environment. Made open by
/// `KyrEnvironment::CreateWorkspace`; the environment lists it under its name once appended.
class KyrWorkspace : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// The extension of a document file.
  static constexpr const char* kDocumentExtension = "kyr";

  KyrWorkspace(KyrEnvironment* environment, const String& name);
  ~KyrWorkspace() override;

  /// The parent when it is an environment, else null.
  virtual KyrEnvironment* GetEnvironment() const;
  /// Renames the workspace; fails with "42001" when another appended workspace has the name,
  /// and with the sequence error when the workspace is closed or has no environment.
  virtual bool Rename(const String& name);
  const String& GetName() const { return name_; }

  bool Open() override;

  // Database documents. Each is keyed by its real file: the name with the extension "kyr" when
  // it has none. Operations leave the outcome in the workspace's status (on failure a copy of the
  // database's) and answer whether it is a success. A database that an operation loads for
  // itself alone goes again when it ends; listed ones stay listed. Each holds the environment's
  // lock, then the document's.

  /// The file of a document name: the name with the extension "kyr" when it has none, made
  /// absolute when that file exists; a file URL's path; otherwise the name as given.
  String GetFileName(const String& name) const;
  /// A new database object: the application's, through the environment's database-object
  /// hook, or one of the library's.
  KyrDatabase* CreateDB();
  /// The listed database of the name's file; nothing is loaded.
  KyrDatabase* GetDatabaseNoOpen(const String& name) const;
  /// The listed database of the file, or one loaded for the caller and not listed.
  KyrDatabase* GetDatabase(const String& name);
  /// A listed database that is not open, or one loaded and listed; null for an open one.
  KyrDatabase* LoadDatabase(const String& name);
  /// The open database of the file, opened and listed when it was not.
  KyrDatabase* OpenDatabase(const String& name);
  /// Creates the document file; no database object stays.
  bool CreateDatabase(const String& name, const String& title, const String& connect);
  bool DropDatabase(const String& name);
  bool AlterDatabase(const String& name, const String& connect);
  bool AlterDatabaseTitle(const String& name, const String& title);
  bool AlterDatabaseName(const String& name, const String& newName);
  String GetDatabaseConnectStr(const String& name);

  /// Lists a renamed database under its new file, in place of the old one.
  void DatabaseRenamed(KyrDatabase* database);

  /// A listed database leaves the list and is detached; any other child is left alone.
  void RemoveChild(KyrObj* child) override;
  void RemoveChildren() override;

  /// Makes a data source (not a document) through a connection of its own, which goes at once.
  /// False when no connection could be made; the environment's status then tells why.
  bool CreateNativeDatabase(const String& connect) const;
  bool DropNativeDatabase(const String& connect) const;

 private:
  friend class KyrEnvironment;
  /// However the workspace leaves, the environment forgets it, listed or not.
  void RemovingFromParent() override;
  void SetAppended(bool on) { SetKeepInParent(on); }

  void List(KyrDatabase* database);
  void Unlist(KyrDatabase* database);
  bool IsListed(const KyrDatabase* database) const;
  // Runs an operation on the database of the name, then lets go of one loaded for it alone.
  template <class Operation>
  bool WithDatabase(const String& name, Operation operation, bool mayLeaveList = false);

  // The listed databases by their file, each holding one reference.
  std::map<String, KyrDatabase*> databases_;
  String name_;
};

}  // namespace kyr
