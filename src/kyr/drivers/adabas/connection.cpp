/*
 * Runs the engine's ODBC connection logic over the Adabas D client, whose functions are reached
 * through global pointers that loading the library sets. The constructor takes the environment
 * handle shared through KyrEnvironment, allocates a connection handle under it and records both;
 * when either is missing the object still exists, but OpenImpl refuses to open it. OpenImpl logs
 * on, with one repeat for a server that is not ready, then asks the client about quoting, letter
 * case and usage and passes the answers to the base class. The remaining overrides forward handle,
 * attribute and transaction calls to the client, state capabilities and create the Adabas cursor,
 * table, relation and metadata objects.
 */
#include "kyr/drivers/adabas/connection.h"

#include <algorithm>
#include <iterator>

#include "kyr/drivers/adabas/cursor.h"
#include "kyr/drivers/adabas/entry_points.h"
#include "kyr/drivers/adabas/metadata.h"
#include "kyr/drivers/adabas/relation.h"
#include "kyr/drivers/adabas/table.h"
#include "kyr/drivers/cli/diagnostics.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/engine/tools.h"
#include "kyr/engine/type_info.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrAdaConnection)

namespace {

/// The room for the text of a diagnostic record.
constexpr std::size_t kMessageSize = 512;

using namespace ada;  // NOLINT: the client's call set
using cli::Function;
using cli::Info;

/// SQLEndTran's completion types.
enum Completion : SQLSMALLINT { kCommit = 0, kRollback = 1 };
/// SQL_IS_INTEGER, the length argument of integer attributes.
constexpr SQLINTEGER kIsInteger = -6;
/// The answer with which the client reports, with `sqlstate::kCannotConnect`, that the database
/// cannot be reached yet; the connect is tried once more.
constexpr std::int32_t kServerNotReady = -813;
/// The backup of a local database (`DoCmd` 27).
constexpr auto kBackup = static_cast<KyrCapability>(27);
/// What every Adabas D server offers, answered without asking the client: the alteration of
/// tables, index statistics, primary and foreign keys, bulk inserts and the capabilities that
/// the engine leaves unnamed.
constexpr KyrCapability kAlwaysOffered[] = {
    static_cast<KyrCapability>(0),  KyrCapability::AlterTable,      static_cast<KyrCapability>(2),
    static_cast<KyrCapability>(3),  KyrCapability::IndexStatistics, static_cast<KyrCapability>(6),
    static_cast<KyrCapability>(7),  static_cast<KyrCapability>(13), static_cast<KyrCapability>(14),
    KyrCapability::PrimaryKeys,     KyrCapability::ForeignKeys,     KyrCapability::BulkInsert,
    static_cast<KyrCapability>(24), static_cast<KyrCapability>(25), static_cast<KyrCapability>(26),
};
/// The bits of the usage words that carry meaning.
constexpr std::uint32_t kUsageBits = 0x1F;

constexpr SQLSMALLINT Kind(KyrODBCHandle kind) { return static_cast<SQLSMALLINT>(kind); }

/// The functions that the client has: those of the call set.
constexpr Function kClientFunctions[] = {
    Function::ColAttributes, Function::DescribeCol,    Function::Disconnect,
    Function::ExecDirect,    Function::Execute,        Function::Fetch,
    Function::NumResultCols, Function::Prepare,        Function::Columns,
    Function::DriverConnect, Function::GetData,        Function::GetInfo,
    Function::GetTypeInfo,   Function::ParamData,      Function::PutData,
    Function::Statistics,    Function::Tables,         Function::ForeignKeys,
    Function::PrimaryKeys,   Function::BindParameter,  Function::GetDiagRec,
    Function::GetStmtAttr,   Function::SetConnectAttr,
};

// Answers from the fixed list above, without asking the client, so it also works before a connect.
// An id in the list gives 1 and another gives 0; with a null `exists` nothing is written and the
// call still succeeds.
SQLRETURN GetFunctions(SQLHDBC, SQLUSMALLINT id, SQLUSMALLINT* exists) {
  if (exists) {
    *exists = 0;
    for (const Function function : kClientFunctions)
      if (static_cast<SQLUSMALLINT>(function) == id) *exists = 1;
  }
  return cli::kSuccess;
}

// Reports the end of the list on the first call and leaves the output arguments untouched, so an
// enumeration finds no data sources.
SQLRETURN DataSources(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,
                      SQLSMALLINT, SQLSMALLINT*) {
  return cli::kNoData;
}

// Result columns are read with GetData; the client's column binding is not used.
SQLRETURN BindCol(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
  return cli::kError;
}

// The call table below holds addresses of function pointers, so these three local functions need
// pointer variables to be entered there. `decltype` ties each to the client's signature, and a
// mismatch fails to compile.
decltype(pSQLGetFunctions) vGetFunctions = GetFunctions;
decltype(pSQLDataSources) vDataSources = DataSources;
decltype(pSQLBindCol) vBindCol = BindCol;

// Holds the addresses of the pointers, not their values, so the table can be built before the
// library is loaded: a caller dereferences an entry at the moment of the call. The entries are
// matched by position and must keep the order of the fields in KyrODBCCalls.
const KyrODBCCalls kCalls{
    &pADADriverConnect,  &pADADisconnect,    &pADAGetInfo,      &vGetFunctions,
    &vDataSources,       &pADAPrepare,       &pADAExecute,      &pADAExecDirect,
    &pADANumResultCols,  &pADADescribeCol,   &pADAGetData,      &pADAPutData,
    &pADAParamData,      &pADABindParameter, &pADARowCount,     &pADAFetch,
    &pADAFreeStmt,       &pADACancel,        &pADATables,       &pADAColumns,
    &pADAStatistics,     &pADAPrimaryKeys,   &pADAForeignKeys,  &pADATablePrivileges,
    &pADASpecialColumns, &pADAGetTypeInfo,   &pADAColAttribute, &pADANumParams,
    &pADADescribeParam,  &vBindCol,          &pADAProcedures,   &pADAProcedureColumns,
};

// Strips blanks at the front and nowhere else: "  $#" becomes "$#", and a text of nothing but
// blanks becomes empty.
String TrimLeadingBlanks(const String& text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == String::npos ? String() : text.substr(start);
}

// Puts the library's file name in place of the marker in the message text, then records an error
// with native code 0, as no client is there to supply one.
void SetClientMissing(KyrStatus& status, const String& libraryName) {
  String message = KyrResId(KyrMessage::AdabasClientMissing);
  SearchAndReplace(message, "#DLL#", libraryName);
  status.Set(KyrStatusCode::Error, sqlstate::kWarning,
             KyrStatus::CreateErrorMessage(message.c_str()), 0, {});
}

}  // namespace

