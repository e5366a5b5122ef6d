/*
 * Runs one logon to an Oracle 7 server through its client library: it logs on and off, ends
 * transactions, and makes the columns, tables and cursors of the connection. Opening logs on
 * first, then corrects the user name, then reads the privileges, the last two through catalog
 * cursors on that same logon. Client calls share handle_, whose logon area holds the code that
 * SetNativeError turns into a status. loggedOn_ tells whether there is a logon to end, apart from
 * the open bit of the base.
 */
#include "kyr/drivers/oracle7/connection.h"

#include <array>
#include <cctype>
#include <optional>

#include "kyr/cursor/row.h"
#include "kyr/drivers/oracle7/catalog_cursor.h"
#include "kyr/drivers/oracle7/column.h"
#include "kyr/drivers/oracle7/cursor.h"
#include "kyr/drivers/oracle7/metadata.h"
#include "kyr/drivers/oracle7/table.h"
#include "kyr/engine/column.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/ref.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using oracle7::CatalogCursor;

/// The size of a message buffer of the client.
constexpr int kMessageSize = 512;

/// The type and options of the connection's own cursors: read-only, forward-only.

struct PrivilegeName {
  const char* text;
  SystemPrivilege bit;
};
// Privileges outside this table are passed over when the server's list is read. The whole text
// must match, whatever its case.
constexpr PrivilegeName kPrivileges[] = {
    {"ALTER ANY TABLE", SystemPrivilege::AlterAnyTable},
    {"ALTER ANY INDEX", SystemPrivilege::AlterAnyIndex},
    {"COMMENT ANY TABLE", SystemPrivilege::CommentAnyTable},
    {"DELETE ANY TABLE", SystemPrivilege::DeleteAnyTable},
    {"DROP ANY TABLE", SystemPrivilege::DropAnyTable},
    {"DROP ANY VIEW", SystemPrivilege::DropAnyView},
    {"DROP ANY INDEX", SystemPrivilege::DropAnyIndex},
    {"SELECT ANY TABLE", SystemPrivilege::SelectAnyTable},
    {"UPDATE ANY TABLE", SystemPrivilege::UpdateAnyTable},
    {"INSERT ANY TABLE", SystemPrivilege::InsertAnyTable},
};

/// The capabilities that the engine's enumeration leaves unnamed.
constexpr std::uint8_t kGranted[] = {0, 1, 2, 4, 5, 6, 7, 13, 16, 17, 18, 19, 23};

// One row of the type list that FillTypeList hands out; parameters stays empty for a type that
// takes none.
struct TypeRow {
  const char* name;
  KyrDatabaseType type;
  std::uint32_t precision;
  std::uint8_t maximumScale;
  std::int32_t searchability;
  bool currency;
  const char* parameters = "";
};
// These texts name, in order, what goes in the parentheses after the type name.
constexpr const char* kLength = "max length";
constexpr const char* kPrecision = "precision,scale";
constexpr std::uint32_t kLongPrecision = 42949672;
// NUMBER(3,0) has two rows, for TINYINT and for BIT. DATE has a row for TIMESTAMP only; the
// separate date and time types reach it through NearestType.
constexpr TypeRow kTypes[] = {
    {"CHAR", KyrDatabaseType::Char, 255, 0, kSearchAll, false, kLength},
    {"VARCHAR2", KyrDatabaseType::VarChar, 2000, 0, kSearchAll, false, kLength},
    {"LONG", KyrDatabaseType::LongVarChar, kLongPrecision, 0, kSearchAll, false},
    {"NUMBER", KyrDatabaseType::Decimal, 20, 10, kSearchAll, false, kPrecision},
    {"NUMBER(3,0)", KyrDatabaseType::TinyInt, 3, 0, kSearchAll, false},
    {"NUMBER(5,0)", KyrDatabaseType::SmallInt, 5, 0, kSearchAll, false},
    {"NUMBER(10,0)", KyrDatabaseType::Integer, 10, 0, kSearchAll, false},
    {"NUMBER(19,0)", KyrDatabaseType::BigInt, 19, 0, kSearchAll, false},
    {"FLOAT(63)", KyrDatabaseType::Real, 63, 0, kSearchAll, false},
    {"FLOAT(126)", KyrDatabaseType::Double, 126, 0, kSearchAll, false},
    {"RAW", KyrDatabaseType::VarBinary, 255, 0, kSearchAll, false, kLength},
    {"LONG RAW", KyrDatabaseType::LongVarBinary, kLongPrecision, 0, kSearchNone, false},
    {"DATE", KyrDatabaseType::Timestamp, 0, 0, kSearchAll, false},
    {"NUMBER(19,4)", KyrDatabaseType::Currency, oci::kCurrencyPrecision, oci::kCurrencyScale,
     kSearchAll, true},
    {"NUMBER(3,0)", KyrDatabaseType::Bit, 1, 0, kSearchAll, false},
};

