#pragma once

#include <cstdint>
#include <vector>

#include "kyr/engine/columns.h"
#include "kyr/engine/object.h"
#include "kyr/engine/ref.h"
#include "kyr/platform/base/flags.h"

namespace kyr {

class KyrConnection;
class KyrDatabase;
class KyrEnvironment;
class KyrIndex;

/// The caller's rights on a table.
enum class TablePrivilege : std::uint16_t {
  Alter = 0x02,
  Drop = 0x04,  ///< the user owns the table or may drop any
  References = 0x08,
  Select = 0x10,
  Insert = 0x20,
  Update = 0x40,
  Delete = 0x80,
};
using TablePrivileges = Flags<TablePrivilege>;

/// The base of every driver's table: one table or view of the data source, a child of its
/// connection. It holds the three-part name (catalog, schema, name), the view flag, the
/// caller's privileges and two column lists: the definition the caller edits and the one last
/// read from the data source. Column 0 of both is the bookmark column.
///
/// A driver's table is made unopened by the connection's `CreateTableImpl`; `Create` names a
/// table that exists only in memory (new), `Open` reads an existing one through the driver.
/// Tables are kept in their connection when the last reference goes, unless they are new.
class KyrTable : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  explicit KyrTable(KyrConnection* connection);
  ~KyrTable() override;

  /// The parent connection; null once it has gone.
  virtual KyrConnection* GetConnection() const;

  /// Names a table that does not yet exist in the data source and marks it new: the schema is
  /// the user's and the catalog the current one where the source uses them. Fails with "01000"
  /// when the name is longer than the source allows.
  virtual bool Create(const String& name);
  /// Splits the name into its parts and reads the table through the driver.
  virtual bool Open(const String& name);
  /// Reads the definition through the driver into the stored columns and copies them to the
  /// edited ones. A table the driver does not find fails with "01000".
  bool Open() override;

  /// Catalog, separator, schema, '.', name, each part only where it is not empty; unquoted.
  String QualifiedName();
  /// The same text as `QualifiedName`.
  virtual String GetFullName();
  /// The complete name of a table name as a user wrote it, with the current catalog and the
  /// user's schema filled in where the source uses them.
  static String GetFullName(KyrConnection& connection, const String& name, const String& catalog);
  /// Splits a name into catalog, schema and name as the connection's source uses them; a part
  /// the name does not give keeps its value. Then changes their case as the source stores
  /// identifiers.
  virtual void SetNames(const String& name, const String& catalog, KyrConnection* connection);

  const String& GetCatalog() const { return catalog_; }
  const String& GetSchema() const { return schema_; }
  const String& GetName() const { return name_; }
  bool IsView() const { return view_; }
  TablePrivileges GetPrivileges() const { return privileges_; }
  /// The definition the caller edits; null before `Create` or `Open`.
  KyrColumns* GetColumns() const { return editedColumns_.get(); }
  /// The definition as last read from or written to the data source.
  KyrColumns* GetStoredColumns() const { return storedColumns_.get(); }
  KyrDatabase* GetDatabase() const { return database_; }
  void SetDatabase(KyrDatabase* database) { database_ = database; }

 protected:
  // The driver's part. Each sets the table's status and answers true when it is 10 or 11.

  /// Creates the table in the data source from the edited columns (from column 1 on).
  virtual bool CreateImpl() = 0;
  /// Changes the table in the data source until it matches the edited columns.
  virtual bool AlterImpl() = 0;
  /// Renames the table to the bare new name; the name field still holds the old one.
  virtual bool RenameImpl(const String& name) = 0;
  virtual bool DropImpl() = 0;
  /// Fills the stored columns (which hold the bookmark column alone), sets the view flag and
  /// the privileges. False with status 10 or 11 means that the table was not found.
  virtual bool OpenImpl() = 0;
  virtual void CloseImpl() = 0;
  /// A new, unopened index of the driver with this table as parent, or null.
  virtual KyrIndex* CreateIndexImpl() = 0;
  /// Appends the name of every index of the table.
  virtual void FillIndexNames(std::vector<String>& names) = 0;

  void SetCatalog(const String& catalog) { catalog_ = catalog; }
  void SetSchema(const String& schema) { schema_ = schema; }
  void SetName(const String& name) { name_ = name; }
  void SetView(bool on) { view_ = on; }
  void SetPrivileges(TablePrivileges privileges) { privileges_ = privileges; }
  void SetColumns(KyrColumns* columns) { editedColumns_ = columns; }
  void SetStoredColumns(KyrColumns* columns) { storedColumns_ = columns; }
  std::vector<String>& IndexNames() { return indexNames_; }

 private:
  void CallHook(const Link KyrEnvironment::*hook);

  std::vector<String> indexNames_;
  String catalog_;
  String schema_;
  String name_;
  bool view_ = false;
  TablePrivileges privileges_;
  ODbRef<KyrColumns> editedColumns_;
  ODbRef<KyrColumns> storedColumns_;
  KyrDatabase* database_ = nullptr;
};

}  // namespace kyr
