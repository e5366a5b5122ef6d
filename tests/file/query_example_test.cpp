/*
 * Runs the query example as a separate process, with the connect string as its argument and one
 * statement per line on standard input, and checks its output, its error output and its exit code.
 * The first tests use a small text table and a folder that does not exist. The last one fills a
 * folder with dBase and FoxPro tables, some written by outside tools and some put together byte by
 * byte with Little and MemoTable, and selects from each of them in one run.
 */
#include <gtest/gtest.h>

#include "file/dbase/dbase_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace kyr::test {
namespace {

#ifndef KYR_QUERY_PROGRAM
#error "the query example must be built with the tests"
#endif

TEST(QueryExample, PrintsResultsEscapedAndReportsFailures) {
  TempDir folder;
  // Row 1 holds a real tab and row 2 a real backslash, which the tab-separated output has to
  // escape. The empty day in row 2 and the empty name in row 3 come back as NULL.
  WriteFile(folder / "t.txt",
            "id;name;day;price\n"
            "1;\"tab\there\";2024-02-29;2.5\n"
            "2;back\\slash;;-7\n"
            "3;;1999-12-31;100\n");
  // The second statement names a table that does not exist and the last is no SELECT; those after
  // the first failure must still run.
  const std::string input =
      "SELECT name, id FROM t WHERE id < 3\n"
      "SELECT * FROM nothere\n"
      "SELECT day, price FROM t ORDER BY price\n"
      "SELECT COUNT(*) FROM t WHERE name IS NULL\n"
      "SELECT id FROM t WHERE id = 99\n"
      "DELETE FROM t\n";
  const RunResult run =
      RunProgram({KYR_QUERY_PROGRAM, "TYP=TXT;HDR=1;DECDEL=.;DSN=" + folder.Path()}, input);
  // A result is a header line, its rows and an empty line, while a failed statement leaves just
  // the empty line. The query for id 99 finds no row, so its header is followed by its own empty
  // line and then by that of the DELETE.
  EXPECT_EQ(run.output,
            "name\tid\n"
            "tab\\there\t1\n"
            "back\\\\slash\t2\n"
            "\n"
            "\n"
            "day\tprice\n"
            "\\N\t-7\n"
            "2024-02-29\t2.5\n"
            "1999-12-31\t100\n"
            "\n"
            "COUNT(*)\n"
            "1\n"
            "\n"
            "id\n"
            "\n"
            "\n");
  // One failure is enough for exit code 1, though four of the six statements succeed.
  EXPECT_EQ(run.exitCode, 1);
  // One line for each failure, with its SQLSTATE first.
  EXPECT_EQ(run.errors.substr(0, 6), "S0002 ");
  // The line break in front makes sure that the second failure starts a line of its own.
  EXPECT_NE(run.errors.find("\nS1C00 "), std::string::npos) << run.errors;
}

TEST(QueryExample, ABadConnectStringFails) {
  // The folder is missing, so the run fails on connecting, whatever the statement is.
  const RunResult run = RunProgram({KYR_QUERY_PROGRAM, "TYP=TXT;DSN=/no/such/dir"}, "SELECT 1\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors.substr(0, 6), "01000 ");
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// A little-endian integer of `width` bytes.
std::string Little(std::uint32_t value, int width) {
  std::string bytes;
  // Low byte first: Little(65, 2) gives 0x41 0x00. The width must not exceed 4, since shifting a
  // 32-bit value by 32 is undefined.
  for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// A table of one memo field NOTE in records of " " and ten digits, with the version byte given.
std::string MemoTable(std::uint8_t version, const std::vector<std::uint32_t>& blocks) {
  std::string table(32, '\0');
  table[0] = static_cast<char>(version);
  table.replace(4, 4, Little(static_cast<std::uint32_t>(blocks.size()), 4));
  // The header takes 65 bytes: 32 for the file, 32 for the one field and 1 for the 0x0D that ends
  // the field list. A record takes 11, the deletion flag and ten digits.
  table.replace(8, 2, Little(65, 2));
  table.replace(10, 2, Little(11, 2));
  std::string field(32, '\0');
  field.replace(0, 4, "NOTE");
  field[11] = 'M';
  field[16] = 10;
  table += field + "\x0D";
  for (const std::uint32_t block : blocks) {
    // Zeros fill the field, so block 1 becomes 0000000001. A 32-bit number has at most ten digits,
    // so the count of zeros cannot drop below 0.
    const std::string digits = std::to_string(block);
    table += " " + std::string(10 - digits.size(), '0') + digits;
  }
  return table;
}

// Every table of a folder of dBase III, IV and 5 and FoxPro files with memos prints, values that
// come as bytes (binary FoxPro memos, long dBase IV ones) included.
TEST(QueryExample, PrintsEveryTableOfAFolderOfDbaseFiles) {
  TempDir folder;
  RunProgram("dbfcreate " + folder / "shapes.dbf" + " -s NAME 12 -n COUNT 6 0");
  RunProgram("dbfadd " + folder / "shapes.dbf" + " Alpha 7");
  Python(folder,
         "d = sys.argv[0].replace('script.py', '')\n"
         "for kind, memo in (('db3', 'a memo'), ('fp', 'a FoxPro memo')):\n"
         "    t = dbf.Table(d + kind, 'NAME C(10); NOTE M', dbf_type=kind)\n"
         "    t.open(dbf.READ_WRITE)\n"
         "    t.append(('one', memo))\n"
         "    t.append(('two', None))\n"
         "    t.close()\n"
         "t = dbf.Table(d + 'binary', 'NAME C(10); PIC G; NOTE M', dbf_type='fp')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('bin', b'\\x00\\x01\\xff', 'text'))\n"
         "t.close()\n");
  // The kind word 0 marks a FoxPro memo binary.
  std::string fpt = ReadFile(folder / "binary.fpt");
  const std::size_t text = fpt.find("text");
  ASSERT_NE(text, std::string::npos);
  // Eight bytes stand before a FoxPro memo, its kind and its length, four each with the high byte
  // first. The fifth byte before the text is thus the low byte of the kind.
  fpt[text - 5] = 0;
  WriteFile(folder / "binary.fpt", fpt);
  // dBase IV: a value of 70000 bytes comes as bytes; dBase 5 with a dBase III memo file.
  std::string dbt4(512, '\0');
  // The next free block: 70008 bytes take (70008 + 511) / 512 = 137 blocks, and block 0 is the
  // header, which gives 138.
  dbt4.replace(0, 4, Little(1 + (70008 + 511) / 512, 4));
  dbt4.replace(20, 2, Little(512, 2));
  // The length counts the 8 bytes of the value's own head too, hence 70008 for 70000 letters.
  std::string value =
      std::string("\xFF\xFF\x08\x00", 4) + Little(70008, 4) + std::string(70000, 'z');
  // Pads to whole blocks, 137 * 512 = 70144 bytes.
  value.resize((value.size() + 511) / 512 * 512, '\0');
  WriteFile(folder / "four.dbf", MemoTable(0x8B, {1}));
  WriteFile(folder / "four.dbt", dbt4 + value);
  std::string dbt3(512, '\0');
  // Block 0 is this header and block 1 holds the single value, so the next free block is 2.
  dbt3.replace(0, 4, Little(2, 4));
  // Block 0 can hold no value, so the memo of the second record is NULL.
  WriteFile(folder / "five.dbf", MemoTable(0x05, {1, 0}));
  WriteFile(folder / "five.dbt", dbt3 + "dBase 5\x1A\x1A");
  std::string input;
  for (const char* table : {"shapes", "db3", "fp", "binary", "four", "five"})
    input += std::string("SELECT * FROM ") + table + "\n";
  const RunResult run =
      kyr::test::RunProgram({KYR_QUERY_PROGRAM, "TYP=DBF;DSN=" + folder.Path()}, input);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  // Bytes print as two hex digits each after one \x; the letter z is 0x7A.
  std::string longValue = "\\x";
  for (int i = 0; i < 70000; ++i) longValue += "7a";
  // The line break before the long value and before "dBase 5" ties them to the start of a line.
  // The messages are cut short, since the long value alone has 140002 characters.
  for (const std::string& line :
       {std::string("Alpha\t7\n"), std::string("one\ta memo\n"), std::string("two\t\\N\n"),
        std::string("one\ta FoxPro memo\n"), std::string("bin\t\\N\t\\x74657874\n"),
        "\n" + longValue + "\n", std::string("\ndBase 5\n\\N\n")})
    EXPECT_NE(run.output.find(line), std::string::npos) << line.substr(0, 40) << "\n"
                                                        << run.output.substr(0, 600);
}

}  // namespace
}  // namespace kyr::test
