/*
 * Opens, describes and closes one ODBC connection for both call sets, reaching the driver through
 * the function pointers in `calls_` and the virtual calls of the flavour. A flavour hands over its
 * handles with `SetHandles`; `OpenImpl` then connects, checks the functions it needs and stores
 * the driver's answers in members that cursors, tables and `IsCapableImpl` read later. An answer
 * that does not come leaves the member as it was, so the initial values matter. Driver results
 * pass through `SetStatus`, which also notes a lost connection in `lost_`; commit and rollback
 * consult that flag before they ask the driver.
 */
#include "kyr/drivers/cli/connection.h"

#include <algorithm>
#include <charconv>

#include "kyr/drivers/cli/cursor.h"
#include "kyr/drivers/cli/table.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/engine/tools.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrODBCConnection)

const String aTruncState(sqlstate::kTruncated);
const String aValueChangedState(sqlstate::kValueChanged);

namespace {

/// The room for the completed connect string, which is not used.
constexpr std::size_t kCompletedConnectSize = 4096;
/// The room for a data source's name and description.
constexpr std::size_t kSourceNameSize = 1024;
constexpr std::size_t kSourceDescriptionSize = 4096;
/// The longest text answer of SQLGetInfo asked for: its length is a 16-bit signed count.
constexpr std::size_t kLongestInfoText = 0x7FFF;

using cli::Function;
using cli::Info;

constexpr const char* kUserOption = "UID";
constexpr const char* kPasswordOption = "PWD";
/// The piece of the connect string that stands for an empty password.
constexpr const char* kEmptyPassword = ";PWD=";
/// SQLGetInfo answers of the cursor behaviour after commit or rollback.
constexpr std::uint16_t kCursorsPreserved = 2;
/// Names of the DBMS whose driver reports no name usage although it has schemas.
constexpr const char* kUsageProbeDbms = "Oracle";
/// SQL_OU_DML_STATEMENTS | SQL_OU_TABLE_DEFINITION.
constexpr std::uint32_t kProbedUsage = 0x05;
/// The bits of the usage words that carry meaning.
constexpr std::uint32_t kUsageBits = 0x1F;
/// SQL_FILE_USAGE: the bits that mean a file-based driver.
constexpr std::uint16_t kFileUsageBits = 0x03;
constexpr SQLSMALLINT kNullTerminated = cli::kNullTerminated;

// Strips spaces and no other white space; a text of nothing but spaces becomes empty. Callers
// count on that, since a driver answers a single blank where it has no such character.
String TrimLeadingBlanks(const String& text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == String::npos ? String() : text.substr(start);
}

/// The major version of an SQL_ODBC_VER text such as "03.52".
std::uint16_t MajorVersion(const String& text) {
  // "03.52" gives "03" and so 3. A text without a point is taken whole, because `substr` with
  // `npos` runs to the end.
  const String major = text.substr(0, text.find('.'));
  std::uint16_t number = 0;
  std::from_chars(major.data(), major.data() + major.size(), number);
  // `from_chars` does not skip blanks and leaves the number alone when it fails, so " 3.5" is
  // still 0 here; its second character then gives 3. Text without a usable digit ends as 0.
  if (number == 0 && major.size() > 1) std::from_chars(major.data() + 1, major.data() + 2, number);
  return number;
}

}  // namespace

KyrODBCConnection::KyrODBCConnection(KyrEnvironment* environment, const String& connect,
                                     const KyrODBCCalls& calls)
    : KyrConnection(environment, connect), calls_(calls) {
  // A user already known from the base takes precedence over the UID option. After connecting,
  // `OpenImpl` replaces either one with the name that the driver reports.
  if (GetUser().empty() && !OptionValue(kUserOption).empty()) SetUser(OptionValue(kUserOption));
}

// The connection handle is not freed here: `FreeConnection` is pure virtual in this class, so the
// flavour's destructor has to call `FreeHandles` while its own overrides still exist.
KyrODBCConnection::~KyrODBCConnection() = default;

void KyrODBCConnection::SetHandles(SQLHENV environmentHandle, SQLHDBC connectionHandle,
                                   std::uint16_t version, const String& libraryName,
                                   KyrMessage missing) {
  environmentHandle_ = environmentHandle;
  connectionHandle_ = connectionHandle;
  // Provisional: `CheckODBCCapabilities` overwrites this with the version the driver reports. The
  // call set below stays as the flavour chose it, so the two may differ.
  odbcVersion_ = version;
  odbc3CallSet_ = version >= 3;
  if (!environmentHandle) SetLibraryMissing(Status(), libraryName, missing);
}

void KyrODBCConnection::SetLibraryMissing(KyrStatus& status, const String& libraryName,
                                          KyrMessage missing) {
  String message = KyrResId(missing);
  SearchAndReplace(message, "#DLL#", libraryName);
  // The code is Error even though the state is of the warning class, so callers have to test the
  // code and not the state.
  status.Set(KyrStatusCode::Error, sqlstate::kWarning,
             KyrStatus::CreateErrorMessage(message.c_str()), 0, {});
}

