// Creating and altering dBase tables, judged by the bytes of the files and by python3-dbf.
#include <cerrno>
#include <filesystem>

#include "dbase_fixture.h"
#include "kyr/engine/tools.h"
#include "kyr/platform/io/fault_injection.h"

namespace kyr::test {
namespace {

using DbaseStructure = DbaseTest;

// The column comes back in an ODbRef, so a caller can hand it straight to Replace or Append, or
// keep it to set its position first. The columns made here are nullable, and length and scale stay
// 0 for types such as Date or Bit.
ODbRef<KyrColumn> Column(KyrConnection& connection, const char* name, KyrDatabaseType type,
                         std::uint32_t length = 0, std::uint16_t scale = 0) {
  return ODbRef<KyrColumn>(
      connection.CreateColumn(name, type, length, scale, ColumnFlags{ColumnFlag::Nullable}));
}

// Starts from two tables that must be created and have their raw bytes checked, then goes through
// definitions that must be refused without leaving a file behind, and ends with names whose files
// exist already.
TEST_F(DbaseStructure, CreateWritesTheHeaderAndRefusesWhatNoFieldHolds) {
  ASSERT_NE(Create("three", {{"NAME", KyrDatabaseType::VarChar, 10},
                             {"AMOUNT", KyrDatabaseType::Decimal, 8, 2},
                             {"DAY", KyrDatabaseType::Date}}),
            nullptr);
  std::string bytes = ReadFile(dir / "three.dbf");
  // 32 bytes of file header, three field descriptors of 32 bytes and one end mark make 32 + 96 + 1
  // = 129. No record is stored yet, so the file ends with its header.
  ASSERT_EQ(bytes.size(), 129u);
  EXPECT_EQ(bytes[0], '\x03');
  // Bytes 8 and 9 hold the header length, low byte first; 129 fits into the low one.
  EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 129);
  // The record length counts one byte for the deletion mark before the fields: 1 + 10 + 10 + 8 =
  // 29.
  EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 1 + 10 + 10 + 8)
      << "DECIMAL(8,2) takes 10 bytes: digits, sign and point";
  // The end mark of the field descriptors is the last of the 129 bytes, at index 128.
  EXPECT_EQ(bytes[128], '\x0D');
  ASSERT_NE(Create("memo", {{"NOTE", KyrDatabaseType::LongVarChar}}), nullptr);
  // The high bit of the version byte tells readers that a memo file belongs to the table, so 0x03
  // becomes 0x83.
  EXPECT_EQ(ReadFile(dir / "memo.dbf")[0], '\x83');
  // A memo file without memos consists of its header block alone, which takes 512 bytes.
  EXPECT_EQ(ReadFile(dir / "memo.dbt").size(), 512u);

  struct Case {
    const char* what;
    ColumnSpec column;
  };
  // Each column breaks one limit: a field name has room for 10 characters, a text field for 254,
  // Time has no field type here, and 4 decimals cannot fit into a length of 2.
  for (const Case& c : {Case{"name of 11 characters", {"ELEVENCHARS", KyrDatabaseType::VarChar, 5}},
                        Case{"text of 255", {"LONG", KyrDatabaseType::VarChar, 255}},
                        Case{"a type without field", {"WHEN", KyrDatabaseType::Time}},
                        Case{"scale beyond the length", {"N", KyrDatabaseType::Decimal, 2, 4}}}) {
    SCOPED_TRACE(c.what);
    KyrTable* table = Connection()->CreateTable("bad");
    table->GetColumns()->Append(
        Column(*Connection(), c.column.name, c.column.type, c.column.length, c.column.scale));
    EXPECT_FALSE(table->Update());
    EXPECT_EQ(table->Status().GetSQLState(), "01000") << table->Status().GetMessage();
    // The definition must be checked before the file is made, or a refused table would leave an
    // empty one that later shows up as a table.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.dbf"));
    table->Drop();
  }
  // A table over a non-empty file, or over a memo file of its name, is refused.
  WriteFile(dir / "taken.dbf", "x");
  // Here the memo file alone exists. The check has to look at both names, since memo2.dbf itself
  // is free.
  WriteFile(dir / "memo2.dbt", "y");
  for (const char* name : {"taken", "memo2"}) {
    KyrTable* table = Connection()->CreateTable(name);
    // The long text column is what makes the table need a .dbt file, and so collide with
    // memo2.dbt.
    table->GetColumns()->Append(Column(*Connection(), "NOTE", KyrDatabaseType::LongVarChar));
    EXPECT_FALSE(table->Update()) << name;
    table->Drop();
  }
  // Read after Drop, so this also shows that dropping a refused table does not delete the file
  // that stood in its way.
  EXPECT_EQ(ReadFile(dir / "taken.dbf"), "x");
  EXPECT_FALSE(std::filesystem::exists(dir / "memo2.dbf"));
  // An empty file is taken over.
  WriteFile(dir / "empty.dbf", "");
  EXPECT_NE(Create("empty", {{"A", KyrDatabaseType::Bit}}), nullptr);
}

