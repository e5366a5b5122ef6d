#pragma once

#include <cstdint>
#include <vector>

#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/key_container.h"
#include "kyr/engine/object.h"
#include "kyr/engine/ref.h"
#include "kyr/platform/base/flags.h"

namespace kyr {

class KyrCursor;
class KyrDatabase;
class KyrEnvironment;
class KyrIndex;
template <class T>
class KyrRemovalPass;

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

/// The column flags that decide whether a table must be altered: nullable, the primary key
/// and auto-increment. Other flags (writable, searchable) describe the cursor, not the table.
inline constexpr std::uint16_t kTableDefinitionFlags =
    ToUnderlying(ColumnFlag::Nullable) | ToUnderlying(ColumnFlag::Key) |
    ToUnderlying(ColumnFlag::PrimaryKey) | ToUnderlying(ColumnFlag::AutoIncrement);

/// The base of every driver's table: one table or view of the data source, a child of its
/// connection. It holds the three-part name (catalog, schema, name), the view flag, the
/// caller's privileges, two column lists (the definition the caller edits and the one last
/// read from the data source; column 0 of both is the bookmark column) and the indexes opened
/// or created through it.
///
/// A driver's table is made unopened by the connection's `CreateTableImpl`; `Create` names a
/// table that exists only in memory (new), `Open` reads an existing one through the driver.
/// `Update` creates or alters it in the data source, `Rename` and `Drop` do what they say.
/// Every operation leaves its outcome in `Status()`; one that a driver refuses without saying
/// why fails with "S1C00".
///
/// Lifetime: a table is handed out unreferenced and stays listed in its connection when the
/// last reference goes, unless it is new. Whoever removes it from the connection (a successful
/// `Drop`, a `Refresh` that finds it gone) may destroy it: without a reference of its own, a
/// caller must not touch it afterwards. A table destroyed unreferenced is not closed first, so
/// a driver releases its resources in its destructor too.
class KyrTable : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// The indexes opened or created through a table, by name; case-sensitive where the
  /// connection's table and index names are. It holds no references.
  class KyrIndexList : public KyrKeyContainer<KyrIndex> {};

  explicit KyrTable(KyrConnection* connection);
  ~KyrTable() override;

  /// The parent connection; null once it has gone.
  virtual KyrConnection* GetConnection() const;

  /// Names a table that does not yet exist in the data source and marks it new: the schema is
  /// the user's and the catalog the current one where the source uses them. Fails with "01000"
  /// when the name is longer than the source allows.
  virtual bool Create(const String& name);
  /// Splits the name into its parts and reads the table through the driver. Refused with
  /// "S1010" on an open table, whose names stay.
  virtual bool Open(const String& name);
  /// Reads the definition through the driver into the stored columns and copies them to the
  /// edited ones. A table the driver does not find fails with "01000".
  bool Open() override;
  /// Closes the indexes, lets the driver release the table and empties both column lists.
  void Close() override;

  /// Makes the data source match the edited columns: creates a new table (or one with nothing
  /// stored), alters an existing one whose definition differs in type, length, scale,
  /// nullability, key or auto-increment, and reads the table back. Both column lists are new
  /// lists afterwards. True also when the change worked and reading back did not; the status
  /// then tells. A table whose creation worked but could not be read back stays new.
  virtual bool Update();
  /// Renames the table; a new one only in memory. The driver gets the last part of a name of
  /// two or three '.'-separated parts, else the whole name. The connection's lists follow the
  /// new name once the data source took it.
  virtual bool Rename(const String& newName);
  /// Drops the table from the data source (a new one needs no call) and takes it out of its
  /// connection, which may destroy it.
  virtual bool Drop();

