/*
 * Turns the answers of a client's information calls into the codes of the engine's metadata. A
 * question enters through one of the four Impl overrides, which finds the matching information id
 * in a table or a switch, asks the client and maps the letter, number or bit mask that comes back.
 * The asking goes through Text, Short and Long, which call the virtual functions a driver class
 * supplies and turn a failed call into an empty text or 0. Where a real 0 has a meaning of its
 * own, the code calls InfoShort itself and tests its result. No answer is stored here, so a
 * repeated question is asked again.
 */
#include "kyr/drivers/cli/meta_data.h"

#include <utility>

#include "kyr/engine/database_type.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using cli::Info;

/// Information ids that have no name of their own in the list of the call-level types.
enum class ExtraInfo : std::uint16_t {
  OuterJoins = 38,
  OwnerTerm = 39,
  DriverOdbcVersion = 77,
  CreateView = 134,
  ForeignKeyDeleteRule = 156,
  ForeignKeyUpdateRule = 157,
};

// Gives an extra id the type that the asking functions take: OwnerTerm, for example, becomes the
// Info whose value is 39.
constexpr Info Id(ExtraInfo info) { return static_cast<Info>(info); }

/// Identifier cases of SQLGetInfo and those of the engine's metadata.
MetaIdentifierCase IdentifierCaseOf(std::uint16_t answer) {
  switch (static_cast<cli::IdentifierCaseAnswer>(answer)) {
    case cli::IdentifierCaseAnswer::Upper:
      return MetaIdentifierCase::Upper;
    case cli::IdentifierCaseAnswer::Lower:
      return MetaIdentifierCase::Lower;
    case cli::IdentifierCaseAnswer::Sensitive:
      return MetaIdentifierCase::CaseSensitive;
    // Any number without a case above ends here, so the caller gets a valid code whatever the
    // driver returned.
    default:
      return MetaIdentifierCase::AsWritten;
  }
}

struct LimitInfo {
  MetaLimit limit;
  Info info;
  // Selects the asking function: true reads a 32-bit answer with Long, false a 16-bit one with
  // Short. It must match the width that SQLGetInfo defines for the id.
  bool isLong;
};

// A limit without a row here makes getLimitImpl answer 0, which is also what ODBC drivers report
// for no limit or an unknown one.
constexpr LimitInfo kLimitInfos[] = {
    {MetaLimit::BinaryLiteral, Info::MaxBinaryLiteralLength, true},
    {MetaLimit::CharacterLiteral, Info::MaxCharLiteralLength, true},
    {MetaLimit::ColumnName, Info::MaxColumnNameLength, false},
    {MetaLimit::ColumnsInGroupBy, Info::MaxColumnsInGroupBy, false},
    {MetaLimit::ColumnsInIndex, Info::MaxColumnsInIndex, false},
    {MetaLimit::ColumnsInOrderBy, Info::MaxColumnsInOrderBy, false},
    {MetaLimit::ColumnsInSelect, Info::MaxColumnsInSelect, false},
    {MetaLimit::ColumnsInTable, Info::MaxColumnsInTable, false},
    {MetaLimit::Index, Info::MaxIndexSize, true},
    {MetaLimit::CatalogName, Info::MaxCatalogNameLength, false},
    {MetaLimit::SchemaName, Info::MaxSchemaNameLength, false},
    {MetaLimit::Statement, Info::MaxStatementLength, true},
    {MetaLimit::TableName, Info::MaxTableNameLength, false},
    {MetaLimit::TablesInSelect, Info::MaxTablesInSelect, false},
    {MetaLimit::UserName, Info::MaxUserNameLength, false},
};

struct TextInfo {
  MetaInfo information;
  Info info;
};

