#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/engine/command_parser.h"
#include "kyr/engine/database_type.h"
#include "kyr/engine/key_container.h"
#include "kyr/engine/object.h"
#include "kyr/engine/ref.h"
#include "kyr/engine/string_stl_map.h"
#include "kyr/engine/type_info.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

class KyrColumn;
class KyrColumns;
class KyrCursor;
class KyrEnvironment;
class KyrRelation;
class KyrSqlParser;
class KyrTable;
class KyrView;
class XDatabaseDescriptor;
template <class I>
class Reference;
using XDatabaseDescriptorRef = Reference<XDatabaseDescriptor>;

using KyrTableList = KyrKeyContainer<KyrTable>;
using KyrRelationList = KyrKeyContainer<KyrRelation>;

/// What a connection may be asked it can do (`KyrConnection::IsCapable`).
enum class KyrCapability : std::uint8_t {
  AlterTable = 1,
  IndexStatistics = 4,
  Writable = 5,  ///< the data source can be written to
  ReadUncommitted = 8,
  ReadCommitted = 9,
  RepeatableRead = 10,
  Serializable = 11,
  PrimaryKeys = 16,
  ForeignKeys = 17,
  BulkInsert = 19,  ///< a cursor may insert rows in bulk
  Feature20 = 20,   ///< answered true unless a driver refuses
  Feature23 = 23,   ///< answered true unless a driver refuses
  Last = 27,
};

/// Transaction isolation levels.
enum class KyrIsolationLevel : std::uint8_t {
  None = 0,
  ReadUncommitted = 1,
  ReadCommitted = 3,
  RepeatableRead = 7,
  Serializable = 15,
};

/// The cursor type that a caller asks for; drivers give the values their meaning.
using KyrCursorType = std::uint8_t;

/// How a data source stores identifiers.
enum class IdentifierCase : std::int32_t {
  Upper = 0,
  Lower = 1,
  Mixed = 2,
  Files = 4,           ///< the file drivers: table and index names are case-sensitive
  CaseSensitive = 12,  ///< names of tables, indexes and columns are case-sensitive
};

/// The record a login hook fills.
struct KyrLoginRecord {
  std::int32_t kind = 1;
  String title;
  String user;
  String password;
};

