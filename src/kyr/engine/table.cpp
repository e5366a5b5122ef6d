/*
 * Turns table names as users write them into catalog, schema and name, and takes a table through
 * its states: new in memory, opened through the driver, closed. The static GetFullName and
 * SetNames both go through Split, and Compose joins the parts again. Create and the Open that
 * takes a name set the names first, because the document check, the not-found message and the
 * cursor build on the qualified name. Open has the driver fill the stored columns and copies them
 * to the edited ones. Outcomes travel in the table's Status, so the order of clearing, setting and
 * copying it matters.
 */
#include "kyr/engine/table.h"
#include "kyr/engine/operation.h"

#include <charconv>

#include "kyr/cursor/cursor.h"
#include "kyr/document/database.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/text/utf8.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrTable)

namespace {

/// The parts of a table name, and which of them the name or the source's rules gave.
struct NameParts {
  String catalog;
  String schema;
  String name;
  // Also set when Split fills the part with the current catalog or the user, so false means that
  // the source does not use that part in data manipulation.
  bool catalogGiven = false;
  bool schemaGiven = false;
};

// Peels the parts off from the left; what remains is the name. With '.' as separator and both
// parts in use, "a.b" is schema a and name b, and "c.s.t" is catalog c, schema s and name t. With
// ':' the text "c:s.t" gives the same three.
NameParts Split(KyrConnection& connection, const String& text, const String& catalog) {
  const XDatabaseDescriptorRef metaData = connection.GetMetaData();
  const bool catalogsUsed =
      meta::Uses(metaData, MetaInfo::CatalogUsage, NameUsage::DataManipulation);
  const bool schemasUsed = meta::Uses(metaData, MetaInfo::SchemaUsage, NameUsage::DataManipulation);
  const char separator = connection.GetCatalogSeparator();
  NameParts parts;
  String rest = text;
  if (catalogsUsed) {
    const std::uint32_t pieces = GetTokenCount(rest, separator);
    // A catalog from the caller wins: the text is not searched for one, and only a schema can
    // still be cut from it.
    if (!catalog.empty()) {
      parts.catalog = catalog;
      parts.catalogGiven = true;
    } else if (pieces == 2 && (separator != '.' || !schemasUsed)) {
      parts.catalog = GetToken(rest, 0, separator);
      rest = GetToken(rest, 1, separator);
      parts.catalogGiven = true;
    } else if (schemasUsed && pieces == 3) {
      parts.catalog = GetToken(rest, 0, separator);
      // Erases the catalog and its one separator, so that "s.t" of "c.s.t" is left for the schema
      // step.
      rest.erase(0, parts.catalog.size() + 1);
      parts.catalogGiven = true;
    }
  }
  if (schemasUsed && GetTokenCount(rest, '.') == 2) {
    parts.schema = GetToken(rest, 0, '.');
    rest = GetToken(rest, 1, '.');
    parts.schemaGiven = true;
  }
  if (catalogsUsed && parts.catalog.empty()) {
    // A name that starts with the current catalog carries it already.
    const String& current = connection.GetCurrentCatalog();
    // Serves catalogs that contain the separator themselves. With current catalog "a.b", separator
    // '.' and no schemas, "a.b.t" has three pieces and was not split above; cutting "a.b." leaves
    // "t".
    const String prefix = current + separator;
    const bool upperCase = meta::Int16(metaData, MetaInfo::QuotedIdentifierCase) ==
                           static_cast<std::int16_t>(MetaIdentifierCase::CaseSensitive);
    const String head = rest.substr(0, prefix.size());
    if (upperCase ? ToUpper(head) == ToUpper(prefix) : head == prefix) rest.erase(0, prefix.size());
    parts.catalog = current;
    parts.catalogGiven = true;
  }
  if (schemasUsed && parts.schema.empty()) {
    parts.schema = connection.GetUser();
    parts.schemaGiven = true;
  }
  parts.name = rest;
  return parts;
}

// Each separator is written only together with its part: an empty catalog, schema "s" and name "t"
// give "s.t".
String Compose(const String& catalog, char separator, const String& schema, const String& name) {
  String full;
  if (!catalog.empty()) full.append(catalog).push_back(separator);
  if (!schema.empty()) full.append(schema).push_back('.');
  return full + name;
}

// An identifier case other than Upper or Lower leaves the text as it is.
void ChangeCase(String& text, IdentifierCase identifierCase) {
  if (identifierCase == IdentifierCase::Upper) text = ToUpper(text);
  if (identifierCase == IdentifierCase::Lower) text = ToLower(text);
}

}  // namespace