/// The server's type nearest to one that it lacks.
std::optional<KyrDatabaseType> NearestType(KyrDatabaseType type) {
  // The cases are types without a row in kTypes. For any other type the result is empty, and both
  // GetColumnTypeInfo methods then return null.
  switch (type) {
    case KyrDatabaseType::Numeric:
      return KyrDatabaseType::Decimal;
    case KyrDatabaseType::Date:
    case KyrDatabaseType::Time:
      return KyrDatabaseType::Timestamp;
    case KyrDatabaseType::Binary:
      return KyrDatabaseType::VarBinary;
    default:
      return std::nullopt;
  }
}

bool EqualIgnoringCase(const String& a, const String& b) {
  // The sizes are compared first because std::equal reads b as far as a is long, and would run
  // past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper is defined for the values of unsigned char and EOF only; a char above 127 can
           // be negative, hence the cast.
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Changes only the pointer's type. The bytes still belong to the string, which must outlive the
// client call and stay unchanged during it.
const unsigned char* Bytes(const String& text) {
  return reinterpret_cast<const unsigned char*>(text.c_str());
}

}  // namespace

KYR_DEFINE_TYPE(KyrORCL7Connection)

KyrORCL7Connection::KyrORCL7Connection(KyrEnvironment* environment, const String& connect)
    : KyrConnection(environment, connect) {
  Construct();
}

KyrORCL7Connection::KyrORCL7Connection(KyrEnvironment* environment, const KyrORCL7Connection& other)
    : KyrConnection(environment, other.OptionsForCopy()) {
  // handle_ is made afresh here, so the two connections share no logon.
  Construct();
}

KyrORCL7Connection::~KyrORCL7Connection() {
  // Closing has to happen here: in the base destructor a virtual call no longer reaches this
  // class's CloseImpl, and handle_ is already gone.
  if (IsOpenBitSet() && GetParent()) Close();
}

void KyrORCL7Connection::Construct() {
  // Made before the library is tried, so that Handle() has an object to refer to even when loading
  // fails.
  handle_ = std::make_unique<oci::ConnectionHandle>();
  String name;
  if (!oci::LoadLibrary(GetEnvironment(), name)) {
    String message = KyrResId(KyrMessage::OracleClientMissing);
    // LoadLibrary gives back the library's name through its second argument, and that name takes
    // the place of #DLL# in the message.
    SearchAndReplace(message, "#DLL#", name);
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
  }
  SetIdentifierQuote('"');
  SetIdentifierCase(IdentifierCase::CaseSensitive);
}

void KyrORCL7Connection::Release(KyrEnvironment*) { oci::ForgetLibrary(); }

void KyrORCL7Connection::SetAutoCommit(bool on) { SetAutoCommitBit(on); }

KyrColumn* KyrORCL7Connection::CreateColumn(const String& name, KyrDatabaseType type,
                                            std::uint32_t length, std::uint16_t scale,
                                            ColumnFlags flags) {
  // A null from the base is passed on as null. Otherwise the base's column is only a model: ODbRef
  // holds it until the Oracle column has been copied from it, then releases it.
  const ODbRef<KyrColumn> made = KyrConnection::CreateColumn(name, type, length, scale, flags);
  return made ? new KyrORCL7Column(*made) : nullptr;
}

KyrColumn* KyrORCL7Connection::CreateColumn(const KyrColumn& column) {
  // Clears what an earlier call left behind, so that the status afterwards speaks of this call.
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return nullptr;
  }
  // A column that is already of this class clones itself through its copy constructor. Any other
  // column is rebuilt as KyrORCL7Column and given its description separately.
  if (column.IsA(KyrORCL7Column::StaticType())) return column.Clone();
  auto* copy = new KyrORCL7Column(column);
  copy->description = column.description;
  return copy;
}

void KyrORCL7Connection::SetNativeError() {
  // The code lies in the logon area shared by all calls on this handle, so it must be read before
  // another client call replaces it.
  const std::uint16_t code = handle_->Lda().ReturnCode();
  // This code stands for a call that did not run to its end, not for a server error, so the status
  // becomes Cancelled and no message is fetched.
  if (code == oci::kBlockingOperation) {
    Status().Set(KyrStatusCode::Cancelled);
    return;
  }
  std::array<unsigned char, kMessageSize> text{};
  oci::oerhms(*handle_, static_cast<std::int16_t>(code), text.data(), kMessageSize);
  // The last byte is set to 0 whatever the client wrote, so the text ends within the 512 bytes
  // even when a long message fills the buffer.
  text.back() = 0;
  Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError,
               reinterpret_cast<const char*>(text.data()), code, {});
}

