/*
 * Walks parsed SQL statements with KyrSqlParseTreeIterator and compares what the walk leaves
 * behind: statement kind, table ranges, select columns, status and calls to the hooks. A test
 * parses a statement, builds a walker from the fixture's connection and the tree, calls a Traverse
 * method and then reads the results. Ranges and Columns flatten these results to strings, so that
 * the case tables can state them as literals. ErrorLog plays the error handler and has to be
 * installed before the walk, while RecordingIterator overrides the hooks to log the order of their
 * calls. Most expectations rest on the fixture tables a (x, y) and b (y, z).
 */
#include "kyr/cursor/parse_tree_iterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/statement_fixture.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/table.h"

namespace kyr::test {
namespace {

using Kind = KyrStatementKind;

/// "range=table" for each range, "<none>" for a table not found.
std::vector<std::string> Ranges(const KyrSqlParseTreeIterator& iterator) {
  std::vector<std::string> ranges;
  const KyrTableRangeMap& map = iterator.GetTableRanges();
  // Reads by index, not by name, because a name can occur twice: FROM a, a must give "a=a" two
  // times, in the order of the FROM clause.
  for (std::uint32_t i = 0; i < map.Count(); ++i) {
    KyrTable* table = map.GetTable(i);
    // A missing table that the handler accepted stays in the map with a null table, so the pointer
    // is tested before its name is read.
    ranges.push_back(map.GetKey(i) + "=" + (table ? table->GetFullName() : "<none>"));
  }
  return ranges;
}

/// "name|real name|type:length|computed|source table" for each select column after the
/// bookmark column.
std::vector<std::string> Columns(const KyrSqlParseTreeIterator& iterator) {
  std::vector<std::string> columns;
  const KyrColumns* list = iterator.GetSelectColumns();
  // A walker without a connection has no list at all. The result is then the same as for a list
  // that holds just the bookmark, so tests that care about the difference ask GetSelectColumns
  // directly.
  if (!list) return columns;
  // Index 0 is the bookmark column; the loop starts behind it, and positions therefore equal list
  // indexes.
  for (std::uint16_t i = 1; i < list->Count(); ++i) {
    const KyrColumn& column = *list->at(i);
    EXPECT_EQ(column.position, i) << column.name;
    // Find must return this very object, not one of equal name. That holds only while names in the
    // list are unique, which is why a second y becomes y1.
    EXPECT_EQ(list->Find(column.name), &column) << column.name;
    // For SELECT * FROM a, b the column y of b gives "y1|y|12:30|0|b": its unique name, the name
    // in the table, type and length, not computed, read from b.
    columns.push_back(column.name + "|" + column.realName + "|" +
                      std::to_string(static_cast<int>(column.type)) + ":" +
                      std::to_string(column.length) + "|" + (column.origin.computed ? "1" : "0") +
                      "|" + column.origin.sourceTable);
  }
  return columns;
}

/// Records what the error path hands to its handler and answers as told.
struct ErrorLog {
  // The answer unless a test sets another: the error stays in the walker's status.
  KyrParseErrorAnswer answer = KyrParseErrorAnswer::Fail;
  std::vector<KyrParseErrorRecord> records;

  // The link carries a plain pointer to this log, so the log must outlive the walk and stay where
  // it is. The tests declare it before the walker for that reason.
  Link AsLink() { return Link(this, &Handle); }
  static long Handle(void* self, void* caller) {
    auto* log = static_cast<ErrorLog*>(self);
    // The argument has to point to a KyrParseErrorRecord, as the cast cannot check it. The record
    // is copied so that tests can read it after the walk.
    log->records.push_back(*static_cast<KyrParseErrorRecord*>(caller));
    return static_cast<long>(log->answer);
  }
};

/// A walker whose hooks log what they receive, and that can fail at a given event.
class RecordingIterator : public KyrSqlParseTreeIterator {
 public:
  using KyrSqlParseTreeIterator::KyrSqlParseTreeIterator;

  std::vector<std::string> events;
  // Event at which Record sets an error. It is compared as a whole, so it must be spelled exactly
  // as the hooks build it, for example "x||97|1|".
  std::string failAt;

 protected:
  void SetOrderByColumnName(const String& column, const String& range, bool ascending) override {
    Record("order " + column + "|" + range + (ascending ? "|asc" : "|desc"));
  }
  void SetORCriteriaPre() override { Record("OR("); }
  void SetORCriteriaPost() override { Record(")OR"); }
  void SetANDCriteriaPre() override { Record("AND("); }
  void SetANDCriteriaPost() override { Record(")AND"); }
  void SetPredicate(const String& column, const String& range, KyrPredicateType type,
                    const String& value, const String& parameter) override {
    // Joins column, range, predicate type, value and parameter. t.x <> :p becomes "x|t|98|p|:"; an
    // unqualified column leaves the range blank, as in "x||97|1|".
    Record(column + "|" + range + "|" + std::to_string(static_cast<int>(type)) + "|" + value + "|" +
           parameter);
  }
  // The arguments are not logged. None of the expected event lists has a "table" or "assign"
  // entry, so a call to either of these hooks would fail the comparison.
  void SetTableName(const String&, const String&, const String&, const String&) override {
    Record("table");
  }
  void SetAssign(const String&, const String&, bool, const String&) override { Record("assign"); }

