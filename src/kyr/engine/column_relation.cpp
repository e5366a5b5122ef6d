#include "kyr/engine/column_relation.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrColumnRelation)

KyrColumnRelation::KyrColumnRelation(const KyrColumn& column, const String& relatedName)
    : KyrColumn(column), relatedName(relatedName.empty() ? column.name : relatedName) {}

KyrColumnRelation::KyrColumnRelation(const KyrColumnRelation& other)
    : KyrColumnRelation(other, other.relatedName) {}

KyrColumnRelation::~KyrColumnRelation() = default;

KyrColumn* KyrColumnRelation::Clone() const { return new KyrColumnRelation(*this); }

}  // namespace kyr
