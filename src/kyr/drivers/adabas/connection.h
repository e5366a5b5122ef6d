#pragma once

#include <cstdint>

#include "kyr/drivers/cli/connection.h"

namespace kyr {

class KyrAdaCursor;

/// The state of a local database's kernel as the start tool reports it.
enum class KernelState : std::int32_t { Stopped = 0, Cold = 1, Warm = 2 };

/// The connection of `TYP=ADABAS`: one connection handle of the Adabas D client
/// ("odbclib.so"), connected with SQLConnect to the `DSN` ("host:database", or a database
/// alone) as `UID` with `PWD`. The client speaks the ODBC 3 calls without an ODBC version
/// declared, so dates and times come as the codes 9, 10 and 11; the cursor, table and index
/// logic of the ODBC driver serve it, with what Adabas D does differently in `KyrAdaCursor`,
/// `KyrAdaTable`, `KyrAdaRelation` and `KyrAdaMetaData`.
///
/// A database on this host is administered through the Adabas D tools (see docs/drivers): one
/// that does not answer is started when `CTRLUSER` and `CTRLPWD` are given and `DBROOT` is set,
/// the application's kernel-state listener hears its states, a data devspace of `DATAINC`
/// megabytes is added when less than a third of it is free, `DoCmd` 27 backs it up, and the end
/// of the environment stops the databases opened with `SHUTSERVICE` that have no user left.
/// The tools run as child processes with argument vectors, their command and answer files in a
/// fresh directory that only this user may enter, removed afterwards. A value that would change
/// what a tool is told (a line break, a ',' in the control user, a leading '-' in a database
/// name) runs no tool. Passwords travel only on the tools' command lines and to the listener.
class KyrAdaConnection : public KyrODBCConnection {
  KYR_DECLARE_TYPE(KyrODBCConnection)

 public:
  KyrAdaConnection(KyrEnvironment* environment, const String& connect);
  ~KyrAdaConnection() override;

  /// The local databases that the installation lists (the files of `DBCONFIG`/config, by their
  /// base names), separated by character 11; empty without `DBCONFIG`. The status is left alone.
  static String ServerNames(KyrStatus& status, KyrEnvironment* environment);
  /// The environment's Adabas D handle, made on first use; null when the client cannot be
  /// loaded (`libraryName` then names its file).
  static SQLHENV EnvironmentHandle(KyrEnvironment* environment, String& libraryName);
  /// Frees the environment's handle, then stops each local database that was last opened with
  /// `SHUTSERVICE` and the control user and password, when the start tool reports no user on
  /// it; forgets all of them.
  static void FreeEnv(KyrEnvironment* environment);

  /// The database that a DSN names, and whether it lies on this host: a host part that is this
  /// host's name, whole or up to its first '.', or no host part.
  static bool GetDbNameFromDsn(const String& dsn, String& database);

  /// The options without the engine's reserved ones, no ';' at either end.
  String ConnectStr() const override;
  /// The client's SQL types; the ODBC 3 date and time codes are unknown to it.
  KyrDatabaseType MapType(SQLSMALLINT sqlType) override;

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
  bool OpenImpl() override;
  void FillTypeList(KyrTypeInfoList& types) override;
  void FillAllRelations(KyrRelationList& relations) override;
  KyrRelation* CreateRelationImpl(const String& name) override;
  bool IsCapableImpl(KyrCapability capability) const override;
  /// 27 backs the local database up to the medium named by `argument`; every other command
  /// answers true without doing anything. A backup that is not made (a database on another
  /// host, a refused medium, a command file that cannot be written, a tool that fails or dies)
  /// answers false with status 13.
  bool DoCmdImpl(std::uint16_t command, const String& argument) override;
  KyrODBCCursor* MakeCursor(KyrCursorType type, std::uint16_t options) override;
  XDatabaseDescriptor* GetMetaDataImpl() override;
  KyrTable* CreateTableImpl() override;

 private:
  /// Connects, starting and extending a local database on the way; the client's answer.
  SQLRETURN OpenConnection();
  SQLRETURN Connect();
  /// Starts a local database that the connect could not reach.
  void StartDatabase(const String& database);
  /// Adds a devspace when the database runs short of room and drops the connection for it;
  /// true when it did.
  bool CheckNewDevSpace(const String& database);
  void Notify(const String& database, const String& user, const String& password,
              KernelState state) const;
  String Option(const char* name) const;
};

}  // namespace kyr
