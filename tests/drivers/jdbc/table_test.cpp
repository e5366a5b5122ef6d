/*
 * The tests set up a schema in H2, open it through the engine and edit the column lists of tables
 * and indexes in memory. An edit takes effect in the database when Update is called, and Rename
 * works from the stored columns instead of the edited ones. GetColumns gives the list to edit and
 * GetStoredColumns the list as the database holds it, so comparing the two shows what a change
 * did. Where the database itself must be judged, Peer asks it past the engine. Failures are
 * expected as a null or false result together with a code, state or message in a Status.
 */
#include <set>
#include <string>
#include <vector>

#include "jdbc_fixture.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/index.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/table.h"

// Tables, indexes and relations of H2, made and judged by H2's own shell.

namespace kyr::test {
namespace {

// A primary key column carries both flags. A column that merely has a unique index carries Key
// alone, which the first test checks on V.
constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};

std::vector<std::string> Names(const KyrColumns& columns) {
  std::vector<std::string> names;
  // Named columns stand at positions 1 to Count() - 1, so a table of four columns has a Count() of
  // 5. Entry 0 is left out.
  for (std::uint16_t i = 1; i < columns.Count(); ++i) names.push_back(columns.at(i)->name);
  return names;
}

/// The column pairs of a relation as "FROM>TO".
std::vector<std::string> Pairs(const KyrRelation& relation) {
  std::vector<std::string> pairs;
  const KyrColumns& columns = *relation.GetColumns();
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    // An entry of another type becomes "?", so the comparison in the test fails with a readable
    // list instead of a null pointer being followed.
    const auto* pair = dynamic_cast<const KyrColumnRelation*>(columns.at(i));
    pairs.push_back(pair ? pair->name + ">" + pair->relatedName : "?");
  }
  return pairs;
}

class JdbcTable : public H2Test {
 protected:
  // The new column has no place in a table yet; Append gives it one.
  KyrColumn* Column(KyrConnection& connection, const char* name, KyrDatabaseType type,
                    std::uint32_t length, std::uint16_t scale, ColumnFlags flags) {
    return connection.CreateColumn(name, type, length, scale, flags);
  }
  static void Append(KyrTable& table, KyrColumn* column) {
    // The position is read before the append raises the count. With ID and NAME at 1 and 2,
    // Count() is 3, and that is the place of the next column.
    column->position = table.GetColumns()->Count();
    table.GetColumns()->Append(ODbRef<KyrColumn>(column));
  }
};