void KyrODBCConnection::FreeHandles() {
  // ODBC refuses to free a connection handle that is still connected, so the disconnect comes
  // first. Its result is not looked at, as the handle goes either way. Clearing both members makes
  // a second call do nothing. The environment handle is not touched here.
  if (connectionHandle_ && connected_) (*calls_.disconnect)(connectionHandle_);
  connected_ = false;
  if (connectionHandle_) FreeConnection(connectionHandle_);
  connectionHandle_ = nullptr;
}

void KyrODBCConnection::AdoptConnection(bool readOnly, std::uint32_t catalogUsage,
                                        std::uint32_t schemaUsage) {
  // Without this flag `CloseImpl` and `FreeHandles` would take the handle for unconnected and skip
  // the disconnect.
  connected_ = true;
  // A connect that was refused before this one succeeded lost nothing.
  lost_ = false;
  readOnly_ = readOnly;
  catalogUsage_ = catalogUsage;
  schemaUsage_ = schemaUsage;
}

String KyrODBCConnection::ConnectStr() const { return ComposeConnectString(true); }

String cli::ConnectValue(const String& value, bool literal) {
  // A value in braces stands as it is, provided every '}' inside is doubled.
  bool braced = !literal && value.size() >= 2 && value.front() == '{' && value.back() == '}';
  // Walks the text between the outer braces. Each '}' must be followed by a second one that is not
  // the closing brace itself: "{a}}b}" passes, while "{a}}" fails because its second '}' is the
  // last character.
  for (std::size_t i = 1; braced && i + 1 < value.size(); ++i)
    if (value[i] == '}') braced = value[++i] == '}' && i + 1 < value.size();
  if (braced || value.find_first_of(";{}=") == String::npos) return value;
  String quoted = "{";
  // Only '}' is doubled; '{' goes through once. For example "a;b}c" becomes "{a;b}}c}", and
  // "{a}b}", which failed the test above, becomes "{{a}}b}}}".
  for (const char c : value) quoted += c == '}' ? String("}}") : String(1, c);
  return quoted + '}';
}

String KyrODBCConnection::ComposeConnectString(bool emptyPassword) const {
  const CommandParser& options = GetOptions();
  // The reserved names are one list separated by ';'. Every option is compared with it without
  // regard to case, and a match is left out of the string for the driver.
  const std::uint32_t reserved = GetTokenCount(pReservedOptions, ';');
  String connect;
  for (std::uint32_t i = 0; i < options.OptionCount(); ++i) {
    const String& name = options.OptionName(i);
    bool excluded = false;
    for (std::uint32_t k = 0; k < reserved && !excluded; ++k)
      excluded = EqualsIgnoreCase(GetToken(pReservedOptions, k, ';'), name);
    if (excluded) continue;
    // A value goes as the option means it, one value however many separators it holds.
    connect += ';' + name;
    // A password is whatever its owner typed, braces too.
    if (options.HasValue(name))
      connect +=
          '=' + cli::ConnectValue(options.OptionString(i), EqualsIgnoreCase(name, kPasswordOption));
  }
  if (emptyPassword && options.OptionString(kPasswordOption).empty()) connect += kEmptyPassword;
  // Each piece was added with a ';' in front, so the first one is cut off here. A value that
  // itself ends in ';' is not shortened, because `ConnectValue` has put it in braces and the
  // string then ends in '}'.
  const std::size_t start = connect.find_first_not_of(';');
  if (start == String::npos) return {};
  return connect.substr(start, connect.find_last_not_of(';') - start + 1);
}

void KyrODBCConnection::SetStatus(KyrStatus& status, SQLRETURN rc, KyrODBCHandle kind,
                                  SQLHANDLE handle, const String& context) const {
  cli::SetStatus(
      status, rc, [&] { return FirstDiagnostic(kind, handle); }, context);
  // SQLSTATE class "08" covers connection exceptions, such as "08S01" for a broken link. The flag
  // stays set through later successful calls until `CloseImpl` or `AdoptConnection` clears it; it
  // is mutable because const queries report through here too.
  if (status.IsError() && status.GetSQLState().starts_with("08")) lost_ = true;
}

bool KyrODBCConnection::IsLost() const {
  // The remembered loss is tested first and saves a driver call. Otherwise the driver is asked
  // whether the connection is dead, where 1 means yes; a driver that cannot answer, or a missing
  // handle, counts as not lost.
  if (lost_) return true;
  SQLULEN dead = 0;
  return connectionHandle_ &&
         cli::Succeeded(
             GetConnectAttribute(connectionHandle_, cli::ConnectAttribute::ConnectionDead, dead)) &&
         dead == 1;
}

// What the driver says about itself.

bool KyrODBCConnection::IsODBCFunctionAvailable(Function function) const {
  SQLUSMALLINT available = 0;
  if (!connectionHandle_) return false;
  const SQLRETURN rc =
      (*calls_.getFunctions)(connectionHandle_, static_cast<SQLUSMALLINT>(function), &available);
  // A failed question reads the same as "not available". Callers that must tell the two apart use
  // `AskODBCFunction`.
  return cli::Succeeded(rc) && available != 0;
}

