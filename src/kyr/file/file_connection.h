#pragma once

#include <memory>
#include <string_view>

#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/platform/io/dir.h"
#include "kyr/platform/io/dir_entry.h"

namespace kyr {

class KyrFILEColumn;
class KyrFILETable;

/// The column list of the file drivers.
using KyrFILEColumns = KyrColumns;

/// The connection base of the local-file drivers: a directory, one file or a file pattern is
/// the database, and each file with the table extension is a table named by the file's name
/// without the extension. Table names are case-sensitive, as the file system's are.
///
/// The connect string's `DSN` is a path or a file URL, in which the application's path
/// variables are substituted:
/// - a directory: its files with the extension `EXT` (the driver's default when `EXT` is
///   absent; no extension at all when it is empty) are the tables;
/// - one file: every file of its directory with the same extension is a table;
/// - a pattern such as "t?.dbf": the matching files are the tables.
/// `NOFILENAMELIMIT` lifts the limit of eight characters on new table names, and `DELETED`
/// keeps rows marked deleted visible (cursors then get no delete privilege).
///
/// A `DSN` that names nothing leaves 13, "01000", `KyrMessage::ConnectFailed`, and an
/// extension with '*' or '?' 13, "01000", `KyrMessage::WildcardExtension`; such a connection
/// never opens. There are no transactions and no
/// relations.
class KyrFILEConnection : public KyrConnection {
 public:
  /// Interprets the options; `defaultExtension` is the driver's table extension, without the
  /// dot.
  KyrFILEConnection(KyrEnvironment* environment, const String& connect,
                    std::string_view defaultExtension);
  ~KyrFILEConnection() override;

  /// Any directory may be a database: "*". The status is left alone.
  static String ServerNames(KyrStatus& status, KyrEnvironment* environment);

  /// The file of a table: the database directory joined with the name and, unless the
  /// extension is empty, '.' and the extension. A name that leads outside the directory (an
  /// absolute path, or one whose ".." components climb out of it) gives an `Invalid` entry,
  /// so that no statement can reach a file of another directory.
  DirEntry FileEntry(const String& name) const;
  /// The same for a file of another kind (an index, a memo) with its own extension.
  DirEntry FileEntry(const String& name, std::string_view extension) const;
  /// Whether a path lies inside the database directory, by its text.
  bool IsInsideDirectory(const DirEntry& entry) const;
  /// A table object of the caller's own, opened on `name` and listed nowhere; it goes with its
  /// last reference, which the caller holds. Null when the table cannot be opened. A cursor
  /// takes one when the listed object could only be read: the file may be writable by now.
  KyrFILETable* OpenPrivateTable(const String& name);

  /// The table extension, without the dot; may be empty.
  const String& GetExtension() const { return extension_; }
  /// The full path of the database directory, without a trailing '/'.
  const String& GetDirectory() const { return directory_; }
  bool HasNoFileNameLimit() const { return noFileNameLimit_; }
  /// Whether rows marked deleted stay visible (`DELETED`).
  bool ShowsDeleted() const { return showDeleted_; }

  /// Does nothing: every change is written at once.
  void SetAutoCommit(bool on) override;
  /// A new `KyrFILEColumn`; null with "S1010" on a connection that is not open.
  KyrColumn* CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                          std::uint16_t scale, ColumnFlags flags) override;
  KyrColumn* CreateColumn(const KyrColumn& column) override;

 protected:
  /// Makes the table-name map; true when the directory exists.
  bool OpenImpl() override;
  /// Keeps the listing: the connection can be opened again.
  bool CloseImpl() override;
  /// There are no transactions: 13, "S1000".
  bool CommitImpl() override;
  bool RollbackImpl() override;
  /// A new `KyrFILECursor`.
  KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) override;
  /// Reads the directory again and enters every table file.
  void FillTableNames(KyrStringStlMap* names) override;
  /// There are no relations: 13, "S1C00".
  void FillRelations(KyrRelationList& relations, const String& table) override;
  /// A new `KyrFILEMetaData`.
  XDatabaseDescriptor* GetMetaDataImpl() override;

 private:
  /// Finds directory, extension and file pattern from `DSN` and `EXT`; false with the status
  /// set when the connect string names no database.
  bool LocateDatabase(std::string_view defaultExtension, String& pattern);
  bool CanMakeColumns();

  String extension_;
  String directory_;
  std::unique_ptr<Dir> listing_;
  bool noFileNameLimit_ = false;
  bool showDeleted_ = false;
};

}  // namespace kyr