 private:
  void Record(const std::string& event) {
    // Logged before the status is touched, so the event that fails is still the last one in the
    // list.
    events.push_back(event);
    if (event == failAt) Status().SetSequenceError();
  }
};

using ParseTreeIteratorTest = StatementTest;

// A range is known by its correlation name, or else by the table's name. Tables of a subquery in
// WHERE and of later UNION branches add no range, but a derived table in a plain FROM contributes
// the table inside it: (SELECT * FROM b) d gives "b=b".
TEST_F(ParseTreeIteratorTest, ClassifiesStatementsAndRecordsTheirTables) {
  struct Case {
    const char* sql;
    Kind kind;
    std::vector<std::string> ranges;
  };
  const Case cases[] = {
      {"SELECT * FROM a", Kind::Select, {"a=a"}},
      {"SELECT * FROM a t", Kind::Select, {"t=a"}},
      {"SELECT * FROM a AS t, b", Kind::Select, {"t=a", "b=b"}},
      {"SELECT * FROM a, a", Kind::Select, {"a=a", "a=a"}},
      // A right operand without correlation name is known by its own name.
      {"SELECT * FROM a t INNER JOIN b ON t.x = b.z", Kind::Select, {"t=a", "b=b"}},
      {"SELECT * FROM a t LEFT OUTER JOIN b u ON t.x = u.z", Kind::Select, {"t=a", "u=b"}},
      {"SELECT * FROM a t CROSS JOIN b", Kind::Select, {"t=a", "b=b"}},
      {"SELECT * FROM a t NATURAL JOIN b", Kind::Select, {"t=a", "b=b"}},
      {"SELECT * FROM {oj a t LEFT OUTER JOIN b ON t.x = b.z}", Kind::Select, {"t=a", "b=b"}},
      {"SELECT * FROM (a INNER JOIN b ON a.x = b.z) INNER JOIN ka ON ka.k = a.x",
       Kind::Select,
       {"a=a", "b=b", "ka=ka"}},
      {"SELECT * FROM a t INNER JOIN (b INNER JOIN ka q ON q.k = b.z) ON t.x = q.v",
       Kind::Select,
       {"t=a", "b=b", "q=ka"}},
      {"SELECT * FROM (SELECT * FROM b) d", Kind::Select, {"b=b"}},
      {"SELECT x FROM a t WHERE x IN (SELECT y FROM b)", Kind::Select, {"t=a"}},
      {"SELECT x FROM a UNION SELECT z FROM b", Kind::Select, {"a=a"}},
      {"INSERT INTO a (x) VALUES (1)", Kind::Insert, {"a=a"}},
      {"UPDATE a SET x = 1 WHERE y = 'q'", Kind::Update, {"a=a"}},
      {"UPDATE a SET x = 1 WHERE CURRENT OF c", Kind::Update, {"a=a"}},
      {"DELETE FROM b WHERE z = 1", Kind::Delete, {"b=b"}},
      {"DELETE FROM b WHERE CURRENT OF c", Kind::Delete, {"b=b"}},
  };
  for (const Case& c : cases) {
    KyrSqlParseTreeIterator iterator(&Connection(), Parse(c.sql));
    // Read before the first walk: the kind is known as soon as the walker has its tree and
    // connection.
    EXPECT_EQ(iterator.GetStatementType(), c.kind) << c.sql;
    iterator.TraverseTableNames();
    EXPECT_TRUE(iterator.Status().IsSuccess()) << c.sql << ": " << iterator.Status().GetMessage();
    EXPECT_EQ(Ranges(iterator), c.ranges) << c.sql;
  }
}

TEST_F(ParseTreeIteratorTest, NamesSelectColumnsAfterTheirTables) {
  // g has a real column A1, the very name a second A would be given. Without such a column, x, x,
  // x simply become x, x1, x2; here the second A has to move on to A12 and the second A1 to A11.
  source.tables["g"] = {{{"A", KyrDatabaseType::Integer}, {"A1", KyrDatabaseType::Integer}}};
  struct Case {
    const char* sql;
    std::vector<std::string> columns;
  };
  // A plain column without a range is taken from each table that has it, so SELECT y FROM a, b
  // gives two columns. An expression gives one computed column whose real name is its text; its
  // source table is filled in only when its columns lead to a single table. A UNION is named after
  // its first SELECT.
  const Case cases[] = {
      {"SELECT * FROM a, b", {"x|x|4:10|0|a", "y|y|12:20|0|a", "y1|y|12:30|0|b", "z|z|8:0|0|b"}},
      {"SELECT t.* FROM a t", {"x|x|4:10|0|a", "y|y|12:20|0|a"}},
      {"SELECT b.*, a.x FROM a, b", {"y|y|12:30|0|b", "z|z|8:0|0|b", "x|x|4:10|0|a"}},
      {"SELECT * FROM a, a", {"x|x|4:10|0|a", "y|y|12:20|0|a", "x1|x|4:10|0|a", "y1|y|12:20|0|a"}},
      // The digits of a taken real name pile up.
      {"SELECT * FROM g, g", {"A|A|4:0|0|g", "A1|A1|4:0|0|g", "A12|A|4:0|0|g", "A11|A1|4:0|0|g"}},
      {"SELECT y FROM a, b", {"y|y|12:20|0|a", "y1|y|12:30|0|b"}},
      {"SELECT x, x, x FROM a", {"x|x|4:10|0|a", "x1|x|4:10|0|a", "x2|x|4:10|0|a"}},
      {"SELECT t.x AS first, y FROM a t", {"first|x|4:10|0|a", "y|y|12:20|0|a"}},
      {"SELECT x + 1 FROM a", {"x + 1|x + 1|12:0|1|a"}},
      {"SELECT x + 1 AS s FROM a", {"s|x + 1|12:0|1|a"}},
      {"SELECT t.x + y FROM a t, b", {"t.x + y|t.x + y|12:0|1|a"}},
      {"SELECT COUNT(*) FROM a, b", {"COUNT(*)|COUNT(*)|12:0|1|"}},
      // An expression over two tables can be read again from neither.
      {"SELECT a.x + b.z FROM a, b", {"a.x + b.z|a.x + b.z|12:0|1|"}},
      {"SELECT * FROM a t INNER JOIN b ON t.x = b.z",
       {"x|x|4:10|0|a", "y|y|12:20|0|a", "y1|y|12:30|0|b", "z|z|8:0|0|b"}},
      {"SELECT x FROM a UNION SELECT z FROM b", {"x|x|4:10|0|a"}},
      {"SELECT y FROM b t UNION SELECT x FROM a UNION SELECT z FROM b", {"y|y|12:30|0|b"}},
      {"SELECT T.x FROM a t", {"x|x|4:10|0|a"}},
  };
  for (const Case& c : cases) {
    KyrSqlParseTreeIterator iterator(&Connection(), Parse(c.sql));
    iterator.TraverseAll();
    EXPECT_TRUE(iterator.Status().IsSuccess()) << c.sql << ": " << iterator.Status().GetMessage();
    EXPECT_EQ(Columns(iterator), c.columns) << c.sql;
  }
}

TEST_F(ParseTreeIteratorTest, SelectColumnsKeepTheTableColumnsFlags) {
  KyrSqlParseTreeIterator iterator(&Connection(), Parse("SELECT k, v + 1 FROM ka"));
  iterator.TraverseAll();
  const KyrColumns& columns = *iterator.GetSelectColumns();
  // Bookmark, k and the expression. This is an ASSERT because the lines below index the list.
  ASSERT_EQ(columns.Count(), 3);
  EXPECT_EQ(columns.at(0)->type, KyrDatabaseType::Bookmark);
  // k is the primary key of ka, and the select column carries that flag over. The computed column
  // has no table column behind it and so gets no flags.
  EXPECT_EQ(columns.at(1)->flags, kPrimaryKey);
  EXPECT_EQ(columns.at(2)->flags, ColumnFlags{});
}

TEST_F(ParseTreeIteratorTest, UnknownColumnsAndRangesGoThroughTheErrorPath) {
  struct Case {
    const char* sql;
    std::string text;
    std::vector<std::string> whenAccepted;
  };
  // The third member lists the columns left when the handler accepts the error. An unknown range
  // before * or an unqualified unknown name still yields none; a qualified unknown column or an
  // expression yields a column of type 12 and length 0, marked computed and without source table.
  const Case cases[] = {
      {"SELECT u.* FROM a t", "u.*", {}},
      {"SELECT q FROM a", "q", {}},
      {"SELECT t.q FROM a t", "t.q", {"q|q|12:0|1|"}},
      // The range of an expression comes before its whole text.
      {"SELECT u.x + 1 FROM a t, b", "u.u.x + 1", {"u.x + 1|u.x + 1|12:0|1|"}},
  };
  for (const Case& c : cases) {
    // Each answer needs its own walker and log, as both keep state from the walk.
    for (const KyrParseErrorAnswer answer :
         {KyrParseErrorAnswer::Fail, KyrParseErrorAnswer::Accept, KyrParseErrorAnswer::Forget}) {
      const std::string what =
          c.sql + std::string(" answered ") + std::to_string(static_cast<long>(answer));
      ErrorLog log{answer, {}};
      KyrSqlParseTreeIterator iterator(&Connection(), Parse(c.sql));
      iterator.SetErrorHdl(log.AsLink());
      iterator.TraverseAll();
      ASSERT_EQ(log.records.size(), 1u) << what;
      EXPECT_EQ(log.records[0].kind, KyrParseErrorKind::UnknownColumn) << what;
      EXPECT_EQ(log.records[0].text, c.text) << what;
      // The record holds the error whatever the handler then answers; the walker's own status,
      // checked next, keeps it only after Fail.
      EXPECT_EQ(log.records[0].status.GetSQLState(), "S1000") << what;
      EXPECT_EQ(iterator.Status().IsError(), answer == KyrParseErrorAnswer::Fail) << what;
      EXPECT_EQ(iterator.SelectColumnsNamed(), answer != KyrParseErrorAnswer::Fail) << what;
      // Forget clears the error as Accept does, but adds no column.
      const std::vector<std::string> expected =
          answer == KyrParseErrorAnswer::Accept ? c.whenAccepted : std::vector<std::string>{};
      EXPECT_EQ(Columns(iterator), expected) << what;
    }
  }
}

TEST_F(ParseTreeIteratorTest, RangeNamesHaveCaseWhereTheSourcesTableNamesHave) {
  // With this setting T no longer finds the range t. Under the fixture's default the same T.x is
  // resolved, see the last case of NamesSelectColumnsAfterTheirTables.
  source.identifierCase = IdentifierCase::Files;
  ErrorLog log;
  KyrSqlParseTreeIterator iterator(&Connection(), Parse("SELECT T.x, t.y FROM a t"));
  iterator.SetErrorHdl(log.AsLink());
  iterator.TraverseAll();
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].text, "T.x");
  // An error in one item keeps the others.
  EXPECT_EQ(Columns(iterator), (std::vector<std::string>{"y|y|12:20|0|a"}));
}

