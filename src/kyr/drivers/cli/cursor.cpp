/*
 * Runs SQL statements and ODBC catalog functions on one statement handle and reads their results
 * forward, row by row or in blocks. A statement is translated, prepared if asked, given its
 * parameters and executed, while a catalog call goes from BeginCatalog to FinishCatalog; both end
 * with the result described as columns. The first move then decides which columns are bound to a
 * shared row buffer, and the others are read with SQLGetData. Buffers are bound by address, so
 * they must stay in place until they are unbound or the statement is replaced. Entry 0 of the
 * column lists and rows is not a data column.
 */
#include "kyr/drivers/cli/cursor.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "kyr/cursor/row.h"
#include "kyr/drivers/cli/data_transfer.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/engine/value_kind.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using cli::CType;
using cli::SqlType;

constexpr SQLSMALLINT kNts = cli::kNullTerminated;
/// Column attributes, as SQLColAttribute and SQLColAttributes number them alike:
/// SQL_DESC_FIXED_PREC_SCALE (SQL_COLUMN_MONEY), SQL_DESC_UPDATABLE, SQL_DESC_AUTO_UNIQUE_VALUE
/// (SQL_COLUMN_AUTO_INCREMENT) and SQL_DESC_SEARCHABLE.
constexpr SQLUSMALLINT kMoneyAttribute = 9;
constexpr SQLUSMALLINT kUpdatableAttribute = 10;
constexpr SQLUSMALLINT kAutoIncrementAttribute = 11;
constexpr SQLUSMALLINT kSearchableAttribute = 13;
/// The answers of SQL_DESC_SEARCHABLE: no predicate, LIKE only, all but LIKE, all.
enum Predicates : SQLLEN {
  kPredicateNone = 0,
  kPredicateLike = 1,
  kPredicateBasic = 2,
  kPredicateSearchable = 3
};

// ODBC declares its input texts without const, hence the cast. The result points into the string,
// which must outlive the call that it is passed to.
SQLCHAR* Text(const std::string* text) {
  return text ? reinterpret_cast<SQLCHAR*>(const_cast<char*>(text->c_str())) : nullptr;
}

// A null text goes with length 0, any other as null-terminated.
SQLSMALLINT TextLength(const std::string* text) { return text ? kNts : 0; }

/// The SQL type that a parameter of a column type is declared as.
SqlType StandardType(KyrDatabaseType type) {
  switch (type) {
    case KyrDatabaseType::Bit:
    case KyrDatabaseType::TinyInt:
    case KyrDatabaseType::SmallInt:
    case KyrDatabaseType::Integer:
    case KyrDatabaseType::BigInt:
    case KyrDatabaseType::Real:
    case KyrDatabaseType::Double:
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
    case KyrDatabaseType::Char:
    case KyrDatabaseType::VarChar:
    case KyrDatabaseType::LongVarChar:
    case KyrDatabaseType::Binary:
    case KyrDatabaseType::VarBinary:
    case KyrDatabaseType::LongVarBinary:
      // The cast relies on these engine types having the same numbers as their SQL types; a type
      // whose numbers differ needs a case of its own below.
      return static_cast<SqlType>(type);
    case KyrDatabaseType::Currency:
      return SqlType::Numeric;
    case KyrDatabaseType::Date:
      return SqlType::TypeDate;
    case KyrDatabaseType::Time:
      return SqlType::TypeTime;
    case KyrDatabaseType::Timestamp:
      return SqlType::TypeTimestamp;
    default:
      return SqlType::VarChar;
  }
}

// Other counts as binary here, so a parameter of a type that the engine does not know travels as
// raw bytes.
bool IsBinary(KyrDatabaseType type) {
  return type == KyrDatabaseType::Binary || type == KyrDatabaseType::VarBinary ||
         type == KyrDatabaseType::LongVarBinary || type == KyrDatabaseType::Other;
}

// A parameter of these types is sent in pieces during execution whatever its size, unless it is
// null.
bool IsLong(KyrDatabaseType type) {
  return type == KyrDatabaseType::LongVarChar || type == KyrDatabaseType::LongVarBinary ||
         type == KyrDatabaseType::Other;
}

/// A text of at most this many characters is bound for fetching; a character takes at most
/// four bytes, in UTF-8 as in UTF-16.
constexpr std::uint32_t kMostBoundCharacters = 1024;
// The longest bound text therefore takes 1024 * 4 = 4096 bytes, plus a terminator of one or two
// bytes.
constexpr std::size_t kMostBytesPerCharacter = 4;

/// A block of fetched rows holds at most this many rows and, beyond one row, this many bytes.
constexpr SQLULEN kMostBlockRows = 128;
constexpr std::size_t kMostBlockBytes = std::size_t{256} * 1024;
/// Within a row of the block every value and indicator starts at a multiple of this.
constexpr std::size_t kSlotAlignment = sizeof(std::uint64_t);

// A length of 0 gives no size for a buffer, so such a column is not bound and its text is read
// with SQLGetData.
bool IsShortText(const KyrColumn& column) {
  return (column.type == KyrDatabaseType::Char || column.type == KyrDatabaseType::VarChar) &&
         column.length > 0 && column.length <= kMostBoundCharacters;
}

/// Whether values of the type are read with SQLGetData after the fetch, when not bound.
bool FetchesByPieces(KyrDatabaseType type) {
  return type == KyrDatabaseType::Char || type == KyrDatabaseType::VarChar ||
         type == KyrDatabaseType::LongVarChar || IsBinary(type);
}

/// The size of the C value that gives a value of the engine type.
SQLLEN SizeOf(KyrDatabaseType gives) {
  // The size is both the buffer length told to the driver and the number of bytes that ReadBound
  // copies into a FixedBuffer, so it must agree with the C type that FixedTransferOf pairs with
  // the type.
  switch (gives) {
    case KyrDatabaseType::Bit:
    case KyrDatabaseType::SmallInt:
      return sizeof(SQLSMALLINT);
    case KyrDatabaseType::Integer:
      return sizeof(SQLINTEGER);
    case KyrDatabaseType::BigInt:
      return sizeof(std::int64_t);
    case KyrDatabaseType::Real:
      return sizeof(float);
    case KyrDatabaseType::Date:
      return sizeof(cli::DateStruct);
    case KyrDatabaseType::Time:
      return sizeof(cli::TimeStruct);
    case KyrDatabaseType::Timestamp:
      return sizeof(cli::TimestampStruct);
    default:
      return sizeof(double);
  }
}

/// Sets `text` to bytes that are all ASCII, in an encoding that gives each of them its own
/// code; false, with `text` unchanged, for any other bytes or encoding.
bool WidenAscii(std::string_view bytes, TextEncoding encoding, wum::OUString& text) {
  if (encoding != TextEncoding::System && encoding != TextEncoding::Windows1252) return false;
  // A byte beyond ASCII has its high bit set; the bytes are tested eight at a time.
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const char* from = bytes.data();
  const std::size_t size = bytes.size();
  std::uint64_t seen = 0;
  std::size_t at = 0;
  // Eleven bytes, for example, are taken as one word of eight and three single bytes. The copy
  // through memcpy lets the text start at any address.
  for (; at + sizeof seen <= size; at += sizeof seen) {
    std::uint64_t word = 0;
    std::memcpy(&word, from + at, sizeof word);
    seen |= word;
  }
  // A single byte lands in the lowest byte of the word, where the same mask tests its high bit.
  for (; at < size; ++at) seen |= static_cast<unsigned char>(from[at]);
  // Decided before the text is resized, which keeps it unchanged when the answer is false.
  if ((seen & kHighBits) != 0) return false;
  text.resize(size);
  char16_t* to = text.data();
  for (at = 0; at < size; ++at) to[at] = static_cast<unsigned char>(from[at]);
  return true;
}

}  // namespace

// The applied limits start as the cursor's own, so ApplyLimits calls the driver only after one of
// them has changed. A failed allocation shows in the status and in a null statement handle, which
// the later calls test.
KyrODBCCursor::KyrODBCCursor(KyrODBCConnection* connection, KyrCursorType type,
                             std::uint16_t options)
    : KyrCursor(connection, type, options),
      appliedMaxLength_(GetMaxFieldLength()),
      appliedMaxRows_(GetMaxRows()) {
  AllocateStatement();
}

// Does nothing for handles that RemovingFromParent has freed already, since FreeStatement clears
// each handle as it frees it.
KyrODBCCursor::~KyrODBCCursor() { FreeStatement(); }

// Gives null once the cursor has no connection, so a caller that may run then has to test the
// result.
KyrODBCConnection* KyrODBCCursor::Odbc() const {
  return static_cast<KyrODBCConnection*>(GetConnection());
}

// Reads the diagnostics of the statement handle, so it has to come before another call on that
// handle replaces them. Without a connection the status says that the connection is lost, whatever
// the return code was.
void KyrODBCCursor::SetStatus(SQLRETURN rc, const String& context) {
  if (KyrODBCConnection* connection = Odbc()) {
    connection->SetStatus(Status(), rc, KyrODBCHandle::Statement, statement_, context);
  } else {
    Status().SetConnectionLost();
  }
}

