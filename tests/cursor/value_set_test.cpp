// The value key set over SQLite: keys, re-reading and writing back, judged by a second
// connection that sees exactly which rows changed.

#include <gtest/gtest.h>

#include "cursor/sqlite_fixture.h"
#include "kyr/cursor/value_set.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

// Five rows whose ID equals their place in the set, so a test can name a row by either. The tests
// change data through check to play another user, and read it back there to see what reached the
// database.
class ValueSet : public SqliteTest {
 protected:
  ValueSet() {
    check.Exec(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, QTY INTEGER);"
        "INSERT INTO T VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30),"
        "  (4, 'four', 40), (5, 'five', 50);");
  }

  // Gives null when the cursor uses another kind of key set.
  static OValueSet* Keys(const CursorRef& cursor) {
    return dynamic_cast<OValueSet*>(cursor->GetKeySet());
  }
  /// The rows of T with one row changed as the test expects.
  static Table With(Table rows, std::size_t index, std::vector<std::string> row) {
    // The index counts from 0, so the row of T with ID 2 is index 1 in a table read by All.
    // Comparing whole tables also shows a write that touched a neighbouring row.
    rows[index] = std::move(row);
    return rows;
  }
};

// The key column is stored and the rest is fetched again by it. For this statement the set keeps
// ID and reads only NAME through a second cursor whose condition is the key.
TEST_F(ValueSet, KeysByThePrimaryKeyAndReReadsTheOtherColumns) {
  CursorRef cursor = Open("SELECT ID, NAME FROM T");
  OValueSet* keys = Keys(cursor);
  ASSERT_NE(keys, nullptr);
  ASSERT_TRUE(keys->isKeyable());
  ASSERT_EQ(keys->getStoredColumns().size(), 1u);
  EXPECT_TRUE(keys->getStoredColumns()[0].key);
  EXPECT_EQ(keys->getStoredColumns()[0].position, 1);
  EXPECT_EQ(keys->getRereadColumns(), (std::vector<std::uint16_t>{2}));
  EXPECT_EQ(keys->getKeyCursor()->GetStatement(), "SELECT \"NAME\" FROM \"T\" WHERE \"ID\" = ?");
  // Entry 0 holds the number that the set gave the row, not a value of the table.
  EXPECT_EQ(cursor->GetCurrentRow()->getValue(0).getINT32(), 1) << "the set numbers the rows";
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(cursor->GetCurrentRow()->getValue(0).getINT32(), 2);
  EXPECT_TRUE(cursor->IsUpdateAllowed());

  check.Exec("UPDATE T SET NAME = 'renamed' WHERE ID = 1");
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "renamed") << "a row read again is read anew";
}

// Two tables are needed because SQLite fills an INTEGER PRIMARY KEY, which the set therefore
// refuses to write, while the TEXT key of K can be changed.
TEST_F(ValueSet, AnUpdateChangesExactlyItsRowAndAKeyThatChangesIsFollowed) {
  const Table before = All("T");
  CursorRef cursor = Open("SELECT ID, NAME, QTY FROM T", 4);
  ASSERT_TRUE(cursor->Move(Position::Absolute, 2));
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("zwei"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(cursor->Status().GetRowCount(), 1);
  EXPECT_EQ(All("T"), With(before, 1, {"2", "zwei", "20"}));
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(9));
  EXPECT_FALSE(cursor->UpdateRow()) << "the source fills the key: it cannot be written";
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(All("T"), With(before, 1, {"2", "zwei", "20"}));

  check.Exec(
      "CREATE TABLE K (CODE TEXT PRIMARY KEY, V TEXT);"
      "INSERT INTO K VALUES ('a', 'x'), ('b', 'y'), ('c', 'z');");
  CursorRef keyed = Open("SELECT CODE, V FROM K");
  ASSERT_TRUE(keyed->Move(Position::Next, 1));
  ASSERT_TRUE(keyed->EditRow());
  SetValue(keyed->GetCurrentRow(), 1, Text("bb"));
  ASSERT_TRUE(keyed->UpdateRow()) << keyed->Status().GetMessage();
  EXPECT_EQ(All("K"), (Table{{"a", "x"}, {"bb", "y"}, {"c", "z"}}));
  // Moving away and back without a cache makes the set read the row again by its stored key. With
  // the old key b it would find nothing.
  ASSERT_TRUE(keyed->Move(Position::Next, 1));
  ASSERT_TRUE(keyed->Move(Position::Prior, 1));
  EXPECT_EQ(TextOf(keyed->GetCurrentRow(), 1), "bb") << "the key row follows the changed key";
  // The second edit shows that the condition of the next UPDATE uses the changed key as well.
  ASSERT_TRUE(keyed->EditRow());
  SetValue(keyed->GetCurrentRow(), 2, Text("w"));
  ASSERT_TRUE(keyed->UpdateRow()) << keyed->Status().GetMessage();
  EXPECT_EQ(All("K"), (Table{{"a", "x"}, {"bb", "w"}, {"c", "z"}}));
}