SQLHENV KyrAdaConnection::EnvironmentHandle(KyrEnvironment* environment, String& libraryName) {
  if (!environment) return nullptr;
  // The lock covers the look at the slot, the loading and the allocation. Without it, two
  // connections made at the same time could both find the slot empty and allocate a handle each.
  qev::OGuard guard(environment->GetMutex());
  // A reference to the environment's own slot, so the assignment below is what later connections
  // find.
  void*& handle = environment->DriverHandle(KyrDriverHandle::Adabas);
  if (handle) return handle;
  // Loading comes first because it sets the function pointers; pADAAllocHandle cannot be called
  // before it.
  if (!LoadLibrary_Adabas(environment, libraryName)) return nullptr;
  SQLHENV made = nullptr;
  // No ODBC version is declared: the client then speaks of dates by their older codes.
  if (pADAAllocHandle(Kind(KyrODBCHandle::Environment), nullptr, &made) != cli::kSuccess)
    return nullptr;
  // The slot is written after success, so a failed attempt leaves it null and the next connection
  // tries again.
  handle = made;
  return handle;
}

KyrAdaConnection::KyrAdaConnection(KyrEnvironment* environment, const String& connect)
    : KyrODBCConnection(environment, connect, kCalls) {
  // Goes with the environment handle, which is allocated without declaring an ODBC version.
  odbc2DateTypes_ = true;
  String libraryName;
  SQLHENV environmentHandle = EnvironmentHandle(environment, libraryName);
  if (!environmentHandle) {
    // Both handles stay null here, and OpenImpl later returns false with the error recorded on the
    // next line.
    SetHandles(nullptr, nullptr, 3, libraryName);
    SetClientMissing(Status(), libraryName);
    return;
  }
  SQLHDBC connectionHandle = nullptr;
  const SQLRETURN rc =
      pADAAllocHandle(Kind(KyrODBCHandle::Connection), environmentHandle, &connectionHandle);
  SetHandles(environmentHandle, nullptr, 3, libraryName);
  // When a connection handle cannot be allocated, ODBC keeps the diagnostic record on the parent,
  // so the environment handle is the one asked.
  SetStatus(Status(), rc, KyrODBCHandle::Environment, environmentHandle, {});
  // After a failure the output value is not relied upon; null is what OpenImpl tests for.
  if (!cli::Succeeded(rc)) connectionHandle = nullptr;
  SetHandles(environmentHandle, connectionHandle, 3, libraryName);
}