// Stored names are case-sensitive; the source folds names written without quotes to lower
// case (2), or keeps them as written (3). The metadata keeps its first answer: one folding a test.
class NameFoldingTest : public StatementTest {
 protected:
  // Walks one statement and compares both the reported error texts and the surviving columns. The
  // folding argument only labels failure messages; the caller must have set it in the source
  // before the first call. The log answers Fail, so an item in error gives no column.
  void ExpectFolding(std::int16_t folding, const char* sql, const std::vector<std::string>& columns,
                     const std::vector<std::string>& errors) {
    ErrorLog log;
    KyrSqlParseTreeIterator iterator(&Connection(), Parse(sql));
    iterator.SetErrorHdl(log.AsLink());
    iterator.TraverseAll();
    std::vector<std::string> reported;
    for (const KyrParseErrorRecord& record : log.records) reported.push_back(record.text);
    EXPECT_EQ(reported, errors) << folding << ": " << sql;
    EXPECT_EQ(Columns(iterator), columns) << folding << ": " << sql;
  }
};

TEST_F(NameFoldingTest, NamesWithoutQuotesMatchTheColumnsAsTheSourceFoldsThem) {
  source.identifierCase = IdentifierCase::CaseSensitive;
  source.SetInfo(MetaInfo::IdentifierCase, std::int16_t{2});
  // X is folded to x and so finds the column, but the select column keeps the name as written:
  // "X|x". In the next statement the quoted "Y" is not folded and matches nothing.
  ExpectFolding(2, "SELECT X, a.Y FROM a", {"X|x|4:10|0|a", "Y|y|12:20|0|a"}, {});
  ExpectFolding(2, "SELECT x, \"Y\" FROM a", {"x|x|4:10|0|a"}, {"Y"});
  // So do table names; a quoted one stands as it is written.
  ExpectFolding(2, "SELECT x FROM A", {"x|x|4:10|0|a"}, {});
  // Only the table is reported. After Fail on the table the select list is not resolved, so x
  // causes no second error.
  ExpectFolding(2, "SELECT x FROM \"A\"", {}, {"A"});
}

