// dBase tables through SQL: a query gives the same rows with an index as without, and
// statements, prepared statements and cursor edits leave the rows that SQLite holds.
#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "dbase_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/file/dbase/connection.h"

namespace kyr::test {
namespace {

// Runs SQL through cursors on dBase tables and compares the resulting rows, as lines of text, with
// a second source of the same answer: a twin table or column without an index, a vector built
// beside the inserts, an in-memory SQLite table, or a snapshot taken beforehand. Values go in as
// Cells, directly or turned into literals and parameters by Literal and Any, and come back through
// Text, joined by Query as "a|b|c". Query and Run each work on a cursor of their own, owned by a
// Held, and read its status before the Held lets go of it. Random data comes from fixed seeds, so
// a failing step fails again on the next run.
class Held {
 public:
  // Takes a reference of its own that the destructor gives back, so the cursor stays usable until
  // the end of the scope. A null pointer is accepted here and in the destructor, but operator->
  // passes it on unchecked.
  explicit Held(KyrCursor* cursor) : cursor_(cursor) {
    if (cursor_) cursor_->AddRef();
  }
  // A copy would release the one reference twice. Cursor can still return a Held by value, because
  // the temporary in its return statement is built directly in the caller's variable.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (cursor_) cursor_->ReleaseRef();
  }
  KyrCursor* operator->() const { return cursor_; }

 private:
  KyrCursor* cursor_;
};

// Gives one spelling for each value, so that rows can be compared and sorted as strings. NULL
// becomes the word NULL, which a text column holding that word would also give; the test data
// avoids such a text.
std::string Text(const XaqAny& value) {
  switch (value.getTypeClass()) {
    case TypeClass::Void:
      return "NULL";
    case TypeClass::Double: {
      char text[64];
      // Fifteen significant digits hide the binary rounding of decimal fractions: 0.1 prints as
      // 0.1, where seventeen digits would give 0.10000000000000001. The SQLite side prints with
      // the same format, so the lines match.
      std::snprintf(text, sizeof text, "%.15g", value.getDouble());
      return text;
    }
    case TypeClass::Int32:
      return std::to_string(value.getINT32());
    case TypeClass::String:
      return OUStringToString(value.getString(), TextEncoding::System);
    default:
      return "?";
  }
}

// A cell that is neither a number nor a text leaves the value void, which is how a NULL reaches a
// parameter or a column.
XaqAny Any(const Cell& c) {
  XaqAny any;
  if (c.kind == Cell::Number) any.setDouble(c.number);
  if (c.kind == Cell::Text) any.setString(StringToOUString(c.text, TextEncoding::System));
  return any;
}

// Writes a cell as it stands in a statement. The text is put between quotes without doubling
// quotes inside it, so callers must pass texts that have none.
std::string Literal(const Cell& c) {
  if (c.kind == Cell::Null) return "NULL";
  if (c.kind == Cell::Text) return "'" + c.text + "'";
  char text[64];
  // Seventeen significant digits are enough to read back exactly the same double, so both
  // databases are given the same number.
  std::snprintf(text, sizeof text, "%.17g", c.number);
  return text;
}

class DbaseSql : public DbaseTest {
 protected:
  Held Cursor(KyrConnection& connection) { return Held(connection.CreateCursor(1, 0)); }

  // Returns one line for each row, in the order the cursor delivers them; callers for whom the
  // order is open sort the lines themselves.
  std::vector<std::string> Query(KyrConnection& connection, const std::string& sql) {
    Held cursor = Cursor(connection);
    std::vector<std::string> rows;
    // An empty result may be reported as NoData with a false return, and that counts as success
    // here. The check is an EXPECT because a fatal assertion cannot stand in a function that
    // returns a value.
    EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep) ||
                cursor->Status().GetCode() == KyrStatusCode::NoData)
        << sql << ": " << cursor->Status().GetMessage();
    // With a result that was not opened there is no current row to read, so the loop must not be
    // entered.
    if (!cursor->IsOpenBitSet()) return rows;
    for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1)) {
      std::string line;
      const ODbRow& row = *cursor->GetCurrentRow();
      // The selected columns start at 1; value 0 is not one of them and is left out of the line.
      for (std::size_t i = 1; i < row.size(); ++i)
        line += (i > 1 ? "|" : "") + Text(row.getValue(i));
      rows.push_back(line);
    }
    return rows;
  }

  // For statements whose rows are not wanted. Unlike Query it takes no NoData in place of success:
  // a false return from Open fails the test whatever the status says.
  void Run(KyrConnection& connection, const std::string& sql) {
    Held cursor = Cursor(connection);
    EXPECT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << sql << ": " << cursor->Status().GetMessage();
  }
};

