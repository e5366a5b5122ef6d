#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kyr/engine/column.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/table.h"
#include "kyr/engine/type_info.h"
#include "kyr/platform/component/any.h"

namespace kyr::test {

/// A column of a table or of a query result of the test source.
struct TestColumn {
  std::string name;
  KyrDatabaseType type = KyrDatabaseType::VarChar;
  std::uint32_t length = 0;
  std::uint16_t scale = 0;
  ColumnFlags flags{ColumnFlag::Nullable};
  friend bool operator==(const TestColumn&, const TestColumn&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TestColumn& column) {
    return out << column.name << ' ' << static_cast<int>(column.type) << '(' << column.length << ','
               << column.scale << ") flags " << column.flags.ToBits();
  }
};

/// One key column of an index.
struct TestKeyColumn {
  std::string name;
  bool descending = false;
  friend bool operator==(const TestKeyColumn&, const TestKeyColumn&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TestKeyColumn& key) {
    return out << key.name << (key.descending ? " DESC" : "");
  }
};

/// An index of a table of the test source's catalog.
struct TestIndexDefinition {
  std::string name;
  std::vector<TestKeyColumn> keys{};
  bool unique = false;
  bool primaryKey = false;
  friend bool operator==(const TestIndexDefinition&, const TestIndexDefinition&) = default;
};

/// A table or view of the test source's catalog. The columns of the primary key carry the
/// flags `Key` and `PrimaryKey`.
struct TestTableDefinition {
  std::vector<TestColumn> columns;
  bool view = false;
  TablePrivileges privileges{TablePrivilege::Select, TablePrivilege::Insert, TablePrivilege::Update,
                             TablePrivilege::Delete, TablePrivilege::Alter,  TablePrivilege::Drop};
  std::vector<TestIndexDefinition> indexes{};
  /// The constraint of the primary key; empty when the table has none.
  std::string primaryKey{};
  /// The statement that defines a view.
  std::string definition{};
};

/// A foreign key of the test source's catalog.
struct TestRelationDefinition {
  std::string name;
  std::string referencingTable;
  std::string referencedTable;
  /// Foreign-key column and the referenced column it matches.
  std::vector<std::pair<std::string, std::string>> columns{};
  std::uint16_t updateRule = 0;
  std::uint16_t deleteRule = 0;
  friend bool operator==(const TestRelationDefinition&, const TestRelationDefinition&) = default;
};

/// What a failing operation leaves in its object's status. An empty SQLSTATE makes the
/// operation fail without saying why.
struct TestFailure {
  std::string sqlState = "HY000";
  std::string message = "refused by the test source";
  /// Only on the connection of this number (and its objects); 0 on every one.
  int connection = 0;
  /// The operation succeeds this many times before it fails.
  int after = 0;
  /// It fails this many times and then succeeds again; 0: it fails from then on.
  int times = 0;
};

/// One row of a result of the test source: the bookmark the source gave it and a value per
/// result column (from column 1).
struct TestRow {
  std::int32_t bookmark = 0;
  std::vector<XaqAny> values;
  /// The row was deleted: it stays in the result as a hole that cursors report as gone.
  bool deleted = false;
};

/// The rows of a result, which every cursor on its statement reads and changes.
struct TestData {
  std::vector<TestRow> rows;
  std::int32_t nextBookmark = 1;
  /// Appends a row; answers its bookmark.
  std::int32_t Add(std::vector<XaqAny> values) {
    rows.push_back({nextBookmark, std::move(values), false});
    return nextBookmark++;
  }
};

/// What the cursors of the test source can do.
struct TestCursorAbilities {
  /// Column 0 carries a usable bookmark and the cursor moves to a row by it.
  bool bookmarks = false;
  /// Moves other than next: prior, first, last, relative and absolute.
  bool scrolls = false;
  /// Inserts, updates and deletes rows itself.
  bool edits = false;
  /// With `edits`: rows may be inserted and updated but not deleted through the cursor.
  bool keepsRows = false;
};

/// The user name and password that a connection of the test source logged in with.
struct TestLogin {
  int connection = 0;
  std::string user;
  std::string password;
  std::string options;
};

/// The in-memory data source behind the driver of type "TEST": a catalog, canned results, the
/// metadata's answers, a log of the calls and statements that reached it, and failures on
/// request. Reset by `ResetTestSource`.
///
/// The source carries out, on its catalog, the statements that change structure which the
/// engine writes itself: CREATE VIEW name AS query (the view's columns are the query's in
/// `results`), DROP VIEW, and ALTER TABLE with ADD [CONSTRAINT name] FOREIGN KEY (...)
/// REFERENCES table (...) [ON UPDATE|DELETE CASCADE|SET NULL|SET DEFAULT|NO ACTION], ADD
/// [CONSTRAINT name] PRIMARY KEY (...) and DROP CONSTRAINT name. Names are in double quotes;
/// where the source uses schemas and catalogs (information 11 and 12, bit 0x01), the user's
/// schema and the current catalog complete a table name that leaves them out.
/// A statement of these kinds that names something the catalog lacks, or that it cannot read,
/// fails with "42000" or "S0002"; other statements change nothing. A foreign key or primary
/// key without a name gets one of the source's ("SYS_1", ...).
///
/// Tables are the engine's `KyrTable`s, whose driver operations change the catalog directly,
/// or, with `sqlTables`, `KyrSqlTable`s, whose driver writes and runs CREATE TABLE, DROP
/// TABLE, RENAME, ALTER TABLE ... ADD (...), DROP COLUMN and MODIFY and then changes the
/// catalog. Indexes run CREATE [UNIQUE] INDEX and DROP INDEX likewise.
///
/// Operations that can be made to fail, by name: "Construct", "OpenImpl", "CloseImpl",
/// "CommitImpl", "RollbackImpl", "SetAutoCommit", "CreateCursorImpl", "CreateTableImpl",
/// "Prepare", "Execute" (any statement) or "Execute:" followed by one statement, "Describe",
/// "TableOpen", "TableCreate", "TableAlter", "TableRename", "TableDrop", "Create", "Drop",
/// "CreateIndexImpl", "IndexOpen", "IndexCreate", "IndexDrop", "DropColumn", "AddColumns",
/// "AlterColumn", "RelationRefresh", "FillTableNames" (the listing of table names), and of cursors
/// "Move" (any move of the driver's result), "MoveBookmark", "Insert", "Update", "Delete".
struct TestSource {
  // The catalog.
  std::map<std::string, TestTableDefinition> tables;
  std::vector<TestRelationDefinition> relations;
  std::vector<KyrTypeInfo> types;