bool KyrODBCConnection::AskODBCFunction(Function function, bool& available,
                                        KyrStatus& status) const {
  if (!connectionHandle_) {
    status.SetConnectionLost();
    return false;
  }
  SQLUSMALLINT answer = 0;
  const SQLRETURN rc =
      (*calls_.getFunctions)(connectionHandle_, static_cast<SQLUSMALLINT>(function), &answer);
  if (!cli::Succeeded(rc)) {
    SetStatus(status, rc, KyrODBCHandle::Connection, connectionHandle_, {});
    // The driver may fail a call without leaving a usable diagnostic. Forcing the code here keeps
    // a false return from being paired with a success status; `available` is left untouched in
    // that case.
    if (status.IsSuccess()) status.Set(KyrStatusCode::Error);
    return false;
  }
  available = answer != 0;
  return true;
}

bool KyrODBCConnection::GetODBCInfo(Info info, String& value) const {
  if (!connectionHandle_) return false;
  // The first try has room for 512 bytes with the terminator. An answer of 600 bytes reports
  // length 600, so the buffer grows to 601 and the second call fits; a length of exactly 512 also
  // repeats, since the terminator had no room.
  std::string buffer(512, '\0');
  for (;;) {
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        (*calls_.getInfo)(connectionHandle_, static_cast<SQLUSMALLINT>(info), buffer.data(),
                          static_cast<SQLSMALLINT>(buffer.size()), &length);
    if (!cli::Succeeded(rc)) return false;
    // A text that did not fit is asked again in a buffer of its size.
    if (length >= 0 && static_cast<std::size_t>(length) >= buffer.size() &&
        buffer.size() < kLongestInfoText) {
      // The cap keeps the size within the 16-bit signed length argument. It also ends the loop:
      // once the buffer has the largest size, whatever arrived is taken, even if the driver still
      // reports more.
      buffer.assign(std::min<std::size_t>(static_cast<std::size_t>(length) + 1, kLongestInfoText),
                    '\0');
      continue;
    }
    value = cli::BufferText(reinterpret_cast<const SQLCHAR*>(buffer.data()), buffer.size());
    return true;
  }
}

bool KyrODBCConnection::GetODBCInfo(Info info, std::uint16_t& value) const {
  // `AnswerShort` uses the handle unchecked, so the test has to stand in front of it.
  return connectionHandle_ && cli::Succeeded(AnswerShort(info, value));
}

bool KyrODBCConnection::AskODBCInfo(Info info, std::uint16_t& value, KyrStatus& status) const {
  if (!connectionHandle_) {
    status.SetConnectionLost();
    return false;
  }
  const SQLRETURN rc = AnswerShort(info, value);
  if (cli::Succeeded(rc)) return true;
  SetStatus(status, rc, KyrODBCHandle::Connection, connectionHandle_, {});
  if (status.IsSuccess()) status.Set(KyrStatusCode::Error);
  return false;
}

SQLRETURN KyrODBCConnection::AnswerShort(Info info, std::uint16_t& value) const {
  SQLUSMALLINT answer = 0;
  const SQLRETURN rc = (*calls_.getInfo)(connectionHandle_, static_cast<SQLUSMALLINT>(info),
                                         &answer, sizeof answer, nullptr);
  // The value is written after a success alone, so a caller can preset a default and ignore the
  // result.
  if (cli::Succeeded(rc)) value = answer;
  return rc;
}

bool KyrODBCConnection::GetODBCInfo(Info info, std::uint32_t& value) const {
  // The local has exactly the width the driver writes for a 32-bit answer, and the caller's value
  // is replaced only once the call has succeeded.
  SQLUINTEGER answer = 0;
  if (!connectionHandle_) return false;
  const SQLRETURN rc = (*calls_.getInfo)(connectionHandle_, static_cast<SQLUSMALLINT>(info),
                                         &answer, sizeof answer, nullptr);
  if (!cli::Succeeded(rc)) return false;
  value = answer;
  return true;
}

bool KyrODBCConnection::GetODBCFlag(Info info, bool& value) const {
  String text;
  if (!GetODBCInfo(info, text)) return false;
  // A return of false means there was no answer and `value` is unchanged; an answered "N", or any
  // text other than "Y", returns true with `value` false.
  value = text == "Y";
  return true;
}

bool KyrODBCConnection::IsDriverCapable(Info info, std::uint32_t mask) const {
  std::uint32_t answer = 0;
  // Every bit of the mask must be present: an answer of 0x01 does not satisfy a mask of 0x03. No
  // answer counts as not capable.
  return GetODBCInfo(info, answer) && (answer & mask) == mask;
}

