#include "kyr/drivers/adabas/metadata.h"

#include "kyr/drivers/adabas/connection.h"
#include "kyr/engine/relation.h"

namespace kyr {
namespace {

/// An answer of `getInfo` that does not depend on the server's installation.
struct FixedInfo {
  MetaInfo information;
  std::int16_t value;
};

constexpr std::int16_t kAvailable = 3;
constexpr std::int16_t kCoreGrammar = 3;
constexpr std::int16_t kEntryLevel = 1;
constexpr std::int16_t kOuterJoins = 1;
constexpr std::int16_t kEveryDeleteRule = RelationRule::Cascade | RelationRule::Restrict |
                                          RelationRule::SetDefault | RelationRule::SetNull;

constexpr FixedInfo kFixedInfo[] = {
    {MetaInfo::Indexes, kAvailable},
    {MetaInfo::Views, kAvailable},
    {MetaInfo::IdentifierCase, static_cast<std::int16_t>(MetaIdentifierCase::Upper)},
    {MetaInfo::QuotedIdentifierCase, static_cast<std::int16_t>(MetaIdentifierCase::CaseSensitive)},
    {MetaInfo::UpdateRules, RelationRule::None},
    {MetaInfo::DeleteRules, kEveryDeleteRule},
    {MetaInfo::SqlConformance, kEntryLevel},
    {MetaInfo::SqlGrammar, kCoreGrammar},
    {MetaInfo::OuterJoins, kOuterJoins},
};

}  // namespace

KyrAdaMetaData::KyrAdaMetaData(KyrAdaConnection* connection) : KyrODBCMetaData(connection) {}

bool KyrAdaMetaData::isCapableImpl(std::int16_t capability) const {
  switch (static_cast<MetaCapability>(capability)) {
    case MetaCapability::ColumnAliases:
    case MetaCapability::Relations:
      return true;
    default:
      return KyrODBCMetaData::isCapableImpl(capability);
  }
}

XaqAny KyrAdaMetaData::getInfoImpl(std::int16_t information) const {
  for (const FixedInfo& fixed : kFixedInfo) {
    if (static_cast<std::int16_t>(fixed.information) != information) continue;
    XaqAny any;
    any.setINT16(fixed.value);
    return any;
  }
  return KyrODBCMetaData::getInfoImpl(information);
}

}  // namespace kyr
