#include "kyr/drivers/adabas/cursor.h"

#include "kyr/drivers/adabas/connection.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/status.h"
#include "kyr/engine/tools.h"

namespace kyr {
namespace {

constexpr CursorOptions kCatalogCursor{CursorOption::ReadOnly, CursorOption::ForwardOnly};
/// SQL_DESC_BASE_TABLE_NAME: the table a result column comes from.
constexpr SQLUSMALLINT kBaseTableName = 23;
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
  if (!columns || columns->Count() > 1) return;
  KyrODBCCursor::DescribeResult();
  if (catalog_ || !Odbc() || !Status().IsSuccess()) return;
  for (std::uint16_t i = 1; i < columns->Count(); ++i) {
    KyrColumn& column = *columns->at(i);
    if (column.type != KyrDatabaseType::Binary && column.type != KyrDatabaseType::VarBinary)
      continue;
    SQLCHAR table[kTableNameSize] = {};
    SQLSMALLINT length = 0;
    String tableName;
    if ((*Odbc()->Calls().colAttribute)(statement_, i, kBaseTableName, table, sizeof table, &length,
                                        nullptr) == cli::kSuccess)
      tableName = cli::BufferText(table, sizeof table);
    if (!IsAutoIncrement({}, tableName, column.name)) continue;
    column.type = KyrDatabaseType::Char;
    column.flags.Set(ColumnFlag::AutoIncrement);
    column.flags.Clear(ColumnFlag::Writable);
    column.defaultValue = kStampDefault;
  }
}

bool KyrAdaCursor::IsAutoIncrement(const String& owner, const String& table,
                                   const String& column) const {
  KyrConnection* connection = GetConnection();
  if (!connection) return false;
  KyrCursor* query = connection->CreateCursor(1, kCatalogCursor.ToBits());
  if (!query) return false;
  query->AddRef();
  // Each name is one string literal, whatever quotes it holds.
  String text = "SELECT \"DEFAULT\" FROM DOMAIN.COLUMNS WHERE \"DEFAULT\" = 'DEFAULT STAMP' AND";
  if (!owner.empty()) text += " OWNER = " + KyrConnection::StringQuotation(owner) + " AND";
  if (!table.empty()) text += " TABLENAME = " + KyrConnection::StringQuotation(table) + " AND";
  text += " COLUMNNAME = " + KyrConnection::StringQuotation(column);
  const bool found = query->Open(text, false, kKeep, kKeep) && !query->IsBOF() && !query->IsEOF();
  query->ReleaseRef();
  return found;
}

String KyrAdaCursor::OwnerName(const String& owner) const {
  String upper = owner;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return GetConnection() ? GetConnection()->IdentifierQuotation(upper) : upper;
}

bool KyrAdaCursor::OpenStatistics(const String& query) {
  if (!BeginCatalog()) return false;
  std::string text = Encoded(query);
  return FinishCatalog((*Odbc()->Calls().execDirect)(
      statement_, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())));
}

bool KyrAdaCursor::OpenDatabaseSize(const String& owner) {
  return OpenStatistics("SELECT SERVERDBSIZE, UNUSEDPAGES FROM " + OwnerName(owner) +
                        ".SERVERDBSTATISTICS");
}

bool KyrAdaCursor::OpenDatabaseDevPaths(const String& owner) {
  return OpenStatistics("SELECT DEVSPACENAME FROM " + OwnerName(owner) + ".DATADEVSPACES");
}

}  // namespace kyr