// Handles are released already here, while virtual calls such as FreeConnection still reach this
// class's overrides. In the base destructor they no longer would.
KyrAdaConnection::~KyrAdaConnection() { FreeHandles(); }

String KyrAdaConnection::Option(const char* name) const { return GetOptions().OptionString(name); }

String KyrAdaConnection::ConnectStr() const { return ComposeConnectString(false); }

// The ODBC 3 codes 91, 92 and 93 become Other, while the older 9, 10 and 11 take the default
// branch to the base class.
KyrDatabaseType KyrAdaConnection::MapType(SQLSMALLINT sqlType) {
  using cli::SqlType;
  switch (static_cast<SqlType>(sqlType)) {
    case SqlType::TypeDate:
    case SqlType::TypeTime:
    case SqlType::TypeTimestamp:
      return KyrDatabaseType::Other;
    default:
      return KyrODBCConnection::MapType(sqlType);
  }
}

// Opening.

bool KyrAdaConnection::OpenImpl() {
  // The constructor has already recorded why there is no handle.
  if (!ConnectionHandle()) return false;
  SQLRETURN rc = OpenConnection();
  if (!cli::Succeeded(rc)) {
    // Reads the diagnostic record into the status; the test for a retry depends on the native
    // error and state found there.
    SetStatus(Status(), rc, KyrODBCHandle::Connection, ConnectionHandle(), {});
    if (Status().GetNativeError() == kServerNotReady &&
        Status().GetSQLState() == sqlstate::kCannotConnect) {
      // Clears the first failure, since a successful second attempt does not call SetStatus.
      // Without this, the check below would still see the old error and refuse a working
      // connection.
      Status().SetCode(KyrStatusCode::Success);
      rc = OpenConnection();
      if (!cli::Succeeded(rc))
        SetStatus(Status(), rc, KyrODBCHandle::Connection, ConnectionHandle(), {});
    }
    // Tests the status, not `rc`: it is Success here when the repeat worked, and still an error
    // after a second failure or a first one of another kind.
    if (!Status().IsSuccess()) return false;
  }
  String quote;
  GetODBCInfo(Info::IdentifierQuoteChar, quote);
  quote = TrimLeadingBlanks(quote);
  // ODBC lets a driver answer a blank when it has no quoted identifiers. " " is trimmed to "" and
  // becomes '\0'; of a longer answer the first character counts.
  SetIdentifierQuote(quote.empty() ? '\0' : quote[0]);
  String special;
  GetODBCInfo(Info::SpecialCharacters, special);
  SetExtraNameCharacters(TrimLeadingBlanks(special));
  String user;
  if (GetODBCInfo(Info::UserName, user)) SetUser(user);
  auto quotedCase = static_cast<std::uint16_t>(cli::IdentifierCaseAnswer::Mixed);
  // Sets the default again after a failed question, so that nothing the call may have left in the
  // variable is used.
  if (!GetODBCInfo(Info::QuotedIdentifierCase, quotedCase))
    quotedCase = static_cast<std::uint16_t>(cli::IdentifierCaseAnswer::Mixed);
  switch (static_cast<cli::IdentifierCaseAnswer>(quotedCase)) {
    case cli::IdentifierCaseAnswer::Upper:
      SetIdentifierCase(IdentifierCase::Upper);
      break;
    case cli::IdentifierCaseAnswer::Lower:
      SetIdentifierCase(IdentifierCase::Lower);
      break;
    case cli::IdentifierCaseAnswer::Sensitive:
      SetIdentifierCase(IdentifierCase::CaseSensitive);
      break;
    // Covers the answer Mixed as well as values outside the enumeration.
    default:
      SetIdentifierCase(IdentifierCase::Mixed);
      break;
  }
  MakeTableNameMap();
  bool readOnly = false;
  GetODBCFlag(Info::DataSourceReadOnly, readOnly);
  std::uint32_t catalogUsage = 0;
  std::uint32_t schemaUsage = 0;
  GetODBCInfo(Info::CatalogUsage, catalogUsage);
  GetODBCInfo(Info::SchemaUsage, schemaUsage);
  // The mask keeps the low five bits: a usage word of 0x25 is passed on as 0x05.
  AdoptConnection(readOnly, catalogUsage & kUsageBits, schemaUsage & kUsageBits);
  // The questions above may have left a warning or error in the status, but the connection is open
  // whatever they answered.
  Status().SetCode(KyrStatusCode::Success);
  return true;
}