TEST_F(ValueSet, ADeleteRemovesExactlyItsRow) {
  CursorRef cursor = Open("SELECT ID, NAME FROM T");
  ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
  ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT ID FROM T ORDER BY ID"), (Table{{"1"}, {"2"}, {"4"}, {"5"}}));
  // The deleted row is no longer part of the set, so the next row after it is ID 4.
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 4);
}

// T has no columns X or N, so a statement built from the result's names would fail. The write must
// use ID and NAME.
TEST_F(ValueSet, AnAliasIsWrittenUnderItsColumnsRealName) {
  CursorRef cursor = Open("SELECT ID AS X, NAME AS N FROM T");
  ASSERT_TRUE(Keys(cursor)->isKeyable());
  ASSERT_TRUE(cursor->Move(Position::Absolute, 4));
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("vier"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT NAME FROM T WHERE ID = 4"), (Table{{"vier"}}));
  // The count shows that the key condition held and no other row took the value.
  EXPECT_EQ(check.Rows("SELECT COUNT(*) FROM T WHERE NAME = 'vier'"), (Table{{"1"}}));
}

TEST_F(ValueSet, AConditionTooComplexForTheWalkStillNamesTheColumns) {
  // QTY runs from 10 to 50, so the BETWEEN part matches nothing and the result is rows 2 and 3.
  // The cursor starts on ID 2, the row that is edited below.
  CursorRef cursor = Open("SELECT ID, NAME AS N FROM T WHERE ID IN (2, 3) OR QTY BETWEEN 1 AND 5");
  EXPECT_EQ(cursor->GetResultColumns()->at(2)->realName, "NAME");
  ASSERT_TRUE(Keys(cursor)->isKeyable());
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("deux"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT NAME FROM T WHERE ID = 2"), (Table{{"deux"}}));
}

// The row is gone already, which is what the caller wanted, so finding nothing to delete counts as
// success.
TEST_F(ValueSet, ADeleteOfARowAlreadyGoneSucceedsAndDropsTheRow) {
  CursorRef cursor = Open("SELECT ID, NAME FROM T");
  ASSERT_TRUE(cursor->Move(Position::Absolute, 2));
  check.Exec("DELETE FROM T WHERE ID = 2");
  ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT COUNT(*) FROM T"), (Table{{"4"}}));
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 3);
  // The set closes the gap: ID 3 moves up from position 3 to 2.
  EXPECT_EQ(cursor->GetCurrentPos(), 2);
}

// The three statements lack a usable key for different reasons: the key is not selected, the table
// is joined with itself, or the rows are groups. They can still be read and scrolled, but not
// edited or appended to.
TEST_F(ValueSet, AResultWithoutItsKeyIsReadOnly) {
  for (const char* sql :
       {"SELECT NAME FROM T", "SELECT a.ID, b.NAME FROM T a INNER JOIN T b ON a.ID = b.ID",
        "SELECT NAME, COUNT(*) FROM T GROUP BY NAME"}) {
    CursorRef cursor = Open(sql);
    ASSERT_NE(Keys(cursor), nullptr) << sql;
    EXPECT_FALSE(Keys(cursor)->isKeyable()) << sql;
    EXPECT_FALSE(cursor->IsUpdateAllowed()) << sql;
    EXPECT_FALSE(cursor->AppendRow()) << sql;
    std::vector<std::string> names;
    do names.push_back(TextOf(cursor->GetCurrentRow(), 1));
    while (cursor->Move(Position::Next, 1));
    // Each statement gives five rows: the self join pairs every ID with itself, and the five names
    // are distinct groups.
    EXPECT_EQ(names.size(), 5u) << sql;
    // With no key there is nothing to read a row again by, so moving back depends on the values
    // that the set kept.
    ASSERT_TRUE(cursor->Move(Position::First, 0)) << "the rows come from the set";
    EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 1), names[0]);
  }
}

