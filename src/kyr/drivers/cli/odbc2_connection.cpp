// The connection over the ODBC 2 call set.

#include "kyr/drivers/cli/connection.h"
#include "kyr/drivers/cli/cursor.h"
#include "kyr/drivers/cli/odbc_meta_data.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/status.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrODBC2Connection)

namespace {

// The entries are the addresses of the entry-point variables, not of the functions, so this table
// can be constant and exist before the library is loaded. Each call dereferences an entry, and the
// variable behind it is null until the library is loaded and again once the loader has cleared it.
// The initialiser is positional: the order must follow the fields of KyrODBC2Client.
const KyrODBC2Client kDriverManager{
    {
        &pSQLDriverConnect,  &pSQLDisconnect,    &pSQLGetInfo,       &pSQLGetFunctions,
        &pSQLDataSources,    &pSQLPrepare,       &pSQLExecute,       &pSQLExecDirect,
        &pSQLNumResultCols,  &pSQLDescribeCol,   &pSQLGetData,       &pSQLPutData,
        &pSQLParamData,      &pSQLBindParameter, &pSQLRowCount,      &pSQLFetch,
        &pSQLFreeStmt,       &pSQLCancel,        &pSQLTables,        &pSQLColumns,
        &pSQLStatistics,     &pSQLPrimaryKeys,   &pSQLForeignKeys,   &pSQLTablePrivileges,
        &pSQLSpecialColumns, &pSQLGetTypeInfo,   &pSQLColAttributes, &pSQLNumParams,
        &pSQLDescribeParam,  &pSQLBindCol,       &pSQLProcedures,    &pSQLProcedureColumns,
    },
    &pSQLAllocEnv,
    &pSQLFreeEnv,
    &pSQLAllocConnect,
    &pSQLFreeConnect,
    &pSQLAllocStmt,
    &pSQLError,
    &pSQLSetConnectOption,
    &pSQLGetConnectOption,
    &pSQLSetStmtOption,
    &pSQLTransact,
    LoadLibrary_ODBC,
    KyrDriverHandle::Odbc2,
    KyrMessage::ClientLibraryMissing,
};

/// SQLTransact's completion types.
enum Completion : SQLUSMALLINT { kCommit = 0, kRollback = 1 };

// SQLGetConnectOption is not told the size of its buffer. ODBC 2 bounds an option's text by
// SQL_MAX_OPTION_STRING_LENGTH, 256, so this must not shrink below that.
constexpr std::size_t kCurrentCatalogSize = 1024;
/// The SQLSTATE and message areas of SQLError; messages are kept up to 1023 bytes.
constexpr std::size_t kStateSize = 6;
constexpr std::size_t kMessageSize = 1024;

}  // namespace

// Returns the one client environment that all connections of this environment share, made on first
// use. Null means that there is no environment, the library did not load or the allocation failed.
// `libraryName` is passed on to the loader and stays as it was when the handle already exists.
SQLHENV KyrODBC2Connection::ClientEnvironment(KyrEnvironment* environment, String& libraryName,
                                              const KyrODBC2Client& client) {
  if (!environment) return nullptr;
  // Held from the look at the slot to its filling, so that two threads cannot both find it empty
  // and allocate twice.
  qev::OGuard guard(environment->GetMutex());
  // A reference to the slot itself, so the assignment below stores the handle for later calls.
  void*& handle = environment->DriverHandle(client.environmentSlot);
  if (handle) return handle;
  if (!client.load(environment, libraryName)) return nullptr;
  // The handle goes into a local first; a failed allocation leaves the slot empty and the next
  // call tries again.
  SQLHENV made = nullptr;
  if ((*client.allocEnv)(&made) != cli::kSuccess) return nullptr;
  handle = made;
  return handle;
}

