#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/drivers/common/foreign_keys.h"
#include "kyr/drivers/oracle7/call_layer.h"
#include "kyr/engine/connection.h"

namespace kyr {

class KyrORCL7Relation;

/// The system privileges of the user (`KyrORCL7Connection::GetSystemPrivileges`).
enum class SystemPrivilege : std::uint16_t {
  AlterAnyTable = 1,
  AlterAnyIndex = 2,
  CommentAnyTable = 4,
  DeleteAnyTable = 8,
  DropAnyTable = 16,
  DropAnyView = 32,
  DropAnyIndex = 64,
  SelectAnyTable = 128,
  UpdateAnyTable = 256,
  InsertAnyTable = 512,
};

/// The connection of `TYP=ORCL7`: one logon of the Oracle 7 client library (loaded at run
/// time), made non-blocking so that another thread can break a running call. The options
/// `UID`, `PWD` and `DSN` name the account and the server; `CHARSET` the character set of the
/// server's text. Names are case-sensitive and quoted with '"'.
///
/// The user name, the password and the server go to the client as three separate arguments,
/// so that no character of one can change another; a user name with '/' or '@' is refused.
/// After the logon the user name takes the spelling of the server's account (an exact match,
/// else one without regard to case), and the user's system privileges are read.
///
/// Calls of the connection and of all its cursors run one at a time (see `oci`). Closing
/// rolls back what is not committed, then logs off.
class KyrORCL7Connection : public KyrConnection {
  KYR_DECLARE_TYPE(KyrConnection)

 public:
  /// Loads the client library; when it cannot be had, the status holds 13, "01000" and the
  /// message that names the library, and `Open` refuses.
  KyrORCL7Connection(KyrEnvironment* environment, const String& connect);
  /// A second, unopened connection with the options of `other`.
  KyrORCL7Connection(KyrEnvironment* environment, const KyrORCL7Connection& other);
  ~KyrORCL7Connection() override;

  void SetAutoCommit(bool on) override;
  /// A `KyrORCL7Column`, made as the base makes its columns.
  KyrColumn* CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                          std::uint16_t scale, ColumnFlags flags) override;
  /// A `KyrORCL7Column` copy of any column, its description included.
  KyrColumn* CreateColumn(const KyrColumn& column) override;
  using KyrConnection::GetColumnTypeInfo;
  /// The server's type for a column; for a type that the server lacks, the type of its
  /// nearest: NUMERIC as DECIMAL (NUMBER), DATE and TIME as TIMESTAMP (DATE), BINARY as
  /// VARBINARY (RAW).
  const KyrTypeInfo* GetColumnTypeInfo(const KyrColumn& column) const override;
  const KyrTypeInfo* GetColumnTypeInfo(KyrDatabaseType type) const override;

  oci::ConnectionHandle& Handle() { return *handle_; }
  /// The bits of `SystemPrivilege` that the user held at the last logon.
  std::uint16_t GetSystemPrivileges() const { return systemPrivileges_; }
  /// The status of the last failed connection-level call, from the code in the logon area.
  void SetNativeError();
  /// Frees what the driver keeps for an environment that goes.
  static void Release(KyrEnvironment* environment);

  bool CommitImpl() override;
  bool RollbackImpl() override;

  /// Reads the relation again from the data dictionary, under the owner of its referencing
  /// table (see `KyrORCL7Relation`). False, with the relation's status, when the server has no
  /// such key any more or its columns are not in the tables.
  bool FillRelation(KyrORCL7Relation& relation);

 protected:
  bool OpenImpl() override;
  bool CloseImpl() override;
  KyrTable* CreateTableImpl() override;
  KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) override;
  void FillTypeList(KyrTypeInfoList& types) override;
  void FillTableNames(KyrStringStlMap* names) override;
  /// The foreign keys of one table (OWNER.NAME, or NAME for the user's).
  void FillRelations(KyrRelationList& relations, const String& table) override;
  /// Every foreign key of the server but the system owners'.
  void FillAllRelations(KyrRelationList& relations) override;
  KyrRelation* CreateRelationImpl(const String& name) override;
  bool IsCapableImpl(KyrCapability capability) const override;
  XDatabaseDescriptor* GetMetaDataImpl() override;

 private:
  void Construct();
  /// Gives the user name the spelling of the server's account.
  void FixUserName();
  bool ReadSystemPrivileges();
  /// Logs off after a logon that cannot be used.
  void Abandon();

  /// A foreign key with the OWNER.NAME of its referencing table.
  struct ForeignKeyOf {
    KyrForeignKey key;
    String referencing;
  };
  /// Appends the foreign keys of a table (any, for an empty owner and table); false with the
  /// status when a catalog read fails. Keys come in the order of owner, table and name.
  bool ReadForeignKeys(const String& owner, const String& table, std::vector<ForeignKeyOf>& keys);
  /// Lists the keys that are not listed yet and whose tables and columns can be had.
  void AppendRelations(KyrRelationList& relations, const std::vector<ForeignKeyOf>& keys);
  /// The owner (the user's for a bare name) and the name of a table.
  bool SplitTableName(const String& table, String& owner, String& name);

  std::unique_ptr<oci::ConnectionHandle> handle_;
  std::uint16_t systemPrivileges_ = 0;
  bool loggedOn_ = false;
};

}  // namespace kyr