KyrTable::KyrTable(KyrConnection* connection) : KyrObj(connection) {
  SetKeepInParent(true);
  if (connection) indexes_.SetCaseSensitive(connection->HasCaseSensitiveTableNames());
}

// The driver's part of the object is already destroyed here, so CloseImpl cannot be called; only
// the indexes are detached.
KyrTable::~KyrTable() { RemoveChildren(); }

KyrConnection* KyrTable::GetConnection() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrConnection::StaticType()) ? static_cast<KyrConnection*>(parent)
                                                            : nullptr;
}

void KyrTable::CallHook(const Link KyrEnvironment::*hook) {
  const KyrConnection* connection = GetConnection();
  if (const KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr)
    (environment->*hook).Call(this);
}

// Needs the parent still set, since GetConnection reads it from there.
void KyrTable::RemovingFromParent() {
  if (KyrConnection* connection = GetConnection()) connection->GetTableList().Remove(this);
}

// Both signals must agree: a true answer with an error in the status is a failure too. An error
// the driver left is kept, and only a refusal without one gets the general error.
bool KyrTable::Succeeded(bool answer) {
  if (!answer && Status().IsSuccess()) Status().SetDriverNotCapableError();
  return answer && Status().IsSuccess();
}

String KyrTable::GetFullName(KyrConnection& connection, const String& name, const String& catalog) {
  const NameParts parts = Split(connection, name, catalog);
  return Compose(parts.catalog, connection.GetCatalogSeparator(), parts.schema, parts.name);
}

String KyrTable::GetFullName(KyrDatabase& database, const String& name, const String& catalog) {
  KyrConnection* connection = database.GetConnection();
  return connection ? GetFullName(*connection, name, catalog) : String();
}

// A table outside a document has nothing to register, which counts as success.
bool KyrTable::AddToDocument() {
  if (!database_) return true;
  if (database_->AddTableStorage(QualifiedName())) return true;
  Status() = database_->Status();
  return false;
}

void KyrTable::RemoveFromDocument() {
  if (!database_) return;
  // The source has dropped the table already: what the document still holds is a leftover,
  // whether or not it can be removed now.
  const String name = QualifiedName();
  if (database_->HasObject(DBObject::Table, name)) database_->RemoveStorage(name, DBObject::Table);
}

// Overwrites a part only where Split marks it as given, so a catalog or schema the source does not
// use keeps its old value. The case change then covers all three parts, kept ones included.
void KyrTable::SetNames(const String& name, const String& catalog, KyrConnection* connection) {
  if (!connection) return;
  const NameParts parts = Split(*connection, name, catalog);
  if (parts.catalogGiven) catalog_ = parts.catalog;
  if (parts.schemaGiven) schema_ = parts.schema;
  name_ = parts.name;
  const IdentifierCase identifierCase = connection->GetIdentifierCase();
  ChangeCase(name_, identifierCase);
  ChangeCase(schema_, identifierCase);
  ChangeCase(catalog_, identifierCase);
}

// Without a connection the separator is unknown: the result is empty and the status becomes an
// error, so a call can replace the status of an earlier failure.
String KyrTable::QualifiedName() {
  const KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return {};
  }
  return Compose(catalog_, connection->GetCatalogSeparator(), schema_, name_);
}

String KyrTable::GetFullName() { return QualifiedName(); }

