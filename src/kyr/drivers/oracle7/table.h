#pragma once

#include <vector>

#include "kyr/engine/sql_table.h"

namespace kyr {

class KyrORCL7Connection;
class KyrORCL7Cursor;

/// A table or view of an Oracle 7 server, named OWNER.NAME or by its name alone (then the
/// user's). Its columns (in the order of the table) and primary key come from the data
/// dictionary. It is created with CREATE TABLE, renamed with RENAME, dropped with DROP TABLE,
/// and extended with ALTER TABLE ... ADD. The server cannot drop or change a column in place
/// without risk to its data, so dropping or changing a column is refused with status 13.
class KyrORCL7Table : public KyrSqlTable {
  KYR_DECLARE_TYPE(KyrSqlTable)

 public:
  explicit KyrORCL7Table(KyrORCL7Connection* connection);

  /// The owner that the name gives, or the connection's user.
  String Owner() const;
  /// The name without its owner.
  String BareName() const;

 protected:
  bool CreateImpl() override;
  bool RenameImpl(const String& name) override;
  bool DropImpl() override;
  bool OpenImpl() override;
  void CloseImpl() override {}
  KyrIndex* CreateIndexImpl() override { return nullptr; }
  void FillIndexNames(std::vector<String>& names) override;
  bool DropColumn(const KyrColumn* column) override;
  bool AddColumns(const std::vector<KyrColumn*>& columns) override;
  bool AlterColumn(const KyrColumn* stored, const KyrColumn* edited) override;

 private:
  KyrORCL7Connection* Connection() const;
  /// The quoted OWNER.NAME of the table.
  String QuotedName() const;
  bool Run(const String& statement);
  /// The view flag and the user's privileges: all but altering on the user's own tables,
  /// reading and dropping on the user's views; on another owner's, what the system privileges
  /// and the grants allow.
  void ReadPrivileges(KyrORCL7Cursor& cursor);
  void Refuse();
};

}  // namespace kyr
