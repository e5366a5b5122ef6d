#pragma once

#include <cstdint>

#include "kyr/engine/sql_column.h"

namespace kyr {

/// A column of an Oracle 7 table or result, as the connection makes it. A copy keeps every
/// member, its description among them.
///
/// As the server changes a column in place only in its nullability, `AlterCompare` counts as
/// the same what the server stores alike: BIT and TINYINT (both NUMBER(3,0)), TIMESTAMP and
/// DATE or TIME (all DATE), and currency and DECIMAL(19,4). Length and scale count for the
/// types that have them.
class KyrORCL7Column : public KyrSqlColumn {
  KYR_DECLARE_TYPE(KyrSqlColumn)

 public:
  using KyrSqlColumn::KyrSqlColumn;
  KyrORCL7Column(const KyrORCL7Column& other);

  KyrColumn* Clone() const override;
  /// Whether this stored column needs no ALTER TABLE to become `edited`: compatible types,
  /// equal length and scale where they count, equal flags under `mask`, and equal names (with
  /// regard to case when this column's name is case-sensitive).
  bool AlterCompare(const KyrColumn& edited, std::uint16_t mask) const override;
  /// Whether the server stores the two columns with the same type, length and scale.
  bool SameStorage(const KyrColumn& edited) const;

 protected:
  ~KyrORCL7Column() override;
};

}  // namespace kyr
