/*
 * Checks what the JDBC driver reports about a database's structure: tables, views, columns, keys,
 * indexes, privileges and procedures. The fixture writes a small H2 schema first, then opens a
 * connection and one cursor that a test reuses for its catalog results. Most results are drained
 * by Column, which also closes them, so that the next Open call starts on a closed cursor.
 */
#include <set>

#include "jdbc_fixture.h"
#include "kyr/cursor/row.h"
#include "kyr/drivers/jdbc/cursor.h"

namespace kyr::test {
namespace {

// A_B and AXB are named so that the unescaped pattern A_B matches both; a lost escape therefore
// shows up as an extra table or column.
class JdbcCatalog : public H2Test {
 protected:
  void SetUp() override {
    PeerScript(
        "CREATE TABLE A_B(ID INT PRIMARY KEY, V VARCHAR(20)); CREATE TABLE AXB(W INT);"
        "CREATE UNIQUE INDEX A_B_V ON A_B(V); CREATE INDEX A_B_VID ON A_B(V, ID);"
        "CREATE VIEW VA AS SELECT ID FROM A_B");
    connection_ = Open();
    ASSERT_NE(connection_, nullptr);
    // The catalog calls are made on KyrJDBCCursor, so the cast is needed; it gives null for a
    // cursor of another class.
    cursor_ = dynamic_cast<KyrJDBCCursor*>(connection_->CreateCursor(
        1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
    ASSERT_NE(cursor_, nullptr);
    // Balanced by the ReleaseRef in TearDown, which googletest runs even when an assertion in
    // SetUp failed, hence the null test there.
    cursor_->AddRef();
  }
  void TearDown() override {
    if (cursor_) cursor_->ReleaseRef();
  }

  /// The texts of one column of every row of the open catalog result.
  std::multiset<std::string> Column(std::size_t column) {
    // A multiset ignores the order of the rows but keeps repeats, which matter where a column
    // belongs to two indexes.
    std::multiset<std::string> values;
    while (!cursor_->IsEOF()) {
      values.insert(TextOf(cursor_->GetCurrentRow()->getValue(column)));
      if (!cursor_->Move(KyrCursorPosition::Next, 1)) break;
    }
    // NoData tells the plain end of the rows from a move that broke off with an error.
    EXPECT_EQ(cursor_->Status().GetCode(), KyrStatusCode::NoData);
    cursor_->Close();
    return values;
  }

  KyrConnection* connection_ = nullptr;
  KyrJDBCCursor* cursor_ = nullptr;
};

TEST_F(JdbcCatalog, ListsTheTablesAndViewsOfTheDatabase) {
  std::set<std::string> names;
  for (std::uint16_t i = 0; i < connection_->GetTableCount(); ++i)
    names.insert(connection_->GetTableName(i));
  for (const char* name : {"A_B", "AXB", "VA"}) EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_FALSE(connection_->IsView("A_B"));
  EXPECT_TRUE(connection_->IsView("VA"));
}

TEST_F(JdbcCatalog, AsksOnlyForTableTypesThatTheDatabaseOffers) {
  const String anyName = "%";
  cursor_->OpenTables(nullptr, nullptr, &anyName, "ALIAS");
  EXPECT_EQ(cursor_->Status().GetCode(), KyrStatusCode::Error);
  cursor_->Close();
  // Names are patterns: '_' matches any character unless escaped.
  const String table = "A\\_B";
  cursor_->OpenTables(nullptr, nullptr, &table, "TABLE");
  constexpr std::size_t kTableName = 3;
  EXPECT_EQ(Column(kTableName), (std::multiset<std::string>{"A_B"}));
}

TEST_F(JdbcCatalog, ReadsColumnsKeysAndIndexes) {
  // Keys and indexes are asked for by the plain name, columns by a pattern, so only the latter
  // needs its '_' escaped.
  const String table = "A_B";
  const String pattern = "A\\_B";
  const String anyName = "%";
  constexpr std::size_t kColumnName = 4;
  cursor_->OpenColumns(nullptr, nullptr, &pattern, &anyName);
  EXPECT_EQ(Column(kColumnName), (std::multiset<std::string>{"ID", "V"}));
  cursor_->OpenPrimaryKeys(nullptr, nullptr, &table);
  EXPECT_EQ(Column(kColumnName), (std::multiset<std::string>{"ID"}));
  constexpr std::size_t kIndexColumn = 9;
  cursor_->OpenIndices(nullptr, nullptr, &table, true);
  // Unique only: ID from the primary key and V from A_B_V. Without that limit A_B_VID adds its two
  // columns, V and ID, which makes four rows.
  EXPECT_EQ(Column(kIndexColumn), (std::multiset<std::string>{"ID", "V"}));
  cursor_->OpenIndices(nullptr, nullptr, &table, false);
  EXPECT_EQ(Column(kIndexColumn), (std::multiset<std::string>{"ID", "V", "V", "ID"}));
}

TEST_F(JdbcCatalog, ReadsPrivilegesProceduresAndVersionColumns) {
  for (const char* sql : {"CREATE USER READER PASSWORD 'reader'", "GRANT SELECT ON A_B TO READER",
                          "CREATE ALIAS KYR_ABS FOR 'java.lang.Math.abs(int)'"})
    Execute(*connection_, sql);
  const String table = "A_B";
  const String pattern = "A\\_B";
  constexpr std::size_t kGrantee = 5;
  constexpr std::size_t kPrivilege = 6;
  cursor_->OpenTablePrivileges(nullptr, nullptr, &pattern);
  EXPECT_EQ(Column(kGrantee).count("READER"), 1u);
  // Opened a second time because Column has read the first result to its end and closed it.
  cursor_->OpenTablePrivileges(nullptr, nullptr, &pattern);
  EXPECT_EQ(Column(kPrivilege).count("SELECT"), 1u);

  const String procedures = "KYR%";
  constexpr std::size_t kProcedureName = 3;
  cursor_->OpenProcedures(nullptr, nullptr, &procedures);
  EXPECT_EQ(Column(kProcedureName), (std::multiset<std::string>{"KYR_ABS"}));

  // H2 keeps no row-version columns: the result opens, and its first move finds no row.
  cursor_->OpenVersionColumns(nullptr, nullptr, &table);
  EXPECT_EQ(cursor_->Status().GetCode(), KyrStatusCode::NoData) << cursor_->Status().GetMessage();
  EXPECT_TRUE(cursor_->IsOpenBitSet());
  EXPECT_TRUE(cursor_->IsEOF());
  cursor_->Close();
}

}  // namespace
}  // namespace kyr::test
