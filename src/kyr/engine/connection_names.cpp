/*
 * Answers questions about a connection's options and about names in its SQL dialect: quoting them,
 * splitting them into catalog, schema and table, and checking or repairing their characters. The
 * quote character, catalog separator and extra name characters are state of the connection, while
 * the metadata tells whether catalogs and schemas are used in data manipulation. Validity checking
 * and repair share one character-by-character walk, so both judge a character alike.
 */
#include <algorithm>
#include <string_view>

#include "kyr/engine/connection.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/table.h"
#include "kyr/platform/text/utf8.h"

namespace kyr {
namespace {

struct CharacterSetName {
  const char* name;
  TextEncoding encoding;
};

constexpr CharacterSetName kCharacterSets[] = {
    {"ANSI", TextEncoding::Windows1252}, {"MAC", TextEncoding::MacRoman},
    {"IBMPC_437", TextEncoding::Ibm437}, {"IBMPC_850", TextEncoding::Ibm850},
    {"IBMPC", TextEncoding::Ibm850},     {"DOS", TextEncoding::Ibm850},
    {"IBMPC_860", TextEncoding::Ibm860}, {"IBMPC_861", TextEncoding::Ibm861},
    {"IBMPC_863", TextEncoding::Ibm863}, {"IBMPC_865", TextEncoding::Ibm865},
};

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

String KyrConnection::Options() const {
  String options;
  options_.Compose(options);
  return options;
}

String KyrConnection::OptionsForCopy() const {
  // Parsed again, the delimiter that composing put first would add an option without a name.
  String options = Options();
  if (options.starts_with(';')) options.erase(0, 1);
  return options;
}

String KyrConnection::OptionValue(const String& name) const {
  return options_.HasValue(name) ? options_.OptionString(name) : String();
}

void KyrConnection::SetCharacterSet(const String& name) {
  // Set before the search, so a name that is not in the table selects the system encoding instead
  // of keeping the previous one.
  characterSet_ = TextEncoding::System;
  for (const CharacterSetName& known : kCharacterSets) {
    if (EqualsIgnoreCase(name, known.name)) {
      characterSet_ = known.encoding;
      return;
    }
  }
}

bool KyrConnection::HasCaseSensitiveTableNames() const {
  // The identifier case is a set of bits, so only the Files bit is tested and others may be set
  // beside it.
  return (static_cast<std::int32_t>(identifierCase_) &
          static_cast<std::int32_t>(IdentifierCase::Files)) != 0;
}

String KyrConnection::IdentifierQuotation(const String& name) const {
  // A zero quote character means that the data source has no quoting, and the name passes through
  // unchanged.
  if (identifierQuote_ == '\0') return name;
  String quoted(1, identifierQuote_);
  for (const char c : name) {
    quoted.push_back(c);
    // A quote inside the name is doubled so that it does not end the identifier: with the quote ",
    // the name a"b becomes "a""b".
    if (c == identifierQuote_) quoted.push_back(c);
  }
  quoted.push_back(identifierQuote_);
  return quoted;
}

String KyrConnection::StringQuotation(const String& text) {
  String quoted = "'";
  for (const char c : text) {
    quoted.push_back(c);
    // Doubled for the same reason as in IdentifierQuotation: it's becomes 'it''s'.
    if (c == '\'') quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

String KyrConnection::QuoteTableName(const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return {};
  }
  const XDatabaseDescriptorRef metaData = GetMetaData();
  String quoted;
  String rest = name;
  const char separator = catalogSeparator_;
  if (meta::Uses(metaData, MetaInfo::CatalogUsage, NameUsage::DataManipulation) &&
      GetTokenCount(rest, separator) >= 2) {
    const String catalog = GetToken(rest, 0, separator);
    quoted = IdentifierQuotation(catalog) + separator;
    // Drops the catalog together with its separator. With '.' as separator and both parts in use,
    // cat.sch.tab leaves sch.tab here, and the result is the three parts quoted one by one.
    rest.erase(0, catalog.size() + 1);
  }
  // Unless exactly two parts remain, the rest is quoted as a single identifier, dots included.
  if (!meta::Uses(metaData, MetaInfo::SchemaUsage, NameUsage::DataManipulation) ||
      GetTokenCount(rest, '.') != 2) {
    quoted += IdentifierQuotation(rest);
  } else {
    quoted += IdentifierQuotation(GetToken(rest, 0, '.')) + '.' +
              IdentifierQuotation(GetToken(rest, 1, '.'));
  }
  return quoted;
}

String KyrConnection::CompleteTableName(const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return {};
  }
  return KyrTable::GetFullName(*this, name, {});
}

bool KyrConnection::QualifiedNameComponents(const String& name, String& catalog, String& schema,
                                            String& table) {
  // The catalog and schema arguments are written only when such a part is found, so the caller
  // should pass them in empty. The result is true in either case.
  const XDatabaseDescriptorRef metaData = GetMetaData();
  String rest = name;
  const char separator = catalogSeparator_;
  if (meta::Uses(metaData, MetaInfo::CatalogUsage, NameUsage::DataManipulation)) {
    if (meta::Bool(metaData, MetaInfo::CatalogAtStart)) {
      if (const std::size_t at = rest.find(separator); at != String::npos) {
        catalog = rest.substr(0, at);
        rest.erase(0, at + 1);
      }
    } else if (const std::size_t at = rest.rfind(separator); at != String::npos) {
      catalog = rest.substr(at + 1);
      rest.erase(at);
    }
  }
  if (meta::Uses(metaData, MetaInfo::SchemaUsage, NameUsage::DataManipulation) &&
      GetTokenCount(rest, '.') == 2) {
    schema = GetToken(rest, 0, '.');
    rest = GetToken(rest, 1, '.');
  }
  table = rest;
  return true;
}

bool KyrConnection::IsCharOk(char c) const {
  // Works on single bytes, so a byte of a longer extra character would match here too;
  // IsCharacterOk therefore passes on only characters of one byte.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == '_' ||
         extraNameCharacters_.find(c) != String::npos;
}

// Names are UTF-8 in memory whatever the connection's character set, which only the drivers
// convert to and from: they are read character by character.
std::string_view KyrConnection::NameCharacterAt(const String& name, std::size_t at) {
  char32_t point;
  // The view points into the bytes of the name and must not outlive it. It is empty when nothing
  // can be decoded at this position.
  return std::string_view(name).substr(at, utf8::Decode(name, at, point));
}

bool KyrConnection::IsCharacterOk(std::string_view character) const {
  // A byte that is not UTF-8 is no character of a name.
  if (character.empty()) return false;
  if (character.size() == 1) return IsCharOk(character.front());
  // A character of several bytes is allowed only as one of the extra name characters.
  for (std::size_t at = 0; at < extraNameCharacters_.size();) {
    const std::size_t length = utf8::CharacterLength(extraNameCharacters_, at);
    // Stepping by whole characters keeps a match from starting in the middle of one.
    if (std::string_view(extraNameCharacters_).substr(at, length) == character) return true;
    at += length;
  }
  return false;
}

bool KyrConnection::IsSQLNameValid(const String& name) const {
  // An empty name counts as valid, while a leading digit or underscore makes any name invalid.
  if (name.empty()) return true;
  if (IsAsciiDigit(name.front()) || name.front() == '_') return false;
  for (std::size_t at = 0; at < name.size();) {
    const std::string_view character = NameCharacterAt(name, at);
    if (!IsCharacterOk(character)) return false;
    at += character.size();
  }
  return true;
}

String KyrConnection::ConvertName(const String& name) const {
  // Repair cannot help a name that starts with a digit, because the digit itself is an allowed
  // character and would stay in front. Such a name is returned untouched.
  if (name.empty() || IsAsciiDigit(name.front()) || IsSQLNameValid(name)) return name;
  String converted;
  converted.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const std::string_view character = NameCharacterAt(name, at);
    // A byte that is not UTF-8 gives an empty view; counting it as one byte keeps the loop moving.
    // A refused character of several bytes becomes a single underscore, so the result never
    // outgrows the name.
    const std::size_t length = std::max<std::size_t>(character.size(), 1);
    if (IsCharacterOk(character)) {
      converted.append(character);
    } else {
      converted.push_back('_');
    }
    at += length;
  }
  return converted;
}

}  // namespace kyr
