// Statement translation: parameters become markers, bare table names are qualified where the
// source wants it, and inner joins become WHERE conditions without changing a statement's rows.

#include <gtest/gtest.h>

#include <algorithm>

#include "cursor/sqlite_fixture.h"
#include "kyr/engine/meta_data.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

/// Translation over the in-memory driver, which keeps the text it is given.
class Translate : public CursorTest {
 protected:
  Translate() {
    source.translates = true;
    source.tables["T"] = {{{"ID", KyrDatabaseType::Integer, 10, 0,
                            ColumnFlags{ColumnFlag::Key, ColumnFlag::PrimaryKey}},
                           {"NAME", KyrDatabaseType::VarChar, 40}}};
  }
  /// A cursor prepared on the statement, with the translate option.
  CursorRef Prepared(const std::string& sql, const std::string& extra = "") {
    // The connection is opened once and then reused, so extra counts only on the call that opens
    // it. A test that changes the source's settings sets connection to null first.
    if (!connection) connection = OpenTestConnection(extra);
    CursorRef cursor(connection->CreateCursor(
        1, CursorOptions{CursorOption::Translate, CursorOption::ReadOnly}.ToBits()));
    // This has to be an EXPECT: the ASSERT macros return without a value, which a function that
    // returns a cursor cannot do.
    EXPECT_TRUE(cursor->Prepare(sql, false)) << sql << ": " << cursor->Status().GetMessage();
    return cursor;
  }
};

// The three spellings all become a question mark in the statement. The name list keeps them in
// order, joined by semicolons, and an unnamed parameter appears there as "?". T has no columns A,
// B or D, which does not stop the preparation.
TEST_F(Translate, TurnsEveryKindOfParameterIntoAMarkerAndListsTheirNames) {
  CursorRef cursor = Prepared("SELECT * FROM T WHERE A = :x AND B = ? AND D = [y]");
  EXPECT_EQ(cursor->GetParameterText(), "x;?;y");
  EXPECT_EQ(cursor->GetStatement(), "SELECT * FROM T WHERE A = ? AND B = ? AND D = ?");
  EXPECT_EQ(cursor->GetParameterNodes().size(), 3u);
}

// Without the option the text goes through untouched and no tree is built, so the parameter list
// stays empty although the statement contains :x.
TEST_F(Translate, LeavesTheStatementAloneWithoutTheTranslateOption) {
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Prepare("SELECT * FROM T WHERE A = :x", false));
  EXPECT_EQ(cursor->GetStatement(), "SELECT * FROM T WHERE A = :x");
  EXPECT_EQ(cursor->GetParameterText(), "");
  EXPECT_EQ(cursor->GetParseTree(), nullptr);
}

// The two failures differ in their state: an empty text gives 42000, while a text that does not
// parse gives 01000 with the parser's message. Neither leaves a tree behind.
TEST_F(Translate, ReportsAnEmptyOrUnreadableStatement) {
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  EXPECT_FALSE(cursor->Prepare("", false));
  EXPECT_EQ(cursor->Status().GetSQLState(), "42000");
  EXPECT_FALSE(cursor->Prepare("SELECT FROM WHERE", false));
  EXPECT_EQ(cursor->Status().GetSQLState(), "01000");
  EXPECT_NE(cursor->Status().GetMessage().find("Syntax error"), String::npos);
  EXPECT_EQ(cursor->GetParseTree(), nullptr);
}

