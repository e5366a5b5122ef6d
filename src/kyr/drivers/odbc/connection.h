#pragma once

#include "kyr/drivers/cli/connection.h"

namespace kyr {

/// The connection over the ODBC 3 call set. A driver manager that answers the connect with a
/// warning about the ODBC version ("SQL_OV_ODBC") asks for the ODBC 2 call set: opening then
/// fails and the environment opens a `KyrODBC2Connection` in its place.
class KyrODBC3Connection : public KyrODBCConnection {
  KYR_DECLARE_TYPE(KyrODBCConnection)

 public:
  KyrODBC3Connection(KyrEnvironment* environment, const String& connect);
  ~KyrODBC3Connection() override;

  static String ServerNames(KyrStatus& status, KyrEnvironment* environment);
  static SQLHENV EnvironmentHandle(KyrEnvironment* environment, String& libraryName);
  static void FreeEnv(KyrEnvironment* environment);

  /// False once the driver manager asked for the ODBC 2 call set.
  bool Stands() const { return stands_; }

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
  void ReadCursorAttributes() override;
  bool AsksForFallback(const KyrStatus& connectStatus) override;

 private:
  bool stands_ = true;
};

}  // namespace kyr