  /// The columns of the result of a query, by its statement text as the driver gets it.
  std::map<std::string, std::vector<TestColumn>> results;
  /// Rows that a query returns, or that a statement without result changes.
  std::map<std::string, std::uint32_t> rowCounts;
  /// Describe a query's result when it is prepared, without executing it.
  bool describesOnPrepare = true;
  /// The rows of a query, by its statement text as the driver gets it. A statement listed here
  /// returns these rows; one listed only in `rowCounts` returns that many rows of NULLs.
  std::map<std::string, TestData> data;
  TestCursorAbilities cursors;
  /// Cursors translate their statements (with the cursor's translate option).
  bool translates = false;
  /// Driver moves made so far, by any cursor.
  int moves = 0;
  /// Calls of the cursors' `CancelExecution`.
  int cancelExecutions = 0;

  // What the driver's connection sets when it connects.
  IdentifierCase identifierCase = IdentifierCase::Mixed;
  char identifierQuote = '"';
  char catalogSeparator = '.';
  std::string currentCatalog;
  std::string extraNameCharacters;

  // The metadata's answers; an id not listed answers false, void or 0.
  std::map<MetaCapability, bool> capabilities{{MetaCapability::Transactions, true},
                                              {MetaCapability::Relations, true}};
  std::map<std::int16_t, XaqAny> infos;
  std::map<MetaLimit, std::int32_t> limits;
  /// How often the metadata asked the driver, by "capability N", "info N", "limit N".
  std::map<std::string, int> metaDataQuestions;

  /// The connection that replaces one that failed to open (see `KyrDriver::fallback`).
  bool fallsBack = false;
  /// Tables are `KyrSqlTable`s and columns `KyrSqlColumn`s.
  bool sqlTables = false;
  /// The number behind the names that the source gives constraints.
  int constraintsNamed = 0;

  // The log.
  std::vector<std::string> calls;       ///< "N:operation" for connection N
  std::vector<std::string> statements;  ///< executed, in order
  std::vector<std::string> prepared;    ///< prepared, in order
  std::vector<TestLogin> logins;
  int connectionsMade = 0;
  int connectionsDestroyed = 0;

  std::map<std::string, TestFailure> failures;

  /// Makes an operation fail from now on.
  void Fail(const std::string& operation, TestFailure failure = {}) {
    failures[operation] = std::move(failure);
  }
  /// Sets a text answer of the metadata.
  void SetInfo(MetaInfo information, const std::string& text);
  void SetInfo(MetaInfo information, std::int16_t value);
  void SetBoolInfo(MetaInfo information, bool value);
  /// The calls logged for one connection, without its number.
  std::vector<std::string> CallsOf(int connection) const;
  /// The relation of that name in the catalog, or null.
  const TestRelationDefinition* FindRelation(const std::string& name) const;
};

/// The one test source. `ResetTestSource` empties it.
TestSource& TheTestSource();
void ResetTestSource();

/// The driver of type "TEST". It hands the library it loads to the environment on its first
/// connection after a release.
const KyrDriver& TestDriver();
void AddTestDriver(KyrEnvironment& environment);

/// A connection of the test driver made directly, whatever its TYP says, as applications make
/// the connections of drivers that the environment does not choose.
KyrConnection* MakeTestConnection(KyrEnvironment* environment, const std::string& connect);

/// The number the test source gave a connection of its driver; 0 for other connections.
int TestConnectionNumber(const KyrConnection* connection);

/// Connect strings of the test driver.
inline constexpr const char* kTestConnect = "TYP=TEST;DSN=memory";

}  // namespace kyr::test