/// The base of every driver's connection: its options, login, transactions, the tables, views,
/// cursors and relations made through it, and the answers about names, quoting and data types.
///
/// A connection is made closed and unreferenced by its environment (or directly by an
/// application) with the environment as parent. `Open` logs in through the driver; `Close`
/// removes every child first. Every operation leaves its outcome in `Status()`; those that need
/// an open connection set the sequence error on a closed one.
class KyrConnection : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// The options of the engine that drivers leave out of their clients' connect strings.
  static const char* const pReservedOptions;

  KyrConnection(KyrEnvironment* environment, const String& connect);
  ~KyrConnection() override;

  // Life cycle.

  /// Asks for a password where the options call for one, connects through the driver, switches
  /// auto-commit on and reads the source's data types.
  bool Open() override;
  /// Removes every child, disconnects, drops the metadata and the data types.
  void Close() override;
  void RemoveChild(KyrObj* child) override;
  void RemoveChildren() override;
  /// Another connection with the same options.
  bool Compare(const KyrObj& other) const override;

  virtual KyrEnvironment* GetEnvironment() const;
  KyrSqlParser* GetSqlParser() const;
  virtual bool IsCapable(KyrCapability capability) const;
  /// The metadata of the source, made by the driver once until the connection closes.
  virtual XDatabaseDescriptorRef GetMetaData();
  virtual bool Create() { return false; }
  virtual bool Drop() { return false; }

  // Transactions. Without transaction support at the source, commit and rollback answer true.

  virtual void SetIsolationLevel(KyrIsolationLevel level);
  /// Records the mode in `IsAutoCommit()` when the source took it.
  virtual void SetAutoCommit(bool on) = 0;
  bool BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();
  std::int32_t GetTransactionDepth() const { return transactionDepth_; }
  bool IsAutoCommit() const { return autoCommit_; }

  // Objects made through the connection.

  virtual KyrCursor* CreateCursor(KyrCursorType type, std::uint16_t options);
  /// Runs a statement on a cursor of its own; the affected rows land in the status's row count.
  virtual bool ExecuteSQL(const String& sql);
  /// The result columns that a query would have, as a new list the caller holds; null on
  /// failure. Only statements that parse as queries are executed to learn them.
  virtual KyrColumns* DescribeResult(const String& sql, bool native);
  virtual KyrTable* CreateTable(const String& name);
  virtual KyrView* CreateView(const String& name);
  /// The listed table or view of that name, else one opened through the driver.
  virtual KyrTable* OpenTable(const String& name);
  virtual bool DoCmd(std::uint16_t command, const String& argument);
  virtual bool StructureIsReadOnly() const { return false; }

  // Options and names.

  /// The options as one string; it begins with ';'.
  String Options() const;
  const CommandParser& GetOptions() const { return options_; }
  void SetCharacterSet(const String& name);
  TextEncoding GetCharacterSet() const { return characterSet_; }
  virtual String IdentifierQuotation(const String& name) const;
  static String StringQuotation(const String& text);
  virtual String QuoteTableName(const String& name);
  virtual String CompleteTableName(const String& name);
  bool QualifiedNameComponents(const String& name, String& catalog, String& schema, String& table);
  virtual bool IsCharOk(char c) const;
  virtual bool IsSQLNameValid(const String& name) const;
  virtual String ConvertName(const String& name) const;

  const String& GetUser() const { return user_; }
  const String& GetCurrentCatalog() const { return currentCatalog_; }
  char GetCatalogSeparator() const { return catalogSeparator_; }
  char GetIdentifierQuote() const { return identifierQuote_; }
  const String& GetExtraNameCharacters() const { return extraNameCharacters_; }
  IdentifierCase GetIdentifierCase() const { return identifierCase_; }
  /// Whether table and index names compare with regard to case.
  bool HasCaseSensitiveTableNames() const;
  KyrIsolationLevel GetIsolationLevel() const { return isolationLevel_; }

  // Tables and views of the source.

  std::uint16_t GetTableCount();
  String GetTableName(std::uint16_t index) const;
  void AddTableName(const String& name, bool isTable);
  bool ReplaceTableName(const String& oldName, const String& newName);
  /// False for a name listed as a table; true for a view and for an unknown name.
  virtual bool IsView(const String& name) const;
  KyrTableList& GetTableList() { return tables_; }

  // Relations.

  std::uint16_t GetRelationCount();
  String GetRelationName(std::uint16_t index) const;
  KyrRelation* OpenRelation(std::uint16_t index);
  KyrRelation* OpenRelation(const String& name);
  bool HasRelation(const String& name) const;
  KyrRelation* CreateRelation(const String& name);
  KyrRelationList& GetRelationList() { return relations_; }

  // Columns and data types.

  virtual KyrColumns* CreateColumns();
  virtual KyrColumns* CreateColumns(const KyrColumns& other);
  virtual KyrColumn* CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                                  std::uint16_t scale, ColumnFlags flags);
  virtual KyrColumn* CreateColumn(const KyrColumn& column);
  bool IsTypeAvailable(KyrDatabaseType type) const;
  virtual const KyrTypeInfo* GetColumnTypeInfo(const KyrColumn& column) const;
  virtual const KyrTypeInfo* GetColumnTypeInfo(const String& typeName) const;
  virtual const KyrTypeInfo* GetColumnTypeInfo(KyrDatabaseType type) const;
  virtual const KyrTypeInfo* GetColumnTypeInfo(const String& typeName, std::int32_t precision,
                                               std::uint8_t scale, bool nullable,
                                               std::int32_t minimumScale) const;
  const KyrTypeInfoList& GetTypeList() const { return types_; }

 protected:
  /// A copy for a second physical connection: the environment and the other's options.
  KyrConnection(KyrEnvironment* environment, const KyrConnection& other);

  bool DoRefresh() override;

  // The driver's part.

  virtual bool CommitImpl() = 0;
  virtual bool RollbackImpl() = 0;
  /// Connects with the options; sets identifier case, separators, quote, current catalog and
  /// extra name characters; makes the table-name map (`MakeTableNameMap`). True when connected.
  virtual bool OpenImpl() = 0;
  virtual bool CloseImpl() = 0;
  virtual KyrTable* CreateTableImpl() = 0;
  virtual KyrView* CreateViewImpl();
  virtual KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) = 0;
  virtual void FillTypeList(KyrTypeInfoList& types) = 0;
  virtual void FillTableNames(KyrStringStlMap* names) = 0;
  virtual void FillRelations(KyrRelationList& relations, const String& table) = 0;
  virtual bool IsCapableImpl(KyrCapability capability) const;
  virtual XDatabaseDescriptor* GetMetaDataImpl() = 0;
  virtual void SetIsolationLevelImpl(KyrIsolationLevel level);
  virtual KyrRelation* CreateRelationImpl(const String& name);
  virtual bool DoCmdImpl(std::uint16_t command, const String& argument);
  virtual void FillAllRelations(KyrRelationList& relations);

  /// Makes the table-name map with the case rule of the identifier case.
  void MakeTableNameMap();
  KyrStringStlMap* GetTableNameMap() const { return tableNames_.get(); }
  CommandParser& Options_() { return options_; }

  void SetAutoCommitBit(bool on) { autoCommit_ = on; }
  void SetCatalogSeparator(char separator) { catalogSeparator_ = separator; }
  void SetIdentifierQuote(char quote) { identifierQuote_ = quote; }
  void SetIdentifierCase(IdentifierCase identifierCase) { identifierCase_ = identifierCase; }
  void SetCurrentCatalog(const String& catalog) { currentCatalog_ = catalog; }
  void SetExtraNameCharacters(const String& characters) { extraNameCharacters_ = characters; }
  void SetUser(const String& user) { user_ = user; }
  void SetIsolationLevelField(KyrIsolationLevel level) { isolationLevel_ = level; }

 private:
  bool AskForPassword(String& options);
  void IndexTableNames() const;

  std::int32_t transactionDepth_ = 0;
  KyrTypeInfoList types_;
  KyrTableList tables_;
  std::vector<KyrCursor*> cursors_;
  KyrRelationList relations_;
  std::unique_ptr<XDatabaseDescriptorRef> metaData_;
  CommandParser options_;
  char catalogSeparator_ = '.';
  char identifierQuote_ = '"';
  bool autoCommit_ = true;
  std::unique_ptr<KyrStringStlMap> tableNames_;
  mutable std::vector<const String*> tableNamesByPosition_;
  String user_;
  String currentCatalog_;
  TextEncoding characterSet_ = TextEncoding::System;
  KyrIsolationLevel isolationLevel_ = KyrIsolationLevel::None;
  String extraNameCharacters_;
  IdentifierCase identifierCase_ = IdentifierCase::Mixed;
};

}  // namespace kyr