// U is the key table because its condition leads to the primary key of T: UID alone identifies a
// result row. If the join could repeat a row of U, one key would stand for several rows.
TEST_F(ValueSet, AJoinWritesOnlyTheKeyTable) {
  check.Exec(
      "CREATE TABLE U (UID INTEGER PRIMARY KEY, TID INTEGER, INFO TEXT);"
      "INSERT INTO U VALUES (100, 1, 'a'), (200, 2, 'b'), (300, 3, 'c');");
  const Table u = All("U");
  CursorRef cursor =
      Open("SELECT U.UID, U.INFO, T.NAME FROM U INNER JOIN T ON U.TID = T.ID ORDER BY U.UID");
  OValueSet* keys = Keys(cursor);
  ASSERT_TRUE(keys->isKeyable()) << "a row of U meets one row of T";
  EXPECT_EQ(keys->getTableName(), "\"U\"");
  EXPECT_FALSE(cursor->GetResultColumns()->at(3)->flags.Has(ColumnFlag::Writable));
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("bb"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  // TID is not selected, and it keeps its 2 because the UPDATE writes only the changed column.
  EXPECT_EQ(All("U"), With(u, 1, {"200", "2", "bb"}));
  EXPECT_EQ(check.Rows("SELECT NAME FROM T WHERE ID = 2"), (Table{{"two"}}));
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 3), "two") << "kept from the join";
}

// The primary key is A and B together, and the first statement selects only A. The set then falls
// back on the unique index over CODE, so the key flag moves from column 1 to column 2.
TEST_F(ValueSet, AUniqueIndexKeysWhenThePrimaryKeyIsNotAllSelected) {
  check.Exec(
      "CREATE TABLE P (A INTEGER, B INTEGER, CODE TEXT, V TEXT, PRIMARY KEY (A, B));"
      "CREATE UNIQUE INDEX PCODE ON P (CODE);"
      "INSERT INTO P VALUES (1, 1, 'x', 'v1'), (1, 2, 'y', 'v2'), (2, 1, 'z', 'v3');");
  CursorRef cursor = Open("SELECT A, CODE, V FROM P");
  OValueSet* keys = Keys(cursor);
  ASSERT_TRUE(keys->isKeyable());
  EXPECT_FALSE(cursor->GetResultColumns()->at(1)->flags.Has(ColumnFlag::Key));
  EXPECT_TRUE(cursor->GetResultColumns()->at(2)->flags.Has(ColumnFlag::Key));
  // The second row is A 1, B 2 with code y. A alone would match two rows, so changing only this
  // one proves that CODE is the key.
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 3, Text("changed"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT A, B, V FROM P ORDER BY A, B"),
            (Table{{"1", "1", "v1"}, {"1", "2", "changed"}, {"2", "1", "v3"}}));

  CursorRef composite = Open("SELECT A, B, V FROM P");
  ASSERT_TRUE(Keys(composite)->isKeyable());
  // The third row is A 2, B 1. B alone would fit the first row as well, so both key columns have
  // to be in the condition.
  ASSERT_TRUE(composite->Move(Position::Absolute, 3));
  ASSERT_TRUE(composite->EditRow());
  SetValue(composite->GetCurrentRow(), 3, Text("by both keys"));
  ASSERT_TRUE(composite->UpdateRow()) << composite->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT A, B, V FROM P ORDER BY A, B"),
            (Table{{"1", "1", "v1"}, {"1", "2", "changed"}, {"2", "1", "by both keys"}}));

  // Another table's column of the key's name does not make the index usable.
  check.Exec(
      "CREATE TABLE Q (QID INTEGER, CODE TEXT);"
      "INSERT INTO Q VALUES (1, 'q');");
  CursorRef other = Open("SELECT P.A, Q.CODE FROM P INNER JOIN Q ON P.A = Q.QID");
  EXPECT_FALSE(Keys(other)->isKeyable());
}

