// The connection over the ODBC 2 call set.

#include "kyr/drivers/odbc/connection.h"
#include "kyr/drivers/odbc/cursor.h"
#include "kyr/drivers/odbc/metadata.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/status.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrODBC2Connection)

namespace {

// Holds the addresses of the function pointers, not their values, so the table can be built before
// the library is loaded. The entries go by position and must keep the order of `KyrODBCCalls`.
const KyrODBCCalls kODBC2Calls{
    &pSQLDriverConnect,  &pSQLDisconnect,    &pSQLGetInfo,       &pSQLGetFunctions,
    &pSQLDataSources,    &pSQLPrepare,       &pSQLExecute,       &pSQLExecDirect,
    &pSQLNumResultCols,  &pSQLDescribeCol,   &pSQLGetData,       &pSQLPutData,
    &pSQLParamData,      &pSQLBindParameter, &pSQLRowCount,      &pSQLFetch,
    &pSQLFreeStmt,       &pSQLCancel,        &pSQLTables,        &pSQLColumns,
    &pSQLStatistics,     &pSQLPrimaryKeys,   &pSQLForeignKeys,   &pSQLTablePrivileges,
    &pSQLSpecialColumns, &pSQLGetTypeInfo,   &pSQLColAttributes, &pSQLNumParams,
    &pSQLDescribeParam,  &pSQLBindCol,       &pSQLProcedures,    &pSQLProcedureColumns,
};

/// SQLTransact's completion types.
enum Completion : SQLUSMALLINT { kCommit = 0, kRollback = 1 };

// `SQLGetConnectOption` takes no buffer length, so a driver's text and its terminator must fit
// into this size.
constexpr std::size_t kCurrentCatalogSize = 1024;

}  // namespace

// Connections of one environment share this handle, made on first use under the environment's
// mutex. The slot is filled only on success, so a later call tries again after a failure. With a
// handle already there, `libraryName` stays as the caller passed it.
SQLHENV KyrODBC2Connection::EnvironmentHandle(KyrEnvironment* environment, String& libraryName) {
  if (!environment) return nullptr;
  qev::OGuard guard(environment->GetMutex());
  void*& handle = environment->DriverHandle(KyrDriverHandle::Odbc2);
  if (handle) return handle;
  if (!LoadLibrary_ODBC(environment, libraryName)) return nullptr;
  SQLHENV made = nullptr;
  if (pSQLAllocEnv(&made) != cli::kSuccess) return nullptr;
  handle = made;
  return handle;
}

// Clears the slot even if the function is not loaded. Unlike `EnvironmentHandle`, it needs a
// non-null environment and takes no lock.
void KyrODBC2Connection::FreeEnv(KyrEnvironment* environment) {
  void*& handle = environment->DriverHandle(KyrDriverHandle::Odbc2);
  if (handle && pSQLFreeEnv) pSQLFreeEnv(handle);
  handle = nullptr;
}

String KyrODBC2Connection::ServerNames(KyrStatus& status, KyrEnvironment* environment) {
  String libraryName;
  SQLHENV handle = EnvironmentHandle(environment, libraryName);
  if (!handle) {
    SetLibraryMissing(status, libraryName);
    return {};
  }
  return ListDataSources(handle, kODBC2Calls);
}

// A constructor cannot return a failure, so it is left in the object: without an environment
// handle both handles are null, and a failed allocation leaves its status and a null connection
// handle.
KyrODBC2Connection::KyrODBC2Connection(KyrEnvironment* environment, const String& connect)
    : KyrODBCConnection(environment, connect, kODBC2Calls) {
  String libraryName;
  SQLHENV environmentHandle = EnvironmentHandle(environment, libraryName);
  SQLHDBC connectionHandle = nullptr;
  if (environmentHandle) {
    const SQLRETURN rc = pSQLAllocConnect(environmentHandle, &connectionHandle);
    SetHandles(environmentHandle, nullptr, 2, libraryName);
    SetStatus(Status(), rc, KyrODBCHandle::Environment, environmentHandle, {});
    if (!cli::Succeeded(rc)) connectionHandle = nullptr;
  }
  SetHandles(environmentHandle, connectionHandle, 2, libraryName);
}

// Called here and not left to the base destructor, where virtual calls no longer reach this
// class's overrides.
KyrODBC2Connection::~KyrODBC2Connection() { FreeHandles(); }

