// Tables that Kyr writes, read by shapelib, pgdbf and python3-dbf; and tables that they write,
// read, changed and packed by Kyr.
#include <fstream>

#include "dbase_fixture.h"
#include "kyr/engine/tools.h"

namespace kyr::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

double Day(std::uint32_t word) { return KyrTools::ToDouble(Date(word)); }

using Interop = DbaseTest;

TEST_F(Interop, OtherProgramsReadWhatKyrWrites) {
  KyrDBFTable* table = Create("kyr", {{"NAME", KyrDatabaseType::VarChar, 10},
                                      {"AMOUNT", KyrDatabaseType::Decimal, 8, 2},
                                      {"BORN", KyrDatabaseType::Date},
                                      {"OK", KyrDatabaseType::Bit},
                                      {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  const std::string longMemo(70000, 'm');
  ASSERT_TRUE(Insert(*table, {Cell::Str("Ann"), Cell::Num(12.5), Cell::Num(Day(20010101)),
                              Cell::Bool(true), Cell::Str("first memo")}));
  ASSERT_TRUE(Insert(*table, {}));
  ASSERT_TRUE(Insert(*table, {Cell::Str("Zo\xC3\xAB"), Cell::Num(-3.25), Cell::Num(Day(19991231)),
                              Cell::Bool(false), Cell::Str(longMemo)}));
  ASSERT_TRUE(Insert(*table, {Cell::Str("Bob"), Cell::Num(1)}));
  ASSERT_TRUE(Delete(*table, 4));
  ASSERT_TRUE(Update(*table, 1, {{2, Cell::Num(99.99)}}));
  const std::string file = dir / "kyr.dbf";

  const std::string dump = RunProgram("dbfdump " + file);
  EXPECT_TRUE(Contains(dump, "Ann")) << dump;
  EXPECT_TRUE(Contains(dump, "99.99")) << dump;
  EXPECT_TRUE(Contains(dump, "-3.25")) << dump;

  const std::string sql = RunProgram("pgdbf -s cp1252 -m " + dir / "kyr.dbt" + " " + file);
  EXPECT_TRUE(Contains(sql, "Ann\t99.99\t2001-01-01\tt\tfirst memo")) << sql;
  EXPECT_TRUE(Contains(sql, "Zo\xC3\xAB\t-3.25\t1999-12-31\tf\t" + longMemo)) << sql.substr(0, 400);
  EXPECT_FALSE(Contains(sql, "Bob")) << "deleted records are not copied";

  const std::string rows = Python(dir, R"(
t = dbf.Table(sys.argv[0].replace('script.py', 'kyr.dbf'), codepage='cp1252')
t.open()
for r in t:
    print(dbf.is_deleted(r), repr(r.name.strip()), r.amount, r.born, r.ok, len(r.note or ''))
)");
  EXPECT_EQ(rows,
            "False 'Ann' 99.99 2001-01-01 True 10\n"
            "False '' None None None 0\n"
            "False 'Zoë' -3.25 1999-12-31 False 70000\n"
            "True 'Bob' 1.0 None None 0\n");

  // Renamed and packed, the table reads the same without its deleted record.
  ASSERT_TRUE(table->Rename("moved")) << table->Status().GetMessage();
  KyrDBFTable* moved = Open("moved");
  ASSERT_NE(moved, nullptr);
  ASSERT_TRUE(moved->Compress()) << moved->Status().GetMessage();
  const std::string packed =
      RunProgram("pgdbf -s cp1252 -m " + dir / "moved.dbt" + " " + dir / "moved.dbf");
  EXPECT_TRUE(Contains(packed, "Ann\t99.99\t2001-01-01\tt\tfirst memo")) << packed.substr(0, 400);
  EXPECT_TRUE(Contains(packed, "Zo\xC3\xAB\t-3.25\t1999-12-31\tf\t" + longMemo));
  EXPECT_FALSE(Contains(packed, "Bob"));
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
  RunProgram("dbfcreate " + file + " -s NAME 12 -n COUNT 6 0 -n PRICE 9 3");
  RunProgram("dbfadd " + file + " Alpha 7 1.25");
  RunProgram("dbfadd " + file + " '' '' ''");
  RunProgram("dbfadd " + file + " Gamma -12 1000.5");
  KyrDBFTable* table = Open("shp");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Rows(*table),
            (std::vector<std::string>{"Alpha|7|1.25", "NULL|NULL|NULL", "Gamma|-12|1000.5"}));
  ASSERT_TRUE(Delete(*table, 1));
  ASSERT_TRUE(Insert(*table, {Cell::Str("Delta"), Cell::Num(3), Cell::Num(0.001)}));
  ASSERT_TRUE(table->Compress()) << table->Status().GetMessage();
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
    ASSERT_EQ(table->GetStoredColumns()->Count(), 6) << "FoxPro's extra header bytes are no fields";
    const std::string day = std::to_string(static_cast<int>(Day(20010101)));
    EXPECT_EQ(Rows(*table, true),
              (std::vector<std::string>{"Ann|12.5|" + day + "|1|first memo",
                                        "Zo\xC3\xAB|-3.25|NULL|0|" + std::string(2000, 'x'),
                                        "*Bob|1|NULL|NULL|NULL"}));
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
  const std::string show =
      "t = dbf.Table(sys.argv[0].replace('script.py', 'fox.dbf'))\n"
      "t.open()\n"
      "for r in t:\n"
      "    print(dbf.is_deleted(r), r.name.strip(), repr(r.note)[:20], repr(r.pic)[:40])\n";
  Python(dir, make);
  const std::string before = Python(dir, show);
  KyrDBFTable* table = Open("fox");
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Compress()) << table->Status().GetMessage();
  ASSERT_EQ(Rows(*table).size(), 3u);
  const std::string after = Python(dir, show);
  EXPECT_EQ(after, before.substr(before.find('\n') + 1));
  EXPECT_EQ(static_cast<std::uint8_t>(ReadFile(dir / "fox.dbf")[0]), 0xF5);
  EXPECT_FALSE(DirEntry(dir / "fox.dbt").Exists());
  // Altering cannot write a general field: it refuses and leaves the table as it was.
  ODbRef<KyrColumn> added(Connection()->CreateColumn("EXTRA", KyrDatabaseType::VarChar, 4, 0,
                                                     ColumnFlags{ColumnFlag::Nullable}));
  added->position = table->GetColumns()->Count();
  table->GetColumns()->Append(added);
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(Python(dir, show), after);
}

TEST_F(Interop, ATableOfLongerDescriptorsIsRefusedNotReadAsRows) {
  // dBase 7 writes a 68-byte header, its language driver name where dBase III keeps the first
  // descriptor, and descriptors of 48 bytes with 32-byte names.
  auto header = [](std::uint8_t version, std::size_t length, std::size_t fields) {
    std::string bytes(32, '\0');
    bytes[0] = static_cast<char>(version);
    bytes[4] = 1;
    bytes[8] = static_cast<char>(length + fields * 48 + 1);
    bytes[10] = 11;
    return bytes;
  };
  std::string dbase7 = header(0x04, 68, 1) + "DBWINUS0" + std::string(28, '\0');
  std::string field(48, '\0');
  field.replace(0, 4, "NAME");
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
    EXPECT_NE(Connection()->Status().GetMessage().find(dir / (name + ".dbf")), std::string::npos)
        << Connection()->Status().GetMessage();
  }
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
  table += field + "\x0D" + " 0000000008" + " 0000000010";
  WriteFile(dir / "d4.dbf", table);
  std::string memo(512, '\0');
  memo[0] = 12;
  memo[20] = 64;
  auto value = [](const std::string& text) {
    std::string block = std::string("\xFF\xFF\x08\x00", 4);
    std::uint32_t length = static_cast<std::uint32_t>(text.size() + 8);
    for (int i = 0; i < 4; ++i) block += static_cast<char>(length >> (8 * i));
    block += text;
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
  field[16] = 0x2C;
  field[17] = 0x01;
  const std::string first = std::string(260, 'a') + "end";
  const std::string third = "short";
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
  ASSERT_EQ(packed.size(), 65u + 2 * 301);
  EXPECT_EQ(static_cast<std::uint8_t>(packed[32 + 16]), 0x2C);
  EXPECT_EQ(static_cast<std::uint8_t>(packed[32 + 17]), 0x01);
  EXPECT_EQ(packed.substr(65, 301), record(' ', first));
}

}  // namespace
}  // namespace kyr::test