// Each case sets whether the source uses catalogs and schemas, and expects just those parts in
// front of the table name. The schema is the user name of the connection, here usr. A name that
// already has a qualifier, such as other.T, stays as written, and a quoted name keeps its quotes
// after the prefix.
TEST_F(Translate, QualifiesBareTableNamesAsTheSourceUsesCatalogsAndSchemas) {
  struct Case {
    std::int16_t catalogUsage;
    std::int16_t schemaUsage;
    const char* catalog;
    const char* statement;
    const char* translated;
  };
  for (const Case& c :
       {Case{1, 1, "cat", "SELECT * FROM T", "SELECT * FROM cat.usr.T"},
        {0, 1, "cat", "SELECT * FROM T", "SELECT * FROM usr.T"},
        {1, 0, "cat", "SELECT * FROM T", "SELECT * FROM cat.T"},
        {1, 1, "", "SELECT * FROM T", "SELECT * FROM usr.T"},  // an empty catalog is left out
        {0, 0, "cat", "SELECT * FROM T", "SELECT * FROM T"},
        {1, 1, "cat", "SELECT * FROM other.T", "SELECT * FROM other.T"},
        {0, 1, "cat", "SELECT * FROM \"my T\"", "SELECT * FROM usr.\"my T\""}}) {
    source.SetInfo(MetaInfo::CatalogUsage, c.catalogUsage);
    source.SetInfo(MetaInfo::SchemaUsage, c.schemaUsage);
    source.currentCatalog = c.catalog;
    source.identifierQuote = '"';
    source.SetInfo(MetaInfo::IdentifierQuote, "\"");
    // Dropping the connection makes Prepared open a new one, which meets the settings made above;
    // otherwise the first case's connection would serve them all.
    connection = nullptr;
    CursorRef cursor = Prepared(c.statement, ";UID=usr;PWD=secret");
    EXPECT_EQ(cursor->GetStatement(), c.translated) << c.statement;
  }
  // Without a user there is no schema to name.
  for (const auto& [catalogUsage, translated] :
       {std::pair{1, "SELECT * FROM cat.T"}, std::pair{0, "SELECT * FROM T"}}) {
    source.SetInfo(MetaInfo::CatalogUsage, static_cast<std::int16_t>(catalogUsage));
    source.SetInfo(MetaInfo::SchemaUsage, std::int16_t{1});
    source.currentCatalog = "cat";
    connection = nullptr;
    CursorRef cursor = Prepared("SELECT * FROM T");
    EXPECT_EQ(cursor->GetStatement(), translated);
  }
}

// Each entry ends with a semicolon, the last one too. A table's range name follows after a space,
// and the table of the subquery is listed after those of the outer FROM.
TEST_F(Translate, ListsTheTablesOfAStatementWholeWithTheirRanges) {
  CursorRef cursor = Prepared("SELECT * FROM s.t a, u WHERE a.x IN (SELECT y FROM v)");
  String names;
  cursor->GetTableNamesOfSQL(cursor->GetParseTree(), names);
  EXPECT_EQ(names, "s.t a;u;v;");
}

// ID and NAME exist in T while NOPE and X do not, so the statement covers a named parameter, an
// unnamed one that finds its column, and two that find none. Those two get the made-up names a and
// a1, which keeps them distinct.
TEST_F(Translate, DescribesParametersByTheColumnsTheyAreComparedWith) {
  CursorRef cursor = Prepared("SELECT * FROM T WHERE ID = :id AND NOPE = ? AND NAME = ? AND X = ?");
  cursor->DescribeParameter();
  const KyrColumns& parameters = *cursor->GetParameterColumns();
  // Four parameters and the bookmark entry at index 0 make five.
  ASSERT_EQ(parameters.Count(), 5);
  EXPECT_EQ(parameters.at(1)->name, "id");
  EXPECT_EQ(parameters.at(1)->realName, "ID");
  EXPECT_EQ(parameters.at(1)->type, KyrDatabaseType::Integer);
  EXPECT_EQ(parameters.at(2)->name, "a") << "no table has the column: a text column";
  EXPECT_EQ(parameters.at(2)->type, KyrDatabaseType::VarChar);
  EXPECT_EQ(parameters.at(2)->length, 255u);
  EXPECT_EQ(parameters.at(3)->name, "NAME") << "an unnamed one takes the column";
  EXPECT_EQ(parameters.at(3)->length, 40u);
  EXPECT_EQ(parameters.at(4)->name, "a1");
  for (std::uint16_t i = 1; i < parameters.Count(); ++i) {
    EXPECT_TRUE(parameters.at(i)->flags.Has(ColumnFlag::InputParameter));
    EXPECT_FALSE(parameters.at(i)->flags.Has(ColumnFlag::OutputParameter));
    EXPECT_EQ(parameters.at(i)->position, i);
  }
}

