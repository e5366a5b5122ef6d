#pragma once

#include <cstdint>

#include "kyr/cursor/predicate_type.h"
#include "kyr/cursor/table_range_map.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/ref.h"
#include "kyr/engine/status.h"
#include "kyr/platform/base/link.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrConnection;
class KyrDatabase;
class KyrSqlDescriptor;
class KyrSqlParseNode;

/// What kind of statement a parse tree holds.
enum class KyrStatementKind : std::int32_t {
  Unknown = 0,  ///< no tree, or a statement the walks do not know
  Select = 1,   ///< a SELECT, or a UNION of SELECTs
  Insert = 2,
  Update = 3,
  Delete = 4,
  Call = 5,  ///< a procedure call in its escape
};

/// Why a walk over a statement failed.
enum class KyrParseErrorKind : std::uint16_t {
  TableNotFound = 1,     ///< text: the table's name as written
  UnknownColumn = 2,     ///< text: range, ".", column (range and point only when given)
  InvalidStatement = 3,  ///< text: empty, or the range in hand
  TooComplex = 4,        ///< a derived table the walk cannot read; text empty
  NoTables = 5,          ///< the kind of statement names no tables; text empty
};

/// What an error handler receives, through the `void*` of its `Link`.
struct KyrParseErrorRecord {
  KyrStatus status;
  KyrParseErrorKind kind;
  String text;
};

/// What an error handler answers.
enum class KyrParseErrorAnswer : long {
  Fail = 0,    ///< the error becomes the walker's status and the walk stops
  Accept = 1,  ///< the walk goes on as if the step had succeeded (see each step)
  Forget = 2,  ///< the status stays successful; the failed step records nothing
};

/// Walks the parsed tree of one statement for one connection and turns what it names into the
/// engine's objects: the kind of statement, the tables (opened through the connection and kept
/// under their range names) and the columns of the select list, with their types, their names
/// in the data source, their source tables and a mark for computed expressions. The walks over
/// the WHERE condition and the ORDER BY clause hand every item they meet to virtual hooks,
/// which are empty here: a derived class turns those calls into a filter or a sort of its own.
///
/// The walker does not own the tree: the caller keeps it alive while the walker uses it. Each
/// walk leaves its outcome in `Status()`; a failure goes through the error path (`CallError`),
/// which an error handler may answer. Without a handler the first failure ends the walk with
/// code 13 in the status. The walker takes no lock: one owner uses it at a time.
class KyrSqlParseTreeIterator {
 public:
  /// An empty walker: no tree, no connection, no ranges, no select columns, status 10.
  KyrSqlParseTreeIterator();
  /// An empty walker as well: nothing is copied.
  KyrSqlParseTreeIterator(const KyrSqlParseTreeIterator&);
  KyrSqlParseTreeIterator& operator=(const KyrSqlParseTreeIterator&) = delete;
  /// A walker for the connection, then `SetParseTree(tree)`.
  KyrSqlParseTreeIterator(KyrConnection* connection, const KyrSqlParseNode* tree);
  /// A walker for the connection of the database, then `SetParseTree(tree)`.
  KyrSqlParseTreeIterator(KyrDatabase* database, const KyrSqlParseNode* tree);
  /// Releases the tables of the ranges and the select columns.
  virtual ~KyrSqlParseTreeIterator();

  /// Forgets the ranges, resets the select columns to the bookmark column and classifies the
  /// new tree (null: kind `Unknown`, no error). Without a connection the tree is not
  /// classified: kind `Unknown` and an invalid statement. A tree of an unknown shape gives
  /// kind `Unknown` and an invalid statement. The first tree set with a connection makes the
  /// select-column list.
  void SetParseTree(const KyrSqlParseNode* tree);
  /// Takes the connection of the database (none for a null database) and its case rule for
  /// range names. The tree, its kind, the ranges and the columns stay.
  virtual void SetDatabase(KyrDatabase* database);
  /// Installs the handler that the error path asks; an empty link removes it.
  void SetErrorHdl(const Link& handler) { errorHandler_ = handler; }

  // The walks. Each starts by setting the status code to 10.

