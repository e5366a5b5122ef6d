#include "kyr/drivers/db2/connection.h"

#include "kyr/drivers/cli/diagnostics.h"
#include "kyr/drivers/db2/call_set.h"
#include "kyr/drivers/db2/cursor.h"
#include "kyr/drivers/db2/entry_points.h"
#include "kyr/drivers/db2/metadata.h"
#include "kyr/drivers/db2/table.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/status.h"
#include "kyr/engine/tools.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrDB2Connection)

namespace {

using namespace db2;  // NOLINT: the client's call set

/// SQLTransact's completion types.
enum Completion : SQLUSMALLINT { kCommit = 0, kRollback = 1 };
/// The SQL type with which the client reports a BLOB.
constexpr SQLSMALLINT kBlob = -98;
/// The buffer of a connect option given as text.
constexpr std::size_t kOptionTextSize = 1024;

}  // namespace

SQLHENV KyrDB2Connection::EnvironmentHandle(KyrEnvironment* environment, String& libraryName) {
  if (!environment) return nullptr;
  qev::OGuard guard(environment->GetMutex());
  void*& handle = environment->DriverHandle(KyrDriverHandle::Db2);
  if (handle) return handle;
  if (!LoadLibrary_DB2(environment, libraryName)) return nullptr;
  SQLHENV made = nullptr;
  if (pDB2AllocEnv(&made) != kSuccess) return nullptr;
  handle = made;
  return handle;
}

void KyrDB2Connection::FreeEnv(KyrEnvironment* environment) {
  void*& handle = environment->DriverHandle(KyrDriverHandle::Db2);
  if (handle && pDB2FreeEnv) pDB2FreeEnv(handle);
  handle = nullptr;
}

void KyrDB2Connection::SetClientMissing(KyrStatus& status, const String& libraryName) {
  String message = KyrResId(KyrMessage::Db2ClientMissing);
  SearchAndReplace(message, "#DLL#", libraryName);
  status.Set(KyrStatusCode::Error, "01000", KyrStatus::CreateErrorMessage(message.c_str()), 0, {});
}

String KyrDB2Connection::ServerNames(KyrStatus& status, KyrEnvironment* environment) {
  String libraryName;
  SQLHENV handle = EnvironmentHandle(environment, libraryName);
  if (!handle) {
    SetClientMissing(status, libraryName);
    return {};
  }
  return ListDataSources(handle, db2::Calls());
}

KyrDB2Connection::KyrDB2Connection(KyrEnvironment* environment, const String& connect)
    : KyrODBCConnection(environment, connect, db2::Calls()) {
  String libraryName;
  SQLHENV environmentHandle = EnvironmentHandle(environment, libraryName);
  SQLHDBC connectionHandle = nullptr;
  if (!environmentHandle) {
    SetHandles(nullptr, nullptr, 2, libraryName);
    SetClientMissing(Status(), libraryName);
    return;
  }
  const SQLRETURN rc = pDB2AllocConnect(environmentHandle, &connectionHandle);
  SetHandles(environmentHandle, nullptr, 2, libraryName);
  SetStatus(Status(), rc, KyrODBCHandle::Environment, environmentHandle, {});
  if (!Succeeded(rc)) connectionHandle = nullptr;
  SetHandles(environmentHandle, connectionHandle, 2, libraryName);
}

KyrDB2Connection::~KyrDB2Connection() { FreeHandles(); }

String KyrDB2Connection::ConnectStr() const {
  String connect;
  GetOptions().Compose(connect, pReservedOptions);
  const std::size_t start = connect.find_first_not_of(';');
  if (start == String::npos) return {};
  return connect.substr(start, connect.find_last_not_of(';') - start + 1);
}

KyrDatabaseType KyrDB2Connection::MapType(SQLSMALLINT sqlType) {
  if (sqlType == kBlob) return KyrDatabaseType::LongVarBinary;
  return KyrODBCConnection::MapType(sqlType);
}

