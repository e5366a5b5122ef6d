/*
 * Checks what a connection to a folder of files makes of its connect string, which files it lists
 * as tables, and which names it accepts for opening, renaming and dropping them. The fixture
 * writes five small files into a temporary folder, and the tests compare lists of names, SQLSTATEs
 * and the files themselves. Some tests open connections of their own through the environment,
 * others use the one the base fixture keeps.
 */
#include <gtest/gtest.h>

#include "file/text_fixture.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/table.h"
#include "kyr/file/file_connection.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/ini_manager.h"

namespace kyr::test {
namespace {

// The five files differ in extension, so that a list of tables shows which extension the
// connection went by; each holds its own digit, so that a renamed file can be told by its content.
class FileConnection : public TextTest {
 protected:
  FileConnection() {
    Write("a.txt", "1\n");
    Write("b.txt", "2\n");
    Write("t1.txt", "3\n");
    Write("c.csv", "4\n");
    Write("noext", "5\n");
  }

  /// The tables a connect string lists, or the SQLSTATE of its refusal.
  std::vector<std::string> Tables(const std::string& connect) {
    KyrConnection* opened = environment->OpenConnection("TYP=TXT;" + connect);
    // A refusal comes back as a list too, so that one comparison serves both kinds of case.
    if (!opened) return {"refused " + environment->Status().GetSQLState()};
    std::vector<std::string> names;
    for (std::uint16_t i = 0; i < opened->GetTableCount(); ++i)
      names.push_back(opened->GetTableName(i));
    opened->Close();
    return names;
  }
};

// Without EXT the tables are the .txt files, and an empty EXT picks files without any extension. A
// DSN that names one file lists its whole folder, while a pattern narrows the list: t?.txt matches
// t1 but not a. A wildcard in the extension is refused, whether it comes from the DSN or from EXT.
TEST_F(FileConnection, TheDsnNamesADirectoryAFileOrAPattern) {
  const std::string dir = folder.Path();
  struct Case {
    std::string connect;
    std::vector<std::string> tables;
  };
  const Case cases[] = {
      {"DSN=" + dir, {"a", "b", "t1"}},
      {"DSN=" + dir + ";EXT=csv", {"c"}},
      {"DSN=" + dir + ";EXT=", {"noext"}},
      {"DSN=" + dir + "/b.txt", {"a", "b", "t1"}},
      {"DSN=" + dir + "/t?.txt", {"t1"}},
      {"DSN=file://" + dir, {"a", "b", "t1"}},
      {"DSN=" + dir + "/*.*", {"refused 01000"}},
      {"DSN=" + dir + ";EXT=t?t", {"refused 01000"}},
      {"DSN=" + dir + "/missing", {"refused 01000"}},
      {"", {"refused 01000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tables(c.connect), c.tables) << c.connect;
}

// A missing DSN, an empty one and a folder that does not exist must all end in the same state and
// message.
TEST_F(FileConnection, ADsnThatNamesNothingCannotConnect) {
  for (const std::string& connect :
       std::vector<std::string>{"TYP=DBF", "TYP=TXT;DSN=" + folder / "missing", "TYP=DBF;DSN="}) {
    EXPECT_EQ(environment->OpenConnection(connect), nullptr) << connect;
    EXPECT_EQ(environment->Status().GetSQLState(), "01000") << connect;
    EXPECT_EQ(environment->Status().GetMessage(), KyrResId(KyrMessage::ConnectFailed)) << connect;
  }
}

TEST_F(FileConnection, PathVariablesAreSubstituted) {
  // The variable replaces the whole folder part, and the second form below shows that this works
  // without the file prefix too.
  JkxAppIniManagerProperty::GetIniManager().SetPathVar("kyrdata", folder.Path());
  EXPECT_EQ(Tables("DSN=file:///$(kyrdata)/a.txt"), (std::vector<std::string>{"a", "b", "t1"}));
  EXPECT_EQ(Tables("DSN=$(kyrdata)"), (std::vector<std::string>{"a", "b", "t1"}));
}

// The count reads the folder again, so a caller must ask for it before relying on names; z sorts
// last and gets index 3.
TEST_F(FileConnection, ANewFileIsListedByTheNextCount) {
  KyrConnection& opened = Connection();
  EXPECT_EQ(opened.GetTableCount(), 3);
  Write("z.txt", "6\n");
  EXPECT_EQ(opened.GetTableCount(), 4);
  EXPECT_EQ(opened.GetTableName(3), "z");
}

TEST_F(FileConnection, NamesOutsideTheDirectoryNameNoFile) {
  auto* opened = dynamic_cast<KyrFILEConnection*>(&Connection());
  ASSERT_TRUE(opened);
  // The entry is built from the name as given, with the extension added. Neither T1.txt nor the
  // folder sub has to exist for that.
  EXPECT_EQ(opened->FileEntry("T1").GetFull(), folder / "T1.txt");
  EXPECT_EQ(opened->FileEntry("sub/x").GetFull(), folder / "sub/x.txt");
  // The third name starts inside the folder and climbs out of it, so checking the first part of a
  // path is not enough. The empty name and the dot would mean the folder itself.
  for (const char* name : {"../a", "/etc/passwd", "sub/../../a", "", "."})
    EXPECT_EQ(opened->FileEntry(name).GetFlag(), DirEntryFlag::Invalid) << name;
  // Neither can a table be opened, dropped or renamed through such a name.
  const std::map<std::string, std::string> before = folder.Snapshot();
  EXPECT_FALSE(opened->OpenTable("../a"));
  // An absolute path is refused even though it leads to a table of this very folder.
  EXPECT_FALSE(opened->OpenTable(folder / "a"));
  KyrTable* table = opened->OpenTable("a");
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->Rename("../escaped"));
  EXPECT_EQ(folder.Snapshot(), before);
}

TEST_F(FileConnection, TablesAreDroppedAndRenamedButNeverOverAnother) {
  KyrConnection& opened = Connection();
  KyrTable* a = opened.OpenTable("a");
  ASSERT_TRUE(a);
  // Keeps the object alive through Drop, after which the test still needs it, until ReleaseRef at
  // the end.
  a->AddRef();
  // The file b.txt exists. A plain rename on the platform could replace it silently, so the
  // refusal has to come first.
  EXPECT_FALSE(a->Rename("b"));
  EXPECT_EQ(a->Status().GetSQLState(), "42001");
  EXPECT_EQ(ReadFile(folder / "b.txt"), "2\n");
  EXPECT_TRUE(a->IsOpenBitSet());  // open again under its old name
  {
    // While a cursor has the table open, dropping is refused; the braces end the cursor before the
    // table is renamed and dropped below.
    HeldCursor cursor = Cursor("SELECT * FROM a");
    EXPECT_FALSE(a->Drop());
    EXPECT_EQ(a->Status().GetSQLState(), "40001");
  }
  EXPECT_TRUE(a->Rename("renamed")) << a->Status().GetMessage();
  EXPECT_EQ(ReadFile(folder / "renamed.txt"), "1\n");
  EXPECT_TRUE(a->Drop()) << a->Status().GetMessage();
  EXPECT_FALSE(DirEntry(folder / "renamed.txt").Exists());
  a->ReleaseRef();
}

// The limit on the length of table names depends on the connect string: 0 means none, and without
// the option it is 8 characters.
TEST_F(FileConnection, MetadataDescribesTheDirectory) {
  const XDatabaseDescriptorRef meta = Connection(";NOFILENAMELIMIT=1").GetMetaData();
  EXPECT_EQ(meta::Limit(meta, MetaLimit::TableName), 0);
  EXPECT_EQ(meta::Limit(meta, MetaLimit::ColumnsInOrderBy), 10);
  EXPECT_EQ(meta::Text(meta, MetaInfo::DataSourceName), "file://" + folder.Path());
  EXPECT_EQ(meta::Text(meta, MetaInfo::DriverName), "TXT");
  EXPECT_TRUE(meta::Bool(meta, MetaInfo::ReadOnly));
  EXPECT_FALSE(meta::IsCapable(meta, MetaCapability::Transactions));
  connection->Close();
  // Makes the next call of Connection open a new connection, this time without the option.
  connection = nullptr;
  const XDatabaseDescriptorRef limited = Connection().GetMetaData();
  EXPECT_EQ(meta::Limit(limited, MetaLimit::TableName), 8);
  EXPECT_FALSE(Connection().IsCapable(KyrCapability::Writable));
  EXPECT_EQ(Connection().GetTypeList().size(), 10u);
  KyrStatus status;
  EXPECT_EQ(KyrFILEConnection::ServerNames(status, nullptr), "*");
}

}  // namespace
}  // namespace kyr::test
