// The dBase connection: character sets, packing every table, metadata and shared files.
#include <filesystem>

#include "dbase_fixture.h"
#include "kyr/engine/meta_data.h"
#include "kyr/file/dbase/connection.h"
#include "kyr/platform/io/fault_injection.h"

namespace kyr::test {
namespace {

using DbaseConnection = DbaseTest;

TEST_F(DbaseConnection, NamesAndTextsAreInTheConnectionsCharacterSet) {
  struct Case {
    const char* option;
    std::string name;  // "ÄB" as stored
    std::string text;  // "é" as stored
  };
  // Ä and é are one byte in both sets: 0x8E and 0x82 without an option, 0xC4 and 0xE9 with ANSI.
  // The literals are split before the B because B is a hexadecimal digit and would otherwise be
  // read as part of the escape.
  for (const Case& c : {Case{"",
                             "\x8E"
                             "B",
                             "\x82"},
                        Case{";CHARSET=ANSI",
                             "\xC4"
                             "B",
                             "\xE9"}}) {
    SCOPED_TRACE(c.option);
    KyrConnection* connection = Connect(c.option);
    const std::string table = c.option[0] ? "ansi" : "dos";
    KyrDBFTable* created = Create(table,
                                  {{"\xC3\x84"
                                    "B",
                                    KyrDatabaseType::VarChar, 4}},
                                  connection);
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(Insert(*created, {Cell::Str("\xC3\xA9")}));
    connection->Close();
    const std::string bytes = ReadFile(dir / (table + ".dbf"));
    // The first column descriptor follows the 32-byte file header and starts with the column's
    // name. The added zero is the name's end, so the comparison covers three bytes.
    EXPECT_EQ(bytes.substr(32, 3), c.name + '\0');
    // One column makes a header of 32 + 32 + 1 = 65 bytes, so byte 65 opens the first record. The
    // blank there marks a live record, and the text follows it directly.
    EXPECT_EQ(bytes.substr(65, 2), " " + c.text);
    KyrDBFTable* opened = Open(table, Connect(c.option));
    ASSERT_NE(opened, nullptr);
    // Name and value come back in UTF-8 whatever set the file uses, so the same two expectations
    // hold for both cases.
    EXPECT_NE(opened->GetStoredColumns()->Find("\xC3\x84"
                                               "B"),
              nullptr);
    EXPECT_EQ(Rows(*opened), (std::vector<std::string>{"\xC3\xA9"}));
  }
}

TEST_F(DbaseConnection, CompressPacksEveryTableAndNamesThoseItCannot) {
  for (const char* name : {"a", "b"}) {
    KyrDBFTable* table = Create(name, {{"N", KyrDatabaseType::Decimal, 4, 0}});
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Insert(*table, {Cell::Num(i)}));
    // One of the four records is deleted, which gives packing something to remove: a packed table
    // holds 3 records, one left alone would still count 4.
    ASSERT_TRUE(Delete(*table, 2));
  }
  Connection()->Close();
  // The third table is a copy of a good one with only its version byte changed to 0x30, a value
  // that the header check refuses. It sits beside a and b to show that one bad table does not stop
  // the others from being packed.
  std::string bad = ReadFile(dir / "a.dbf");
  bad[0] = 0x30;
  WriteFile(dir / "c.dbf", bad);
  // The option packs while connecting. A table that cannot be packed does not make the connection
  // fail: it opens with SuccessWithInfo and a message that names the table.
  KyrConnection* connection = Connect(";COMPRESS=1");
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::SuccessWithInfo);
  EXPECT_NE(connection->Status().GetMessage().find(": c."), std::string::npos)
      << connection->Status().GetMessage();
  for (const char* name : {"a", "b"}) {
    KyrDBFTable* table = Open(name, connection);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetRecordCount(), 3u) << name;
  }
  EXPECT_FALSE(connection->DoCmd(3, {}));
  // With the unreadable table gone, the same work started as a command has nothing to report and
  // must end in plain Success.
  std::filesystem::remove(dir / "c.dbf");
  connection->Close();
  KyrConnection* again = Connect();
  EXPECT_TRUE(again->DoCmd(KyrDBFConnection::kCompressCommand, {}));
  EXPECT_EQ(again->Status().GetCode(), KyrStatusCode::Success);
}