bool KyrORCL7Connection::OpenImpl() {
  const String user = GetUser();
  // In the client's combined form user/password@server these two characters are separators, so a
  // name that holds one is refused before the server is called.
  if (user.find_first_of("/@") != String::npos) {
    Status().Set(KyrStatusCode::Error, sqlstate::kInvalidLogin,
                 KyrResId(KyrMessage::OracleUserNameInvalid), 0, {});
    return false;
  }
  // User, password and server go as arguments of their own, so that none can change another.
  const String password = OptionValue("PWD");
  const String server = OptionValue("DSN");
  const int result = oci::olog(*handle_, Bytes(user), static_cast<int>(user.size()),
                               Bytes(password), static_cast<int>(password.size()), Bytes(server),
                               static_cast<int>(server.size()), oci::LogonMode::NonBlocking);
  if (result != 0) {
    SetNativeError();
    return false;
  }
  // Set as soon as the logon stands: Abandon and CloseImpl do nothing without it, and a failure
  // further down must still log off.
  loggedOn_ = true;
  SetOpenBit(true);
  MakeTableNameMap();
  // Must come before the privileges are read, since OpenSystemPrivileges is given the user name
  // and should get it in the account's spelling.
  FixUserName();
  systemPrivileges_ = 0;
  if (!ReadSystemPrivileges()) {
    // Kept aside while Abandon runs, so that the caller learns why the privileges could not be
    // read, whatever logging off does to the status.
    const KyrStatus failure = Status();
    Abandon();
    Status() = failure;
    SetOpenBit(false);
    return false;
  }
  SetOpenBit(true);
  return true;
}

void KyrORCL7Connection::FixUserName() {
  CatalogCursor cursor(*this);
  // Correcting the name is optional: when the accounts cannot be listed, the name stays as given
  // and the logon goes on.
  if (!cursor ||
      !cursor->Open("SELECT USERNAME FROM ALL_USERS", false, KyrCursor::kKeep, KyrCursor::kKeep))
    return;
  // For the user "sales" and the accounts SALES and sales, exact is found and the name stays. With
  // SALES alone, loose holds it and SetUser takes it over. Of several loose matches the first
  // counts.
  String exact, loose;
  for (; cursor.OnRow(); cursor->Move(KyrCursorPosition::Next, 0)) {
    bool null = false;
    const String name = cursor.Text(1, &null);
    if (null) continue;
    if (name == GetUser()) exact = name;
    if (loose.empty() && EqualIgnoringCase(name, GetUser())) loose = name;
  }
  if (!exact.empty()) return;
  if (!loose.empty()) SetUser(loose);
}

bool KyrORCL7Connection::ReadSystemPrivileges() {
  CatalogCursor cursor(*this);
  if (!cursor) return false;
  if (!cursor->OpenSystemPrivileges(GetUser())) {
    Status() = cursor->Status();
    return false;
  }
  for (; cursor.OnRow(); cursor->Move(KyrCursorPosition::Next, 0)) {
    const String privilege = cursor.Text(1);
    for (const PrivilegeName& known : kPrivileges) {
      if (EqualIgnoringCase(privilege, known.text)) {
        // Each privilege found adds its bit: DROP ANY VIEW (32) and SELECT ANY TABLE (128)
        // together give 160.
        systemPrivileges_ |= static_cast<std::uint16_t>(known.bit);
        break;
      }
    }
  }
  // The loop ends on a failed move as well as after the last row, and only the status tells them
  // apart: NoData is the normal end. On a failure OpenImpl gives up the logon rather than keep a
  // partial set of bits.
  if (!cursor->Status().IsSuccess() && cursor->Status().GetCode() != KyrStatusCode::NoData) {
    Status() = cursor->Status();
    return false;
  }
  return true;
}

// Rolls back before logging off, as CloseImpl does, but reports no errors of its own, since
// OpenImpl already has a failure to return.
void KyrORCL7Connection::Abandon() {
  if (!loggedOn_) return;
  oci::orol(*handle_);
  oci::ologof(*handle_);
  loggedOn_ = false;
}