// Gives each test a table t with five fields, three records of which the second is deleted, a
// unique index on NAME and a plain one on GONE. The records are filled to different lengths, so
// that a change of columns meets values as well as empty fields.
class DbaseAlter : public DbaseTest {
 protected:
  void SetUp() override {
    table_ = Create("t", {{"NAME", KyrDatabaseType::VarChar, 8},
                          {"AMOUNT", KyrDatabaseType::Decimal, 8, 2},
                          {"DAY", KyrDatabaseType::Date},
                          {"OLDNOTE", KyrDatabaseType::VarChar, 20},
                          {"GONE", KyrDatabaseType::VarChar, 3}});
    ASSERT_NE(table_, nullptr);
    // Dates go into a cell as a day number, the same form in which Rows shows a date field.
    const double day = KyrTools::ToDouble(Date(1, 1, 2001));
    ASSERT_TRUE(Insert(*table_, {Cell::Str("ann"), Cell::Num(12.5), Cell::Num(day),
                                 Cell::Str("note one"), Cell::Str("g")}));
    // The empty cell in third place leaves DAY null, and cells left off at the end leave their
    // columns null too.
    ASSERT_TRUE(Insert(*table_, {Cell::Str("bob"), Cell::Num(-3), {}, Cell::Str("note two")}));
    ASSERT_TRUE(Insert(*table_, {Cell::Str("cat"), Cell::Num(7)}));
    // Record 2 is only marked as deleted. Packing or altering the table has to leave it out, so
    // bob must not turn up in a later result.
    ASSERT_TRUE(Delete(*table_, 2));
    ASSERT_NE(CreateIndex(*table_, "tname", "NAME", true), nullptr);
    ASSERT_NE(CreateIndex(*table_, "tgone", "GONE"), nullptr);
  }

  KyrDBFTable* table_ = nullptr;
};