TEST_F(DbaseConnection, MetadataAnswersTheFileLimits) {
  XDatabaseDescriptorRef meta = Connection()->GetMetaData();
  ASSERT_TRUE(meta.is());
  struct Case {
    MetaLimit limit;
    std::int32_t value;
  };
  for (const Case& c : {Case{MetaLimit::ColumnName, 10},
                        {MetaLimit::ColumnsInIndex, 1},
                        {MetaLimit::ColumnsInTable, 128},
                        {MetaLimit::Index, 118},
                        {MetaLimit::CharacterLiteral, 254}})
    EXPECT_EQ(meta->getLimit(static_cast<std::int16_t>(c.limit)), c.value);
  // Columns cannot be declared NOT NULL here, which is why the fixture creates its columns as
  // nullable.
  EXPECT_FALSE(meta->isCapable(static_cast<std::int16_t>(MetaCapability::NotNullColumns)));
  EXPECT_EQ(meta->getInfo(static_cast<std::int16_t>(MetaInfo::Indexes)).getINT16(), 3);
}

TEST_F(DbaseConnection, ASecondConnectionOpensAHeldTableForReading) {
  KyrDBFTable* first = Create("t", {{"N", KyrDatabaseType::Decimal, 4, 0}});
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Insert(*first, {Cell::Num(1)}));
  // The first table stays open on the fixture's shared connection while a new connection opens the
  // same file. The second open must succeed but fall back to read-only, so its insert is refused
  // and the first table keeps its right to write.
  KyrDBFTable* second = Open("t", Connect());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->IsOpenedReadOnly());
  EXPECT_FALSE(Insert(*second, {Cell::Num(2)}));
  EXPECT_EQ(Rows(*second), (std::vector<std::string>{"1"}));
  EXPECT_FALSE(first->IsOpenedReadOnly());
}

TEST_F(DbaseConnection, SeekRowMovesAndStopsAtTheEnds) {
  KyrDBFTable* table = Create("t", {{"N", KyrDatabaseType::Decimal, 4, 0}});
  ASSERT_NE(table, nullptr);
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(Insert(*table, {Cell::Num(i)}));
  using enum KyrFileCursorPosition;
  struct Case {
    KyrFileCursorPosition position;
    std::int64_t offset;
    KyrRowPosition from, to;
    bool found;
  };
  // SeekRow runs under the table's lock, as it does in the fixture's helpers; here one guard
  // covers the whole loop.
  auto guard = table->Lock();
  // Three records give positions 1 to 3, with 0 before the first and 4 after the last. Steps
  // beyond an end stop there: -5 from 2 ends at 0, and Next from 3 ends at 4. A bookmark to the
  // absent record 7 is different, because it leaves the position at 2.
  for (const Case& c : {Case{Next, 1, 0, 1, true},
                        {Next, 1, 3, 4, false},
                        {Prior, 1, 1, 0, false},
                        {Relative, -5, 2, 0, false},
                        {Absolute, 0, 2, 0, false},
                        {Bookmark, 7, 2, 2, false},
                        {Last, 0, 0, 3, true},
                        {First, 0, 3, 1, true}}) {
    KyrRowPosition at = c.from;
    EXPECT_EQ(table->SeekRow(c.position, c.offset, at), c.found) << static_cast<int>(c.position);
    EXPECT_EQ(at, c.to) << static_cast<int>(c.position) << " from " << c.from;
    // A seek that finds no row reports NoData and not an error. The fixture's Rows relies on this
    // to tell the end of the table from a failed read.
    if (!c.found) {
      EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::NoData);
    }
  }
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// A directory that cannot be listed is an error, never an empty database.
TEST_F(DbaseConnection, AFailedListingOfTheFolderIsAnError) {
  KyrDBFTable* table = Create("t", {{"N", KyrDatabaseType::Decimal, 4, 0}});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Insert(*table, {Cell::Num(1)}));
  // The deleted record makes the later comparison meaningful: if packing ran in spite of the
  // failed listing, the file would lose this record and its bytes would change.
  ASSERT_TRUE(Delete(*table, 1));
  Connection()->Close();
  const std::string before = ReadFile(dir / "t.dbf");
  // The listing can break at two points, when the folder is opened and when its entries are read.
  // Both must be reported as an error.
  for (const sys::SystemCall call : {sys::SystemCall::OpenDir, sys::SystemCall::ReadDir}) {
    SCOPED_TRACE(ToUnderlying(call));
    KyrConnection* connection = Connect();
    ASSERT_NE(connection, nullptr);
    {
      // With nth 1 and repeat set, the chosen call fails from its first use for as long as this
      // object lives. The inner block ends that before the file is read back and the connection
      // closed.
      sys::ScopedFaults faults({.calls = sys::SystemCalls{call}, .nth = 1, .repeat = true});
      EXPECT_FALSE(connection->DoCmd(KyrDBFConnection::kCompressCommand, {}));
      EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
      // The returned count is ignored on purpose, since a count alone could not tell a failed
      // listing from an empty folder; the status carries the answer.
      connection->GetTableCount();
      EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
    }
    EXPECT_EQ(ReadFile(dir / "t.dbf"), before) << "nothing was packed";
    connection->Close();
  }
}

}  // namespace
}  // namespace kyr::test