// Besides translating, this records what the data source uses: a wide character type sets
// `wideTypes_` and an ODBC 2 date or time code sets `odbc2DateTypes_`. Neither flag is reset here,
// so one such column marks the connection for all later readers.
KyrDatabaseType KyrODBCConnection::MapType(SQLSMALLINT sqlType) {
  using cli::SqlType;
  switch (static_cast<SqlType>(sqlType)) {
    case SqlType::WLongVarChar:
      wideTypes_ = true;
      return KyrDatabaseType::LongVarChar;
    case SqlType::WVarChar:
      wideTypes_ = true;
      return KyrDatabaseType::VarChar;
    case SqlType::WChar:
      wideTypes_ = true;
      return KyrDatabaseType::Char;
    case SqlType::Bit:
    case SqlType::TinyInt:
    case SqlType::BigInt:
    case SqlType::LongVarBinary:
    case SqlType::VarBinary:
    case SqlType::Binary:
    case SqlType::LongVarChar:
    case SqlType::Char:
    case SqlType::Numeric:
    case SqlType::Decimal:
    case SqlType::Integer:
    case SqlType::SmallInt:
    case SqlType::Real:
    case SqlType::Double:
    case SqlType::VarChar:
      // The cast relies on the engine's enumerators having the same numbers as the ODBC codes
      // listed above. A type whose numbers differ needs a case of its own.
      return static_cast<KyrDatabaseType>(sqlType);
    case SqlType::Float:
      // ODBC's FLOAT and DOUBLE both travel as a C double, so the engine needs one type for the
      // two.
      return KyrDatabaseType::Double;
    case SqlType::Date:
      odbc2DateTypes_ = true;
      return KyrDatabaseType::Date;
    case SqlType::Time:
      odbc2DateTypes_ = true;
      return KyrDatabaseType::Time;
    case SqlType::Timestamp:
      odbc2DateTypes_ = true;
      return KyrDatabaseType::Timestamp;
    case SqlType::TypeDate:
      return KyrDatabaseType::Date;
    case SqlType::TypeTime:
      return KyrDatabaseType::Time;
    case SqlType::TypeTimestamp:
      return KyrDatabaseType::Timestamp;
    default:
      return KyrDatabaseType::Other;
  }
}

// Connecting.

SQLRETURN KyrODBCConnection::ConnectHandle(SQLHDBC connection, const String& connect,
                                           KyrStatus& status) const {
  if (!connection) return cli::kError;
  // Attributes set here precede the connect because the login timeout acts on the connect call
  // itself. Their results are ignored: a driver that rejects one can still connect.
  SetConnectAttribute(connection, cli::ConnectAttribute::Trace, 0);
  const KyrEnvironment* environment = GetEnvironment();
  // Without an environment the timeout is 0, which in ODBC means waiting without limit.
  SetConnectAttribute(connection, cli::ConnectAttribute::LoginTimeout,
                      static_cast<SQLULEN>(environment ? environment->loginTimeout : 0));
  // The whole connect string goes, however long it is; the completed one is not used.
  std::string input(connect);
  SQLCHAR output[kCompletedConnectSize] = {};
  SQLSMALLINT outputLength = 0;
  const SQLRETURN rc = (*calls_.driverConnect)(
      connection, nullptr, reinterpret_cast<SQLCHAR*>(input.data()), kNullTerminated, output,
      sizeof output, &outputLength, cli::kNoPrompt);
  // The diagnostics of the connect are read before any other call replaces them.
  SetStatus(status, rc, KyrODBCHandle::Connection, connection, {});
  if (!cli::Succeeded(rc)) return rc;
  // Asked directly on the handle passed in, since `GetODBCInfo` would ask `connectionHandle_`,
  // which need not be the same one.
  String readOnly;
  SQLCHAR answer[16] = {};
  SQLSMALLINT length = 0;
  if (cli::Succeeded((*calls_.getInfo)(connection,
                                       static_cast<SQLUSMALLINT>(Info::DataSourceReadOnly), answer,
                                       sizeof answer, &length)))
    readOnly = cli::BufferText(answer, sizeof answer);
  // A driver that gives no answer leaves the text empty and is treated as writable at this point.
  // The result of switching is not part of the returned code, which stays that of the connect.
  if (readOnly != "Y") SetConnectAttribute(connection, cli::ConnectAttribute::AutoCommit, 1);
  return rc;
}

bool KyrODBCConnection::AsksForFallback(const KyrStatus&) { return false; }