  /// Walks the tables, the select columns (of a query) and then, for a query, the ORDER BY
  /// clause and the WHERE condition. A DELETE, a call or an unknown statement ends with an
  /// invalid statement after its tables. Stops at the first failure.
  void TraverseAll();
  /// Opens every table the statement names and records it under its range name, in the order
  /// the statement names them. A table that is not found gives `TableNotFound` with status 13,
  /// "S1000"; accepted, it is recorded without table, else not at all. A call, or an unknown
  /// statement, gives `NoTables`.
  void TraverseTableNames();
  /// Builds the select columns of a query after its tables were walked: from position 1, one
  /// column for each column that the select list gives, `*` and `range.*` expanded to the
  /// columns of the tables. Names are unique in the list (a second "x" is "x1").
  void TraverseSelectColumnNames(const KyrSqlParseNode* root);
  /// Hands each term of a query's ORDER BY clause to `SetOrderByColumnName`, in order.
  void TraverseOrderByColumnNames(const KyrSqlParseNode* root);
  /// Walks the WHERE condition of a query or of a searched UPDATE or DELETE, calling the
  /// condition hooks. A condition of any other shape than comparisons, LIKE without ESCAPE
  /// and NULL tests combined with AND, OR and parentheses leaves the status "too complex".
  void TraverseSelectionCriteria(const KyrSqlParseNode* root);
  /// Walks one condition as a list of AND groups, each between `SetANDCriteriaPre` and
  /// `SetANDCriteriaPost`; a chain of ORs gives one group per operand.
  void TraverseORCriteria(const KyrSqlParseNode* condition);
  /// Walks the predicates of one AND group. An OR met here (inside parentheses) walks its left
  /// operand as groups of its own and adds its right operand to the group in hand.
  void TraverseANDCriteria(const KyrSqlParseNode* condition);
  /// Hands one predicate to `SetPredicate`: the column and range of `column`, the type, and
  /// the value and parameter text taken from `other` (a parameter: its name, or "?", and its
  /// mark "?", ":" or "["; a column: its range and its column). A null test hands neither.
  void TraverseOnePredicate(const KyrSqlParseNode* column, KyrPredicateType type, String& value,
                            bool nullTest, const KyrSqlParseNode* other);
  /// Assignments of INSERT and UPDATE are not walked.
  void TraverseAssignments() {}

  // The steps of the walks, for derived classes and the statement's other readers.

  /// Opens the table that the node names and records it under the range, or under the name
  /// when the range is empty (the range then holds the name).
  void TraverseOneTableName(const KyrSqlParseNode* tableName, String& range);
  /// Walks both operands of a join; answers the last table-name node it walked, or null.
  const KyrSqlParseNode* Qualified_join(const KyrSqlParseNode* join, String& range);
  /// Walks a join operand: a join, a join escape or a derived table is walked here (null, or
  /// the derived table's node, comes back); for a table the name node comes back and `range`
  /// holds its correlation name.
  const KyrSqlParseNode* TableRef(const KyrSqlParseNode* reference, String& range);
  /// Walks the FROM list of a query (of a UNION, that of its first query).
  void Select_statement(const KyrSqlParseNode* select);
  /// Adds the select columns of one item of the select list: `column` is the column's name,
  /// "*" or the text of an expression (`computed`); `quoted` when the name was written in quotes.
  void SetSelectColumnName(const String& column, const String& alias, const String& range,
                           bool computed, bool quoted = false);
  /// The table's stored column of the name; a name written without quotes also as the data
  /// source folds such names (to upper or lower case).
  KyrColumn* FindStoredColumn(const KyrTable* table, const String& name, bool quoted) const;
  /// Adds a select column for each column of the entry's table, named by its real name,
  /// made unique. The position is not used.
  void AppendColumns(std::uint32_t position, const KyrTableRef* entry);

  /// The alias of a select item; empty when it has none.
  String GetColumnAlias(const KyrSqlParseNode* item) const;
  /// The column name and the range of a column reference (a range written s.t gives "s.t");
  /// for an aggregate or a function its text as the column; for a name token the name. Both
  /// are empty for anything else.
  void GetColumnRange(const KyrSqlParseNode* node, String& column, String& range) const;
  /// The one range that an expression draws on. A qualified column gives its range; an
  /// unqualified one the first range whose table has a column of that name (none: false).
  /// A table reference gives its correlation name, else its table's name without an owner
  /// that names the connection's user. When `range` is given it must equal what the node
  /// gives (exactly); when empty it takes it. Queries nested in an expression draw on ranges of
  /// their own and are passed over. True when the node and all its parts agree on one range,
  /// or draw on none.
  bool GetColumnTableRange(const KyrSqlParseNode* node, String& range) const;
  /// The name, else the name followed by 1, 2, ..., whichever the select columns do not hold.
  String GetUniqueColumnName(const String& name) const;

