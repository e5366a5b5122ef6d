#pragma once

#include "kyr/engine/column.h"

namespace kyr {

/// One column pair of a relation: a column of the referencing table (the foreign-key column,
/// by its name) that also names the matching column of the referenced table.
class KyrColumnRelation : public KyrColumn {
  KYR_DECLARE_TYPE(KyrColumn)

 public:
  /// A copy of the column that refers to `relatedName`, or, when that is empty, to a column of
  /// its own name.
  KyrColumnRelation(const KyrColumn& column, const String& relatedName);
  KyrColumnRelation(const KyrColumnRelation& other);

  /// A copy of the pair.
  KyrColumn* Clone() const override;

  /// The matching column of the referenced table.
  String relatedName;

 protected:
  ~KyrColumnRelation() override;
};

}  // namespace kyr