TEST_F(DbaseSql, AQueryGivesTheSameRowsWithAnIndexAsWithout) {
  std::mt19937 random(11);
  const char* names[] = {"abc", "ABC", "Abd", "b", "same", "Zed", "zed", "a_b"};
  std::vector<std::vector<Cell>> rows;
  for (int i = 0; i < 300; ++i) {
    // About one name in eight is NULL. The list mixes upper and lower case and holds an
    // underscore, so that comparison, order and LIKE meet values that differ by case alone.
    Cell name = random() % 8 == 0 ? Cell{} : Cell::Str(names[random() % 8]);
    // Seventy rows in sequence, i from 50 to 119, share one key, which gives the index on NAME a
    // long run of duplicates.
    if (i >= 50 && i < 120) name = Cell::Str("same");
    // Numbers run from -3 to 3. The cast to int comes before the subtraction, since 0 - 3 in the
    // generator's unsigned type would wrap to a huge value instead of giving -3.
    Cell n = random() % 6 == 0 ? Cell{}
                               : Cell::Num(static_cast<double>(static_cast<int>(random() % 7) - 3));
    rows.push_back({name, n, Cell::Num(i)});
  }
  for (const char* name : {"plain", "keyed"}) {
    KyrDBFTable* table = Create(name, {{"NAME", KyrDatabaseType::VarChar, 6},
                                       {"N", KyrDatabaseType::Decimal, 5, 1},
                                       {"ID", KyrDatabaseType::Decimal, 5, 0}});
    ASSERT_NE(table, nullptr);
    for (const auto& row : rows) ASSERT_TRUE(Insert(*table, row));
    // Deletes the same sixteen records in both tables: 7, 26, 45 and so on up to 292. This happens
    // before the indexes exist, so they are built over a table that already holds deleted records.
    for (std::uint32_t r = 7; r <= 300; r += 19) ASSERT_TRUE(Delete(*table, r));
  }
  KyrDBFTable* keyed = Open("keyed");
  ASSERT_NE(CreateIndex(*keyed, "kname", "NAME"), nullptr);
  ASSERT_NE(CreateIndex(*keyed, "kn", "N"), nullptr);
  // The last argument makes the index unique, which the ID column allows; NAME and N hold repeated
  // values.
  ASSERT_NE(CreateIndex(*keyed, "kid", "ID", true), nullptr);
  const std::vector<std::string> conditions = {"NAME = 'abc'",
                                               "NAME <> 'ABC'",
                                               "NAME < 'b'",
                                               "NAME <= 'same'",
                                               "NAME > 'abd'",
                                               "NAME >= 'Zed'",
                                               "NAME LIKE 'a%'",
                                               "NAME NOT LIKE '%e%'",
                                               "NAME IS NULL",
                                               "NAME IS NOT NULL",
                                               "N = 0",
                                               "N <> 0",
                                               "N < 0",
                                               "N <= -1",
                                               "N > 1",
                                               "N >= 0",
                                               "N IS NULL",
                                               "N IS NOT NULL",
                                               "ID >= 150",
                                               "ID = 42",
                                               "N = 0 AND NAME = 'same'",
                                               "N < 0 OR NAME = 'b'"};
  for (const std::string& where : conditions) {
    std::vector<std::string> plain = Query(*Connection(), "SELECT * FROM plain WHERE " + where);
    std::vector<std::string> indexed = Query(*Connection(), "SELECT * FROM keyed WHERE " + where);
    // Without ORDER BY an index may deliver the rows in key order and a scan in record order, so
    // only the sets of rows are compared here.
    std::sort(plain.begin(), plain.end());
    std::sort(indexed.begin(), indexed.end());
    EXPECT_EQ(indexed, plain) << where;
  }
  // Both tables hold the same rows in the same records, so even rows of equal keys must come
  // in the same order, whichever way the index is walked.
  for (const char* by : {"NAME", "N", "N DESC", "NAME DESC", "ID", "ID DESC"})
    EXPECT_EQ(Query(*Connection(), std::string("SELECT * FROM keyed ORDER BY ") + by),
              Query(*Connection(), std::string("SELECT * FROM plain ORDER BY ") + by))
        << by;
}

