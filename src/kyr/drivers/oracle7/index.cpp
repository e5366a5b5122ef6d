/*
 * Reads the key columns of an Oracle 7 index from the data dictionary, and creates or drops the
 * index on the server. Opening copies each key from the stored columns of the owning table, so
 * those must be loaded first; a key that is not among them ends the reading with an error.
 * Creating and dropping build one statement and pass it to Run, which takes over the connection's
 * status as the result. Without a table or connection to work with, these paths report a lost
 * connection.
 */
#include "kyr/drivers/oracle7/index.h"

#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/oracle7/catalog_cursor.h"
#include "kyr/drivers/oracle7/connection.h"
#include "kyr/drivers/oracle7/cursor.h"
#include "kyr/drivers/oracle7/table.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"

namespace kyr {
namespace {

/// The columns of an index-column row.
enum IndexColumnRow : std::size_t {
  kUniqueness = 1,
  kColumnName = 2,
};

}  // namespace

KYR_DEFINE_TYPE(KyrORCL7Index)

KyrORCL7Index::KyrORCL7Index(KyrORCL7Table* table) : KyrIndex(table) {}

// Gives an empty string when there is no qualifier and the table is not a KyrORCL7Table.
String KyrORCL7Index::Owner() const {
  if (!GetQualifier().empty()) return GetQualifier();
  const auto* table = dynamic_cast<const KyrORCL7Table*>(GetTable());
  return table ? table->Owner() : String();
}

bool KyrORCL7Index::Run(const String& statement) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  connection->ExecuteSQL(statement);
  Status() = connection->Status();
  return Status().IsSuccess();
}

bool KyrORCL7Index::OpenImpl() {
  auto* table = dynamic_cast<KyrORCL7Table*>(GetTable());
  KyrConnection* connection = GetConnection();
  if (!table || !connection) {
    Status().SetConnectionLost();
    return false;
  }
  auto* cursor = dynamic_cast<KyrORCL7Cursor*>(
      connection->CreateCursor(oracle7::kCatalogCursor, oracle7::kCatalogOptions.ToBits()));
  if (!cursor) {
    Status() = connection->Status();
    return false;
  }
  // Balanced by ReleaseRef after the loop. The loop leaves by break, not by return, so that Close
  // and ReleaseRef run after a failed lookup too.
  cursor->AddRef();
  cursor->OpenIndexColumns(Owner(), GetName());
  Status() = cursor->Status();
  KyrColumns& keys = *GetStoredColumns();
  const KyrCatalogRow row(*cursor);
  for (; row.OnRow() && Status().IsSuccess(); cursor->Move(KyrCursorPosition::Next, 1)) {
    IndexFlags flags = GetFlags();
    if (EqualsIgnoreCase(row.Text(kUniqueness), "UNIQUE"))
      flags.Set(IndexFlag::Unique);
    else
      flags.Clear(IndexFlag::Unique);
    SetFlags(flags);
    const String name = row.Text(kColumnName);
    const KyrColumn* column = table->GetStoredColumns()->Find(name);
    if (!column) {
      String message = KyrResId(KyrMessage::IndexKeyNotInTable);
      SearchAndReplace(message, "#", name);
      SearchAndReplace(message, "%", table->GetFullName());
      Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
      break;
    }
    KyrColumn* key = table->CreateColumn(*column);
    if (!key) continue;
    // Taken before Append, so a list that holds 1 entry gives the new key position 1.
    key->position = keys.Count();
    keys.Append(key);
  }
  // The status was copied right after the open, so NoData here comes from the query itself and
  // counts as an index without keys.
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
  cursor->Close();
  cursor->ReleaseRef();
  // The names alone do not decide: another owner may have an index of the same name.
  if (!IsPrimaryKey() && !GetName().empty() && table->GetPrimaryKeyName() == GetName() &&
      Owner() == table->Owner())
    SetPrimaryKey(true);
  return Status().IsSuccess();
}

bool KyrORCL7Index::CreateImpl() {
  auto* table = dynamic_cast<KyrORCL7Table*>(GetTable());
  KyrConnection* connection = GetConnection();
  if (!table || !connection) {
    Status().SetConnectionLost();
    return false;
  }
  return Run(ddl::CreateIndex(*connection, *this, table->QuotedName(), GetQualifier()));
}

bool KyrORCL7Index::DropImpl() {
  auto* connection = dynamic_cast<KyrORCL7Connection*>(GetConnection());
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  const bool anyIndex = (connection->GetSystemPrivileges() &
                         static_cast<std::uint16_t>(SystemPrivilege::DropAnyIndex)) != 0;
  // Without DROP ANY INDEX only the user's own indexes can go.
  if (Owner() != connection->GetUser() && !anyIndex) {
    Status().SetDriverNotCapableError();
    return false;
  }
  // Owner and name are quoted apart, which keeps the dot between them a separator.
  return Run("DROP INDEX " + connection->IdentifierQuotation(Owner()) + "." +
             connection->IdentifierQuotation(GetName()));
}

}  // namespace kyr