// A UNIQUE column in SQLite accepts several NULLs, so the index makes the set keyable although a
// null key may fit more than one row. Each write then depends on how many rows the key finds at
// that moment.
TEST_F(ValueSet, AKeyWithNullsIsWrittenOnlyWhenItFindsOneRow) {
  check.Exec(
      "CREATE TABLE N (CODE TEXT UNIQUE, V TEXT);"
      "INSERT INTO N VALUES ('a', 'one'), (NULL, 'two'), (NULL, 'three'), ('d', 'four');");
  // The rowid tells the two rows with a NULL code apart, whatever a write does to their values.
  const Table before = check.Rows("SELECT rowid, CODE, V FROM N ORDER BY rowid");
  CursorRef cursor = Open("SELECT CODE, V FROM N");
  ASSERT_TRUE(Keys(cursor)->isKeyable());
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "two") << "the row read, not a re-read";
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("changed"));
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(check.Rows("SELECT rowid, CODE, V FROM N ORDER BY rowid"), before)
      << "no row may change when the key fits two";
  // The refused update leaves the edit pending, so it is cancelled before the delete is tried.
  cursor->CancelRow();
  EXPECT_FALSE(cursor->DeleteRow());
  EXPECT_EQ(check.Rows("SELECT rowid, CODE, V FROM N ORDER BY rowid"), before);

  // Now the null key fits one row only, and the same edit goes through.
  check.Exec("DELETE FROM N WHERE V = 'three'");
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("changed"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT CODE, V FROM N ORDER BY rowid"),
            (Table{{"a", "one"}, {"NULL", "changed"}, {"d", "four"}}));
}

// The edit can start because the cursor still has the values it read before the row went. The
// update finds no row and reports 01000, so the caller learns that nothing was written.
TEST_F(ValueSet, ARowGoneOrChangedByOthersIsReportedAndNotWritten) {
  CursorRef cursor = Open("SELECT ID, NAME, QTY FROM T");
  ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
  check.Exec("DELETE FROM T WHERE ID = 3");
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("lost"));
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_EQ(cursor->Status().GetSQLState(), "01000");
  EXPECT_EQ(check.Rows("SELECT COUNT(*) FROM T WHERE NAME = 'lost'"), (Table{{"0"}}));
  cursor->CancelRow();
  // The cursor goes back to row 2 and then over the gap in both directions: 2 to 4, and 4 to 2.
  ASSERT_TRUE(cursor->Move(Position::Absolute, 2));
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 4) << "a row gone is passed over, not shown with NULLs";
  ASSERT_TRUE(cursor->Move(Position::Prior, 1));
  EXPECT_EQ(Id(*cursor), 2);
}

