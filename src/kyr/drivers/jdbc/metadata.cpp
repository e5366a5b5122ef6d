/*
 * Answers the engine's questions about a database by asking the Java driver's
 * java.sql.DatabaseMetaData. Constant tables pair engine codes with driver questions; the
 * overriding methods look a code up, ask, and turn the reply into a bool, a number or an XaqAny.
 * Each takes the meta data object from the connection and answers false or 0 when there is none.
 * After asking, they fill a local KyrStatus through KyrJDBCCursor::SetStatus: capabilities and
 * conversions let it decide the answer, facts and limits return what they have.
 */
#include "kyr/drivers/jdbc/metadata.h"

#include <memory>
#include <span>

#include "kyr/drivers/jdbc/connection.h"
#include "kyr/drivers/jdbc/cursor.h"
#include "kyr/drivers/jdbc/java/sql_connection.h"
#include "kyr/drivers/jdbc/java/sql_meta_data.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"
#include "kyr/drivers/jdbc/types.h"
#include "kyr/engine/connection.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using Flag = java_sql_DatabaseMetaData::Flag;
using Number = java_sql_DatabaseMetaData::Number;
using Text = java_sql_DatabaseMetaData::Text;

// Held as a plain number because engine types reach convert2Java as `std::int16_t`, not as the
// enumeration.
constexpr std::int16_t kCurrency = static_cast<std::int16_t>(KyrDatabaseType::Currency);

/// The capabilities that one question answers.
struct CapabilityQuestion {
  MetaCapability capability;
  Flag question;
};
// isCapableImpl walks the whole table without stopping, so a capability belongs in one row only:
// with two, the later answer would replace the earlier. A capability without a row is answered
// false. `Relations` has no row because two questions decide it.
constexpr CapabilityQuestion kCapabilityQuestions[] = {
    {MetaCapability::ColumnAliases, Flag::supportsColumnAliasing},
    {MetaCapability::CorrelationNames, Flag::supportsTableCorrelationNames},
    {MetaCapability::Convert, Flag::supportsConvert},
    {MetaCapability::ExpressionsInOrderBy, Flag::supportsExpressionsInOrderBy},
    {MetaCapability::GroupBy, Flag::supportsGroupBy},
    {MetaCapability::GroupByBeyondSelect, Flag::supportsGroupByBeyondSelect},
    {MetaCapability::GroupByUnrelated, Flag::supportsGroupByUnrelated},
    {MetaCapability::NotNullColumns, Flag::supportsNonNullableColumns},
    {MetaCapability::OrderByUnrelated, Flag::supportsOrderByUnrelated},
    {MetaCapability::Union, Flag::supportsUnion},
    {MetaCapability::UnionAll, Flag::supportsUnionAll},
    {MetaCapability::Transactions, Flag::supportsTransactions},
};

/// The facts that a text question answers.
struct TextFact {
  MetaInfo information;
  Text question;
};
// getInfoImpl handles these ids before its switch. An id listed here must have no case there, or
// the case would overwrite the text.
constexpr TextFact kTexts[] = {
    {MetaInfo::DataSourceName, Text::getURL},
    {MetaInfo::DriverName, Text::getDriverName},
    {MetaInfo::InterfaceVersion, Text::getDriverVersion},
    {MetaInfo::ProductVersion, Text::getDatabaseProductVersion},
    {MetaInfo::ProductName, Text::getDatabaseProductName},
    {MetaInfo::CatalogTerm, Text::getCatalogTerm},
    {MetaInfo::ProcedureTerm, Text::getProcedureTerm},
    {MetaInfo::SchemaTerm, Text::getSchemaTerm},
    {MetaInfo::IdentifierQuote, Text::getIdentifierQuoteString},
    {MetaInfo::Keywords, Text::getSQLKeywords},
    {MetaInfo::CatalogSeparator, Text::getCatalogSeparator},
    {MetaInfo::SearchPatternEscape, Text::getSearchStringEscape},
    {MetaInfo::ExtraNameCharacters, Text::getExtraNameCharacters},
    {MetaInfo::StringFunctions, Text::getStringFunctions},
    {MetaInfo::SystemFunctions, Text::getSystemFunctions},
    {MetaInfo::NumericFunctions, Text::getNumericFunctions},
};