// With false the inner joins are rewritten, with true the joins stay as written. The join
// condition comes before the WHERE condition, and both are linked by AND.
TEST_F(Translate, RewritesInnerJoinsIntoConditionsBeforeTheWhereCondition) {
  CursorRef cursor = Prepared("SELECT a.X FROM T1 a INNER JOIN T2 b ON a.ID = b.ID WHERE a.Y = 1");
  EXPECT_EQ(cursor->ResolveInnerJoin(false),
            "SELECT a.X FROM T1 a, T2 b WHERE a.ID = b.ID AND a.Y = 1");
  EXPECT_EQ(cursor->ResolveInnerJoin(true),
            "SELECT a.X FROM T1 a INNER JOIN T2 b ON a.ID = b.ID WHERE a.Y = 1");
  // A lone OR condition needs no parentheses, as nothing is linked to it.
  CursorRef orCondition = Prepared("SELECT * FROM T1 INNER JOIN T2 ON T1.A = T2.A OR T2.B = 1");
  EXPECT_EQ(orCondition->ResolveInnerJoin(false),
            "SELECT * FROM T1, T2 WHERE T1.A = T2.A OR T2.B = 1");
  // AND binds tighter than OR, so each side has to be put in parentheses. Without them the middle
  // part would read T2.B = 1 AND T1.C = 2, and T1.D = 3 alone would let a pair through.
  CursorRef both = Prepared(
      "SELECT * FROM T1 INNER JOIN T2 ON T1.A = T2.A OR T2.B = 1 WHERE T1.C = 2 OR T1.D = 3");
  EXPECT_EQ(both->ResolveInnerJoin(false),
            "SELECT * FROM T1, T2 WHERE (T1.A = T2.A OR T2.B = 1) AND (T1.C = 2 OR T1.D = 3)");
  // An outer join cannot become a WHERE condition: the rows of T1 without a partner in T2 would be
  // lost.
  CursorRef outer = Prepared("SELECT * FROM T1 LEFT OUTER JOIN T2 ON T1.A = T2.A");
  EXPECT_EQ(outer->ResolveInnerJoin(false), "SELECT * FROM T1 LEFT OUTER JOIN T2 ON T1.A = T2.A");
  CursorRef none = Prepared("SELECT * FROM T1, T2 WHERE T1.A = T2.A");
  EXPECT_EQ(none->ResolveInnerJoin(false), "SELECT * FROM T1, T2 WHERE T1.A = T2.A");
}

/// Translated statements against the text the caller wrote, both run by SQLite.
class TranslateOnSqlite : public SqliteTest {
 protected:
  TranslateOnSqlite() {
    TheSqliteSource().resolvesJoins = true;
    // The rows are chosen so that a wrong rewrite shows: T 2 has two partners in U, T 4 has none,
    // U 40 points to a missing T, and U 50 has a NULL in INFO.
    check.Exec(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, QTY INTEGER);"
        "INSERT INTO T VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30), (4, 'four', 40);"
        "CREATE TABLE U (UID INTEGER PRIMARY KEY, TID INTEGER, INFO TEXT);"
        "INSERT INTO U VALUES (10, 1, 'a'), (20, 2, 'b'), (30, 2, 'c'), (40, 9, 'd'), (50, 3, "
        "NULL);"
        "CREATE TABLE V (VID INTEGER PRIMARY KEY, UID INTEGER, X TEXT);"
        "INSERT INTO V VALUES (1, 10, 'x1'), (2, 20, 'x2'), (3, 20, 'x3'), (4, 50, 'x5');"
        "CREATE TABLE \"my table\" (\"the id\" INTEGER, \"Info\" TEXT);"
        "INSERT INTO \"my table\" VALUES (1, 'm1'), (2, 'm2');");
  }

  /// The rows the cursor reads, as text.
  static Table Read(KyrCursor& cursor) {
    Table rows;
    // The loop below reads before it moves, so a result without rows has to leave here.
    if (cursor.GetMode() != KyrCursor::OnRow) return rows;
    do {
      std::vector<std::string> row;
      // Entry 0 is the bookmark, which the plain connection's rows do not have.
      for (std::size_t i = 1; i < cursor.GetCurrentRow()->size(); ++i) {
        // The two sides write a null differently, so it is brought to the form that check.Rows
        // gives.
        const std::string text = TextOf(cursor.GetCurrentRow(), i);
        row.push_back(text == "<null>" ? "NULL" : text);
      }
      rows.push_back(std::move(row));
    } while (cursor.Move(Position::Next, 1));
    return rows;
  }
};

