#pragma once

#include <atomic>
#include <cstdint>

#include "kyr/drivers/cli/diagnostics.h"
#include "kyr/drivers/cli/entry_points.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/relation.h"

namespace kyr {

class KyrODBCCursor;
class KyrODBCRelation;

namespace cli {

/// A value as a connect string carries it: one that holds ';', '{', '}' or '=' goes in braces
/// with each '}' doubled, so that the driver reads it as one value; one already in that form,
/// and any other, stands as it is. A `literal` value is braced even when it already looks
/// braced, so that its own braces arrive too.
String ConnectValue(const String& value, bool literal = false);

}  // namespace cli

/// The SQLSTATEs of a truncated string and of an option value that the driver changed.
extern const String aTruncState;
extern const String aValueChangedState;

/// The entry points that both ODBC call sets have with the same arguments, as the addresses of
/// the variables that hold them (so that a variable changed later is called).
struct KyrODBCCalls {
  decltype(pSQLDriverConnect)* driverConnect;
  decltype(pSQLDisconnect)* disconnect;
  decltype(pSQLGetInfo)* getInfo;
  decltype(pSQLGetFunctions)* getFunctions;
  decltype(pSQLDataSources)* dataSources;
  decltype(pSQLPrepare)* prepare;
  decltype(pSQLExecute)* execute;
  decltype(pSQLExecDirect)* execDirect;
  decltype(pSQLNumResultCols)* numResultCols;
  decltype(pSQLDescribeCol)* describeCol;
  decltype(pSQLGetData)* getData;
  decltype(pSQLPutData)* putData;
  decltype(pSQLParamData)* paramData;
  decltype(pSQLBindParameter)* bindParameter;
  decltype(pSQLRowCount)* rowCount;
  decltype(pSQLFetch)* fetch;
  decltype(pSQLFreeStmt)* freeStmt;
  decltype(pSQLCancel)* cancel;
  decltype(pSQLTables)* tables;
  decltype(pSQLColumns)* columns;
  decltype(pSQLStatistics)* statistics;
  decltype(pSQLPrimaryKeys)* primaryKeys;
  decltype(pSQLForeignKeys)* foreignKeys;
  decltype(pSQLTablePrivileges)* tablePrivileges;
  decltype(pSQLSpecialColumns)* specialColumns;
  decltype(pSQLGetTypeInfo)* getTypeInfo;
  decltype(pSQLColAttributes)* colAttribute;
  decltype(pSQLNumParams)* numParams;
  decltype(pSQLDescribeParam)* describeParam;
  decltype(pSQLBindCol)* bindCol;
  decltype(pSQLProcedures)* procedures;
  decltype(pSQLProcedureColumns)* procedureColumns;
};

/// A client library that speaks the ODBC 2 call set: the calls that both call sets share, the
/// ODBC 2 handle, option and transaction calls (as the addresses of their variables), how the
/// library is loaded, where the environment keeps its environment handle, and the message that
/// names the library's file when it cannot be loaded ("#DLL#" stands for the file).
struct KyrODBC2Client {
  KyrODBCCalls calls;
  decltype(pSQLAllocEnv)* allocEnv;
  decltype(pSQLFreeEnv)* freeEnv;
  decltype(pSQLAllocConnect)* allocConnect;
  decltype(pSQLFreeConnect)* freeConnect;
  decltype(pSQLAllocStmt)* allocStmt;
  decltype(pSQLError)* error;
  decltype(pSQLSetConnectOption)* setConnectOption;
  decltype(pSQLGetConnectOption)* getConnectOption;
  decltype(pSQLSetStmtOption)* setStmtOption;
  decltype(pSQLTransact)* transact;
  bool (*load)(KyrEnvironment* environment, String& libraryName);
  KyrDriverHandle environmentSlot;
  KyrMessage missing;
};

/// The handle kinds of diagnostics and of freeing.
enum class KyrODBCHandle : SQLSMALLINT { Environment = 1, Connection = 2, Statement = 3 };

/// The connection of `TYP=ODBC`: one connection handle of the ODBC driver manager, connected
/// with SQLDriverConnect to the data source that the options name. The two flavours differ in
/// the call set they use (ODBC 3 where the driver manager has it, ODBC 2 otherwise); the base
/// holds what both share: the connect string, the driver's capability words that the cursors
/// and tables read, the catalog reading of table names, data types and relations.
///
/// The connect string hands every option but the engine's own to the driver manager, with an
/// empty "PWD=" when no password is given. Text goes to and from the driver in the connection's
/// character set (UTF-8 unless `CHARSET` says otherwise).
class KyrODBCConnection : public KyrConnection {
  KYR_DECLARE_TYPE(KyrConnection)