// The environment must not be null. The slot is emptied at the end, so a second call finds nothing
// to free.
void KyrODBC2Connection::FreeClientEnvironment(KyrEnvironment* environment,
                                               const KyrODBC2Client& client) {
  void*& handle = environment->DriverHandle(client.environmentSlot);
  // The entry point may be null again after the loader has cleared its table; the handle is then
  // only forgotten.
  if (handle && *client.freeEnv) (*client.freeEnv)(handle);
  handle = nullptr;
}

String KyrODBC2Connection::ListServers(KyrStatus& status, KyrEnvironment* environment,
                                       const KyrODBC2Client& client) {
  String libraryName;
  // Listing needs no connection, only the client environment, which this call makes if there is
  // none yet.
  SQLHENV handle = ClientEnvironment(environment, libraryName, client);
  if (!handle) {
    SetLibraryMissing(status, libraryName, client.missing);
    return {};
  }
  return ListDataSources(handle, client.calls);
}

SQLHENV KyrODBC2Connection::EnvironmentHandle(KyrEnvironment* environment, String& libraryName) {
  return ClientEnvironment(environment, libraryName, kDriverManager);
}

void KyrODBC2Connection::FreeEnv(KyrEnvironment* environment) {
  FreeClientEnvironment(environment, kDriverManager);
}

String KyrODBC2Connection::ServerNames(KyrStatus& status, KyrEnvironment* environment) {
  return ListServers(status, environment, kDriverManager);
}

KyrODBC2Connection::KyrODBC2Connection(KyrEnvironment* environment, const String& connect)
    : KyrODBC2Connection(environment, connect, kDriverManager) {}

// Takes any client with the ODBC 2 call set. The object is built even when something fails: the
// outcome shows in its status and handles.
KyrODBC2Connection::KyrODBC2Connection(KyrEnvironment* environment, const String& connect,
                                       const KyrODBC2Client& client)
    : KyrODBCConnection(environment, connect, client.calls), client_(client) {
  String libraryName;
  SQLHENV environmentHandle = ClientEnvironment(environment, libraryName, client);
  SQLHDBC connectionHandle = nullptr;
  if (environmentHandle) {
    const SQLRETURN rc = (*client.allocConnect)(environmentHandle, &connectionHandle);
    // Recorded first without a connection, so that the object already knows its environment handle
    // and library when SetStatus evaluates the result.
    SetHandles(environmentHandle, nullptr, 2, libraryName, client.missing);
    SetStatus(Status(), rc, KyrODBCHandle::Environment, environmentHandle, {});
    // After a failed allocation the handle must not count as a connection, whatever the driver
    // wrote into it.
    if (!cli::Succeeded(rc)) connectionHandle = nullptr;
  }
  // Runs without an environment handle too, so that the library's name and message are kept in the
  // object in that case as well.
  SetHandles(environmentHandle, connectionHandle, 2, libraryName, client.missing);
}

// Called here because virtual calls still reach this class's overrides while its destructor runs;
// in the base destructor they no longer would.
KyrODBC2Connection::~KyrODBC2Connection() { FreeHandles(); }

// SQLError takes three handles and reports on the most specific one that is not null. The handle
// asked about is therefore put in its own place and the more specific places stay null: for a
// connection, the statement is null.
cli::Diagnostic KyrODBC2Connection::FirstDiagnostic(KyrODBCHandle kind, SQLHANDLE handle) const {
  SQLHENV environment = KyrODBCConnection::EnvironmentHandle();
  SQLHDBC connection = kind == KyrODBCHandle::Connection ? handle : nullptr;
  SQLHSTMT statement = kind == KyrODBCHandle::Statement ? handle : nullptr;
  if (kind == KyrODBCHandle::Environment) environment = handle;
  SQLCHAR state[kStateSize] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[kMessageSize] = {};
  SQLSMALLINT length = 0;
  cli::Diagnostic record;
  // The length given is one less than the buffer, whose last byte stays 0 from its initialiser and
  // ends the text. With the entry point cleared, the record carries kError and empty texts.
  record.answer = *client_.error ? (*client_.error)(environment, connection, statement, state,
                                                    &native, message, sizeof message - 1, &length)
                                 : SQLRETURN{cli::kError};
  record.sqlState = cli::BufferText(state, sizeof state);
  record.message = cli::BufferText(message, sizeof message);
  record.nativeError = native;
  return record;
}

