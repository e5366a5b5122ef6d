#pragma once

#include <cstdint>
#include <memory>

#include "kyr/engine/connection.h"

namespace kyr {

class KyrJDBCCursor;
class KyrJDBCRelation;
class java_sql_Connection;
class java_sql_DatabaseMetaData;

/// The connection of TYP=JDBC: a java.sql.Connection that the DriverManager of the process's
/// Java VM opens for the options `JDBCDRV` (the driver class, loaded first), `URL`, `UID` and
/// `PWD`. The naming conventions of the engine come from the database's metadata.
///
/// It counts the cursors made through it, so that a cursor past the database's statement
/// limit opens a Java connection of its own. It takes no lock; its callers serialise its use.
class KyrJDBCConnection : public KyrConnection {
  KYR_DECLARE_TYPE(KyrConnection)

 public:
  /// What catalogs and schemas are used in (the bits of `NameUsage`).
  using NameUsages = std::uint32_t;

  /// Nothing is loaded or opened before `Open`.
  KyrJDBCConnection(KyrEnvironment* environment, const String& connect);
  /// A second connection with the options of `other`.
  KyrJDBCConnection(KyrEnvironment* environment, const KyrJDBCConnection& other);
  ~KyrJDBCConnection() override;

  void RemoveChild(KyrObj* child) override;
  void SetAutoCommit(bool on) override;
  /// As the base's; a database that lists only one of NUMERIC and DECIMAL gives that one for
  /// the other too.
  using KyrConnection::GetColumnTypeInfo;
  const KyrTypeInfo* GetColumnTypeInfo(const KyrColumn& column) const override;
  const KyrTypeInfo* GetColumnTypeInfo(KyrDatabaseType type) const override;

  /// The class names of the JDBC drivers registered in the VM, each followed by ';'. Empty
  /// without a VM; the status is not touched.
  static String ServerNames(KyrStatus& status, KyrEnvironment* environment);

  /// The Java connection and its metadata: null before the first successful open, then valid
  /// until the connection is destroyed. Callers never delete them.
  java_sql_Connection* GetJAVAConnection() const { return connection_.get(); }
  java_sql_DatabaseMetaData* GetJAVADatabaseMetaData() const { return metaData_.get(); }
  /// The most statements that the database allows at once on one connection; 0: no limit.
  std::int32_t GetStatementLimit() const { return statementLimit_; }
  /// The cursors made through the connection and not yet removed.
  std::int32_t GetOpenCursorCount() const { return openCursors_; }
  NameUsages GetCatalogUsage() const { return catalogUsage_; }
  /// A name as a search pattern of the catalog that matches that name alone: '_', '%' and the
  /// database's search escape each escaped. Unchanged where the database has no escape.
  String SearchPattern(const String& name) const;
  NameUsages GetSchemaUsage() const { return schemaUsage_; }

  /// Reads one relation again from its referencing table's foreign keys; false with "S0002"
  /// when none of them is the relation any more.
  bool FillRelation(KyrJDBCRelation& relation);

  /// Runs a statement that may well fail, as `ExecuteSQL` does, without costing the open
  /// transaction its work: while auto-commit is off and the database has savepoints, inside
  /// one, which a failure rolls back to.
  bool ExecuteTentatively(const String& sql);
  /// Tells the connection that a statement failed on its Java connection. While auto-commit
  /// is off, the commit then first asks the database whether it still holds the transaction:
  /// one that a failed statement aborted (PostgreSQL) is rolled back, and the commit fails.
  void StatementFailed();

 protected:
  bool CommitImpl() override;
  bool RollbackImpl() override;
  bool OpenImpl() override;
  bool CloseImpl() override;
  KyrTable* CreateTableImpl() override;
  KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) override;
  void FillTypeList(KyrTypeInfoList& types) override;
  void FillTableNames(KyrStringStlMap* names) override;
  /// The foreign keys of one table; of every table of the table names for an empty name.
  void FillRelations(KyrRelationList& relations, const String& table) override;
  KyrRelation* CreateRelationImpl(const String& name) override;
  bool IsCapableImpl(KyrCapability capability) const override;
  XDatabaseDescriptor* GetMetaDataImpl() override;
  void SetIsolationLevelImpl(KyrIsolationLevel level) override;

 private:
  /// Runs the status routine on the connection's status.
  void CheckJava();
  bool LoadDriverClass();
  bool Connect();
  void ReadNameUsage();
  void ReadNaming();
  /// Drops the usage bits that the first table row shows the database not to use.
  void ProbeNameUsage();
  /// Whether the database lists a table type "VIEW", in any case.
  bool HasViews(KyrStatus& status) const;
  /// Opens the foreign keys of a table on the cursor; false when it stands on no row.
  bool OpenRelationCursor(const String& catalog, const String& schema, const String& table,
                          KyrJDBCCursor& cursor);
  bool HasSavepoints() const;
  /// Whether the database refuses a savepoint because the transaction is aborted or was rolled
  /// back (SQLSTATE classes 25 and 40); its exception is then left for `CheckJava`.
  bool TransactionIsAborted();

  std::unique_ptr<java_sql_Connection> connection_;
  std::unique_ptr<java_sql_DatabaseMetaData> metaData_;
  std::int32_t statementLimit_ = 0;
  std::int32_t openCursors_ = 0;
  NameUsages catalogUsage_ = 0;
  NameUsages schemaUsage_ = 0;
  /// The database's escape of search patterns; empty when it has none.
  String searchEscape_;
  /// A statement failed while auto-commit was off.
  bool statementFailed_ = false;
};

}  // namespace kyr