/// The facts that a boolean question answers.
struct BoolFact {
  MetaInfo information;
  Flag question;
};
constexpr BoolFact kBools[] = {
    {MetaInfo::ReadOnly, Flag::isReadOnly},
    {MetaInfo::NullConcatenation, Flag::nullPlusNonNullIsNull},
    {MetaInfo::CatalogAtStart, Flag::isCatalogAtStart},
};

/// A fact that the first of several questions to answer true decides.
struct Choice {
  Flag question;
  // A whole value where `first` or the grammar loop picks one row, a set of bits where `sum` joins
  // the rows.
  std::int16_t answer;
};
constexpr std::int16_t Case(MetaIdentifierCase c) { return static_cast<std::int16_t>(c); }
// The order decides: a driver that says yes both to storing upper case and to supporting mixed
// case is reported as Upper, because the earlier row wins. No yes at all gives 0.
constexpr Choice kIdentifierCase[] = {
    {Flag::storesUpperCaseIdentifiers, Case(MetaIdentifierCase::Upper)},
    {Flag::storesLowerCaseIdentifiers, Case(MetaIdentifierCase::Lower)},
    {Flag::storesMixedCaseIdentifiers, Case(MetaIdentifierCase::AsWritten)},
    {Flag::supportsMixedCaseIdentifiers, Case(MetaIdentifierCase::CaseSensitive)}};
constexpr Choice kQuotedIdentifierCase[] = {
    {Flag::storesUpperCaseQuotedIdentifiers, Case(MetaIdentifierCase::Upper)},
    {Flag::storesLowerCaseQuotedIdentifiers, Case(MetaIdentifierCase::Lower)},
    {Flag::storesMixedCaseQuotedIdentifiers, Case(MetaIdentifierCase::AsWritten)},
    {Flag::supportsMixedCaseQuotedIdentifiers, Case(MetaIdentifierCase::CaseSensitive)}};
constexpr Choice kNullSorting[] = {{Flag::nullsAreSortedAtEnd, 1},
                                   {Flag::nullsAreSortedAtStart, 2},
                                   {Flag::nullsAreSortedHigh, 3},
                                   {Flag::nullsAreSortedLow, 4}};
// The strongest level comes first, since a driver with full SQL-92 may well say yes to the lower
// levels too. The numbers nest as bits: 7 contains 3 and 3 contains 1, so a test for the bit 1
// succeeds at each level.
constexpr Choice kSqlConformance[] = {{Flag::supportsANSI92FullSQL, 7},
                                      {Flag::supportsANSI92IntermediateSQL, 3},
                                      {Flag::supportsANSI92EntryLevelSQL, 1}};
// Nested in the same way. KyrJDBCTable tests for both bits of 3 to learn whether a primary key can
// be written, which 7 and 3 pass and 1 does not.
constexpr Choice kSqlGrammar[] = {{Flag::supportsExtendedSQLGrammar, 7},
                                  {Flag::supportsCoreSQLGrammar, 3},
                                  {Flag::supportsMinimumSQLGrammar, 1}};

/// Bits that each question adds when it answers true.
constexpr Choice kSubqueries[] = {{Flag::supportsCorrelatedSubqueries, 1},
                                  {Flag::supportsSubqueriesInComparisons, 2},
                                  {Flag::supportsSubqueriesInExists, 4},
                                  {Flag::supportsSubqueriesInIns, 8},
                                  {Flag::supportsSubqueriesInQuantifieds, 16}};