  /// The error path: builds the record and asks the handler. Accepted (`Accept`): true, the
  /// status unchanged. `Forget`: the status code becomes 10; false. Any other answer, or no
  /// handler: the status becomes `status`; false.
  bool CallError(KyrParseErrorKind kind, const KyrStatus& status, const String& text);

  /// The WHERE clause of a query (the Empty node when it has none) or of a searched UPDATE or
  /// DELETE; null for other statements, for a UNION and without a tree.
  const KyrSqlParseNode* WhereTree() const;
  /// The ORDER BY clause of a query; null when it has none, for a UNION and without a tree.
  const KyrSqlParseNode* OrderTree() const;

  const KyrSqlParseNode* GetParseTree() const { return tree_; }
  KyrStatementKind GetStatementType() const { return kind_; }
  const KyrTableRangeMap& GetTableRanges() const { return ranges_; }
  /// Column 0 is the bookmark column; null before a tree was set with an open connection.
  KyrColumns* GetSelectColumns() const { return selectColumns_.get(); }
  /// Whether the last select-column walk over this tree ended without an error, so that the
  /// select columns stand for the select list, whatever the walks after it left in the status.
  bool SelectColumnsNamed() const { return selectColumnsNamed_; }
  /// The source's error when the last table walk met a table that the source failed to
  /// describe (not one it lacks); success otherwise.
  const KyrStatus& SourceFailure() const { return sourceFailure_; }
  KyrConnection* GetConnection() const { return connection_; }
  const KyrStatus& Status() const { return status_; }
  KyrStatus& Status() { return status_; }

 protected:
  // The hooks; all are empty here.

  /// Called by no walk of this class.
  virtual void SetTableName(const String& catalog, const String& schema, const String& name,
                            const String& range);
  /// One term of ORDER BY: the column (or the term's text), its range (empty when none),
  /// whether ascending.
  virtual void SetOrderByColumnName(const String& column, const String& range, bool ascending);
  /// Around the whole WHERE condition.
  virtual void SetORCriteriaPre();
  virtual void SetORCriteriaPost();
  /// Around each group of predicates joined by AND.
  virtual void SetANDCriteriaPre();
  virtual void SetANDCriteriaPost();
  /// One predicate: column, range, type, value and parameter text (see TraverseOnePredicate).
  virtual void SetPredicate(const String& column, const String& range, KyrPredicateType type,
                            const String& value, const String& parameter);
  /// Called by no walk of this class.
  virtual void SetAssign(const String& column, const String& value, bool isParameter,
                         const String& parameter);

 private:
  /// Sets the connection and the case rule of the ranges that goes with it.
  void SetConnection(KyrConnection* connection);
  /// An invalid statement through the error path.
  bool ReportInvalid(const String& text);
  /// Whether the status lets a walk go on (code 10 or 11).
  bool CanGoOn() const { return status_.IsSuccess(); }
  /// Prints the subtree: bare names (`quoted` false), or as the data source reads it.
  String Print(const KyrSqlParseNode& node, bool quoted) const;
  const KyrSqlDescriptor* Descriptor() const;
  /// Appends a select column named uniquely after `name`.
  void AddColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                 std::uint16_t scale, ColumnFlags flags, const String& realName, bool computed,
                 KyrTable* source);
  void NameSelectColumns(const KyrSqlParseNode* root);
  bool ExpressionRange(const KyrSqlParseNode* node, String& range, bool top) const;
  bool AgreeOn(const String& found, String& range) const;
  String TableReferenceRange(const KyrSqlParseNode& reference) const;

  const KyrSqlParseNode* tree_ = nullptr;
  KyrStatementKind kind_ = KyrStatementKind::Unknown;
  KyrTableRangeMap ranges_;
  ODbRef<KyrColumns> selectColumns_;
  bool selectColumnsNamed_ = false;
  Link errorHandler_;
  KyrStatus status_;
  KyrStatus sourceFailure_;
  KyrConnection* connection_ = nullptr;
};

}  // namespace kyr
