/*
 * Answers the engine's questions about the connection with fixed values, wrapped in the variant
 * type that fits each answer; nothing is asked of the address book itself.
 */
#include "kyr/drivers/addressbook/metadata.h"

#include "kyr/drivers/addressbook/connection.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

/// The identifier case that the descriptor reports: names are compared as written.
constexpr char16_t kProductVersion[] = u"0.1";

XaqAny Bool(bool value) {
  XaqAny any;
  any.setBOOL(value);
  return any;
}

XaqAny Int16(std::int16_t value) {
  XaqAny any;
  any.setINT16(value);
  return any;
}

XaqAny Text(const wum::OUString& text) {
  XaqAny any;
  any.setString(text);
  return any;
}

}  // namespace

KyrADDRMetaData::KyrADDRMetaData(KyrADDRConnection* connection) : KyrMetaData(connection) {}

// Any capability other than these two is denied, including ones the engine may add later.
bool KyrADDRMetaData::isCapableImpl(std::int16_t capability) const {
  return capability == static_cast<std::int16_t>(MetaCapability::ColumnAliases) ||
         capability == static_cast<std::int16_t>(MetaCapability::CorrelationNames);
}

XaqAny KyrADDRMetaData::getInfoImpl(std::int16_t information) const {
  switch (static_cast<MetaInfo>(information)) {
    case MetaInfo::IdentifierCase:
    case MetaInfo::QuotedIdentifierCase:
      return Int16(static_cast<std::int16_t>(MetaIdentifierCase::CaseSensitive));
    case MetaInfo::ReadOnly:
      // This speaks for the connection as a whole. A single cursor still refuses to store or
      // delete when its service cursor offers no update interface.
      return Bool(false);
    case MetaInfo::SchemaUsage:
      return Int16(static_cast<std::int16_t>(NameUsage::DataManipulation));
    case MetaInfo::CatalogAtStart:
      return Bool(true);
    case MetaInfo::ProductVersion:
      return Text(kProductVersion);
    case MetaInfo::IdentifierQuote:
      return Text(u"\"");
    case MetaInfo::CatalogSeparator:
      return Text(u"");
    case MetaInfo::SearchPatternEscape:
      return Text(u"\\");
    default:
      // Information without a case of its own is answered with a 16-bit zero, so an entry that
      // needs text or a truth value must get its own case.
      return Int16(0);
  }
}

}  // namespace kyr
