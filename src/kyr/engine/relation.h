#pragma once

#include <cstdint>

#include "kyr/engine/columns.h"
#include "kyr/engine/object.h"
#include "kyr/engine/ref.h"

namespace kyr {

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
/// listed under its name. Made open and new: it counts as not yet created in the data source
/// until `Open()` marks it as read from the catalog.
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

  /// A name that no other call of the process gives, beginning with "1Rel".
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

 private:
  ODbRef<KyrColumns> columns_;
  String referencingTable_;
  String referencedTable_;
  std::uint16_t updateRule_ = RelationRule::None;
  std::uint16_t deleteRule_ = RelationRule::None;
  String name_;
};

}  // namespace kyr
