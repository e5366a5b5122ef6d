/*
 * Sets up access to delimited text files. The constructor reads the format options once into
 * fields, and each table it creates is given the connection. The column types and the driver's own
 * capability answers are fixed in the code.
 */
#include "kyr/file/flat/connection.h"

#include "kyr/file/flat/table.h"

namespace kyr {

KyrFLATConnection::KyrFLATConnection(KyrEnvironment* environment, const String& connect)
    : KyrFILEConnection(environment, connect, "txt") {
  fixed_ = GetOptions().OptionBool("FIX");
  header_ = GetOptions().OptionBool("HDR");
  fieldDelimiter_ = Delimiter("DEL", ';');
  stringDelimiter_ = Delimiter("STR", '"');
  decimalDelimiter_ = Delimiter("DECDEL", 0);
  thousandsDelimiter_ = Delimiter("THODEL", 0);
}

KyrFLATConnection::~KyrFLATConnection() = default;

// An empty value gives `absent`, and otherwise only the first character or the code counts. A
// digit can therefore be a delimiter only through its code: 48 gives the character 0. Codes are
// cut to their low eight bits, so 300 becomes 44, the comma.
char KyrFLATConnection::Delimiter(const char* option, char absent) const {
  const String value = OptionValue(option);
  if (value.empty()) return absent;
  // A value that begins with a digit is a character code: 9 is the tab, 59 the ';'.
  if (value.front() >= '0' && value.front() <= '9')
    return static_cast<char>(GetOptions().OptionInt(option) & 0xFF);
  return value.front();
}

KyrTable* KyrFLATConnection::CreateTableImpl() { return new KyrFLATTable(this); }

void KyrFLATConnection::FillTypeList(KyrTypeInfoList& types) {
  struct Type {
    const char* name;
    KyrDatabaseType type;
    std::uint32_t precision;
    std::uint8_t maximumScale;
    bool nullable;
  };
  constexpr Type kTypes[] = {
      {"CHAR", KyrDatabaseType::Char, 255, 0, false},
      {"VARCHAR", KyrDatabaseType::VarChar, 255, 0, false},
      {"LONGVARCHAR", KyrDatabaseType::LongVarChar, 65535, 0, false},
      {"DECIMAL", KyrDatabaseType::Decimal, 15, 15, false},
      {"NUMERIC", KyrDatabaseType::Numeric, 15, 15, false},
      {"DOUBLE", KyrDatabaseType::Double, 0, 0, true},
      {"INTEGER", KyrDatabaseType::Integer, 0, 0, true},
      {"DATE", KyrDatabaseType::Date, 0, 0, true},
      {"DATETIME", KyrDatabaseType::Timestamp, 0, 0, true},
      {"TIME", KyrDatabaseType::Time, 0, 0, true},
  };
  for (const Type& type : kTypes) {
    auto info = std::make_unique<KyrTypeInfo>();
    info->flags = type.nullable ? TypeInfoFlags(TypeInfoFlag::Nullable) : TypeInfoFlags();
    info->maximumScale = type.maximumScale;
    info->precision = type.precision;
    info->type = type.type;
    info->searchability = kSearchAll;
    info->typeName = type.name;
    // Types are appended, so entries already in the list stay in front.
    types.push_back(std::move(info));
  }
}

bool KyrFLATConnection::IsCapableImpl(KyrCapability capability) const {
  // The text driver answers yes to 6 and to 8 as well, whose meaning the engine leaves to the
  // drivers.
  constexpr auto kSixth = static_cast<KyrCapability>(6);
  // The order matters: these refusals come first, then the driver's own yes, and only what is left
  // goes to the base class. Asking the base class earlier would let its answer replace the
  // driver's.
  if (capability == KyrCapability::Writable || capability == KyrCapability::BulkInsert)
    return false;
  if (capability == kSixth || capability == KyrCapability::ReadUncommitted) return true;
  return KyrConnection::IsCapableImpl(capability);
}

}  // namespace kyr
