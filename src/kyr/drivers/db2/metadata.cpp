/*
 * Answers capability and information questions about a DB2 source, partly from constants and
 * partly from texts that the client reports. isCapableImpl and getInfoImpl pick out their own
 * cases and hand every other number to the ODBC base class, so an answer that DB2 fixes must be
 * caught before that call.
 */
#include "kyr/drivers/db2/metadata.h"

#include "kyr/drivers/db2/connection.h"
#include "kyr/engine/relation.h"

namespace kyr {
namespace {

/// SQLGetInfo 73, SQL_ODBC_SQL_OPT_IEF.
constexpr auto kIntegrityEnhancement = cli::Info::IntegrityEnhancementFacility;

/// SQLGetInfo 38, SQL_OUTER_JOINS, and the engine's answers for its texts.
constexpr auto kOuterJoinsText = static_cast<cli::Info>(38);
enum OuterJoinSupport : std::int16_t { kNoOuterJoins = 0, kOuterJoins = 1, kPartialOuterJoins = 3 };

/// The engine's identifier cases.
/// What the engine's index and view answers mean by "yes".
constexpr std::int16_t kAvailable = 3;
/// SQL conformance: entry level.
constexpr std::int16_t kEntryLevel = 1;

XaqAny Int16(std::int16_t value) {
  XaqAny any;
  any.setINT16(value);
  return any;
}

}  // namespace

KyrDB2MetaData::KyrDB2MetaData(KyrDB2Connection* connection) : KyrODBCMetaData(connection) {}

bool KyrDB2MetaData::isCapableImpl(std::int16_t capability) const {
  if (static_cast<MetaCapability>(capability) == MetaCapability::Relations)
    return StartsWith(kIntegrityEnhancement, 'Y');
  return KyrODBCMetaData::isCapableImpl(capability);
}

XaqAny KyrDB2MetaData::getInfoImpl(std::int16_t information) const {
  switch (static_cast<MetaInfo>(information)) {
    case MetaInfo::Indexes:
    case MetaInfo::Views:
      return Int16(kAvailable);
    case MetaInfo::IdentifierCase:
      return Int16(static_cast<std::int16_t>(MetaIdentifierCase::Upper));
    case MetaInfo::QuotedIdentifierCase:
      return Int16(static_cast<std::int16_t>(MetaIdentifierCase::CaseSensitive));
    // The rules are joined as bits in one number, so a reader has to test for the single rule
    // rather than compare the whole value.
    case MetaInfo::UpdateRules:
      return Int16(RelationRule::Restrict | RelationRule::SetNull);
    case MetaInfo::DeleteRules:
      return Int16(RelationRule::Cascade | RelationRule::Restrict | RelationRule::SetNull);
    case MetaInfo::SqlConformance:
      return Int16(kEntryLevel);
    default:
      return KyrODBCMetaData::getInfoImpl(information);
  }
}

}  // namespace kyr

namespace kyr {

// The whole text is compared, case included: "Y" gives 1, "P" gives 3, and any other text gives 0,
// so an unexpected answer turns outer joins off.
std::int16_t KyrDB2MetaData::OuterJoins() const {
  const String text = Text(kOuterJoinsText);
  if (text == "Y") return kOuterJoins;
  if (text == "P") return kPartialOuterJoins;
  return kNoOuterJoins;
}

}  // namespace kyr