// These bits overlap, so joining them does no harm: yes to limited and to plain outer joins gives
// 3 | 1 = 3, and full support gives 7 whatever the others say.
constexpr Choice kOuterJoins[] = {{Flag::supportsFullOuterJoins, 7},
                                  {Flag::supportsLimitedOuterJoins, 3},
                                  {Flag::supportsOuterJoins, 1}};

/// Rule bits of foreign keys: all four rules with full SQL-92, else restrict alone.
constexpr std::int16_t kAllRelationRules = 15;
constexpr std::int16_t kRestrictOnly = 2;
// Reported whatever the driver says; getInfoImpl joins the bits for dropping and adding columns to
// it.
constexpr std::int16_t kAlterTableBase = 9;

struct IsolationBit {
  jint level;
  std::int16_t bits;
};
// Each level is asked by its Java constant and reported with the engine's own bits, so the two
// numberings need not agree.
constexpr IsolationBit kIsolationLevels[] = {
    {java_sql_Connection::TRANSACTION_READ_COMMITTED,
     static_cast<std::int16_t>(KyrIsolationLevel::ReadCommitted)},
    {java_sql_Connection::TRANSACTION_READ_UNCOMMITTED,
     static_cast<std::int16_t>(KyrIsolationLevel::ReadUncommitted)},
    {java_sql_Connection::TRANSACTION_REPEATABLE_READ,
     static_cast<std::int16_t>(KyrIsolationLevel::RepeatableRead)},
    {java_sql_Connection::TRANSACTION_SERIALIZABLE,
     static_cast<std::int16_t>(KyrIsolationLevel::Serializable)},
};

/// The limits, in the order of `MetaLimit` from 1.
constexpr Number kLimitQuestions[] = {
    Number::getMaxBinaryLiteralLength, Number::getMaxCharLiteralLength,
    Number::getMaxColumnNameLength,    Number::getMaxColumnsInGroupBy,
    Number::getMaxColumnsInIndex,      Number::getMaxColumnsInOrderBy,
    Number::getMaxColumnsInSelect,     Number::getMaxColumnsInTable,
    Number::getMaxIndexLength,         Number::getMaxCatalogNameLength,
    Number::getMaxSchemaNameLength,    Number::getMaxStatementLength,
    Number::getMaxTableNameLength,     Number::getMaxTablesInSelect,
    Number::getMaxUserNameLength,
};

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

XaqAny Unicode(const String& text) {
  XaqAny answer;
  answer.setString(StringToOUString(text, TextEncoding::System));
  return answer;
}

}  // namespace

jint convert2Java(std::int16_t type) {
  return type == kCurrency ? kyrTyp2JavaTyp(KyrDatabaseType::Numeric) : jint{type};
}

KyrJDBCMetaData::KyrJDBCMetaData(KyrJDBCConnection* connection) : KyrMetaData(connection) {}

// The constructor takes no other kind of connection, which makes the cast hold. A null connection
// stays null, so callers test the result.
KyrJDBCConnection* KyrJDBCMetaData::Jdbc() const {
  return static_cast<KyrJDBCConnection*>(GetConnection());
}

bool KyrJDBCMetaData::isCapableImpl(std::int16_t capability) const {
  KyrJDBCConnection* connection = Jdbc();
  const java_sql_DatabaseMetaData* meta =
      connection ? connection->GetJAVADatabaseMetaData() : nullptr;
  if (!meta) return false;
  bool answer = false;
  // Foreign keys count as supported when the driver claims either the core grammar or the
  // integrity enhancement facility. The second question is asked only after a no to the first.
  if (capability == static_cast<std::int16_t>(MetaCapability::Relations)) {
    answer = meta->Ask(Flag::supportsCoreSQLGrammar) ||
             meta->Ask(Flag::supportsIntegrityEnhancementFacility);
  } else {
    for (const CapabilityQuestion& entry : kCapabilityQuestions)
      if (static_cast<std::int16_t>(entry.capability) == capability)
        answer = meta->Ask(entry.question);
  }
  // One check covers whichever question was asked above. An error goes to CapabilityFailed and
  // makes the answer false even if the call returned true.
  KyrStatus status;
  KyrJDBCCursor::SetStatus(status, connection->GetJAVAConnection());
  if (status.IsError()) CapabilityFailed(status);
  return answer && status.IsSuccess();
}

