#pragma once

#include <cstdint>

#include "kyr/engine/connection.h"
#include "kyr/platform/addressbook/interfaces.h"

namespace kyr {

/// The address books of the address-book services (`platform/addressbook`) as a data source.
/// Its tables are named after a source and one of the table definitions that the settings give
/// for it, "source.table"; their columns come from the definition and the source's schemata.
///
/// No `TYP` value selects it: a caller constructs it and then uses it as any connection.
/// Opening contacts no service; the sources are read when the table names are listed, or when
/// a table or cursor first needs them. Auto-commit is always on and there are no transactions,
/// relations, indexes or structure changes.
class KyrADDRConnection : public KyrConnection {
 public:
  KyrADDRConnection(KyrEnvironment* environment, const String& connect);
  /// A second connection with the other's options and environment.
  KyrADDRConnection(const KyrADDRConnection& other);

  /// Auto-commit stays on: asking to switch it off leaves status 13.
  void SetAutoCommit(bool on) override;

  /// The sources service's element access, made when first needed and again by every listing
  /// of the table names; empty when no sources service is registered. What the service throws
  /// reaches the caller.
  XNameAccessRef GetSources();
  /// `name`, or the first of name1, name2, ... that the list does not hold.
  static String GetUniqueColumnName(const String& name, const KyrColumns* columns);

 protected:
  bool CommitImpl() override { return true; }
  bool RollbackImpl() override { return true; }
  bool OpenImpl() override;
  bool CloseImpl() override;
  KyrTable* CreateTableImpl() override;
  KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) override;
  void FillTypeList(KyrTypeInfoList& types) override;
  /// Lists every source's tables; a failing service leaves 13 and the names listed so far.
  void FillTableNames(KyrStringStlMap* names) override;
  void FillRelations(KyrRelationList&, const String&) override {}
  /// As the base, but no bulk insert: a cursor appends rows itself, since the address books
  /// run no INSERT statement.
  bool IsCapableImpl(KyrCapability capability) const override;
  XDatabaseDescriptor* GetMetaDataImpl() override;
  /// Records the level; the address books have none.
  void SetIsolationLevelImpl(KyrIsolationLevel level) override { SetIsolationLevelField(level); }

 private:
  void Construct();

  XNameAccessRef sources_;
};

}  // namespace kyr
