// Tables that Kyr writes, read by shapelib, pgdbf and python3-dbf; and tables that they write,
// read, changed and packed by Kyr.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "dbase_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/engine/tools.h"

namespace kyr::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Takes the date as a number of the form yyyymmdd, such as 20010101 for 1 January 2001, and gives
// the day number that a date cell holds.
double Day(std::uint32_t word) { return KyrTools::ToDouble(Date(word)); }

using Interop = DbaseTest;

// The four rows are a full one, one all NULL, one with negative, non-ASCII and very long values,
// and a short one that is deleted. Three independent readers then look at the same files, before
// and after the table is renamed and packed.
TEST_F(Interop, OtherProgramsReadWhatKyrWrites) {
  KyrDBFTable* table = Create("kyr", {{"NAME", KyrDatabaseType::VarChar, 10},
                                      {"AMOUNT", KyrDatabaseType::Decimal, 8, 2},
                                      {"BORN", KyrDatabaseType::Date},
                                      {"OK", KyrDatabaseType::Bit},
                                      {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  // More than a 16-bit length can count, so a length cut to two bytes would show.
  const std::string longMemo(70000, 'm');
  ASSERT_TRUE(Insert(*table, {Cell::Str("Ann"), Cell::Num(12.5), Cell::Num(Day(20010101)),
                              Cell::Bool(true), Cell::Str("first memo")}));
  // No cells at all: each field is stored as NULL, which the Python output shows as an empty name
  // and None.
  ASSERT_TRUE(Insert(*table, {}));
  ASSERT_TRUE(Insert(*table, {Cell::Str("Zo\xC3\xAB"), Cell::Num(-3.25), Cell::Num(Day(19991231)),
                              Cell::Bool(false), Cell::Str(longMemo)}));
  // Cells left off the end are NULL too, so this row has no date, logical value or memo.
  ASSERT_TRUE(Insert(*table, {Cell::Str("Bob"), Cell::Num(1)}));
  ASSERT_TRUE(Delete(*table, 4));
  // Changes the amount only. The readers must still find "first memo", so the update has to leave
  // the row's memo reference intact.
  ASSERT_TRUE(Update(*table, 1, {{2, Cell::Num(99.99)}}));
  const std::string file = dir / "kyr.dbf";

  const std::string dump = RunProgram("dbfdump " + file);
  EXPECT_TRUE(Contains(dump, "Ann")) << dump;
  EXPECT_TRUE(Contains(dump, "99.99")) << dump;
  EXPECT_TRUE(Contains(dump, "-3.25")) << dump;

  // `/` binds tighter than `+`, so each path is joined before it is added to the command. The
  // program converts from the named code page, which is why the name is expected in UTF-8 below.
  const std::string sql = RunProgram("pgdbf -s cp1252 -m " + dir / "kyr.dbt" + " " + file);
  EXPECT_TRUE(Contains(sql, "Ann\t99.99\t2001-01-01\tt\tfirst memo")) << sql;
  EXPECT_TRUE(Contains(sql, "Zo\xC3\xAB\t-3.25\t1999-12-31\tf\t" + longMemo)) << sql.substr(0, 400);
  EXPECT_FALSE(Contains(sql, "Bob")) << "deleted records are not copied";

  // The script lies in the same directory as the tables, so replacing its own file name in argv[0]
  // gives the path of the table. `r.note or ''` lets len() work on a NULL memo.
  const std::string rows = Python(dir, R"(
t = dbf.Table(sys.argv[0].replace('script.py', 'kyr.dbf'), codepage='cp1252')
t.open()
for r in t:
    print(dbf.is_deleted(r), repr(r.name.strip()), r.amount, r.born, r.ok, len(r.note or ''))
)");
  // The last line shows that Delete only marks a record: Bob is still in the file, flagged as
  // deleted. The 10 in the first line is the length of "first memo".
  EXPECT_EQ(rows,
            "False 'Ann' 99.99 2001-01-01 True 10\n"
            "False '' None None None 0\n"
            "False 'Zoë' -3.25 1999-12-31 False 70000\n"
            "True 'Bob' 1.0 None None 0\n");

  // Renamed and packed, the table reads the same without its deleted record.
  ASSERT_TRUE(table->Rename("moved")) << table->Status().GetMessage();
  // Renaming must take the memo file along, since the later commands read moved.dbt. The table is
  // opened again under its new name for packing.
  KyrDBFTable* moved = Open("moved");
  ASSERT_NE(moved, nullptr);
  ASSERT_TRUE(moved->Compress()) << moved->Status().GetMessage();
  const std::string packed =
      RunProgram("pgdbf -s cp1252 -m " + dir / "moved.dbt" + " " + dir / "moved.dbf");
  EXPECT_TRUE(Contains(packed, "Ann\t99.99\t2001-01-01\tt\tfirst memo")) << packed.substr(0, 400);
  EXPECT_TRUE(Contains(packed, "Zo\xC3\xAB\t-3.25\t1999-12-31\tf\t" + longMemo));
  EXPECT_FALSE(Contains(packed, "Bob"));
  // Bob was still listed before packing, flagged as deleted. A length of 3 shows that the record
  // itself is gone.
  EXPECT_EQ(
      Python(dir,
             "t = dbf.Table(sys.argv[0].replace('script.py', 'moved.dbf'), codepage='cp1252')\n"
             "t.open()\n"
             "print(len(t), [r.name.strip() for r in t])\n"),
      "3 ['Ann', '', 'Zoë']\n");
  const std::string movedDump = RunProgram("dbfdump " + dir / "moved.dbf");
  EXPECT_TRUE(Contains(movedDump, "99.99")) << movedDump;
}

TEST_F(Interop, KyrReadsChangesAndPacksShapelibTables) {
  const std::string file = dir / "shp.dbf";
  // NAME is text of 12, COUNT a number of 6 without decimals and PRICE one of 9 with three.
  RunProgram("dbfcreate " + file + " -s NAME 12 -n COUNT 6 0 -n PRICE 9 3");
  RunProgram("dbfadd " + file + " Alpha 7 1.25");
  // Empty arguments leave the fields without a value, which must read as NULL for text and numbers
  // alike.
  RunProgram("dbfadd " + file + " '' '' ''");
  RunProgram("dbfadd " + file + " Gamma -12 1000.5");
  KyrDBFTable* table = Open("shp");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Rows(*table),
            (std::vector<std::string>{"Alpha|7|1.25", "NULL|NULL|NULL", "Gamma|-12|1000.5"}));
  ASSERT_TRUE(Delete(*table, 1));
  // 0.001 is the smallest step that PRICE can hold, so a lost decimal would turn it into 0.
  ASSERT_TRUE(Insert(*table, {Cell::Str("Delta"), Cell::Num(3), Cell::Num(0.001)}));
  ASSERT_TRUE(table->Compress()) << table->Status().GetMessage();
  // With `true`, Rows also lists deleted records, marked with a leading asterisk. An Alpha that
  // packing had left behind would therefore show up.
  EXPECT_EQ(Rows(*table, true),
            (std::vector<std::string>{"NULL|NULL|NULL", "Gamma|-12|1000.5", "Delta|3|0.001"}));
  const std::string dump = RunProgram("dbfdump " + file);
  EXPECT_TRUE(Contains(dump, "Gamma")) << dump;
  EXPECT_TRUE(Contains(dump, "0.001")) << dump;
  EXPECT_FALSE(Contains(dump, "Alpha")) << dump;
}

TEST_F(Interop, KyrReadsChangesAndPacksPythonDbfTables) {
  for (const char* kind : {"db3", "fp"}) {
    SCOPED_TRACE(kind);
    const std::string name = std::string("py_") + kind;
    // The doubled backslash passes the escape on to Python, which makes the accented letter from
    // it. The script writes code page 850 and the connection below reads with the matching
    // CHARSET; otherwise the name would not come back as the same letter.
    Python(dir, "t = dbf.Table(sys.argv[0].replace('script.py', '" + name +
                    "'), 'name C(10); amount N(8,2); born D; ok L; note M', dbf_type='" + kind +
                    "', codepage='cp850')\n"
                    "t.open(dbf.READ_WRITE)\n"
                    "t.append(('Ann', 12.5, datetime.date(2001, 1, 1), True, 'first memo'))\n"
                    "t.append(('Zo\\u00eb', -3.25, None, False, 'x' * 2000))\n"
                    "t.append(('Bob', 1, None, None, ''))\n"
                    "dbf.delete(t[2])\n"
                    "t.close()\n");
    KyrConnection* connection = Connect(";CHARSET=IBMPC_850");
    KyrDBFTable* table = Open(name, connection);
    ASSERT_NE(table, nullptr);
    // Five fields give six entries, because position 0 is not a field: the first field is at
    // position 1, as the updates and at(1) calls assume.
    ASSERT_EQ(table->GetStoredColumns()->Count(), 6) << "FoxPro's extra header bytes are no fields";
    // Rows shows a date as its day number, so the expected text is built from the same conversion.
    const std::string day = std::to_string(static_cast<int>(Day(20010101)));
    EXPECT_EQ(Rows(*table, true),
              (std::vector<std::string>{"Ann|12.5|" + day + "|1|first memo",
                                        "Zo\xC3\xAB|-3.25|NULL|0|" + std::string(2000, 'x'),
                                        "*Bob|1|NULL|NULL|NULL"}));
    // Position 5 is the memo field. Together with the insert after it, this makes Kyr write into a
    // memo file that another program created.
    ASSERT_TRUE(Update(*table, 1, {{5, Cell::Str("changed")}}));
    ASSERT_TRUE(Insert(
        *table, {Cell::Str("New"), Cell::Num(2), {}, Cell::Bool(true), Cell::Str("added memo")}));
    ASSERT_TRUE(table->Compress()) << table->Status().GetMessage();
    const std::string rows =
        Python(dir, "t = dbf.Table(sys.argv[0].replace('script.py', '" + name +
                        ".dbf'), codepage='cp850')\n"
                        "t.open()\n"
                        "for r in t:\n"
                        "    print(dbf.is_deleted(r), r.name.strip(), r.amount, "
                        "r.ok, (r.note or '')[:12])\n");
    EXPECT_EQ(rows,
              "False Ann 12.5 True changed\n"
              "False Zoë -3.25 False xxxxxxxxxxxx\n"
              "False New 2.0 True added memo\n");
    // Packing keeps the table's own layout, memo file and all.
    const bool fox = std::string(kind) == "fp";
    // Exactly one of the two files may exist: the .fpt for the FoxPro table, the .dbt for the
    // dBase III one.
    EXPECT_EQ(DirEntry(dir / (name + ".fpt")).Exists(), fox);
    EXPECT_EQ(DirEntry(dir / (name + ".dbt")).Exists(), !fox);
  }
}

TEST_F(Interop, PackingKeepsEveryMemoFieldOfAFoxProTable) {
  // General fields hold their values in the memo file too; binary ones no dBase III memo takes.
  const std::string make =
      "t = dbf.Table(sys.argv[0].replace('script.py', 'fox'), 'NAME C(10); NOTE M; PIC G',"
      " dbf_type='fp')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append(('gone', 'old text', b'old'))\n"
      "t.append(('two', 'text two', b'\\x1a\\x00bin' * 40))\n"
      "t.append(('three', 'x' * 700, b'G3\\x00'))\n"
      "t.append(('four', None, None))\n"
      "dbf.delete(t[0])\n"
      "t.close()\n";
  // repr escapes line breaks and binary bytes, so each record prints as one line. The comparison
  // after packing depends on that.
  const std::string show =
      "t = dbf.Table(sys.argv[0].replace('script.py', 'fox.dbf'))\n"
      "t.open()\n"
      "for r in t:\n"
      "    print(dbf.is_deleted(r), r.name.strip(), repr(r.note)[:20], repr(r.pic)[:40])\n";
  Python(dir, make);
  // Still lists the deleted record, which was appended first and so fills the first line.
  const std::string before = Python(dir, show);
  KyrDBFTable* table = Open("fox");
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Compress()) << table->Status().GetMessage();
  ASSERT_EQ(Rows(*table).size(), 3u);
  const std::string after = Python(dir, show);
  // Cutting through the first line break drops the line of the deleted record. What remains must
  // match the packed table exactly, the general field included.
  EXPECT_EQ(after, before.substr(before.find('\n') + 1));
  // The cast matters where char is signed: this byte would be negative there and not equal to
  // 0xF5.
  EXPECT_EQ(static_cast<std::uint8_t>(ReadFile(dir / "fox.dbf")[0]), 0xF5);
  EXPECT_FALSE(DirEntry(dir / "fox.dbt").Exists());
  // Altering cannot write a general field: it refuses and leaves the table as it was.
  ODbRef<KyrColumn> added(Connection()->CreateColumn("EXTRA", KyrDatabaseType::VarChar, 4, 0,
                                                     ColumnFlags{ColumnFlag::Nullable}));
  // The position is the count before appending, which puts the new column after the last one.
  added->position = table->GetColumns()->Count();
  table->GetColumns()->Append(added);
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
  // The refused change must leave the packed table readable with the same rows, not half
  // rewritten.
  EXPECT_EQ(Python(dir, show), after);
}

TEST_F(Interop, AlteringAFoxProTableKeepsItsMemosByteForByteAndTheModeOfTheirFile) {
  // The rebuilt memo file may take another extension than the old one; it still replaces it.
  const std::string make =
      "t = dbf.Table(sys.argv[0].replace('script.py', 'fox'), 'NAME C(10); NOTE M', "
      "dbf_type='fp')\n"
      "t.open(dbf.READ_WRITE)\n"
      "for i, n in enumerate([1, 511, 512, 65526, 65527, 70000, 0]):\n"
      "    t.append(('r%d' % i, ''.join('ab\\r\\nXY '[(i + k) % 7] for k in range(n)) or None))\n"
      "dbf.delete(t[1])\n"
      "t.close()\n";
  // Prints a length and a hash in place of the memo, so a changed byte shows without 70,000
  // characters of output. Deleted rows are passed over, and the result does not depend on whether
  // the rebuild keeps them.
  const std::string show =
      "import glob, hashlib\n"
      "t = dbf.Table(sys.argv[0].replace('script.py', 'fox.dbf'))\n"
      "t.open()\n"
      "for r in t:\n"
      "    if not dbf.is_deleted(r):\n"
      "        note = r.note.encode('latin-1') if r.note is not None else None\n"
      "        print(r.name.strip(), note and len(note), note and hashlib.md5(note).hexdigest())\n";
  Python(dir, make);
  const std::string before = Python(dir, show);
  using std::filesystem::perms;
  // The table gets 0664 and the memo file 0640. They differ from each other and from the 0644 that
  // new files get under the common umask 022, so a mode that was mixed up or not carried over is
  // noticed.
  const perms table = perms::owner_read | perms::owner_write | perms::group_read |
                      perms::group_write | perms::others_read;
  const perms memo = perms::owner_read | perms::owner_write | perms::group_read;
  std::filesystem::permissions(dir / "fox.dbf", table);
  std::filesystem::permissions(dir / "fox.fpt", memo);
  KyrDBFTable* fox = Open("fox");
  ASSERT_NE(fox, nullptr);
  ODbRef<KyrColumn> added(Connection()->CreateColumn("EXTRA", KyrDatabaseType::VarChar, 4, 0,
                                                     ColumnFlags{ColumnFlag::Nullable}));
  added->position = fox->GetColumns()->Count();
  fox->GetColumns()->Append(added);
  // This succeeds where the table with a general field was refused, since the only memo field here
  // holds text.
  ASSERT_TRUE(fox->Update()) << fox->Status().GetMessage();
  EXPECT_EQ(Python(dir, show), before);
  EXPECT_EQ(std::filesystem::status(dir / "fox.dbf").permissions(), table);
  // Either extension is accepted, but only one file may remain: an old memo file left beside the
  // new one would make the count 2.
  int memos = 0;
  for (const char* extension : {"fpt", "dbt"}) {
    if (!DirEntry(dir / (std::string("fox.") + extension)).Exists()) continue;
    ++memos;
    EXPECT_EQ(std::filesystem::status(dir / (std::string("fox.") + extension)).permissions(), memo)
        << extension;
  }
  EXPECT_EQ(memos, 1);
}

TEST_F(Interop, DistinctTellsLongFoxProMemosApartByTheirBytes) {
  // Memos of 65,527 bytes or more come as bytes, which DISTINCT compares as they are.
  Python(
      dir,
      "t = dbf.Table(sys.argv[0].replace('script.py', 'fox'), 'NAME C(4); NOTE M', dbf_type='fp')\n"
      "t.open(dbf.READ_WRITE)\n"
      "for name, note in [('a', 'x' * 70000), ('b', 'y' * 70000), ('c', 'x' * 70000),"
      " ('d', None), ('e', 'short'), ('f', 'x' * 70000)]:\n"
      "    t.append((name, note))\n"
      "t.close()\n");
  KyrCursor* cursor = Connection()->CreateCursor(1, 0);
  // The test holds a reference of its own while it reads the cursor and gives it back with
  // ReleaseRef once the status has been checked.
  cursor->AddRef();
  ASSERT_TRUE(
      cursor->Open("SELECT DISTINCT NOTE FROM fox", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  std::vector<std::string> notes;
  for (; !cursor->IsEOF() && cursor->Status().IsSuccess(); cursor->Move(KyrCursorPosition::Next, 1))
    notes.push_back(Show(*(*cursor->GetCurrentRow())[1]));
  // The loop also stops on an error, so the status is what tells a normal end from a failed read.
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData) << cursor->Status().GetMessage();
  cursor->ReleaseRef();
  // Rows a, c and f share one memo, so six rows give four values. The two equal entries are the x
  // and the y memo, which have the same length and differ only in their bytes.
  EXPECT_EQ(notes, (std::vector<std::string>{"bytes:70000", "bytes:70000", "NULL", "short"}));
}

TEST_F(Interop, ATableOfLongerDescriptorsIsRefusedNotReadAsRows) {
  // dBase 7 writes a 68-byte header, its language driver name where dBase III keeps the first
  // descriptor, and descriptors of 48 bytes with 32-byte names.
  auto header = [](std::uint8_t version, std::size_t length, std::size_t fields) {
    // Builds the first 32 bytes for one record of 11 bytes, a deletion flag and ten characters.
    // The offset of the first record counts the closing 0x0D: 68 + 48 + 1 = 117 for the longer
    // layout, 64 + 1 = 65 for the short one.
    std::string bytes(32, '\0');
    bytes[0] = static_cast<char>(version);
    bytes[4] = 1;
    bytes[8] = static_cast<char>(length + fields * 48 + 1);
    bytes[10] = 11;
    return bytes;
  };
  // 32 bytes of header, 8 of driver name and 28 zeros make the 68 bytes that come before the first
  // descriptor.
  std::string dbase7 = header(0x04, 68, 1) + "DBWINUS0" + std::string(28, '\0');
  std::string field(48, '\0');
  field.replace(0, 4, "NAME");
  // In this layout the type follows the 32-byte name and the length comes right after it. The
  // shorter descriptors below keep them at offsets 11 and 16.
  field[32] = 'C';
  field[33] = 10;
  dbase7 += field + "\x0D" + " abcdefghij";
  // dBase III descriptors with a type byte 0, and with a length of 0.
  std::string descriptor(32, '\0');
  descriptor.replace(0, 4, "NAME");
  descriptor[16] = 10;
  std::string empty = descriptor;
  empty[11] = 'C';
  empty[16] = 0;
  const std::string untyped = header(0x03, 64, 0) + descriptor + "\x0D" + " abcdefghij";
  std::string unsized = header(0x03, 64, 0) + empty + "\x0D" + " abcdefghij";
  // The control case: the bytes of "untyped" with only the type filled in. It must open, which
  // shows that the missing type is the reason for the other's refusal.
  std::string typed = untyped;
  typed[32 + 11] = 'C';
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"seven", dbase7}, {"untyped", untyped}, {"unsized", unsized}, {"typed", typed}}) {
    SCOPED_TRACE(name);
    WriteFile(dir / (name + ".dbf"), bytes);
    KyrTable* table = Connection()->OpenTable(name);
    if (name == "typed") {
      ASSERT_NE(table, nullptr) << Connection()->Status().GetMessage();
      EXPECT_EQ(Rows(*dynamic_cast<KyrDBFTable*>(table)), std::vector<std::string>{"abcdefghij"});
      continue;
    }
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(Connection()->Status().GetCode(), KyrStatusCode::Error);
    // The message has to contain the full path, so that a user can tell which file was refused.
    EXPECT_NE(Connection()->Status().GetMessage().find(dir / (name + ".dbf")), std::string::npos)
        << Connection()->Status().GetMessage();
  }
}