TEST_F(DbaseSql, EachReadRowHoldsItsOwnValues) {
  // Texts of several lengths, so that a value refilled in place must grow, shrink and vanish.
  std::vector<std::string> expected;
  KyrDBFTable* table =
      Create("t", {{"NAME", KyrDatabaseType::VarChar, 40}, {"ID", KyrDatabaseType::Decimal, 5, 0}});
  ASSERT_NE(table, nullptr);
  for (int i = 1; i <= 120; ++i) {
    // Every seventh name is empty, and so is one whose number is a multiple of 40, because its
    // length i % 40 is 0. Row 3 gets "ddd", row 39 gets 39 times "n", the longest, which still
    // fits the column of 40.
    const std::string name =
        i % 7 == 0 ? "" : std::string(static_cast<std::size_t>(i % 40), 'a' + i % 26);
    ASSERT_TRUE(Insert(*table, {name.empty() ? Cell{} : Cell::Str(name), Cell::Num(i)}));
    // An empty name was inserted as NULL, so that is what the line must show: row 3 gives
    // "ddd|3|ddd" and row 7 gives "NULL|7|NULL".
    const std::string text = name.empty() ? "NULL" : name;
    expected.push_back(text + "|" + std::to_string(i) + "|" + text);
  }
  // A column selected twice reads the same in both places.
  EXPECT_EQ(Query(*Connection(), "SELECT NAME, ID, NAME FROM t"), expected);

  // A value the caller copied keeps its text while the cursor reads on.
  Held forward(Connection()->CreateCursor(
      1, CursorOptions{CursorOption::ForwardOnly, CursorOption::ReadOnly}.ToBits()));
  ASSERT_TRUE(
      forward->Open("SELECT NAME, ID, NAME FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
  // The copies are checked after the cursor has reached the end, when its own row has been
  // refilled many times.
  std::vector<XaqAny> kept;
  for (; !forward->IsEOF(); forward->Move(KyrCursorPosition::Next, 1))
    kept.push_back(forward->GetCurrentRow()->getValue(1));
  // Must stop the test on a mismatch, since the loop below uses the index of one vector for the
  // other.
  ASSERT_EQ(kept.size(), expected.size());
  // The names hold letters alone, so the part of the expected line before the first bar is the
  // name.
  for (std::size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(Text(kept[i]), expected[i].substr(0, expected[i].find('|'))) << i;

  // A scrollable cursor, with a row cache and without, counts its rows while it stands on
  // one: what it shows of that row, and of every other, stays right.
  for (const std::uint16_t cache : {0, 5}) {
    Held cursor(Connection()->CreateCursor(1, 0));
    // Set before Open, so that the count is left to the explicit request made below while the
    // cursor stands on row 3.
    cursor->SetBackgroundCounting(false);
    // A cache of 0 means that the cursor keeps whatever size it starts with.
    if (cache) cursor->SetCacheSize(cache);
    ASSERT_TRUE(
        cursor->Open("SELECT NAME, ID, NAME FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
    // Makes sure that the cursor really works with a key set; otherwise the moves below would test
    // another kind of cursor.
    ASSERT_NE(cursor->GetKeySet(), nullptr);
    // Fetches the current row anew at each call, so it shows where the cursor stands now and not
    // where it stood when the lambda was made.
    auto line = [&] {
      std::string text;
      const ODbRow& row = *cursor->GetCurrentRow();
      for (std::size_t i = 1; i < row.size(); ++i)
        text += (i > 1 ? "|" : "") + Text(row.getValue(i));
      return text;
    };
    // Position 3 is counted from 1 and belongs to expected[2]. Reading it after the count shows
    // whether counting has disturbed the row the cursor stands on.
    ASSERT_TRUE(cursor->Move(KyrCursorPosition::Absolute, 3));
    cursor->DetermineRowCount();
    EXPECT_EQ(cursor->GetRowCount(), 120) << cache;
    EXPECT_EQ(line(), expected[2]) << cache;
    // Visits the last row, the first, then 64 and 63 backwards, then 2. The names go from NULL to
    // "b", to 24 letters, to NULL and to "cc", so each move makes the value appear, grow or
    // vanish.
    for (const std::int32_t at : {120, 1, 64, 63, 2}) {
      ASSERT_TRUE(cursor->Move(KyrCursorPosition::Absolute, at)) << at;
      EXPECT_EQ(line(), expected[static_cast<std::size_t>(at - 1)]) << cache << " at " << at;
    }
  }
}

// N and COPY carry the values of ID and NAME but have no index. Each statement in this test must
// change both members of a pair alike, or the comparisons lose their meaning.
TEST_F(DbaseSql, ASecondConnectionSeesChangesThroughTheIndexesToo) {
  KyrDBFTable* table = Create("t", {{"ID", KyrDatabaseType::Decimal, 6, 0},
                                    {"NAME", KyrDatabaseType::VarChar, 6},
                                    {"N", KyrDatabaseType::Decimal, 6, 0},
                                    {"COPY", KyrDatabaseType::VarChar, 6}});
  ASSERT_NE(table, nullptr);
  ASSERT_NE(CreateIndex(*table, "tid", "ID", true), nullptr);
  ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
  for (int i = 1; i <= 60; ++i) {
    const Cell name = Cell::Str(i % 2 ? "odd" : "even");
    ASSERT_TRUE(Insert(*table, {Cell::Num(i), name, Cell::Num(i), name}));
  }
  // Opened once and kept through all the changes, so whatever it holds of the table and its
  // indexes from earlier queries has to be brought up to date.
  KyrConnection* reader = Connect(";CHARSET=ANSI");
  // The same condition on the indexed columns and on the copy without an index.
  auto same = [&](const std::string& indexed, const std::string& plain) {
    std::vector<std::string> a = Query(*reader, "SELECT ID FROM t WHERE " + indexed);
    std::vector<std::string> b = Query(*reader, "SELECT ID FROM t WHERE " + plain);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << indexed;
    // Also compares the order, unsorted: ID and N are equal in each row, so ordering by either
    // must give the same list.
    EXPECT_EQ(Query(*reader, "SELECT ID FROM t ORDER BY ID"),
              Query(*reader, "SELECT ID FROM t ORDER BY N"));
  };
  // Asked before the first change, so that the reader has already worked with the table and both
  // indexes when the writer alters them.
  same("ID >= 55", "N >= 55");
  same("NAME = 'odd'", "COPY = 'odd'");
  // The new keys lie beyond both ends, 61 above the highest and 0 below the lowest. The delete and
  // the update that follow take away keys from within the range, and the update moves its row to
  // 300.
  Run(*Connection(), "INSERT INTO t (ID, NAME, N, COPY) VALUES (61, 'odd', 61, 'odd')");
  Run(*Connection(), "INSERT INTO t (ID, NAME, N, COPY) VALUES (0, 'even', 0, 'even')");
  Run(*Connection(), "DELETE FROM t WHERE ID = 57");
  Run(*Connection(), "UPDATE t SET ID = 300, N = 300, NAME = 'y', COPY = 'y' WHERE ID = 56");
  // Adds 139 rows with rising IDs and one shared name, so both indexes have to grow while the
  // reader stays connected.
  for (int i = 62; i <= 200; ++i)
    Run(*Connection(), "INSERT INTO t (ID, NAME, N, COPY) VALUES (" + std::to_string(i) +
                           ", 'x', " + std::to_string(i) + ", 'x')");
  same("ID >= 55", "N >= 55");
  same("ID = 0", "N = 0");
  same("ID = 300", "N = 300");
  same("ID < 3", "N < 3");
  same("NAME = 'odd'", "COPY = 'odd'");
  same("NAME = 'y'", "COPY = 'y'");
  same("NAME = 'x'", "COPY = 'x'");
  // IDs 62 to 200 make 139 rows. A fixed number is needed beside the comparisons, which would also
  // hold if both sides missed the same rows.
  EXPECT_EQ(Query(*reader, "SELECT ID FROM t WHERE NAME = 'x'").size(), 139u);
}

// No index is created on this table, so the order by NAME has to be made by sorting.
TEST_F(DbaseSql, ASortedCursorReadingOnSeesRowsChangedMeanwhile) {
  KyrDBFTable* table =
      Create("t", {{"ID", KyrDatabaseType::Decimal, 8, 0}, {"NAME", KyrDatabaseType::VarChar, 8}});
  ASSERT_NE(table, nullptr);
  constexpr int kRows = 3000;
  // Names whose order scatters the records over the file; the plain vector gives their order.
  std::vector<std::pair<std::string, int>> sorted;
  for (int id = 1; id <= kRows; ++id) {
    char name[16];
    // The modulus is a prime larger than the row count, so no two names are equal: ID 1 gives
    // n007919 and ID 13 gives n002944. Zero padding makes the text order the numeric order. Unique
    // names leave one possible order and let an UPDATE by name hit a single row.
    std::snprintf(name, sizeof name, "n%06d", id * 7919 % 100003);
    ASSERT_TRUE(Insert(*table, {Cell::Num(id), Cell::Str(name)}));
    sorted.emplace_back(name, id);
  }
  std::sort(sorted.begin(), sorted.end());
  // The writer's own cursors share its table object; the reader's object could only read.
  KyrConnection* reader = Connect(";CHARSET=ANSI");
  // The second pass goes on with the IDs as the first one left them: the vector keeps its raised
  // values, and the rows changed again end up 200000 above their first ID.
  for (KyrConnection* connection : {Connection(), reader}) {
    Held cursor(connection->CreateCursor(
        1, CursorOptions{CursorOption::ForwardOnly, CursorOption::ReadOnly}.ToBits()));
    ASSERT_TRUE(cursor->Open("SELECT ID, NAME FROM t ORDER BY NAME", false, KyrCursor::kKeep,
                             KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    for (int i = 0; i < kRows; ++i) {
      // Changes to the rows after the current one, in the middle of what the cursor may have
      // read ahead and at its end.
      if (i == 100 || i == kRows - 21)
        for (int j = i + 1; j <= i + 20; ++j) {
          // ID is not the sort key, so the change leaves the order as it was and only the expected
          // value moves.
          sorted[j].second += 100000;
          Run(*Connection(), "UPDATE t SET ID = " + std::to_string(sorted[j].second) +
                                 " WHERE NAME = '" + sorted[j].first + "'");
        }
      ASSERT_FALSE(cursor->IsEOF()) << i;
      const ODbRow& row = *cursor->GetCurrentRow();
      // The name is checked first, to show that the cursor is on the right row, before the ID
      // tells whether that row has its new value.
      ASSERT_EQ(Text(row.getValue(2)), sorted[i].first) << i;
      ASSERT_EQ(Text(row.getValue(1)), std::to_string(sorted[i].second)) << i;
      cursor->Move(KyrCursorPosition::Next, 1);
    }
    EXPECT_TRUE(cursor->IsEOF());
  }
}

TEST_F(DbaseSql, StatementsPreparedStatementsAndCursorEditsLeaveTheRowsOfSqlite) {
  KyrDBFTable* table = Create("t", {{"ID", KyrDatabaseType::Decimal, 6, 0},
                                    {"NAME", KyrDatabaseType::VarChar, 6},
                                    {"N", KyrDatabaseType::Decimal, 8, 2}});
  ASSERT_NE(table, nullptr);
  ASSERT_NE(CreateIndex(*table, "tid", "ID", true), nullptr);
  ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
  sqlite3* model = nullptr;
  sqlite3_open(":memory:", &model);
  // The assertion is allowed because the lambda returns nothing, but on failure it leaves just the
  // lambda; the test itself goes on.
  auto exec = [&](const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(model, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  };
  // Builds lines of the same form as Query, ordered by ID, which is unique, so the two lists can
  // be compared without sorting.
  auto modelRows = [&] {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(model, "SELECT id, name, n FROM t ORDER BY id", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < 3; ++i) {
        if (i) line += "|";
        if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
          line += "NULL";
        } else if (sqlite3_column_type(statement, i) == SQLITE_TEXT) {
          line += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        } else {
          // Integers and reals both pass through a double here, so an ID of 5 prints as 5 and 2.50
          // as 2.5, just as Text writes them.
          char text[64];
          std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(statement, i));
          line += text;
        }
      }
      rows.push_back(line);
    }
    // The statement has to be finalized after each use, since SQLite refuses to close a connection
    // that still has one.
    sqlite3_finalize(statement);
    return rows;
  };
  exec("CREATE TABLE t (id INTEGER, name TEXT, n REAL)");
  std::mt19937 random(77);
  const char* names[] = {"ann", "Bob", "cy", "DEE"};
  auto name = [&] { return random() % 5 == 0 ? Cell{} : Cell::Str(names[random() % 4]); };
  auto number = [&] {
    // Gives hundredths from -10.00 to 10.00, which the column's two decimals can hold. The
    // subtraction wraps in the unsigned type and the cast to int turns the result negative again:
    // a remainder of 315 gives -6.85.
    return random() % 5 == 0 ? Cell{} : Cell::Num(static_cast<int>(random() % 2001 - 1000) / 100.0);
  };
  // The IDs that are in the table now; updates and deletes draw from it, so they meet a row that
  // exists.
  std::vector<int> ids;
  int next = 1;
  KyrConnection* connection = Connection();
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    const unsigned mode = random() % 3;  // statement, prepared statement, cursor
    // With no rows left there is nothing to update or delete, so the step becomes an insert. The
    // first step is therefore an insert into an empty table.
    const unsigned change = ids.empty() ? 0 : random() % 3;  // insert, update, delete
    // New IDs are counted up and not used again after a delete, which keeps them within the unique
    // index.
    const int id = change == 0 ? next++ : ids[random() % ids.size()];
    const std::string key = std::to_string(id);
    Cell nameValue = name();
    Cell numberValue = number();
    // The model is changed first, by plain SQL whatever the mode; the same change then goes to the
    // dBase table in one of the three ways.
    if (change == 0) {
      ids.push_back(id);
      exec("INSERT INTO t VALUES (" + key + ", " + Literal(nameValue) + ", " +
           Literal(numberValue) + ")");
    } else if (change == 1) {
      exec("UPDATE t SET name = " + Literal(nameValue) + ", n = " + Literal(numberValue) +
           " WHERE id = " + key);
    } else {
      ids.erase(std::find(ids.begin(), ids.end(), id));
      exec("DELETE FROM t WHERE id = " + key);
    }
    if (mode == 0) {
      if (change == 0)
        Run(*connection, "INSERT INTO t (ID, NAME, N) VALUES (" + key + ", " + Literal(nameValue) +
                             ", " + Literal(numberValue) + ")");
      else if (change == 1)
        Run(*connection, "UPDATE t SET NAME = " + Literal(nameValue) +
                             ", N = " + Literal(numberValue) + " WHERE ID = " + key);
      else
        Run(*connection, "DELETE FROM t WHERE ID = " + key);
    } else if (mode == 1) {
      Held cursor = Cursor(*connection);
      const std::string sql = change == 0   ? "INSERT INTO t (ID, NAME, N) VALUES (?, ?, ?)"
                              : change == 1 ? "UPDATE t SET NAME = ?, N = ? WHERE ID = ?"
                                            : "DELETE FROM t WHERE ID = ?";
      ASSERT_TRUE(cursor->Prepare(sql, false)) << cursor->Status().GetMessage();
      // The order must follow the question marks of the statement, so the ID comes first for an
      // insert and last for an update.
      std::vector<Cell> parameters;
      if (change == 0) parameters = {Cell::Num(id), nameValue, numberValue};
      if (change == 1) parameters = {nameValue, numberValue, Cell::Num(id)};
      if (change == 2) parameters = {Cell::Num(id)};
      // Parameters are counted from 1, like the columns of a row, hence the shift by one. They are
      // assigned after Prepare, which sets up the parameter row, and before the Open that runs the
      // statement.
      for (std::size_t i = 0; i < parameters.size(); ++i)
        AssignValue(*(*cursor->GetParameterRow())[i + 1], Any(parameters[i]));
      ASSERT_TRUE(cursor->Open()) << sql << ": " << cursor->Status().GetMessage();
    } else {
      Held cursor = Cursor(*connection);
      // An edit or a delete works on the current row, so the query narrows the result to the one
      // row with that ID. An insert needs no such row and opens the whole table, which may be
      // empty; NoData is accepted for that.
      const std::string where = change == 0 ? "" : " WHERE ID = " + key;
      ASSERT_TRUE(cursor->Open("SELECT ID, NAME, N FROM t" + where, false, KyrCursor::kKeep,
                               KyrCursor::kKeep) ||
                  cursor->Status().GetCode() == KyrStatusCode::NoData)
          << cursor->Status().GetMessage();
      if (change == 0) {
        ASSERT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
        // The ID is set for an appended row alone; an edited row keeps the one it was found by.
        XaqAny any = Any(Cell::Num(id));
        (*cursor->GetCurrentRow())[1]->set(any.get(), any.getReflection());
      } else if (change == 1) {
        ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
      }
      // A delete takes effect on the current row at once, while an append or an edit is written by
      // UpdateRow after the values are set.
      if (change == 2) {
        ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
      } else {
        XaqAny a = Any(nameValue);
        XaqAny b = Any(numberValue);
        (*cursor->GetCurrentRow())[2]->set(a.get(), a.getReflection());
        (*cursor->GetCurrentRow())[3]->set(b.get(), b.getReflection());
        ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
      }
    }
    // Comes at steps 99, 199, 299 and 399, each of which is also a comparison step below. The new
    // connection is thus the one that must find the rows after packing.
    if (step % 100 == 99) {
      // Packing by the connection's command, then a connection of its own.
      ASSERT_TRUE(connection->DoCmd(KyrDBFConnection::kCompressCommand, {}))
          << connection->Status().GetMessage();
      connection->Close();
      connection = Connect(";CHARSET=ANSI");
    }
    if (step % 25 == 24) {
      ASSERT_EQ(Query(*connection, "SELECT ID, NAME, N FROM t ORDER BY ID"), modelRows());
      // The index answers a case-blind equality as the operator does.
      sqlite3_stmt* statement = nullptr;
      // The stored spelling is ann, while the dBase query asks for ANN. It finds rows only if
      // equality ignores case, which the model has to be told with NOCASE.
      sqlite3_prepare_v2(model, "SELECT COUNT(*) FROM t WHERE name = 'ann' COLLATE NOCASE", -1,
                         &statement, nullptr);
      sqlite3_step(statement);
      const auto count = static_cast<std::size_t>(sqlite3_column_int(statement, 0));
      sqlite3_finalize(statement);
      EXPECT_EQ(Query(*connection, "SELECT ID FROM t WHERE NAME = 'ANN'").size(), count);
    }
  }
  sqlite3_close(model);
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(DbaseSql, ConditionsOnLiteralsGiveTheRowsOfTheFullEvaluation) {
  // Rows are refused from their bytes before they are decoded; "ID = ID" keeps a condition from
  // that way, so the interpreter alone judges it. The texts probe case, trailing blanks,
  // prefixes, bytes beyond ASCII and NULL; the numbers signs, decimals and NULL.
  const char* texts[] = {"city-3", "CITY-3", "City-3 ", "city-", "city-30", "city-4", "ab",
                         "a_b",    "b",      "Zed",     "zed",   "çity-3",  "über",   "Ü"};
  const double numbers[] = {-1, 0, 99.99, 100, 100.01, -0.5, 12345.5};
  const std::uint32_t days[] = {20010101, 19991231, 20240229, 18991230};
  std::vector<std::vector<Cell>> rows;
  // The cycles for NULL have different lengths, 15, 8 and 5, so NULLs fall on different rows in
  // each column. Row 15 pairs "CITY-3" with a NULL number, so a condition on both columns meets a
  // text that matches beside a number that is missing.
  for (int i = 0; i < 120; ++i) {
    const Cell text = i % 15 == 14 ? Cell{} : Cell::Str(texts[i % 14]);
    const Cell number = i % 8 == 7 ? Cell{} : Cell::Num(numbers[i % 7]);
    const Cell day = i % 5 == 4 ? Cell{} : Cell::Day(days[i % 4]);
    rows.push_back({text, number, day, Cell::Num(i)});
  }
  for (const char* connect : {";CHARSET=ANSI", ""}) {
    KyrConnection* connection = Connect(connect);
    ASSERT_NE(connection, nullptr);
    // Each connection gets a table of its own name, tansi or tutf, so the second round does not
    // run into the first one's file.
    const std::string name = std::string("t") + (*connect ? "ansi" : "utf");
    KyrDBFTable* table = Create(name,
                                {{"T", KyrDatabaseType::VarChar, 8},
                                 {"N", KyrDatabaseType::Decimal, 9, 2},
                                 {"D", KyrDatabaseType::Date},
                                 {"ID", KyrDatabaseType::Decimal, 5, 0}},
                                connection);
    ASSERT_NE(table, nullptr);
    for (const auto& row : rows) ASSERT_TRUE(Insert(*table, row));
    // Record 3 is the row with ID 2 and the text "City-3 ". It would match T = 'city-3', so its
    // absence from the list checked at the end shows that deleted records are passed over.
    ASSERT_TRUE(Delete(*table, 3));
    for (const std::string where : {"T = 'city-3'",
                                    "T = 'CITY-3'",
                                    "T <> 'city-3'",
                                    "T < 'city-3'",
                                    "T <= 'city-'",
                                    "T > 'city-3'",
                                    "T >= 'CITY-30'",
                                    "T = 'çity-3'",
                                    "T > 'ü'",
                                    "T < 'Über'",
                                    "T = ''",
                                    "T > ''",
                                    "T = 'city-3 '",
                                    "N < 100",
                                    "N <= 100",
                                    "N = 99.99",
                                    "N <> 0",
                                    "N > -1",
                                    "N >= -0.5",
                                    "D < '2001-01-01'",
                                    "D = '2024-02-29'",
                                    "D >= '1899-12-30'",
                                    "T = 'city-3' AND N < 100",
                                    "N < 100 AND T = 'city-3'",
                                    "T <> 'city-3' AND N >= 0 AND ID < 90",
                                    "T = 'Zed' AND D > '2000-01-01'"}) {
      const std::string select = "SELECT ID FROM " + name + " WHERE ";
      const std::vector<std::string> quick = Query(*connection, select + where);
      // ID is filled in each row, so ID = ID is true and changes nothing in the result. The
      // parentheses keep the tested condition together as one operand of the AND.
      const std::vector<std::string> full =
          Query(*connection, select + "(" + where + ") AND ID = ID");
      // Compared without sorting: no index exists on this table, and both ways of judging must
      // also keep the rows in the same order.
      EXPECT_EQ(quick, full) << where << connect;
    }
    // The judge itself sees the edges: case and trailing blanks, not a prefix or a deleted row.
    EXPECT_EQ(Query(*connection, "SELECT ID FROM " + name + " WHERE T = 'city-3' AND ID < 20"),
              (std::vector<std::string>{"0", "1", "15", "16"}))
        << connect;
    connection->Close();
  }
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// A value that does not convert to the column's type fails the statement the same way whether
// an index answers the term or the rows do, and never ends the process.
TEST_F(DbaseSql, AValueThatDoesNotConvertFailsAlikeWithAnIndexAndWithout) {
  for (const char* name : {"plain", "keyed"}) {
    KyrDBFTable* table =
        Create(name, {{"NAME", KyrDatabaseType::VarChar, 6}, {"N", KyrDatabaseType::Decimal, 5}});
    ASSERT_NE(table, nullptr);
    for (const char* text : {"abc", "12", "zed"}) ASSERT_TRUE(Insert(*table, {Cell::Str(text)}));
  }
  // The rows are inserted before the indexes are made, so the indexes are built from existing
  // data.
  ASSERT_NE(CreateIndex(*Open("keyed"), "kname", "NAME"), nullptr);
  ASSERT_NE(CreateIndex(*Open("keyed"), "kn", "N"), nullptr);
  struct Outcome {
    bool opened;
    KyrStatusCode code;
    std::string sqlstate;
    std::size_t rows;
  };
  // Gathers what a caller can observe, so that a failure in Open and one while reading on are
  // recorded in the same form.
  auto run = [&](const std::string& sql) {
    Held cursor = Cursor(*Connection());
    Outcome outcome{cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep), {}, {}, 0};
    // Stops at the first status that is not a success as well as at the end; a cursor that fails
    // in mid-read need not report the end, and the loop would not finish.
    for (; outcome.opened && !cursor->IsEOF() && cursor->Status().IsSuccess();
         cursor->Move(KyrCursorPosition::Next, 1))
      ++outcome.rows;
    // Read after the loop and not straight after Open, so that an error raised by a later move is
    // the one that is kept.
    outcome.code = cursor->Status().GetCode();
    outcome.sqlstate = cursor->Status().GetSQLState();
    return outcome;
  };
  for (const char* where : {"NAME = TRUE", "NAME > FALSE", "NAME <> TRUE AND N IS NULL"}) {
    const Outcome plain = run(std::string("SELECT * FROM plain WHERE ") + where);
    const Outcome keyed = run(std::string("SELECT * FROM keyed WHERE ") + where);
    EXPECT_EQ(keyed.opened, plain.opened) << where;
    EXPECT_EQ(keyed.code, plain.code) << where;
    EXPECT_EQ(keyed.sqlstate, plain.sqlstate) << where;
    EXPECT_EQ(keyed.rows, plain.rows) << where;
    // Equal outcomes alone would also hold if both queries succeeded; this demands that they fail.
    EXPECT_EQ(plain.code, KyrStatusCode::Error) << where;
  }
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// The value forms that the SQL page gives for VALUES and SET, taken and refused as it says.
TEST_F(DbaseSql, AssignedValuesTakeTheFormsTheSqlPageNames) {
  ASSERT_NE(Create("t", {{"ID", KyrDatabaseType::Decimal, 6},
                         {"D", KyrDatabaseType::Date},
                         {"L", KyrDatabaseType::Bit},
                         {"M", KyrDatabaseType::LongVarChar}}),
            nullptr);
  struct Case {
    const char* sql;
    const char* refusal;  // SQLSTATE, null when the statement is taken
  };
  // The order matters, since the cases share one table: the update in the fourth case needs the
  // row with ID -1 from the first. Naming the type in the first element lets the compiler deduce
  // the type of the whole list.
  for (const Case& c : {Case{"INSERT INTO t (ID, D) VALUES (-1, '2024-05-01')", nullptr},
                        {"INSERT INTO t (ID, L) VALUES (+2, TRUE)", nullptr},
                        {"INSERT INTO t (ID, M) VALUES (3, NULL)", nullptr},
                        {"UPDATE t SET D = '2024-06-01', L = FALSE WHERE ID = -1", nullptr},
                        {"INSERT INTO t (ID, D) VALUES (4, {d '2024-05-01'})", "S1000"},
                        {"UPDATE t SET D = {d '2024-06-01'}", "S1000"},
                        {"UPDATE t SET ID = ID", "S1000"},
                        {"INSERT INTO t (ID, M) VALUES (5, 'memo')", "S1C00"}}) {
    Held cursor = Cursor(*Connection());
    const bool taken = cursor->Open(c.sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
    EXPECT_EQ(taken, c.refusal == nullptr) << c.sql << ": " << cursor->Status().GetMessage();
    // SQLSTATE is compared for refused statements only; for the others the expected pointer is
    // null and cannot be compared as a string.
    if (c.refusal) {
      EXPECT_EQ(cursor->Status().GetSQLState(), c.refusal) << c.sql;
    }
  }
  // Here the {d '...'} form stands in a condition, where it is taken. Only row -1 was given this
  // date, with L set to FALSE, which reads as 0. Had the refused update of all rows taken effect,
  // rows 2 and 3 would appear as well.
  EXPECT_EQ(Query(*Connection(), "SELECT ID, L FROM t WHERE D = {d '2024-06-01'}"),
            (std::vector<std::string>{"-1|0"}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// A cancel that comes at any call of the progress hook either takes every row of the statement
// back or comes too late for it: then the statement says that it changed them all.
TEST_F(DbaseSql, ACancelTakesEveryRowBackOrComesTooLate) {
  KyrDBFTable* table =
      Create("t", {{"ID", KyrDatabaseType::Decimal, 6, 0}, {"NAME", KyrDatabaseType::VarChar, 6}});
  ASSERT_NE(table, nullptr);
  ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
  for (int i = 1; i <= 2500; ++i) ASSERT_TRUE(Insert(*table, {Cell::Num(i), Cell::Str("old")}));
  KyrConnection& connection = *Connection();
  // Cancels the statement once, at the call numbered cancelAt, and lets the others pass.
  struct Canceller {
    KyrCursor* cursor = nullptr;
    int calls = 0;
    int cancelAt = 0;
    static long Progress(void* self, void* caller) {
      auto* canceller = static_cast<Canceller*>(self);
      // The hook belongs to the environment and may be called for other cursors. The caller is
      // tested first, so that the counter moves only for the statement under test.
      if (caller == canceller->cursor && ++canceller->calls == canceller->cancelAt)
        canceller->cursor->Cancel();
      return 0;
    }
  };
  for (const char* sql : {"UPDATE t SET NAME = 'new'", "DELETE FROM t WHERE ID > 0"}) {
    // Taken anew for each statement, because the UPDATE ends by changing all rows and the DELETE
    // starts from that state.
    const std::string bytes = ReadFile(dir / "t.dbf");
    const std::vector<std::string> rows = Query(connection, "SELECT * FROM t WHERE NAME >= 'a'");
    // Runs the statement again with the cancel one call later each time, until a run completes.
    // Each cancelled run must restore the table, so the next one starts from the same rows.
    for (int k = 1;; ++k) {
      SCOPED_TRACE(testing::Message() << sql << ", cancelled at call " << k << " of the hook");
      Canceller canceller{nullptr, 0, k};
      Held cursor = Cursor(connection);
      canceller.cursor = cursor.operator->();
      // The hook is attached for this Open alone. It points to a canceller that lives for one
      // round of the loop, so it has to be taken off before that round ends.
      environment->progressHook = Link(&canceller, &Canceller::Progress);
      const bool done = cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
      environment->progressHook = Link();
      if (done) {
        EXPECT_EQ(cursor->Status().GetRowCount(), 2500);
        // The condition is on the indexed column: after the UPDATE it finds the new names, and
        // after the DELETE it finds nothing.
        EXPECT_NE(Query(connection, "SELECT * FROM t WHERE NAME >= 'a'"), rows);
        break;
      }
      EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
      EXPECT_EQ(cursor->Status().GetRowCount(), 0);
      // Compared as a plain truth value, so a failure does not print the contents of two whole
      // files.
      EXPECT_TRUE(ReadFile(dir / "t.dbf") == bytes);
      EXPECT_EQ(Query(connection, "SELECT * FROM t WHERE NAME >= 'a'"), rows);
      // Puts a limit on the search: the statement may be cancelled ten times, and the eleventh run
      // at the latest has to complete.
      ASSERT_LE(k, 10) << "the statement never ends";
    }
  }
}

// A statement over several rows that is refused on a later row, or cancelled part-way, changes
// no row: the table file is as before, byte for byte, and the index finds every row where it was.
TEST_F(DbaseSql, AStatementRefusedOnALaterRowChangesNoRow) {
  KyrDBFTable* table =
      Create("t", {{"ID", KyrDatabaseType::Decimal, 6, 0}, {"NAME", KyrDatabaseType::VarChar, 6}});
  ASSERT_NE(table, nullptr);
  ASSERT_NE(CreateIndex(*table, "tid", "ID", true), nullptr);
  ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
  for (int i = 1; i <= 1500; ++i)
    ASSERT_TRUE(Insert(*table, {Cell::Num(i), Cell::Str(i % 2 ? "odd" : "even")}));
  KyrConnection& connection = *Connection();
  // One snapshot serves all three cases, because each of them must leave the table as it found it.
  const std::string bytes = ReadFile(dir / "t.dbf");
  const std::vector<std::string> rows = Query(connection, "SELECT * FROM t ORDER BY ID");
  const std::vector<std::string> odd = Query(connection, "SELECT ID FROM t WHERE NAME = 'odd'");

  struct Canceller {
    KyrCursor* cursor = nullptr;
    static long Progress(void* self, void* caller) {
      auto* canceller = static_cast<Canceller*>(self);
      // Asks for the cancel at each call made for this cursor, so the first one already counts. A
      // null cursor disarms it for the case that is to fail by itself.
      if (canceller->cursor && caller == canceller->cursor) canceller->cursor->Cancel();
      return 0;
    }
  } canceller;
  struct Case {
    const char* sql;
    KyrStatusCode code;
    bool cancel;
  };
  for (const Case& c : {
           // The second row would take the first one's value of a unique index.
           Case{"UPDATE t SET ID = 5000, NAME = 'new'", KyrStatusCode::Error, false},
           Case{"UPDATE t SET NAME = 'new'", KyrStatusCode::Cancelled, true},
           Case{"DELETE FROM t WHERE ID > 0", KyrStatusCode::Cancelled, true},
       }) {
    SCOPED_TRACE(c.sql);
    Held cursor = Cursor(connection);
    // The hook is attached in each case, but it has a cursor to cancel only where the case asks
    // for it.
    canceller.cursor = c.cancel ? cursor.operator->() : nullptr;
    environment->progressHook = Link(&canceller, &Canceller::Progress);
    EXPECT_FALSE(cursor->Open(c.sql, false, KyrCursor::kKeep, KyrCursor::kKeep));
    // Taken off before the checks, so that the queries below run without it.
    environment->progressHook = Link();
    EXPECT_EQ(cursor->Status().GetCode(), c.code) << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->Status().GetRowCount(), 0);
    EXPECT_TRUE(ReadFile(dir / "t.dbf") == bytes);
    // The first query orders by the column of the unique index and the second selects by the
    // name's. Together they show a key left at a new value or missing from its old place in either
    // index.
    EXPECT_EQ(Query(connection, "SELECT * FROM t ORDER BY ID"), rows);
    EXPECT_EQ(Query(connection, "SELECT ID FROM t WHERE NAME = 'odd'"), odd);
  }
}

}  // namespace
}  // namespace kyr::test