bool KyrODBCConnection::OpenImpl() {
  if (!connectionHandle_) return false;
  // Closing took every cursor away without counting them out, and none runs on it now.
  sharedHandleCursors_ = 0;
  const SQLRETURN rc = ConnectHandle(connectionHandle_, ConnectStr(), Status());
  if (rc == cli::kError || rc == cli::kNoData) {
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, KyrResId(KyrMessage::ConnectFailed), 0,
                 {});
    return false;
  }
  // Other failures, an invalid handle for instance, keep the status that `ConnectHandle` recorded.
  if (!cli::Succeeded(rc)) return false;
  // Set before anything below can call `CloseImpl`, which returns without disconnecting while this
  // is false.
  connected_ = true;
  // The question is put while the connect's warning is still in the status; the line after this
  // block clears its code.
  if (rc == cli::kSuccessWithInfo && AsksForFallback(Status())) {
    CloseImpl();
    return false;
  }
  Status().SetCode(KyrStatusCode::Success);
  const bool opened = CheckODBCCapabilities();
  if (!opened) {
    // A connection that is not going to be used is not left connected.
    const KyrStatus failure = Status();
    // `CloseImpl` writes the disconnect's answer into the same status, so the reason for the
    // failure is copied beforehand and put back afterwards.
    CloseImpl();
    Status() = failure;
    return false;
  }
  switch (
      static_cast<MetaIdentifierCase>(meta::Int16(GetMetaData(), MetaInfo::QuotedIdentifierCase))) {
    case MetaIdentifierCase::Upper:
      SetIdentifierCase(IdentifierCase::Upper);
      break;
    case MetaIdentifierCase::Lower:
      SetIdentifierCase(IdentifierCase::Lower);
      break;
    case MetaIdentifierCase::CaseSensitive:
      SetIdentifierCase(IdentifierCase::CaseSensitive);
      break;
    default:
      SetIdentifierCase(IdentifierCase::Mixed);
      break;
  }
  MakeTableNameMap();
  String user;
  // If the driver does not answer, the user from the connect options remains.
  if (GetODBCInfo(Info::UserName, user)) SetUser(user);
  String catalog;
  // The connection attribute is preferred; the database name from SQLGetInfo is asked for when the
  // attribute cannot be read.
  if (!cli::Succeeded(GetConnectAttributeText(connectionHandle_,
                                              cli::ConnectAttribute::CurrentCatalog, catalog)))
    GetODBCInfo(Info::DatabaseName, catalog);
  SetCurrentCatalog(catalog);
  // Has to run before the separator is read, because bit 0x01 of the catalog word, usage in DML
  // statements, decides whether a separator matters at all.
  SettleNameUsage();
  if (catalogUsage_ & 0x01) {
    String separator;
    GetODBCInfo(Info::CatalogNameSeparator, separator);
    separator = TrimLeadingBlanks(separator);
    // One character is kept, the first after leading blanks, so " @" gives '@'. An empty answer
    // leaves the separator already set.
    if (!separator.empty()) SetCatalogSeparator(separator[0]);
  }
  // The next step opens a catalog cursor on this very connection, so the connection counts as open
  // from here.
  SetOpenBit(true);
  CheckUsageAgainstTables();
  // Tested after the check against real tables, which may have just cleared the word; the catalog
  // name stored earlier would otherwise remain although names carry none.
  if (catalogUsage_ == 0) SetCurrentCatalog({});
  GetODBCInfo(Info::FetchDirection, fetchDirection_);
  GetODBCInfo(Info::StaticSensitivity, staticSensitivity_);
  GetODBCInfo(Info::PositionedOperations, positionedOperations_);
  GetODBCInfo(Info::ActiveStatements, activeStatements_);
  // The optional questions above may fail without harm to the open, so nothing they left in the
  // status code is passed on.
  Status().SetCode(KyrStatusCode::Success);
  return true;
}

bool KyrODBCConnection::CheckODBCCapabilities() {
  const bool odbc3 = odbc3CallSet_;
  // Diagnostics and attributes are reached by different functions in the two call sets, so four
  // entries depend on the set in use. The first function the driver lacks ends the open.
  const Function required[] = {
      Function::Columns,       Function::ColAttributes,
      Function::DescribeCol,   Function::Disconnect,
      Function::DriverConnect, odbc3 ? Function::GetDiagRec : Function::Error,
      Function::ExecDirect,    Function::Execute,
      Function::Fetch,         odbc3 ? Function::GetConnectAttr : Function::GetConnectOption,
      Function::GetData,       Function::GetFunctions,
      Function::GetInfo,       odbc3 ? Function::GetStmtAttr : Function::GetStmtOption,
      Function::GetTypeInfo,   Function::NumResultCols,
      Function::ParamData,     Function::Prepare,
      Function::PutData,       odbc3 ? Function::SetConnectAttr : Function::SetConnectOption,
      Function::Tables,
  };
  for (const Function function : required) {
    if (!IsODBCFunctionAvailable(function)) {
      Status().SetDriverNotCapableError();
      return false;
    }
  }
  bool readOnly = false;
  // `readOnly_` starts as true, so a data source that does not answer keeps that value until
  // something else sets it.
  if (GetODBCFlag(Info::DataSourceReadOnly, readOnly)) readOnly_ = readOnly;
  bool needLength = false;
  if (GetODBCFlag(Info::NeedLongDataLength, needLength)) needLongDataLength_ = needLength;
  GetODBCInfo(Info::CursorCommitBehavior, cursorCommitBehavior_);
  // For the test below the member must mean "preserved after both commit and rollback". If commit
  // preserves cursors, the rollback answer replaces it: commit 2 with rollback 1 gives 1, and just
  // 2 with 2 stays 2.
  if (cursorCommitBehavior_ == kCursorsPreserved)
    GetODBCInfo(Info::CursorRollbackBehavior, cursorCommitBehavior_);
  String version;
  if (GetODBCInfo(Info::OdbcVersion, version)) odbcVersion_ = MajorVersion(version);
  SQLULEN autoCommit = 0;
  if (cli::Succeeded(
          GetConnectAttribute(connectionHandle_, cli::ConnectAttribute::AutoCommit, autoCommit))) {
    SetAutoCommitBit(autoCommit == 1);
  } else {
    SetAutoCommitBit(false);
    // The driver has no readable auto-commit state and its cursors do not survive the end of a
    // transaction; such a data source is handled as read-only.
    if (cursorCommitBehavior_ != kCursorsPreserved) readOnly_ = true;
  }
  // Reads the commit behaviour again, because the member may hold the rollback answer from the
  // combined test above.
  GetODBCInfo(Info::CursorCommitBehavior, cursorCommitBehavior_);
  Status().SetCode(KyrStatusCode::Success);
  // SQLSetParam is the older form of SQLBindParameter and is accepted under the ODBC 2 call set
  // alone. Neither belongs in the required list, since either one is enough there.
  if (!IsODBCFunctionAvailable(Function::BindParameter) &&
      (odbc3 || !IsODBCFunctionAvailable(Function::SetParam))) {
    Status().SetDriverNotCapableError();
    return false;
  }
  String quote;
  GetODBCInfo(Info::IdentifierQuoteChar, quote);
  quote = TrimLeadingBlanks(quote);
  // A driver without quoted identifiers answers a blank, which trimming makes empty; the quote
  // then becomes the null character.
  SetIdentifierQuote(quote.empty() ? '\0' : quote[0]);
  String special;
  GetODBCInfo(Info::SpecialCharacters, special);
  SetExtraNameCharacters(TrimLeadingBlanks(special));
  GetODBCInfo(Info::ScrollConcurrency, scrollConcurrency_);
  ReadCursorAttributes();
  return true;
}