TEST_F(TranslateOnSqlite, GivesTheRowsOfTheStatementAsWritten) {
  struct Case {
    const char* sql;
    std::vector<std::string> parameters;
    bool rewritten;  // inner joins only: the driver gets no JOIN
  };
  // The second case depends on parentheses around both conditions. Its ON condition pairs T 1 with
  // U 10 and U 50; if the two conditions ran together, T.ID = 1 alone would pair it with all five
  // rows of U. In the last case the NULL of U 50 makes the NOT condition unknown, so only T 2 with
  // U 20 remains.
  const Case cases[] = {
      {"SELECT T.ID, U.INFO FROM T INNER JOIN U ON T.ID = U.TID WHERE U.INFO <> 'b'", {}, true},
      {"SELECT T.ID, U.UID FROM T INNER JOIN U ON T.ID = U.TID OR U.TID = 3 "
       "WHERE T.QTY > 15 OR T.ID = 1",
       {},
       true},
      {"SELECT T.ID, U.INFO, V.X FROM T INNER JOIN U ON T.ID = U.TID INNER JOIN V ON "
       "V.UID = U.UID",
       {},
       true},
      {"SELECT T.ID, V.X FROM T INNER JOIN (U INNER JOIN V ON V.UID = U.UID) ON T.ID = U.TID",
       {},
       true},
      {"SELECT T.ID, U.INFO FROM T INNER JOIN U ON T.ID = U.TID AND U.INFO <> ? WHERE T.QTY > ?",
       {"b", "15"},
       true},
      {"SELECT T.ID FROM T INNER JOIN U ON T.ID = U.TID AND U.UID > :low WHERE U.UID < :high",
       {"15", "45"},
       true},
      {"SELECT T.ID, U.INFO FROM T LEFT OUTER JOIN U ON T.ID = U.TID", {}, false},
      {"SELECT a.\"the id\", b.INFO FROM \"my table\" a INNER JOIN U b ON a.\"the id\" = b.TID",
       {},
       true},
      {"SELECT T.NAME, COUNT(*) FROM T INNER JOIN U ON T.ID = U.TID GROUP BY T.NAME "
       "ORDER BY T.NAME",
       {},
       true},
      {"SELECT T.ID, U.UID FROM T CROSS JOIN U WHERE T.ID = 1", {}, false},
      {"SELECT T.ID FROM T INNER JOIN U ON T.ID = U.TID WHERE NOT (U.INFO = 'a' OR U.INFO = 'c')",
       {},
       true},
  };
  for (const Case& c : cases) {
    CursorRef cursor(Connection().CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
    ASSERT_TRUE(cursor->Prepare(c.sql, false)) << c.sql << ": " << cursor->Status().GetMessage();
    const std::string sent = cursor->GetStatement();
    // The check works both ways: a rewritten statement has no JOIN left, and an outer or cross
    // join must still have one.
    EXPECT_EQ(sent.find("JOIN") == std::string::npos, c.rewritten) << sent;
    ODbRow* parameters = cursor->GetParameterRow();
    ASSERT_NE(parameters, nullptr);
    // The parameter row has a bookmark entry too, so it has size 1 when the statement takes no
    // parameters, and values start at index 1.
    ASSERT_EQ(parameters->size(), c.parameters.size() + 1) << c.sql;
    for (std::size_t i = 0; i < c.parameters.size(); ++i)
      SetValue(parameters, i + 1, Text(c.parameters[i]));
    ASSERT_TRUE(cursor->Open()) << sent << ": " << cursor->Status().GetMessage();
    Table translated = Read(*cursor);
    Table written = check.Rows(c.sql, c.parameters);
    // Without ORDER BY the database may return the rows in another order for the rewritten text,
    // so both sides are sorted. With ORDER BY the order itself is compared.
    if (std::string(c.sql).find("ORDER BY") == std::string::npos) {
      std::sort(translated.begin(), translated.end());
      std::sort(written.begin(), written.end());
    }
    // Two empty results would be equal without proving anything.
    EXPECT_FALSE(written.empty()) << c.sql;
    EXPECT_EQ(translated, written) << c.sql << "\n  sent: " << sent;
  }
}

}  // namespace
}  // namespace kyr::test