// Refresh answers differently with and without a cache, but the state afterwards is the same: no
// current row, null values and the position kept. Unlike a delete through the cursor, the gap is
// not closed at once.
TEST_F(ValueSet, ARowDeletedByOthersIsShownGoneWhenReadAgain) {
  for (const std::uint16_t cache : {0, 4}) {
    // The first pass deletes row 3, so each pass fills the table again.
    check.Exec(
        "DELETE FROM T; INSERT INTO T VALUES (1, 'one', 10), (2, 'two', 20),"
        "  (3, 'three', 30), (4, 'four', 40), (5, 'five', 50);");
    CursorRef cursor = Open("SELECT ID, NAME, QTY FROM T", cache);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
    check.Exec("DELETE FROM T WHERE ID = 3");
    EXPECT_EQ(cursor->Refresh(), cache != 0) << "cache " << cache;
    EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow) << "cache " << cache;
    EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "<null>") << "no other row's values";
    EXPECT_EQ(cursor->GetCurrentPos(), 3);
    // With no row under the cursor there is nothing to edit, but a move still works from the kept
    // position.
    EXPECT_FALSE(cursor->EditRow());
    ASSERT_TRUE(cursor->Move(Position::Next, 1));
    EXPECT_EQ(Id(*cursor), 4);
    EXPECT_EQ(cursor->GetMode(), KyrCursor::OnRow);
  }
}

TEST_F(ValueSet, AnEditIsWrittenToItsRowWhateverThePositionTestsRead) {
  const Table before = All("T");
  // A window of three rows that reads one at a time: the tests read around the edited row.
  CursorRef cursor = Open("SELECT ID, NAME, QTY FROM T", 3);
  ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("edited"));
  // The answers are not used. These calls are made because they may read other rows, and the
  // pending edit must still belong to row 3 afterwards.
  cursor->IsOnFirst();
  cursor->IsOnLast();
  cursor->GetCurrentPos();
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(All("T"), With(before, 2, {"3", "edited", "30"}));
  EXPECT_EQ(Id(*cursor), 3);
}

// By default the UPDATE finds its row by the key alone, so a change that someone else made to
// another column does not stop it. With CompareUnchanged the old values of the untouched columns
// must match too: the cursor read QTY 20, the table has 21, and the write is refused.
TEST_F(ValueSet, ComparingUnchangedColumnsRefusesAnUpdateOverSomeoneElses) {
  for (const bool compare : {false, true}) {
    CursorOptions options = CursorOption::Translate;
    if (compare) options.Set(CursorOption::CompareUnchanged);
    CursorRef cursor = Open("SELECT ID, NAME, QTY FROM T", 0, options);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 2));
    check.Exec("UPDATE T SET QTY = 21 WHERE ID = 2");
    ASSERT_TRUE(cursor->EditRow());
    SetValue(cursor->GetCurrentRow(), 2, Text(compare ? "refused" : "overwritten"));
    EXPECT_EQ(cursor->UpdateRow(), !compare) << cursor->Status().GetMessage();
    EXPECT_EQ(check.Rows("SELECT NAME, QTY FROM T WHERE ID = 2"),
              (Table{{compare ? "overwritten" : "overwritten", "21"}}));
    if (compare) {
      EXPECT_EQ(cursor->Status().GetSQLState(), "01000");
    }
    // Puts QTY back, so that the second pass reads 20 again before the other connection changes
    // it.
    check.Exec("UPDATE T SET QTY = 20 WHERE ID = 2");
  }
}

// SQLite gives a row without an ID the greatest one plus one, here 6. The set has to learn this
// key, or it could not read the new row again. When the caller sets the key, that value is used
// instead.
TEST_F(ValueSet, AnInsertReadsTheGeneratedKeyButKeepsOneTheCallerGave) {
  CursorRef cursor = Open("SELECT ID, NAME FROM T", 4);
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("six"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT ID FROM T WHERE NAME = 'six'"), (Table{{"6"}}));
  // The last bookmark belongs to the row just added, as the set lists new rows at the end.
  ASSERT_TRUE(cursor->MoveBookmark(cursor->GetLastBookmark()));
  EXPECT_EQ(Id(*cursor), 6);
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "six");

  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(3));  // taken: the source refuses it
  SetValue(cursor->GetCurrentRow(), 2, Text("dup"));
  EXPECT_FALSE(cursor->UpdateRow());
  // A refused insert stays pending with its values, so only the key has to be corrected before the
  // retry.
  EXPECT_EQ(cursor->GetMode(), KyrCursor::Appending);
  SetValue(cursor->GetCurrentRow(), 1, Int(42));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT ID FROM T WHERE NAME = 'dup'"), (Table{{"42"}}));
  ASSERT_TRUE(cursor->MoveBookmark(cursor->GetLastBookmark()));
  EXPECT_EQ(Id(*cursor), 42) << "the caller's key, not the greatest one";
  // The five rows at the start and two inserts; the refused attempt is not counted.
  EXPECT_EQ(cursor->GetRowCount(), 7);
}

