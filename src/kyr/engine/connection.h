#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kyr/engine/column.h"
#include "kyr/engine/command_parser.h"
#include "kyr/engine/database_type.h"
#include "kyr/engine/key_container.h"
#include "kyr/engine/object.h"
#include "kyr/engine/string_stl_map.h"
#include "kyr/engine/type_info.h"
#include "kyr/platform/component/database_descriptor.h"
#include "kyr/platform/text/encoding.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

class KyrColumns;
class KyrCursor;
class KyrEnvironment;
class KyrRelation;
class KyrSqlParser;
class KyrTable;
class KyrView;
template <class T>
class KyrRemovalPass;

using KyrTableList = KyrKeyContainer<KyrTable>;
using KyrRelationList = KyrKeyContainer<KyrRelation>;

/// What a connection may be asked it can do (`KyrConnection::IsCapable`). The numbers are not
/// those of the metadata's `isCapable`.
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
  /// The user to log in as; the hook may change it.
  String user;
  /// Filled by the hook.
  String password;
};

/// The base of every driver's connection: its options, login, transactions, the tables, views,
/// cursors and relations made through it, and the answers about names, quoting and data types.
///
/// A connection is made closed and unreferenced, with its environment as parent, by the
/// environment or directly by an application. `Open` logs in through the driver; `Close`
/// removes every child first. Every operation leaves its outcome in `Status()`; those that need
/// an open connection set the sequence error on a closed one.
///
/// Objects made through the connection are handed out unreferenced, and the connection holds no
/// reference to them: a cursor goes with the last reference to it, a table stays listed.
class KyrConnection : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// The options of the engine that drivers leave out of their clients' connect strings.
  static const char* const pReservedOptions;

  KyrConnection(KyrEnvironment* environment, const String& connect);
  ~KyrConnection() override;

  // Life cycle.

  /// Asks the application for a password when the options give a user (`UID`), no password
  /// (`PWD`) and `ASKWHENEMPTYPWD`, connects through the driver, switches auto-commit on and
  /// reads the source's data types. Calls the environment's begin and end hooks around it.
  /// A password or user name is stored in the options as one value; one that holds '"' cannot
  /// be, and is refused with "28000".
  bool Open() override;
  /// Names the data source (the `DSN` option, never the password) in the context of an error
  /// whose context is empty, so that a failed connection says what it failed on.
  void NameSourceOfFailure();
  /// Switches auto-commit on for a connection just opened and reads its case rule and data
  /// types; what fails there becomes a warning, as the connection stays open.
  void CompleteOpen();
  /// Removes every child, disconnects, drops the metadata and the data types.
  void Close() override;
  /// A cursor, table, view or relation leaves its list; then the child is detached.
  void RemoveChild(KyrObj* child) override;
  /// Removes the tables and views, then the cursors, then the relations, each in list order.
  void RemoveChildren() override;
  /// Another connection with the same options.
  bool Compare(const KyrObj& other) const override;

  /// The parent environment; null once the environment has gone.
  virtual KyrEnvironment* GetEnvironment() const;
  KyrSqlParser* GetSqlParser() const;
  /// False on a closed connection; else the driver's answer.
  virtual bool IsCapable(KyrCapability capability) const;
  /// The metadata of the source, made by the driver once and kept until the connection closes.
  XDatabaseDescriptorRef GetMetaData();
  /// Creates or drops the data source the options name. The base can do neither.
  virtual bool Create() { return false; }
  virtual bool Drop() { return false; }

  // Transactions. They act only when the metadata reports transactions; without them commit and
  // rollback answer true.

  /// Asks the source for the isolation level; a driver that cannot set one leaves "S1C00".
  virtual void SetIsolationLevel(KyrIsolationLevel level);
  /// Switches the source's auto-commit mode and records it in `IsAutoCommit()` when the source
  /// took it.
  virtual void SetAutoCommit(bool on) = 0;
  /// Counts one more transaction and switches auto-commit off.
  bool BeginTrans();
  /// Counts one transaction less and commits. When that ends the outermost transaction and
  /// succeeded, auto-commit goes on again where `BeginTrans` switched it off, so that later
  /// writes are kept as without transactions; after a failed end it stays off.
  bool CommitTrans();
  /// As `CommitTrans`, rolling back.
  bool RollbackTrans();
  std::int32_t GetTransactionDepth() const { return transactionDepth_; }
  bool IsAutoCommit() const { return autoCommit_; }

  // Objects made through the connection.

  /// A new cursor of the driver, listed; null on a closed connection.
  virtual KyrCursor* CreateCursor(KyrCursorType type, std::uint16_t options);

  /// Guards the lists of cursors and tables: held while a cursor is made, while a child leaves
  /// the lists (a cursor's last reference may go on any thread) and while a table is opened.
  /// Re-entrant; taken under a cursor's mutex, never the other way round. The connection's
  /// status and its other state are for one thread at a time: threads that share a connection
  /// make, open and close its cursors in turns, and read them at once.
  qev::OMutex& GetMutex() const { return mutex_; }
  /// Runs a statement on a cursor of its own; the rows it changed land in the status's row
  /// count.
  virtual bool ExecuteSQL(const String& sql);
  /// The result columns that a statement would have, as a new list the caller holds, or null.
  /// The statement is prepared; it is executed only when preparing told nothing and it parses
  /// as a query. A statement that the engine's parser cannot read is never executed.
  virtual KyrColumns* DescribeResult(const String& sql, bool native);
  /// A new table object, listed under its full name; it exists in the data source only after
  /// its `Update`. Null with "42001" when the name is listed already.
  virtual KyrTable* CreateTable(const String& name);
  /// As `CreateTable`, for a view.
  virtual KyrView* CreateView(const String& name);
  /// The listed table or view of that name, else one opened through the driver and listed.
  virtual KyrTable* OpenTable(const String& name);
  /// Whether the last `OpenTable` that answered null found no such table in the source, as
  /// against a source that failed to describe it (its error is then the connection's status).
  bool TableWasMissing() const { return tableMissing_; }
  /// Carries out one of the driver's own administrative commands.
  virtual bool DoCmd(std::uint16_t command, const String& argument);
  virtual bool StructureIsReadOnly() const { return false; }

  // Options and names.

  /// The options as one string, composed again; it begins with ';'.
  String Options() const;
  /// The options as a connect string for a second connection that is to have the same.
  String OptionsForCopy() const;
  const CommandParser& GetOptions() const { return options_; }
  /// The value of an option as a driver hands it to its client: as `OptionString` gives it,
  /// but empty for an option written without a value.
  String OptionValue(const String& name) const;
  /// Sets the character set of names and statements by its name; an unknown or empty name
  /// gives the system's (UTF-8).
  void SetCharacterSet(const String& name);
  TextEncoding GetCharacterSet() const { return characterSet_; }
  /// The name in identifier quotes, quotes inside it doubled; unchanged without a quote
  /// character.
  virtual String IdentifierQuotation(const String& name) const;
  /// The text as an SQL string literal: in single quotes, single quotes inside it doubled.
  static String StringQuotation(const String& text);
  /// A catalog, schema and table name quoted part by part, as the source uses the parts.
  virtual String QuoteTableName(const String& name);
  /// The name completed with the current catalog and the user's schema where the source uses
  /// them.
  virtual String CompleteTableName(const String& name);
  /// Splits a name into catalog, schema and table as the source uses the parts; a part the name
  /// does not give keeps its value. True always.
  bool QualifiedNameComponents(const String& name, String& catalog, String& schema, String& table);
  /// Letters, digits, '_' and the extra name characters.
  virtual bool IsCharOk(char c) const;
  /// Empty, or a name that starts with neither a digit nor '_' and holds only allowed
  /// characters. Names are read as UTF-8 whatever the character set: a character of several
  /// bytes counts as one, allowed when it is one of the extra name characters, and a byte that
  /// is not UTF-8 is never allowed.
  virtual bool IsSQLNameValid(const String& name) const;
  /// A valid name, or one that starts with a digit, unchanged; otherwise each character that is
  /// not allowed, and each byte that is not UTF-8, becomes '_'.
  virtual String ConvertName(const String& name) const;

  const String& GetUser() const { return user_; }
  const String& GetCurrentCatalog() const { return currentCatalog_; }
  char GetCatalogSeparator() const { return catalogSeparator_; }
  char GetIdentifierQuote() const { return identifierQuote_; }
  const String& GetExtraNameCharacters() const { return extraNameCharacters_; }
  IdentifierCase GetIdentifierCase() const { return identifierCase_; }
  /// Whether table and index names compare with regard to case (identifier cases 4 and 12).
  bool HasCaseSensitiveTableNames() const;
  KyrIsolationLevel GetIsolationLevel() const { return isolationLevel_; }

  // Tables and views of the source, in name order. The names are read again by every
  // `GetTableCount`.

  /// Reads the names through the driver and counts them; 0 on a closed connection.
  std::uint16_t GetTableCount();
  /// The name at the index; empty out of range. Constant time after the first call.
  String GetTableName(std::uint16_t index) const;
  /// Enters a name as a table (true) or a view (false), replacing the flag of a name there.
  void AddTableName(const String& name, bool isTable);
  /// Enters the new name with the old one's flag in its place; false when the old is not there.
  bool ReplaceTableName(const String& oldName, const String& newName);
  /// Takes a name out; false when it was not there.
  bool RemoveTableName(const String& name);
  /// False for a name listed as a table; true for a view and for an unknown name.
  virtual bool IsView(const String& name) const;
  KyrTableList& GetTableList() { return tables_; }

  // Relations of the source, read once when first counted.

  /// Reads the relations (the table names first, when they were not yet read) when the list is
  /// empty and the source has relations; the number listed.
  std::uint16_t GetRelationCount();
  String GetRelationName(std::uint16_t index) const;
  KyrRelation* OpenRelation(std::uint16_t index);
  KyrRelation* OpenRelation(const String& name);
  /// Whether the list holds a relation of that name; the list is not read here.
  bool HasRelation(const String& name) const;
  /// A new relation of the driver, listed; null with "42001" when the name is listed already.
  KyrRelation* CreateRelation(const String& name);
  KyrRelationList& GetRelationList() { return relations_; }

  // Columns and data types.

  /// A new column list of this connection; column 0 is the bookmark column.
  virtual KyrColumns* CreateColumns();
  /// A copy of a column list.
  virtual KyrColumns* CreateColumns(const KyrColumns& other);
  /// A new column, case-sensitive by name where the source's identifiers are, with the default
  /// number format of its type.
  virtual KyrColumn* CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                                  std::uint16_t scale, ColumnFlags flags);
  virtual KyrColumn* CreateColumn(const KyrColumn& column);
  /// Whether the source offers the type (the bookmark type always).
  bool IsTypeAvailable(KyrDatabaseType type) const;
  /// The source's type that fits a column: its type, length, scale, nullability,
  /// auto-increment and hidden flags; for a currency column, a type with the currency bit.
  virtual const KyrTypeInfo* GetColumnTypeInfo(const KyrColumn& column) const;
  /// The first type of that name.
  virtual const KyrTypeInfo* GetColumnTypeInfo(const String& typeName) const;
  /// The first type of that number.
  virtual const KyrTypeInfo* GetColumnTypeInfo(KyrDatabaseType type) const;
  /// The first type of that name with at least the precision and scale, nullable when asked,
  /// and of that minimum scale.
  virtual const KyrTypeInfo* GetColumnTypeInfo(const String& typeName, std::int32_t precision,
                                               std::uint8_t scale, bool nullable,
                                               std::int32_t minimumScale) const;
  const KyrTypeInfoList& GetTypeList() const { return types_; }

 protected:
  /// A second physical connection: the environment and the other's options.
  KyrConnection(KyrEnvironment* environment, const KyrConnection& other);

  /// Reads the table names again.
  bool DoRefresh() override;
  /// Tells the environment that the connection leaves it. A driver that overrides it calls it.
  void RemovingFromParent() override;

  // The driver's part.

  /// Commits the running transaction.
  virtual bool CommitImpl() = 0;
  virtual bool RollbackImpl() = 0;
  /// Connects with the options; sets identifier case, separators, quote, current catalog and
  /// extra name characters as the source reports them, and makes the table-name map
  /// (`MakeTableNameMap`). True when connected; false without an error makes `Open` report
  /// "01000".
  virtual bool OpenImpl() = 0;
  /// Disconnects and frees the driver's handles of this connection; the answer is not used.
  virtual bool CloseImpl() = 0;
  /// A new, unopened table of the driver with this connection as parent, or null.
  virtual KyrTable* CreateTableImpl() = 0;
  /// A new view of this connection; drivers keep the base's.
  virtual KyrView* CreateViewImpl();
  /// A new cursor of the driver with this connection as parent, or null.
  virtual KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) = 0;
  /// Appends one record per data type the source offers.
  virtual void FillTypeList(KyrTypeInfoList& types) = 0;
  /// Enters every table (true) and view (false) of the source into the emptied map.
  virtual void FillTableNames(KyrStringStlMap* names) = 0;
  /// Adds the relations of one table.
  virtual void FillRelations(KyrRelationList& relations, const String& table) = 0;
  /// True for 5, 19, 20 and 23 in the base.
  virtual bool IsCapableImpl(KyrCapability capability) const;
  /// A new metadata object of the driver.
  virtual XDatabaseDescriptor* GetMetaDataImpl() = 0;
  /// Sets the level at the source and records it (`SetIsolationLevelField`). The base cannot.
  virtual void SetIsolationLevelImpl(KyrIsolationLevel level);
  /// A new relation object, or null. The base cannot make one.
  virtual KyrRelation* CreateRelationImpl(const String& name);
  virtual bool DoCmdImpl(std::uint16_t command, const String& argument);
  /// Adds the relations of every table in the table-name map (not of views).
  virtual void FillAllRelations(KyrRelationList& relations);

  /// Makes the table-name map with the case rule of the identifier case.
  void MakeTableNameMap();
  KyrStringStlMap* GetTableNameMap() const { return tableNames_.get(); }
  CommandParser& MutableOptions() { return options_; }

  void SetAutoCommitBit(bool on) { autoCommit_ = on; }
  void SetCatalogSeparator(char separator) { catalogSeparator_ = separator; }
  void SetIdentifierQuote(char quote) { identifierQuote_ = quote; }
  void SetIdentifierCase(IdentifierCase identifierCase) { identifierCase_ = identifierCase; }
  void SetCurrentCatalog(const String& catalog) { currentCatalog_ = catalog; }
  void SetExtraNameCharacters(const String& characters) { extraNameCharacters_ = characters; }
  void SetUser(const String& user) { user_ = user; }
  void SetIsolationLevelField(KyrIsolationLevel level) { isolationLevel_ = level; }

 private:
  friend class KyrMetaData;
  friend class KyrView;  // opens the driver table that it wraps

  /// Asks the login or password hook; false, with the status set, when refused or cancelled.
  /// Makes a new table or view through the driver, names it and lists it.
  template <class Made>
  Made* CreateListed(const String& name, DBObject kind, Made* (KyrConnection::*make)());
  bool AskForPassword(const KyrEnvironment& environment);
  void CallHook(const Link KyrEnvironment::*hook);
  /// The UTF-8 character at `at` of a name; empty where the bytes there are not UTF-8.
  static std::string_view NameCharacterAt(const String& name, std::size_t at);
  bool IsCharacterOk(std::string_view character) const;
  /// A driver that made nothing without saying why: "S1C00".
  void RefusedByDriver();
  void FillTableNamesNow();
  void TableNamesChanged() { tableNamesByPosition_.clear(); }
  /// Drops the metadata object, telling it that the connection has gone.
  void DisposeMetaData();
  /// Called by the metadata object when it is disposed.
  void MetaDataDisposed() { metaData_.clear(); }
  /// Switches auto-commit on again after the outermost transaction ended well.
  void EndTransaction();

  std::int32_t transactionDepth_ = 0;
  /// `BeginTrans` switched auto-commit off.
  bool resumeAutoCommit_ = false;
  KyrTypeInfoList types_;
  KyrTableList tables_;
  std::vector<KyrCursor*> cursors_;
  mutable qev::OMutex mutex_;
  KyrRelationList relations_;
  XDatabaseDescriptorRef metaData_;
  CommandParser options_;
  char catalogSeparator_ = '.';
  char identifierQuote_ = '"';
  bool autoCommit_ = true;
  bool tableNamesRead_ = false;
  bool tableMissing_ = false;
  std::unique_ptr<KyrStringStlMap> tableNames_;
  /// The names of the map in its order, rebuilt when empty.
  mutable std::vector<const String*> tableNamesByPosition_;
  String user_;
  String currentCatalog_;
  TextEncoding characterSet_ = TextEncoding::System;
  KyrIsolationLevel isolationLevel_ = KyrIsolationLevel::None;
  String extraNameCharacters_;
  IdentifierCase identifierCase_ = IdentifierCase::Mixed;
  KyrRemovalPass<KyrObj>* removal_ = nullptr;
};

}  // namespace kyr
