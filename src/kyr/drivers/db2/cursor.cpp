#include "kyr/drivers/db2/cursor.h"

#include "kyr/drivers/db2/connection.h"

namespace kyr {

KyrDB2Cursor::KyrDB2Cursor(KyrDB2Connection* connection, KyrCursorType type, std::uint16_t options)
    : KyrODBC2Cursor(connection, type, options) {}

bool KyrDB2Cursor::IsCapable(KyrCursorCapability capability) const {
  switch (capability) {
    case KyrCursorCapability::Always:
    case KyrCursorCapability::MoveNext:
    case KyrCursorCapability::MovePrior:
    case KyrCursorCapability::MoveFirst:
    case KyrCursorCapability::MoveLast:
    case KyrCursorCapability::MoveRelative:
    case KyrCursorCapability::MoveAbsolute:
      return true;
    default:
      return false;
  }
}

}  // namespace kyr