cli::Diagnostic KyrDB2Connection::FirstDiagnostic(KyrODBCHandle kind, SQLHANDLE handle) const {
  SQLHENV environment = KyrODBCConnection::EnvironmentHandle();
  SQLHDBC connection = kind == KyrODBCHandle::Connection ? handle : nullptr;
  SQLHSTMT statement = kind == KyrODBCHandle::Statement ? handle : nullptr;
  if (kind == KyrODBCHandle::Environment) environment = handle;
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {};
  SQLSMALLINT length = 0;
  cli::Diagnostic record;
  record.answer = pDB2Error ? pDB2Error(environment, connection, statement, state, &native, message,
                                        sizeof message - 1, &length)
                            : SQLRETURN{kError};
  record.sqlState = cli::BufferText(state, sizeof state);
  record.message = cli::BufferText(message, sizeof message);
  record.nativeError = native;
  return record;
}

SQLRETURN KyrDB2Connection::AllocStatement(SQLHDBC connection, SQLHSTMT* statement) const {
  return pDB2AllocStmt(connection, statement);
}

SQLRETURN KyrDB2Connection::FreeStatement(SQLHSTMT statement) const {
  return pDB2FreeStmt ? (*db2::Calls().freeStmt)(statement, kDrop) : SQLRETURN{kError};
}

SQLRETURN KyrDB2Connection::AllocConnection(SQLHDBC* connection) const {
  return pDB2AllocConnect(KyrODBCConnection::EnvironmentHandle(), connection);
}

SQLRETURN KyrDB2Connection::FreeConnection(SQLHDBC connection) const {
  return pDB2FreeConnect ? pDB2FreeConnect(connection) : SQLRETURN{kError};
}

SQLRETURN KyrDB2Connection::SetConnectAttribute(SQLHDBC connection, cli::ConnectAttribute attribute,
                                                odbc::SQLULEN value) const {
  return pDB2SetConnectOption(connection, static_cast<SQLUSMALLINT>(attribute),
                              static_cast<db2::SQLULEN>(value));
}

SQLRETURN KyrDB2Connection::GetConnectAttribute(SQLHDBC connection, cli::ConnectAttribute attribute,
                                                odbc::SQLULEN& value) const {
  // The option is a 32-bit word; the buffer is wider so that no client writes past it.
  odbc::SQLULEN answer = 0;
  const SQLRETURN rc =
      pDB2GetConnectOption(connection, static_cast<SQLUSMALLINT>(attribute), &answer);
  value = static_cast<SQLUINTEGER>(answer);
  return rc;
}

SQLRETURN KyrDB2Connection::GetConnectAttributeText(SQLHDBC connection,
                                                    cli::ConnectAttribute attribute,
                                                    String& value) const {
  SQLCHAR buffer[kOptionTextSize] = {};
  const SQLRETURN rc =
      pDB2GetConnectOption(connection, static_cast<SQLUSMALLINT>(attribute), buffer);
  if (rc == kSuccess) value = cli::BufferText(buffer, sizeof buffer);
  return rc;
}

SQLRETURN KyrDB2Connection::SetStatementAttribute(SQLHSTMT statement,
                                                  cli::StatementAttribute attribute,
                                                  odbc::SQLULEN value) const {
  return pDB2SetStmtOption(statement, static_cast<SQLUSMALLINT>(attribute),
                           static_cast<db2::SQLULEN>(std::min<odbc::SQLULEN>(value, UINT32_MAX)));
}

SQLRETURN KyrDB2Connection::EndTransaction(bool commit) const {
  return pDB2Transact(KyrODBCConnection::EnvironmentHandle(), ConnectionHandle(),
                      commit ? kCommit : kRollback);
}

KyrODBCCursor* KyrDB2Connection::MakeCursor(KyrCursorType type, std::uint16_t options) {
  return new KyrDB2Cursor(this, type, options);
}

XDatabaseDescriptor* KyrDB2Connection::GetMetaDataImpl() { return new KyrDB2MetaData(this); }

KyrTable* KyrDB2Connection::CreateTableImpl() { return new KyrDB2Table(this); }

}  // namespace kyr