SQLRETURN KyrODBC2Connection::AllocStatement(SQLHDBC connection, SQLHSTMT* statement) const {
  return (*client_.allocStmt)(connection, statement);
}

// kDrop releases the handle itself and not just its cursor, so the statement must not be used
// afterwards.
SQLRETURN KyrODBC2Connection::FreeStatement(SQLHSTMT statement) const {
  // After the library was unloaded nothing is left to free.
  return *client_.calls.freeStmt ? (*client_.calls.freeStmt)(statement, cli::kDrop)
                                 : SQLRETURN{cli::kError};
}

SQLRETURN KyrODBC2Connection::AllocConnection(SQLHDBC* connection) const {
  return (*client_.allocConnect)(KyrODBCConnection::EnvironmentHandle(), connection);
}

SQLRETURN KyrODBC2Connection::FreeConnection(SQLHDBC connection) const {
  // As with statements, a cleared entry point gives an error code instead of a call through null.
  return *client_.freeConnect ? (*client_.freeConnect)(connection) : SQLRETURN{cli::kError};
}

SQLRETURN KyrODBC2Connection::SetConnectAttribute(SQLHDBC connection,
                                                  cli::ConnectAttribute attribute,
                                                  SQLULEN value) const {
  // The attribute's number is passed on unchanged as the option number.
  return (*client_.setConnectOption)(connection, static_cast<SQLUSMALLINT>(attribute), value);
}

SQLRETURN KyrODBC2Connection::GetConnectAttribute(SQLHDBC connection,
                                                  cli::ConnectAttribute attribute,
                                                  SQLULEN& value) const {
  // The option is a 32-bit word; the buffer is wider so that no driver writes past it.
  SQLULEN answer = 0;
  const SQLRETURN rc =
      (*client_.getConnectOption)(connection, static_cast<SQLUSMALLINT>(attribute), &answer);
  // Keeps the low 32 bits. The value is set after a failed call too, so the return code has to be
  // looked at first.
  value = static_cast<SQLUINTEGER>(answer);
  return rc;
}

SQLRETURN KyrODBC2Connection::GetConnectAttributeText(SQLHDBC connection,
                                                      cli::ConnectAttribute attribute,
                                                      String& value) const {
  SQLCHAR buffer[kCurrentCatalogSize] = {};
  const SQLRETURN rc =
      (*client_.getConnectOption)(connection, static_cast<SQLUSMALLINT>(attribute), buffer);
  // Only plain success fills `value`; with any other code, success with information included, the
  // caller's text stays as it was.
  if (rc == cli::kSuccess) value = cli::BufferText(buffer, sizeof buffer);
  return rc;
}

SQLRETURN KyrODBC2Connection::SetStatementAttribute(SQLHSTMT statement,
                                                    cli::StatementAttribute attribute,
                                                    SQLULEN value) const {
  return (*client_.setStmtOption)(statement, static_cast<SQLUSMALLINT>(attribute), value);
}

SQLRETURN KyrODBC2Connection::EndTransaction(bool commit) const {
  // The connection handle confines the call to this connection. With a null one, SQLTransact would
  // end the transactions of all connections on the shared environment handle.
  return (*client_.transact)(KyrODBCConnection::EnvironmentHandle(), ConnectionHandle(),
                             commit ? kCommit : kRollback);
}

KyrODBCCursor* KyrODBC2Connection::MakeCursor(KyrCursorType type, std::uint16_t options) {
  return new KyrODBC2Cursor(this, type, options);
}

XDatabaseDescriptor* KyrODBC2Connection::GetMetaDataImpl() { return new KyrODBCMetaData(this); }

}  // namespace kyr