void KyrODBCConnection::SettleUsage(Info usageInfo, Info termInfo, std::uint32_t& usage,
                                    bool clearOnNone) {
  std::uint32_t answer = 0;
  bool probe = false;
  // Three outcomes: 0x05 is taken as it stands; 0x105 has a bit outside 0x1F, so the word is
  // discarded and the term is probed; 0 or no answer leads to a probe only for the DBMS named
  // above.
  if (GetODBCInfo(usageInfo, answer) && answer != 0) {
    usage = answer;
    if (answer & ~kUsageBits) {
      usage = 0;
      probe = true;
    }
  } else {
    // The catalog word is cleared here, while the schema word keeps the value it had.
    if (clearOnNone) usage = 0;
    String dbms;
    GetODBCInfo(Info::DbmsName, dbms);
    probe = dbms.find(kUsageProbeDbms) != String::npos;
  }
  if (!probe) return;
  String term;
  // A driver that has a word for the concept is taken to support it, so a non-empty term stands
  // for usage in DML statements and table definitions. With an empty term `usage` stays as settled
  // above.
  if (GetODBCInfo(termInfo, term) && !term.empty()) usage = kProbedUsage;
}

void KyrODBCConnection::SettleNameUsage() {
  std::uint16_t fileUsage = 0;
  GetODBCInfo(Info::FileUsage, fileUsage);
  // An answer with bits outside the known two is treated as "not file-based": 5 has bit 4 set and
  // becomes 0, so the usage words are still read. A plain 1 or 2 returns early and leaves both
  // words unchanged.
  if (fileUsage & ~kFileUsageBits) fileUsage = 0;
  if (fileUsage != 0) return;
  constexpr Info kSchemaTerm = static_cast<Info>(39);
  SettleUsage(Info::SchemaUsage, kSchemaTerm, schemaUsage_, false);
  SettleUsage(Info::CatalogUsage, Info::CatalogTerm, catalogUsage_, true);
}

// Compares what the driver claims with the first table it lists. A claimed catalog or schema that
// is empty in that row clears the whole usage word; an empty table list proves nothing and changes
// neither.
void KyrODBCConnection::CheckUsageAgainstTables() {
  if (!(catalogUsage_ & 0x01) && !(schemaUsage_ & 0x01)) return;
  KyrCursor* made =
      CreateCursor(1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits());
  auto* cursor = dynamic_cast<KyrODBCCursor*>(made);
  if (!cursor) return;
  // This reference keeps the cursor alive while its row is read; the release at the end is its
  // counterpart.
  cursor->AddRef();
  if (cursor->OpenTables(nullptr, nullptr, nullptr, "TABLE")) {
    const KyrCatalogRow row(*cursor);
    if (row.OnRow()) {
      // Columns 1 and 2 of the SQLTables result, counted from 0 after no other offset, are read as
      // catalog and schema.
      if ((catalogUsage_ & 0x01) && row.Text(1).empty()) catalogUsage_ = 0;
      if ((schemaUsage_ & 0x01) && row.Text(2).empty()) schemaUsage_ = 0;
    }
  }
  cursor->ReleaseRef();
}

bool KyrODBCConnection::CloseImpl() {
  // The loss belonged to the session now ending; left set, it would make the next session's
  // commits and rollbacks fail without being sent.
  lost_ = false;
  // Closing what is not connected counts as success.
  if (!connectionHandle_ || !connected_) return true;
  SQLRETURN rc = (*calls_.disconnect)(connectionHandle_);
  SetStatus(Status(), rc, KyrODBCHandle::Connection, connectionHandle_, {});
  // A client that refuses to disconnect with a transaction open would stay connected: the
  // transaction ends as a lost session's does, rolled back, and the disconnect is asked again.
  // The refusal is not known by its first record alone, which may be an older one that the
  // client kept, so any refused disconnect is asked again once a rollback passed.
  if (rc == cli::kError && cli::Succeeded(EndTransaction(false))) {
    rc = (*calls_.disconnect)(connectionHandle_);
    SetStatus(Status(), rc, KyrODBCHandle::Connection, connectionHandle_, {});
  }
  // Cleared even when both disconnects were refused, so that a later close does not try again; the
  // refusal is seen in the return value.
  connected_ = false;
  return Status().IsSuccess();
}

// Transactions.