 public:
  ~KyrODBCConnection() override;

  /// The connect string for SQLDriverConnect: the options without the engine's reserved ones,
  /// ";PWD=" appended when no password is given, no ';' at either end.
  virtual String ConnectStr() const;

  void SetAutoCommit(bool on) override;
  void RemoveChild(KyrObj* child) override;

  // What the driver says about itself. Each is true when the driver answered.

  bool IsODBCFunctionAvailable(cli::Function function) const;
  /// The same, for an operation that cannot go on without the answer: a question the driver
  /// could not answer leaves its diagnostic in `status`.
  bool AskODBCFunction(cli::Function function, bool& available, KyrStatus& status) const;
  bool GetODBCInfo(cli::Info info, String& value) const;
  bool GetODBCInfo(cli::Info info, std::uint16_t& value) const;
  /// The same, for an operation that cannot go on without the answer: a question the driver
  /// could not answer leaves its diagnostic in `status`.
  bool AskODBCInfo(cli::Info info, std::uint16_t& value, KyrStatus& status) const;
  bool GetODBCInfo(cli::Info info, std::uint32_t& value) const;
  /// True for the text answer "Y".
  bool GetODBCFlag(cli::Info info, bool& value) const;
  /// Whether the 32-bit answer has every bit of `mask`.
  bool IsDriverCapable(cli::Info info, std::uint32_t mask) const;
  /// The engine's type of an ODBC SQL type; `Other` for a type the engine does not use.
  virtual KyrDatabaseType MapType(SQLSMALLINT sqlType);

  // What the cursors, tables and metadata read.

  const KyrODBCCalls& Calls() const { return calls_; }
  SQLHENV EnvironmentHandle() const { return environmentHandle_; }
  SQLHDBC ConnectionHandle() const { return connectionHandle_; }
  std::uint16_t OdbcVersion() const { return odbcVersion_; }
  /// Whether the connection speaks the ODBC 3 call set.
  bool IsOdbc3CallSet() const { return odbc3CallSet_; }
  bool IsReadOnly() const { return readOnly_; }
  /// Whether a value sent at execution is announced with its length in bytes.
  virtual bool NeedsLongDataLength() const { return needLongDataLength_; }
  bool HasWideTypes() const { return wideTypes_; }
  /// Whether the driver names dates and times by their ODBC 2 codes (9, 10, 11).
  bool HasOdbc2DateTypes() const { return odbc2DateTypes_; }
  std::uint32_t CatalogUsage() const { return catalogUsage_; }
  std::uint32_t SchemaUsage() const { return schemaUsage_; }
  std::uint32_t ScrollConcurrency() const { return scrollConcurrency_; }
  std::uint32_t FetchDirections() const { return fetchDirection_; }
  std::uint32_t PositionedOperations() const { return positionedOperations_; }
  std::uint16_t ActiveStatements() const { return activeStatements_; }
  std::uint16_t SharedHandleCursors() const { return sharedHandleCursors_; }
  /// The ODBC 3 cursor attribute words (SQLGetInfo 146 to 168); 0 under ODBC 2.
  std::uint32_t KeysetAttributes1() const { return keysetAttributes1_; }
  std::uint32_t StaticAttributes1() const { return staticAttributes1_; }

  // The flavour's calls.

  /// Records the answer of a call on a handle of this connection in a status, with the first
  /// diagnostic record of that handle.
  void SetStatus(KyrStatus& status, SQLRETURN rc, KyrODBCHandle kind, SQLHANDLE handle,
                 const String& context) const;
  virtual cli::Diagnostic FirstDiagnostic(KyrODBCHandle kind, SQLHANDLE handle) const = 0;
  virtual SQLRETURN AllocStatement(SQLHDBC connection, SQLHSTMT* statement) const = 0;
  virtual SQLRETURN FreeStatement(SQLHSTMT statement) const = 0;
  virtual SQLRETURN AllocConnection(SQLHDBC* connection) const = 0;
  virtual SQLRETURN FreeConnection(SQLHDBC connection) const = 0;
  virtual SQLRETURN SetConnectAttribute(SQLHDBC connection, cli::ConnectAttribute attribute,
                                        SQLULEN value) const = 0;
  virtual SQLRETURN GetConnectAttribute(SQLHDBC connection, cli::ConnectAttribute attribute,
                                        SQLULEN& value) const = 0;
  virtual SQLRETURN GetConnectAttributeText(SQLHDBC connection, cli::ConnectAttribute attribute,
                                            String& value) const = 0;
  virtual SQLRETURN SetStatementAttribute(SQLHSTMT statement, cli::StatementAttribute attribute,
                                          SQLULEN value) const = 0;
  virtual SQLRETURN EndTransaction(bool commit) const = 0;