TEST_F(Interop, NumbersOfOtherWritersReadAsNumbersOrNullAndSortInOrder) {
  // Words that the C library would read as infinities or as no number at all are no numbers
  // of a dBase field, and must not upset the order of the others.
  const std::vector<std::string> fields = {"nan", "3", "inf", "-5",    "-inf", "1,200.00",
                                           "NAN", "2", "  ",  "1e400", "+7",   "-infinity"};
  std::string bytes(32, '\0');
  bytes[0] = 0x03;
  bytes[4] = static_cast<char>(fields.size());
  bytes[8] = 32 + 32 + 1;
  // One byte of deletion flag and ten of number.
  bytes[10] = 1 + 10;
  std::string descriptor(32, '\0');
  descriptor.replace(0, 1, "N");
  descriptor[11] = 'N';
  descriptor[16] = 10;
  descriptor[17] = 2;
  bytes += descriptor + "\x0D";
  // Right-aligns each text in ten bytes. The subtraction is unsigned, so an entry of more than ten
  // characters would wrap around.
  for (const std::string& field : fields)
    bytes += " " + std::string(10 - field.size(), ' ') + field;
  // 0x1A is the end-of-file mark of dBase files.
  WriteFile(dir / "numbers.dbf", bytes + "\x1A");
  KyrDBFTable* table = Open("numbers");
  ASSERT_NE(table, nullptr);
  // The comma in "1,200.00" is skipped and the plus sign accepted. "1e400" is a number in form but
  // beyond the range of a double, so it reads as NULL like the words and the blank field.
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"NULL", "3", "NULL", "-5", "NULL", "1200",
                                                    "NULL", "2", "NULL", "NULL", "7", "NULL"}));
  KyrCursor* cursor = Connection()->CreateCursor(1, 0);
  cursor->AddRef();
  ASSERT_TRUE(
      cursor->Open("SELECT N FROM numbers ORDER BY N", false, KyrCursor::kKeep, KyrCursor::kKeep))
      << cursor->Status().GetMessage();
  std::vector<std::string> sorted;
  for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1))
    sorted.push_back(Show(*(*cursor->GetCurrentRow())[1]));
  cursor->ReleaseRef();
  // The seven NULLs come first, then the five numbers in order. A NaN let through would compare
  // false with everything and could leave its neighbours unsorted.
  EXPECT_EQ(sorted, (std::vector<std::string>{"NULL", "NULL", "NULL", "NULL", "NULL", "NULL",
                                              "NULL", "-5", "2", "3", "7", "1200"}));
}