bool KyrODBCCursor::AllocateStatement() {
  KyrODBCConnection* connection = Odbc();
  if (!connection || !connection->ConnectionHandle()) {
    Status().SetConnectionLost();
    return false;
  }
  SQLHDBC handle = connection->ConnectionHandle();
  // A limit of 0 means that the driver names none. With a limit of 1, the first cursor shares the
  // connection's handle, and a second one finds 1 >= 1 and connects on its own.
  const std::uint16_t active = connection->ActiveStatements();
  if (active != 0 && connection->SharedHandleCursors() >= active) {
    // The driver carries no more statements on one connection: this cursor gets its own.
    SQLHDBC own = nullptr;
    if (!cli::Succeeded(connection->AllocConnection(&own))) {
      Status().SetConnectionLost();
      return false;
    }
    if (!cli::Succeeded(connection->ConnectHandle(own, connection->ConnectStr(), Status()))) {
      // The handle was not connected, so it is freed without a disconnect.
      connection->FreeConnection(own);
      if (Status().IsSuccess())
        Status().Set(KyrStatusCode::Error, sqlstate::kWarning, KyrResId(KyrMessage::ConnectFailed),
                     0, {});
      return false;
    }
    // Stored only once connected, because FreeStatement disconnects whatever is stored here.
    privateConnection_ = handle = own;
  }
  const SQLRETURN rc = connection->AllocStatement(handle, &statement_);
  if (!cli::Succeeded(rc)) {
    // There is no statement handle to ask, so the diagnostics come from the connection handle that
    // refused it.
    connection->SetStatus(Status(), rc, KyrODBCHandle::Connection, handle, {});
    // Cleared first, so that FreeStatement gives back just the private connection, if there is
    // one.
    statement_ = nullptr;
    FreeStatement();
    return false;
  }
  Status().SetCode(KyrStatusCode::Success);
  return true;
}

// Frees the statement before the connection that carries it, and disconnects that connection
// before freeing it. The handles are cleared on the way, so a second call finds nothing to free.
// Without a parent connection it returns at once, as the calls it needs belong to that connection.
void KyrODBCCursor::FreeStatement() {
  KyrODBCConnection* connection = Odbc();
  if (!connection) return;
  if (statement_) connection->FreeStatement(std::exchange(statement_, nullptr));
  if (privateConnection_) {
    (*connection->Calls().disconnect)(privateConnection_);
    connection->FreeConnection(std::exchange(privateConnection_, nullptr));
  }
}

void KyrODBCCursor::RemovingFromParent() {
  {
    // The guard keeps code that cancels under it from meeting a statement that is being freed. The
    // base class is told afterwards, because FreeStatement still needs the connection.
    qev::OGuard guard(CancelGuard());
    FreeStatement();
  }
  KyrCursor::RemovingFromParent();
}

// Uses the ODBC 3 codes only with a connection that has the ODBC 3 calls and does not ask for the
// older date types. BindParameter tests the same two conditions for the SQL type, so both codes of
// a parameter come from one generation.
cli::CType KyrODBCCursor::DateCType(KyrDatabaseType type) const {
  const KyrODBCConnection* connection = Odbc();
  const bool odbc2 =
      !connection || !connection->IsOdbc3CallSet() || connection->HasOdbc2DateTypes();
  switch (type) {
    case KyrDatabaseType::Date:
      return odbc2 ? CType::Date : CType::TypeDate;
    case KyrDatabaseType::Time:
      return odbc2 ? CType::Time : CType::TypeTime;
    default:
      return odbc2 ? CType::Timestamp : CType::TypeTimestamp;
  }
}

// Converts from the engine's text encoding to the character set of the connection. With the System
// set, or without a connection, the bytes are copied unchanged.
std::string KyrODBCCursor::Encoded(const String& text) const {
  const KyrODBCConnection* connection = Odbc();
  const TextEncoding encoding = connection ? connection->GetCharacterSet() : TextEncoding::System;
  return encoding == TextEncoding::System ? std::string(text)
                                          : ConvertString(text, TextEncoding::System, encoding);
}

// The answer matches MoveImpl, which refuses every position but the next one.
bool KyrODBCCursor::IsCapable(KyrCursorCapability capability) const {
  return capability == KyrCursorCapability::Always || capability == KyrCursorCapability::MoveNext;
}

// Catalog results.

bool KyrODBCCursor::BeginCatalog(std::optional<cli::Function> required) {
  // A catalog result would take the place of an open or prepared statement on the same handle, so
  // the cursor has to be closed first; FillTableNames does so between its queries.
  if (CountsAsOpen() || IsPrepared()) {
    Status().SetSequenceError();
    return false;
  }
  if (!statement_ || !Odbc()) {
    // An earlier error, such as a failed allocation, is kept, since it says more than a lost
    // connection.
    if (Status().IsSuccess()) Status().SetConnectionLost();
    return false;
  }
  // The callers for tables, columns and type information name no required function, so those are
  // called without asking.
  if (required && AsksForCatalogFunctions() && !Odbc()->IsODBCFunctionAvailable(*required)) {
    Status().SetDriverNotCapableError();
    return false;
  }
  Status().SetCode(KyrStatusCode::Success);
  (*Odbc()->Calls().freeStmt)(statement_, cli::kClose);
  // The mark lasts until the next OpenImpl or CloseImpl. While it is set, DescribeResult asks for
  // no column attributes and BindResultColumns binds nothing.
  catalog_ = true;
  bindingSettled_ = false;
  return true;
}

// Describes the result if that has not happened yet; a count below 2 means that at most entry 0 is
// there.
bool KyrODBCCursor::OnOpen() {
  const KyrColumns* columns = GetResultColumns();
  if (columns && columns->Count() < 2) {
    // DescribeResult may write the status, so the one from before is set aside here.
    const KyrStatus kept = Status();
    DescribeResult();
    // An earlier failure stays reported.
    if (!kept.IsSuccess()) Status() = kept;
  }
  return KyrCursor::OnOpen();
}

// Takes the return code of a catalog function that has just run and opens the cursor on its
// result. A code that leaves the status unsuccessful opens nothing.
bool KyrODBCCursor::FinishCatalog(SQLRETURN rc) {
  SetStatus(rc);
  if (!Status().IsSuccess()) return false;
  return Open4Info();
}

namespace {

/// The arguments of a catalog function in the connection's character set; null stays null.
/// Names given as Strings go with their length, so that an empty one is an empty name.
class Arguments {
 public:
  // Texts given as pointers: a null one is kept as null and is not encoded, and the others are
  // passed as null-terminated.
  template <class Encode>
  Arguments(Encode encode, std::initializer_list<const char*> values) {
    for (const char* value : values) {
      texts_.push_back(value ? std::optional<std::string>(encode(value)) : std::nullopt);
    }
  }
  template <class Encode>
  Arguments(Encode encode, std::initializer_list<std::reference_wrapper<const String>> values)
      : measured_(true) {
    // A String is present even when it is empty, so none of these arguments turns into null.
    for (const String& value : values) texts_.emplace_back(encode(value));
  }
  // The pointer leads into this object, which therefore has to live until the ODBC call has
  // returned.
  const std::string* operator[](std::size_t i) const { return texts_[i] ? &*texts_[i] : nullptr; }
  SQLSMALLINT Length(std::size_t i) const {
    if (!measured_ || !texts_[i]) return TextLength((*this)[i]);
    // ODBC takes the length in 16 bits. A text of 40000 bytes is passed as its first 32767; a
    // plain cast would make the length negative.
    return static_cast<SQLSMALLINT>(
        std::min<std::size_t>(texts_[i]->size(), std::numeric_limits<SQLSMALLINT>::max()));
  }

 private:
  std::vector<std::optional<std::string>> texts_;
  bool measured_ = false;
};

}  // namespace

// Expands to two arguments, a text and its length, taken from a local variable that must be named
// arguments.
#define KYR_ARG(i) Text(arguments[i]), arguments.Length(i)

// A null argument does not restrict the search. FillTableNames passes null for all but the type
// and so gets the tables of every catalog and schema.
bool KyrODBCCursor::OpenTables(const char* catalog, const char* schema, const char* table,
                               const char* type) {
  if (!BeginCatalog()) return false;
  // The encoder takes its argument as a String, which a null pointer cannot become; Arguments
  // calls it just for texts that are there.
  const Arguments arguments([this](const char* v) { return Encoded(v); },
                            {catalog, schema, table, type});
  return FinishCatalog(
      (*Odbc()->Calls().tables)(statement_, KYR_ARG(0), KYR_ARG(1), KYR_ARG(2), KYR_ARG(3)));
}

bool KyrODBCCursor::OpenTablePrivileges(const char* catalog, const char* schema,
                                        const char* table) {
  if (!BeginCatalog(cli::Function::TablePrivileges)) return false;
  const Arguments arguments([this](const char* v) { return Encoded(v); }, {catalog, schema, table});
  return FinishCatalog(
      (*Odbc()->Calls().tablePrivileges)(statement_, KYR_ARG(0), KYR_ARG(1), KYR_ARG(2)));
}

bool KyrODBCCursor::OpenColumns(const char* catalog, const char* schema, const char* table,
                                const char* column) {
  // Needs no availability check, as with OpenTables; the four names go to the driver in the order
  // in which they are declared.
  if (!BeginCatalog()) return false;
  const Arguments arguments([this](const char* v) { return Encoded(v); },
                            {catalog, schema, table, column});
  return FinishCatalog(
      (*Odbc()->Calls().columns)(statement_, KYR_ARG(0), KYR_ARG(1), KYR_ARG(2), KYR_ARG(3)));
}

bool KyrODBCCursor::OpenPrimaryKeys(const char* catalog, const char* schema, const char* table) {
  if (!BeginCatalog(cli::Function::PrimaryKeys)) return false;
  const Arguments arguments([this](const char* v) { return Encoded(v); }, {catalog, schema, table});
  return FinishCatalog(
      (*Odbc()->Calls().primaryKeys)(statement_, KYR_ARG(0), KYR_ARG(1), KYR_ARG(2)));
}

