#pragma once

#include <cstdint>

#include "kyr/engine/column.h"

namespace kyr {

/// A column of a table on an SQL server that changes tables column by column
/// (`KyrSqlTable`). It knows whether it already matches an edited definition as far as the
/// server can change a column.
class KyrSqlColumn : public KyrColumn {
  KYR_DECLARE_TYPE(KyrColumn)

 public:
  using KyrColumn::KyrColumn;
  /// A column of the server made from any description, as a copy.
  explicit KyrSqlColumn(const KyrColumn& column) : KyrColumn(column) {}
  KyrSqlColumn(const KyrSqlColumn& other) = default;

  KyrColumn* Clone() const override;
  /// Whether this stored column needs no alteration to become `edited`: the same type, the
  /// same length and scale where the type has them, and the same flags of `mask`. Names are
  /// not compared. A driver whose server cannot change some of these narrows the comparison.
  virtual bool AlterCompare(const KyrColumn& edited, std::uint16_t mask) const;

 protected:
  ~KyrSqlColumn() override;
};

}  // namespace kyr
