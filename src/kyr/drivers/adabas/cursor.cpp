/*
 * Refines the generic ODBC cursor with what the Adabas D client, the parsed statement and the
 * server's catalog say about a result. DescribeResult lets the base class build the columns, then
 * corrects nullability, source table, access flags and type, running a second cursor over the
 * catalog for binary columns. ApplyLimits sends changed length and row limits to the client and
 * takes back the values it really applies. The two statistics queries run on this cursor's own
 * statement, between BeginCatalog and FinishCatalog.
 */
#include "kyr/drivers/adabas/cursor.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/drivers/adabas/connection.h"
#include "kyr/drivers/adabas/entry_points.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"
#include "kyr/engine/tools.h"

namespace kyr {
namespace {

// Enough for a query that merely checks whether a first row exists.
constexpr CursorOptions kCatalogCursor{CursorOption::ReadOnly, CursorOption::ForwardOnly};
// The fields of SQLColAttribute that describe a result column.
constexpr SQLUSMALLINT kMoney = 9;  ///< fixed precision and scale
constexpr SQLUSMALLINT kUpdatable = 10;
constexpr SQLUSMALLINT kAutoUniqueValue = 11;
constexpr SQLUSMALLINT kSearchable = 13;
/// The table a result column comes from.
constexpr SQLUSMALLINT kBaseTableName = 23;
// The answers of the searchable field.
constexpr std::int64_t kSearchableWithLike = 1;
constexpr std::int64_t kSearchableExceptLike = 2;
constexpr std::int64_t kSearchableAlways = 3;
/// The room for the name of a result column's table.
constexpr std::size_t kTableNameSize = 256;
constexpr const char* kStampDefault = "DEFAULT STAMP";

}  // namespace

KyrAdaCursor::KyrAdaCursor(KyrAdaConnection* connection, KyrCursorType type, std::uint16_t options)
    : KyrODBCCursor(connection, type, options) {}

bool KyrAdaCursor::IsCapable(KyrCursorCapability capability) const {
  return IsMoveCapability(capability);
}

void KyrAdaCursor::DescribeResult() {
  KyrColumns* columns = GetResultColumns();
  // Position 0 is no result column, so a count above 1 means that the result is already described.
  // A result of three columns has a count of 4 and uses positions 1 to 3.
  if (!columns || columns->Count() > 1) return;
  KyrODBCCursor::DescribeResult();
  if (!Odbc() || !Status().IsSuccess()) return;
  // The statement's own columns and its one table, as the parse tree names them.
  KyrConnection* connection = GetConnection();
  // Declared outside the block because the column list taken from it below is used until the end
  // of the loop.
  std::unique_ptr<KyrSqlParseTreeIterator> statement;
  const KyrTable* onlyTable = nullptr;
  if (connection && GetParseTree()) {
    statement = std::make_unique<KyrSqlParseTreeIterator>(connection, GetParseTree());
    statement->TraverseAll();
    const KyrTableRangeMap& ranges = statement->GetTableRanges();
    // With two or more tables the pointer stays null, which switches off the NULL rule in the
    // loop.
    if (ranges.Count() == 1) onlyTable = ranges.GetTable(0);
  }
  const KyrColumns* named = statement ? statement->GetSelectColumns() : nullptr;
  for (std::uint16_t i = 1; i < columns->Count(); ++i) {
    KyrColumn& column = *columns->at(i);
    // Matched by name, so it is null when there is no parse tree or the statement does not name
    // the column; uses of it below must allow for that.
    const KyrColumn* own = named ? named->Find(column.name) : nullptr;
    // A column that its table keeps free of NULLs is so in the result too; not an expression,
    // and not where a join of several tables may leave it empty.
    if (onlyTable && own && !own->origin.computed && !own->flags.Has(ColumnFlag::Nullable))
      column.flags.Clear(ColumnFlag::Nullable);
    column.origin.sourceTable = BaseTable(i, own);
    // Comes before the binary test because it can turn the type into Currency.
    if (!catalog_ && column.type != KyrDatabaseType::Other) DescribeAttributes(i, column);
    // Results of catalog calls and columns of other types stop here, which spares them the extra
    // query that IsAutoIncrement runs.
    if (catalog_ ||
        (column.type != KyrDatabaseType::Binary && column.type != KyrDatabaseType::VarBinary))
      continue;
    // The catalog is searched by column name, so the real name that the statement gives comes
    // first and the result column's own is the fallback.
    const String source = own && !own->realName.empty() ? own->realName : column.realName;
    if (!IsAutoIncrement(onlyTable ? onlyTable->GetSchema() : String(),
                         onlyTable ? onlyTable->GetName() : String(), source))
      continue;
    column.type = KyrDatabaseType::Char;
    column.flags.Set(ColumnFlag::AutoIncrement);
    // The server fills in the stamp, so the column is not offered for writing, even if the client
    // called it updatable.
    column.flags.Clear(ColumnFlag::Writable);
    column.defaultValue = kStampDefault;
  }
}

// Any answer but plain success yields 0, the same as a true 0, so callers must be able to read 0
// as "no".
std::int64_t KyrAdaCursor::NumericAttribute(std::uint16_t position, std::uint16_t field) const {
  SQLLEN number = 0;
  if ((*Odbc()->Calls().colAttribute)(statement_, position, field, nullptr, 0, nullptr, &number) !=
      cli::kSuccess)
    return 0;
  return number;
}

// A failed call gives an empty name, even when the statement knows the table. The statement's name
// steps in when the call succeeds with a length of 0.
String KyrAdaCursor::BaseTable(std::uint16_t position, const KyrColumn* own) const {
  SQLCHAR table[kTableNameSize] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = (*Odbc()->Calls().colAttribute)(statement_, position, kBaseTableName, table,
                                                       sizeof table, &length, nullptr);
  if (rc != cli::kSuccess) return {};
  if (length != 0) return cli::BufferText(table, sizeof table);
  return own ? own->origin.sourceTable : String();
}

void KyrAdaCursor::DescribeAttributes(std::uint16_t position, KyrColumn& column) const {
  // What the client says of the column replaces what an ODBC source is assumed to allow.
  column.flags.Clear(ColumnFlag::Writable);
  column.flags.Clear(ColumnFlag::Searchable);
  column.flags.Clear(ColumnFlag::LikeSearchable);
  if (NumericAttribute(position, kUpdatable) != 0) column.flags.Set(ColumnFlag::Writable);
  if (NumericAttribute(position, kMoney) != 0) column.type = KyrDatabaseType::Currency;
  // Must follow the updatable test: a column reported both updatable and auto-increment ends
  // without the Writable flag.
  if (NumericAttribute(position, kAutoUniqueValue) != 0) {
    column.flags.Set(ColumnFlag::AutoIncrement);
    column.flags.Clear(ColumnFlag::Writable);
  }
  // The answers act like two bits: 1 allows LIKE, 2 allows the other comparisons and 3 allows
  // both. With 0, or no answer, both flags stay cleared.
  switch (NumericAttribute(position, kSearchable)) {
    case kSearchableWithLike:
      column.flags.Set(ColumnFlag::LikeSearchable);
      break;
    case kSearchableExceptLike:
      column.flags.Set(ColumnFlag::Searchable);
      break;
    case kSearchableAlways:
      column.flags.Set(ColumnFlag::Searchable);
      column.flags.Set(ColumnFlag::LikeSearchable);
      break;
    default:
      break;
  }
}

void KyrAdaCursor::ApplyLimits() {
  // One row for each limit: the client's attribute, the getter and setter of the wanted value, and
  // the member that remembers what was last applied. One loop can thus serve both limits.
  struct Limit {
    cli::StatementAttribute attribute;
    std::int32_t (KyrCursor::*wanted)() const;
    void (KyrCursor::*want)(std::int32_t);
    std::int32_t KyrODBCCursor::*applied;
  };
  static constexpr Limit kLimits[] = {
      {cli::StatementAttribute::MaxLength, &KyrCursor::GetMaxFieldLength,
       &KyrCursor::SetMaxFieldLength, &KyrAdaCursor::appliedMaxLength_},
      {cli::StatementAttribute::MaxRows, &KyrCursor::GetMaxRows, &KyrCursor::SetMaxRows,
       &KyrAdaCursor::appliedMaxRows_},
  };
  const KyrODBCConnection* connection = Odbc();
  if (!connection) return;
  for (const Limit& limit : kLimits) {
    const std::int32_t wanted = (this->*limit.wanted)();
    std::int32_t& applied = this->*limit.applied;
    // An unchanged limit costs no call to the client.
    if (wanted == applied) continue;
    // Negative values are sent as 0, which for both attributes means no limit in ODBC. `applied`
    // still remembers the negative value, so the comparison above matches next time.
    const SQLRETURN rc = connection->SetStatementAttribute(
        statement_, limit.attribute, static_cast<SQLULEN>(std::max(wanted, 0)));
    // On refusal the wanted value goes back to the last applied one, so the same request is not
    // repeated at the next execution.
    if (!cli::Succeeded(rc)) {
      (this->*limit.want)(applied);
      continue;
    }
    // Fetches the diagnostic record whose state is tested two lines below.
    SetStatus(rc);
    applied = wanted;
    if (rc != cli::kSuccessWithInfo || Status().GetSQLState() != sqlstate::kValueChanged) continue;
    SQLULEN inForce = 0;
    if (ada::pADAGetStmtAttr(statement_, static_cast<SQLINTEGER>(limit.attribute), &inForce, 0,
                             nullptr) != cli::kSuccess)
      continue;
    // With 100000 wanted and 32000 in force, both the remembered and the wanted value become
    // 32000, and the next pass finds them equal. The cap guards the narrowing from SQLULEN, which
    // can be 64 bits wide.
    applied = static_cast<std::int32_t>(std::min<SQLULEN>(inForce, INT32_MAX));
    (this->*limit.want)(applied);
  }
}

bool KyrAdaCursor::IsAutoIncrement(const String& owner, const String& table,
                                   const String& column) const {
  KyrConnection* connection = GetConnection();
  if (!connection) return false;
  KyrCursor* query = connection->CreateCursor(1, kCatalogCursor.ToBits());
  if (!query) return false;
  // This reference is given back by ReleaseRef below; the early returns above hold none.
  query->AddRef();
  // Each name is one string literal, whatever quotes it holds.
  String text = "SELECT \"DEFAULT\" FROM DOMAIN.COLUMNS WHERE \"DEFAULT\" = 'DEFAULT STAMP' AND";
  if (!owner.empty()) text += " OWNER = " + KyrConnection::StringQuotation(owner) + " AND";
  if (!table.empty()) text += " TABLENAME = " + KyrConnection::StringQuotation(table) + " AND";
  // The column condition closes the chain of ANDs, so the text stays valid when owner or table is
  // left out. For DEMO, T and K it ends in: OWNER = 'DEMO' AND TABLENAME = 'T' AND COLUMNNAME =
  // 'K'.
  text += " COLUMNNAME = " + KyrConnection::StringQuotation(column);
  // A query that cannot be opened counts as "no", just like one without rows.
  const bool found = query->Open(text, false, kKeep, kKeep) && !query->IsBOF() && !query->IsEOF();
  query->ReleaseRef();
  return found;
}

String KyrAdaCursor::OwnerName(const String& owner) const {
  String upper = owner;
  // Quoted names are compared with their case, so the letters must be raised before quoting. The
  // cast to unsigned char is required, as std::toupper is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return GetConnection() ? GetConnection()->IdentifierQuotation(upper) : upper;
}

bool KyrAdaCursor::OpenStatistics(const String& query) {
  if (!BeginCatalog()) return false;
  // A named local, because the client takes a mutable pointer and the buffer must last through the
  // call; the length passed is that of the encoded text, not of `query`.
  std::string text = Encoded(query);
  return FinishCatalog((*Odbc()->Calls().execDirect)(
      statement_, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())));
}

bool KyrAdaCursor::OpenDatabaseSize(const String& owner) {
  return OpenStatistics("SELECT SERVERDBSIZE, UNUSEDPAGES FROM " + OwnerName(owner) +
                        ".SERVERDBSTATISTICS");
}

bool KyrAdaCursor::OpenDatabaseDevPaths(const String& owner) {
  // With the double quote as quote character, the owner demo reads from "DEMO".DATADEVSPACES.
  return OpenStatistics("SELECT DEVSPACENAME FROM " + OwnerName(owner) + ".DATADEVSPACES");
}

}  // namespace kyr