// `SQLError` reports on the narrowest handle that is not null, so only the one of the asked kind
// is passed beside the environment. Each call also takes the record off the handle, so asking
// twice gives the next one.
cli::Diagnostic KyrODBC2Connection::FirstDiagnostic(KyrODBCHandle kind, SQLHANDLE handle) const {
  SQLHENV environment = KyrODBCConnection::EnvironmentHandle();
  SQLHDBC connection = kind == KyrODBCHandle::Connection ? handle : nullptr;
  SQLHSTMT statement = kind == KyrODBCHandle::Statement ? handle : nullptr;
  if (kind == KyrODBCHandle::Environment) environment = handle;
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {};
  SQLSMALLINT length = 0;
  cli::Diagnostic record;
  // The size passed is one short, which keeps the last zero byte of `message` as a terminator.
  record.answer = pSQLError ? pSQLError(environment, connection, statement, state, &native, message,
                                        sizeof message - 1, &length)
                            : SQLRETURN{cli::kError};
  record.sqlState = cli::BufferText(state, sizeof state);
  record.message = cli::BufferText(message, sizeof message);
  record.nativeError = native;
  return record;
}

SQLRETURN KyrODBC2Connection::AllocStatement(SQLHDBC connection, SQLHSTMT* statement) const {
  return pSQLAllocStmt(connection, statement);
}

// The drop option frees the handle itself; other options would only close or unbind it. Without
// the function the answer is an error, not a call through a null pointer.
SQLRETURN KyrODBC2Connection::FreeStatement(SQLHSTMT statement) const {
  return pSQLFreeStmt ? pSQLFreeStmt(statement, cli::kDrop) : SQLRETURN{cli::kError};
}

SQLRETURN KyrODBC2Connection::AllocConnection(SQLHDBC* connection) const {
  return pSQLAllocConnect(KyrODBCConnection::EnvironmentHandle(), connection);
}

SQLRETURN KyrODBC2Connection::FreeConnection(SQLHDBC connection) const {
  return pSQLFreeConnect ? pSQLFreeConnect(connection) : SQLRETURN{cli::kError};
}

// The attribute's number is passed on as the ODBC 2 option number, which has 16 bits, so it must
// fit into them.
SQLRETURN KyrODBC2Connection::SetConnectAttribute(SQLHDBC connection,
                                                  cli::ConnectAttribute attribute,
                                                  SQLULEN value) const {
  return pSQLSetConnectOption(connection, static_cast<SQLUSMALLINT>(attribute), value);
}

SQLRETURN KyrODBC2Connection::GetConnectAttribute(SQLHDBC connection,
                                                  cli::ConnectAttribute attribute,
                                                  SQLULEN& value) const {
  // The option is a 32-bit word; the buffer is wider so that no driver writes past it.
  SQLULEN answer = 0;
  const SQLRETURN rc =
      pSQLGetConnectOption(connection, static_cast<SQLUSMALLINT>(attribute), &answer);
  // Only the low 32 bits are kept: an answer of 0x100000001 gives 1.
  value = static_cast<SQLUINTEGER>(answer);
  return rc;
}

SQLRETURN KyrODBC2Connection::GetConnectAttributeText(SQLHDBC connection,
                                                      cli::ConnectAttribute attribute,
                                                      String& value) const {
  SQLCHAR buffer[kCurrentCatalogSize] = {};
  const SQLRETURN rc =
      pSQLGetConnectOption(connection, static_cast<SQLUSMALLINT>(attribute), buffer);
  // After a warning or an error `value` keeps what the caller had in it.
  if (rc == cli::kSuccess) value = cli::BufferText(buffer, sizeof buffer);
  return rc;
}

SQLRETURN KyrODBC2Connection::SetStatementAttribute(SQLHSTMT statement,
                                                    cli::StatementAttribute attribute,
                                                    SQLULEN value) const {
  return pSQLSetStmtOption(statement, static_cast<SQLUSMALLINT>(attribute), value);
}

// The connection handle limits the call to this connection; a null one would end the transactions
// of the other connections in the environment too.
SQLRETURN KyrODBC2Connection::EndTransaction(bool commit) const {
  return pSQLTransact(KyrODBCConnection::EnvironmentHandle(), ConnectionHandle(),
                      commit ? kCommit : kRollback);
}

KyrODBCCursor* KyrODBC2Connection::MakeCursor(KyrCursorType type, std::uint16_t options) {
  return new KyrODBC2Cursor(this, type, options);
}

XDatabaseDescriptor* KyrODBC2Connection::GetMetaDataImpl() { return new KyrODBCMetaData(this); }

}  // namespace kyr