bool KyrORCL7Connection::CloseImpl() {
  if (!loggedOn_) return true;
  // The server commits on logging off: what is not committed must not be.
  bool ok = true;
  if (oci::orol(*handle_) != 0) {
    SetNativeError();
    ok = false;
  }
  if (oci::ologof(*handle_) != 0) {
    SetNativeError();
    ok = false;
  }
  // Cleared even when a call above failed, so that a second close or a late Abandon finds nothing
  // to do.
  loggedOn_ = false;
  return ok;
}

bool KyrORCL7Connection::CommitImpl() {
  if (oci::ocom(*handle_) == 0) return true;
  SetNativeError();
  return false;
}

bool KyrORCL7Connection::RollbackImpl() {
  if (oci::orol(*handle_) == 0) return true;
  SetNativeError();
  return false;
}

const KyrTypeInfo* KyrORCL7Connection::GetColumnTypeInfo(const KyrColumn& column) const {
  if (const KyrTypeInfo* info = KyrConnection::GetColumnTypeInfo(column)) return info;
  const std::optional<KyrDatabaseType> nearest = NearestType(column.type);
  if (!nearest) return nullptr;
  // The type is changed in a copy, so the caller's column stays as it is while the lookup still
  // has its length and scale: BINARY of 16 is looked up as VARBINARY of 16.
  const ODbRef<KyrColumn> like = new KyrColumn(column);
  like->type = *nearest;
  return KyrConnection::GetColumnTypeInfo(*like);
}

const KyrTypeInfo* KyrORCL7Connection::GetColumnTypeInfo(KyrDatabaseType type) const {
  if (const KyrTypeInfo* info = KyrConnection::GetColumnTypeInfo(type)) return info;
  const std::optional<KyrDatabaseType> nearest = NearestType(type);
  return nearest ? KyrConnection::GetColumnTypeInfo(*nearest) : nullptr;
}

KyrTable* KyrORCL7Connection::CreateTableImpl() { return new KyrORCL7Table(this); }

KyrCursor* KyrORCL7Connection::CreateCursorImpl(KyrCursorType type, std::uint16_t options) {
  return new KyrORCL7Cursor(this, type, options);
}

void KyrORCL7Connection::FillTypeList(KyrTypeInfoList& types) {
  for (const TypeRow& row : kTypes) {
    auto info = std::make_unique<KyrTypeInfo>();
    info->flags = TypeInfoFlags{TypeInfoFlag::Nullable};
    if (row.currency) info->flags.Set(TypeInfoFlag::Currency);
    info->typeName = row.name;
    info->type = row.type;
    info->precision = row.precision;
    info->maximumScale = row.maximumScale;
    info->searchability = row.searchability;
    // The server wants the length of these types, and of a NUMBER its precision and scale.
    info->createParameters = row.parameters;
    // The list takes over the entry, and the entries keep the order of kTypes.
    types.push_back(std::move(info));
  }
}

void KyrORCL7Connection::FillTableNames(KyrStringStlMap* names) {
  if (!names) return;
  Status().SetCode(KyrStatusCode::Success);
  CatalogCursor cursor(*this);
  if (!cursor) return;
  // One cursor serves both lists: open picks the catalog query, and table is the value stored with
  // each name. A false result stops the sequence, so views are not read after the table list has
  // failed.
  const auto fill = [&](bool (KyrORCL7Cursor::*open)(), bool table) {
    if (!(cursor.get()->*open)()) {
      Status() = cursor->Status();
      return false;
    }
    for (; cursor.OnRow(); cursor->Move(KyrCursorPosition::Next, 0)) {
      bool null = false;
      String name = cursor.Text(1, &null);
      // Owner SALES and table ORDERS give the key SALES.ORDERS; with a null owner the key is
      // ORDERS, without a dot.
      if (!null) name += '.';
      name += cursor.Text(2);
      (*names)[name] = table;
    }
    // A list cut short says so.
    if (cursor->Status().IsError()) {
      Status() = cursor->Status();
      return false;
    }
    // Frees the cursor for the view list, which is opened on it next.
    cursor->Close();
    return true;
  };
  if (fill(&KyrORCL7Cursor::OpenTableNames, true)) fill(&KyrORCL7Cursor::OpenViewNames, false);
}

bool KyrORCL7Connection::IsCapableImpl(KyrCapability capability) const {
  // Compared by number because kGranted holds plain numbers: 7 is among them and gives true, 3 is
  // not and gives false.
  const auto id = static_cast<std::uint8_t>(capability);
  return std::find(std::begin(kGranted), std::end(kGranted), id) != std::end(kGranted);
}

XDatabaseDescriptor* KyrORCL7Connection::GetMetaDataImpl() { return new KyrORCL7MetaData(this); }

}  // namespace kyr