String KyrTable::NotFoundMessage() {
  String message = KyrResId(KyrMessage::TableNotFound);
  SearchAndReplace(message, "#", QualifiedName());
  return message;
}

// The message test recognises the failure that Open words itself when the driver gave no error.
// The connection is checked first because NotFoundMessage would otherwise overwrite the status
// being examined. The names must not change between Open and this call, or the texts differ.
bool KyrTable::NotFoundInSource() {
  return GetConnection() && (Status().GetSQLState() == sqlstate::kNotFound ||
                             Status().GetMessage() == NotFoundMessage());
}

// A limit of zero or less means no limit. Characters are counted, not bytes: "Größe" counts 5,
// though it takes 7 bytes in UTF-8.
bool KyrTable::CheckNameLength(const String& bare) {
  KyrConnection* connection = GetConnection();
  const std::int32_t limit =
      connection ? meta::Limit(connection->GetMetaData(), MetaLimit::TableName) : 0;
  if (limit <= 0 || utf8::CharacterCount(bare) <= static_cast<std::size_t>(limit)) return true;
  String message = KyrResId(KyrMessage::NameTooLong);
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, limit).ptr;
  // to_chars writes no terminating zero, so the length comes from the end pointer.
  SearchAndReplace(message, "%", std::string_view(digits, end - digits));
  Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
  return false;
}

bool KyrTable::Create(const String& name) {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  const XDatabaseDescriptorRef metaData = connection->GetMetaData();
  const std::int16_t catalogUsage = meta::Int16(metaData, MetaInfo::CatalogUsage);
  const std::int16_t schemaUsage = meta::Int16(metaData, MetaInfo::SchemaUsage);
  // Either use is enough here, whereas Split asks about data manipulation alone. The assignments
  // after SetNames therefore also serve a source that uses the parts only in table definitions.
  constexpr std::int16_t kUsed = static_cast<std::int16_t>(NameUsage::DataManipulation) |
                                 static_cast<std::int16_t>(NameUsage::TableDefinitions);
  const bool catalogsUsed = (catalogUsage & kUsed) != 0;
  const bool schemasUsed = (schemaUsage & kUsed) != 0;

  // Only the table's own part counts against the source's limit.
  String bare = name;
  if (catalogsUsed) {
    const String separatorText = meta::Text(metaData, MetaInfo::CatalogSeparator);
    const char separator = separatorText.empty() ? '\0' : separatorText.front();
    // With the catalog at the start and '.' as separator, "c.s.t" becomes "s.t" here, and the
    // schema step below leaves "t" to be measured.
    if (separator != '\0' && GetTokenCount(bare, separator) > 1) {
      const std::size_t at = bare.find(separator);
      bare =
          meta::Bool(metaData, MetaInfo::CatalogAtStart) ? bare.substr(at + 1) : bare.substr(0, at);
    }
  }
  if (schemasUsed && GetTokenCount(bare, '.') > 1) bare = GetToken(bare, 1, '.');
  if (!CheckNameLength(bare)) return Answer(false);

  Status().SetCode(KyrStatusCode::Success);
  SetNames(name, {}, connection);
  // The user's schema replaces even one written in the name.
  if (schemasUsed) schema_ = connection->GetUser();
  if (catalog_.empty() && catalogsUsed) catalog_ = connection->GetCurrentCatalog();
  // SetNames changed the case before the schema and catalog were filled in above, so they need it
  // again.
  if (connection->GetIdentifierCase() == IdentifierCase::Upper) {
    schema_ = ToUpper(schema_);
    catalog_ = ToUpper(catalog_);
  } else if (connection->GetIdentifierCase() == IdentifierCase::Lower) {
    schema_ = ToLower(schema_);
    catalog_ = ToLower(catalog_);
  }
  editedColumns_ = connection->CreateColumns();
  storedColumns_ = connection->CreateColumns();
  SetOpenBit(true);
  SetNew(true);
  return Answer(true);
}

bool KyrTable::Open(const String& name) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  // An open table keeps the names it is listed under.
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  SetNames(name, {}, connection);
  return Answer(Open());
}