// These questions are answered with the driver's own text. getInfoImpl searches this table before
// its switch, so a row here takes precedence over a case for the same code.
constexpr TextInfo kTexts[] = {
    {MetaInfo::DataSourceName, Info::DataSourceName},
    {MetaInfo::DriverName, Info::DriverName},
    {MetaInfo::InterfaceVersion, Id(ExtraInfo::DriverOdbcVersion)},
    {MetaInfo::ProductVersion, Info::DriverVersion},
    {MetaInfo::ProductName, Info::DbmsName},
    {MetaInfo::CatalogTerm, Info::CatalogTerm},
    {MetaInfo::ProcedureTerm, Info::ProcedureTerm},
    {MetaInfo::SchemaTerm, Id(ExtraInfo::OwnerTerm)},
    {MetaInfo::TableTerm, Info::TableTerm},
    {MetaInfo::IdentifierQuote, Info::IdentifierQuoteChar},
    {MetaInfo::Keywords, Info::Keywords},
    {MetaInfo::CatalogSeparator, Info::CatalogNameSeparator},
    {MetaInfo::SearchPatternEscape, Info::SearchPatternEscape},
    {MetaInfo::ExtraNameCharacters, Info::SpecialCharacters},
};

/// A column type's conversion-mask information and its bit in such masks.
struct Conversion {
  KyrDatabaseType type;
  Info info;
  std::uint32_t bit;
};

// Each row serves two roles: `info` is asked when the type is the source of a conversion, and
// `bit` is tested when it is the target. Other shares the id and bit of LongVarBinary, and
// Currency those of Numeric.
constexpr Conversion kConversions[] = {
    {KyrDatabaseType::Bit, Info::ConvertBit, 0x1000},
    {KyrDatabaseType::TinyInt, Info::ConvertTinyInt, 0x2000},
    {KyrDatabaseType::BigInt, Info::ConvertBigInt, 0x4000},
    {KyrDatabaseType::LongVarBinary, Info::ConvertLongVarBinary, 0x40000},
    {KyrDatabaseType::VarBinary, Info::ConvertVarBinary, 0x800},
    {KyrDatabaseType::Binary, Info::ConvertBinary, 0x400},
    {KyrDatabaseType::LongVarChar, Info::ConvertLongVarChar, 0x200},
    {KyrDatabaseType::Char, Info::ConvertChar, 0x01},
    {KyrDatabaseType::Numeric, Info::ConvertNumeric, 0x02},
    {KyrDatabaseType::Decimal, Info::ConvertDecimal, 0x04},
    {KyrDatabaseType::Integer, Info::ConvertInteger, 0x08},
    {KyrDatabaseType::SmallInt, Info::ConvertSmallInt, 0x10},
    {KyrDatabaseType::Real, Info::ConvertFloat, 0x20},
    {KyrDatabaseType::Double, Info::ConvertDouble, 0x80},
    {KyrDatabaseType::VarChar, Info::ConvertVarChar, 0x100},
    {KyrDatabaseType::Date, Info::ConvertDate, 0x8000},
    {KyrDatabaseType::Time, Info::ConvertTime, 0x10000},
    {KyrDatabaseType::Timestamp, Info::ConvertTimestamp, 0x20000},
    {KyrDatabaseType::Other, Info::ConvertLongVarBinary, 0x40000},
    {KyrDatabaseType::Currency, Info::ConvertNumeric, 0x02},
};

// Null means that the type has no row, which callers must test before they read the result.
const Conversion* ConversionOf(std::int16_t type) {
  for (const Conversion& conversion : kConversions)
    if (static_cast<std::int16_t>(conversion.type) == type) return &conversion;
  return nullptr;
}

/// The first of the rule bits that is set.
std::int16_t FirstRule(std::uint32_t mask) {
  // The bits are tried from the lowest up and the bit itself is the result: a mask of 0x0A gives
  // 2, because 0x02 is met before 0x08. An empty mask, which is also what a failed Long call
  // leaves, gives 0.
  for (const std::uint32_t bit : {0x01u, 0x02u, 0x04u, 0x08u})
    if (mask & bit) return static_cast<std::int16_t>(bit);
  return 0;
}

XaqAny Int16(std::int16_t value) {
  XaqAny any;
  any.setINT16(value);
  return any;
}