// Looks for the fact in three steps: the text table, the boolean table, then the switch for facts
// that need working out. The answer starts as the number 0, which is what an unknown id gets. The
// status stays local: it can end the search for views, but the caller is not told of a failure.
XaqAny KyrJDBCMetaData::getInfoImpl(std::int16_t information) const {
  KyrJDBCConnection* connection = Jdbc();
  const java_sql_DatabaseMetaData* meta =
      connection ? connection->GetJAVADatabaseMetaData() : nullptr;
  if (!meta) return Int16(0);
  KyrStatus status;
  auto check = [&] { KyrJDBCCursor::SetStatus(status, connection->GetJAVAConnection()); };
  // Stops at the first yes, so the later questions are not put to the driver at all.
  auto first = [&](std::span<const Choice> choices) {
    for (const Choice& choice : choices)
      if (meta->Ask(choice.question)) return choice.answer;
    return std::int16_t{0};
  };
  // Asks every question, with a check after each. Yes to correlated subqueries and to subqueries
  // in EXISTS alone gives 1 | 4 = 5.
  auto sum = [&](std::span<const Choice> choices) {
    std::int16_t bits = 0;
    for (const Choice& choice : choices) {
      if (meta->Ask(choice.question)) bits = static_cast<std::int16_t>(bits | choice.answer);
      check();
    }
    return bits;
  };
  XaqAny answer = Int16(0);
  const auto id = static_cast<MetaInfo>(information);
  for (const TextFact& fact : kTexts)
    if (fact.information == id) answer = Unicode(meta->Ask(fact.question));
  for (const BoolFact& fact : kBools)
    if (fact.information == id) answer = Bool(meta->Ask(fact.question));
  switch (id) {
    case MetaInfo::AlterTable: {
      // KyrJDBCTable::PlanAlteration reads these bits to decide whether columns can be added or
      // dropped.
      std::int16_t bits = kAlterTableBase;
      if (meta->Ask(Flag::supportsAlterTableWithDropColumn))
        bits |= static_cast<std::int16_t>(AlterTableAbility::DropColumn);
      check();
      if (meta->Ask(Flag::supportsAlterTableWithAddColumn))
        bits |= static_cast<std::int16_t>(AlterTableAbility::AddColumn);
      answer = Int16(bits);
      break;
    }
    case MetaInfo::Indexes:
      answer = Int16(meta->Ask(Number::getMaxIndexLength) != 0 ? 3 : 0);
      break;
    case MetaInfo::Views: {
      // The result set is owned here, hence the unique_ptr. The loop tests it for null before the
      // first use.
      std::unique_ptr<java_sql_ResultSet> types(meta->getTableTypes());
      check();
      bool found = false;
      // Each row names one table type in its first column. The loop ends at the first VIEW, at the
      // end of the rows or at the first failure; without a VIEW the answer is 0.
      while (types && !found && status.IsSuccess() && types->next()) {
        check();
        found = types->getString(1) == "VIEW";
        check();
      }
      answer = Int16(found ? 3 : 0);
      break;
    }
    case MetaInfo::IdentifierCase:
      answer = Int16(first(kIdentifierCase));
      break;
    case MetaInfo::QuotedIdentifierCase:
      answer = Int16(first(kQuotedIdentifierCase));
      break;
    case MetaInfo::NullSorting:
      answer = Int16(first(kNullSorting));
      break;
    case MetaInfo::UpdateRules:
    case MetaInfo::DeleteRules: {
      // The conformance level comes from this same method and is 0, 1, 3 or 7. The lowest bit is
      // in all of these but 0, so a claimed level gives 15 and none gives 2.
      const XaqAny level = getInfoImpl(static_cast<std::int16_t>(MetaInfo::SqlConformance));
      answer = Int16((level.getINT16() & 1) != 0 ? kAllRelationRules : kRestrictOnly);
      break;
    }
    case MetaInfo::SchemaUsage:
      // A database that keeps its tables in local files is reported as using no schemas in names,
      // whatever the connection's own usage bits say. Catalogs are treated alike below.
      answer = Int16(meta->Ask(Flag::usesLocalFiles)
                         ? 0
                         : static_cast<std::int16_t>(connection->GetSchemaUsage()));
      break;
    case MetaInfo::CatalogUsage:
      answer = Int16(meta->Ask(Flag::usesLocalFiles)
                         ? 0
                         : static_cast<std::int16_t>(connection->GetCatalogUsage()));
      break;
    case MetaInfo::Subqueries:
      answer = Int16(sum(kSubqueries));
      break;
    case MetaInfo::IsolationLevels: {
      std::int16_t bits = 0;
      meta->supportsTransactionIsolationLevel(java_sql_Connection::TRANSACTION_NONE);
      check();
      for (const IsolationBit& level : kIsolationLevels) {
        if (meta->supportsTransactionIsolationLevel(level.level))
          bits = static_cast<std::int16_t>(bits | level.bits);
        check();
      }
      answer = Int16(bits);
      break;
    }
    case MetaInfo::SqlConformance:
      answer = Int16(first(kSqlConformance));
      break;
    case MetaInfo::TableTerm:
      answer = Unicode("TABLE");
      break;
    case MetaInfo::SqlGrammar:
      // Picks the first yes as `first` does, but also checks after each question, so the outcome
      // of one is read before the next is asked.
      for (const Choice& choice : kSqlGrammar) {
        const bool yes = meta->Ask(choice.question);
        check();
        if (yes) {
          answer = Int16(choice.answer);
          break;
        }
      }
      break;
    case MetaInfo::OuterJoins:
      answer = Int16(sum(kOuterJoins));
      break;
    default:
      break;
  }
  // Covers the calls of those cases that have not checked for themselves.
  check();
  return answer;
}

