/*
 * Presents address-book sources as a connection whose tables are named "source.table".
 * Construction only settles the user name, and opening prepares the table name map. A listing asks
 * the sources service for its element names and looks up the configured definition of each source.
 * Tables and cursors made here get this connection, and the cursor reaches its source through the
 * service reference kept in GetSources.
 */
#include "kyr/drivers/addressbook/connection.h"

#include "kyr/drivers/addressbook/cursor.h"
#include "kyr/drivers/addressbook/metadata.h"
#include "kyr/drivers/addressbook/table.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/service_manager.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

/// The precision of LONGTEXT: 2 to the 30th.
constexpr std::uint32_t kLongTextPrecision = 1u << 30;

struct TypeRow {
  const char* name;
  KyrDatabaseType type;
  std::uint32_t precision;
  const char* literalQuote;
};

constexpr TypeRow kTypes[] = {
    {"LONGTEXT", KyrDatabaseType::LongVarChar, kLongTextPrecision, "'"},
    {"DATETIME", KyrDatabaseType::Timestamp, 0, "'"},
    {"BIT", KyrDatabaseType::Bit, 1, ""},
};

}  // namespace

KyrADDRConnection::KyrADDRConnection(KyrEnvironment* environment, const String& connect)
    : KyrConnection(environment, connect) {
  Construct();
}

KyrADDRConnection::KyrADDRConnection(const KyrADDRConnection& other)
    : KyrConnection(other.GetEnvironment(), other) {
  Construct();
}

// Both constructors end here: the UID option becomes the user name only when the base has not set
// one already.
void KyrADDRConnection::Construct() {
  const String user = GetOptions().OptionString("UID");
  if (GetUser().empty() && !user.empty()) SetUser(user);
}

// A request for the mode already in force changes nothing and leaves no error.
void KyrADDRConnection::SetAutoCommit(bool on) {
  if (on != IsAutoCommit()) Status().Set(KyrStatusCode::Error);
}

bool KyrADDRConnection::OpenImpl() {
  SetIdentifierQuote('"');
  if (!Status().IsSuccess()) return false;
  MakeTableNameMap();
  return true;
}

bool KyrADDRConnection::CloseImpl() { return Status().IsSuccess(); }

KyrTable* KyrADDRConnection::CreateTableImpl() { return new KyrADDRTable(this); }

KyrCursor* KyrADDRConnection::CreateCursorImpl(KyrCursorType type, std::uint16_t options) {
  return new KyrADDRCursor(this, type, options);
}

void KyrADDRConnection::FillTypeList(KyrTypeInfoList& types) {
  for (const TypeRow& row : kTypes) {
    auto info = std::make_unique<KyrTypeInfo>();
    info->typeName = row.name;
    info->type = row.type;
    info->precision = row.precision;
    info->literalPrefix = row.literalQuote;
    info->literalSuffix = row.literalQuote;
    types.push_back(std::move(info));
  }
}

// When the service cannot be created the member stays empty, so the next call tries again.
XNameAccessRef KyrADDRConnection::GetSources() {
  if (!sources_)
    sources_ = XNameAccessRef::query(
        xaq::getProcessServiceManager()->createInstance(addressbook::kSourcesService));
  return sources_;
}

void KyrADDRConnection::FillTableNames(KyrStringStlMap* names) {
  // Dropping the kept reference makes GetSources create the service anew. This happens even when
  // `names` is null and nothing is listed.
  sources_.clear();
  try {
    const XNameAccessRef sources = GetSources();
    if (!sources || !names) return;
    for (const wum::OUString& source : sources->getElementNames()) {
      DatabaseDriverAddressBookSourceDefinition definition;
      // A source without a definition in the settings is skipped and does not end the listing.
      if (!KyrADDRTable::getSourceDefinition(source, definition)) continue;
      // The map key is the full name, so a table defined twice for one source appears once.
      for (const DatabaseDriverAddressBookTableDefinition& table : definition.tables)
        (*names)[OUStringToString(source + u"." + table.tableName, TextEncoding::System)] = true;
    }
  } catch (const Exception& failure) {
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError,
                 KyrStatus::CreateErrorMessage(failure.what()), 0, {});
  }
}

bool KyrADDRConnection::IsCapableImpl(KyrCapability capability) const {
  return capability != KyrCapability::BulkInsert && KyrConnection::IsCapableImpl(capability);
}

XDatabaseDescriptor* KyrADDRConnection::GetMetaDataImpl() { return new KyrADDRMetaData(this); }

// Without a column list the name counts as free. With "Name" and "Name1" in the list, "Name" gives
// "Name2".
String KyrADDRConnection::GetUniqueColumnName(const String& name, const KyrColumns* columns) {
  if (!columns || !columns->Find(name)) return name;
  for (std::uint32_t number = 1;; ++number) {
    String candidate = name + std::to_string(number);
    if (!columns->Find(candidate)) return candidate;
  }
}

}  // namespace kyr