  /// Connects a connection handle with the connect string; the answer of SQLDriverConnect.
  /// Switches auto-commit on unless the data source is read-only.
  /// The connect's own diagnostics land in `status`.
  SQLRETURN ConnectHandle(SQLHDBC connection, const String& connect, KyrStatus& status) const;
  /// The data sources of the driver manager: each name, " (description)" when it has one,
  /// separated by character 11.
  static String ListDataSources(SQLHENV environment, const KyrODBCCalls& calls);
  /// "01000" with the message that names the client library's files.
  static void SetLibraryMissing(KyrStatus& status, const String& libraryName,
                                KyrMessage message = KyrMessage::ClientLibraryMissing);
  /// The tables' foreign keys as one catalog cursor gives them (see `FillRelation`).
  bool FillRelation(KyrODBCRelation& relation);

 protected:
  KyrODBCConnection(KyrEnvironment* environment, const String& connect, const KyrODBCCalls& calls);

  bool CommitImpl() override;
  bool RollbackImpl() override;
  bool OpenImpl() override;
  bool CloseImpl() override;
  KyrTable* CreateTableImpl() override;
  KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) override;
  void FillTypeList(KyrTypeInfoList& types) override;
  void FillTableNames(KyrStringStlMap* names) override;
  void FillRelations(KyrRelationList&, const String&) override {}
  void FillAllRelations(KyrRelationList& relations) override;
  KyrRelation* CreateRelationImpl(const String& name) override;
  bool IsCapableImpl(KyrCapability capability) const override;
  void SetIsolationLevelImpl(KyrIsolationLevel level) override;

  /// A new cursor of the flavour.
  virtual KyrODBCCursor* MakeCursor(KyrCursorType type, std::uint16_t options) = 0;
  /// Reads the flavour's own capability words once the connection is made.
  virtual void ReadCursorAttributes() {}
  /// The call set whose rules answer the connection's capabilities.
  enum class CapabilityRules : std::uint8_t { Odbc2, Odbc3, Db2 };
  virtual CapabilityRules Capabilities() const {
    return IsOdbc3CallSet() ? CapabilityRules::Odbc3 : CapabilityRules::Odbc2;
  }
  /// Whether a connect warning asks for the other call set; the flavour then gives way.
  virtual bool AsksForFallback(const KyrStatus& connectStatus);

  /// Takes the handles that the flavour's constructor obtained; a null environment handle
  /// leaves "01000" with the message that names the library.
  void SetHandles(SQLHENV environmentHandle, SQLHDBC connectionHandle, std::uint16_t version,
                  const String& libraryName, KyrMessage missing = KyrMessage::ClientLibraryMissing);
  /// Frees the connection handle (the flavour's destructor).
  void FreeHandles();
  /// The options without the engine's reserved ones, each value as `cli::ConnectValue` gives
  /// it, no ';' at either end; with `emptyPassword`, ";PWD=" when no password is given.
  String ComposeConnectString(bool emptyPassword) const;
  /// Takes the connection handle as connected by the flavour itself (rather than by
  /// `ConnectHandle`): closing disconnects it, and the cursors and tables read the data source's
  /// read-only state and its catalog and schema usage words from here.
  void AdoptConnection(bool readOnly, std::uint32_t catalogUsage, std::uint32_t schemaUsage);

  std::uint32_t keysetAttributes1_ = 0;
  std::uint32_t staticAttributes1_ = 0;
  bool odbc2DateTypes_ = false;

 private:
  SQLRETURN AnswerShort(cli::Info info, std::uint16_t& value) const;
  bool CheckODBCCapabilities();
  void SettleNameUsage();
  /// Reads one of the usage words, probing the term where the driver's answer cannot be used.
  void SettleUsage(cli::Info usageInfo, cli::Info termInfo, std::uint32_t& usage, bool clearOnNone);
  void CheckUsageAgainstTables();
  bool OpenRelationCursor(const String& catalog, const String& schema, const String& table,
                          KyrODBCCursor& cursor);
  void FillRelation(KyrRelationList& relations, const String& table, KyrODBCCursor& cursor);