// Edits gather in the column list and reach the files in the single Update below. The result is
// then read back through the table itself and through three other readers, so that a mistake
// shared by this writer and its own reader would show.
TEST_F(DbaseAlter, KeepsValuesByPositionOrNameAndRebuildsTheIndexes) {
  KyrConnection& connection = *Connection();
  KyrColumns& columns = *table_->GetColumns();
  ASSERT_TRUE(
      columns.Replace(1, Column(connection, "WHO", KyrDatabaseType::VarChar, 8)));  // renamed
  // A decimal with scale 2 turns into text with both decimals, so 12.5 is stored as 12.50.
  ASSERT_TRUE(
      columns.Replace(2, Column(connection, "AMOUNT", KyrDatabaseType::VarChar, 10)));  // to text
  // The text form of a date, 2001-01-01, fills the 10 characters exactly.
  ASSERT_TRUE(columns.Replace(3, Column(connection, "DAY", KyrDatabaseType::VarChar, 10)));
  // The table had no memo file until now; this change makes Update create t.dbt and move the texts
  // there.
  ASSERT_TRUE(columns.Replace(4, Column(connection, "OLDNOTE", KyrDatabaseType::LongVarChar)));
  ASSERT_TRUE(columns.Remove(5));
  ODbRef<KyrColumn> added = Column(connection, "ADDED", KyrDatabaseType::Bit);
  // Count is asked after GONE was removed. Asked before the removal, it would give a position one
  // too high.
  added->position = columns.Count();
  columns.Append(added);
  ASSERT_TRUE(table_->Update()) << table_->Status().GetMessage();
  // WHO has no old column of its name and takes the values of the column at its position. ADDED
  // stays empty in the first row, although the removed GONE held a value there.
  EXPECT_EQ(Rows(*table_, true), (std::vector<std::string>{"ann|12.50|2001-01-01|note one|NULL",
                                                           "cat|7.00|NULL|NULL|NULL"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "tgone.ndx")) << "the index of a dropped column goes";
  // The file lists the indexes of the table; the entry of tgone must go with its file, or the next
  // opening would look for an index that is not there.
  EXPECT_EQ(ReadFile(dir / "t.inf"), "[dBase III]\nNDX1=tname.ndx\n");
  auto* who = dynamic_cast<KyrFILEColumn*>(table_->GetStoredColumns()->Find("WHO"));
  ASSERT_TRUE(who && who->GetIndex()) << "the renamed column keeps its index";
  // The name cat is taken by a record that was carried over, so the refusal shows that the rebuilt
  // index holds the old keys and not just new ones.
  EXPECT_FALSE(Insert(*table_, {Cell::Str("cat")})) << "and its uniqueness";
  EXPECT_TRUE(Insert(*table_, {Cell::Str("dan")}));
  const std::string rows =
      Python(dir,
             "t = dbf.Table(sys.argv[0].replace('script.py', 't.dbf'))\n"
             "t.open()\n"
             "for r in t:\n"
             "    print(r.who.strip(), r.amount.strip(), r.day.strip(), r.oldnote, r.added)\n");
  // Empty fields print as nothing between two blanks. In the line of cat, DAY and OLDNOTE are
  // empty, which gives three blanks before None; in that of dan AMOUNT is empty too, which gives
  // four.
  EXPECT_EQ(rows, "ann 12.50 2001-01-01 note one None\ncat 7.00   None\ndan    None\n");
  const std::string sql = RunProgram("pgdbf -m " + dir / "t.dbt" + " " + dir / "t.dbf");
  EXPECT_NE(sql.find("ann\t12.50\t2001-01-01\tnote one\t"), std::string::npos) << sql;
  // After 7.00 come an empty date and an empty memo, each closed by its tab.
  EXPECT_NE(sql.find("cat\t7.00\t\t\t"), std::string::npos) << sql;
  const std::string dump = RunProgram("dbfdump " + dir / "t.dbf");
  EXPECT_NE(dump.find("WHO"), std::string::npos) << dump;
  EXPECT_NE(dump.find("12.50"), std::string::npos) << dump;
  EXPECT_NE(dump.find("2001-01-01"), std::string::npos) << dump;
}

// Packing rewrites the records while changed columns wait for an Update. It has to go by the
// columns in the file: read with the edited list, the fields would be cut at wrong offsets.
TEST_F(DbaseAlter, PackingKeepsTheStoredColumnsWhateverTheEditsPending) {
  KyrColumns& columns = *table_->GetColumns();
  // Were this edit applied, the text ann would have to become a number, and Compress could not
  // succeed.
  ASSERT_TRUE(columns.Replace(1, Column(*Connection(), "WHO", KyrDatabaseType::Decimal, 4)));
  ASSERT_TRUE(columns.Remove(5));
  ASSERT_TRUE(table_->Compress()) << table_->Status().GetMessage();
  const std::string rows = Python(dir,
                                  "t = dbf.Table(sys.argv[0].replace('script.py', 't.dbf'))\n"
                                  "t.open()\n"
                                  "print(t.field_names)\n"
                                  "for r in t:\n"
                                  "    print(r.name.strip(), r.amount, r.gone.strip())\n");
  // All five old names are there and bob is gone. GONE is empty for cat, hence the blank before
  // the line end.
  EXPECT_EQ(rows, "['name', 'amount', 'day', 'oldnote', 'gone']\nann 12.5 g\ncat 7.0 \n");
}

// A change of type must fail as a whole when one stored value has no form in the new type, instead
// of emptying that value.
TEST_F(DbaseAlter, RefusesToDropValuesThatTheNewTypeCannotTake) {
  const auto before = dir.Snapshot();
  ASSERT_TRUE(table_->GetColumns()->Replace(
      1, Column(*Connection(), "NAME", KyrDatabaseType::Decimal, 8, 2)));
  EXPECT_FALSE(table_->Update());
  EXPECT_EQ(table_->Status().GetSQLState(), "S1000") << table_->Status().GetMessage();
  // Compares the whole folder, so neither a half-written table nor a leftover work file may
  // remain.
  EXPECT_TRUE(dir.Snapshot() == before);
  // A column without values may change its type.
  ASSERT_TRUE(
      table_->GetColumns()->Replace(1, Column(*Connection(), "NAME", KyrDatabaseType::VarChar, 8)));
  // NAME has just been set back to text, so GONE is the one column left that can refuse: the g of
  // record 1 is no date.
  ASSERT_TRUE(
      table_->GetColumns()->Replace(5, Column(*Connection(), "GONE", KyrDatabaseType::Date)));
  EXPECT_FALSE(table_->Update()) << "record 1 holds a value in GONE";
  // Record 1 was the only one with a value in GONE, as bob and cat were inserted without it. Once
  // it is emptied, the same change of type must pass.
  ASSERT_TRUE(Update(*table_, 1, {{5, Cell{}}}));
  ASSERT_TRUE(
      table_->GetColumns()->Replace(5, Column(*Connection(), "GONE", KyrDatabaseType::Date)));
  EXPECT_TRUE(table_->Update()) << table_->Status().GetMessage();
}

// Runs the same alteration again and again and lets the first system call fail, then the second,
// and so on, until a run gets through without reaching its fault. After each run the files must
// hold either the old table or the complete new one.
TEST_F(DbaseAlter, FailedAlterLeavesEveryFileAsItWas) {
  // Closed first, so that the snapshot is taken of files no connection holds open.
  Connection()->Close();
  std::map<std::string, std::string> before = dir.Snapshot();
  const sys::SystemCalls calls{sys::SystemCall::Write, sys::SystemCall::Rename,
                               sys::SystemCall::Truncate, sys::SystemCall::Open,
                               sys::SystemCall::Close};
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      std::filesystem::remove(entry.path());
    // Each round begins with the same bytes, whatever the round before left in the folder.
    for (const auto& [name, bytes] : before) WriteFile(dir / name, bytes);
    KyrConnection* connection = Connect(";CHARSET=ANSI");
    KyrDBFTable* table = Open("t", connection);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->GetColumns()->Remove(4));
    // Faults are switched on around Update alone, so that opening the table and the checks
    // afterwards neither fail nor count.
    sys::InjectFaults({.calls = calls, .nth = n, .error = EIO});
    const bool altered = table->Update();
    // Read before the faults are stopped, as the number belongs to this injection.
    const std::uint64_t counted = sys::CountedCalls();
    sys::StopFaults();
    connection->Close();
    auto now = dir.Snapshot();
    // Work files whose names begin with kyr may stay behind after a failure and do not count as a
    // change of the table.
    std::erase_if(now, [](const auto& file) { return file.first.rfind("kyr", 0) == 0; });
    if (now != before) {
      KyrConnection* check = Connect(";CHARSET=ANSI");
      KyrDBFTable* again = Open("t", check);
      ASSERT_NE(again, nullptr) << "altered " << altered;
      const int day = static_cast<int>(KyrTools::ToDouble(Date(1, 1, 2001)));
      // A new connection has to find the altered table complete: OLDNOTE gone, the deleted bob
      // left out, and the other values in place.
      EXPECT_EQ(
          Rows(*again, true),
          (std::vector<std::string>{"ann|12.5|" + std::to_string(day) + "|g", "cat|7|NULL|NULL"}));
      check->Close();
    } else {
      // With the old bytes still there, Update must not claim success.
      EXPECT_FALSE(altered);
    }
    // If Update makes 30 of these calls, rounds 1 to 30 each hit a fault; round 31 counts 30
    // calls, fewer than 31, and ends the loop.
    if (counted < n) break;
  }
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Old columns are matched by name before position. Filling by position alone would put a into B
// and b into C; filling C from its place without asking whether B had used that column would store
// b twice.
TEST_F(DbaseStructure, AlterFillsANewColumnOnlyFromAnUnclaimedOldOne) {
  KyrDBFTable* table =
      Create("t", {{"A", KyrDatabaseType::VarChar, 4}, {"B", KyrDatabaseType::VarChar, 4}});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Insert(*table, {Cell::Str("a"), Cell::Str("b")}));
  KyrConnection& connection = *Connection();
  KyrColumns& columns = *table->GetColumns();
  // (A, B) becomes (B, C): B keeps its values, and C, in B's old place, stays empty.
  ASSERT_TRUE(columns.Replace(
      1, ODbRef<KyrColumn>(connection.CreateColumn("B", KyrDatabaseType::VarChar, 4, 0,
                                                   ColumnFlags{ColumnFlag::Nullable}))));
  ASSERT_TRUE(columns.Replace(
      2, ODbRef<KyrColumn>(connection.CreateColumn("C", KyrDatabaseType::VarChar, 4, 0,
                                                   ColumnFlags{ColumnFlag::Nullable}))));
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  // The value a belonged to the column that no longer exists under its name, and its place is now
  // held by B, so it is gone.
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"b|NULL"}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// For a file that does not exist, status reports unknown permissions instead of throwing, which
// equals none of the modes expected below, so a missing file fails the comparison.
std::filesystem::perms Mode(const std::string& path) {
  return std::filesystem::status(path).permissions();
}

