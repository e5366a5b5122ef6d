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

bool KyrAdaIndex::DropImpl() { return DropIndexByName(); }

}  // namespace kyr