  /// The number of the table's indexes as the driver lists them; 0 unless open.
  virtual std::uint16_t GetIndexCount();
  /// The name of index `index`; empty out of range.
  virtual String GetIndexName(std::uint16_t index);
  /// A new index of that name, listed in the table; it exists in the data source after its
  /// `Update`. Null with "42001" when an index of that name is listed already.
  virtual KyrIndex* CreateIndex(const String& name);
  /// The listed index of that name, else one read through the driver and listed. Null when the
  /// driver does not find it or finds it without keys (the table's status then holds code 10,
  /// as an answer that there is no such index), or cannot read it (the table's status then holds
  /// the driver's error, which says why).
  virtual KyrIndex* OpenIndex(const String& name);
  /// A new cursor over all columns of the table, with the connection's default type and
  /// options. Null with the cursor's status when it cannot be opened.
  virtual KyrCursor* OpenCursor(KyrCursorType type, std::uint16_t options);
  /// New columns made by the connection, for the caller to append to the edited columns.
  virtual KyrColumn* CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                                  std::uint16_t scale, ColumnFlags flags);
  virtual KyrColumn* CreateColumn(const KyrColumn& column);

  /// Catalog, separator, schema, '.', name, each part only where it is not empty; unquoted.
  String QualifiedName();
  /// The same text as `QualifiedName`.
  virtual String GetFullName();
  /// The complete name of a table name as a user wrote it, with the current catalog and the
  /// user's schema filled in where the source uses them.
  static String GetFullName(KyrConnection& connection, const String& name, const String& catalog);
  /// The same with the connection of the database's document; empty when it has none.
  static String GetFullName(KyrDatabase& database, const String& name, const String& catalog);
  /// Splits a name into catalog, schema and name as the connection's source uses them; a part
  /// the name does not give keeps its value. Then changes their case as the source stores
  /// identifiers.
  virtual void SetNames(const String& name, const String& catalog, KyrConnection* connection);

  /// Another table with the same names and the same edited definition.
  bool Compare(const KyrObj& other) const override;
  /// Takes an index out of the index list; then detaches it.
  void RemoveChild(KyrObj* child) override;
  /// Removes every listed index, in list order.
  void RemoveChildren() override;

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
  const KyrIndexList& GetIndexList() const { return indexes_; }
  /// Forgets the index names read from the driver, so that the next count reads them again.
  /// Called when an index of the table was created or dropped.
  void IndexesChanged() { indexNames_.clear(); }
  /// Takes an index out of the index list without detaching it.
  void Unlist(KyrIndex* index);

  /// Whether the last `Open` failed because the data source has no such table, rather than
  /// for a passing reason (a lock, a lost connection).
  bool NotFoundInSource();

 protected:
  // The driver's part. Each sets the table's status and answers true when it is 10 or 11.

  /// Creates the table in the data source from the edited columns (from column 1 on).
  virtual bool CreateImpl() = 0;
  /// Changes the table in the data source until it matches the edited columns.
  virtual bool AlterImpl() = 0;
  /// Renames the table to the bare new name; the name field still holds the old one. A driver
  /// whose user declined leaves status 15.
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

  /// Re-reads a table that is not new: its indexes are closed first. A table that the data
  /// source no longer has leaves the connection's table names.
  bool DoRefresh() override;
  /// Leaves the connection's table list, so that detaching the table directly leaves nothing
  /// pointing at it.
  void RemovingFromParent() override;

  /// Whether a driver's answer means success: false when it answered false or left an error.
  /// A refusal that set no error becomes "S1C00".
  bool Succeeded(bool answer);

  void SetCatalog(const String& catalog) { catalog_ = catalog; }
  void SetSchema(const String& schema) { schema_ = schema; }
  void SetName(const String& name) { name_ = name; }
  void SetView(bool on) { view_ = on; }
  void SetPrivileges(TablePrivileges privileges) { privileges_ = privileges; }
  void SetColumns(KyrColumns* columns) { editedColumns_ = columns; }
  void SetStoredColumns(KyrColumns* columns) { storedColumns_ = columns; }
  std::vector<String>& IndexNames() { return indexNames_; }
  /// Calls one of the environment's hooks with the table.
  void CallHook(const Link KyrEnvironment::*hook);
  /// Gives a created table or view its storage in the database document, when it belongs to
  /// one; false with the document's status when that fails.
  bool AddToDocument();
  /// Takes a table or view that is gone from the source out of its document.
  void RemoveFromDocument();

 private:
  /// "The table ... was not found", with the qualified name.
  String NotFoundMessage();
  /// The length check of `Create` and `Rename`; false with "01000" when `bare` is too long.
  bool CheckNameLength(const String& bare);
  /// Enters the table in the connection's table list under its full name again.
  void Rekey();

  std::vector<String> indexNames_;
  String catalog_;
  String schema_;
  String name_;
  bool view_ = false;
  TablePrivileges privileges_;
  ODbRef<KyrColumns> editedColumns_;
  ODbRef<KyrColumns> storedColumns_;
  KyrDatabase* database_ = nullptr;
  KyrIndexList indexes_;
  KyrRemovalPass<KyrIndex>* removal_ = nullptr;
};

}  // namespace kyr