// The first three names select the table that is referred to, the last three the table that holds
// the keys. With one side null, the call lists the keys of the other table: OpenRelationCursor
// fills the last three and gets the keys that its table holds.
bool KyrODBCCursor::OpenForeignKeys(const char* pkCatalog, const char* pkSchema,
                                    const char* pkTable, const char* fkCatalog,
                                    const char* fkSchema, const char* fkTable) {
  if (!BeginCatalog(cli::Function::ForeignKeys)) return false;
  const Arguments arguments([this](const char* v) { return Encoded(v); },
                            {pkCatalog, pkSchema, pkTable, fkCatalog, fkSchema, fkTable});
  return FinishCatalog((*Odbc()->Calls().foreignKeys)(
      statement_, KYR_ARG(0), KYR_ARG(1), KYR_ARG(2), KYR_ARG(3), KYR_ARG(4), KYR_ARG(5)));
}

// Lists either the unique indexes or all of them. The quick option lets the driver leave out page
// and row counts that it does not have at hand.
bool KyrODBCCursor::OpenIndices(const char* catalog, const char* schema, const char* table,
                                bool unique) {
  if (!BeginCatalog(cli::Function::Statistics)) return false;
  const Arguments arguments([this](const char* v) { return Encoded(v); }, {catalog, schema, table});
  return FinishCatalog((*Odbc()->Calls().statistics)(statement_, KYR_ARG(0), KYR_ARG(1), KYR_ARG(2),
                                                     unique ? cli::kIndexUnique : cli::kIndexAll,
                                                     cli::kQuick));
}

// Asks for the columns that the data source updates itself whenever a row changes, not for those
// that best identify a row.
bool KyrODBCCursor::OpenSpecialColumns(const char* catalog, const char* schema, const char* table) {
  if (!BeginCatalog(cli::Function::SpecialColumns)) return false;
  const Arguments arguments([this](const char* v) { return Encoded(v); }, {catalog, schema, table});
  return FinishCatalog((*Odbc()->Calls().specialColumns)(statement_, cli::kRowVersion, KYR_ARG(0),
                                                         KYR_ARG(1), KYR_ARG(2),
                                                         cli::kScopeTransaction, cli::kNullable));
}

// The names come as Strings and go with their lengths, so an empty catalog or schema reaches the
// driver as an empty name and not as null, which would leave it unrestricted.
bool KyrODBCCursor::OpenProcedures(const String& catalog, const String& schema,
                                   const String& procedure) {
  if (!BeginCatalog(cli::Function::Procedures)) return false;
  const Arguments arguments([this](const String& v) { return Encoded(v); },
                            {std::cref(catalog), std::cref(schema), std::cref(procedure)});
  return FinishCatalog(
      (*Odbc()->Calls().procedures)(statement_, KYR_ARG(0), KYR_ARG(1), KYR_ARG(2)));
}

// As in OpenProcedures, the names are measured: an empty column name is sent as a text of length
// 0.
bool KyrODBCCursor::OpenProcedureColumns(const String& catalog, const String& schema,
                                         const String& procedure, const String& column) {
  if (!BeginCatalog(cli::Function::ProcedureColumns)) return false;
  const Arguments arguments(
      [this](const String& v) { return Encoded(v); },
      {std::cref(catalog), std::cref(schema), std::cref(procedure), std::cref(column)});
  return FinishCatalog((*Odbc()->Calls().procedureColumns)(statement_, KYR_ARG(0), KYR_ARG(1),
                                                           KYR_ARG(2), KYR_ARG(3)));
}

#undef KYR_ARG

// A type of 0 asks for all types, which is what FillTypeList passes.
bool KyrODBCCursor::OpenTypeInfo(SQLSMALLINT sqlType) {
  if (!BeginCatalog()) return false;
  return FinishCatalog((*Odbc()->Calls().getTypeInfo)(statement_, sqlType));
}

// Describing.

void KyrODBCCursor::DescribeResult() {
  KyrODBCConnection* connection = Odbc();
  KyrColumns* columns = GetResultColumns();
  // More than one entry means that the result is described already; going on would append its
  // columns a second time.
  if (!connection || !statement_ || !columns || columns->Count() > 1) return;
  const KyrODBCCalls& calls = connection->Calls();
  SQLSMALLINT count = 0;
  // A result that cannot be described is no statement without a result: the failure stands.
  if (const SQLRETURN rc = (*calls.numResultCols)(statement_, &count); !cli::Succeeded(rc)) {
    SetStatus(rc);
    // The driver may fail without leaving an error in its diagnostics; the status must still not
    // read as a success.
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    return;
  }
  // A negative count is taken as 0, since the cast to an unsigned number would turn it into tens
  // of thousands of columns.
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++i) {
    std::string name(256, '\0');
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = cli::kNullable;
    SQLRETURN rc = (*calls.describeCol)(statement_, i, reinterpret_cast<SQLCHAR*>(name.data()),
                                        static_cast<SQLSMALLINT>(name.size()), &nameLength,
                                        &sqlType, &size, &digits, &nullable);
    // The reported length tells whether the name was cut. A name of 300 bytes does not fit into
    // 256, so the column is described again with a buffer of 301, which has room for the
    // terminator.
    if (cli::Succeeded(rc) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
      name.assign(static_cast<std::size_t>(nameLength) + 1, '\0');
      rc = (*calls.describeCol)(statement_, i, reinterpret_cast<SQLCHAR*>(name.data()),
                                static_cast<SQLSMALLINT>(name.size()), &nameLength, &sqlType, &size,
                                &digits, &nullable);
    }
    if (!cli::Succeeded(rc)) {
      SetStatus(rc);
      // Columns appended before the failure stay in the list.
      return;
    }
    // Keeps the reported length within 0 and the size of the buffer, whatever the driver answered.
    name.resize(std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), 0, name.size()));
    // Ends the name at its first null byte, in case the driver counted the terminator or more.
    name.resize(std::strlen(name.c_str()));
    KyrDatabaseType type = connection->MapType(sqlType);
    ColumnFlags flags;
    // An answer of unknown counts as nullable; just a definite no leaves the flag out.
    if (nullable != cli::kNoNulls) flags.Set(ColumnFlag::Nullable);
    if (catalog_ || type == KyrDatabaseType::Other)
      flags.Set({ColumnFlag::Searchable, ColumnFlag::LikeSearchable});
    else
      DescribeColumnUse(i, type, flags);
    const String columnName =
        connection->GetCharacterSet() == TextEncoding::System
            ? String(name)
            : ConvertString(name, connection->GetCharacterSet(), TextEncoding::System);
    // The data source's name stays the driver's.
    ODbRef<KyrColumn> column = connection->CreateColumn(
        columns->UnusedName(columnName), type,
        static_cast<std::uint32_t>(std::min<SQLULEN>(size, UINT32_MAX)),
        static_cast<std::uint16_t>(std::max<SQLSMALLINT>(digits, 0)), flags);
    // The column's own name may have been changed to be unique in the list; this one keeps the
    // text as the driver gave it. Two result columns called ID thus differ in name but share the
    // real name.
    column->realName = columnName;
    // Taken before the append, so the position equals the index that the column is about to get.
    column->position = columns->Count();
    columns->Append(column);
  }
}

// Refines type and flags from the column attributes. A refused attribute does not touch the
// status, so a driver that lacks one can still have its result described.
void KyrODBCCursor::DescribeColumnUse(SQLUSMALLINT number, KyrDatabaseType& type,
                                      ColumnFlags& flags) {
  const KyrODBCCalls& calls = Odbc()->Calls();
  // Each answer counts only where the driver gives one.
  const auto attribute = [&](SQLUSMALLINT field) -> std::optional<SQLLEN> {
    SQLLEN answer = 0;
    if (!cli::Succeeded(
            (*calls.colAttribute)(statement_, number, field, nullptr, 0, nullptr, &answer)))
      return std::nullopt;
    return answer;
  };
  // A driver that answers unknown gives a nonzero value, so the column counts as writable.
  if (attribute(kUpdatableAttribute).value_or(0) != 0) flags.Set(ColumnFlag::Writable);
  if (attribute(kMoneyAttribute).value_or(0) != 0) type = KyrDatabaseType::Currency;
  if (attribute(kAutoIncrementAttribute).value_or(0) != 0) {
    flags.Set(ColumnFlag::AutoIncrement);
    // Comes after the test for updatable, so an auto-increment column ends as not writable even if
    // the driver called it updatable.
    flags.Clear(ColumnFlag::Writable);
  }
  // Without an answer the column gets neither search flag.
  switch (attribute(kSearchableAttribute).value_or(kPredicateNone)) {
    case kPredicateLike:
      flags.Set(ColumnFlag::LikeSearchable);
      break;
    case kPredicateBasic:
      flags.Set(ColumnFlag::Searchable);
      break;
    case kPredicateSearchable:
      flags.Set({ColumnFlag::Searchable, ColumnFlag::LikeSearchable});
      break;
    default:
      break;
  }
}