XaqAny Bool(bool value) {
  XaqAny any;
  any.setBOOL(value);
  return any;
}

/// The names of the functions whose bits a function mask of SQLGetInfo sets.
String FunctionNames(std::uint32_t mask, std::initializer_list<const char*> names) {
  // The order of the names is the rule here: the first belongs to bit 0x01 and each next one to
  // the next higher bit. With the three system functions, a mask of 0x05 gives "USERNAME,IFNULL",
  // since 0x02 is clear. A list may hold at most 32 names, the width of the mask.
  String text;
  std::uint32_t bit = 1;
  for (const char* name : names) {
    if (mask & bit) {
      if (!text.empty()) text += ',';
      text += name;
    }
    // The bit moves on for a skipped name too; otherwise the names after it would be tested
    // against the wrong bits.
    bit <<= 1;
  }
  return text;
}

}  // namespace

// The local text is handed out only when the call succeeded, so anything a failed call left in it
// is dropped.
String KyrCliMetaData::Text(Info info) const {
  String value;
  return InfoText(info, value) ? value : String();
}

// A failed call and a real answer of 0 look the same to the caller. Code that must tell them apart
// uses InfoShort, as getInfoImpl does for NULL concatenation and sorting.
std::uint16_t KyrCliMetaData::Short(Info info) const {
  std::uint16_t value = 0;
  return InfoShort(info, value) ? value : 0;
}

std::uint32_t KyrCliMetaData::Long(Info info) const {
  std::uint32_t value = 0;
  return InfoLong(info, value) ? value : 0;
}

// The test for an empty text comes first because text[0] needs a character. A failed call
// therefore answers false for whichever letter is asked.
bool KyrCliMetaData::StartsWith(Info info, char c) const {
  const String text = Text(info);
  return !text.empty() && text[0] == c;
}

bool KyrCliMetaData::isCapableImpl(std::int16_t capability) const {
  switch (static_cast<MetaCapability>(capability)) {
    case MetaCapability::ColumnAliases:
      return StartsWith(Info::ColumnAlias, 'Y');
    case MetaCapability::CorrelationNames:
      return Short(Info::CorrelationName) != 0;
    case MetaCapability::Convert:
      return true;
    case MetaCapability::ExpressionsInOrderBy:
      return StartsWith(Info::ExpressionsInOrderBy, 'Y');
    case MetaCapability::GroupBy:
      return Short(Info::GroupBy) != 0;
    case MetaCapability::GroupByBeyondSelect:
      return Short(Info::GroupBy) != 2;
    case MetaCapability::GroupByUnrelated:
      // 3 is SQL_GB_NO_RELATION: the grouped columns and the selected ones need not be related.
      return Short(Info::GroupBy) == 3;
    case MetaCapability::NotNullColumns:
      // 1 is SQL_NNC_NON_NULL. A failed call reads as 0, so NOT NULL columns are claimed only when
      // the driver confirms them.
      return Short(Info::NonNullableColumns) == 1;
    case MetaCapability::Relations:
      // Both key catalogs together are proof enough; one alone is not, and then the driver's
      // letter for the integrity facility decides.
      return (FunctionAvailable(cli::Function::PrimaryKeys) &&
              FunctionAvailable(cli::Function::ForeignKeys)) ||
             StartsWith(Info::IntegrityEnhancementFacility, 'Y');
    case MetaCapability::OrderByUnrelated:
      // The driver is asked whether ORDER BY columns must be in the select list, so its "N" is the
      // yes of this capability. An empty text after a failed call is not "N" and gives false.
      return StartsWith(Info::OrderByColumnsInSelect, 'N');
    case MetaCapability::Union:
      return (Long(Info::Union) & 0x01) != 0;
    case MetaCapability::UnionAll:
      return (Long(Info::Union) & 0x02) != 0;
    case MetaCapability::Transactions:
      return Short(Info::TransactionCapable) != 0;
  }
  return false;
}