TEST_F(JdbcTable, DescribesExactlyThatTableWithItsTypesAndKeys) {
  // V has a unique index without being the primary key, so its flags have to tell the two apart.
  // AXB and OTHER.A_B hold columns with names of their own, W and Q, which would show up in the
  // list if the lookup reached too far.
  PeerScript(
      "CREATE TABLE A_B(ID BIGINT PRIMARY KEY, V VARCHAR(20) NOT NULL, F BOOLEAN, "
      "D DECIMAL(9,3)); CREATE TABLE AXB(W INT); CREATE UNIQUE INDEX A_B_V ON A_B(V);"
      "CREATE SCHEMA OTHER; CREATE TABLE OTHER.A_B(Q INT)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("A_B");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  const KyrColumns& columns = *table->GetColumns();
  // Neither AXB, which "A_B" matches as a pattern, nor the other schema's A_B.
  EXPECT_EQ(Names(columns), (std::vector<std::string>{"ID", "V", "F", "D"}));
  EXPECT_EQ(columns.at(1)->type, KyrDatabaseType::BigInt);
  EXPECT_TRUE(columns.at(1)->flags.Has(kPrimaryKey));
  EXPECT_FALSE(columns.at(1)->flags.Has(ColumnFlag::Nullable));
  // The unique index's NON_UNIQUE is a truth value.
  EXPECT_TRUE(columns.at(2)->flags.Has(ColumnFlag::Key));
  EXPECT_FALSE(columns.at(2)->flags.Has(ColumnFlag::PrimaryKey));
  // The declared sizes must come through: 20 from VARCHAR(20) here, and 3 from DECIMAL(9,3) below.
  EXPECT_EQ(columns.at(2)->length, 20u);
  EXPECT_EQ(columns.at(3)->type, KyrDatabaseType::Bit);
  EXPECT_TRUE(columns.at(3)->flags.Has(ColumnFlag::Nullable));
  EXPECT_EQ(columns.at(4)->scale, 3);
  EXPECT_FALSE(table->IsView());
  EXPECT_TRUE(table->GetPrivileges().Has({TablePrivilege::Select, TablePrivilege::Insert,
                                          TablePrivilege::Alter, TablePrivilege::Drop}));
}

// A list cut short by a failed fetch looks like a complete table with fewer columns. OpenTable
// therefore has to return null and leave the error on the connection, since there is no table
// object to ask.
TEST_F(JdbcTable, ACatalogFetchThatFailsIsAnErrorNotAShortTable) {
  PeerScript("CREATE TABLE T(A INT, B INT, C INT)");
  // The options for the test driver stand before the bar and H2's own URL after it. The driver
  // class has to be named as well, or the prefix would find no driver.
  const std::string url = "jdbc:kyrtest:failcolumns=2|" + Url();
  KyrConnection* connection =
      environment_->OpenConnection(ConnectString(url, "kyrtest.TestDriver"));
  ASSERT_NE(connection, nullptr) << environment_->Status().GetMessage();
  EXPECT_EQ(connection->OpenTable("T"), nullptr);
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
}

TEST_F(JdbcTable, AnIndexListThatAFailedFetchCutShortIsAnError) {
  // No unique index, so that the open's own scan of the indexes meets no row and no failure.
  PeerScript("CREATE TABLE T(A INT, B INT); CREATE INDEX IX ON T(A); CREATE INDEX IY ON T(B)");
  const std::string url = "jdbc:kyrtest:failindexes=2|" + Url();
  KyrConnection* connection =
      environment_->OpenConnection(ConnectString(url, "kyrtest.TestDriver"));
  ASSERT_NE(connection, nullptr) << environment_->Status().GetMessage();
  KyrTable* table = connection->OpenTable("T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  // The count must be asked for before the status is read. A count of 0 alone could also mean a
  // table without indexes, so the error code is what tells the two apart.
  EXPECT_EQ(table->GetIndexCount(), 0u);
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
  // The driver's own text has to reach the table's status, not just a general error.
  EXPECT_NE(table->Status().GetMessage().find("next failed"), String::npos)
      << table->Status().GetMessage();
}

TEST_F(JdbcTable, ListsAndReadsIndexesAndKeepsAnEditedOne) {
  PeerScript(
      "CREATE TABLE T(ID INT PRIMARY KEY, A INT, B INT); CREATE INDEX IX ON T(A, B DESC);"
      "CREATE UNIQUE INDEX UX ON T(B)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  // The primary key may bring an index with a name that H2 makes up, and the order of the list is
  // not fixed. A set lets the test ask for just the two names it chose.
  std::set<std::string> names;
  for (std::uint16_t i = 0; i < table->GetIndexCount(); ++i) names.insert(table->GetIndexName(i));
  EXPECT_EQ(names.count("IX"), 1u);
  EXPECT_EQ(names.count("UX"), 1u);

  KyrIndex* unique = table->OpenIndex("UX");
  ASSERT_NE(unique, nullptr) << table->Status().GetMessage();
  EXPECT_TRUE(unique->IsUnique());
  KyrIndex* index = table->OpenIndex("IX");
  ASSERT_NE(index, nullptr) << table->Status().GetMessage();
  EXPECT_FALSE(index->IsUnique());
  // Asserted rather than expected, because the next line reads position 2 and needs two columns to
  // be there.
  ASSERT_EQ(Names(*index->GetStoredColumns()), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(index->GetStoredColumns()->at(2)->flags.Has(ColumnFlag::Descending));

  // Re-made over other keys: the database takes the statement, so nothing is lost.
  KyrColumns& keys = *index->GetColumns();
  // Taking out position 2 removes B and leaves A as the sole key. The database still has both
  // until Update runs.
  keys.Remove(2);
  ASSERT_TRUE(index->Update()) << index->Status().GetMessage();
  EXPECT_EQ(Peer("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.INDEX_COLUMNS WHERE INDEX_NAME = "
                 "'IX' ORDER BY ORDINAL_POSITION"),
            (PeerRows{{"A"}}));
}

TEST_F(JdbcTable, TwoCompositeForeignKeysToOneTableStayApart) {
  // FK2 names its columns against the order of the tables, W before Z and D before C. Reading one
  // side in table order would pair W with C, so both the pairs and their order must follow the
  // declaration of the key.
  PeerScript(
      "CREATE TABLE P(A INT, B INT, C INT, D INT, PRIMARY KEY (A, B), UNIQUE (C, D));"
      "CREATE TABLE R(X INT, Y INT, Z INT, W INT,"
      " CONSTRAINT FK1 FOREIGN KEY (X, Y) REFERENCES P(A, B),"
      " CONSTRAINT FK2 FOREIGN KEY (W, Z) REFERENCES P(D, C) ON DELETE CASCADE)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  // Both keys lead from R to P, and grouping by the pair of tables would make one relation of four
  // column pairs out of them.
  ASSERT_EQ(connection->GetRelationCount(), 2);
  KyrRelation* first = connection->OpenRelation("FK1");
  KyrRelation* second = connection->OpenRelation("FK2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetReferencingTable(), "R");
  EXPECT_EQ(first->GetReferencedTable(), "P");
  EXPECT_EQ(Pairs(*first), (std::vector<std::string>{"X>A", "Y>B"}));
  EXPECT_EQ(Pairs(*second), (std::vector<std::string>{"W>D", "Z>C"}));
  EXPECT_EQ(second->GetDeleteRule(), RelationRule::Cascade);
  // FK1 names no delete rule, and that reads as Restrict.
  EXPECT_EQ(first->GetDeleteRule(), RelationRule::Restrict);

  // A refresh finds each again by its name, not as the first key to the same table.
  ASSERT_TRUE(second->Refresh()) << second->Status().GetMessage();
  EXPECT_EQ(second->GetName(), "FK2");
  EXPECT_EQ(Pairs(*second), (std::vector<std::string>{"W>D", "Z>C"}));

  // The constraint goes by plain SQL, behind the back of the open relation object, which learns of
  // it at its next Refresh.
  Execute(*connection, "ALTER TABLE R DROP CONSTRAINT FK2");
  EXPECT_FALSE(second->Refresh());
  // The state is read from the connection here, although the call was made on the relation.
  EXPECT_EQ(connection->Status().GetSQLState(), "S0002");
  EXPECT_EQ(connection->OpenRelation("FK2"), nullptr);
  // The loss of FK2 must not disturb FK1, even though both keys join the same two tables.
  ASSERT_TRUE(first->Refresh()) << first->Status().GetMessage();
  EXPECT_EQ(Pairs(*first), (std::vector<std::string>{"X>A", "Y>B"}));
}

TEST_F(JdbcTable, CreatesAltersInPlaceAndRenamesByColumnName) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->CreateTable("T");
  ASSERT_NE(table, nullptr);
  Append(*table, Column(*connection, "ID", KyrDatabaseType::Integer, 10, 0, kPrimaryKey));
  Append(*table, Column(*connection, "NAME", KyrDatabaseType::VarChar, 10, 0,
                        ColumnFlags{ColumnFlag::Nullable}));
  Append(*table, Column(*connection, "OLD", KyrDatabaseType::Integer, 10, 0,
                        ColumnFlags{ColumnFlag::Nullable}));
  // This first Update creates T with its three columns, which the insert below relies on.
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  Execute(*connection, "INSERT INTO T VALUES (1, 'one', 5), (2, 'two', 6)");

  // A wider column keeps its rows; a new one is added, a removed one dropped.
  table->GetColumns()->Find("NAME")->length = 40;
  // OLD leaves position 3 and Count() falls from 4 to 3, so EXTRA is appended at position 3.
  table->GetColumns()->Remove(3);
  Append(*table, Column(*connection, "EXTRA", KyrDatabaseType::Double, 15, 0,
                        ColumnFlags{ColumnFlag::Nullable}));
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(Names(*table->GetStoredColumns()), (std::vector<std::string>{"ID", "NAME", "EXTRA"}));

  // What the database cannot do in place is refused before anything changes: neither the
  // column to drop nor the one to add is touched.
  table->GetColumns()->Remove(3);
  // The edited list is now ID, NAME, LATER, while the stored one is still ID, NAME, EXTRA. The
  // rename further down depends on this difference.
  Append(*table, Column(*connection, "LATER", KyrDatabaseType::Integer, 10, 0,
                        ColumnFlags{ColumnFlag::Nullable}));
  // This one change makes the whole Update fail, including the drop and the add, which would have
  // been possible by themselves.
  table->GetColumns()->Find("NAME")->flags.Set(ColumnFlag::AutoIncrement);
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);

  // The copy takes the stored columns by name, whatever the caller edited.
  ASSERT_TRUE(table->Rename("U")) << table->Status().GetMessage();
  // The query covers the whole PUBLIC schema, so it also proves that T is gone. EXTRA is present
  // and LATER is absent, as in the stored list, and NAME keeps its wider length of 40.
  EXPECT_EQ(Peer("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
                 "IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = 'PUBLIC' "
                 "ORDER BY TABLE_NAME, ORDINAL_POSITION"),
            (PeerRows{{"U", "ID", "INTEGER", "null", "NO"},
                      {"U", "NAME", "CHARACTER VARYING", "40", "YES"},
                      {"U", "EXTRA", "DOUBLE PRECISION", "null", "YES"}}));
  // Both rows outlive the widening and the rename. EXTRA is null in them because it was added
  // after they were inserted.
  EXPECT_EQ(Peer("SELECT ID, NAME, EXTRA FROM U ORDER BY ID"),
            (PeerRows{{"1", "one", "null"}, {"2", "two", "null"}}));
  // Copying columns and rows does not by itself carry a primary key over, so the key is checked
  // separately.
  EXPECT_EQ(Peer("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_NAME = "
                 "'U' AND CONSTRAINT_TYPE = 'PRIMARY KEY'"),
            (PeerRows{{"1"}}));
}

TEST_F(JdbcTable, AChangeOfTheKeyDropsTheNamedConstraintAndAddsTheNewKey) {
  // The constraint name has a space and small letters, so the statement that drops it works only
  // if the name is quoted. B is NOT NULL from the start, which leaves the key as the sole change.
  PeerScript(
      "CREATE TABLE T(A INT NOT NULL, B INT NOT NULL, CONSTRAINT \"my key\" PRIMARY KEY (A))");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  // Set adds to the flags, and A keeps its own, so the wanted key is (A, B).
  table->GetColumns()->Find("B")->flags.Set(kPrimaryKey);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(Peer("SELECT KCU.COLUMN_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS TC JOIN "
                 "INFORMATION_SCHEMA.KEY_COLUMN_USAGE KCU ON TC.CONSTRAINT_NAME = "
                 "KCU.CONSTRAINT_NAME WHERE TC.TABLE_NAME = 'T' AND TC.CONSTRAINT_TYPE = "
                 "'PRIMARY KEY' ORDER BY KCU.ORDINAL_POSITION"),
            (PeerRows{{"A"}, {"B"}}));
}

TEST_F(JdbcTable, AFailureHalfWayCostsNoColumnItsRows) {
  PeerScript("CREATE TABLE T(ID INT, NAME VARCHAR(10), OLD INT); INSERT INTO T VALUES (1, 'a', 7)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  // H2 commits each change at once: the wider column stays, the new one cannot be added to a
  // table with rows, and the column to drop is still there with its rows.
  table->GetColumns()->Find("NAME")->length = 40;
  table->GetColumns()->Remove(3);
  // Without Nullable the column is NOT NULL and has no default, so the existing row (1, 'a', 7)
  // has no value to put in it.
  KyrColumn* required =
      connection->CreateColumn("REQ", KyrDatabaseType::Integer, 10, 0, ColumnFlags{});
  required->position = table->GetColumns()->Count();
  table->GetColumns()->Append(ODbRef<KyrColumn>(required));
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
  // After the failure the stored list has to match the database: neither the state before the
  // Update nor the one asked for, but NAME at 40 with OLD still present. This requires that
  // columns are added before others are dropped.
  EXPECT_EQ(Names(*table->GetStoredColumns()), (std::vector<std::string>{"ID", "NAME", "OLD"}));
  EXPECT_EQ(table->GetStoredColumns()->Find("NAME")->length, 40u);
  EXPECT_EQ(Peer("SELECT ID, NAME, OLD FROM T"), (PeerRows{{"1", "a", "7"}}));
}

TEST_F(JdbcTable, RefusesWhatWouldLoseDataOrWaitForever) {
  PeerScript("CREATE TABLE J(ID INT, O JAVA_OBJECT); CREATE TABLE T(A INT)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  // A value that no type of ours carries would not survive the copy.
  KyrTable* odd = connection->OpenTable("J");
  ASSERT_NE(odd, nullptr) << connection->Status().GetMessage();
  EXPECT_EQ(odd->GetColumns()->at(2)->type, KyrDatabaseType::Other);
  // The refusal has to come before anything is copied; the last query of this test shows J under
  // its old name and no K.
  EXPECT_FALSE(odd->Rename("K"));
  // The second connection of an alteration would wait for this transaction's locks.
  KyrTable* table = connection->OpenTable("T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  // Going from INTEGER to VARCHAR(5) is a real change of type, so Update has work to do and cannot
  // succeed by finding nothing to alter.
  table->GetColumns()->Find("A")->length = 5;
  table->GetColumns()->Find("A")->type = KyrDatabaseType::VarChar;
  ASSERT_TRUE(connection->BeginTrans());
  // The open transaction is what makes this fail. The call has to return with a state instead of
  // blocking on a lock that this same thread would have to release.
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "S1010");
  EXPECT_TRUE(connection->RollbackTrans());
  EXPECT_EQ(Peer("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                 "TABLE_SCHEMA = 'PUBLIC' ORDER BY TABLE_NAME, ORDINAL_POSITION"),
            (PeerRows{{"J", "ID", "INTEGER"}, {"J", "O", "JAVA_OBJECT"}, {"T", "A", "INTEGER"}}));
}

}  // namespace
}  // namespace kyr::test