TEST_F(Interop, KyrReadsAHandMadeDBase4MemoFile) {
  // A dBase IV table of one memo field, its memo file with 64-byte blocks.
  std::string table(32, '\0');
  table[0] = static_cast<char>(0x8B);
  table[4] = 2;
  table[8] = 65;
  table[10] = 11;
  std::string field(32, '\0');
  field.replace(0, 4, "NOTE");
  field[11] = 'M';
  field[16] = 10;
  // The memo fields hold block numbers. With 64-byte blocks the 512-byte header fills blocks 0 to
  // 7, so the first value starts at 8. It takes 108 bytes, two blocks, which puts the second at
  // 10.
  table += field + "\x0D" + " 0000000008" + " 0000000010";
  WriteFile(dir / "d4.dbf", table);
  std::string memo(512, '\0');
  memo[0] = 12;
  memo[20] = 64;
  auto value = [](const std::string& text) {
    // The length is given because the literal contains a zero byte, at which a plain conversion
    // would stop.
    std::string block = std::string("\xFF\xFF\x08\x00", 4);
    // The stored length counts the 8 bytes of the value's own header, so it is 108 for the first
    // text and 14 for "second". It is written with the lowest byte first.
    std::uint32_t length = static_cast<std::uint32_t>(text.size() + 8);
    for (int i = 0; i < 4; ++i) block += static_cast<char>(length >> (8 * i));
    block += text;
    // Rounds up to whole blocks: (108 + 63) / 64 * 64 = 128. Without the padding the second value
    // would not start on a block boundary.
    block.resize((block.size() + 63) / 64 * 64, '\0');
    return block;
  };
  memo += value(std::string(100, 'a')) + value("second");
  WriteFile(dir / "d4.dbt", memo);
  KyrDBFTable* opened = Open("d4");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(Rows(*opened), (std::vector<std::string>{std::string(100, 'a'), "second"}));
}

