#pragma once

#include <array>
#include <cstdint>

#include "kyr/platform/component/any.h"
#include "kyr/platform/component/component.h"
#include "kyr/platform/component/database_descriptor.h"
#include "kyr/platform/component/idl_class.h"
#include "kyr/platform/component/listener_container.h"
#include "kyr/platform/component/object.h"
#include "kyr/platform/component/sequence.h"
#include "kyr/platform/sql/descriptor.h"

namespace kyr {

class KyrStatus;

class KyrConnection;

/// The capabilities that `XDatabaseDescriptor::isCapable` answers.
enum class MetaCapability : std::int16_t {
  ColumnAliases = 1,
  CorrelationNames = 2,
  Convert = 3,
  ExpressionsInOrderBy = 4,
  GroupBy = 5,
  GroupByBeyondSelect = 6,
  GroupByUnrelated = 7,
  NotNullColumns = 8,
  Relations = 9,  ///< referential integrity; the connection lists relations only then
  OrderByUnrelated = 10,
  Union = 11,
  UnionAll = 12,
  Transactions = 13,  ///< the connection's transaction operations act only then
};

/// How a data source stores identifiers, as `MetaInfo::IdentifierCase` (names written without
/// quotes) and `MetaInfo::QuotedIdentifierCase` (quoted names) answer it.
enum class MetaIdentifierCase : std::int16_t {
  Upper = 1,
  Lower = 2,
  AsWritten = 3,
  CaseSensitive = 4,
};

/// The facts that `XDatabaseDescriptor::getInfo` answers, with the type of each answer.
enum class MetaInfo : std::int16_t {
  AlterTable = 1,            ///< INT16, `AlterTableAbility` bits
  Indexes = 2,               ///< INT16: 3 yes, 0 no
  Views = 3,                 ///< INT16: 3 yes, 0 no
  IdentifierCase = 4,        ///< INT16, `MetaIdentifierCase`
  QuotedIdentifierCase = 5,  ///< INT16, `MetaIdentifierCase`
  ReadOnly = 6,              ///< BOOL
  NullConcatenation = 7,     ///< BOOL: concatenating NULL gives NULL
  NullSorting = 8,           ///< INT16: 1 at the end, 2 at the start, 3 high, 4 low
  UpdateRules = 9,           ///< INT16, `RelationRule` bits
  DeleteRules = 10,          ///< INT16, `RelationRule` bits
  SchemaUsage = 11,          ///< INT16, `NameUsage` bits
  CatalogUsage = 12,         ///< INT16, `NameUsage` bits
  CatalogAtStart = 13,       ///< BOOL
  Subqueries = 14,           ///< INT16 bits
  IsolationLevels = 15,      ///< INT16, `KyrIsolationLevel` values
  SqlConformance = 16,       ///< INT16: 1 entry, 3 intermediate, 7 full
  DataSourceName = 17,
  DriverName = 18,
  InterfaceVersion = 19,
  ProductVersion = 20,
  ProductName = 21,
  CatalogTerm = 22,
  ProcedureTerm = 23,
  SchemaTerm = 24,
  TableTerm = 25,
  IdentifierQuote = 26,
  Keywords = 27,
  CatalogSeparator = 28,
  SearchPatternEscape = 29,
  ExtraNameCharacters = 30,
  StringFunctions = 31,
  SystemFunctions = 32,
  NumericFunctions = 33,
  SqlGrammar = 34,  ///< INT16: 1 minimum, 3 core, 7 extended
  OuterJoins = 35,  ///< INT16: 0 none, 1 outer joins, 3 limited, 7 full
  Types = 36,       ///< the data source's types: a sequence of property sequences
  UserName = 37,    ///< the connection's user
};

/// The limits that `XDatabaseDescriptor::getLimit` answers (0: none or unknown).
enum class MetaLimit : std::int16_t {
  BinaryLiteral = 1,
  CharacterLiteral = 2,
  ColumnName = 3,
  ColumnsInGroupBy = 4,
  ColumnsInIndex = 5,
  ColumnsInOrderBy = 6,
  ColumnsInSelect = 7,
  ColumnsInTable = 8,
  Index = 9,
  CatalogName = 10,
  SchemaName = 11,
  Statement = 12,
  TableName = 13,
  TablesInSelect = 14,
  UserName = 15,
};

/// Where catalog and schema names may stand (`MetaInfo::SchemaUsage`, `CatalogUsage`).
enum class NameUsage : std::int16_t {
  DataManipulation = 0x01,
  ProcedureCalls = 0x02,
  TableDefinitions = 0x04,
  IndexDefinitions = 0x08,
  PrivilegeDefinitions = 0x10,
};

/// What ALTER TABLE can do (`MetaInfo::AlterTable`).
enum class AlterTableAbility : std::int16_t {
  AddColumn = 0x02,
  DropColumn = 0x04,
};

/// The answers of the descriptor as the engine reads them. An empty descriptor answers false,
/// 0 and empty texts.
namespace meta {
bool IsCapable(const XDatabaseDescriptorRef& descriptor, MetaCapability capability);
std::int16_t Int16(const XDatabaseDescriptorRef& descriptor, MetaInfo information);
bool Bool(const XDatabaseDescriptorRef& descriptor, MetaInfo information);
/// A text answer in the engine's 8-bit form.
String Text(const XDatabaseDescriptorRef& descriptor, MetaInfo information);
std::int32_t Limit(const XDatabaseDescriptorRef& descriptor, MetaLimit limit);
/// Whether an INT16 bit set of `information` has `usage`.
bool Uses(const XDatabaseDescriptorRef& descriptor, MetaInfo information, NameUsage usage);
}  // namespace meta

/// The base of every driver's metadata: the descriptor of one connection's data source. It
/// caches the driver's answers per id (capabilities 0 to 13, facts 0 to 35, limits 0 to 15;
/// other ids are asked each time), lists the connection's data types and names its user
/// itself, and throws `DatabaseException` once its connection has gone.
///
/// The connection makes it through its driver when first asked and holds the one counted
/// reference; `dispose`, which the connection calls when it closes, ends the link both ways.
/// No lock: it is used on one thread at a time.
class KyrMetaData : public XDatabaseDescriptor,
                    public XComponent,
                    public KyrSqlDescriptor,
                    public XaqObject {
 public:
  explicit KyrMetaData(KyrConnection* connection);
  KyrMetaData(const KyrMetaData&) = delete;
  KyrMetaData& operator=(const KyrMetaData&) = delete;

  bool queryInterface(Uik uik, XInterfaceRef& result) override;
  /// The description of this class: named "KyrMetaData", based on `XaqObject`'s, offering
  /// `XComponent` and `XDatabaseDescriptor`.
  Sequence<XIdlClassRef> getIdlClasses() const;

  bool isCapable(std::int16_t capability) const override;
  XaqAny getInfo(std::int16_t information) const override;
  std::int32_t getLimit(std::int16_t limit) const override;
  /// Asked of the driver every time.
  bool canConvert(std::int16_t from, std::int16_t to) const override;

  void dispose() override;
  void addEventListener(const XEventListenerRef& listener) override;
  void removeEventListener(const XEventListenerRef& listener) override;

  /// The identifier quote text (`MetaInfo::IdentifierQuote`), for printing parse trees.
  String IdentifierQuote() const override;

  /// The connection described; null once disposed.
  KyrConnection* GetConnection() const { return connection_; }

 protected:
  ~KyrMetaData() override;

  // The driver's part: each is asked once per id while its answer is not yet known.

  virtual bool isCapableImpl(std::int16_t capability) const = 0;
  /// Called by `isCapableImpl` when the source failed to answer: the answer is not kept, and
  /// the connection's status takes the source's error, so that the operation that asked fails
  /// rather than take the failure for a no.
  void CapabilityFailed(const KyrStatus& status) const;
  /// Void for a fact the source does not tell.
  virtual XaqAny getInfoImpl(std::int16_t information) const = 0;
  /// -1 for a limit not yet known, which is then asked again.
  virtual std::int32_t getLimitImpl(std::int16_t limit) const = 0;
  virtual bool canConvertImpl(std::int16_t from, std::int16_t to) const = 0;

 private:
  static constexpr std::size_t kCapabilities = 14;
  static constexpr std::size_t kCachedInfos = 36;
  static constexpr std::size_t kLimits = 16;

  /// Throws `DatabaseException` once the connection has gone.
  void CheckConnection() const;
  XaqAny TypeDescriptions() const;

  mutable std::array<std::int32_t, kLimits> limits_;
  mutable std::array<std::int8_t, kCapabilities> capabilities_;
  mutable bool capabilityFailed_ = false;
  mutable std::array<XaqAny, kCachedInfos> infos_;
  ListenerContainer listeners_;
  KyrConnection* connection_;
};

}  // namespace kyr