void KyrODBCConnection::SetAutoCommit(bool on) {
  Status().SetCode(KyrStatusCode::Success);
  if (on == IsAutoCommit()) return;
  // A read-only data source is not told about the change: just the engine's own bit follows.
  // Otherwise the bit moves only once the driver has accepted, so the two stay in step.
  if (!readOnly_) {
    const SQLRETURN rc =
        SetConnectAttribute(connectionHandle_, cli::ConnectAttribute::AutoCommit, on ? 1 : 0);
    SetStatus(Status(), rc, KyrODBCHandle::Connection, connectionHandle_, {});
  }
  if (Status().IsSuccess()) SetAutoCommitBit(on);
}

bool KyrODBCConnection::CommitImpl() {
  // A driver may answer a commit on a lost connection with success, having nothing to send.
  if (IsLost()) {
    Status().SetConnectionLost();
    return false;
  }
  SetStatus(Status(), EndTransaction(true), KyrODBCHandle::Connection, connectionHandle_, {});
  return Status().IsSuccess();
}

bool KyrODBCConnection::RollbackImpl() {
  if (IsLost()) {
    Status().SetConnectionLost();
    return false;
  }
  // Without the check above, a driver with nothing to send could report success for a session that
  // the server has already dropped.
  SetStatus(Status(), EndTransaction(false), KyrODBCHandle::Connection, connectionHandle_, {});
  return Status().IsSuccess();
}

void KyrODBCConnection::SetIsolationLevelImpl(KyrIsolationLevel level) {
  SQLULEN value = 0;
  switch (level) {
    case KyrIsolationLevel::ReadUncommitted:
      value = cli::kReadUncommitted;
      break;
    case KyrIsolationLevel::ReadCommitted:
      value = cli::kReadCommitted;
      break;
    case KyrIsolationLevel::RepeatableRead:
      value = cli::kRepeatableRead;
      break;
    case KyrIsolationLevel::Serializable:
      value = cli::kSerializable;
      break;
    default:
      // A level without an ODBC counterpart is refused before the driver is called, and the stored
      // level stays as it was.
      Status().SetDriverNotCapableError();
      return;
  }
  const SQLRETURN rc =
      SetConnectAttribute(connectionHandle_, cli::ConnectAttribute::TransactionIsolation, value);
  SetStatus(Status(), rc, KyrODBCHandle::Connection, connectionHandle_, {});
  // The stored level changes only after the driver accepted it.
  if (Status().IsSuccess()) SetIsolationLevelField(level);
}

namespace {

/// How a capability is answered.
enum class Rule : std::uint8_t {
  Base,            ///< the engine's default
  Yes,             ///< always
  UnlessReadOnly,  ///< unless the data source is read-only
  Writable,        ///< unless read-only, the engine's default
  AlterTable,      ///< SQL_ALTER_TABLE adds or drops columns
  Statistics,      ///< SQLStatistics exists
  Isolation,       ///< SQL_TXN_ISOLATION_OPTION has the row's bit
  PrimaryKeys,     ///< SQLPrimaryKeys exists
  ForeignKeys,     ///< SQLForeignKeys exists
  FetchPrior,      ///< SQL_FETCH_DIRECTION has SQL_FD_FETCH_PRIOR
  StaticRelative,  ///< static cursors move relative (SQL_CA1_RELATIVE)
  KeysetRelative,  ///< keyset cursors move relative
};

/// The answers of each call set's connection: ODBC 2, ODBC 3 and DB2.
struct CapabilityRow {
  // Compared with the number of the `KyrCapability` enumerator, so renumbering that enum would
  // silently attach these rules to other capabilities.
  std::uint8_t capability;
  Rule odbc2;
  Rule odbc3;
  Rule db2;
  // Read by `Rule::Isolation` alone; the other rows leave it 0.
  std::uint32_t bit = 0;
};

/// SQL_CA1_RELATIVE.
constexpr std::uint32_t kRelative = 0x04;

// A capability without a row is answered by the base class. Row 25 shows the three columns at
// work: ODBC 2 looks at the fetch directions, ODBC 3 at the static cursor word, and DB2 says yes
// without asking.
constexpr CapabilityRow kCapabilities[] = {
    {0, Rule::Yes, Rule::Yes, Rule::Yes},
    {1, Rule::AlterTable, Rule::AlterTable, Rule::Yes},
    {2, Rule::Yes, Rule::Yes, Rule::Yes},
    {3, Rule::Base, Rule::Base, Rule::Yes},
    {4, Rule::Statistics, Rule::Statistics, Rule::Yes},
    {5, Rule::Writable, Rule::Writable, Rule::Base},
    {6, Rule::UnlessReadOnly, Rule::UnlessReadOnly, Rule::Yes},
    {7, Rule::UnlessReadOnly, Rule::UnlessReadOnly, Rule::Yes},
    {8, Rule::Isolation, Rule::Isolation, Rule::Isolation, cli::kReadUncommitted},
    {9, Rule::Isolation, Rule::Isolation, Rule::Isolation, cli::kReadCommitted},
    {10, Rule::Isolation, Rule::Isolation, Rule::Isolation, cli::kRepeatableRead},
    {11, Rule::Isolation, Rule::Isolation, Rule::Isolation, cli::kSerializable},
    {13, Rule::Yes, Rule::Yes, Rule::Yes},
    {14, Rule::Yes, Rule::Base, Rule::Yes},
    {16, Rule::PrimaryKeys, Rule::PrimaryKeys, Rule::Yes},
    {17, Rule::ForeignKeys, Rule::ForeignKeys, Rule::Yes},
    {19, Rule::Yes, Rule::Yes, Rule::Yes},
    {25, Rule::FetchPrior, Rule::StaticRelative, Rule::Yes},
    {26, Rule::FetchPrior, Rule::KeysetRelative, Rule::Yes},
};

}  // namespace

