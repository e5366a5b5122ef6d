/*
 * Supplies the copy and the alteration test of a server column, leaving the comparison itself to
 * `KyrColumn`.
 */
#include "kyr/engine/sql_column.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrSqlColumn)

KyrSqlColumn::~KyrSqlColumn() = default;

KyrColumn* KyrSqlColumn::Clone() const { return new KyrSqlColumn(*this); }

bool KyrSqlColumn::AlterCompare(const KyrColumn& edited, std::uint16_t mask) const {
  return CompareWithOutName(edited, mask);
}

}  // namespace kyr
