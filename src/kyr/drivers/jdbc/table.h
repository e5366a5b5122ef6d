#pragma once

#include <optional>
#include <vector>

#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_table.h"

namespace kyr {

class KyrJDBCConnection;
class KyrJDBCCursor;
class KyrCatalogRow;

/// A table of a JDBC connection's database. Its description comes from the database's
/// metadata: the columns of exactly this table (a name is never taken as a pattern; a bare
/// name found in several schemas is the current schema's) with their auto-increment, the
/// primary and first unique key, the privileges and the row-version columns (hidden; one that
/// is no column of the table, a server's pseudo-column, is left out). A query of the table
/// that returns no rows then gives each column what its result describes better: type (a
/// currency too), the greater length and scale, the flags (nullable, writable, searchable,
/// auto-increment) and the number format. That query is left out while the connection's auto-commit
/// is off, and its failure changes nothing.
///
/// Its structure changes with CREATE TABLE, ALTER TABLE, DROP TABLE, and a rename that copies
/// the rows by column name into a new table and drops the old one after the application
/// agreed. An alteration changes columns in place (ALTER COLUMN), never by dropping and adding
/// them; what the database cannot do is refused before the first statement, and columns are
/// dropped last, so that a failure on a database that commits each change at once costs no
/// column its rows. The statements run on a second connection, in one transaction where the
/// database has transactional definitions.
class KyrJDBCTable : public KyrSqlTable {
  KYR_DECLARE_TYPE(KyrSqlTable)

 public:
  explicit KyrJDBCTable(KyrJDBCConnection* connection);

 protected:
  bool CreateImpl() override;
  bool AlterImpl() override;
  bool RenameImpl(const String& name) override;
  bool DropImpl() override;
  bool OpenImpl() override;
  void CloseImpl() override {}
  KyrIndex* CreateIndexImpl() override;
  void FillIndexNames(std::vector<String>& names) override;

  // Alterations are planned whole by `AlterImpl`; these steps of the base are never taken and
  // answer that the driver cannot.
  bool DropColumn(const KyrColumn* column) override;
  bool AddColumns(const std::vector<KyrColumn*>& columns) override;
  bool AlterColumn(const KyrColumn* stored, const KyrColumn* edited) override;

 private:
  KyrJDBCConnection* Jdbc() const;
  /// The table's name in statements of that kind.
  String StatementName(NameUsage usage);
  /// Runs a statement on `connection` and takes its status.
  bool Run(KyrConnection& connection, const String& statement);
  /// Creates a table of this name from the columns.
  bool CreateFrom(const KyrColumns& columns);
  /// The statements of an alteration, in the order they run; false, with the status set, when
  /// the database cannot make the change.
  bool PlanAlteration(std::vector<String>& statements);
  bool SameName(const String& a, const String& b) const;
  /// Whether a catalog row belongs to this table (TABLE_NAME exactly, in the schema chosen).
  bool IsOurs(const KyrCatalogRow& row, std::size_t schemaColumn, std::size_t tableColumn) const;
  /// Reads the structure into the stored columns.
  bool ReadStructure();
  void ReadColumns(KyrJDBCCursor& cursor, const String* catalog, const String* schema);
  /// Takes what a query's result tells of the columns over what the catalog told.
  void ReadResultDescription(KyrJDBCCursor& cursor, const String* catalog, const String* schema);
  void ReadKeys(KyrJDBCCursor& cursor, const String* catalog, const String* schema);
  void ReadPrivileges(KyrJDBCCursor& cursor, const String* catalog, const String* schema);
  void ReadRowVersions(KyrJDBCCursor& cursor, const String* catalog, const String* schema);
  /// A name of the table as a catalog pattern that matches it alone; none for none.
  std::optional<String> Pattern(const String* name) const;
  /// Takes a failed fetch of the catalog cursor as the table's error.
  void CheckFetch(const KyrJDBCCursor& cursor);

  /// The schema whose rows describe the table; empty when the catalog names none.
  String schemaRead_;
};

}  // namespace kyr