TEST_F(Interop, PackingKeepsTextFieldsLongerThan255Bytes) {
  // One 'C' field of 300 bytes, its high length byte in the decimals byte; record 2 deleted.
  std::string table(32, '\0');
  table[0] = 0x03;
  table[4] = 3;
  table[8] = 65;
  table[10] = 0x2D;  // 301
  table[11] = 0x01;
  std::string field(32, '\0');
  field.replace(0, 4, "LONG");
  field[11] = 'C';
  // 300 is 0x012C: the low byte goes where the length usually stands, the high byte into the
  // decimals. Read from the low byte alone, the field would be only 44 bytes long.
  field[16] = 0x2C;
  field[17] = 0x01;
  // 263 bytes, with "end" past the 255th, so a text cut at the one-byte limit would lose it.
  const std::string first = std::string(260, 'a') + "end";
  const std::string third = "short";
  // Pads to the full 300 bytes, so the text must not be longer than that. The flag in front is a
  // blank for a live record and an asterisk for a deleted one.
  auto record = [](char flag, const std::string& text) {
    return flag + text + std::string(300 - text.size(), ' ');
  };
  WriteFile(dir / "wide.dbf",
            table + field + "\x0D" + record(' ', first) + record('*', "gone") + record(' ', third));
  KyrDBFTable* opened = Open("wide");
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(opened->GetStoredColumns()->at(1)->length, 300);
  ASSERT_TRUE(opened->Compress()) << opened->Status().GetMessage();
  EXPECT_EQ(Rows(*opened), (std::vector<std::string>{first, third}));
  const std::string packed = ReadFile(dir / "wide.dbf");
  // The header and two records of 301 bytes, with nothing after them.
  ASSERT_EQ(packed.size(), 65u + 2 * 301);
  EXPECT_EQ(static_cast<std::uint8_t>(packed[32 + 16]), 0x2C);
  EXPECT_EQ(static_cast<std::uint8_t>(packed[32 + 17]), 0x01);
  // Compares the raw record, padding included, and not just the decoded text.
  EXPECT_EQ(packed.substr(65, 301), record(' ', first));
}