TEST_F(NameFoldingTest, NamesKeptAsWrittenMatchOnlyAsWritten) {
  source.identifierCase = IdentifierCase::CaseSensitive;
  source.SetInfo(MetaInfo::IdentifierCase, std::int16_t{3});
  // X stays X and does not match x. The error concerns that item alone, so y is still named.
  ExpectFolding(3, "SELECT X, y FROM a", {"y|y|12:20|0|a"}, {"X"});
}

TEST_F(ParseTreeIteratorTest, MissingTablesFollowTheHandlersAnswer) {
  struct Case {
    KyrParseErrorAnswer answer;
    bool installed;
    bool error;
    std::vector<std::string> ranges;
    std::vector<std::string> columns;
  };
  // Without a handler a missing table counts as Fail. Fail ends the walk, so even a, which follows
  // nope, gets no range. Accept keeps the range n with a null table, which SELECT * passes over;
  // Forget drops the range altogether.
  const Case cases[] = {
      {KyrParseErrorAnswer::Fail, false, true, {}, {}},
      {KyrParseErrorAnswer::Fail, true, true, {}, {}},
      {KyrParseErrorAnswer::Accept,
       true,
       false,
       {"n=<none>", "a=a"},
       {"x|x|4:10|0|a", "y|y|12:20|0|a"}},
      {KyrParseErrorAnswer::Forget, true, false, {"a=a"}, {"x|x|4:10|0|a", "y|y|12:20|0|a"}},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(static_cast<long>(c.answer));
    ErrorLog log{c.answer, {}};
    KyrSqlParseTreeIterator iterator(&Connection(), Parse("SELECT * FROM nope n, a"));
    if (c.installed) iterator.SetErrorHdl(log.AsLink());
    iterator.TraverseAll();
    EXPECT_EQ(Ranges(iterator), c.ranges) << what;
    EXPECT_EQ(Columns(iterator), c.columns) << what;
    EXPECT_EQ(iterator.Status().IsError(), c.error) << what;
    EXPECT_EQ(iterator.SelectColumnsNamed(), !c.error) << what;
    if (c.error) {
      EXPECT_EQ(iterator.Status().GetSQLState(), "S1000");
      EXPECT_NE(iterator.Status().GetMessage().find("\"nope\""), std::string::npos)
          << iterator.Status().GetMessage();
    }
    // With no handler installed the log stays empty, and there is no record to look at.
    if (!c.installed) continue;
    ASSERT_FALSE(log.records.empty()) << what;
    EXPECT_EQ(log.records[0].kind, KyrParseErrorKind::TableNotFound) << what;
    EXPECT_EQ(log.records[0].text, "nope") << what;
    EXPECT_EQ(log.records[0].status.GetCode(), KyrStatusCode::Error) << what;
  }
}