void KyrODBCCursor::DescribeParameter() {
  // The engine names the parameters of a statement it translated, and describes them from the
  // columns they meet; where the driver describes parameters, its types stand.
  const bool named = GetParseTree() && !GetParameterNodes().empty();
  // Runs first, so that the entries it makes exist when the loop below looks for them.
  if (named) KyrCursor::DescribeParameter();
  KyrODBCConnection* connection = Odbc();
  KyrColumns* parameters = GetParameterColumns();
  if (!connection || !statement_ || !parameters) return;
  const bool describes = !AsksForCatalogFunctions() ||
                         connection->IsODBCFunctionAvailable(cli::Function::DescribeParam);
  // The engine's own descriptions are then all there is, and they stay as they are.
  if (named && !describes) return;
  const KyrODBCCalls& calls = connection->Calls();
  SQLSMALLINT count = 0;
  // A failure to count is not reported in the status; the parameters stay as described so far.
  if (!cli::Succeeded((*calls.numParams)(statement_, &count))) return;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++i) {
    // These values stand where the driver describes nothing: a text of 255 characters that may be
    // null.
    SQLSMALLINT sqlType = static_cast<SQLSMALLINT>(SqlType::VarChar);
    SQLULEN size = 255;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = cli::kNullable;
    const bool described = describes && cli::Succeeded((*calls.describeParam)(
                                            statement_, i, &sqlType, &size, &digits, &nullable));
    // An undescribed parameter is mapped from type 0. Whatever ends as Other becomes text, because
    // Other would make PlaceValue treat the value as bytes.
    KyrDatabaseType type = connection->MapType(described ? sqlType : SQLSMALLINT{0});
    if (type == KyrDatabaseType::Other) type = KyrDatabaseType::VarChar;
    const auto length = static_cast<std::uint32_t>(std::min<SQLULEN>(size, UINT32_MAX));
    const auto scale = static_cast<std::uint16_t>(std::max<SQLSMALLINT>(digits, 0));
    // An entry that is there already keeps its name and takes just the driver's type, length and
    // scale. Further parameters are appended as p1, p2 and so on, after their number.
    if (i < parameters->Count()) {
      if (!described) continue;
      KyrColumn& column = *parameters->at(i);
      column.type = type;
      column.length = length;
      column.scale = scale;
      continue;
    }
    ODbRef<KyrColumn> column = connection->CreateColumn("p" + std::to_string(i), type, length,
                                                        scale, ColumnFlag::InputParameter);
    column->position = parameters->Count();
    parameters->Append(column);
  }
}

// Preparing and executing.

