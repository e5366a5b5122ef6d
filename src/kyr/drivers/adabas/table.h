#pragma once

#include "kyr/drivers/cli/table.h"

namespace kyr {

class KyrAdaConnection;

/// A table of an Adabas D database: read from the catalog like an ODBC table (only the rows of
/// exactly this table), with a binary column whose default is DEFAULT STAMP read as an
/// auto-increment CHAR column; changed with Adabas D's own statements:
///
/// - a column is defined as its type name, "(length)" for character types, "(length,scale)"
///   for NUMERIC and DECIMAL, the length in place of the first "()" of a binary type's name,
///   " DEFAULT TIMESTAMP " for a stamping TIMESTAMP type, and " NOT NULL"; an auto-increment
///   column is CHAR(n) BYTE, at least 8 bytes long, with DEFAULT STAMP;
/// - a column is changed in place with ALTER TABLE ... COLUMN <definition>, its nullability
///   with COLUMN name DEFAULT NULL or NOT NULL, its stamp with COLUMN name ADD (or ALTER)
///   DEFAULT STAMP; one that was added gets its stamp the same way. A change that no such
///   statement makes (taking the stamp away, or any change of a column marked not alterable)
///   is refused before a statement runs, and no column is dropped and added again;
/// - the primary key is dropped with DROP PRIMARY KEY before one of its columns changes or
///   the key's columns do, and added again with ADD PRIMARY KEY; the table is renamed with
///   RENAME TABLE.
class KyrAdaTable : public KyrODBCTable {
  KYR_DECLARE_TYPE(KyrODBCTable)

 public:
  explicit KyrAdaTable(KyrAdaConnection* connection);

  /// Appends the definition of one column (with its stamp default when `withDefault`); false
  /// with "S1C00" when the server has no type for it.
  bool GenerateColumnCommand(String& text, const KyrColumn& column, bool withDefault);

 protected:
  bool OpenImpl() override;
  /// Runs the changes one statement after the other on the table's own connection (a second
  /// connection to a local database would run its administration again), in a transaction of
  /// their own unless the caller has one open, which a failure rolls back. Columns are dropped
  /// last, so that until then a failure has cost no column its rows. After a failure the stored
  /// columns are read again and show what the server holds.
  bool AlterImpl() override;
  bool CreatePrimaryKey() override;
  bool RenameImpl(const String& name) override;
  KyrIndex* CreateIndexImpl() override;
  bool CreateFrom(const KyrColumns& columns) override;
  bool AddColumns(const std::vector<KyrColumn*>& columns) override;
  bool AlterColumn(const KyrColumn* stored, const KyrColumn* edited) override;
  bool DropPrimaryKey() override;

 private:
  String ColumnStatement(const KyrColumn& column) const;
  bool Refuse(const KyrColumn& column);
};

}  // namespace kyr