SQLRETURN KyrAdaConnection::Connect() {
  // The client takes a zero byte of length 1 for an empty value.
  String dsn = Option("DSN");
  // The client gets the form "host:database". "SALES" becomes ":SALES", with an empty host part,
  // while "box:SALES" is passed as it is.
  if (dsn.find(':') == String::npos) dsn = ':' + dsn;
  String user = Option("UID");
  String password = Option("PWD");
  // "ABC" gives 3 and an empty text gives 1, which makes the terminating zero byte part of the
  // value.
  const auto length = [](const String& text) {
    return static_cast<SQLSMALLINT>(std::max<std::size_t>(text.size(), 1));
  };
  // The client takes pointers to mutable characters, hence the local copies above, which live
  // until the call returns.
  const auto data = [](String& text) { return reinterpret_cast<SQLCHAR*>(text.data()); };
  return pADAConnect(ConnectionHandle(), data(dsn), length(dsn), data(user), length(user),
                     data(password), length(password));
}

// Transactions and attributes.

cli::Diagnostic KyrAdaConnection::FirstDiagnostic(KyrODBCHandle kind, SQLHANDLE handle) const {
  return cli::FirstDiagRecord(pADAGetDiagRec, Kind(kind), handle, kMessageSize);
}

SQLRETURN KyrAdaConnection::AllocStatement(SQLHDBC connection, SQLHSTMT* statement) const {
  // Needs the loaded library; a connection handle to pass in exists only after the constructor has
  // loaded it.
  return pADAAllocHandle(Kind(KyrODBCHandle::Statement), connection, statement);
}

SQLRETURN KyrAdaConnection::FreeStatement(SQLHSTMT statement) const {
  // Release can be asked for when no library was loaded, so a null pointer yields an error code
  // instead of a call through it.
  return pADAFreeHandle ? pADAFreeHandle(Kind(KyrODBCHandle::Statement), statement)
                        : SQLRETURN{cli::kError};
}

SQLRETURN KyrAdaConnection::AllocConnection(SQLHDBC* connection) const {
  // The qualified name is needed: this class's static EnvironmentHandle, which takes two
  // arguments, hides the base class's accessor.
  return pADAAllocHandle(Kind(KyrODBCHandle::Connection), KyrODBCConnection::EnvironmentHandle(),
                         connection);
}