TEST_F(ParseTreeIteratorTest, ADerivedTableInAJoinIsTakenForATableOfItsOwnName) {
  // Accept lets the walk go on past the error, so the range of the derived table can be seen in
  // the map.
  ErrorLog log{KyrParseErrorAnswer::Accept, {}};
  KyrSqlParseTreeIterator iterator(
      &Connection(), Parse("SELECT * FROM a t INNER JOIN (SELECT * FROM b) AS d ON t.x = d.y"));
  iterator.SetErrorHdl(log.AsLink());
  iterator.TraverseTableNames();
  // Name and range are the whole text of the operand, alias included, not just d. The inner table
  // b has been recorded before it.
  const std::string derived = "(SELECT * FROM b) AS d";
  EXPECT_EQ(Ranges(iterator), (std::vector<std::string>{"t=a", "b=b", derived + "=<none>"}));
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].kind, KyrParseErrorKind::TableNotFound);
  EXPECT_EQ(log.records[0].text, derived);
}

TEST_F(ParseTreeIteratorTest, WalksWithoutTheirPrerequisitesReportAnInvalidStatement) {
  const KyrSqlParseNode* select = Parse("SELECT * FROM a");

  KyrSqlParseTreeIterator empty(&Connection(), nullptr);
  // A null tree is no error in itself; the status turns to an error only when a walk is asked for.
  EXPECT_EQ(empty.GetStatementType(), Kind::Unknown);
  EXPECT_EQ(empty.Status().GetCode(), KyrStatusCode::Success);
  empty.TraverseTableNames();
  EXPECT_TRUE(empty.Status().IsError());

  // The cast picks the constructor: a bare nullptr would fit both the connection and the database
  // overload. Unlike a missing tree, a missing connection is an error at once, and the valid
  // SELECT stays unclassified.
  KyrSqlParseTreeIterator unconnected(static_cast<KyrConnection*>(nullptr), select);
  EXPECT_TRUE(unconnected.Status().IsError());
  EXPECT_EQ(unconnected.GetStatementType(), Kind::Unknown);
  unconnected.TraverseAll();
  EXPECT_TRUE(unconnected.GetTableRanges().Empty());
  EXPECT_EQ(unconnected.GetSelectColumns(), nullptr);

  KyrSqlParseTreeIterator database(static_cast<KyrDatabase*>(nullptr), select);
  EXPECT_TRUE(database.Status().IsError());

  // A walker that lost its connection classifies no new tree.
  KyrSqlParseTreeIterator disconnected(&Connection(), select);
  EXPECT_EQ(disconnected.GetStatementType(), Kind::Select);
  // Dropping the database comes before the new tree, as SetParseTree is the step that classifies.
  disconnected.SetDatabase(nullptr);
  disconnected.SetParseTree(Parse("DELETE FROM a"));
  EXPECT_EQ(disconnected.GetStatementType(), Kind::Unknown);
  EXPECT_TRUE(disconnected.Status().IsError());

  // Select columns need ranges.
  KyrSqlParseTreeIterator missing(&Connection(), Parse("SELECT * FROM nope"));
  missing.TraverseTableNames();
  // Clears the error left by the missing table. The error checked below can then only come from
  // the column walk, which finds no ranges to work on.
  missing.Status().SetCode(KyrStatusCode::Success);
  missing.TraverseSelectColumnNames(missing.GetParseTree());
  EXPECT_TRUE(missing.Status().IsError());
  EXPECT_EQ(missing.Status().GetMessage(), KyrResId(KyrMessage::InvalidStatement));

  struct Case {
    const char* sql;
    Kind kind;
    KyrParseErrorKind error;
    std::vector<std::string> ranges;
  };
  // A call has no tables, so the first walk already reports NoTables. DELETE gets past that step
  // and keeps its range "a=a", then ends in InvalidStatement; INSERT and UPDATE go through
  // TraverseAll without an error, as the hook test shows.
  const Case cases[] = {
      {"{CALL p(1)}", Kind::Call, KyrParseErrorKind::NoTables, {}},
      {"{? = CALL p}", Kind::Call, KyrParseErrorKind::NoTables, {}},
      {"DELETE FROM a WHERE x = 1", Kind::Delete, KyrParseErrorKind::InvalidStatement, {"a=a"}},
  };
  for (const Case& c : cases) {
    ErrorLog log;
    KyrSqlParseTreeIterator iterator(&Connection(), Parse(c.sql));
    iterator.SetErrorHdl(log.AsLink());
    EXPECT_EQ(iterator.GetStatementType(), c.kind) << c.sql;
    iterator.TraverseAll();
    ASSERT_EQ(log.records.size(), 1u) << c.sql;
    EXPECT_EQ(log.records[0].kind, c.error) << c.sql;
    EXPECT_TRUE(iterator.Status().IsError()) << c.sql;
    EXPECT_EQ(Ranges(iterator), c.ranges) << c.sql;
  }
}