// Other users of a shared folder keep the access they had to a table that is rebuilt.
TEST_F(DbaseStructure, PackingAndAlteringKeepTheModesOfTheFiles) {
  using std::filesystem::perms;
  KyrDBFTable* table =
      Create("t", {{"NAME", KyrDatabaseType::VarChar, 8}, {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Insert(*table, {Cell::Str("ann"), Cell::Str("memo")}));
  ASSERT_TRUE(Insert(*table, {Cell::Str("bob")}));
  // Gives the packing below a record to remove.
  ASSERT_TRUE(Delete(*table, 2));
  ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
  const perms shared = perms::owner_read | perms::owner_write | perms::group_read |
                       perms::group_write | perms::others_read;
  const perms readable =
      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  // Two different modes, 0664 and 0644, so that a rebuild which gave its new files one fixed mode
  // could not pass for all three.
  const std::map<std::string, perms> modes = {
      {"t.dbf", shared}, {"t.dbt", readable}, {"tname.ndx", shared}};
  // Set on the finished files, since at creation the umask would have a say in the mode.
  for (const auto& [file, mode] : modes) std::filesystem::permissions(dir / file, mode);
  ASSERT_TRUE(table->Compress()) << table->Status().GetMessage();
  for (const auto& [file, mode] : modes) EXPECT_EQ(Mode(dir / file), mode) << "pack: " << file;
  ODbRef<KyrColumn> added(Connection()->CreateColumn("EXTRA", KyrDatabaseType::VarChar, 4, 0,
                                                     ColumnFlags{ColumnFlag::Nullable}));
  added->position = table->GetColumns()->Count();
  table->GetColumns()->Append(added);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  // The alteration rebuilds the files a second time, from those the packing made, so the modes
  // have to survive both in a row.
  for (const auto& [file, mode] : modes) EXPECT_EQ(Mode(dir / file), mode) << "alter: " << file;
}

}  // namespace
}  // namespace kyr::test
