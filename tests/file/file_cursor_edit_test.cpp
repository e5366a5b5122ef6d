/*
 * Runs changing and reading statements through cursors over a table kept in memory, and judges
 * them by the vector that holds its rows. The fixture puts an empty t.mem into the folder, so that
 * the file driver lists a table t, while the rows, the index and the faults come from the
 * MemoryTables entry of the same name. Tests set switches there, such as indexed, failFrom or
 * readOnly, then run SQL and compare texts, row counts and states. Since that store is shared by
 * the whole program, the fixture empties it before and after each test.
 */
#include <gtest/gtest.h>

#include "file/memory_driver.h"
#include "file/text_fixture.h"
#include "kyr/engine/table.h"
#include "kyr/file/file_table.h"

namespace kyr::test {
namespace {

/// A writable memory table t (id, v) with the rows 1:a to 5:e, judged by its plain vector.
class FileCursorEdit : public TextTest {
 protected:
  // The driver must be registered before the first connection is opened, and the file must exist
  // for t to be found; the key t in the store has to match the name of the file.
  FileCursorEdit() {
    MemoryTables().clear();
    AddMemoryDriver(*environment);
    Write("t.mem", "");
    MemoryTable& table = MemoryTables()["t"];
    table.columns = {{"id", KyrDatabaseType::Double}, {"v", KyrDatabaseType::VarChar}};
    for (int i = 1; i <= 5; ++i)
      table.Add(i, std::string(1, static_cast<char>('a' + i - 1)).c_str());
  }
  ~FileCursorEdit() override {
    // The connection closes before the rows go, since its tables still refer to them.
    if (memory) memory->Close();
    MemoryTables().clear();
  }

  // Refers to the live entry, so a switch set through it takes effect on connections and cursors
  // that are already open.
  MemoryTable& Table() { return MemoryTables()["t"]; }

  // Opened on first use, which lets a test change the table's switches before any driver object
  // sees them.
  KyrConnection& Memory() {
    if (!memory) {
      memory = environment->OpenConnection("TYP=MEMFILE;DSN=" + folder.Path());
      if (!memory) ADD_FAILURE() << environment->Status().GetMessage();
    }
    return *memory;
  }

  HeldCursor MemoryCursor() {
    HeldCursor cursor(Memory().CreateCursor(1, 0));
    EXPECT_TRUE(cursor);
    return cursor;
  }

  /// Runs a statement; the status it leaves.
  KyrStatus Run(const std::string& sql) {
    HeldCursor cursor = MemoryCursor();
    cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
    // The result is a KyrStatus of its own, so it outlives the cursor, which ends here.
    return cursor->Status();
  }

  // Parameters count from 1, as the calls below use them, so the row must be longer than the
  // index. The value is assigned into the parameter the cursor already holds and takes effect at
  // the next Open.
  static void SetParameter(KyrCursor& cursor, std::size_t index, const XaqAny& value) {
    ASSERT_TRUE(cursor.GetParameterRow());
    ASSERT_LT(index, cursor.GetParameterRow()->size());
    AssignValue(*(*cursor.GetParameterRow())[index], value);
  }

  static XaqAny Number(double value) {
    XaqAny any;
    any.setDouble(value);
    return any;
  }