TEST_F(ParseTreeIteratorTest, ANewTreeForgetsTheOldRangesAndColumns) {
  KyrSqlParseTreeIterator iterator(&Connection(), Parse("SELECT * FROM a, b"));
  iterator.TraverseAll();
  const KyrColumns* columns = iterator.GetSelectColumns();
  // The bookmark, two columns of a and two of b.
  ASSERT_EQ(columns->Count(), 5);
  const KyrTableRef held = iterator.GetTableRanges().GetTable(0);
  // One reference is held by the range map and one by this test. After SetParseTree the count of 1
  // proves that the map has let go of the table.
  EXPECT_EQ(held->RefCount(), 2u);

  EXPECT_TRUE(iterator.SelectColumnsNamed());
  iterator.SetParseTree(Parse("DELETE FROM kb"));
  EXPECT_FALSE(iterator.SelectColumnsNamed());
  EXPECT_EQ(held->RefCount(), 1u);
  EXPECT_TRUE(iterator.GetTableRanges().Empty());
  // The list object is reused and cut back to the bookmark. A pointer to the list outlives the
  // change of tree, but the columns read from it before do not stay in the list.
  EXPECT_EQ(iterator.GetSelectColumns(), columns);
  EXPECT_EQ(columns->Count(), 1);
  EXPECT_EQ(iterator.GetStatementType(), Kind::Delete);
  // The new tree is classified at once, but its ranges appear only after this walk.
  iterator.TraverseTableNames();
  EXPECT_EQ(Ranges(iterator), (std::vector<std::string>{"kb=kb"}));
}

TEST_F(ParseTreeIteratorTest, FindsTheOneRangeOfAnExpressionOrATableReference) {
  // The user name matters for the table references below: a table in the schema scott is known by
  // its bare name for this connection.
  KyrConnection& connection = Connection(";UID=scott");
  KyrSqlParseTreeIterator iterator(&connection, Parse("SELECT * FROM a t, b"));
  iterator.TraverseTableNames();
  struct Case {
    const char* expression;
    const char* given;
    bool single;
    const char* range;
  };
  // The range is both input and output. In "t.x + z" the first column sets t, then z leads to b:
  // the result is false and t remains. With b given, t.x disagrees and b remains. A subquery's
  // columns do not count, and an expression without columns is true with no range.
  const Case expressions[] = {
      {"t.x + y", "", true, "t"},
      {"x * 2", "", true, "t"},
      {"z", "b", true, "b"},
      {"t.x + z", "", false, "t"},
      {"q + 1", "", false, ""},
      {"t.x", "b", false, "b"},
      {"t.x + (SELECT MAX(b.z) FROM b)", "", true, "t"},
      {"1 + 2", "", true, ""},
  };
  for (const Case& c : expressions) {
    // Each expression is parsed with the same FROM clause the walker has seen, since the ranges
    // come from the walker and not from the new tree.
    const std::string sql = std::string("SELECT ") + c.expression + " FROM a t, b";
    // Child 2 of the query is its select list. The item's own first child is the expression, which
    // is what the method is given.
    const KyrSqlParseNode* item = Parse(sql)->Child(2)->Child(0);
    String range = c.given;
    EXPECT_EQ(iterator.GetColumnTableRange(item->Child(0), range), c.single) << c.expression;
    EXPECT_EQ(range, c.range) << c.expression;
  }

  const KyrSqlParseNode* from =
      Parse("SELECT * FROM a t, b, scott.ka, SCOTT.kc, sales.kd, scott.ke u")
          ->Child(3)
          ->Child(0)
          ->Child(1);
  // A correlation name comes first (u for scott.ke). Otherwise the user's own schema is left out,
  // in either case of letters, while a foreign one stays: sales.kd.
  const char* const tables[] = {"t", "b", "ka", "kc", "sales.kd", "u"};
  for (std::size_t i = 0; i < std::size(tables); ++i) {
    // Has to start blank for each reference, as a filled range would be taken as the one to agree
    // with.
    String range;
    EXPECT_TRUE(iterator.GetColumnTableRange(from->Child(i), range)) << tables[i];
    EXPECT_EQ(range, tables[i]);
  }
  const KyrSqlParseNode* join =
      Parse("SELECT * FROM a t INNER JOIN b ON t.x = b.z")->Child(3)->Child(0)->Child(1)->Child(0);
  String range;
  EXPECT_TRUE(iterator.GetColumnTableRange(join->Child(3), range));
  EXPECT_EQ(range, "b");
  // The b found for the right operand must go, or it would count as given. The join as a whole
  // spans t and b and therefore has no single range.
  range.clear();
  EXPECT_FALSE(iterator.GetColumnTableRange(join, range));
}