bool KyrODBCCursor::PrepareImpl() {
  // Translates, prepares and then describes, in this order: the driver can tell parameters and
  // result columns only of a statement that it has prepared.
  KyrODBCConnection* connection = Odbc();
  if (!connection || !statement_) {
    if (Status().IsSuccess()) Status().SetConnectionLost();
    return false;
  }
  const std::int16_t outerJoins = meta::Int16(connection->GetMetaData(), MetaInfo::OuterJoins);
  // Either of the two low bits is enough: 1, 2 and 3 give true, 4 gives false.
  Translate((outerJoins & 0x03) != 0);
  if (!Status().IsSuccess() || !PrepareNative()) return false;
  // A cursor without a name gets one made from its address, which no other living cursor of the
  // process shares.
  if (GetCursorName().empty())
    SetCursorName("C" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  if (GetParameterColumns() && GetParameterColumns()->Count() < 2) DescribeParameter();
  DescribeResult();
  return Status().IsSuccess();
}

// Sends the statement to the driver for preparing. OpenImpl calls it again after replacing the
// handle, so it closes any result and chooses the cursor kind itself.
bool KyrODBCCursor::PrepareNative() {
  const KyrODBCCalls& calls = Odbc()->Calls();
  (*calls.freeStmt)(statement_, cli::kClose);
  // Has to precede the prepare call, after which the kind can no longer change.
  ChooseCursorKind();
  std::string text = Encoded(GetStatement());
  SQLRETURN rc;
  {
    // The block ends the core call before SetStatus reads the diagnostics.
    const KyrCancelableCoreCall call(*this);
    rc = (*calls.prepare)(statement_, reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLINTEGER>(text.size()));
  }
  SetStatus(rc, GetStatement());
  return Status().IsSuccess();
}

// Passes a limit on only when it differs from the last one that the driver took. A refused limit
// is not recorded, so the next opening tries it again. A negative limit is sent as 0, which means
// no limit in ODBC.
void KyrODBCCursor::ApplyLimits() {
  const KyrODBCConnection* connection = Odbc();
  if (GetMaxFieldLength() != appliedMaxLength_ &&
      cli::Succeeded(connection->SetStatementAttribute(
          statement_, cli::StatementAttribute::MaxLength,
          static_cast<SQLULEN>(std::max(GetMaxFieldLength(), 0)))))
    appliedMaxLength_ = GetMaxFieldLength();
  if (GetMaxRows() != appliedMaxRows_ && cli::Succeeded(connection->SetStatementAttribute(
                                             statement_, cli::StatementAttribute::MaxRows,
                                             static_cast<SQLULEN>(std::max(GetMaxRows(), 0)))))
    appliedMaxRows_ = GetMaxRows();
}

bool KyrODBCCursor::OpenImpl(KyrCursorType type, std::uint16_t options) {
  KyrODBCConnection* connection = Odbc();
  if (!connection || !statement_) {
    if (Status().IsSuccess()) Status().SetConnectionLost();
    return false;
  }
  const KyrODBCCalls& calls = connection->Calls();
  // An earlier catalog result on this cursor must not keep the new one from having its attributes
  // asked for and its columns bound.
  catalog_ = false;
  // A prepared statement was translated in PrepareImpl.
  if (!IsPrepared()) {
    const std::int16_t outerJoins = meta::Int16(connection->GetMetaData(), MetaInfo::OuterJoins);
    Translate((outerJoins & 0x03) != 0);
    if (!Status().IsSuccess()) return false;
  }
  // A prepared statement whose cursor kind the new options change is prepared afresh on a
  // statement handle of its own: the kind cannot change once a statement is prepared.
  if (IsPrepared() && (type != kKeep || options != kKeep) && KindChanged()) {
    (*calls.freeStmt)(statement_, cli::kClose);
    ReplaceStatement();
    if (!statement_ || !PrepareNative()) return false;
  }
  (*calls.freeStmt)(statement_, cli::kClose);
  (*calls.freeStmt)(statement_, cli::kResetParams);
  // The result and the old parameter bindings are gone at this point, and the limits are set
  // before the statement runs.
  ApplyLimits();
  // A prepared statement got its kind in PrepareNative.
  if (!IsPrepared()) ChooseCursorKind();
  // BindParameters discards the old buffers, which is why their bindings were reset above. A
  // statement that is not prepared runs without parameters.
  if (IsPrepared() && !BindParameters()) return false;
  // Makes the first move decide afresh which columns of the new result are bound.
  bindingSettled_ = false;
  if (!Execute()) return false;
  ResultReady();
  KyrColumns* columns = GetResultColumns();
  if (columns && columns->Count() < 2) DescribeResult();
  // Still no column after describing means that the statement gave no result set, so the number of
  // changed rows is read instead.
  if (Status().IsSuccess() && columns && columns->Count() < 2) ReadRowCount();
  return Status().IsSuccess();
}

void KyrODBCCursor::ReadRowCount() {
  const KyrODBCConnection* connection = Odbc();
  // A client whose catalog functions are called unasked has SQLRowCount as well. One that
  // cannot say whether it has it leaves the count unknown, which is an error as below.
  if (AsksForCatalogFunctions()) {
    // A failed question leaves its error in the status, while a plain no leaves the count unknown
    // without one.
    bool available = false;
    if (!connection->AskODBCFunction(cli::Function::RowCount, available, Status()) || !available)
      return;
  }
  // A driver that answers without a count leaves -1, which is no count. A count that could
  // not be read is an error: taken for none, a change would seem to have met no row.
  SQLLEN rows = -1;
  const SQLRETURN rc = (*connection->Calls().rowCount)(statement_, &rows);
  if (!cli::Succeeded(rc)) {
    SetStatus(rc);
    return;
  }
  // A count beyond 32 bits is held at 4294967295; a plain cast would keep its low bits and could
  // report a small number.
  if (rows >= 0) SetRowCount(static_cast<std::uint32_t>(std::min<SQLLEN>(rows, UINT32_MAX)));
}

// Runs the statement in a section that can be cancelled; each way out passes EndCancelable once.
// The statement text is kept in a local variable until the driver has returned.
bool KyrODBCCursor::Execute() {
  const KyrODBCCalls& calls = Odbc()->Calls();
  std::string text = Encoded(GetStatement());
  SQLRETURN rc;
  BeginCancelable();
  {
    // The core call is entered only where a cancel has to wait for it, and it then lasts through
    // the sending of long parameters too.
    std::optional<KyrCancelableCoreCall> call;
    if (CancelWaitsForCall()) call.emplace(*this);
    // Tells CancelExecution that the driver is at work; outside this span a cancel makes no driver
    // call.
    executing_ = true;
    rc = IsPrepared() ? (*calls.execute)(statement_)
                      : (*calls.execDirect)(statement_, reinterpret_cast<SQLCHAR*>(text.data()),
                                            static_cast<SQLINTEGER>(text.size()));
    {
      // A cancel that saw the execution running has returned before the next call begins.
      const qev::OGuard guard(CancelGuard());
      executing_ = false;
    }
    // The driver asks for the parameters that were bound to be sent during execution. When sending
    // succeeds, rc holds the final result of the execution.
    if (rc == cli::kNeedData && !SendAtExecution(rc)) {
      EndCancelable();
      return false;
    }
  }
  // A true answer ends the call here, before the return code is turned into a status.
  if (EndCancelable()) return false;
  // A change that met no row is no failure here: it changed 0 rows.
  if (rc == cli::kNoData && !ReportsUntouchedRows()) {
    Status().Set(KyrStatusCode::Success);
    return true;
  }
  SetStatus(rc, GetStatement());
  return Status().IsSuccess();
}

// Sends the long parameters that the driver asks for, one after the other. The driver hands back
// the pointer given at binding, which is the address of the Parameter. On success rc holds the
// code of the last SQLParamData call, which is the result of the execution itself.
bool KyrODBCCursor::SendAtExecution(SQLRETURN& rc) {
  const KyrODBCCalls& calls = Odbc()->Calls();
  SQLPOINTER token = nullptr;
  rc = (*calls.paramData)(statement_, &token);
  while (rc == cli::kNeedData) {
    // Compares addresses without following the token, so a pointer that belongs to no parameter is
    // merely not found.
    const auto found = std::find_if(parameters_.begin(), parameters_.end(),
                                    [&](const Parameter& p) { return &p == token; });
    if (found == parameters_.end()) {
      (*calls.cancel)(statement_);
      Status().Set(KyrStatusCode::Error, sqlstate::kInvalidParameterNumber,
                   KyrResId(KyrMessage::UnexpectedDataRequest), 0, {});
      return false;
    }
    // Hands the value over in as many SQLPutData calls as it needs, straight from the parameter's
    // own bytes.
    const SQLRETURN sent = cli::SendWhole<SQLLEN>(
        [&](void* data, SQLLEN length) { return (*calls.putData)(statement_, data, length); },
        found->bytes.data(), found->bytes.size());
    if (!cli::Succeeded(sent)) {
      // The statement still waits for data: it is cancelled once the failure is recorded.
      rc = sent;
      SetStatus(rc);
      (*calls.cancel)(statement_);
      return false;
    }
    // Ends the current parameter and either names the next one or finishes the execution.
    rc = (*calls.paramData)(statement_, &token);
  }
  return true;
}

// Binds parameters from 1 on, so entry 0 of the list stays unused. The list must not grow or
// shrink until the statement has run, since the driver holds addresses of its elements.
bool KyrODBCCursor::BindParameters() {
  const KyrColumns* columns = GetParameterColumns();
  const ODbRow* row = GetParameterRow();
  parameters_.clear();
  if (!columns || columns->Count() < 2) return true;
  // The buffers are bound by address: the list is sized once, before the first binding.
  parameters_.resize(columns->Count());
  for (std::uint16_t i = 1; i < columns->Count(); ++i) {
    // A missing row, or one shorter than the list, gives an empty value, which is bound as null.
    const XaqAny value = row && i < row->size() ? row->getValue(i) : XaqAny();
    if (!BindParameter(i, *columns->at(i), value, parameters_[i])) return false;
  }
  return true;
}

// Converts a value into the parameter's own storage and tells in the placement how to bind it.
// BindParameter and BindColumnValue share it. A value that cannot be converted gives an error
// naming the column and the result false.
bool KyrODBCCursor::PlaceValue(const KyrColumn& column, const XaqAny& value, Parameter& parameter,
                               Placement& placement) {
  const KyrODBCConnection& connection = *Odbc();
  placement = Placement{};
  placement.declared = StandardType(column.type);
  // An unknown length of 0 is raised to 1, so the declared size is not 0.
  placement.columnSize = std::max<SQLULEN>(column.length, 1);
  placement.digits = static_cast<SQLSMALLINT>(column.scale);
  const bool given = value.hasValue();
  const ODbVariant variant(value);
  const auto refuse = [&] {
    String message = KyrResId(KyrMessage::ParameterNotSet);
    SearchAndReplace(message, "$name$", column.name);
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
    return false;
  };
  // A value of a fixed size lies in its own field of the parameter.
  const auto place = [&](CType cType, auto& field) {
    // The size comes from the field, so C type and field have to be passed as a matching pair. The
    // address is that of the caller's Parameter, which must stay where it is.
    placement.cType = cType;
    placement.data = &field;
    placement.size = sizeof field;
  };
  try {
    switch (column.type) {
      case KyrDatabaseType::Bit:
      case KyrDatabaseType::TinyInt:
      case KyrDatabaseType::SmallInt:
      case KyrDatabaseType::Integer:
      case KyrDatabaseType::BigInt:
        // Integers of every width travel as 64 bits, and the driver converts them to the declared
        // type. Without a value the field is left alone, as the indicator alone says null.
        if (given) parameter.integer = variant.toINT64();
        place(CType::SBigInt, parameter.integer);
        break;
      case KyrDatabaseType::Real:
      case KyrDatabaseType::Double:
      case KyrDatabaseType::Numeric:
      case KyrDatabaseType::Decimal:
      case KyrDatabaseType::Currency:
        if (given) parameter.real = variant.toDouble();
        place(CType::Double, parameter.real);
        // A number as precise as the double, whatever the column says.
        if (column.type != KyrDatabaseType::Real && column.type != KyrDatabaseType::Double)
          placement.declared = SqlType::Double;
        break;
      case KyrDatabaseType::Date:
        if (given) parameter.date = cli::ToDateStruct(variant.toDate());
        place(DateCType(column.type), parameter.date);
        break;
      case KyrDatabaseType::Time:
        if (given) parameter.time = cli::ToTimeStruct(variant.toTime());
        place(DateCType(column.type), parameter.time);
        break;
      case KyrDatabaseType::Timestamp:
        if (given) parameter.stamp = cli::ToTimestampStruct(variant.toDateTime());
        place(DateCType(column.type), parameter.stamp);
        // Two digits are hundredths of a second; BindParameter adds the matching column size of
        // 22.
        placement.digits = 2;
        break;
      default:
        if (IsBinary(column.type)) {
          placement.cType = CType::Binary;
          // Bytes are sent as they are, and only bytes: anything else would send its memory.
          if (given && KindOf(value) != ValueKind::Bytes && !ConvertsParametersToBytes())
            return refuse();
          if (given) {
            const ByteSequence bytes = variant.toBytes();
            parameter.bytes.assign(reinterpret_cast<const char*>(bytes.getConstArray()),
                                   bytes.getLen());
          }
        } else if (connection.HasWideTypes()) {
          placement.cType = CType::WChar;
          if (given) {
            const wum::OUString text = variant.toString();
            // The size is in bytes but the column size in UTF-16 units: a text of three letters
            // gives 6 and 3.
            parameter.bytes.assign(reinterpret_cast<const char*>(text.data()),
                                   text.size() * sizeof(char16_t));
            placement.columnSize = std::max<SQLULEN>(text.size(), 1);
          }
        } else if (given) {
          // Here the column size counts the bytes of the encoded text, which can be more than its
          // characters.
          parameter.bytes = OUStringToString(variant.toString(), connection.GetCharacterSet());
          placement.columnSize = std::max<SQLULEN>(parameter.bytes.size(), 1);
        }
        // Taken after the text or bytes are stored, since storing them may move the buffer.
        placement.data = parameter.bytes.data();
        placement.size = static_cast<SQLLEN>(parameter.bytes.size());
        break;
    }
  } catch (...) {
    // The conversions report an unsuitable value by throwing; it ends as the same error as a
    // refused one.
    return refuse();
  }
  parameter.indicator = given ? placement.size : SQLLEN{cli::kNullData};
  return true;
}

// Binds one input parameter. A short value is bound in place, a long one just by a token for
// SendAtExecution, and null by its indicator. The driver reads the value and the indicator during
// execution, so the Parameter must live until then.
bool KyrODBCCursor::BindParameter(std::uint16_t number, const KyrColumn& column,
                                  const XaqAny& value, Parameter& parameter) {
  KyrODBCConnection* connection = Odbc();
  Placement placement;
  if (!PlaceValue(column, value, parameter, placement)) return false;
  SqlType declared = placement.declared;
  SQLULEN columnSize = placement.columnSize;
  SQLSMALLINT digits = placement.digits;
  SQLPOINTER data = placement.data;
  SQLLEN size = placement.size;
  // The indicator already says null from PlaceValue, so the driver needs no data.
  if (!value.hasValue()) {
    data = nullptr;
    size = 0;
  } else if (IsLong(column.type) || parameter.bytes.size() > cli::kPieceSize) {
    // Long types, and any other value above the piece size, are sent during execution. The column
    // size then follows the real number of bytes and not the column's length.
    parameter.atExecution = true;
    columnSize = std::max<SQLULEN>(parameter.bytes.size(), 1);
    if (!IsLong(column.type))
      declared = IsBinary(column.type) ? SqlType::LongVarBinary : SqlType::LongVarChar;
    // Some drivers want the length announced: ODBC codes it as its offset of -100 less the length,
    // so 5000 bytes give -5100. Otherwise a plain mark says that data will follow.
    parameter.indicator = connection->NeedsLongDataLength() ? cli::kLengthOffset - size
                                                            : SQLLEN{cli::kDataAtExecution};
    // This is no data but the token that SQLParamData returns, by which SendAtExecution finds the
    // parameter.
    data = &parameter;
    size = 0;
  }
  if (declared == SqlType::Date || declared == SqlType::TypeDate || declared == SqlType::Time ||
      declared == SqlType::TypeTime)
    digits = 0;
  // Drivers with the older date types get the ODBC 2 codes. The size tests below accept both
  // generations, so they work after this change.
  if (!connection->IsOdbc3CallSet() || connection->HasOdbc2DateTypes()) {
    if (declared == SqlType::TypeDate) declared = SqlType::Date;
    if (declared == SqlType::TypeTime) declared = SqlType::Time;
    if (declared == SqlType::TypeTimestamp) declared = SqlType::Timestamp;
  }
  // The sizes are the lengths of the written forms: yyyy-mm-dd takes 10 characters, hh:mm:ss takes
  // 8, and both with a space between and two decimals after a point take 10 + 1 + 8 + 1 + 2 = 22.
  if (declared == SqlType::Date || declared == SqlType::TypeDate) columnSize = 10;
  if (declared == SqlType::Time || declared == SqlType::TypeTime) columnSize = 8;
  if (declared == SqlType::Timestamp || declared == SqlType::TypeTimestamp) columnSize = 22;
  SetStatus((*connection->Calls().bindParameter)(
      statement_, number, cli::kParamInput, static_cast<SQLSMALLINT>(placement.cType),
      DeclaredType(declared), columnSize, digits, data, size, &parameter.indicator));
  return Status().IsSuccess();
}

// Binds a value's storage to a result column in place of a parameter marker. The driver keeps the
// addresses of value and indicator, so the Parameter must outlive the binding.
bool KyrODBCCursor::BindColumnValue(std::uint16_t number, const KyrColumn& column,
                                    const XaqAny& value, Parameter& parameter) {
  Placement placement;
  if (!PlaceValue(column, value, parameter, placement)) return false;
  SetStatus((*Odbc()->Calls().bindCol)(
      statement_, number, static_cast<SQLSMALLINT>(placement.cType), placement.data,
      value.hasValue() ? placement.size : 0, &parameter.indicator));
  return Status().IsSuccess();
}

bool KyrODBCCursor::CloseImpl() {
  // The columns are unbound first, while the statement that knows their buffers still exists.
  const bool unbound = UnbindResultColumns();
  bindingSettled_ = false;
  if (KyrODBCConnection* connection = Odbc(); connection && statement_) {
    const KyrODBCCalls& calls = connection->Calls();
    // A statement that cannot be reset, or that would fetch blocks of rows where the next
    // result reads one row at a time, would meet the next one with its old state: it is
    // replaced by a new one.
    if (!unbound || (*calls.freeStmt)(statement_, cli::kClose) != cli::kSuccess ||
        (*calls.freeStmt)(statement_, cli::kResetParams) != cli::kSuccess)
      ReplaceStatement();
  }
  // The buffers go only after the driver has dropped its parameter bindings or the statement
  // itself has gone.
  parameters_.clear();
  catalog_ = false;
  return Status().IsSuccess();
}

void KyrODBCCursor::ReplaceStatement() {
  KyrODBCConnection* connection = Odbc();
  // The buffers bound to the old statement go with it, and so does its block size.
  boundColumns_.clear();
  rowBuffer_.clear();
  blockSize_ = 1;
  bindingSettled_ = false;
  connection->FreeStatement(std::exchange(statement_, nullptr));
  // A cursor with its own connection stays on it; the others go back to the shared handle.
  SQLHDBC handle = privateConnection_ ? privateConnection_ : connection->ConnectionHandle();
  if (const SQLRETURN rc = connection->AllocStatement(handle, &statement_); !cli::Succeeded(rc)) {
    connection->SetStatus(Status(), rc, KyrODBCHandle::Connection, handle, {});
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    // Without a statement the later calls stop early, and the status tells why the new handle
    // failed.
    statement_ = nullptr;
  }
}

void KyrODBCCursor::CancelExecution() {
  // The statement goes before the parent does: without one, the parent is not asked for.
  if (!statement_) return;
  KyrODBCConnection* connection = Odbc();
  if (!connection) return;
  // Where cancelling goes with the core call, there is nothing to stop unless such a call is
  // running.
  if (CancelWaitsForCall() && !IsCoreCall()) return;
  // Execute clears the mark under the cancel guard, so that a late cancel does not strike the
  // calls that follow the execution.
  if (!executing_) return;
  (*connection->Calls().cancel)(statement_);
}

bool KyrODBCCursor::InsertImpl() {
  // Rows cannot be changed through this implementation; inserting, updating and deleting give the
  // same error.
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrODBCCursor::UpdateImpl() {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrODBCCursor::DeleteImpl() {
  Status().SetDriverNotCapableError();
  return false;
}

// Moving and reading.

bool KyrODBCCursor::MoveImpl(KyrCursorPosition position, std::int32_t, KyrCursorMode& mode) {
  // Set before anything can fail, so each early return leaves the cursor on no row.
  mode = NoRow;
  KyrODBCConnection* connection = Odbc();
  if (!connection || !statement_) {
    Status().SetConnectionLost();
    return false;
  }
  if (position != KyrCursorPosition::Next) {
    Status().SetDriverNotCapableError();
    return false;
  }
  // Settled at the first move, when the result's columns and the row to fill are known.
  if (!bindingSettled_ && !BindResultColumns()) return false;
  if (blockSize_ > 1) return NextInBlock(mode);
  const SQLRETURN rc = (*connection->Calls().fetch)(statement_);
  // The end of the result is no error: the status stays as it is, and the false answer goes with
  // the mode for no row.
  if (rc == cli::kNoData) return false;
  if (!cli::Succeeded(rc)) {
    SetStatus(rc);
    return false;
  }
  if (!ReadRow()) return false;
  mode = OnRow;
  return true;
}

// Translates an engine position into the ODBC fetch direction; a value outside the listed ones is
// taken as the next row.
cli::FetchDirection KyrODBCCursor::Orientation(KyrCursorPosition position) {
  switch (position) {
    case KyrCursorPosition::Next:
      return cli::kFetchNext;
    case KyrCursorPosition::Prior:
      return cli::kFetchPrior;
    case KyrCursorPosition::First:
      return cli::kFetchFirst;
    case KyrCursorPosition::Last:
      return cli::kFetchLast;
    case KyrCursorPosition::Relative:
      return cli::kFetchRelative;
    case KyrCursorPosition::Absolute:
      return cli::kFetchAbsolute;
  }
  return cli::kFetchNext;
}

bool KyrODBCCursor::ReadRow() {
  // Fills the fetch row from the bound buffers and with SQLGetData. The columns are taken in
  // rising order, which a driver may demand for SQLGetData.
  ODbRow& row = *GetFetchRow();
  const KyrColumns& columns = *GetResultColumns();
  // Asked once a row rather than once a text.
  const TextEncoding encoding = NarrowEncoding();
  for (std::uint16_t i = 1; i < row.size() && i < columns.Count(); ++i) {
    // An entry without a value object is not wanted and is skipped; BindResultColumns leaves the
    // same entries unbound.
    if (!row[i]) continue;
    // The list of bound columns is empty when nothing is bound, so the size is tested before the
    // entry is used.
    const bool read = i < boundColumns_.size() && boundColumns_[i].bound
                          ? ReadBound(i, boundColumns_[i], encoding, *columns.at(i), *row[i])
                          : ReadColumn(i, *columns.at(i), *row[i]);
    if (!read) return false;
  }
  Status().SetCode(KyrStatusCode::Success);
  return true;
}

// Reads one unbound column with SQLGetData. Values of a fixed size take one call, while texts and
// bytes are gathered by their own methods in as many calls as they need.
bool KyrODBCCursor::ReadColumn(std::uint16_t number, const KyrColumn& column, ODbVariant& value) {
  if (const std::optional<FixedTransfer> transfer = FixedTransferOf(column.type)) {
    FixedBuffer buffer{};
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        (*Odbc()->Calls().getData)(statement_, number, static_cast<SQLSMALLINT>(transfer->cType),
                                   &buffer, SizeOf(transfer->gives), &indicator);
    if (!cli::Succeeded(rc)) {
      SetStatus(rc);
      return false;
    }
    XaqAny& target = value.getValueToFill();
    // The indicator has to be tested before the buffer is used, because a driver leaves the buffer
    // unfilled for null.
    if (indicator == cli::kNullData) {
      target.clear();
    } else {
      StoreFixed(*transfer, buffer, target);
    }
    return true;
  }
  switch (column.type) {
    case KyrDatabaseType::Char:
    case KyrDatabaseType::VarChar:
    case KyrDatabaseType::LongVarChar:
      // Read into the value itself, which keeps its text's storage from row to row.
      return ReadText(number, column, value.getValueToFill());
    case KyrDatabaseType::Binary:
    case KyrDatabaseType::VarBinary:
    case KyrDatabaseType::LongVarBinary: {
      // ReadBytes leaves this value empty for null, so assigning it also replaces what an earlier
      // row stored.
      XaqAny any;
      if (!ReadBytes(number, any)) return false;
      AssignValue(value, any);
      return true;
    }
    default:
      // A value of a type the engine does not know is not read.
      return true;
  }
}

// Pairs the C type that the driver fills with the engine type that is stored from it. ReadColumn
// and BindResultColumns both use it, so a column is converted alike whether it is bound or not. No
// pair means text, bytes or an unknown type.
std::optional<KyrODBCCursor::FixedTransfer> KyrODBCCursor::FixedTransferOf(
    KyrDatabaseType type) const {
  switch (type) {
    case KyrDatabaseType::Bit:
      return FixedTransfer{CType::Short, KyrDatabaseType::Bit};
    case KyrDatabaseType::TinyInt:
    // ODBC's tiny integers may be signed or unsigned; 16 bits hold both -128 and 255.
    case KyrDatabaseType::SmallInt:
      return FixedTransfer{CType::Short, KyrDatabaseType::SmallInt};
    case KyrDatabaseType::Integer:
      return FixedTransfer{CType::Long, KyrDatabaseType::Integer};
    case KyrDatabaseType::BigInt:
      return FixedTransfer{CType::SBigInt, KyrDatabaseType::BigInt};
    case KyrDatabaseType::Real:
      return FixedTransfer{CType::Float, KyrDatabaseType::Real};
    case KyrDatabaseType::Double:
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
    case KyrDatabaseType::Currency:
      // Exact numbers are read as doubles too, so digits beyond a double's precision, about 15 to
      // 17, are not kept.
      return FixedTransfer{CType::Double, KyrDatabaseType::Double};
    case KyrDatabaseType::Date:
    case KyrDatabaseType::Time:
      // With this setting a date or time column arrives as a timestamp and is stored as a
      // DateTime, though the column keeps its own type.
      if (ReadsCalendarAsStamps())
        return FixedTransfer{DateCType(KyrDatabaseType::Timestamp), KyrDatabaseType::Timestamp};
      return FixedTransfer{DateCType(type), type};
    case KyrDatabaseType::Timestamp:
      return FixedTransfer{DateCType(type), type};
    default:
      return std::nullopt;
  }
}

// Reads the member of the buffer that the transfer's C type filled. A new pair in FixedTransferOf
// needs a case here, or its value would be read as a double.
void KyrODBCCursor::StoreFixed(const FixedTransfer& transfer, const FixedBuffer& buffer,
                               XaqAny& value) {
  switch (transfer.gives) {
    case KyrDatabaseType::Bit:
      value.setBOOL(buffer.int16 != 0);
      break;
    case KyrDatabaseType::SmallInt:
      value.setINT16(buffer.int16);
      break;
    case KyrDatabaseType::Integer:
      value.setINT32(buffer.int32);
      break;
    case KyrDatabaseType::BigInt:
      value.setINT64(buffer.int64);
      break;
    case KyrDatabaseType::Real:
      value.setFloat(buffer.real);
      break;
    // The engine value is a local variable passed by address together with its type description.
    case KyrDatabaseType::Date: {
      const Date engine = cli::ToDate(buffer.date);
      value.set(&engine, Date_getReflection());
      break;
    }
    case KyrDatabaseType::Time: {
      const Time engine = cli::ToTime(buffer.time);
      value.set(&engine, Time_getReflection());
      break;
    }
    case KyrDatabaseType::Timestamp: {
      const DateTime engine = cli::ToDateTime(buffer.stamp);
      value.set(&engine, DateTime_getReflection());
      break;
    }
    default:
      value.setDouble(buffer.real64);
      break;
  }
}

// Reads a whole text of any length with SQLGetData, as wide characters where the connection has
// them. It also serves ReadBound when a bound buffer was too small.
bool KyrODBCCursor::ReadText(std::uint16_t number, const KyrColumn& column, XaqAny& value) {
  KyrODBCConnection* connection = Odbc();
  const KyrODBCCalls& calls = connection->Calls();
  const bool wide = connection->HasWideTypes();
  const CType type = wide ? CType::WChar : CType::Char;
  // A member and not a local variable, so its storage is reused from one text to the next; each
  // text overwrites the one before.
  std::string& bytes = textBytes_;
  // The size after the callback is that of the terminator that the driver adds to the text: two
  // bytes for wide text, one for narrow.
  const cli::ReadOutcome outcome = cli::ReadWhole<SQLLEN>(
      [&](void* buffer, SQLLEN size, SQLLEN* indicator) {
        return (*calls.getData)(statement_, number, static_cast<SQLSMALLINT>(type), buffer, size,
                                indicator);
      },
      wide ? sizeof(char16_t) : 1, bytes);
  if (!cli::Succeeded(outcome.rc)) {
    SetStatus(outcome.rc);
    // A failed read must not pass as a success just because the driver left no error.
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    return false;
  }
  if (outcome.null) {
    value.clear();
    return true;
  }
  StoreText(bytes, wide, NarrowEncoding(), column, value);
  return true;
}

TextEncoding KyrODBCCursor::NarrowEncoding() const {
  const KyrODBCConnection* connection = Odbc();
  return connection ? connection->GetCharacterSet() : TextEncoding::System;
}

// Turns the driver's bytes into the engine's UTF-16 text, writing into the value's own string.
// Bound and unbound texts both end here.
void KyrODBCCursor::StoreText(std::string_view bytes, bool wide, TextEncoding encoding,
                              const KyrColumn& column, XaqAny& value) {
  wum::OUString& text = value.setStringToFill();
  if (wide) {
    // Counts whole units, so an odd last byte is dropped: 7 bytes give 3 units.
    text.resize(bytes.size() / sizeof(char16_t));
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  } else if (!WidenAscii(bytes, encoding, text)) {
    // Reached by text that is not all ASCII and by the other encodings; WidenAscii has left the
    // string unchanged by then.
    StringToOUString(bytes, encoding, text);
  }
  // Columns of a fixed length arrive padded with spaces, which are cut here: "ab" padded to five
  // characters becomes "ab" again, and a text of spaces alone becomes empty. VarChar texts keep
  // their trailing spaces.
  if (column.type == KyrDatabaseType::Char) {
    const std::size_t end = text.find_last_not_of(u' ');
    text.resize(end == wum::OUString::npos ? 0 : end + 1);
  }
}

// Bound result columns.

bool KyrODBCCursor::BindResultColumns() {
  // Set at the start, so that the work is done once per result, also when it ends without any
  // binding.
  bindingSettled_ = true;
  if (!UnbindResultColumns()) {
    // The statement would fetch blocks of rows into buffers that are gone.
    Status().Set(KyrStatusCode::Error);
    return false;
  }
  KyrODBCConnection* connection = Odbc();
  const KyrColumns* columns = GetResultColumns();
  const ODbRow* row = GetFetchRow();
  // Without binding, blockSize_ stays 1 and ReadRow reads every column with SQLGetData.
  if (!BindsResultColumns() || catalog_ || !connection || !statement_ || !columns || !row)
    return true;
  std::uint32_t extensions = 0;
  // A driver that does not answer is taken to have none of the extensions, which rules out bound
  // texts and blocks.
  if (!connection->GetODBCInfo(cli::Info::GetDataExtensions, extensions)) extensions = 0;
  const bool anyColumn = (extensions & cli::kGetDataAnyColumn) != 0;
  // A text longer than its buffer is read again with SQLGetData, which the driver must allow
  // on a bound column and before the last bound one.
  const bool texts = (extensions & (cli::kGetDataAnyColumn | cli::kGetDataBound)) ==
                     (cli::kGetDataAnyColumn | cli::kGetDataBound);
  const bool wide = connection->HasWideTypes();
  const std::size_t terminator = wide ? sizeof(char16_t) : 1;
  const auto count =
      static_cast<std::uint16_t>(std::min<std::size_t>(columns->Count(), row->size()));
  // The entries have the same numbers as the columns, and all start as unbound.
  boundColumns_.assign(count, BoundColumn{});
  // Lay out one row of the block first: the buffers' addresses are bound.
  std::size_t rowSize = 0;
  // Reserves a slot in the row and returns its offset. Sizes are rounded up to a multiple of 8: a
  // Short takes 8 bytes, and a wide text of 255 characters needs 255 * 4 + 2 = 1022 and takes
  // 1024.
  const auto place = [&rowSize](std::size_t size) {
    const std::size_t at = rowSize;
    rowSize += (size + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
    return at;
  };
  bool everyColumn = true;
  for (std::uint16_t i = 1; i < count; ++i) {
    // ReadRow skips such an entry as well, so it does not count against reading in blocks.
    if (!(*row)[i]) continue;
    const KyrColumn& column = *columns->at(i);
    BoundColumn& bound = boundColumns_[i];
    if (const std::optional<FixedTransfer> transfer = FixedTransferOf(column.type)) {
      bound.transfer = *transfer;
      bound.size = static_cast<std::size_t>(SizeOf(transfer->gives));
    } else if (texts && IsShortText(column)) {
      bound.text = true;
      bound.wide = wide;
      // Leaves room for the longest form of each character and for the terminator that the driver
      // adds.
      bound.size = column.length * kMostBytesPerCharacter + terminator;
    } else {
      // One wanted column that is left to SQLGetData, or not read at all, is enough to rule out
      // blocks.
      everyColumn = false;
      // SQLGetData reads only the columns after the last bound one.
      if (FetchesByPieces(column.type) && !anyColumn) break;
      continue;
    }
    bound.value = place(bound.size);
    bound.indicator = place(sizeof(SQLLEN));
    bound.bound = true;
  }
  // Every value of a block's row must be in its buffers: a value read by itself would need
  // the statement stood on its row, row by row. A row's text that a driver cuts is read again so.
  SQLULEN rows = 1;
  // As many rows as fit into 262144 bytes, from 1 to 128. One wide text of 1024 characters takes
  // 4104 bytes and its indicator 8, which gives 262144 / 4112 = 63 rows; a row of 16 bytes would
  // allow 16384 and gets 128.
  if (everyColumn && rowSize > 0 && FetchesBlocks() && (extensions & cli::kGetDataBlock) != 0)
    rows = std::clamp<SQLULEN>(kMostBlockBytes / rowSize, 1, kMostBlockRows);
  rowSize_ = rowSize;
  // The row size is a multiple of 8, so the division is exact. The buffer must not be resized
  // while it is bound, as the driver writes to these addresses.
  rowBuffer_.assign(rows * rowSize / sizeof(std::uint64_t), 0);
  // The addresses bound below have to be those of the block's first row; the driver finds the
  // later rows by the row size.
  blockAt_ = 0;
  const KyrODBCCalls& calls = connection->Calls();
  for (std::uint16_t i = 1; i < count; ++i) {
    BoundColumn& bound = boundColumns_[i];
    if (!bound.bound) continue;
    const CType type =
        bound.text ? (bound.wide ? CType::WChar : CType::Char) : bound.transfer.cType;
    const SQLRETURN rc = (*calls.bindCol)(statement_, i, static_cast<SQLSMALLINT>(type),
                                          RowSlot(bound.value), static_cast<SQLLEN>(bound.size),
                                          reinterpret_cast<SQLLEN*>(RowSlot(bound.indicator)));
    // A refused binding is no failure of the move: the columns bound so far are released, and the
    // result is read without buffers.
    if (!cli::Succeeded(rc)) {
      // Every value is then read by itself.
      UnbindResultColumns();
      return true;
    }
  }
  // Comes last, when the bindings that every row of a block shares are in place.
  if (rows > 1) StartBlocks(rows);
  return true;
}

bool KyrODBCCursor::UnbindResultColumns() {
  // Remembered before the buffers go, because the block size on the statement still has to be
  // reset.
  const bool blocks = blockSize_ > 1;
  // The driver drops its addresses before the buffers behind them are cleared.
  if (!boundColumns_.empty() && statement_ && Odbc())
    (*Odbc()->Calls().freeStmt)(statement_, cli::kUnbind);
  boundColumns_.clear();
  rowBuffer_.clear();
  blockRows_ = 0;
  blockAt_ = 0;
  // False means that the statement would still fetch several rows at once; CloseImpl then replaces
  // it.
  return !blocks || EndBlocks();
}

// Switches the statement to fetching several rows in one call. False comes back only when the
// driver neither took the settings nor went back to single rows.
bool KyrODBCCursor::StartBlocks(SQLULEN rows) {
  KyrODBCConnection* connection = Odbc();
  rowStatuses_.assign(rows, cli::kRowNoRow);
  const auto set = [&](cli::StatementAttribute attribute, SQLULEN value) {
    return connection->SetStatementAttribute(statement_, attribute, value) == cli::kSuccess;
  };
  // The settings stop at the first refusal. The number of rows comes last, so the driver does not
  // get a size above one before it knows the row size and where to put row statuses and count.
  const bool taken =
      set(cli::StatementAttribute::RowBindType, rowSize_) &&
      set(cli::StatementAttribute::RowStatusPointer,
          reinterpret_cast<SQLULEN>(rowStatuses_.data())) &&
      set(cli::StatementAttribute::RowsFetchedPointer, reinterpret_cast<SQLULEN>(&blockRows_)) &&
      set(cli::StatementAttribute::RowArraySize, rows);
  // Set before the outcome is tested; where the settings were refused, EndBlocks sets it back to
  // 1.
  blockSize_ = rows;
  if (taken) return true;
  // One row a fetch reads the same rows, from the first row of the buffers.
  if (EndBlocks()) return false;
  Status().Set(KyrStatusCode::Error);
  return false;
}

bool KyrODBCCursor::EndBlocks() {
  KyrODBCConnection* connection = Odbc();
  blockSize_ = 1;
  // Without a statement there is no setting left to undo.
  if (!connection || !statement_) return true;
  const auto set = [&](cli::StatementAttribute attribute, SQLULEN value) {
    return connection->SetStatementAttribute(statement_, attribute, value) == cli::kSuccess;
  };
  // The number of rows goes first and alone decides the result: with one row a fetch, the other
  // settings matter no more.
  const bool single = set(cli::StatementAttribute::RowArraySize, 1);
  set(cli::StatementAttribute::RowsFetchedPointer, 0);
  set(cli::StatementAttribute::RowStatusPointer, 0);
  set(cli::StatementAttribute::RowBindType, 0);
  return single;
}

bool KyrODBCCursor::NextInBlock(KyrCursorMode& mode) {
  for (;;) {
    // Moves within the block while rows are left. With three rows fetched, the calls give rows 0,
    // 1 and 2, and the fourth call fetches the next block.
    if (blockAt_ + 1 < blockRows_) {
      ++blockAt_;
      // The statement itself still stands elsewhere in the block; PositionOnRow moves it if a text
      // has to be read again.
      onBlockRow_ = false;
    } else if (!FetchBlock()) {
      return false;
    }
    const SQLUSMALLINT status = rowStatuses_[blockAt_];
    if (status == cli::kRowError) {
      // One failure is kept for the whole block, so each failed row in it reports the same error.
      // The good rows before it have been delivered by then.
      Status().Set(blockFailure_.GetCode(), blockFailure_.GetSQLState(), blockFailure_.GetMessage(),
                   blockFailure_.GetNativeError(), blockFailure_.GetContext());
      return false;
    }
    // A row that the driver did not fill is passed; the next one, or the next block, follows.
    if (status == cli::kRowNoRow) {
      // With the count set to the current index, the test at the top of the loop fails and a new
      // block is fetched.
      blockRows_ = blockAt_;
      continue;
    }
    if (!ReadRow()) return false;
    mode = OnRow;
    return true;
  }
}

bool KyrODBCCursor::FetchBlock() {
  blockAt_ = 0;
  blockRows_ = 0;
  onBlockRow_ = true;
  // A row that the driver does not report on then reads as missing and does not keep its status
  // from the block before.
  std::fill(rowStatuses_.begin(), rowStatuses_.end(), cli::kRowNoRow);
  const SQLRETURN rc = (*Odbc()->Calls().fetch)(statement_);
  if (rc == cli::kNoData) return false;
  // The count is written by the driver; holding it to the block size keeps the indexes into the
  // row statuses in range.
  blockRows_ = std::min(blockRows_, blockSize_);
  const auto failed = [this](SQLULEN row) { return rowStatuses_[row] == cli::kRowError; };
  if (!cli::Succeeded(rc)) {
    // The whole block failed: what its buffers hold is not to be used.
    SetStatus(rc);
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    blockRows_ = 0;
    return false;
  }
  // The diagnostics are read before any other call on the statement replaces them.
  bool anyFailed = false;
  for (SQLULEN row = 0; row < blockRows_ && !anyFailed; ++row) anyFailed = failed(row);
  if (anyFailed) {
    Odbc()->SetStatus(blockFailure_, cli::kError, KyrODBCHandle::Statement, statement_, {});
  }
  // A fetch that succeeds without any row would send NextInBlock to a row that is not there, so it
  // counts as an error.
  if (blockRows_ == 0) {
    Status().Set(KyrStatusCode::Error);
    return false;
  }
  return true;
}

// Makes the statement stand on the current row of the block, as SQLGetData reads from the row
// where the statement stands. A fetch leaves it on the first row, which needs no move.
bool KyrODBCCursor::PositionOnRow() {
  if (onBlockRow_) return true;
  // ODBC counts the rows of a block from 1: index 4 is row 5.
  const SQLRETURN rc = PositionInBlock(blockAt_ + 1);
  if (!cli::Succeeded(rc)) {
    SetStatus(rc);
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    return false;
  }
  // A second cut text in the same row then needs no further positioning.
  onBlockRow_ = true;
  return true;
}

// No positioning is done here; the failure code makes PositionOnRow report an error.
SQLRETURN KyrODBCCursor::PositionInBlock(SQLULEN) { return cli::kError; }

// Takes one value from the buffers of the current row, with the same conversions that unbound
// columns go through.
bool KyrODBCCursor::ReadBound(std::uint16_t number, const BoundColumn& bound, TextEncoding encoding,
                              const KyrColumn& column, ODbVariant& value) {
  XaqAny& target = value.getValueToFill();
  SQLLEN indicator = 0;
  std::memcpy(&indicator, RowSlot(bound.indicator), sizeof indicator);
  if (indicator == cli::kNullData) {
    target.clear();
    return true;
  }
  const unsigned char* slot = RowSlot(bound.value);
  if (!bound.text) {
    FixedBuffer fixed{};
    // Copies just the bytes of this C type, which fill the start of the buffer where StoreFixed
    // looks for them.
    std::memcpy(&fixed, slot, bound.size);
    StoreFixed(bound.transfer, fixed, target);
    return true;
  }
  // The space without the terminator. A wide text column of 10 characters has 42 bytes, so 40 are
  // usable: an indicator of 40 fits, while 50 or a negative one, where the driver knows no total,
  // leads to a new read.
  const std::size_t room = bound.size - (bound.wide ? sizeof(char16_t) : 1);
  // The driver cut a value longer than its column's size said: it is read whole by itself.
  if (indicator < 0 || static_cast<std::size_t>(indicator) > room)
    return (blockSize_ == 1 || PositionOnRow()) && ReadText(number, column, target);
  StoreText(
      std::string_view(reinterpret_cast<const char*>(slot), static_cast<std::size_t>(indicator)),
      bound.wide, encoding, column, target);
  return true;
}

// Reads a whole binary value with SQLGetData. A null leaves the given value untouched, so the
// caller passes an empty one.
bool KyrODBCCursor::ReadBytes(std::uint16_t number, XaqAny& value) {
  const KyrODBCCalls& calls = Odbc()->Calls();
  std::string bytes;
  const cli::ReadOutcome outcome = cli::ReadWhole<SQLLEN>(
      [&](void* buffer, SQLLEN size, SQLLEN* indicator) {
        return (*calls.getData)(statement_, number, static_cast<SQLSMALLINT>(CType::Binary), buffer,
                                size, indicator);
      },
      0, bytes);
  if (!cli::Succeeded(outcome.rc)) {
    SetStatus(outcome.rc);
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    return false;
  }
  if (outcome.null) return true;
  // The sequence is built from the gathered bytes with their count, so null bytes inside the value
  // are kept.
  const ByteSequence sequence(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()));
  value.set(&sequence, ByteSequence_getReflection());
  return true;
}

}  // namespace kyr