bool KyrTable::Open() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  // Clears old errors, so that the success test after OpenImpl speaks of this attempt alone.
  Status().SetCode(KyrStatusCode::Success);
  // A table of a document is one that the document lists; its filter hides the others.
  if (database_ && !database_->HasObject(DBObject::Table, QualifiedName())) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::Table,
                      QualifiedName());
    return Answer(false);
  }
  storedColumns_ = connection->CreateColumns();
  // Both outcomes reach the end hook below. When Update or Rename reads the table back, this pair
  // runs inside theirs.
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  SetOpenBit(OpenImpl());
  if (IsOpenBitSet()) {
    // A separate copy, so that edits leave the stored list alone and Update can find the
    // difference.
    editedColumns_ = storedColumns_ ? connection->CreateColumns(*storedColumns_) : nullptr;
  } else {
    // A refusal with a success status is the driver's way to say that there is no such table; a
    // real error is kept.
    if (Status().IsSuccess())
      Status().Set(KyrStatusCode::Error, sqlstate::kWarning, NotFoundMessage(), 0, {});
    // Drops whatever the driver had filled in before it failed.
    if (storedColumns_) storedColumns_->Reset();
    if (editedColumns_) editedColumns_->Reset();
  }
  CallHook(&KyrEnvironment::endHook);
  return Answer(IsOpenBitSet());
}

// The indexes go before the driver releases the table. The link to the document is cut as well, so
// a later Open skips the document check until SetDatabase is called again.
void KyrTable::Close() {
  if (!CountsAsOpen()) return;
  RemoveChildren();
  CloseImpl();
  database_ = nullptr;
  if (storedColumns_) storedColumns_->Reset();
  if (editedColumns_) editedColumns_->Reset();
  Status().SetCode(KyrStatusCode::Success);
  KyrObj::Close();
}

// Names are compared by the rule of this table's connection, not the other's. Without a connection
// the answer is false, even for the table itself.
bool KyrTable::Compare(const KyrObj& other) const {
  if (!other.IsA(KyrTable::StaticType())) return false;
  const auto& table = static_cast<const KyrTable&>(other);
  const KyrConnection* connection = GetConnection();
  if (!connection) return false;
  const bool exact = connection->HasCaseSensitiveTableNames();
  const auto same = [exact](const String& a, const String& b) {
    return exact ? a == b : EqualsIgnoreCase(a, b);
  };
  if (!same(name_, table.name_) || !same(catalog_, table.catalog_) || !same(schema_, table.schema_))
    return false;
  // If either table has no edited columns, they match only when both have none.
  if (!editedColumns_ || !table.editedColumns_) return editedColumns_ == table.editedColumns_;
  return editedColumns_->Compare(*table.editedColumns_, kTableDefinitionFlags);
}

KyrColumn* KyrTable::CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                                  std::uint16_t scale, ColumnFlags flags) {
  KyrConnection* connection = GetConnection();
  return connection ? connection->CreateColumn(name, type, length, scale, flags) : nullptr;
}

KyrColumn* KyrTable::CreateColumn(const KyrColumn& column) {
  KyrConnection* connection = GetConnection();
  return connection ? connection->CreateColumn(column) : nullptr;
}

KyrCursor* KyrTable::OpenCursor(KyrCursorType type, std::uint16_t options) {
  KyrConnection* connection = StartConnectedOperation(*this);
  if (!connection) return Answer(nullptr);
  KyrCursor* cursor = connection->CreateCursor(type, options);
  if (!cursor) return Answer(nullptr);
  if (cursor->Open(GetFullName(), true, KyrCursor::kKeep, KyrCursor::kKeep)) return Answer(cursor);
  // Copied before the release below, which may destroy the cursor and its status.
  Status() = cursor->Status();
  // Nobody else holds the new cursor: our reference is the last, and takes it away.
  cursor->AddRef();
  cursor->ReleaseRef();
  return Answer(nullptr);
}

}  // namespace kyr
