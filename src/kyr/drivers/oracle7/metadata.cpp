/*
 * Answers the engine's questions about an Oracle 7 connection from constant tables: capabilities,
 * information values, limits and type conversions. An information id is looked up among the
 * integers, then the texts, then a few ids handled in code, and the first match decides both the
 * value and the type that the XaqAny holds. Ids that match nothing still get an answer, 0 or
 * false, so a caller cannot tell an unknown id from a real zero. The connection is used only for
 * the data source name and as a precondition of conversions.
 */
#include "kyr/drivers/oracle7/metadata.h"

#include <algorithm>
#include <initializer_list>

#include "kyr/drivers/oracle7/connection.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using T = KyrDatabaseType;

// Capability ids from 1 to 13 are answered true, except 2; 0, 14 and negative ids are false.
constexpr std::int16_t kFirstCapability = 1;
constexpr std::int16_t kLastCapability = 13;
constexpr std::int16_t kCorrelationNames = 2;

/// The integer answers, by information id.
struct IntegerAnswer {
  MetaInfo id;
  std::int16_t value;
};
constexpr std::int16_t kAlterTable = 11;  // columns can be added, not dropped
constexpr IntegerAnswer kIntegers[] = {
    {MetaInfo::AlterTable, kAlterTable},
    {MetaInfo::Indexes, 3},
    {MetaInfo::Views, 3},
    {MetaInfo::IdentifierCase, static_cast<std::int16_t>(MetaIdentifierCase::Upper)},
    {MetaInfo::QuotedIdentifierCase, static_cast<std::int16_t>(MetaIdentifierCase::CaseSensitive)},
    {MetaInfo::NullSorting, 2},
    {MetaInfo::UpdateRules, 2},
    {MetaInfo::DeleteRules, 3},
    {MetaInfo::SchemaUsage, 13},
    {MetaInfo::CatalogUsage, 0},
    {MetaInfo::Subqueries, 15},
    {MetaInfo::IsolationLevels, 15},
    {MetaInfo::SqlConformance, 1},
    {MetaInfo::SqlGrammar, 3},
    {MetaInfo::OuterJoins, 7},
};

struct TextAnswer {
  MetaInfo id;
  const char* value;
};
// An id listed here is answered as a string; without its entry it would fall through to the INT16
// 0 at the end of getInfoImpl. The function lists are single strings split over source lines, so
// each piece but the last has to end with its semicolon.
constexpr TextAnswer kTexts[] = {
    {MetaInfo::DriverName, "ORCL7"},
    {MetaInfo::InterfaceVersion, ""},
    {MetaInfo::ProductVersion, ""},
    {MetaInfo::ProductName, ""},
    {MetaInfo::CatalogTerm, ""},
    {MetaInfo::ProcedureTerm, ""},
    {MetaInfo::SchemaTerm, "OWNER"},
    {MetaInfo::TableTerm, "TABLE"},
    {MetaInfo::IdentifierQuote, "\""},
    {MetaInfo::Keywords, ""},
    {MetaInfo::CatalogSeparator, "."},
    {MetaInfo::SearchPatternEscape, ""},
    {MetaInfo::ExtraNameCharacters, ""},
    {MetaInfo::StringFunctions,
     "CHR;CONCAT;INITCAP;LOWER;LPAD;LTRIM;NLS_INITCAP;NLS_LOWER;NLS_UPPER;REPLACE;RPAD;RTRIM;"
     "SOUNDEX;SUBSTR;SUBSTRB;TRANSLATE;UPPER;ASCII;INSTR;INSTRB;LENGTH;LENGTHB;NLSSORT"},
    {MetaInfo::SystemFunctions, "UID;USER;DUMP;USERENV;VSIZE"},
    {MetaInfo::NumericFunctions,
     "ABS;ACOS;ASIN;ATAN;ATAN;CEIL;COS;COSH;EXP;FLOOR;LN;LOG;MOD;POWER;ROUND;SIGN;SIN;SINH;"
     "SQRT;TAN;TANH;TRUNC"},
};

struct LimitAnswer {
  MetaLimit id;
  // Needs 32 bits: the statement limit of 65536 does not fit the INT16 of the integer answers.
  std::int32_t value;
};