// Turns a limit number into a place in kLimitQuestions: 1 is the first entry, and 3 is index 2,
// which asks getMaxColumnNameLength. Numbers below 1 or above the 15 entries give 0 without a call
// to the driver.
std::int32_t KyrJDBCMetaData::getLimitImpl(std::int16_t limit) const {
  KyrJDBCConnection* connection = Jdbc();
  const java_sql_DatabaseMetaData* meta =
      connection ? connection->GetJAVADatabaseMetaData() : nullptr;
  if (!meta || limit < 1 || limit > static_cast<std::int16_t>(std::size(kLimitQuestions))) return 0;
  const std::int32_t answer = meta->Ask(kLimitQuestions[limit - 1]);
  KyrStatus status;
  // This status is dropped: the limit is returned whether or not the call failed.
  KyrJDBCCursor::SetStatus(status, connection->GetJAVAConnection());
  return answer;
}

bool KyrJDBCMetaData::canConvertImpl(std::int16_t from, std::int16_t to) const {
  KyrJDBCConnection* connection = Jdbc();
  const java_sql_DatabaseMetaData* meta =
      connection ? connection->GetJAVADatabaseMetaData() : nullptr;
  if (!meta) return false;
  // Both types are translated first, because the driver expects java.sql.Types codes.
  const bool answer = meta->supportsConvert(convert2Java(from), convert2Java(to));
  KyrStatus status;
  KyrJDBCCursor::SetStatus(status, connection->GetJAVAConnection());
  if (status.IsError()) CapabilityFailed(status);
  return answer && status.IsSuccess();
}

}  // namespace kyr
