#pragma once

#include <vector>

#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_table.h"

namespace kyr {

class KyrODBCConnection;
class KyrODBCCursor;

/// A table of an ODBC data source. Its description comes from the catalog functions: the
/// columns (of exactly this table, whatever characters its name holds), the unique and primary
/// keys, the privileges and the columns that stamp row versions. Its structure changes with
/// CREATE TABLE, ALTER TABLE (a changed column is altered in place with ALTER COLUMN, never
/// dropped and added again), DROP TABLE, and a rename that copies the rows into a new table and
/// drops the old one after the application agreed.
class KyrODBCTable : public KyrSqlTable {
  KYR_DECLARE_TYPE(KyrSqlTable)

 public:
  explicit KyrODBCTable(KyrODBCConnection* connection);

 protected:
  bool CreateImpl() override;
  bool RenameImpl(const String& name) override;
  bool DropImpl() override;
  bool OpenImpl() override;
  void CloseImpl() override {}
  KyrIndex* CreateIndexImpl() override;
  void FillIndexNames(std::vector<String>& names) override;

  bool DropColumn(const KyrColumn* column) override;
  bool AddColumns(const std::vector<KyrColumn*>& columns) override;
  bool AlterColumn(const KyrColumn* stored, const KyrColumn* edited) override;
  /// Only when the key's columns changed: a key that stays needs no statement.
  bool CreatePrimaryKey() override;

  /// Creates a table of this name from the columns.
  virtual bool CreateFrom(const KyrColumns& columns);
  /// The table's name in statements of that kind.
  String StatementName(NameUsage usage);
  /// Whether two names are the same name as the source compares them.
  bool SameName(const String& a, const String& b) const;
  /// Whether a catalog row belongs to this table and not to one whose name matches as a pattern.
  bool IsOurs(const class KyrCatalogRow& row, std::size_t schemaColumn,
              std::size_t tableColumn) const;
  /// Sets the privileges from the catalog (cursor closed and reused).
  virtual void ReadPrivileges(KyrODBCCursor& cursor, const char* catalog, const char* schema);

 private:
  KyrODBCConnection* Odbc() const;
  void ReadColumns(KyrODBCCursor& cursor, const char* catalog, const char* schema);
  void ReadKeys(KyrODBCCursor& cursor, const char* catalog, const char* schema);
  void ReadRowVersions(KyrODBCCursor& cursor, const char* catalog, const char* schema);
  KyrColumn* MakeColumn(const String& name, std::int16_t sqlType, std::uint32_t length,
                        std::uint16_t scale, const String& typeName, bool nullable,
                        ColumnFlags extra);
};

}  // namespace kyr
