/*
 * Ties the shared ODBC 2 connection logic to the DB2 client. The static functions and the
 * constructor all hand the same call table to the base code, so the environment handle, the server
 * list and the connections go through one set of entry points. The factory methods then give each
 * connection its DB2 cursor, metadata and table objects, which are constructed with a pointer back
 * to it.
 */
#include "kyr/drivers/db2/connection.h"
#include "kyr/drivers/db2/entry_points.h"

#include "kyr/drivers/db2/call_set.h"
#include "kyr/drivers/db2/cursor.h"
#include "kyr/drivers/db2/metadata.h"
#include "kyr/drivers/db2/table.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrDB2Connection)

SQLHENV KyrDB2Connection::EnvironmentHandle(KyrEnvironment* environment, String& libraryName) {
  return ClientEnvironment(environment, libraryName, db2::Client());
}

void KyrDB2Connection::FreeEnv(KyrEnvironment* environment) {
  FreeClientEnvironment(environment, db2::Client());
}

String KyrDB2Connection::ServerNames(KyrStatus& status, KyrEnvironment* environment) {
  return ListServers(status, environment, db2::Client());
}

KyrDB2Connection::KyrDB2Connection(KyrEnvironment* environment, const String& connect)
    : KyrODBC2Connection(environment, connect, db2::Client()) {}

KyrDB2Connection::~KyrDB2Connection() = default;

String KyrDB2Connection::ConnectStr() const { return ComposeConnectString(false); }

KyrDatabaseType KyrDB2Connection::MapType(SQLSMALLINT sqlType) {
  // Tested before the base mapping because -98 is DB2's own type code; other types get the ODBC 2
  // answer.
  if (sqlType == db2::kBlob) return KyrDatabaseType::LongVarBinary;
  return KyrODBC2Connection::MapType(sqlType);
}

KyrODBCCursor* KyrDB2Connection::MakeCursor(KyrCursorType type, std::uint16_t options) {
  return new KyrDB2Cursor(this, type, options);
}

XDatabaseDescriptor* KyrDB2Connection::GetMetaDataImpl() { return new KyrDB2MetaData(this); }

KyrTable* KyrDB2Connection::CreateTableImpl() { return new KyrDB2Table(this); }

}  // namespace kyr
