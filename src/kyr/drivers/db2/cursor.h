#pragma once

#include "kyr/drivers/cli/cursor.h"

namespace kyr {

class KyrDB2Connection;

/// A statement of a DB2 connection: the ODBC 2 cursor over the DB2 call set. Dates and times
/// are read as stamps, the client's one calendar type. It answers every kind of move as
/// possible but serves only NEXT, one SQLFetch a row, whatever the ODBC 2 cursor can do; the
/// engine's key sets scroll over it, and any other move it is asked for fails with "S1C00".
class KyrDB2Cursor : public KyrODBC2Cursor {
 public:
  KyrDB2Cursor(KyrDB2Connection* connection, KyrCursorType type, std::uint16_t options);

  bool IsCapable(KyrCursorCapability capability) const override;

 protected:
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override;
  /// The statement keeps the client's forward-only cursor.
  void ChooseCursorKind() override {}
  /// A long binary parameter is a BLOB (-98): the client's long binary type of the standard
  /// holds no more than 32700 bytes.
  SQLSMALLINT DeclaredType(cli::SqlType standard) const override;
  bool ReadsCalendarAsStamps() const override { return true; }
  /// The client's catalog functions are called as they are.
  bool AsksForCatalogFunctions() const override { return false; }
};

}  // namespace kyr