XaqAny KyrCliMetaData::getInfoImpl(std::int16_t information) const {
  for (const TextInfo& text : kTexts) {
    if (static_cast<std::int16_t>(text.information) != information) continue;
    XaqAny any;
    // The client's text is in the system's encoding and has to be converted before the engine can
    // hold it.
    any.setString(StringToOUString(Text(text.info), TextEncoding::System));
    return any;
  }
  switch (static_cast<MetaInfo>(information)) {
    case MetaInfo::AlterTable: {
      const std::uint32_t alter = Long(Info::AlterTable);
      // The bits 9 are part of the answer whatever the driver says. SQL_AT_DROP_COLUMN (0x02) adds
      // 4 and SQL_AT_ADD_COLUMN (0x01) adds 2, so a mask of 0x03 gives 15 and a failed call leaves
      // 9.
      return Int16(static_cast<std::int16_t>(9 | (alter & 0x02 ? 4 : 0) | (alter & 0x01 ? 2 : 0)));
    }
    case MetaInfo::Indexes:
      return Int16(FunctionAvailable(cli::Function::Statistics) ? 3 : 0);
    case MetaInfo::Views:
      return Int16(Long(Id(ExtraInfo::CreateView)) & 0x01 ? 3 : 0);
    case MetaInfo::IdentifierCase:
      return Int16(static_cast<std::int16_t>(IdentifierCaseOf(Short(Info::IdentifierCase))));
    case MetaInfo::QuotedIdentifierCase:
      return Int16(static_cast<std::int16_t>(IdentifierCaseOf(Short(Info::QuotedIdentifierCase))));
    case MetaInfo::ReadOnly:
      return Bool(StartsWith(Info::DataSourceReadOnly, 'Y'));
    case MetaInfo::NullConcatenation: {
      // SQL_CB_NULL, a NULL result, is 0. The starting value of 1 and the test of the call keep a
      // failure from being read as that answer.
      std::uint16_t behaviour = 1;
      return Bool(InfoShort(Info::ConcatNullBehavior, behaviour) && behaviour == 0);
    }
    case MetaInfo::NullSorting: {
      // SQL_NC_HIGH is 0: NULLs sort as the highest values.
      std::uint16_t collation = 0;
      // A failed call gives 0 here, while a driver that really answered 0 reaches the last return
      // and gives 3.
      if (!InfoShort(Info::NullCollation, collation)) return Int16(0);
      // The remaining answers are SQL_NC_END (4), SQL_NC_START (2) and SQL_NC_LOW (1), which
      // become 1, 2 and 4.
      if (collation & 0x04) return Int16(1);
      if (collation & 0x02) return Int16(2);
      if (collation & 0x01) return Int16(4);
      return Int16(3);
    }
    case MetaInfo::UpdateRules:
      return Int16(FirstRule(Long(Id(ExtraInfo::ForeignKeyUpdateRule))));
    case MetaInfo::DeleteRules:
      return Int16(FirstRule(Long(Id(ExtraInfo::ForeignKeyDeleteRule))));
    case MetaInfo::SchemaUsage:
      // 0 is SQL_FILE_NOT_SUPPORTED. A driver that treats files as tables or catalogs answers
      // something else, and its usage word is then reported as 0.
      return Int16(Short(Info::FileUsage) == 0 ? static_cast<std::int16_t>(SchemaUsage()) : 0);
    case MetaInfo::CatalogUsage:
      return Int16(Short(Info::FileUsage) == 0 ? static_cast<std::int16_t>(CatalogUsage()) : 0);
    case MetaInfo::CatalogAtStart:
      return Bool(Short(Info::CatalogLocation) == 1);
    case MetaInfo::Subqueries: {
      const std::uint32_t mask = Long(Info::Subqueries);
      std::int16_t answer = 0;
      // The correlated bit, 0x10, becomes the lowest bit of the answer and the other four move up
      // one place: a mask of 0x13 gives 1 + 2 + 4 = 7.
      for (const auto& [bit, value] :
           {std::pair{0x10u, 1}, {0x01u, 2}, {0x02u, 4}, {0x04u, 8}, {0x08u, 16}})
        if (mask & bit) answer = static_cast<std::int16_t>(answer | value);
      return Int16(answer);
    }
    case MetaInfo::IsolationLevels: {
      const std::uint32_t mask = Long(Info::TransactionIsolationOption);
      if (mask & cli::kReadCommitted) return Int16(3);
      if (mask & cli::kReadUncommitted) return Int16(1);
      if (mask & cli::kRepeatableRead) return Int16(7);
      if (mask & cli::kSerializable) return Int16(15);
      return Int16(0);
    }
    case MetaInfo::SqlConformance:
      return Int16(0);
    case MetaInfo::StringFunctions:
    case MetaInfo::SystemFunctions:
    case MetaInfo::NumericFunctions: {
      String text;
      if (information == static_cast<std::int16_t>(MetaInfo::StringFunctions)) {
        // The names follow the bit order of SQL_STRING_FUNCTIONS, so a name can be added only at
        // the position of its bit. The same holds for the two lists below.
        text = FunctionNames(Long(Info::StringFunctions),
                             {"CONCAT", "INSERT", "LEFT", "LTRIM", "LENGTH", "LOCATE", "LCASE",
                              "REPEAT", "REPLACE", "RIGHT", "RTRIM", "SUBSTRING", "UCASE", "ASCII",
                              "CHAR", "DIFFERENCE", "LOCATE_2", "SOUNDEX", "SPACE"});
      } else if (information == static_cast<std::int16_t>(MetaInfo::SystemFunctions)) {
        text = FunctionNames(Long(Info::SystemFunctions), {"USERNAME", "DBNAME", "IFNULL"});
      } else {
        text = FunctionNames(
            Long(Info::NumericFunctions),
            {"ABS", "ACOS",  "ASIN",    "ATAN",  "ATAN2", "CEILING", "COS",   "COT",
             "EXP", "FLOOR", "LOG",     "MOD",   "SIGN",  "SIN",     "SQRT",  "TAN",
             "PI",  "RAND",  "DEGREES", "LOG10", "POWER", "RADIANS", "ROUND", "TRUNCATE"});
      }
      XaqAny any;
      any.setString(StringToOUString(text, TextEncoding::System));
      return any;
    }
    case MetaInfo::SqlGrammar: {
      const std::uint16_t level = Short(Info::OdbcSqlConformance);
      // The levels are numbers from 0 to 2 and the codes are cumulative: minimum (0) gives 1, core
      // (1) gives 3 and extended (2) gives 7. A failed call reads as the minimum.
      return Int16(level & 0x02 ? 7 : level & 0x01 ? 3 : 1);
    }
    case MetaInfo::OuterJoins:
      return Int16(OuterJoins());
    default:
      return Int16(0);
  }
}

std::int32_t KyrCliMetaData::getLimitImpl(std::int16_t limit) const {
  for (const LimitInfo& entry : kLimitInfos) {
    if (static_cast<std::int16_t>(entry.limit) != limit) continue;
    return entry.isLong ? static_cast<std::int32_t>(Long(entry.info)) : Short(entry.info);
  }
  return 0;
}

// The source type chooses the mask to ask for and the target type the bit to test in it. From Char
// to Integer, ConvertChar is asked and bit 0x08 decides.
bool KyrCliMetaData::canConvertImpl(std::int16_t from, std::int16_t to) const {
  const Conversion* source = ConversionOf(from);
  const Conversion* target = ConversionOf(to);
  std::uint32_t mask = 0;
  const Info info = source ? source->info : static_cast<Info>(from);
  // Without a mask no conversion is promised.
  if (!InfoLong(info, mask)) return false;
  const std::uint32_t bit = target ? target->bit : static_cast<std::uint32_t>(to);
  return (mask & bit) != 0;
}

}  // namespace kyr