TEST_F(ValueSet, AnInsertBeforeTheCountIsFinalIsCountedAndListedOnce) {
  // The query adds the IDs 6 to 300, which makes 300 rows, enough that the cursor has not read to
  // the end when it opens.
  check.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "INSERT INTO T SELECT i, 'row ' || i, i FROM n;");
  CursorRef cursor = Open("SELECT ID, NAME FROM T ORDER BY ID");
  ASSERT_FALSE(cursor->IsRowCountFinal());
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(1000));
  SetValue(cursor->GetCurrentRow(), 2, Text("new"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  // The count is now known to be the 300 rows and the new one, although the cursor never moved to
  // the last row.
  EXPECT_EQ(cursor->GetRowCount(), 301);
  // The new row could turn up twice: once as the row that was appended, and again when the rest of
  // the result is read. ID 1000 sorts last, so the open result might still deliver it.
  int seen = 0;
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  do seen += Id(*cursor) == 1000;
  while (cursor->Move(Position::Next, 1));
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(cursor->GetRowCount(), 301);
}

// One failure is set for each kind of call in turn. After each one the cursor has to stay in a
// state from which the same call can simply be repeated.
TEST_F(ValueSet, AFailedWriteIsAnErrorAndARetryWrites) {
  CursorRef cursor = Open("SELECT ID, NAME FROM T");
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("retried"));
  TheSqliteSource().failures["UPDATE"] = 1;
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  // The edit is still open with its new value, which lets UpdateRow be called again without
  // another EditRow.
  EXPECT_EQ(cursor->GetMode(), KyrCursor::Editing);
  EXPECT_EQ(check.Rows("SELECT NAME FROM T WHERE ID = 1"), (Table{{"one"}}));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT NAME FROM T WHERE ID = 1"), (Table{{"retried"}}));

  TheSqliteSource().failures["DELETE"] = 1;
  EXPECT_FALSE(cursor->DeleteRow());
  EXPECT_EQ(check.Rows("SELECT COUNT(*) FROM T"), (Table{{"5"}}));
  ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT COUNT(*) FROM T"), (Table{{"4"}}));

  TheSqliteSource().failures["FETCH"] = 1;
  EXPECT_FALSE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  // The failed fetch did not use up a row: the repeated move reaches ID 2, the row after the
  // deleted one.
  ASSERT_TRUE(cursor->Move(Position::Next, 1)) << cursor->Status().GetMessage();
  EXPECT_EQ(Id(*cursor), 2);
}

// Moving to the last row reads the result to its end. When that reading breaks off, the last row
// known so far is not the last row of the result, so the cursor must show no row instead of that
// one.
TEST_F(ValueSet, AFailureReadingToTheEndIsNotTheLastRowReadAgainByItsKey) {
  for (const std::uint16_t cache : {0, 4}) {
    CursorRef cursor = Open("SELECT ID, NAME FROM T", cache);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 2));
    TheSqliteSource().failures["FETCH"] = 1;
    EXPECT_FALSE(cursor->Move(Position::Last, 0)) << "cache " << cache;
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << "cache " << cache;
    EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow) << "cache " << cache;
    // The retry reads on from where the failure happened and finds the true last row, with its
    // position and values.
    ASSERT_TRUE(cursor->Move(Position::Last, 0)) << cursor->Status().GetMessage();
    EXPECT_EQ(Id(*cursor), 5) << "cache " << cache;
    EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "five") << "cache " << cache;
    EXPECT_EQ(cursor->GetCurrentPos(), 5) << "cache " << cache;
  }
}