  KyrODBCCalls calls_;
  SQLHENV environmentHandle_ = nullptr;
  SQLHDBC connectionHandle_ = nullptr;
  /// Whether a call reported the connection lost (SQLSTATE class "08") or the driver says so.
  bool IsLost() const;
  /// A call reported the connection to the data source lost: the end of a transaction can no
  /// longer be told to the server, whatever the driver answers.
  mutable std::atomic<bool> lost_{false};
  std::uint32_t scrollConcurrency_ = 1;
  std::uint32_t fetchDirection_ = 1;
  std::uint32_t catalogUsage_ = 0;
  std::uint32_t schemaUsage_ = 0;
  std::uint32_t staticSensitivity_ = 0;
  std::uint32_t positionedOperations_ = 0;
  std::uint16_t cursorCommitBehavior_ = 0;
  std::uint16_t activeStatements_ = 0;
  std::uint16_t sharedHandleCursors_ = 0;
  std::uint16_t odbcVersion_ = 0;
  bool readOnly_ = true;
  bool needLongDataLength_ = false;
  bool wideTypes_ = false;
  bool connected_ = false;
  bool odbc3CallSet_ = false;
};

/// A foreign key of an ODBC data source. It is read again from the catalog by the name of its
/// constraint (by its column pairs while it has a name of the engine's).
class KyrODBCRelation : public KyrRelation {
  KYR_DECLARE_TYPE(KyrRelation)

 public:
  using KyrRelation::KyrRelation;

 protected:
  bool DoRefresh() override;
};

/// The connection over the ODBC 2 call set: of the driver manager, or of another client
/// library that speaks that call set (`KyrODBC2Client`).
class KyrODBC2Connection : public KyrODBCConnection {
  KYR_DECLARE_TYPE(KyrODBCConnection)

 public:
  KyrODBC2Connection(KyrEnvironment* environment, const String& connect);
  ~KyrODBC2Connection() override;

  /// The data sources that the driver manager knows, separated by character 11.
  static String ServerNames(KyrStatus& status, KyrEnvironment* environment);
  /// The environment's ODBC 2 environment handle, made on first use; null when the driver
  /// manager cannot be loaded (`libraryName` then names its files).
  static SQLHENV EnvironmentHandle(KyrEnvironment* environment, String& libraryName);
  /// Frees the environment's ODBC 2 environment handle.
  static void FreeEnv(KyrEnvironment* environment);

  cli::Diagnostic FirstDiagnostic(KyrODBCHandle kind, SQLHANDLE handle) const override;
  SQLRETURN AllocStatement(SQLHDBC connection, SQLHSTMT* statement) const override;
  SQLRETURN FreeStatement(SQLHSTMT statement) const override;
  SQLRETURN AllocConnection(SQLHDBC* connection) const override;
  SQLRETURN FreeConnection(SQLHDBC connection) const override;
  SQLRETURN SetConnectAttribute(SQLHDBC connection, cli::ConnectAttribute attribute,
                                SQLULEN value) const override;
  SQLRETURN GetConnectAttribute(SQLHDBC connection, cli::ConnectAttribute attribute,
                                SQLULEN& value) const override;
  SQLRETURN GetConnectAttributeText(SQLHDBC connection, cli::ConnectAttribute attribute,
                                    String& value) const override;
  SQLRETURN SetStatementAttribute(SQLHSTMT statement, cli::StatementAttribute attribute,
                                  SQLULEN value) const override;
  SQLRETURN EndTransaction(bool commit) const override;

 protected:
  /// A connection through the client: its environment handle (made on first use), then a
  /// connection handle. Without the library the status is "01000" with the client's message.
  KyrODBC2Connection(KyrEnvironment* environment, const String& connect,
                     const KyrODBC2Client& client);

  /// The environment's handle of the client, made on first use; null when the library cannot
  /// be loaded (`libraryName` then names its files).
  static SQLHENV ClientEnvironment(KyrEnvironment* environment, String& libraryName,
                                   const KyrODBC2Client& client);
  static void FreeClientEnvironment(KyrEnvironment* environment, const KyrODBC2Client& client);
  /// The client's data sources, separated by character 11; "01000" without the library.
  static String ListServers(KyrStatus& status, KyrEnvironment* environment,
                            const KyrODBC2Client& client);

  KyrODBCCursor* MakeCursor(KyrCursorType type, std::uint16_t options) override;
  XDatabaseDescriptor* GetMetaDataImpl() override;

 private:
  const KyrODBC2Client& client_;
};

}  // namespace kyr
