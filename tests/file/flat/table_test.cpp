/*
 * Checks the reading of delimited text files as tables, from splitting one line up to whole
 * queries. Most tests write a file into the fixture's folder, open a connection whose options name
 * the delimiters, header or character set, and compare the rows or columns that come back. Others
 * call the table directly to check row positions, or make system reads fail in the middle of a
 * scan. Where a test needs other options, it closes and clears the shared connection before it
 * opens the next one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "file/text_fixture.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/table.h"
#include "kyr/engine/tools.h"
#include "kyr/file/flat/flat_string.h"
#include "kyr/file/flat/table.h"
#include "kyr/platform/io/fault_injection.h"
#include "kyr/platform/number/number_formatter.h"
#include "support/run.h"

namespace kyr::test {
namespace {

using Type = KyrDatabaseType;

TEST(FlatString, SplitsByTheLineGrammar) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  };
  // A quote opens quoted text only at the start of a field, so ab"c keeps its quote. Inside, a
  // doubled quote stands for one, and what follows the closing quote is appended as it is: "f"g"h
  // gives fg"h. A quote left open runs to the end of the line. An empty line has no fields, while
  // two delimiters alone make three empty ones.
  const Case cases[] = {
      {"", {}},
      {"a;b;c", {"a", "b", "c"}},
      {"a;\"b;c\";d", {"a", "b;c", "d"}},
      {"\"say \"\"hi\"\"\";x", {"say \"hi\"", "x"}},
      {"ab\"c;d", {"ab\"c", "d"}},
      {"\"ab\"cd;e", {"abcd", "e"}},
      {";;", {"", "", ""}},
      {"\"open;to the end", {"open;to the end"}},
      {"\"\"", {""}},
      {"x;\"\"", {"x", ""}},
      {"\"a\"\"b\";\"c\"\"\";d\"\"e;\"f\"g\"h", {"a\"b", "c\"", "d\"\"e", "fg\"h"}},
      {"\"\"\"\";;\"x;y\"\"\";\"", {"\"", "", "x;y\"", ""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> fields;
    // The quoted flags have no expected values in the table; they serve to check that both ways of
    // splitting agree on them.
    std::vector<bool> quoted;
    for (const auto& field : KyrFLATString::Split(c.line, ';', '"')) {
      fields.push_back(field.text);
      quoted.push_back(field.quoted);
    }
    EXPECT_EQ(fields, c.fields) << c.line;
    // Left in the line itself, the fields are the same.
    String line = c.line;
    std::vector<KyrFLATString::FieldView> views;
    KyrFLATString::SplitInPlace(line, ';', '"', views);
    std::vector<std::string> inPlace;
    std::vector<bool> inPlaceQuoted;
    for (const auto& view : views) {
      inPlace.emplace_back(view.text);
      inPlaceQuoted.push_back(view.quoted);
    }
    EXPECT_EQ(inPlace, c.fields) << c.line;
    EXPECT_EQ(inPlaceQuoted, quoted) << c.line;
    EXPECT_EQ(KyrFLATString::GetTokenCount(c.line, ';', '"'), c.fields.size()) << c.line;
  }
  // Tokens count from 0, so 2 names the third field. A number past the last field gives an empty
  // text.
  EXPECT_EQ(KyrFLATString::GetToken("a;\"b;c\";d", 2, ';', '"'), "d");
  EXPECT_EQ(KyrFLATString::GetToken("a;b", 5, ';', '"'), "");
}

class TextTable : public TextTest {
 protected:
  struct Column {
    std::string name;
    Type type;
    std::uint32_t length;
    std::uint16_t scale;
    // The vectors of columns are compared as a whole, which needs equality here, and the output
    // operator below lets a failed comparison print its columns readably.
    friend bool operator==(const Column&, const Column&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Column& c) {
      return out << c.name << ' ' << static_cast<int>(c.type) << '(' << c.length << ',' << c.scale
                 << ')';
    }
  };

  std::vector<Column> Columns(const std::string& table) {
    std::vector<Column> columns;
    KyrTable* opened = connection->OpenTable(table);
    EXPECT_TRUE(opened) << connection->Status().GetMessage();
    // The failure is already recorded above; the empty list lets the caller go on to its next
    // case.
    if (!opened) return columns;
    const KyrColumns& stored = *opened->GetStoredColumns();
    // Slot 0 is not a column of the file, so the walk starts at 1, and an empty file yields an
    // empty list.
    for (std::uint16_t i = 1; i < stored.Count(); ++i)
      columns.push_back(
          {stored.at(i)->name, stored.at(i)->type, stored.at(i)->length, stored.at(i)->scale});
    return columns;
  }
};

// With a header, blank lines before it are skipped and repeated names get a number, compared
// without regard to case: A, A, B, a become A, A1, B, a2. The types then come from the line right
// after the header, so a blank line there makes text columns.
TEST_F(TextTable, GuessesNamesAndTypesFromOneLine) {
  struct Case {
    const char* options;
    const char* content;
    std::vector<Column> columns;
  };
  // The form of a value decides its type. Without a decimal delimiter, bare digits make an
  // integer, while a quoted 42, -5 and 12.5 stay text. With DECDEL set to a comma, 12,5 becomes a
  // decimal and 125 a double, but 1,2,3 is text. Once THODEL is a point, thousands must be
  // grouped: 12.345 is a number, 1234 and .234 are not. An impossible date such as 31.02.2024 is
  // text.
  const Case cases[] = {
      {"",
       "123;x;\"42\";;-5;12.5\n",
       {{"C1", Type::Integer, 0, 0},
        {"C2", Type::VarChar, 255, 0},
        {"C3", Type::VarChar, 255, 0},
        {"C4", Type::VarChar, 255, 0},
        {"C5", Type::VarChar, 255, 0},
        {"C6", Type::VarChar, 255, 0}}},
      {";DECDEL=,",
       "12,5;125;1,2,3\n",
       {{"C1", Type::Decimal, 15, 2}, {"C2", Type::Double, 0, 0}, {"C3", Type::VarChar, 255, 0}}},
      {";DECDEL=,;THODEL=.",
       "1.234,5;1234;12.345;.234\n",
       {{"C1", Type::Decimal, 15, 2},
        {"C2", Type::VarChar, 255, 0},
        {"C3", Type::Double, 0, 0},
        {"C4", Type::VarChar, 255, 0}}},
      {"",
       "2024-02-29;13:45:10;2024-02-29 13:45:10;31.02.2024\n",
       {{"C1", Type::Date, 0, 0},
        {"C2", Type::Time, 0, 0},
        {"C3", Type::Timestamp, 0, 0},
        {"C4", Type::VarChar, 255, 0}}},
      // The quoted delimiter does not shift the fields: the third one is the number.
      {"",
       "\"a;b\";x;7\n",
       {{"C1", Type::VarChar, 255, 0}, {"C2", Type::VarChar, 255, 0}, {"C3", Type::Integer, 0, 0}}},
      {";HDR=1",
       "\n\nA;A;B;a\n1;2;3;4\n",
       {{"A", Type::Integer, 0, 0},
        {"A1", Type::Integer, 0, 0},
        {"B", Type::Integer, 0, 0},
        {"a2", Type::Integer, 0, 0}}},
      {";HDR=TRUE", "x;y\n\n1;2\n", {{"x", Type::VarChar, 255, 0}, {"y", Type::VarChar, 255, 0}}},
      {";HDR=0", "x;y\n", {{"C1", Type::VarChar, 255, 0}, {"C2", Type::VarChar, 255, 0}}},
      {";DEL=9", "1\t2\n", {{"C1", Type::Integer, 0, 0}, {"C2", Type::Integer, 0, 0}}},
      {";DEL=||", "1|x\n", {{"C1", Type::Integer, 0, 0}, {"C2", Type::VarChar, 255, 0}}},
      {";DEL=,;STR='", "'1,2',3\n", {{"C1", Type::VarChar, 255, 0}, {"C2", Type::Integer, 0, 0}}},
      {";DEL=;DECDEL=", "1;2,5\n", {{"C1", Type::Integer, 0, 0}, {"C2", Type::VarChar, 255, 0}}},
      {";FIX=1", "1;2\n", {{"C1", Type::Integer, 0, 0}, {"C2", Type::Integer, 0, 0}}},
      {"", "", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case has a file of its own, g1, g2 and so on, so no table is described from another
    // case's content.
    const std::string name = "g" + std::to_string(++n);
    Write(name + ".txt", c.content);
    if (connection) connection->Close();
    connection = environment->OpenConnection("TYP=TXT;DSN=" + folder.Path() + c.options);
    ASSERT_TRUE(connection) << environment->Status().GetMessage();
    EXPECT_EQ(Columns(name), c.columns) << c.options << " " << c.content;
    connection->Close();
    connection = nullptr;
  }
}

TEST_F(TextTable, ReadsFieldsAsTheirTypes) {
  // The first data line sets the types, yet -2.5 comes back whole under a column whose first value
  // is 1. Text that does not fit its column reads as NULL, and so does an empty field, even in the
  // text column; a blank line is a row of NULLs. Blanks around text are kept. Dates come back as
  // days since 1 January 1900.
  Write("t.txt",
        "n;d;s\n"
        "1;2024-01-31;\"a;b\"\n"
        "-2.5;;\"x\"\"y\"\n"
        "abc;not a date;\n"
        ";1999-12-31;  blank  \n"
        "\n"
        "1,5e3;2000-02-29;z\n");
  Connection(";HDR=1");
  EXPECT_EQ(Query("SELECT * FROM t"), (Rows{{"1", "45320", "a;b"},
                                            {"-2.5", "NULL", "x\"y"},
                                            {"NULL", "NULL", "NULL"},
                                            {"NULL", "36523", "  blank  "},
                                            {"NULL", "NULL", "NULL"},
                                            {"15000", "36583", "z"}}));  // ',' groups thousands
}

TEST_F(TextTable, DatesReadAsTheNumberFormatterReadsThem) {
  // Dates of the form YYYY-MM-DD take a quicker way than the others: both must give what the
  // environment's number formatter gives, and a possible date its day from 1 January 1900.
  const std::vector<std::string> texts = {
      "2001-01-01",  "2000-02-29", "1900-02-29", "2001-13-01", "2001-00-10", "2001-04-31",
      "0000-01-01",  "9999-12-31", "1899-12-31", "2001-1-01",  "2001/01/01", " 2001-01-02",
      "2001-01-02 ", "20010101",   "2001-01-0x", "12-01-2001", "01.02.2001", "2001-01-01 10:00"};
  std::string content = "d\n";
  for (const std::string& text : texts) content += text + "\n";
  Write("t.txt", content);
  Connection(";HDR=1");
  const Rows rows = Query("SELECT * FROM t");
  // Stops here on a wrong count, since the rows are indexed by the position of their text below.
  ASSERT_EQ(rows.size(), texts.size());
  QwNumberFormatter& formatter = *environment->GetNumberFormatter();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::uint32_t key = 0;
    double number = 0;
    std::string expected = "NULL";
    // What the formatter does not accept as a number or date stays expected as NULL, so the test
    // holds the quick way to the formatter's verdict on refused texts too.
    if (formatter.IsNumberFormat(texts[i], key, number)) {
      XaqAny value;
      value.setDouble(KyrTools::ToStandardDate(formatter, number));
      expected = TextOfValue(value);
    }
    EXPECT_EQ(rows[i], (std::vector<std::string>{expected})) << texts[i];
  }
  using namespace std::chrono;
  // Counts days by the calendar, independently of the formatter, so an error common to both
  // readings would still show. 1 January 1900 is day 0, which makes 1 January 2001 day 36890.
  const auto day = [](year_month_day date) {
    return std::to_string((sys_days(date) - sys_days(year{1900} / January / 1)).count());
  };
  EXPECT_EQ(rows[0][0], day(year{2001} / January / 1));
  EXPECT_EQ(rows[1][0], day(year{2000} / February / 29));
  EXPECT_EQ(rows[7][0], day(year{9999} / December / 31));
  // 1900 was no leap year, so its 29 February is not a date, unlike that of 2000 two lines of the
  // file before.
  EXPECT_EQ(rows[2][0], "NULL");
}

TEST_F(TextTable, DecimalAndThousandsDelimitersAreReadOut) {
  // Thousands delimiters are dropped and the decimal delimiter becomes the point: 1.234,5 reads as
  // 1234.5 and 1.000 as one thousand, not as one.
  Write("t.txt", "1.234,5;7\n12,25;1.000\n");
  Connection(";DECDEL=,;THODEL=.");
  EXPECT_EQ(Query("SELECT * FROM t"), (Rows{{"1234.5", "7"}, {"12.25", "1000"}}));
}

TEST_F(TextTable, EveryLineEndEndsARowAndALastLineWithoutOneIsARow) {
  // The pair \r\n must count as one line end; taken as two it would put a row of NULLs between b
  // and c.
  Write("t.txt", "a;1\nb;2\r\nc;3\rd;4");
  Connection();
  EXPECT_EQ(Query("SELECT * FROM t"), (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
}

TEST_F(TextTable, IsReadOnlyAndMovesForwardOnly) {
  Write("t.txt", "a;1\nb;2\n");
  Connection();
  // Taken before the refused statements, so the comparison after them shows that no file in the
  // folder was changed, added or removed.
  const std::map<std::string, std::string> before = folder.Snapshot();
  for (const char* sql :
       {"DELETE FROM t", "UPDATE t SET C1 = 'x'", "INSERT INTO t VALUES ('c', 3)"}) {
    const KyrStatus status = Refusal(sql);
    EXPECT_EQ(status.GetCode(), KyrStatusCode::Error) << sql;
    EXPECT_EQ(status.GetSQLState(), "S1C00") << sql;
  }
  EXPECT_EQ(folder.Snapshot(), before);
  KyrTable* table = connection->OpenTable("t");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetPrivileges().ToBits(), 0x14);
  ::chmod((folder / "u.txt").c_str(), 0444);
  Write("u.txt", "x\n");
  // The mode must be in place before the table is opened, because the privileges checked below
  // depend on whether the file can be written. They lack the bit 0x04 that the writable file's
  // table has.
  ASSERT_EQ(::chmod((folder / "u.txt").c_str(), 0444), 0);
  KyrTable* readOnly = connection->OpenTable("u");
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly->GetPrivileges().ToBits(), 0x10);
}

TEST_F(TextTable, ReadsBackFilesWrittenByPythonsCsvModule) {
  // Each dialect writes the same rows; the connection reads them with the matching options.
  struct Dialect {
    const char* name;
    const char* python;  // keyword arguments of csv.writer
    const char* encoding;
    const char* options;
    bool header;
  };
  const Dialect dialects[] = {
      {"comma", "delimiter=',', lineterminator='\\n'", "utf-8", ";DEL=,;HDR=1", true},
      {"semi", "delimiter=';', lineterminator='\\r\\n', quoting=csv.QUOTE_ALL", "utf-8", "", false},
      {"tab", "delimiter='\\t', lineterminator='\\r'", "utf-8", ";DEL=9;HDR=1", true},
      {"pipe", "delimiter='|', quotechar=\"'\", lineterminator='\\n'", "utf-8",
       ";DEL=|;STR=';HDR=1", true},
      {"ansi", "delimiter=',', lineterminator='\\r\\n', quoting=csv.QUOTE_ALL", "cp1252",
       ";DEL=,;CHARSET=ANSI;HDR=1", true},
      {"dos", "delimiter=';', lineterminator='\\n'", "cp850", ";CHARSET=IBMPC_850", false},
  };
  // The values contain the delimiters and quote characters of the dialects, so the writer has to
  // quote some of them in each file. The accented letters check the character sets, and the outer
  // blanks must survive.
  const std::vector<std::vector<std::string>> rows = {
      {"plain", "with, comma", "with; semicolon"},
      {"quote \" inside", "apostrophe ' inside", "tab\tinside"},
      {"caf\xc3\xa9",
       "gr\xc3\xbc\xc3\x9f"
       "e",
       "pipe | inside"},
      {"  spaces  ", "x", "last"},
  };
  std::string data = "rows = [";
  for (const auto& row : rows) {
    data += "[";
    for (const auto& value : row) {
      data += "'";
      // Builds a Python literal in single quotes, so an apostrophe has to be escaped or it would
      // end the literal. A tab is written as an escape too.
      for (const char c : value)
        data += c == '\'' ? std::string("\\'") : c == '\t' ? "\\t" : std::string(1, c);
      data += "',";
    }
    data += "],";
  }
  data += "]\n";
  for (const Dialect& d : dialects) {
    const std::string file = folder / (std::string(d.name) + ".txt");
    // The empty newline argument keeps Python from translating line ends, so the file holds
    // exactly the line terminator of its dialect.
    const std::string script = "import csv\n" + data + "with open('" + file +
                               "', 'w', newline='', encoding='" + d.encoding +
                               "') as f:\n    w = csv.writer(f, " + d.python + ")\n" +
                               (d.header ? "    w.writerow(['first', 'second', 'third'])\n" : "") +
                               "    w.writerows(rows)\n";
    const RunResult run = RunProgram({"python3", "-c", script});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    if (connection) connection->Close();
    connection = environment->OpenConnection("TYP=TXT;DSN=" + folder.Path() + d.options);
    ASSERT_TRUE(connection) << environment->Status().GetMessage();
    // The expected rows are the same UTF-8 texts for each dialect, whatever character set the file
    // on disk uses.
    EXPECT_EQ(Query(std::string("SELECT * FROM ") + d.name), rows) << d.name;
    if (d.header) {
      // Needs the names from the header line. The stored value is a small x, so the comparison has
      // to ignore case to find the last row.
      EXPECT_EQ(Query(std::string("SELECT third, first FROM ") + d.name + " WHERE second = 'X'"),
                (Rows{{"last", "  spaces  "}}))
          << d.name;
    }
    connection->Close();
    connection = nullptr;
  }
}

TEST_F(TextTable, RowsAreFoundAgainByTheOffsetOfTheirLine) {
  // A row's position is the byte offset at which its line starts: the header takes 5 bytes,
  // first;1 with its two-byte line end 9 more, which gives 14, and second;2 with its line end
  // another 9, which gives 23.
  Write("t.txt", "head\nfirst;1\r\nsecond;2\nthird;3");
  Connection(";HDR=1");
  auto* table = dynamic_cast<KyrFLATTable*>(connection->OpenTable("t"));
  ASSERT_TRUE(table);
  // The table is driven directly here instead of through a cursor, so the test holds the table's
  // lock itself until it ends.
  const auto lock = table->Lock();
  KyrColumns& columns = *table->GetStoredColumns();
  const ODbRef<ODbRow> row = new ODbRow(columns, true);
  KyrRowPosition position = 0;
  std::vector<std::pair<KyrRowPosition, std::string>> seen;
  ASSERT_TRUE(table->SeekRow(KyrFileCursorPosition::First, 0, position));
  // SeekRow moves to a line and FetchRow then reads it, so the two alternate. The loop ends when a
  // seek finds no further line, which must show as NoData and not as an error.
  do {
    ASSERT_TRUE(table->FetchRow(*row, columns, true));
    seen.emplace_back(GetRowPositionValue(*row), TextOfValue(row->getValue(1)));
  } while (table->SeekRow(KyrFileCursorPosition::Next, 1, position));
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::NoData);
  EXPECT_EQ(seen, (std::vector<std::pair<KyrRowPosition, std::string>>{
                      {5, "first"}, {14, "second"}, {23, "third"}}));
  table->Status().SetCode(KyrStatusCode::Success);  // as the cursor resets it before each call
  // Going back is possible by bookmark with an offset seen earlier, while the step to the prior
  // row below is refused.
  ASSERT_TRUE(table->SeekRow(KyrFileCursorPosition::Bookmark, 14, position));
  ASSERT_TRUE(table->FetchRow(*row, columns, true));
  EXPECT_EQ(TextOfValue(row->getValue(1)), "second");
  EXPECT_FALSE(table->SeekRow(KyrFileCursorPosition::Prior, 1, position));
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
  table->Status().SetCode(KyrStatusCode::Success);
  // The file has 30 bytes, so this offset lies past its end; that counts as no data, not as an
  // error.
  EXPECT_FALSE(table->SeekRow(KyrFileCursorPosition::Bookmark, 1000, position));
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::NoData);
}

TEST_F(TextTable, AReadErrorInMidScanIsReported) {
  std::string content;
  // Around 300 KB of rows, so that reading the file takes more than a single small read and a
  // failure can strike after some rows were already read.
  for (int i = 0; i < 20000; ++i) content += std::to_string(i) + ";row " + std::to_string(i) + "\n";
  Write("big.txt", content);
  Connection();
  for (const char* sql : {"SELECT * FROM big ORDER BY C2", "SELECT COUNT(*) FROM big",
                          "SELECT DISTINCT C2 FROM big"}) {
    HeldCursor cursor = Cursor(sql, false);
    // Prepared before the faults are set, so that only the execution runs into them.
    ASSERT_TRUE(cursor->Prepare(sql, false));
    {
      // The faults end with this block, which lets the second Open below read undisturbed.
      const sys::ScopedFaults faults({sys::SystemCall::Read, 4, false});
      EXPECT_FALSE(cursor->Open()) << sql;
    }
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << sql;
    // The next execution reads the file again, whole.
    EXPECT_TRUE(cursor->Open()) << sql << ": " << cursor->Status().GetMessage();
  }
  // This cursor opens before the faults are set, so the failure has to surface in a move rather
  // than in Open.
  HeldCursor growing = Cursor("SELECT * FROM big");
  ASSERT_TRUE(growing->IsOpenBitSet());
  const sys::ScopedFaults faults({sys::SystemCall::Read, 1, true});
  bool failed = false;
  // Makes at most one move for each row of the file and stops at the first that fails. The status
  // check after it tells a read error from a plain end of data.
  for (int i = 0; i < 20000 && !failed; ++i) {
    if (!growing->Move(KyrCursorPosition::Next, 1)) failed = true;
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(growing->Status().GetCode(), KyrStatusCode::Error);
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Spreadsheet programs begin their UTF-8 files with a byte-order mark, which is no text.
TEST_F(TextTest, AByteOrderMarkOfUtf8IsNoPartOfTheFirstField) {
  const std::string mark = "\xEF\xBB\xBF";
  Write("bom.txt", mark + "id;name\n1;a\n2;b\n");
  Connection(";HDR=1");
  // Finds the column by its name and compares it as a number; a mark left in the header would make
  // the name differ from id.
  EXPECT_EQ(Query("SELECT id FROM bom WHERE id = 2"), (Rows{{"2"}}));
  EXPECT_EQ(Query("SELECT * FROM bom ORDER BY name DESC"), (Rows{{"2", "b"}, {"1", "a"}}));
  connection->Close();
  connection = nullptr;
  // Without a header the first line is data, so the mark has to be absent from a value as well as
  // from a name.
  Connection();
  EXPECT_EQ(Query("SELECT C1 FROM bom"), (Rows{{"id"}, {"1"}, {"2"}}));
  connection->Close();
  connection = nullptr;
  // Read as another character set, the bytes are characters of it.
  Connection(";CHARSET=ANSI");
  // Each of the three bytes of the mark becomes one character, and each of these takes two bytes
  // in UTF-8, so six bytes stand before id.
  EXPECT_EQ(Query("SELECT C1 FROM bom"), (Rows{{"\xC3\xAF\xC2\xBB\xC2\xBFid"}, {"1"}, {"2"}}));
}

}  // namespace
}  // namespace kyr::test