// The database has the new value once the UPDATE has run. If UpdateRow reported the failed re-read
// as its own failure, the caller would take a finished write for a lost one.
TEST_F(ValueSet, AWriteThatWorkedSucceedsWhenTheRowCannotBeReadAgain) {
  CursorRef cursor = Open("SELECT ID, NAME FROM T");
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("written"));
  // The write leaves the re-read statement to be prepared again, and that fails once.
  TheSqliteSource().failures["PREPARE SELECT"] = 2;
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT NAME FROM T WHERE ID = 1"), (Table{{"written"}}));
  ASSERT_TRUE(cursor->Move(Position::Next, 1)) << "a new row needs no re-read";
  EXPECT_FALSE(cursor->Move(Position::First, 0)) << "the re-read cannot be prepared";
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  // The failed preparation is not remembered, so the same move works the next time.
  ASSERT_TRUE(cursor->Move(Position::First, 0)) << cursor->Status().GetMessage();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "written");
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 2);
}

// The next key is the greatest ID plus one, 5 + 1 = 6. It is filled in without the modified mark
// that SetValue leaves, so it can be told from a key the caller entered.
TEST_F(ValueSet, PreparesAnAppendedRowWithTheNextKey) {
  CursorRef cursor = Open("SELECT ID, NAME FROM T");
  ASSERT_TRUE(cursor->AppendRow());
  cursor->PrepareAppendRow(cursor->GetCurrentRow());
  EXPECT_EQ(Id(*cursor), 6);
  EXPECT_FALSE((*cursor->GetCurrentRow())[1]->isModified());
}

// The carry runs through the whole text and not through a number of fixed size. Leading zeros keep
// the width, as in 00FF to 0100, while a text of F digits alone grows by one, as in FF to 100.
// 7FFFFFFF gives 80000000 with no sign involved, and lower case digits are read as well.
TEST(NextStamp, IncrementsTheWholeHexadecimalText) {
  struct Case {
    const char* text;
    const char* next;
  };
  for (const Case& c : {Case{"000000000000000001", "000000000000000002"},
                        {"00000000000000FF", "0000000000000100"},
                        {"FF", "100"},
                        {"7FFFFFFF", "80000000"},
                        {"FFFFFFFFFF", "10000000000"},
                        {"00000000000000ff", "0000000000000100"},
                        {"12AF", "12B0"}})
    EXPECT_EQ(NextStamp(c.text), c.next) << c.text;
}

// The caller sets only the name, and the set supplies the stamp. In the empty table the first row
// gets a stamp ending in 2 and the next one ending in 3.
TEST_F(ValueSet, StampsAreMadeByTheSetAndNeverRepeat) {
  check.Exec("CREATE TABLE S (NAME TEXT PRIMARY KEY, ST TEXT STAMP);");
  CursorRef cursor = Open("SELECT NAME, ST FROM S");
  ASSERT_TRUE(Keys(cursor)->isKeyable());
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(cursor->AppendRow());
    SetValue(cursor->GetCurrentRow(), 1, Text(name));
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  }
  EXPECT_EQ(check.Rows("SELECT NAME, ST FROM S ORDER BY NAME"),
            (Table{{"a", "000000000000000002"}, {"b", "000000000000000003"}}));
  // The other connection stores a much higher stamp. The next insert continues from it, which
  // shows that the set looks at the table and does not merely count its own inserts.
  check.Exec("INSERT INTO S VALUES ('c', 'FFFFFFFFFF')");
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Text("d"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(check.Rows("SELECT ST FROM S WHERE NAME = 'd'"), (Table{{"10000000000"}}));
}

// No column was set, so there is nothing to put into an INSERT. The append has to fail instead of
// storing a row of nulls.
TEST_F(ValueSet, InsertingNothingIsAnError) {
  check.Exec("CREATE TABLE E (K TEXT PRIMARY KEY, V TEXT);");
  CursorRef cursor = Open("SELECT K, V FROM E");
  ASSERT_TRUE(cursor->AppendRow());
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(check.Rows("SELECT COUNT(*) FROM E"), (Table{{"0"}}));
}

}  // namespace
}  // namespace kyr::test
