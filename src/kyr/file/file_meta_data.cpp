/*
 * Answers questions about the driver from fixed switches, one each for capabilities, information
 * and limits. Each switch casts a plain 16-bit number to its enumeration and sends a number it
 * does not list to a default answer, so an unknown question is not an error. Only the data source
 * name and the table name limit read the connection, and both allow for it being null.
 */
#include "kyr/file/file_meta_data.h"

#include "kyr/file/file_connection.h"
#include "kyr/platform/io/url_object.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

/// Names of files in the database directory are limited to this many characters.
constexpr std::int32_t kTableNameLimit = 8;
constexpr std::int32_t kCharacterLiteralLimit = 65527;
constexpr std::int32_t kOrderByColumnsLimit = 10;

constexpr std::int16_t kMixedCase = 3;
constexpr std::int16_t kNullsAtStart = 2;
constexpr std::int16_t kMinimumGrammar = 1;

XaqAny Int16(std::int16_t value) {
  XaqAny answer;
  answer.setINT16(value);
  return answer;
}

XaqAny Bool(bool value) {
  XaqAny answer;
  answer.setBOOL(value);
  return answer;
}

// The bytes are decoded with the system encoding, so text passed in must be in that encoding.
XaqAny Text(std::string_view text) {
  XaqAny answer;
  answer.setString(StringToOUString(text, TextEncoding::System));
  return answer;
}

}  // namespace

KyrFILEMetaData::KyrFILEMetaData(KyrFILEConnection* connection) : KyrMetaData(connection) {}

bool KyrFILEMetaData::isCapableImpl(std::int16_t capability) const {
  switch (static_cast<MetaCapability>(capability)) {
    case MetaCapability::CorrelationNames:
    case MetaCapability::ExpressionsInOrderBy:
    case MetaCapability::NotNullColumns:
    case MetaCapability::OrderByUnrelated:
      return true;
    // A capability is denied until it gets a case above.
    default:
      return false;
  }
}

XaqAny KyrFILEMetaData::getInfoImpl(std::int16_t information) const {
  switch (static_cast<MetaInfo>(information)) {
    case MetaInfo::IdentifierCase:
    case MetaInfo::QuotedIdentifierCase:
      return Int16(kMixedCase);
    case MetaInfo::ReadOnly:
    case MetaInfo::NullConcatenation:
      return Bool(true);
    case MetaInfo::NullSorting:
      return Int16(kNullsAtStart);
    case MetaInfo::CatalogAtStart:
      return Bool(false);
    case MetaInfo::DataSourceName: {
      const auto* connection = static_cast<const KyrFILEConnection*>(GetConnection());
      // Without a connection there is no directory to name, but the answer keeps its string type.
      if (!connection) return Text("");
      return Text(INetURLObject(connection->GetDirectory(), INetProtocol::File).GetMainURL());
    }
    case MetaInfo::DriverName:
      return Text(DriverName());
    // These questions need cases of their own because the default would answer them with a 16-bit
    // integer, not a string.
    case MetaInfo::InterfaceVersion:
    case MetaInfo::ProductVersion:
    case MetaInfo::ProductName:
    case MetaInfo::CatalogTerm:
    case MetaInfo::ProcedureTerm:
    case MetaInfo::SchemaTerm:
    case MetaInfo::TableTerm:
    case MetaInfo::Keywords:
    case MetaInfo::CatalogSeparator:
    case MetaInfo::SearchPatternEscape:
    case MetaInfo::ExtraNameCharacters:
    case MetaInfo::StringFunctions:
    case MetaInfo::SystemFunctions:
    case MetaInfo::NumericFunctions:
      return Text("");
    case MetaInfo::IdentifierQuote:
      return Text("\"");
    case MetaInfo::SqlGrammar:
      return Int16(kMinimumGrammar);
    default:
      return Int16(0);
  }
}

std::int32_t KyrFILEMetaData::getLimitImpl(std::int16_t limit) const {
  switch (static_cast<MetaLimit>(limit)) {
    case MetaLimit::CharacterLiteral:
      return kCharacterLiteralLimit;
    case MetaLimit::ColumnsInOrderBy:
      return kOrderByColumnsLimit;
    case MetaLimit::TableName: {
      const auto* connection = static_cast<const KyrFILEConnection*>(GetConnection());
      // The condition covers both tests: 0, for no limit, needs a connection that has the option.
      // Without a connection the answer is 8, the stricter one.
      return connection && connection->HasNoFileNameLimit() ? 0 : kTableNameLimit;
    }
    case MetaLimit::TablesInSelect:
      return 1;
    default:
      return 0;
  }
}

bool KyrFILEMetaData::canConvertImpl(std::int16_t, std::int16_t) const { return false; }

}  // namespace kyr
