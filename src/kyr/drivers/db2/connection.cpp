#include "kyr/drivers/db2/connection.h"
#include "kyr/drivers/db2/entry_points.h"

#include "kyr/drivers/db2/call_set.h"
#include "kyr/drivers/db2/cursor.h"
#include "kyr/drivers/db2/metadata.h"
#include "kyr/drivers/db2/table.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrDB2Connection)

namespace {

/// The capabilities that a DB2 connection always has. Those the engine has not named yet are
/// given by number.
constexpr KyrCapability kAlwaysCapable[] = {
    static_cast<KyrCapability>(0),  KyrCapability::AlterTable,      static_cast<KyrCapability>(2),
    static_cast<KyrCapability>(3),  KyrCapability::IndexStatistics, static_cast<KyrCapability>(6),
    static_cast<KyrCapability>(7),  static_cast<KyrCapability>(13), static_cast<KyrCapability>(14),
    KyrCapability::PrimaryKeys,     KyrCapability::ForeignKeys,     KyrCapability::BulkInsert,
    static_cast<KyrCapability>(25), static_cast<KyrCapability>(26),
};

}  // namespace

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
  if (sqlType == db2::kBlob) return KyrDatabaseType::LongVarBinary;
  return KyrODBC2Connection::MapType(sqlType);
}

bool KyrDB2Connection::IsCapableImpl(KyrCapability capability) const {
  for (const KyrCapability always : kAlwaysCapable)
    if (capability == always) return true;
  switch (capability) {
    case KyrCapability::ReadUncommitted:
      return IsDriverCapable(cli::Info::TransactionIsolationOption, cli::kReadUncommitted);
    case KyrCapability::ReadCommitted:
      return IsDriverCapable(cli::Info::TransactionIsolationOption, cli::kReadCommitted);
    case KyrCapability::RepeatableRead:
      return IsDriverCapable(cli::Info::TransactionIsolationOption, cli::kRepeatableRead);
    case KyrCapability::Serializable:
      return IsDriverCapable(cli::Info::TransactionIsolationOption, cli::kSerializable);
    default:
      // The engine's defaults, past the ODBC answers that would ask the client.
      return KyrConnection::IsCapableImpl(capability);  // NOLINT(bugprone-parent-virtual-call)
  }
}

KyrODBCCursor* KyrDB2Connection::MakeCursor(KyrCursorType type, std::uint16_t options) {
  return new KyrDB2Cursor(this, type, options);
}

XDatabaseDescriptor* KyrDB2Connection::GetMetaDataImpl() { return new KyrDB2MetaData(this); }

KyrTable* KyrDB2Connection::CreateTableImpl() { return new KyrDB2Table(this); }

}  // namespace kyr
