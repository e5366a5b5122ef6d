#include "kyr/drivers/db2/cursor.h"

#include "kyr/drivers/db2/connection.h"
#include "kyr/drivers/db2/entry_points.h"

namespace kyr {

KyrDB2Cursor::KyrDB2Cursor(KyrDB2Connection* connection, KyrCursorType type, std::uint16_t options)
    : KyrODBC2Cursor(connection, type, options) {}

bool KyrDB2Cursor::IsCapable(KyrCursorCapability capability) const {
  return IsMoveCapability(capability);
}

SQLSMALLINT KyrDB2Cursor::DeclaredType(cli::SqlType standard) const {
  return standard == cli::SqlType::LongVarBinary ? db2::kBlob
                                                 : KyrODBC2Cursor::DeclaredType(standard);
}

bool KyrDB2Cursor::MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) {
  // The forward-only reading of every ODBC cursor, past any scrolling of the ODBC 2 one.
  return KyrODBCCursor::MoveImpl(position, offset, mode);  // NOLINT(bugprone-parent-virtual-call)
}

}  // namespace kyr
