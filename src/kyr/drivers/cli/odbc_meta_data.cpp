/*
 * Answers the information calls declared by KyrCliMetaData by passing them to the ODBC connection
 * the object was made for. Without a connection the forwarders answer false or 0. Outer joins
 * alone are worked out here, because the two call sets report them differently.
 */
#include "kyr/drivers/cli/odbc_meta_data.h"

#include "kyr/drivers/cli/connection.h"

namespace kyr {
namespace {

/// SQL_OUTER_JOINS, the ODBC 2 text answer.
constexpr auto kOuterJoinsText = static_cast<cli::Info>(38);

/// SQL_OJ_CAPABILITIES bits.
enum OuterJoinBits : std::uint32_t {
  kLeft = 0x01,
  kRight = 0x02,
  kFull = 0x04,
  kNested = 0x08,
  kInner = 0x20,
};

}  // namespace

KyrODBCMetaData::KyrODBCMetaData(KyrODBCConnection* connection) : KyrCliMetaData(connection) {}

const KyrODBCConnection* KyrODBCMetaData::Odbc() const {
  // The cast holds because the constructor accepts only an ODBC connection.
  return static_cast<const KyrODBCConnection*>(GetConnection());
}

bool KyrODBCMetaData::InfoText(cli::Info info, String& value) const {
  return Odbc() && Odbc()->GetODBCInfo(info, value);
}

bool KyrODBCMetaData::InfoShort(cli::Info info, std::uint16_t& value) const {
  return Odbc() && Odbc()->GetODBCInfo(info, value);
}

bool KyrODBCMetaData::InfoLong(cli::Info info, std::uint32_t& value) const {
  return Odbc() && Odbc()->GetODBCInfo(info, value);
}

bool KyrODBCMetaData::FunctionAvailable(cli::Function function) const {
  return Odbc() && Odbc()->IsODBCFunctionAvailable(function);
}

std::uint32_t KyrODBCMetaData::SchemaUsage() const { return Odbc() ? Odbc()->SchemaUsage() : 0; }

std::uint32_t KyrODBCMetaData::CatalogUsage() const { return Odbc() ? Odbc()->CatalogUsage() : 0; }

std::int16_t KyrODBCMetaData::OuterJoins() const {
  const KyrODBCConnection* connection = Odbc();
  if (!connection) return 0;
  const std::uint32_t capabilities = Long(cli::Info::OuterJoinCapabilities);
  if (connection->IsOdbc3CallSet()) {
    std::int16_t answer = 0;
    // The codes contain one another (7 includes 3, and 3 includes 1), so the widest one wins in
    // any order: capabilities of 0x09, left and nested, give 3.
    if (capabilities & kFull) answer |= 7;
    if (capabilities & kNested) answer |= 3;
    if (capabilities & (kLeft | kRight | kInner)) answer |= 1;
    return answer;
  }
  const String text = Text(kOuterJoinsText);
  if (text == "Y") {
    // A plain "Y" is worth 1 and the capability bits can raise it: left (0x01) gives 3, full
    // (0x04) gives 7.
    std::int16_t answer = 1;
    if (capabilities & kFull) answer |= 7;
    if (capabilities & kLeft) answer |= 3;
    return answer;
  }
  if (text == "P") return 3;
  if (text == "F") return 7;
  return 0;
}

}  // namespace kyr
