// The cursor over the ODBC 2 call set: its moves and what it says it can do.

#include "kyr/drivers/cli/cursor.h"
#include "kyr/engine/status.h"

namespace kyr {

std::uint32_t KyrODBC2Cursor::FetchDirections() const {
  const KyrODBCConnection* connection = Odbc();
  return connection ? connection->FetchDirections() : std::uint32_t{cli::kFdFetchNext};
}

bool KyrODBC2Cursor::Scrolls() const {
  return FetchDirections() != cli::kFdFetchNext && !GetOptions().Has(CursorOption::ForwardOnly);
}

bool KyrODBC2Cursor::IsCapable(KyrCursorCapability capability) const {
  const std::uint32_t directions = FetchDirections();
  // A forward-only cursor refuses every other move, whatever the driver serves.
  const auto serves = [&](cli::FetchDirectionBit bit) {
    return (directions & bit) != 0 && !GetOptions().Has(CursorOption::ForwardOnly);
  };
  switch (capability) {
    case KyrCursorCapability::Always:
      return true;
    case KyrCursorCapability::MoveNext:
      return (directions & cli::kFdFetchNext) != 0;
    case KyrCursorCapability::MovePrior:
      return serves(cli::kFdFetchPrior);
    case KyrCursorCapability::MoveFirst:
      return serves(cli::kFdFetchFirst);
    case KyrCursorCapability::MoveLast:
      return serves(cli::kFdFetchLast);
    case KyrCursorCapability::MoveRelative:
      return serves(cli::kFdFetchRelative);
    case KyrCursorCapability::MoveAbsolute:
      return serves(cli::kFdFetchAbsolute);
    default:
      return false;
  }
}

bool KyrODBC2Cursor::MoveImpl(KyrCursorPosition position, std::int32_t offset,
                              KyrCursorMode& mode) {
  // The base reads the next row and refuses any other move.
  if (!Scrolls()) return KyrODBCCursor::MoveImpl(position, offset, mode);
  mode = NoRow;
  if (!Odbc() || !statement_) {
    Status().SetConnectionLost();
    return false;
  }
  SQLULEN fetched = 0;
  rowStatus_ = 0;
  const SQLRETURN rc =
      pSQLExtendedFetch(statement_, Orientation(position), offset, &fetched, &rowStatus_);
  if (rc == cli::kNoData) return false;
  if (!cli::Succeeded(rc)) {
    SetStatus(rc);
    return false;
  }
  // A row deleted since the result was made has nothing left to read.
  if (rowStatus_ == cli::kRowDeleted) {
    Status().SetCode(KyrStatusCode::Success);
    return true;
  }
  if (!ReadRow()) return false;
  mode = OnRow;
  return true;
}

}  // namespace kyr
