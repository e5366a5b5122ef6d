#pragma once

#include "kyr/drivers/cli/table.h"

namespace kyr {

class KyrDB2Connection;

/// A table of a DB2 database: read from the catalog like an ODBC table, changed with DB2's own
/// statements. A column is defined as its type, "(length)" or "(length,scale)" where the type
/// takes them, "(1 G)" for a long binary type, and " NOT NULL DEFAULT" when it is not nullable,
/// so that a column added to a table with rows gives them the type's default. ALTER TABLE only
/// adds columns and changes the primary key: dropping or changing a column is refused with
/// "S1C00" before any statement runs, and the table keeps its data. The privileges of a table
/// in another schema are those granted to the user (none without a grant); CONTROL gives
/// alter, drop and references.
class KyrDB2Table : public KyrODBCTable {
  KYR_DECLARE_TYPE(KyrODBCTable)

 public:
  explicit KyrDB2Table(KyrDB2Connection* connection);

  /// Appends the definition of one column; false with "S1C00" when the server has no type
  /// for it.
  bool GenerateColumnCommand(String& statement, const KyrColumn& column);

 protected:
  /// Refuses a dropped column before anything runs, so that no key is dropped on its way.
  bool AlterImpl() override;
  KyrIndex* CreateIndexImpl() override;
  bool CreateFrom(const KyrColumns& columns) override;
  bool DropColumn(const KyrColumn* column) override;
  bool AddColumns(const std::vector<KyrColumn*>& columns) override;
  bool AlterColumn(const KyrColumn* stored, const KyrColumn* edited) override;
  void ReadPrivileges(KyrODBCCursor& cursor, const char* catalog, const char* schema) override;
};

}  // namespace kyr