bool KyrODBCConnection::IsCapableImpl(KyrCapability capability) const {
  const auto row =
      std::find_if(std::begin(kCapabilities), std::end(kCapabilities), [&](const CapabilityRow& r) {
        return r.capability == static_cast<std::uint8_t>(capability);
      });
  // No row and `Rule::Base` lead to the same base call, so a row with Base in one column overrides
  // nothing for that call set.
  if (row == std::end(kCapabilities)) return KyrConnection::IsCapableImpl(capability);
  const CapabilityRules rules = Capabilities();
  switch (rules == CapabilityRules::Odbc2   ? row->odbc2
          : rules == CapabilityRules::Odbc3 ? row->odbc3
                                            : row->db2) {
    case Rule::Yes:
      return true;
    case Rule::UnlessReadOnly:
      return !readOnly_;
    case Rule::Writable:
      return !readOnly_ && KyrConnection::IsCapableImpl(capability);
    case Rule::AlterTable:
      // Two questions, because one with mask 0x03 would demand both adding and dropping columns,
      // while either is enough here.
      return IsDriverCapable(Info::AlterTable, 0x01) || IsDriverCapable(Info::AlterTable, 0x02);
    case Rule::Statistics:
      return IsODBCFunctionAvailable(Function::Statistics);
    case Rule::Isolation:
      return IsDriverCapable(Info::TransactionIsolationOption, row->bit);
    case Rule::PrimaryKeys:
      return IsODBCFunctionAvailable(Function::PrimaryKeys);
    case Rule::ForeignKeys:
      return IsODBCFunctionAvailable(Function::ForeignKeys);
    case Rule::FetchPrior:
      // This rule and the two relative ones use words stored during opening and make no driver
      // call; before that they answer from the members' initial values.
      return (fetchDirection_ & cli::kFdFetchPrior) != 0;
    case Rule::StaticRelative:
      return (staticAttributes1_ & kRelative) != 0;
    case Rule::KeysetRelative:
      return (keysetAttributes1_ & kRelative) != 0;
    case Rule::Base:
      break;
  }
  return KyrConnection::IsCapableImpl(capability);
}

// Objects made through the connection.

KyrTable* KyrODBCConnection::CreateTableImpl() { return new KyrODBCTable(this); }

KyrRelation* KyrODBCConnection::CreateRelationImpl(const String& name) {
  return new KyrODBCRelation(this, name);
}

KyrCursor* KyrODBCConnection::CreateCursorImpl(KyrCursorType type, std::uint16_t options) {
  KyrODBCCursor* cursor = MakeCursor(type, options);
  // Counted up here and down in `RemoveChild`; both ask `RunsOnSharedHandle`, so its answer for a
  // cursor has to be the same at both times.
  if (cursor && cursor->RunsOnSharedHandle()) ++sharedHandleCursors_;
  return cursor;
}

void KyrODBCConnection::RemoveChild(KyrObj* child) {
  {
    // The guard's block ends before the base is called, so the lock taken here covers the counter
    // alone. The child is examined first, while it still belongs to the connection.
    qev::OGuard guard(GetMutex());
    if (const auto* cursor = dynamic_cast<const KyrODBCCursor*>(child);
        cursor && cursor->RunsOnSharedHandle() && sharedHandleCursors_ > 0)
      --sharedHandleCursors_;
  }
  KyrConnection::RemoveChild(child);
}

String KyrODBCConnection::ListDataSources(SQLHENV environment, const KyrODBCCalls& calls) {
  String list;
  // Names and descriptions may be longer than the standard's limits; none is cut.
  SQLCHAR name[kSourceNameSize];
  SQLCHAR description[kSourceDescriptionSize];
  SQLUSMALLINT direction = cli::kFetchFirst;
  for (;;) {
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    const SQLRETURN rc =
        (*calls.dataSources)(environment, direction, name, sizeof name, &nameLength, description,
                             sizeof description, &descriptionLength);
    // Any result but success ends the list, the normal "no data" as well as an error, so what was
    // gathered up to then is returned.
    if (!cli::Succeeded(rc)) break;
    direction = cli::kFetchNext;
    list += cli::BufferText(name, sizeof name);
    const String text = cli::BufferText(description, sizeof description);
    if (!text.empty()) list += " (" + text + ")";
    // Added after every entry and removed from the end below. A source "Sales" described as
    // "Orders", followed by "Test" without a description, gives "Sales (Orders)", character 11,
    // "Test".
    list += '\x0B';
  }
  while (!list.empty() && list.back() == '\x0B') list.pop_back();
  return list;
}

}  // namespace kyr
