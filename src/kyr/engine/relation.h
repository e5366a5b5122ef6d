#pragma once

#include <cstdint>

#include "kyr/engine/columns.h"
#include "kyr/engine/object.h"
#include "kyr/engine/ref.h"

namespace kyr {

class KyrColumn;
class KyrColumnRelation;
class KyrConnection;

/// What a foreign key does when the referenced key changes or its row goes. A rule is a set of
/// these bits, as catalogs report them.
struct RelationRule {
  enum : std::uint16_t {
    None = 0,
    Cascade = 1,
    Restrict = 2,
    SetDefault = 4,
    SetNull = 8,
  };
};

/// One foreign-key relation between two tables of a connection, a child of the connection
/// listed under its name: the referencing table, which holds the foreign key, the referenced
/// table, the column pairs (`KyrColumnRelation`s from position 1, column 0 being the bookmark
/// column), the rules for update and delete and the constraint name.
///
/// Made open and new: it counts as not yet created in the data source until `Open()` marks it
/// as read from the catalog or `Update` creates it. Drivers derive their own relation class and
/// replace `DoRefresh`, which reads the relation from the catalog again.
///
/// Lifetime: as a table's, a relation stays listed when the last reference goes unless it is
/// new. A successful `Drop` or a `Refresh` that finds it gone takes it out of its connection,
/// which may destroy it.
class KyrRelation : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// An empty name becomes a temporary one (`CreateTempName`).
  KyrRelation(KyrConnection* connection, const String& name);
  ~KyrRelation() override;

  /// The parent connection; null once it has gone.
  virtual KyrConnection* GetConnection() const;
  /// Marks a new relation as existing in the data source; the sequence error otherwise.
  bool Open() override;
  /// Creates a new relation in the data source with ALTER TABLE ... ADD ... FOREIGN KEY. A
  /// relation of a temporary name is read back afterwards, since the source named it; when
  /// that fails the relation keeps what it had, and `Update` succeeds. Refused with "S1010"
  /// for a relation that exists already.
  virtual bool Update();
  /// Drops the relation from the data source (a new one needs no statement) and takes it out
  /// of its connection, which may destroy it.
  virtual bool Drop();
  /// Reads an existing relation again through the driver; a new one keeps its pairs and
  /// answers true. False for a relation that the source no longer has, which leaves its
  /// connection and may be destroyed.
  bool Refresh() override;
  /// Another relation with the same rules, names and column pairs (their flags not compared).
  bool Compare(const KyrObj& other) const override;

  /// A new column pair: a copy of the column that refers to `relatedName` (or, when empty, to
  /// a column of its own name), for the caller to append to the pairs.
  KyrColumnRelation* CreateColumn(const KyrColumn& column, const String& relatedName) const;
  /// Lists the relation in its connection under its current name again.
  void NameChanged();

  /// "1Rel", the date and time in the application's conventions, and a number that no other
  /// call of the process gives. Such a name is the engine's, never the data source's.
  static String CreateTempName();
  /// Whether the name begins with "1Rel".
  static bool IsTempName(const String& name);

  const String& GetName() const { return name_; }
  void SetName(const String& name) { name_ = name; }
  const String& GetReferencingTable() const { return referencingTable_; }
  void SetReferencingTable(const String& table) { referencingTable_ = table; }
  const String& GetReferencedTable() const { return referencedTable_; }
  void SetReferencedTable(const String& table) { referencedTable_ = table; }
  std::uint16_t GetUpdateRule() const { return updateRule_; }
  void SetUpdateRule(std::uint16_t rule) { updateRule_ = rule; }
  std::uint16_t GetDeleteRule() const { return deleteRule_; }
  void SetDeleteRule(std::uint16_t rule) { deleteRule_ = rule; }
  /// The column pairs from position 1 on; column 0 is the bookmark column.
  KyrColumns* GetColumns() const { return columns_.get(); }

 protected:
  /// Leaves the connection's relation list, so that detaching the relation directly leaves
  /// nothing pointing at it.
  void RemovingFromParent() override;
  /// The statement that creates the relation: ALTER TABLE ... ADD [CONSTRAINT name] FOREIGN
  /// KEY ... REFERENCES ..., with the rules that are set. Drivers whose servers speak
  /// otherwise give their own.
  virtual String CreateStatement(KyrConnection& connection) const;
  /// The statement that drops a stored relation: ALTER TABLE ... DROP CONSTRAINT name.
  virtual String DropStatement(KyrConnection& connection) const;

 private:
  /// Reads a relation just created back, keeping what it had when that fails.
  void ReadBack();

  ODbRef<KyrColumns> columns_;
  String referencingTable_;
  String referencedTable_;
  std::uint16_t updateRule_ = RelationRule::None;
  std::uint16_t deleteRule_ = RelationRule::None;
  String name_;
};

}  // namespace kyr
