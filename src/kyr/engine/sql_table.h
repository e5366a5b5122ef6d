#pragma once

#include <utility>
#include <vector>

#include "kyr/engine/table.h"

namespace kyr {

/// The size that a column type takes in CREATE and ALTER statements: "(length)" for character
/// and binary types, "(length,scale)" for numeric and decimal ones, nothing for the others.
String TypeSize(KyrDatabaseType type, std::uint32_t length, std::uint16_t scale);

/// The table of an SQL server that changes a table column by column with ALTER TABLE. It
/// turns the stored definition into the edited one, matching columns by name, in a fixed
/// order: drop the removed columns, alter the changed ones, add the new ones, then drop and
/// re-create the primary key where its columns changed. The driver gives the statements of the
/// three column operations; the primary-key statements are the base's.
///
/// The statements run on a second connection with the same options, inside one transaction
/// that the first failure rolls back, so that a refused alteration leaves the table as it was.
/// Where the server commits structure changes at once, what ran stays done: after a failure
/// the stored columns are read again from the source, and a primary key that was dropped on
/// the way is created again under its old name. The first error stays in the status. An
/// alteration is refused with a sequence error while the table's own connection has a
/// transaction open, whose locks the second connection would wait for.
///
/// The stored columns are expected to be `KyrSqlColumn`s, which the driver's connection makes.
class KyrSqlTable : public KyrTable {
  KYR_DECLARE_TYPE(KyrTable)

 public:
  explicit KyrSqlTable(KyrConnection* connection);
  ~KyrSqlTable() override;

  /// The name of the table's primary-key constraint; empty when the table has none or the
  /// alteration under way dropped it.
  const String& GetPrimaryKeyName() const { return primaryKeyName_; }

  /// Appends the column's definition for CREATE TABLE and ALTER TABLE ... ADD: its quoted
  /// name, a blank, the server's type name, "(length)" for character and binary types,
  /// "(length,scale)" for NUMERIC and DECIMAL, and " NOT NULL" unless the column is nullable.
  /// False with "S1C00", leaving the text, when the server has no type for the column.
  bool AddColumnTypeString(String& text, const KyrColumn& column);

 protected:
  /// Changes the table until it matches the edited columns (see the class).
  bool AlterImpl() override;

  /// Drops the constraint of the primary-key name.
  virtual bool DropPrimaryKey();
  /// Adds the primary key of the edited columns that are primary-key columns; true without a
  /// statement when there are none.
  virtual bool CreatePrimaryKey();

  // The driver's part. Each runs its statements with `Execute`, so that they go into the
  // alteration's transaction, sets the table's status and answers true when it is 10 or 11; a
  // server that cannot do it answers with the driver-not-capable error.

  /// Drops the stored column from the table.
  virtual bool DropColumn(const KyrColumn* column) = 0;
  /// Adds the edited columns to the table.
  virtual bool AddColumns(const std::vector<KyrColumn*>& columns) = 0;
  /// Changes the stored column to the edited definition in place, keeping its data. A change
  /// that the server can make only by dropping the column is refused, never carried out so.
  virtual bool AlterColumn(const KyrColumn* stored, const KyrColumn* edited) = 0;

  void SetPrimaryKeyName(const String& name) { primaryKeyName_ = name; }
  /// Runs a statement on the table's connection, or during an alteration on the connection
  /// that carries its transaction, and takes its status: true for 10 or 11.
  bool Execute(const String& statement);

  /// The steps of `AlterImpl`, each false at the first failure, for a driver that runs them in
  /// an order or a bracket of its own. The stored columns follow what each step did.
  bool DropRemovedColumns();
  bool AlterChangedColumns();
  bool AddNewColumns();
  bool DropChangedPrimaryKey();
  /// Drops the primary key once, for a column that leaves or joins it.
  bool DropPrimaryKeyOnce();
  /// Reads the stored columns again after a failed alteration, keeping its status; a key that
  /// is gone is added again under its old name over those of its columns that stayed. `before`
  /// holds the stored columns and `keyName` the key's name from before the alteration.
  void ReadStructureAfterFailure(const String& keyName, const KyrColumns& before);

 private:
  /// Points `Execute` at a connection for the life of the object.
  class StatementsOn {
   public:
    StatementsOn(KyrConnection*& target, KyrConnection& connection)
        : target_(target), old_(std::exchange(target, &connection)) {}
    StatementsOn(const StatementsOn&) = delete;
    StatementsOn& operator=(const StatementsOn&) = delete;
    ~StatementsOn() { target_ = old_; }

   private:
    KyrConnection*& target_;
    KyrConnection* old_;
  };

  bool AlterInTransaction(KyrConnection& transaction);
  /// Adds the key of the columns before the alteration again under the name it had.
  void RestorePrimaryKey(const String& name, const KyrColumns& before);
  /// The quoted names of the columns that belong to the primary key, separated by ',' and
  /// closed by ')'; empty when none does.
  String PrimaryKeyList(const KyrColumns& columns) const;
  String primaryKeyName_;
  /// The connection that the statements of the running alteration go to; null outside one.
  KyrConnection* alteringOn_ = nullptr;
};

}  // namespace kyr