// Numbers of every width and scale that a field allows, ties at the last decimal and negatives
// that round to zero among them, as Python's fixed-point format writes them; a row is refused
// exactly when one of its numbers is longer than its field.
TEST_F(Interop, NumbersOfEveryWidthAndScaleAreWrittenAsPythonFormatsThem) {
  // The 64-bit generator is needed for the draw below 1,000,000,000,000, which is more than 32
  // bits can give.
  std::mt19937_64 random(5);
  std::string script = "import struct\nbad = []\nchecked = 0\n";
  for (std::uint32_t width = 1; width <= 20; ++width) {
    std::vector<std::string> names;
    // A scale needs two more characters for a digit and the point, so width 2 allows only scale 0,
    // width 5 goes up to 3 and width 20 up to 15.
    for (std::uint16_t scale = 0; scale <= 15 && (scale == 0 || scale + 2u <= width); ++scale)
      names.push_back("N" + std::to_string(scale));
    // The specifications keep pointers into `names`, so that vector is complete before they are
    // taken and does not change while `columns` is in use.
    std::vector<ColumnSpec> columns;
    for (std::size_t i = 0; i < names.size(); ++i)
      columns.push_back(
          {names[i].c_str(), KyrDatabaseType::Decimal, width, static_cast<std::uint16_t>(i)});
    const std::string name = "w" + std::to_string(width);
    KyrDBFTable* table = Create(name, columns);
    ASSERT_NE(table, nullptr) << width;
    // Both strings grow into Python lists of rows. Accepted rows stay in insertion order, so their
    // index in `kept` is also their record's index in the file, as refused rows add no record.
    std::string kept = "kept = [", refused = "refused = [";
    for (int row = 0; row < 40; ++row) {
      std::vector<Cell> cells;
      std::string values = "[";
      for (std::size_t scale = 0; scale < columns.size(); ++scale) {
        // One unit in the last decimal of the column. The choices are scaled by it, so they fall
        // near what the field can just hold or just round.
        const double unit = std::pow(10.0, -static_cast<double>(scale));
        const auto digits = static_cast<double>(random() % 1000000000000);
        // With width 5 and scale 2 the first choice may reach 999.99, six characters, and the row
        // is refused. The tie 2.5 at scale 0 must become "2", as Python rounds an exact half to
        // even. The third formats as "-0.00" at scale 2, whose sign counts towards the width. The
        // last has long binary fractions.
        const double choices[] = {
            std::fmod(digits, std::pow(10.0, static_cast<double>(width))) * unit,  // may not fit
            (static_cast<double>(random() % 1000) + 0.5) * unit,                   // a tie
            -(static_cast<double>(random() % 5) + 0.4) * unit / 10,                // rounds to -0
            std::ldexp(static_cast<double>(random() % 1000000), -static_cast<int>(random() % 20))};
        const double value = (random() % 3 == 0 ? -1 : 1) * choices[random() % 4];
        char text[40];
        // 17 digits after the point make 18 significant ones, enough for Python to read back
        // exactly the same double. The comma in the format separates the list entries.
        std::snprintf(text, sizeof text, "%.17e,", value);
        cells.push_back(Cell::Num(value));
        values += text;
      }
      (Insert(*table, cells) ? kept : refused) += values + "],";
    }
    // Reads the raw file and not a library's view of it, so each field is compared character by
    // character. The offset of the first record and the record length come from bytes 8 to 11,
    // widths and scales from the descriptors, and `at = 1` steps over the deletion flag. A refused
    // row is reported when all its numbers would have fitted.
    script += kept + "]\n" + refused + "]\n" + "data = open(sys.argv[0].replace('script.py', '" +
              name + ".dbf'), 'rb').read()\n" +
              R"(size, length = struct.unpack('<HH', data[8:12])
fields = [(data[at + 16], data[at + 17]) for at in range(32, size - 1, 32)]
for row, values in enumerate(kept):
    record = data[size + row * length:size + (row + 1) * length]
    at = 1
    for (width, scale), value in zip(fields, values):
        text = record[at:at + width].decode('ascii').rstrip('\0')
        at += width
        checked += 1
        if text != '%.*f' % (scale, value):
            bad.append((width, scale, value, text))
for values in refused:
    if all(len('%.*f' % (scale, value)) <= width for (width, scale), value in zip(fields, values)):
        bad.append(('refused', width, values))
)";
  }
  // The count makes sure that enough rows were accepted for the comparison to mean something, and
  // the slice keeps a failure readable.
  script += "print(checked > 5000, bad[:5])\n";
  EXPECT_EQ(Python(dir, script), "True []\n");
}

}  // namespace
}  // namespace kyr::test
