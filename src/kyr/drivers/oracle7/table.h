#pragma once

#include <vector>

#include "kyr/engine/sql_table.h"

namespace kyr {

class KyrORCL7Connection;
class KyrORCL7Cursor;

/// A table or view of an Oracle 7 server, named OWNER.NAME or by its name alone (then the
/// user's). Its columns (in the order of the table, with their defaults and comments), its
/// primary and unique keys and its indexes come from the data dictionary. It is created with
/// CREATE TABLE, renamed with RENAME (the user's own tables only), dropped with DROP TABLE,
/// extended with ALTER TABLE ... ADD, and a column is made NULL or NOT NULL with ALTER TABLE
/// ... MODIFY. Anything else the server could do to a column only at the risk of its data, so
/// dropping, retyping, resizing or renaming a column is refused with status 13 before any
/// statement runs.
class KyrORCL7Table : public KyrSqlTable {
  KYR_DECLARE_TYPE(KyrSqlTable)

 public:
  explicit KyrORCL7Table(KyrORCL7Connection* connection);

  /// The owner that the name gives, or the connection's user.
  String Owner() const;
  /// The name without its owner.
  String BareName() const;
  /// The quoted OWNER.NAME of the table.
  String QuotedName() const;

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
  /// Refuses, before any statement runs, what the server cannot do in place: dropping a
  /// column, changing its type, length, scale, auto-increment or name, making a column that
  /// holds NULLs NOT NULL, or adding one of a type it lacks. Then alters as the base does.
  bool AlterImpl() override;

 private:
  KyrORCL7Connection* Connection() const;
  /// The view flag and the user's privileges: all but altering on the user's own tables,
  /// reading and dropping on the user's views; on another owner's, what the system privileges
  /// and the grants allow.
  void ReadPrivileges(KyrORCL7Cursor& cursor);
  void Refuse();
  /// Renames the table to the server's spelling of its owner and name, when the server has one
  /// without regard to case; false when it has none.
  bool TakeServersSpelling(KyrORCL7Cursor& cursor);
  /// The descriptions of the stored columns; false with the status when they cannot be read.
  bool ReadComments(KyrORCL7Cursor& cursor);
  /// The primary-key name and the key flags of the stored columns: primary and unique keys.
  bool ReadKeys(KyrORCL7Cursor& cursor);
  /// Whether the server could change the stored column into the edited one only by dropping
  /// it, or not at all.
  bool Refusable(const KyrColumn& stored, const KyrColumn& edited) const;
  /// Whether the column holds a NULL; true, with the status, when that cannot be read.
  bool HoldsNull(const KyrColumn& column);
};

}  // namespace kyr