SQLRETURN KyrAdaConnection::FreeConnection(SQLHDBC connection) const {
  return pADAFreeHandle ? pADAFreeHandle(Kind(KyrODBCHandle::Connection), connection)
                        : SQLRETURN{cli::kError};
}

SQLRETURN KyrAdaConnection::SetConnectAttribute(SQLHDBC connection, cli::ConnectAttribute attribute,
                                                SQLULEN value) const {
  // The number travels in the pointer argument itself, not as an address, and the length argument
  // tells the client so.
  return pADASetConnectAttr(connection, static_cast<SQLINTEGER>(attribute),
                            reinterpret_cast<SQLPOINTER>(value), kIsInteger);
}

// The client cannot be asked for its connection attributes.
SQLRETURN KyrAdaConnection::GetConnectAttribute(SQLHDBC, cli::ConnectAttribute, SQLULEN&) const {
  return cli::kError;
}

SQLRETURN KyrAdaConnection::GetConnectAttributeText(SQLHDBC, cli::ConnectAttribute, String&) const {
  return cli::kError;
}

SQLRETURN KyrAdaConnection::SetStatementAttribute(SQLHSTMT statement,
                                                  cli::StatementAttribute attribute,
                                                  SQLULEN value) const {
  return pADASetStmtAttr(statement, static_cast<SQLINTEGER>(attribute),
                         reinterpret_cast<SQLPOINTER>(value), kIsInteger);
}

SQLRETURN KyrAdaConnection::EndTransaction(bool commit) const {
  // Naming the connection handle ends the work of this connection alone; with an environment
  // handle, SQLEndTran would act on all its connections.
  return pADAEndTran(Kind(KyrODBCHandle::Connection), ConnectionHandle(),
                     commit ? kCommit : kRollback);
}

// What the data source offers.

void KyrAdaConnection::FillTypeList(KyrTypeInfoList& types) {
  // The list may already hold entries. If it has 3 and the base class adds 10, just positions 3 to
  // 12 are examined.
  const std::size_t before = types.size();
  KyrODBCConnection::FillTypeList(types);
  // A CHAR column stamped by the server (CHAR(n) BYTE DEFAULT STAMP) counts up by itself.
  for (std::size_t i = before; i < types.size(); ++i)
    if (types[i]->type == KyrDatabaseType::Char)
      const_cast<KyrTypeInfo&>(*types[i]).flags.Set(TypeInfoFlag::AutoIncrement);
}

bool KyrAdaConnection::IsCapableImpl(KyrCapability capability) const {
  // Looked up first, so for these capabilities the base class has no say.
  if (std::find(std::begin(kAlwaysOffered), std::end(kAlwaysOffered), capability) !=
      std::end(kAlwaysOffered))
    return true;
  switch (capability) {
    case kBackup: {
      String database;
      // All three conditions must hold: a database on this host and both control credentials. The
      // name itself is not used, as GetDbNameFromDsn's answer is what matters.
      return GetDbNameFromDsn(Option("DSN"), database) && !Option("CTRLUSER").empty() &&
             !Option("CTRLPWD").empty();
    }
    default:
      return KyrODBCConnection::IsCapableImpl(capability);
  }
}

KyrODBCCursor* KyrAdaConnection::MakeCursor(KyrCursorType type, std::uint16_t options) {
  // The new object is handed straight to the caller; this class keeps no pointer to it, and the
  // same holds for the three factories below.
  return new KyrAdaCursor(this, type, options);
}

XDatabaseDescriptor* KyrAdaConnection::GetMetaDataImpl() { return new KyrAdaMetaData(this); }

KyrTable* KyrAdaConnection::CreateTableImpl() { return new KyrAdaTable(this); }

KyrRelation* KyrAdaConnection::CreateRelationImpl(const String& name) {
  return new KyrAdaRelation(this, name);
}

}  // namespace kyr