  // Shared by the cursors of a test. A test that needs a new connection closes this one and sets
  // it back to null, as the next call of Memory then opens another.
  KyrConnection* memory = nullptr;
};

// Rows found for the first value must not be kept for the second run. With id 2 and then 4, a
// stale list of candidates would delete nothing or the wrong row. The round without an index
// checks the same for a full scan.
TEST_F(FileCursorEdit, PreparedDeleteRunAgainDeletesOnlyTheNewValue) {
  for (const bool indexed : {true, false}) {
    Table().columns = {{"id", KyrDatabaseType::Double}, {"v", KyrDatabaseType::VarChar}};
    Table().records.clear();
    for (int i = 1; i <= 5; ++i) Table().Add(i, "x");
    Table().indexed = indexed;
    HeldCursor cursor = MemoryCursor();
    ASSERT_TRUE(cursor->Prepare("DELETE FROM t WHERE id = ?", false))
        << cursor->Status().GetMessage();
    SetParameter(*cursor, 1, Number(2));
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
    // The count belongs to one execution: both runs report 1, and the second does not add up to 2.
    EXPECT_EQ(cursor->Status().GetRowCount(), 1);
    SetParameter(*cursor, 1, Number(4));
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->Status().GetRowCount(), 1);
    EXPECT_EQ(Table().Texts(), (std::vector<std::string>{"1:x", "3:x", "5:x"})) << indexed;
    if (indexed) {
      EXPECT_EQ(Table().indexWalks, 2);  // asked at each execution
    }
    cursor->Close();
    // The next round changes the indexed switch, and a new connection makes sure that the table is
    // opened with it.
    memory->Close();
    memory = nullptr;
  }
}

TEST_F(FileCursorEdit, ChangingStatementsReportTheRowsTheyChanged) {
  struct Case {
    const char* sql;
    std::int32_t changed;
    std::vector<std::string> after;
  };
  // The third case matches the stored b with 'B', so the comparison ignores case, and its two
  // conditions hit one row each. In the case that inserts v alone, id is left null, which Texts
  // shows as 0. A condition that matches no row is a success with 0 changed rows, not an error.
  const Case cases[] = {
      {"UPDATE t SET v = 'z' WHERE id > 2", 3, {"1:a", "2:b", "3:z", "4:z", "5:z"}},
      {"UPDATE t SET v = NULL WHERE id = 9", 0, {"1:a", "2:b", "3:c", "4:d", "5:e"}},
      {"DELETE FROM t WHERE v = 'B' OR id >= 5", 2, {"1:a", "3:c", "4:d"}},
      {"DELETE FROM t", 5, {}},
      {"INSERT INTO t VALUES (6, 'f')", 1, {"1:a", "2:b", "3:c", "4:d", "5:e", "6:f"}},
      {"INSERT INTO t (v) VALUES ('g')", 1, {"1:a", "2:b", "3:c", "4:d", "5:e", "0:g"}},
      {"UPDATE t SET id = -5 WHERE v LIKE 'e'", 1, {"1:a", "2:b", "3:c", "4:d", "-5:e"}},
  };
  for (const Case& c : cases) {
    MemoryTable& table = Table();
    table.records.clear();
    for (int i = 1; i <= 5; ++i)
      table.Add(i, std::string(1, static_cast<char>('a' + i - 1)).c_str());
    HeldCursor cursor = MemoryCursor();
    EXPECT_TRUE(cursor->Open(c.sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << c.sql << ": " << cursor->Status().GetMessage();
    EXPECT_EQ(cursor->Status().GetRowCount(), c.changed) << c.sql;
    // The cursor of a changing statement itself has one row, whether 0 or 5 rows of the table
    // changed; the number of changed rows is in the status only.
    EXPECT_EQ(cursor->GetRowCount(), 1) << c.sql;
    EXPECT_EQ(table.Texts(), c.after) << c.sql;
    // Run by the connection, the statement leaves the same number in the connection's status.
    cursor->Close();
    // The first run has altered the rows, so they are set up again; otherwise DELETE FROM t would
    // find nothing and report 0 instead of 5.
    table.records.clear();
    for (int i = 1; i <= 5; ++i)
      table.Add(i, std::string(1, static_cast<char>('a' + i - 1)).c_str());
    EXPECT_TRUE(Memory().ExecuteSQL(c.sql)) << c.sql << ": " << Memory().Status().GetMessage();
    EXPECT_EQ(Memory().Status().GetRowCount(), c.changed) << c.sql;
    EXPECT_EQ(table.Texts(), c.after) << c.sql;
  }
}

// The index supplies candidates, and each has to be tested and counted once. A row that is counted
// while positioning and again while scanning, or a first candidate that is skipped, would show as
// a count off by one.
TEST_F(FileCursorEdit, CountVisitsEveryCandidateOfTheIndexOnce) {
  Table().indexed = true;
  // A second row with id 3, so that one key of the index leads to two rows.
  Table().Add(3, "again");
  for (const auto& [where, count] :
       std::vector<std::pair<std::string, std::string>>{{"id = 3", "2"},
                                                        {"id = 1", "1"},
                                                        {"id = 5", "1"},
                                                        {"id = 7", "0"},
                                                        {"id = 3 AND v = 'again'", "1"},
                                                        {"id = 3 OR id = 1", "3"},
                                                        {"id > 2", "4"}}) {
    HeldCursor cursor = MemoryCursor();
    ASSERT_TRUE(cursor->Open("SELECT COUNT(*) FROM t WHERE " + where, false, KyrCursor::kKeep,
                             KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    // The count arrives as the value of the single result row. For id = 3 OR id = 1 it is 3, two
    // rows with id 3 and one with id 1.
    EXPECT_EQ(TextsOf(*cursor->GetCurrentRow()), std::vector<std::string>{count}) << where;
    EXPECT_EQ(cursor->GetRowCount(), 1);
  }
}

// Both cursors work on the same table, which has one current row. An edit must therefore go back
// to the row of its own cursor first, or the text meant for row 2 would land in row 4.
TEST_F(FileCursorEdit, EditsChangeTheCursorsOwnRowWhateverAnotherCursorRead) {
  HeldCursor mine = MemoryCursor();
  ASSERT_TRUE(
      mine->Open("SELECT id, v FROM t ORDER BY id", false, KyrCursor::kKeep, KyrCursor::kKeep));
  ASSERT_TRUE(mine->Move(KyrCursorPosition::Absolute, 2));
  HeldCursor other = MemoryCursor();
  ASSERT_TRUE(other->Open("SELECT * FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
  ASSERT_TRUE(other->Move(KyrCursorPosition::Absolute, 4));  // the table stands on row 4
  ASSERT_TRUE(mine->EditRow()) << mine->Status().GetMessage();
  // The value is set in the row by position, where 1 is id and 2 is v, and UpdateRow then writes
  // it to the table.
  XaqAny text;
  text.setString(u"changed");
  (*mine->GetCurrentRow())[2]->set(text.get(), text.getReflection());
  ASSERT_TRUE(mine->UpdateRow()) << mine->Status().GetMessage();
  EXPECT_EQ(Table().Texts(), (std::vector<std::string>{"1:a", "2:changed", "3:c", "4:d", "5:e"}));
  // The same for deleting: the other cursor is on row 5, and row 3 must be the one that goes.
  ASSERT_TRUE(other->Move(KyrCursorPosition::Absolute, 5));
  ASSERT_TRUE(mine->Move(KyrCursorPosition::Absolute, 3));
  ASSERT_TRUE(mine->DeleteRow()) << mine->Status().GetMessage();
  EXPECT_EQ(Table().Texts(), (std::vector<std::string>{"1:a", "2:changed", "4:d", "5:e"}));
}

// Both result columns come from the same field v. After an edit one of them still holds the old
// text, and writing that one last would undo the change, whichever of the two was edited.
TEST_F(FileCursorEdit, AnEditOfAColumnShownTwiceIsWritten) {
  for (const std::size_t edited : {std::size_t{1}, std::size_t{2}}) {
    HeldCursor cursor = MemoryCursor();
    ASSERT_TRUE(cursor->Open("SELECT v, v, id FROM t WHERE id = 3", false, KyrCursor::kKeep,
                             KyrCursor::kKeep));
    ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
    XaqAny text;
    // Each round writes another text, so the second cannot pass on what the first one left in the
    // table.
    text.setString(edited == 1 ? u"first" : u"second");
    (*cursor->GetCurrentRow())[edited]->set(text.get(), text.getReflection());
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
    EXPECT_EQ(Table().Texts()[2], edited == 1 ? "3:first" : "3:second") << edited;
  }
}

// Covers positioned statements, unknown columns, a value list shorter than its column list, a
// calculation in the condition and table names that lead out of the folder. An unknown column has
// a different state in SET than in WHERE.
TEST_F(FileCursorEdit, RefusedStatementsLeaveTheRowsAlone) {
  struct Case {
    const char* sql;
    const char* state;
  };
  const std::vector<std::string> before = Table().Texts();
  for (const Case& c :
       {Case{"UPDATE t SET v = 'x' WHERE CURRENT OF c1", "S1000"},
        Case{"DELETE FROM t WHERE CURRENT OF c1", "S1000"},
        Case{"UPDATE t SET nothere = 1", "S0022"},
        Case{"INSERT INTO t (id, v) VALUES (1)", "S1000"},
        Case{"UPDATE t SET v = 'x' WHERE nothere = 1", "S1000"},
        Case{"DELETE FROM t WHERE id + 1 = 2", "S1000"}, Case{"DELETE FROM \"../t\"", "S0002"},
        Case{"DELETE FROM \"/etc/t\"", "S0002"}}) {
    const KyrStatus status = Run(c.sql);
    EXPECT_EQ(status.GetCode(), KyrStatusCode::Error) << c.sql;
    EXPECT_EQ(status.GetSQLState(), c.state) << c.sql << ": " << status.GetMessage();
    // The rows must be as before, so a statement has to be refused as a whole before its first
    // write.
    EXPECT_EQ(Table().Texts(), before) << c.sql;
  }
}

TEST_F(FileCursorEdit, ChangesOnATableOpenedReadOnlyAreRefused) {
  // Set before a connection exists, so that the table object is opened while the file cannot be
  // written.
  Table().readOnly = true;
  const std::vector<std::string> before = Table().Texts();
  for (const char* sql :
       {"DELETE FROM t", "UPDATE t SET v = 'x'", "INSERT INTO t VALUES (9, 'x')"}) {
    const KyrStatus status = Run(sql);
    EXPECT_EQ(status.GetCode(), KyrStatusCode::Error) << sql;
    EXPECT_EQ(status.GetSQLState(), "42001") << sql;
    EXPECT_EQ(status.GetNativeError(), 0);
  }
  EXPECT_EQ(Table().Texts(), before);
  // The rows still read.
  HeldCursor cursor = MemoryCursor();
  EXPECT_TRUE(cursor->Open("SELECT * FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
  // Once the file can be written, a statement writes it, though the listed table object was
  // opened read-only.
  ASSERT_TRUE(Memory().OpenTable("t"));
  EXPECT_EQ(Memory().OpenTable("t")->GetPrivileges().ToBits(), 0x10);
  // Changes the file under an open connection, as another program could.
  Table().readOnly = false;
  EXPECT_TRUE(Run("DELETE FROM t WHERE id = 1").IsSuccess());
  EXPECT_EQ(Table().Texts(), (std::vector<std::string>{"2:b", "3:c", "4:d", "5:e"}));
}

// Preparing again has to give back the hold of the first statement on the table. Counted twice,
// the table would stay in use after Close and could not be dropped.
TEST_F(FileCursorEdit, PreparingAgainCountsTheCursorOnce) {
  HeldCursor cursor = MemoryCursor();
  ASSERT_TRUE(cursor->Prepare("SELECT * FROM t WHERE id = 9", false));
  // The second condition picks another row than the first, so the result below also proves which
  // statement is run.
  ASSERT_TRUE(cursor->Prepare("SELECT * FROM t WHERE id = 1", false));
  KyrTable* table = Memory().OpenTable("t");
  ASSERT_TRUE(table);
  auto* fileTable = dynamic_cast<KyrFILETable*>(table);
  ASSERT_TRUE(fileTable);
  EXPECT_EQ(fileTable->GetCursorCount(), 1);
  ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
  EXPECT_EQ(TextsOf(*cursor->GetCurrentRow()), (std::vector<std::string>{"1", "a"}));
  EXPECT_FALSE(table->Drop());
  EXPECT_EQ(table->Status().GetSQLState(), "40001");
  cursor->Close();
  EXPECT_EQ(fileTable->GetCursorCount(), 0);
  // The object must survive its own Drop, because the test still refers to it until ReleaseRef.
  table->AddRef();
  EXPECT_TRUE(table->Drop()) << table->Status().GetMessage();
  table->ReleaseRef();
  EXPECT_FALSE(DirEntry(folder / "t.mem").Exists());
}

// Each Open of the prepared statement must append one row with the values set just before; values
// kept from the first run would give 6 three times.
TEST_F(FileCursorEdit, PreparedInsertWritesTheValuesOfEachExecution) {
  HeldCursor cursor = MemoryCursor();
  ASSERT_TRUE(cursor->Prepare("INSERT INTO t (id, v) VALUES (?, ?)", false));
  for (int i = 6; i <= 8; ++i) {
    SetParameter(*cursor, 1, Number(i));
    XaqAny text;
    text.setString(u"new");
    SetParameter(*cursor, 2, text);
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
  }
  EXPECT_EQ(Table().Texts(), (std::vector<std::string>{"1:a", "2:b", "3:c", "4:d", "5:e", "6:new",
                                                       "7:new", "8:new"}));
}

// A scan that ends on a failed read looks much like one that ends after the last row. Taken for
// the end, it would give a short result or a wrong count with no sign of it.
TEST_F(FileCursorEdit, AReadErrorInMidScanIsReportedAndNeverTheEnd) {
  // Rows 1 to 3 can be read and reading row 4 fails.
  Table().failFrom = 4;
  for (const char* sql : {"SELECT * FROM t ORDER BY v", "SELECT COUNT(*) FROM t",
                          "SELECT DISTINCT v FROM t", "UPDATE t SET v = 'x'"}) {
    // These statements have to go through all rows before they are done, so Open itself must
    // report the error.
    const KyrStatus status = Run(sql);
    EXPECT_EQ(status.GetCode(), KyrStatusCode::Error) << sql;
  }
  // A growing result: rows 1 to 3 are found, the fourth move fails, and so does the next.
  HeldCursor cursor = MemoryCursor();
  // Without ORDER BY the first row is enough for Open, and the following rows are read as the
  // cursor moves.
  ASSERT_TRUE(cursor->Open("SELECT * FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  // The second attempt must not turn the error into an ordinary end of the result.
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  // A final count would declare the three rows found so far to be the whole result.
  EXPECT_FALSE(cursor->IsRowCountFinal());
}

// Cancels a scan from within its own progress call, first while statements are opened, then during
// moves with and without a key set, and finally checks that the same cursors can go on or be
// opened again.
TEST_F(FileCursorEdit, ACancelInMidScanIsReported) {
  MemoryTable& table = Table();
  table.records.clear();
  // Enough rows for progress to be reported while a scan is still under way.
  for (int i = 1; i <= 5000; ++i) table.Add(i, "v");
  // Receives the progress calls of the environment and cancels the one cursor it is set to. With
  // cursor at null it lets everything run.
  struct Canceller {
    KyrCursor* cursor = nullptr;
    int calls = 0;
    static long Progress(void* self, void* caller) {
      auto* canceller = static_cast<Canceller*>(self);
      ++canceller->calls;
      // The caller is compared because other objects may report progress through the same hook,
      // and cancelling must hit the tested cursor alone.
      if (caller == canceller->cursor) canceller->cursor->Cancel();
      return 0;
    }
  } canceller;
  environment->progressHook = Link(&canceller, &Canceller::Progress);
  for (const char* sql : {"SELECT * FROM t ORDER BY v DESC", "UPDATE t SET v = 'w'"}) {
    HeldCursor cursor = MemoryCursor();
    canceller.cursor = &*cursor;
    EXPECT_FALSE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) << sql;
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled) << sql;
  }
  // A move that scans is cancelled too. The cursor has no key set, so that the driver's answer
  // reaches the caller as it is.
  HeldCursor growing(Memory().CreateCursor(
      1, CursorOptions{CursorOption::NoFirstMove, CursorOption::ForwardOnly, CursorOption::ReadOnly}
             .ToBits()));
  canceller.cursor = &*growing;
  // Leaves the reading to the moves made here, so that the cancel and the row counts below do not
  // depend on work in the background.
  growing->SetBackgroundCounting(false);
  // With the option NoFirstMove, Open does not look for a row and succeeds although the hook is
  // set. Two rows match, 4999 and 5000, so the first move has to pass 4998 others and is cancelled
  // on the way.
  ASSERT_TRUE(
      growing->Open("SELECT id FROM t WHERE id > 4998", false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_FALSE(growing->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(growing->Status().GetCode(), KyrStatusCode::Cancelled);
  // With a key set, a cancelled move leaves the count open, and the next move finds the rest.
  HeldCursor keyed(Memory().CreateCursor(1, CursorOptions{CursorOption::NoFirstMove}.ToBits()));
  canceller.cursor = &*keyed;
  keyed->SetBackgroundCounting(false);
  ASSERT_TRUE(
      keyed->Open("SELECT id FROM t WHERE id > 4998", false, KyrCursor::kKeep, KyrCursor::kKeep));
  ASSERT_TRUE(keyed->GetKeySet());
  for (const KyrCursorPosition position :
       {KyrCursorPosition::Next, KyrCursorPosition::Last, KyrCursorPosition::Absolute}) {
    EXPECT_FALSE(keyed->Move(position, 2)) << static_cast<int>(position);
    EXPECT_EQ(keyed->Status().GetCode(), KyrStatusCode::Cancelled) << static_cast<int>(position);
    // After a cancel the number of rows is still unknown; a final count would hide the rows behind
    // that point.
    EXPECT_FALSE(keyed->IsRowCountFinal()) << static_cast<int>(position);
  }
  canceller.cursor = nullptr;
  // Nothing cancels any more, so Last reads to the end and finds 5000 as the second and last
  // match. First then goes back to 4999, which shows that no match was lost in the three cancelled
  // moves.
  ASSERT_TRUE(keyed->Move(KyrCursorPosition::Last, 0)) << keyed->Status().GetMessage();
  EXPECT_EQ(TextsOf(*keyed->GetCurrentRow()), std::vector<std::string>{"5000"});
  EXPECT_TRUE(keyed->IsRowCountFinal());
  EXPECT_EQ(keyed->GetRowCount(), 2);
  ASSERT_TRUE(keyed->Move(KyrCursorPosition::First, 0));
  EXPECT_EQ(TextsOf(*keyed->GetCurrentRow()), std::vector<std::string>{"4999"});
  keyed->Close();
  // The hook holds the address of the local canceller and must be cleared before that goes out of
  // scope, as the environment lives on in the fixture.
  environment->progressHook = Link();
  growing->Close();
  // A cursor whose move was cancelled can be closed and opened again, and starts afresh with the
  // first match.
  ASSERT_TRUE(
      growing->Open("SELECT id FROM t WHERE id > 4998", false, KyrCursor::kKeep, KyrCursor::kKeep));
  ASSERT_TRUE(growing->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(TextsOf(*growing->GetCurrentRow()), std::vector<std::string>{"4999"});
  // The cancelled update keeps the rows it changed, and only those.
  std::size_t changed = 0;
  // The cancelled UPDATE wrote w into the rows it had reached and does not roll them back, so the
  // number must lie between none and all 5000.
  for (const MemoryRecord& record : table.records)
    changed += record.values[1].getString() == u"w" ? 1 : 0;
  EXPECT_GT(changed, 0u);
  EXPECT_LT(changed, table.records.size());
}

// Compares the rows and also how they were found, by counting index walks. Both matter: the rows
// would be right after a sort too, and the count alone would not show a wrong order.
TEST_F(FileCursorEdit, OrderByOneIndexedColumnWalksTheIndex) {
  MemoryTable& table = Table();
  table.records.clear();
  // Stored out of order, as d, a, e, b, c, so a result in the order of the table could not pass
  // for a sorted one. The letter follows the id, 1 being a.
  for (const int id : {4, 1, 5, 2, 3})
    table.Add(id, std::string(1, static_cast<char>('a' + id - 1)).c_str());
  table.indexed = true;
  struct Case {
    const char* sql;
    Rows rows;
    int walks;  // index walks the statement makes
  };
  for (const Case& c :
       {Case{"SELECT v FROM t ORDER BY id", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, 1},
        // Backwards a walk would turn rows of equal keys around, so DESC sorts.
        Case{"SELECT v FROM t ORDER BY id DESC", {{"e"}, {"d"}, {"c"}, {"b"}, {"a"}}, 0},
        Case{"SELECT DISTINCT v FROM t ORDER BY id", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, 1},
        // With a condition the rows are sorted, not walked.
        Case{"SELECT v FROM t WHERE id > 2 ORDER BY id DESC", {{"e"}, {"d"}, {"c"}}, 0}}) {
    // The counter belongs to the table and would otherwise add up over the cases.
    table.indexWalks = 0;
    HeldCursor cursor = MemoryCursor();
    ASSERT_TRUE(cursor->Open(c.sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) << c.sql;
    Rows rows;
    // Open has already placed the cursor on the first row, so the loop reads before it moves.
    for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1))
      rows.push_back(TextsOf(*cursor->GetCurrentRow()));
    EXPECT_EQ(rows, c.rows) << c.sql;
    EXPECT_EQ(table.indexWalks, c.walks) << c.sql;
  }
}

// An index that fails partway has given true but too few answers. They must be thrown away and the
// rows scanned instead, or the result would lack rows without any error.
TEST_F(FileCursorEdit, AnIndexWalkThatFailsHalfwayLeavesTheWorkToTheRows) {
  // Ids 1 to 5 twice; the index fails after one row, so its answers are incomplete.
  MemoryTable& table = Table();
  table.records.clear();
  for (int i = 1; i <= 10; ++i)
    table.Add((i - 1) % 5 + 1, std::string(1, static_cast<char>('a' + i - 1)).c_str());
  table.indexed = true;
  table.indexFailsAfter = 1;
  struct Case {
    const char* sql;
    Rows rows;
  };
  // The first case needs both rows of id 3, though the index stops after one answer. In the
  // second, rows of equal id keep the order of the table, e before j.
  for (const Case& c :
       {Case{"SELECT v FROM t WHERE id = 3", {{"c"}, {"h"}}},
        Case{"SELECT v FROM t ORDER BY id DESC",
             {{"e"}, {"j"}, {"d"}, {"i"}, {"c"}, {"h"}, {"b"}, {"g"}, {"a"}, {"f"}}}}) {
    HeldCursor cursor = MemoryCursor();
    ASSERT_TRUE(cursor->Open(c.sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << c.sql << ": " << cursor->Status().GetMessage();
    Rows rows;
    for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1))
      rows.push_back(TextsOf(*cursor->GetCurrentRow()));
    EXPECT_EQ(rows, c.rows) << c.sql;
  }
  HeldCursor deleting = MemoryCursor();
  ASSERT_TRUE(
      deleting->Open("DELETE FROM t WHERE id = 2", false, KyrCursor::kKeep, KyrCursor::kKeep));
  // Rows b and g have id 2. Relying on the broken index would have deleted b alone and left g
  // behind.
  EXPECT_EQ(deleting->Status().GetRowCount(), 2);
  EXPECT_EQ(table.Texts(),
            (std::vector<std::string>{"1:a", "3:c", "4:d", "5:e", "1:f", "3:h", "4:i", "5:j"}));
}

// A failed read must not use up the candidate. If the move went on to the next one, h would vanish
// from the result once reading works again.
TEST_F(FileCursorEdit, ACandidateThatCouldNotBeReadIsTriedAgain) {
  MemoryTable& table = Table();
  table.records.clear();
  for (int i = 1; i <= 10; ++i)
    table.Add((i - 1) % 5 + 1, std::string(1, static_cast<char>('a' + i - 1)).c_str());
  table.indexed = true;
  // Both kinds of cursor keep their place in their own way, so each is tried: a forward-only one
  // without a key set, and one with it.
  for (const bool keySet : {false, true}) {
    HeldCursor cursor(Memory().CreateCursor(
        1, keySet ? 0 : CursorOptions{CursorOption::ForwardOnly, CursorOption::ReadOnly}.ToBits()));
    cursor->SetBackgroundCounting(false);
    ASSERT_TRUE(
        cursor->Open("SELECT v FROM t WHERE id = 3", false, KyrCursor::kKeep, KyrCursor::kKeep));
    EXPECT_EQ(TextsOf(*cursor->GetCurrentRow()), std::vector<std::string>{"c"});
    table.failFrom = 8;  // the second candidate
    EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    table.failFrom = 0;
    // The same move as the failed one now delivers row 8, the second with id 3.
    ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1)) << keySet;
    EXPECT_EQ(TextsOf(*cursor->GetCurrentRow()), std::vector<std::string>{"h"}) << keySet;
    EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
    // NoData is the true end of the result and differs from the Error reported above.
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
  }
}

// ORDER BY makes Open read the whole table, so the result is complete before the row is added. The
// new row must still become part of it and not just of the table.
TEST_F(FileCursorEdit, AnAppendedRowJoinsACompleteResult) {
  HeldCursor cursor = MemoryCursor();
  ASSERT_TRUE(
      cursor->Open("SELECT id, v FROM t ORDER BY id", false, KyrCursor::kKeep, KyrCursor::kKeep));
  // Begins a new row in the cursor; the values are then set in it, and UpdateRow writes it to the
  // table.
  ASSERT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
  (*cursor->GetCurrentRow())[1]->set(Number(9).get(), Number(9).getReflection());
  XaqAny text;
  text.setString(u"new");
  (*cursor->GetCurrentRow())[2]->set(text.get(), text.getReflection());
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(Table().Texts(),
            (std::vector<std::string>{"1:a", "2:b", "3:c", "4:d", "5:e", "9:new"}));
  // The added row stands at the end of the result, and 9 is also the highest id.
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Last, 0));
  EXPECT_EQ(TextsOf(*cursor->GetCurrentRow()), (std::vector<std::string>{"9", "new"}));
}

TEST_F(FileCursorEdit, DeletedRowsStayVisibleOnlyWithTheOption) {
  // Index 1 is the second record, with id 2. It stays in the vector and is only marked.
  Table().records[1].deleted = true;
  HeldCursor hidden = MemoryCursor();
  ASSERT_TRUE(hidden->Open("SELECT id FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
  Rows rows;
  for (; !hidden->IsEOF(); hidden->Move(KyrCursorPosition::Next, 1))
    rows.push_back(TextsOf(*hidden->GetCurrentRow()));
  EXPECT_EQ(rows, (Rows{{"1"}, {"3"}, {"4"}, {"5"}}));
  EXPECT_TRUE(hidden->GetPrivileges().Has(CursorPrivilege::Delete));
  hidden->Close();
  memory->Close();
  // The option belongs to the connection, so a second one is opened; it replaces the closed one in
  // the fixture, which will close it at the end.
  memory = environment->OpenConnection("TYP=MEMFILE;DELETED=1;DSN=" + folder.Path());
  ASSERT_TRUE(memory);
  HeldCursor shown = MemoryCursor();
  ASSERT_TRUE(
      shown->Open("SELECT id FROM t WHERE id < 3", false, KyrCursor::kKeep, KyrCursor::kKeep));
  rows.clear();
  for (; !shown->IsEOF(); shown->Move(KyrCursorPosition::Next, 1))
    rows.push_back(TextsOf(*shown->GetCurrentRow()));
  EXPECT_EQ(rows, (Rows{{"1"}, {"2"}}));
  // When deleted rows remain visible, a deletion would not make a row leave the result, so the
  // cursor does not offer it. Updating is not affected.
  EXPECT_FALSE(shown->GetPrivileges().Has(CursorPrivilege::Delete));
  EXPECT_TRUE(shown->GetPrivileges().Has(CursorPrivilege::Update));
}

TEST_F(FileCursorEdit, ATableInUseIsNotDroppedThroughItsListedObject) {
  // The listed object was opened read-only; the file became writable since, so the cursor
  // writes through an object of its own. The listed one must still know the table is in use.
  Table().readOnly = true;
  // Opened while the file is read-only, and kept by the connection as its object for t.
  KyrTable* listed = Memory().OpenTable("t");
  ASSERT_TRUE(listed);
  Table().readOnly = false;
  HeldCursor cursor = MemoryCursor();
  ASSERT_TRUE(cursor->Open("SELECT * FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
  // Holds the object beyond the Drop that succeeds further down.
  listed->AddRef();
  EXPECT_FALSE(listed->Drop());
  EXPECT_EQ(listed->Status().GetSQLState(), "40001");
  EXPECT_TRUE(DirEntry(folder / "t.mem").Exists());
  // Ends the last use of the table, so the same object may now drop it, and the file goes as well.
  cursor->Close();
  EXPECT_TRUE(listed->Drop()) << listed->Status().GetMessage();
  listed->ReleaseRef();
  EXPECT_FALSE(DirEntry(folder / "t.mem").Exists());
}

}  // namespace
}  // namespace kyr::test