TEST_F(ParseTreeIteratorTest, HandsConditionsAndOrderingToTheHooksInOrder) {
  struct Case {
    const char* sql;
    std::vector<std::string> events;
  };
  // Ordering is handed over before the condition, though it is written after it. A lone predicate
  // still gets an OR pair and an AND pair. A parameter passes its name as the value and its mark
  // as the parameter (p and :), a compared column its range and name (b and y). LIKE patterns lose
  // their quotes, other strings keep them. Each UNION branch opens its own OR pair.
  const Case cases[] = {
      {"SELECT * FROM a", {}},
      {"SELECT * FROM a WHERE x = 1", {"OR(", "AND(", "x||97|1|", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE (x = 1)", {"OR(", "AND(", "x||97|1|", ")AND", ")OR"}},
      {"SELECT * FROM a t WHERE t.x <> :p", {"OR(", "AND(", "x|t|98|p|:", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE x = [p]", {"OR(", "AND(", "x||97|p|[", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE x = ?", {"OR(", "AND(", "x||97|?|?", ")AND", ")OR"}},
      {"SELECT * FROM a, b WHERE a.x = b.y", {"OR(", "AND(", "x|a|97|b|y", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE s.t.x = 1", {"OR(", "AND(", "x|s.t|97|1|", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE y NOT LIKE 'A%'", {"OR(", "AND(", "y||106|A%|", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE y LIKE :p", {"OR(", "AND(", "y||103|p|:", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE x IS NOT NULL", {"OR(", "AND(", "x||105||", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE x IS NULL", {"OR(", "AND(", "x||104||", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE x >= 1 AND y = 'q'",
       {"OR(", "AND(", "x||102|1|", "y||97|'q'|", ")AND", ")OR"}},
      {"SELECT * FROM a WHERE x < 1 OR x <= 2 OR x > 3",
       {"OR(", "AND(", "x||99|1|", ")AND", "AND(", "x||100|2|", ")AND", "AND(", "x||101|3|", ")AND",
        ")OR"}},
      {"SELECT * FROM a WHERE a = 1 AND (b = 2 OR c LIKE ?) OR d IS NULL",
       {"OR(", "AND(", "a||97|1|", "AND(", "b||97|2|", ")AND", "c||103|?|?", ")AND", "AND(",
        "d||104||", ")AND", ")OR"}},
      {"SELECT * FROM a t WHERE x = 1 ORDER BY 2 DESC, t.x",
       {"order 2||desc", "order x|t|asc", "OR(", "AND(", "x||97|1|", ")AND", ")OR"}},
      {"SELECT * FROM a ORDER BY y ASC", {"order y||asc"}},
      {"SELECT x FROM a WHERE x = 1 UNION SELECT z FROM b WHERE z = 2",
       {"OR(", "AND(", "x||97|1|", ")AND", ")OR", "OR(", "AND(", "z||97|2|", ")AND", ")OR"}},
      {"INSERT INTO a (x) VALUES (1)", {}},
      {"UPDATE a SET x = 1 WHERE y = 2", {}},
  };
  for (const Case& c : cases) {
    RecordingIterator iterator(&Connection(), Parse(c.sql));
    iterator.TraverseAll();
    EXPECT_TRUE(iterator.Status().IsSuccess()) << c.sql << ": " << iterator.Status().GetMessage();
    EXPECT_EQ(iterator.events, c.events) << c.sql;
  }
}

TEST_F(ParseTreeIteratorTest, OtherPredicatesAreTooComplex) {
  struct Case {
    const char* sql;
    std::vector<std::string> events;
  };
  // The walk ends at the predicate it cannot express, and earlier ones have already been
  // delivered. The opened pairs are not closed, so a subclass must not count on a Post call for
  // each Pre call.
  const Case cases[] = {
      {"SELECT * FROM a WHERE y LIKE 'A%' ESCAPE '!'", {"OR(", "AND("}},
      {"SELECT * FROM a WHERE x IN (1, 2)", {"OR(", "AND("}},
      {"SELECT * FROM a WHERE x = 1 AND x BETWEEN 1 AND 2", {"OR(", "AND(", "x||97|1|"}},
      {"SELECT * FROM a WHERE NOT x = 1", {"OR(", "AND("}},
      {"SELECT * FROM a WHERE x = 1 OR EXISTS (SELECT * FROM b)",
       {"OR(", "AND(", "x||97|1|", ")AND", "AND("}},
  };
  for (const Case& c : cases) {
    RecordingIterator iterator(&Connection(), Parse(c.sql));
    iterator.TraverseAll();
    EXPECT_EQ(iterator.events, c.events) << c.sql;
    EXPECT_EQ(iterator.Status().GetSQLState(), "S1000") << c.sql;
    EXPECT_EQ(iterator.Status().GetMessage(), KyrResId(KyrMessage::StatementTooComplex)) << c.sql;
    // The tables and columns were named before the condition was read.
    EXPECT_EQ(Columns(iterator).size(), 2u) << c.sql;
    // Too complex a condition fails the statement but not the naming, so callers can still use the
    // columns despite the error status.
    EXPECT_TRUE(iterator.SelectColumnsNamed()) << c.sql;
  }
}

TEST_F(ParseTreeIteratorTest, AHookStopsTheWalkBySettingTheStatus) {
  RecordingIterator iterator(&Connection(),
                             Parse("SELECT * FROM a WHERE x = 1 AND y = 2 OR x = 3 ORDER BY x"));
  // The first of three predicates. Nothing follows it: neither y = 2 nor the second OR branch, nor
  // the closing hooks. The ordering was handed over earlier and is in the log.
  iterator.failAt = "x||97|1|";
  iterator.TraverseAll();
  EXPECT_EQ(iterator.events, (std::vector<std::string>{"order x||asc", "OR(", "AND(", "x||97|1|"}));
  EXPECT_TRUE(iterator.Status().IsError());
}

TEST_F(ParseTreeIteratorTest, WalksTheConditionOfSearchedChangesOnly) {
  struct Case {
    const char* sql;
    std::vector<std::string> events;
    const char* where;
  };
  // A change without WHERE still has a clause node, which prints as nothing, while a positioned
  // change or an INSERT has no node at all.
  const Case cases[] = {
      {"UPDATE a SET x = 1 WHERE y = 2", {"OR(", "AND(", "y||97|2|", ")AND", ")OR"}, "WHERE y = 2"},
      {"DELETE FROM a WHERE x = 1", {"OR(", "AND(", "x||97|1|", ")AND", ")OR"}, "WHERE x = 1"},
      {"DELETE FROM a", {}, ""},
      {"UPDATE a SET x = 1 WHERE CURRENT OF c", {}, "<null>"},
      {"DELETE FROM a WHERE CURRENT OF c", {}, "<null>"},
      {"INSERT INTO a (x) VALUES (1)", {}, "<null>"},
  };
  for (const Case& c : cases) {
    RecordingIterator iterator(&Connection(), Parse(c.sql));
    // Called directly, because TraverseAll does not hand over the condition of an UPDATE. No table
    // walk is needed first.
    iterator.TraverseSelectionCriteria(iterator.GetParseTree());
    EXPECT_EQ(iterator.Status().GetCode(), KyrStatusCode::Success) << c.sql;
    EXPECT_EQ(iterator.events, c.events) << c.sql;
    // The placeholder tells a null node from a node that prints nothing; it is cleared before
    // printing into the same string.
    String where = "<null>";
    if (const KyrSqlParseNode* node = iterator.WhereTree()) {
      where.clear();
      node->ParseNodeToStr(where);
    }
    EXPECT_EQ(where, c.where) << c.sql;
    EXPECT_EQ(iterator.OrderTree(), nullptr) << c.sql;
  }
}

TEST_F(ParseTreeIteratorTest, HandsOutTheClausesOfAQuery) {
  struct Case {
    const char* sql;
    const char* where;
    const char* order;
  };
  // A missing WHERE leaves an empty node, but a missing ORDER BY gives null. For a UNION both are
  // null, even when an ORDER BY ends it.
  const Case cases[] = {
      {"SELECT * FROM a WHERE x = 1 ORDER BY y DESC", "WHERE x = 1", "ORDER BY y DESC"},
      {"SELECT * FROM a", "", "<null>"},
      {"SELECT x FROM a UNION SELECT x FROM a ORDER BY x", "<null>", "<null>"},
  };
  const auto text = [](const KyrSqlParseNode* node) {
    String printed = "<null>";
    if (node) {
      printed.clear();
      node->ParseNodeToStr(printed);
    }
    return printed;
  };
  for (const Case& c : cases) {
    KyrSqlParseTreeIterator iterator(&Connection(), Parse(c.sql));
    EXPECT_EQ(text(iterator.WhereTree()), c.where) << c.sql;
    EXPECT_EQ(text(iterator.OrderTree()), c.order) << c.sql;
  }
  // Without a tree both calls return null instead of reading one.
  KyrSqlParseTreeIterator empty;
  EXPECT_EQ(empty.WhereTree(), nullptr);
  EXPECT_EQ(empty.OrderTree(), nullptr);
}

TEST_F(ParseTreeIteratorTest, CopiesStartEmpty) {
  KyrSqlParseTreeIterator iterator(&Connection(), Parse("SELECT * FROM a"));
  iterator.TraverseAll();
  // The source has been walked and so has a tree, ranges and columns to pass on. The copy takes
  // none of them, nor the connection; it must be given its own before it can walk.
  const KyrSqlParseTreeIterator copy(iterator);
  EXPECT_EQ(copy.GetParseTree(), nullptr);
  EXPECT_EQ(copy.GetConnection(), nullptr);
  EXPECT_TRUE(copy.GetTableRanges().Empty());
  EXPECT_EQ(copy.GetSelectColumns(), nullptr);
  EXPECT_EQ(copy.Status().GetCode(), KyrStatusCode::Success);
}

}  // namespace
}  // namespace kyr::test
