#include "kyr/drivers/db2/index.h"

#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/db2/table.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/status.h"

namespace kyr {

KyrDB2Index::KyrDB2Index(KyrDB2Table* table) : KyrODBCIndex(table) {}

bool KyrDB2Index::CreateImpl() {
  KyrTable* table = GetTable();
  KyrConnection* connection = GetConnection();
  if (!table || !connection) {
    Status().SetConnectionLost();
    return false;
  }
  // DB2 puts an index without a qualifier in the user's schema: one of a table in another
  // schema would land away from its table, where reading the table does not find it.
  if (GetQualifier().empty()) SetQualifier(table->GetSchema());
  const String statement = ddl::CreateIndex(
      *connection, *this, connection->QuoteTableName(table->QualifiedName()), GetQualifier());
  if (!connection->ExecuteSQL(statement)) Status() = connection->Status();
  return Status().IsSuccess();
}

bool KyrDB2Index::DropImpl() { return DropIndexByName(); }

}  // namespace kyr
