#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/platform/addressbook/interfaces.h"
#include "kyr/platform/addressbook/records.h"

namespace kyr {

class KyrADDRConnection;
class KyrSQLAnalyzer;
class KyrSqlParseNode;

/// A SELECT on one address-book table ("source.table"). It reads the records through the
/// address-book cursor service with a search filter and a sort order made from WHERE and
/// ORDER BY, shows each record as a row of all the table's columns (whatever the select list
/// names), and checks every row against the whole WHERE condition itself, so that the filter
/// only ever narrows what is read. Rows are inserted, changed and deleted through the service's
/// update cursor; where the service gives bookmarks they stand in column 0.
///
/// Refused as too complex (10017): further tables, DISTINCT, GROUP BY, HAVING, computed
/// columns, ORDER BY other than by columns, and conditions that the local evaluation cannot
/// take (`KyrPredicateCompiler`). ORDER BY is refused as not capable where the record
/// container offers no descriptor factory, so that the service cannot be asked to sort.
/// Parameters need values in the parameter row. A failing or refusing service leaves 13 with
/// its message.
class KyrADDRCursor : public KyrCursor {
 public:
  /// The options, with `CursorOption::Translate` always set: preparing describes the
  /// statement's parameters, so that the parameter row has a place for each.
  KyrADDRCursor(KyrADDRConnection* connection, KyrCursorType type, std::uint16_t options);
  ~KyrADDRCursor() override;

  /// Appends the table's columns to an empty result column list once a record container is
  /// known.
  void DescribeResult() override;
  /// The six moves and updating; bookmarks when the service cursor gives them.
  bool IsCapable(KyrCursorCapability capability) const override;
  /// The service cursor.
  XInterfaceRef GetDriverInterface() override { return XInterfaceRef(serviceCursor_.get()); }

  // Column names (cursor_names.cpp).

  /// The field's column name, followed by index + 1 when the field has several values.
  static wum::OUString makeFieldName(const DatabaseDriverAddressBookTableField& field,
                                     std::int32_t index);
  /// On a sorted definition: the first field of the property with exactly these (sorted)
  /// parameters.
  static bool getFieldByAddressBookNameAndParameters(
      const DatabaseDriverAddressBookTableDefinition& definition, const wum::OUString& property,
      const Sequence<wum::OUString>& parameters, DatabaseDriverAddressBookTableField& field);
  /// The field's column names, one per value.
  static Sequence<wum::OUString> createFieldNames(const DatabaseDriverAddressBookTableField& field);
  /// The column names that a merged property gives on a sorted definition: per parameter list
  /// of the property (or the empty list when it has none), the columns of its field, as many
  /// as both the field and the property allow.
  static Sequence<wum::OUString> createFieldNames(
      const DatabaseDriverAddressBookTableDefinition& definition,
      const AddressBookParameteredProperty& property);
  /// The property behind a column name exactly as `makeFieldName` gives it; the name itself
  /// when no field gives it.
  static wum::OUString DBNameToFieldName(const DatabaseDriverAddressBookTableDefinition& definition,
                                         const wum::OUString& column);

  // Filter and sorting (cursor_filter.cpp).

  /// The filter text of a search condition. What could leave out a row that satisfies the
  /// condition is left out of the filter: untranslatable parts of OR, negations of properties
  /// that may have several values, LIKE with '_', ESCAPE or an empty pattern, numbers,
  /// parameters and columns as values. `decided` receives the predicates on "addressBookField"
  /// names that the filter alone decides: those standing in it under nothing but AND.
  String BuildSearchQuery(const KyrSqlParseNode* condition,
                          std::vector<const KyrSqlParseNode*>& decided) const;
  /// The sort entries of an ORDER BY list, by the property of each column; false when a term
  /// is no column.
  bool BuildSortInfo(const KyrSqlParseNode* orderList, Sequence<AddressBookSortInfo>& result) const;
  /// Replaces each of the `decided` predicates in the condition by the keyword TRUE; `node`
  /// names the new node when it was one of them.
  static void CreateNewTree(KyrSqlParseNode*& node,
                            const std::vector<const KyrSqlParseNode*>& decided);

 protected:
  /// Translates with the translate option (parameters become '?') and describes the
  /// parameters; names the cursor. Keeps no parse tree: the statement is parsed again when it
  /// opens, and the result columns, all the table's, keep their own names rather than those of
  /// the select list.
  bool PrepareImpl() override;
  bool OpenImpl(KyrCursorType type, std::uint16_t options) override;
  bool CloseImpl() override;
  bool InsertImpl() override;
  bool UpdateImpl() override;
  bool DeleteImpl() override;
  /// Moves over accepted records only: absolute n is the n-th accepted record. A relative move
  /// by 0 onto a record that is no longer accepted marks the row deleted.
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override;
  bool MoveImpl(const XaqAny& bookmark, KyrCursorMode& mode, bool data) override;
  bool DetermineRowCountImpl(std::int32_t&) override { return false; }
  bool OnOpen() override;

 private:
  // Opening (cursor.cpp).
  bool OpenService(KyrSqlParseNode& statement, const KyrSqlParseTreeIterator& walk);
  bool CheckShape(const KyrSqlParseNode& statement, const KyrSqlParseTreeIterator& walk);
  bool CompileCondition(KyrSqlParseNode& statement,
                        const std::vector<const KyrSqlParseNode*>& decided);
  Sequence<wum::OUString> RequestedProperties(const KyrSqlParseTreeIterator& walk,
                                              const KyrSqlParseNode* condition) const;
  /// The property behind a column reference of the statement; empty for none.
  wum::OUString PropertyOf(const KyrSqlParseNode& column) const;
  /// Whether filter negations may stand for the property: it has one column and at most one
  /// value.
  bool IsSingleValued(const wum::OUString& property) const;
  String TermFilter(const KyrSqlParseNode& predicate) const;
  String ConditionFilter(const KyrSqlParseNode* node, bool decisive,
                         std::vector<const KyrSqlParseNode*>& decided) const;

  // Rows (cursor_move.cpp).
  /// Reads the service's current record into the work row and tells whether the condition
  /// accepts it; false, with 13, when the condition cannot be evaluated.
  bool ReadRecord(bool& accepted);
  /// Fills the work row from the service's current record: each value goes to the column of
  /// its field and number, counted per field; column 0 takes the bookmark.
  void FixResultRow();
  void CopyToFetchRow();
  void SetBookmarkColumn();
  /// Writes the columns of the fetch row that the caller changed into the record begun on the
  /// update cursor, in the record's own value lists.
  bool UpdateRecord();
  /// Begins a new record (`isNew`) or an edit of the current one on the update cursor, writes
  /// the changed columns into it and stores it; "S1C00" without an update cursor.
  bool StoreRecord(bool isNew);
  XDatabaseUpdateCursorRef UpdateCursor();
  /// 13 with the service's message.
  void ServiceFailed(const char* what);

  wum::OUString sourceName_;
  XAddressBookRecordContainerRef container_;
  XDatabaseCursorRef serviceCursor_;
  XDatabaseBookmarkCursorRef bookmarkCursor_;
  DatabaseDriverAddressBookTableDefinition definition_;
  /// The merged properties of the table's schemata, in name order.
  Sequence<AddressBookParameteredProperty> properties_;
  std::unique_ptr<KyrSQLAnalyzer> analyzer_;
  /// Every column of the table for the record read last, on which the condition is checked.
  ODbRef<ODbRow> workRow_;
  ODbRef<KyrColumns> parameterColumns_;
};

}  // namespace kyr
