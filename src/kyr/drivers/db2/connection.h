#pragma once

#include <cstdint>

#include "kyr/drivers/odbc/connection.h"

namespace kyr {

/// The connection of `TYP=DB2`: one connection handle of the DB2 call level interface
/// ("libdb2.so"), connected with SQLDriverConnect. The client speaks the ODBC 2 call set with
/// 32-bit lengths, indicators and row counts; the connection reaches it through a table of the
/// ODBC 2 calls that widens and narrows those at each call, so that the ODBC 2 cursor, table and
/// index logic serve DB2 as they are. What DB2 does differently is here and in `KyrDB2Cursor`,
/// `KyrDB2Table` and `KyrDB2MetaData`:
///
/// - the connect string carries the options as given (no ";PWD=" is added), whole;
/// - SQL type -98 (a BLOB) is a long binary type;
/// - all relations are read from the catalog view SYSCAT.REFERENCES in one statement, each
///   rule from its one-letter code (A or R restrict, C cascade, N set null);
/// - without the client, connecting and listing give "01000" with message 10060 naming the
///   file.
///
/// The client library is loaded with local symbols: it exports the same names as the ODBC
/// driver manager, and both work in one process.
class KyrDB2Connection : public KyrODBCConnection {
  KYR_DECLARE_TYPE(KyrODBCConnection)

 public:
  KyrDB2Connection(KyrEnvironment* environment, const String& connect);
  ~KyrDB2Connection() override;

  /// The data sources that the client knows, separated by character 11.
  static String ServerNames(KyrStatus& status, KyrEnvironment* environment);
  /// The environment's DB2 environment handle, made on first use; null when the client cannot
  /// be loaded (`libraryName` then names its file).
  static SQLHENV EnvironmentHandle(KyrEnvironment* environment, String& libraryName);
  /// Frees the environment's DB2 environment handle.
  static void FreeEnv(KyrEnvironment* environment);
  /// "01000" with the message that names the client's file.
  static void SetClientMissing(KyrStatus& status, const String& libraryName);

  /// The options without the engine's reserved ones, no ';' at either end; a password goes
  /// only when given.
  String ConnectStr() const override;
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
  KyrODBCCursor* MakeCursor(KyrCursorType type, std::uint16_t options) override;
  XDatabaseDescriptor* GetMetaDataImpl() override;
  KyrTable* CreateTableImpl() override;
  void FillAllRelations(KyrRelationList& relations) override;
};

}  // namespace kyr
