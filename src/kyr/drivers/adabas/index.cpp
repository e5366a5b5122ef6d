#include "kyr/drivers/adabas/index.h"

#include "kyr/engine/connection.h"
#include "kyr/engine/status.h"

namespace kyr {
namespace {

/// The name the server gives the index of a primary key.
constexpr const char* kPrimaryKeyIndex = "SYSPRIMARYKEYINDEX";

}  // namespace

bool KyrAdaIndex::OpenImpl() {
  if (!KyrODBCIndex::OpenImpl()) return false;
  if (GetName() == kPrimaryKeyIndex) SetPrimaryKey(true);
  return true;
}

bool KyrAdaIndex::DropImpl() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  String statement = "DROP INDEX ";
  if (!GetQualifier().empty()) statement += connection->IdentifierQuotation(GetQualifier()) + '.';
  statement += connection->IdentifierQuotation(GetName());
  if (!connection->ExecuteSQL(statement)) Status() = connection->Status();
  return Status().IsSuccess();
}

}  // namespace kyr
