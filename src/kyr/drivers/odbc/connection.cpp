// The connection over the ODBC 3 call set.

#include "kyr/drivers/odbc/connection.h"
#include "kyr/drivers/cli/diagnostics.h"
#include "kyr/drivers/cli/odbc_meta_data.h"
#include "kyr/drivers/odbc/cursor.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/status.h"

namespace kyr {

// Binds the generic ODBC connection to the ODBC 3 functions, which are reached through pointers
// that are usable once the library is loaded. One environment handle is kept per KyrEnvironment,
// made on first need and shared by its connections and the data source listing. The constructor
// obtains that handle, allocates a connection handle under it and hands both to the base class.
// The remaining methods carry out handle, attribute and transaction work with the ODBC 3 calls.
KYR_DEFINE_TYPE(KyrODBC3Connection)

namespace {

/// The room for the text of a diagnostic record.
constexpr std::size_t kMessageSize = 1024;

// Holds the addresses of the function pointers, not their values, so the table can be constant and
// still see what a later library load stores in them. The entries are matched to the members of
// KyrODBCCalls by position, so their order must follow that type.
const KyrODBCCalls kODBC3Calls{
    &pODBC3SQLDriverConnect,  &pODBC3SQLDisconnect,       &pODBC3SQLGetInfo,
    &pODBC3SQLGetFunctions,   &pODBC3SQLDataSources,      &pODBC3SQLPrepare,
    &pODBC3SQLExecute,        &pODBC3SQLExecDirect,       &pODBC3SQLNumResultCols,
    &pODBC3SQLDescribeCol,    &pODBC3SQLGetData,          &pODBC3SQLPutData,
    &pODBC3SQLParamData,      &pODBC3SQLBindParameter,    &pODBC3SQLRowCount,
    &pODBC3SQLFetch,          &pODBC3SQLFreeStmt,         &pODBC3SQLCancel,
    &pODBC3SQLTables,         &pODBC3SQLColumns,          &pODBC3SQLStatistics,
    &pODBC3SQLPrimaryKeys,    &pODBC3SQLForeignKeys,      &pODBC3SQLTablePrivileges,
    &pODBC3SQLSpecialColumns, &pODBC3SQLGetTypeInfo,      &pODBC3SQLColAttribute,
    &pODBC3SQLNumParams,      &pODBC3SQLDescribeParam,    &pODBC3SQLBindCol,
    &pODBC3SQLProcedures,     &pODBC3SQLProcedureColumns,
};

/// SQLEndTran's completion types.
enum Completion : SQLSMALLINT { kCommit = 0, kRollback = 1 };
/// SQL_ATTR_ODBC_VERSION and its value SQL_OV_ODBC3.
constexpr SQLINTEGER kOdbcVersionAttribute = 200;
constexpr SQLULEN kOdbcVersion3 = 3;
/// SQL_IS_INTEGER, the length argument of integer attributes.
constexpr SQLINTEGER kIsInteger = -6;
/// The part of a warning's text by which the driver manager asks for the ODBC 2 call set.
constexpr const char* kVersionWarning = "SQL_OV_ODBC";

// The cast needs the enumerators of KyrODBCHandle to have the numbers of ODBC's handle types.
constexpr SQLSMALLINT Kind(KyrODBCHandle kind) { return static_cast<SQLSMALLINT>(kind); }

}  // namespace

SQLHENV KyrODBC3Connection::EnvironmentHandle(KyrEnvironment* environment, String& libraryName) {
  if (!environment) return nullptr;
  // Held until the return, so that two threads cannot both find the slot empty and make two
  // environments.
  qev::OGuard guard(environment->GetMutex());
  void*& handle = environment->DriverHandle(KyrDriverHandle::Odbc3);
  // On this path libraryName stays as the caller passed it, since no load is attempted.
  if (handle) return handle;
  if (!LoadLibrary_ODBC3(environment, libraryName)) return nullptr;
  SQLHENV made = nullptr;
  if (pODBC3SQLAllocHandle(Kind(KyrODBCHandle::Environment), nullptr, &made) != cli::kSuccess)
    return nullptr;
  // ODBC wants the version declared before a connection handle is allocated under the environment.
  // The number travels in the pointer argument itself, not behind it.
  pODBC3SQLSetEnvAttr(made, kOdbcVersionAttribute, reinterpret_cast<SQLPOINTER>(kOdbcVersion3),
                      kIsInteger);
  // The shared slot is filled last, so a failed load or allocation leaves it null and the next
  // call tries again.
  handle = made;
  return handle;
}

// The environment must not be null here. Connections made under the handle have to be freed first,
// because ODBC refuses to free an environment that still has some. Clearing the slot lets a later
// EnvironmentHandle call start afresh.
void KyrODBC3Connection::FreeEnv(KyrEnvironment* environment) {
  void*& handle = environment->DriverHandle(KyrDriverHandle::Odbc3);
  if (handle && pODBC3SQLFreeHandle) pODBC3SQLFreeHandle(Kind(KyrODBCHandle::Environment), handle);
  handle = nullptr;
}

String KyrODBC3Connection::ServerNames(KyrStatus& status, KyrEnvironment* environment) {
  String libraryName;
  SQLHENV handle = EnvironmentHandle(environment, libraryName);
  if (!handle) {
    SetLibraryMissing(status, libraryName);
    return {};
  }
  return ListDataSources(handle, kODBC3Calls);
}

KyrODBC3Connection::KyrODBC3Connection(KyrEnvironment* environment, const String& connect)
    : KyrODBCConnection(environment, connect, kODBC3Calls) {
  String libraryName;
  SQLHENV environmentHandle = EnvironmentHandle(environment, libraryName);
  SQLHDBC connectionHandle = nullptr;
  if (environmentHandle) {
    const SQLRETURN rc =
        pODBC3SQLAllocHandle(Kind(KyrODBCHandle::Connection), environmentHandle, &connectionHandle);
    // Records the environment while the connection is still null, ahead of the status call below.
    SetHandles(environmentHandle, nullptr, 3, libraryName);
    // A failed allocation leaves its diagnostics on the parent handle, hence the environment is
    // named and not the connection.
    SetStatus(Status(), rc, KyrODBCHandle::Environment, environmentHandle, {});
    if (!cli::Succeeded(rc)) connectionHandle = nullptr;
  }
  // Runs without an environment too, and then stores null handles with whatever name the load
  // attempt left.
  SetHandles(environmentHandle, connectionHandle, 3, libraryName);
}

// Freeing happens in this destructor because, once the base destructor runs, virtual calls no
// longer reach this class's overrides.
KyrODBC3Connection::~KyrODBC3Connection() { FreeHandles(); }

bool KyrODBC3Connection::AsksForFallback(const KyrStatus& connectStatus) {
  // The search matches part of the text, so a message with SQL_OV_ODBC3 counts as well. A match
  // also clears stands_, so this is more than a query.
  if (connectStatus.GetMessage().find(kVersionWarning) == String::npos) return false;
  stands_ = false;
  return true;
}

void KyrODBC3Connection::ReadCursorAttributes() {
  // SQLGetInfo answers these two only on an open connection.
  GetODBCInfo(cli::Info::KeysetCursorAttributes1, keysetAttributes1_);
  GetODBCInfo(cli::Info::StaticCursorAttributes1, staticAttributes1_);
}

cli::Diagnostic KyrODBC3Connection::FirstDiagnostic(KyrODBCHandle kind, SQLHANDLE handle) const {
  return cli::FirstDiagRecord(pODBC3SQLGetDiagRec, Kind(kind), handle, kMessageSize);
}

SQLRETURN KyrODBC3Connection::AllocStatement(SQLHDBC connection, SQLHSTMT* statement) const {
  return pODBC3SQLAllocHandle(Kind(KyrODBCHandle::Statement), connection, statement);
}

SQLRETURN KyrODBC3Connection::FreeStatement(SQLHSTMT statement) const {
  // The pointer is null while no library is loaded; the answer is then an error instead of a call
  // through null.
  return pODBC3SQLFreeHandle ? pODBC3SQLFreeHandle(Kind(KyrODBCHandle::Statement), statement)
                             : SQLRETURN{cli::kError};
}

SQLRETURN KyrODBC3Connection::AllocConnection(SQLHDBC* connection) const {
  // The base name is qualified because the static EnvironmentHandle of this class hides it.
  return pODBC3SQLAllocHandle(Kind(KyrODBCHandle::Connection),
                              KyrODBCConnection::EnvironmentHandle(), connection);
}

SQLRETURN KyrODBC3Connection::FreeConnection(SQLHDBC connection) const {
  return pODBC3SQLFreeHandle ? pODBC3SQLFreeHandle(Kind(KyrODBCHandle::Connection), connection)
                             : SQLRETURN{cli::kError};
}

SQLRETURN KyrODBC3Connection::SetConnectAttribute(SQLHDBC connection,
                                                  cli::ConnectAttribute attribute,
                                                  SQLULEN value) const {
  return pODBC3SQLSetConnectAttr(connection, static_cast<SQLINTEGER>(attribute),
                                 reinterpret_cast<SQLPOINTER>(value), kIsInteger);
}

SQLRETURN KyrODBC3Connection::GetConnectAttribute(SQLHDBC connection,
                                                  cli::ConnectAttribute attribute,
                                                  SQLULEN& value) const {
  // Starts at zero and has the full width, as a driver may write 32 or 64 bits.
  SQLULEN answer = 0;
  const SQLRETURN rc = pODBC3SQLGetConnectAttr(connection, static_cast<SQLINTEGER>(attribute),
                                               &answer, kIsInteger, nullptr);
  // Keeps the low 32 bits: 0x100000002 becomes 2. The assignment happens on failure too, giving 0
  // if the driver wrote nothing.
  value = static_cast<SQLUINTEGER>(answer);
  return rc;
}

SQLRETURN KyrODBC3Connection::GetConnectAttributeText(SQLHDBC connection,
                                                      cli::ConnectAttribute attribute,
                                                      String& value) const {
  std::string buffer(1024, '\0');
  SQLINTEGER length = 0;
  SQLRETURN rc =
      pODBC3SQLGetConnectAttr(connection, static_cast<SQLINTEGER>(attribute), buffer.data(),
                              static_cast<SQLINTEGER>(buffer.size()), &length);
  // The reported length leaves out the terminator, so 1023 characters fit the first buffer while
  // 1024 need a second call with 1025 bytes. Success with info alone is not enough, since it can
  // carry some other warning.
  if (rc == cli::kSuccessWithInfo && length >= static_cast<SQLINTEGER>(buffer.size())) {
    buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
    rc = pODBC3SQLGetConnectAttr(connection, static_cast<SQLINTEGER>(attribute), buffer.data(),
                                 static_cast<SQLINTEGER>(buffer.size()), &length);
  }
  if (cli::Succeeded(rc))
    value = cli::BufferText(reinterpret_cast<const SQLCHAR*>(buffer.data()), buffer.size());
  // Success with info is folded into plain success; on failure the code is passed on and value is
  // left untouched.
  return cli::Succeeded(rc) ? SQLRETURN{cli::kSuccess} : rc;
}

SQLRETURN KyrODBC3Connection::SetStatementAttribute(SQLHSTMT statement,
                                                    cli::StatementAttribute attribute,
                                                    SQLULEN value) const {
  return pODBC3SQLSetStmtAttr(statement, static_cast<SQLINTEGER>(attribute),
                              reinterpret_cast<SQLPOINTER>(value), kIsInteger);
}

SQLRETURN KyrODBC3Connection::EndTransaction(bool commit) const {
  // Naming the connection handle ends only this connection's transaction; the environment handle
  // would reach the others that share it.
  return pODBC3SQLEndTran(Kind(KyrODBCHandle::Connection), ConnectionHandle(),
                          commit ? kCommit : kRollback);
}

KyrODBCCursor* KyrODBC3Connection::MakeCursor(KyrCursorType type, std::uint16_t options) {
  return new KyrODBC3Cursor(this, type, options);
}

// Builds a new object on each call and keeps no pointer to it here.
XDatabaseDescriptor* KyrODBC3Connection::GetMetaDataImpl() { return new KyrODBCMetaData(this); }

}  // namespace kyr