constexpr LimitAnswer kLimitAnswers[] = {
    {MetaLimit::BinaryLiteral, 255},
    {MetaLimit::CharacterLiteral, 2000},
    {MetaLimit::ColumnName, 30},
    {MetaLimit::ColumnsInGroupBy, 255},
    {MetaLimit::ColumnsInIndex, 16},
    {MetaLimit::ColumnsInOrderBy, 255},
    {MetaLimit::ColumnsInSelect, 255},
    {MetaLimit::ColumnsInTable, 254},
    {MetaLimit::Index, 30},
    {MetaLimit::CatalogName, 30},
    {MetaLimit::SchemaName, 30},
    {MetaLimit::Statement, 65536},
    {MetaLimit::TableName, 30},
    {MetaLimit::TablesInSelect, 0},
    {MetaLimit::UserName, 30},
};

// Compares as numbers, so a type number outside the enumeration simply matches nothing.
bool In(std::int16_t type, std::initializer_list<T> types) {
  return std::any_of(types.begin(), types.end(),
                     [type](T t) { return static_cast<std::int16_t>(t) == type; });
}

XaqAny Text(const char* value) {
  XaqAny any;
  any.setString(StringToOUString(value, TextEncoding::System));
  return any;
}

}  // namespace

KyrORCL7MetaData::KyrORCL7MetaData(KyrORCL7Connection* connection) : KyrMetaData(connection) {}

bool KyrORCL7MetaData::isCapableImpl(std::int16_t capability) const {
  return capability >= kFirstCapability && capability <= kLastCapability &&
         capability != kCorrelationNames;
}

XaqAny KyrORCL7MetaData::getInfoImpl(std::int16_t information) const {
  XaqAny value;
  for (const IntegerAnswer& answer : kIntegers) {
    if (static_cast<std::int16_t>(answer.id) == information) {
      value.setINT16(answer.value);
      return value;
    }
  }
  for (const TextAnswer& answer : kTexts) {
    if (static_cast<std::int16_t>(answer.id) == information) return Text(answer.value);
  }
  const auto id = static_cast<MetaInfo>(information);
  if (id == MetaInfo::DataSourceName) {
    const KyrConnection* connection = GetConnection();
    // Text converts the characters before it returns, so the pointer from c_str() need only last
    // to the end of this statement, as it does even for a temporary string.
    return Text(connection ? connection->OptionValue("DSN").c_str() : "");
  }
  // These ids need a BOOL in the XaqAny; in kIntegers they would come out as INT16.
  if (id == MetaInfo::ReadOnly || id == MetaInfo::CatalogAtStart) {
    value.setBOOL(false);
    return value;
  }
  if (id == MetaInfo::NullConcatenation) {
    value.setBOOL(true);
    return value;
  }
  value.setINT16(0);
  return value;
}

std::int32_t KyrORCL7MetaData::getLimitImpl(std::int16_t limit) const {
  for (const LimitAnswer& answer : kLimitAnswers)
    if (static_cast<std::int16_t>(answer.id) == limit) return answer.value;
  // An unlisted limit gets the same 0 that TablesInSelect has in the table.
  return 0;
}

// No source type is in two of the lists, so the order of the tests does not matter. The relation
// is not symmetric: Double to Decimal is true, but Decimal to Double is false, since Real and
// Double appear only as sources.
bool KyrORCL7MetaData::canConvertImpl(std::int16_t from, std::int16_t to) const {
  if (!GetConnection()) return false;
  if (In(from, {T::Char, T::VarChar}))
    return In(to, {T::Bit, T::TinyInt, T::BigInt, T::VarBinary, T::Char, T::Decimal, T::Integer,
                   T::SmallInt, T::VarChar, T::Date, T::Time, T::Timestamp, T::Currency});
  if (In(from, {T::VarBinary, T::Binary}))
    return In(to, {T::VarBinary, T::Binary, T::Char, T::VarChar});
  if (In(from, {T::Date, T::Time, T::Timestamp}))
    return In(to, {T::Char, T::VarChar, T::Date, T::Time, T::Timestamp});
  if (In(from, {T::Bit, T::TinyInt, T::BigInt, T::Decimal, T::Integer, T::SmallInt, T::Real,
                T::Double, T::Currency}))
    return In(to, {T::Bit, T::TinyInt, T::BigInt, T::Char, T::Decimal, T::Integer, T::SmallInt,
                   T::VarChar, T::Currency});
  return false;
}

}  // namespace kyr
