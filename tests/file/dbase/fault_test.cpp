// Refused values, failed writes and damaged files: each gives its status and leaves table,
// memo file and indexes as they were.
#include <cerrno>
#include <filesystem>

#include "dbase_fixture.h"
#include "kyr/engine/tools.h"
#include "kyr/platform/io/fault_injection.h"

namespace kyr::test {
namespace {

using DbaseFaults = DbaseTest;

// Gives file names with their bytes, leaving out names that begin with kyr: rfind from position 0
// can match only at the start. Those files take no part in the comparisons, and a snapshot made
// here does not bring them back through Restore.
std::map<std::string, std::string> TableFiles(const TempDir& dir) {
  std::map<std::string, std::string> files = dir.Snapshot();
  std::erase_if(files, [](const auto& file) { return file.first.rfind("kyr", 0) == 0; });
  return files;
}

// The names of the files that differ, so that a failure does not print whole files.
std::vector<std::string> Changed(const std::map<std::string, std::string>& now,
                                 const std::map<std::string, std::string>& before) {
  // The first pass finds new and altered files, the second those that have vanished, so no name is
  // reported twice. With a and b before, and an altered a and a new c now, the result is a, c and
  // "b (gone)".
  std::vector<std::string> names;
  for (const auto& [name, bytes] : now)
    if (!before.contains(name) || before.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : before)
    if (!now.contains(name)) names.push_back(name + " (gone)");
  return names;
}

// Empties the directory before writing, since writing alone would keep files that an earlier round
// had added. The removal is not recursive, so a subdirectory with content makes it throw. Callers
// close their connection first, so no table is open on files that are replaced.
void Restore(const TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    std::filesystem::remove(entry.path());
  for (const auto& [name, bytes] : files) WriteFile(dir / name, bytes);
}

// Tries each bad row as an insert and, where that makes sense, as an update of row 1, comparing
// the files byte by byte after each attempt. One good row with a memo and an index is there first,
// so a partial write to any of them would show.
TEST_F(DbaseFaults, RefusedValuesChangeNoFile) {
  KyrDBFTable* table = Create("t", {{"CODE", KyrDatabaseType::VarChar, 4},
                                    {"AMOUNT", KyrDatabaseType::Decimal, 3, 2},
                                    {"DAY", KyrDatabaseType::Date},
                                    {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Insert(*table, {Cell::Str("a"), Cell::Num(1.5), {}, Cell::Str("memo")}));
  // The duplicate key case depends on this index, which already holds "a" from the first row.
  ASSERT_NE(CreateIndex(*table, "tcode", "CODE", true), nullptr);
  const auto before = TableFiles(dir);
  struct Case {
    const char* what;
    std::vector<Cell> row;
    const char* sqlState;
  };
  // 123.4 has four digits where the column takes three, and 100000101 is the day 10000-01-01. The
  // memo literal is in two pieces because b is a hex digit and would otherwise be read as part of
  // the \x1A escape. A duplicate key gives another SQLSTATE than the rest, yet the status code is
  // Error for it too.
  for (const Case& c :
       {Case{"number too long", {Cell::Str("b"), Cell::Num(123.4)}, "S1000"},
        Case{"year beyond 9999", {Cell::Str("b"), {}, Cell::Day(100000101)}, "S1000"},
        Case{"memo holding its end mark",
             {Cell::Str("b"),
              {},
              {},
              Cell::Str("a\x1A"
                        "b")},
             "S1000"},
        Case{"duplicate key", {Cell::Str("a"), Cell::Num(2), {}, Cell::Str("x")}, "01000"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Insert(*table, c.row));
    EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_EQ(table->Status().GetSQLState(), c.sqlState) << table->Status().GetMessage();
    EXPECT_EQ(Changed(TableFiles(dir), before), std::vector<std::string>{});
    // Turns the row into an update list: columns count from 1 and null cells are left out. The
    // number case becomes column 1 = "b" and column 2 = 123.4, so a valid change stands beside the
    // refused one and must not be written either.
    std::vector<std::pair<std::uint16_t, Cell>> changes;
    for (std::size_t i = 0; i < c.row.size(); ++i)
      if (c.row[i].kind != Cell::Null)
        changes.push_back({static_cast<std::uint16_t>(i + 1), c.row[i]});
    // Row 1 itself holds the key "a", so giving it that value again is no duplicate and there is
    // no refusal to test.
    if (std::string(c.what) != "duplicate key") {
      EXPECT_FALSE(Update(*table, 1, changes));
      EXPECT_EQ(Changed(TableFiles(dir), before), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"a|1.5|NULL|memo"}));
}

// Removes the memo file between two connections, so the second one has to open the table without
// it. Reading and adding rows without a memo go on; storing a memo and packing are refused.
TEST_F(DbaseFaults, MissingMemoFileReadsAsNullAndRefusesMemosAndPacking) {
  KyrDBFTable* table =
      Create("t", {{"NAME", KyrDatabaseType::VarChar, 4}, {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Insert(*table, {Cell::Str("a"), Cell::Str("memo")}));
  table->Close();
  std::filesystem::remove(dir / "t.dbt");
  const auto before = TableFiles(dir);
  KyrConnection* connection = Connect();
  KyrDBFTable* reopened = Open("t", connection);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(Rows(*reopened), (std::vector<std::string>{"a|NULL"}));
  EXPECT_FALSE(Insert(*reopened, {Cell::Str("b"), Cell::Str("lost")}));
  EXPECT_TRUE(Insert(*reopened, {Cell::Str("b")})) << "rows without memos can still be added";
  EXPECT_FALSE(reopened->Compress());
  EXPECT_EQ(reopened->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(Rows(*reopened), (std::vector<std::string>{"a|NULL", "b|NULL"}));
  // Compares the number of files, not their bytes, because the accepted row has rightly changed
  // the table. An equal count shows that neither the refused memo nor the refused pack left an
  // extra file behind.
  EXPECT_EQ(TableFiles(dir).size(), before.size());
}

// Packs the same table again and again, failing the first system call, then the second, and so on,
// until a run gets through without a fault. After each run the files must be unchanged or form a
// complete packed table.
TEST_F(DbaseFaults, FailedPackLeavesEveryFileAsItWas) {
  {
    KyrDBFTable* table = Create("t", {{"NAME", KyrDatabaseType::VarChar, 8},
                                      {"N", KyrDatabaseType::Decimal, 6, 1},
                                      {"NOTE", KyrDatabaseType::LongVarChar}});
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(Insert(*table, {Cell::Str("n" + std::to_string(i % 7)), Cell::Num(i),
                                  i % 3 ? Cell::Str(std::string(600 + i, 'm')) : Cell{}}));
    ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
    // Deletes rows 2, 5, up to 38, which is 13 of the 40, so 27 remain for the pack to keep.
    for (std::uint32_t r = 2; r <= 40; r += 3) ASSERT_TRUE(Delete(*table, r));
    Connection()->Close();
  }
  const auto before = TableFiles(dir);
  std::vector<std::string> expected;
  // Here i counts from 0 and rows from 1, hence i + 1. The rows with i % 3 == 1 are gone; i = 0
  // gives "n0|0|NULL" and i = 2 gives "n2|2|" followed by 602 times m.
  for (int i = 0; i < 40; ++i)
    if ((i + 1) % 3 != 2)
      expected.push_back("n" + std::to_string(i % 7) + "|" + std::to_string(i) + "|" +
                         (i % 3 ? std::string(600 + i, 'm') : "NULL"));
  const sys::SystemCalls calls{sys::SystemCall::Write,    sys::SystemCall::Rename,
                               sys::SystemCall::Truncate, sys::SystemCall::Open,
                               sys::SystemCall::Close,    sys::SystemCall::Sync};
  // If a pack makes 12 of these calls, rounds 1 to 12 each fail one of them; round 13 counts only
  // 12 and ends the loop, after its faultless result has been checked as well.
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    // An earlier round may have packed the table, so each one starts from the same unpacked files.
    Restore(dir, before);
    KyrConnection* connection = Connect();
    KyrDBFTable* table = Open("t", connection);
    ASSERT_NE(table, nullptr);
    // Set after the table is open and stopped before the connection closes, so the count covers
    // Compress alone and n keeps its meaning from round to round.
    sys::InjectFaults({.calls = calls, .nth = n, .error = EIO});
    const bool packed = table->Compress();
    const std::uint64_t counted = sys::CountedCalls();
    sys::StopFaults();
    connection->Close();
    // Either nothing changed, or the packed table is in place whole (a failure after the
    // new files took their places can only be the reopening).
    if (packed || !Changed(TableFiles(dir), before).empty()) {
      // A new connection reads what is on disk, not what the packing table object still holds in
      // memory.
      KyrConnection* check = Connect();
      KyrDBFTable* again = Open("t", check);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(Rows(*again, true), expected);
      auto* column = dynamic_cast<KyrFILEColumn*>(again->GetStoredColumns()->Find("NAME"));
      ASSERT_TRUE(column && column->GetIndex());
      auto walk = static_cast<KyrNDXIndex*>(column->GetIndex())->CreateIterator(nullptr, nullptr);
      std::size_t keys = 0;
      // Walks the whole index and counts its entries. There must be 27, one for each remaining
      // row: more would mean keys of deleted rows, fewer would mean lost ones.
      for (std::uint32_t r = walk->First(); r != KyrTermIterator::kEnd; r = walk->Next()) ++keys;
      EXPECT_EQ(keys, expected.size());
      // The iterator is released before the connection that owns its table closes.
      walk.reset();
      check->Close();
    }
    if (counted < n) break;  // the run reached its end without a fault
  }
}

// Overwrites a few bytes of one file per case, then opens, scans and tries to change the table.
// Damage to the table's header layout must stop the opening; the other kinds let it open but must
// block changes.
TEST_F(DbaseFaults, DamagedFilesGiveTheirStatusAndStayAsTheyWere) {
  KyrDBFTable* table =
      Create("t", {{"NAME", KyrDatabaseType::VarChar, 8}, {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Insert(*table, {Cell::Str("a"), Cell::Str("memo")}));
  ASSERT_TRUE(Insert(*table, {Cell::Str("b")}));
  ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
  Connection()->Close();
  const auto good = TableFiles(dir);
  struct Case {
    const char* what;
    const char* file;
    // Offset at which bytes replaces as many old bytes, so the file keeps its length.
    std::size_t at;
    std::string bytes;
    bool opens;  // the table opens, but the damage shows when it is reached
  };
  const std::string big("\xFF\xFF\x00\x00", 4);
  // Strings with a zero byte need an explicit length, or they would end there. A record length of
  // 5 cannot hold the 8 characters of NAME, and a count of 9 records stands against the 2 stored.
  for (const Case& c :
       {Case{"version 0x30", "t.dbf", 0, "\x30", false},
        Case{"header without a field", "t.dbf", 8, std::string("\x21\x00", 2), false},
        Case{"fields beyond the record", "t.dbf", 10, std::string("\x05\x00", 2), false},
        Case{"more records than the file holds", "t.dbf", 4, std::string("\x09", 1), true},
        Case{"index root beyond the file", "tname.ndx", 0, std::string("\x40", 1), true},
        Case{"index page count above the page", "tname.ndx", 512, std::string("\x40", 1), true},
        Case{"number keys over a text column", "tname.ndx", 16, std::string("\x01", 1), true}}) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that damage does not add up.
    auto files = good;
    files[c.file].replace(c.at, c.bytes.size(), c.bytes);
    Restore(dir, files);
    KyrConnection* connection = Connect();
    KyrTable* opened = connection->OpenTable("t");
    if (!c.opens) {
      EXPECT_EQ(opened, nullptr);
      EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
    } else {
      ASSERT_NE(opened, nullptr);
      auto* damaged = dynamic_cast<KyrDBFTable*>(opened);
      {
        // The scan runs under the table's lock, which the enclosing block releases before the
        // insert and delete below.
        auto guard = damaged->Lock();
        KyrRowPosition at = 0;
        bool ok = true;
        while (ok) ok = damaged->SeekRow(KyrFileCursorPosition::Next, 1, at);
        // The loop ends at the first failed seek, whatever the reason, so the status has to tell
        // damage from a normal end. Index damage is not expected to show in this scan, so its
        // status is not checked there.
        if (std::string(c.file) == "t.dbf") {
          EXPECT_EQ(damaged->Status().GetCode(), KyrStatusCode::Error)
              << "a short file is no end of data";
        }
      }
      EXPECT_FALSE(Insert(*damaged, {Cell::Str("c")}));
      if (std::string(c.file) == "tname.ndx") {
        EXPECT_FALSE(Delete(*damaged, 1)) << "a damaged index refuses every change";
      }
    }
    connection->Close();
    // Compares with the damaged files, not the good ones: refused changes must neither write
    // anything nor repair anything.
    EXPECT_EQ(Changed(TableFiles(dir), files), std::vector<std::string>{});
  }
  // A memo length beyond its file: the row cannot be fetched.
  auto files = good;
  files["t.dbt"].replace(512 + 2, 1, "\x7F");  // the 0x1A end mark becomes a text byte
  // Ends the file three bytes into the block at 512, so what remains of the memo is m, e and 0x7F
  // with no end mark after it.
  files["t.dbt"].resize(512 + 3);
  Restore(dir, files);
  KyrConnection* connection = Connect();
  KyrDBFTable* reopened = Open("t", connection);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(Rows(*reopened), (std::vector<std::string>{"a|me\x7F", "b|NULL"}))
      << "a dBase III memo ends with its file";
}

TEST_F(DbaseFaults, RenameAndDropTakeTheTablesOwnMemoFile) {
  // The script derives the table's path from its own, so both land in the same directory. This
  // table keeps its memos in an .fpt file, where the tables created by the other tests use .dbt.
  Python(dir,
         "t = dbf.Table(sys.argv[0].replace('script.py', 'fox'), 'name C(10); note M', "
         "dbf_type='fp', codepage='cp850')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Ann', 'first memo'))\n"
         "t.close()\n");
  KyrConnection* connection = Connect(";CHARSET=IBMPC_850");
  KyrTable* table = connection->OpenTable("fox");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  ASSERT_TRUE(table->Rename("renamed")) << table->Status().GetMessage();
  EXPECT_TRUE(std::filesystem::exists(dir / "renamed.fpt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "fox.fpt"));
  KyrDBFTable* renamed = Open("renamed", connection);
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(Rows(*renamed), (std::vector<std::string>{"Ann|first memo"}));
  // A rename that fails half-way, once the memo file has its new name too, is undone.
  {
    sys::ScopedFaults faults({.calls = sys::SystemCall::Rename, .nth = 1, .error = EIO});
    EXPECT_FALSE(renamed->Rename("third"));
  }
  // Table and memo file must keep matching names, so both old names are checked, and both new ones
  // must be absent.
  EXPECT_TRUE(std::filesystem::exists(dir / "renamed.dbf"));
  EXPECT_TRUE(std::filesystem::exists(dir / "renamed.fpt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "third.dbf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "third.fpt"));
  ASSERT_TRUE(renamed->Drop()) << renamed->Status().GetMessage();
  EXPECT_EQ(TableFiles(dir).size(), 1u) << "only the script is left";
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Fails each write or truncation in turn, as on a full disk, during an insert followed by an
// update. What the two calls reported is then compared with what a new connection reads.
TEST_F(DbaseFaults, AFailedInsertOrUpdateCutsTheFilesBack) {
  {
    KyrDBFTable* table = Create(
        "t", {{"NAME", KyrDatabaseType::VarChar, 8}, {"NOTE", KyrDatabaseType::LongVarChar}});
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(Insert(*table, {Cell::Str("a"), Cell::Str("first")}));
    ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
    Connection()->Close();
  }
  const auto seed = TableFiles(dir);
  // A long memo moves to new blocks; a short one is written over its old block.
  for (const std::string& memo : {std::string(900, 'y'), std::string("short")})
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      SCOPED_TRACE(memo.size());
      Restore(dir, seed);
      KyrConnection* connection = Connect();
      KyrDBFTable* table = Open("t", connection);
      ASSERT_NE(table, nullptr);
      // One count runs across both operations: small values of n hit the insert, larger ones the
      // update.
      sys::InjectFaults({.calls = {sys::SystemCall::Write, sys::SystemCall::Truncate},
                         .nth = n,
                         .error = ENOSPC});
      const bool inserted = Insert(*table, {Cell::Str("b"), Cell::Str(std::string(700, 'x'))});
      // Taken between the two operations, so the check of a failed insert sees the insert's effect
      // alone.
      const auto afterInsert = TableFiles(dir);
      // After a failed insert the update is skipped and counts as not done, so row 1 must still
      // read "first".
      const bool updated = inserted && Update(*table, 1, {{2, Cell::Str(memo)}});
      const std::uint64_t counted = sys::CountedCalls();
      sys::StopFaults();
      connection->Close();
      const std::vector<std::string> changed = Changed(afterInsert, seed);
      // The index file is left out here on purpose of the check: it may differ after a failed
      // insert, and the walk below judges it.
      if (!inserted) {
        EXPECT_TRUE(std::find(changed.begin(), changed.end(), "t.dbf") == changed.end());
        EXPECT_TRUE(std::find(changed.begin(), changed.end(), "t.dbt") == changed.end());
      }
      // Read again, the table has the rows it reported, and its index holds them or says it is
      // damaged; it is never silently out of step.
      KyrConnection* check = Connect();
      KyrDBFTable* again = Open("t", check);
      ASSERT_NE(again, nullptr);
      std::vector<std::string> rows = Rows(*again);
      ASSERT_EQ(rows.size(), inserted ? 2u : 1u);
      EXPECT_EQ(rows[0], updated ? "a|" + memo : "a|first");
      auto* column = dynamic_cast<KyrFILEColumn*>(again->GetStoredColumns()->Find("NAME"));
      ASSERT_TRUE(column && column->GetIndex());
      auto walk = column->GetIndex()->CreateIterator(nullptr, nullptr);
      // Stays 0 when there is no usable iterator. As at least one row exists, that can never pass
      // for an index in step with the table.
      std::size_t keys = 0;
      if (walk && walk->IsUsable())
        for (std::uint32_t r = walk->First(); r != KyrTermIterator::kEnd; r = walk->Next()) ++keys;
      if (!walk || !walk->IsUsable() || keys != rows.size()) {
        EXPECT_FALSE(Insert(*again, {Cell::Str("c")})) << "a damaged index refuses changes";
      }
      walk.reset();
      check->Close();
      if (counted < n) break;
    }
}

}  // namespace
}  // namespace kyr::test
