#include "drivers/db2/db2_fixture.h"
#include "kyr/engine/status.h"

namespace kyr::test {
namespace {

using Db2Connection = Db2Test;

TEST_F(Db2Connection, ConnectsQueriesAndSeesThePeersRows) {
  Peer(
      "CREATE TABLE items (id integer PRIMARY KEY, name varchar(20)); "
      "INSERT INTO items VALUES (1, 'one'), (2, NULL)");
  EXPECT_EQ(Rows("SELECT ID, NAME FROM ITEMS ORDER BY ID"),
            (std::vector<std::string>{"1|one", "2|NULL"}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(Db2Test, CreatesATableThatThePeerSees) {
  KyrTable* table = Connection().CreateTable("MADE");
  const ColumnFlags nullable{ColumnFlag::Nullable};
  table->GetColumns()->Append(ODbRef<KyrColumn>(Connection().CreateColumn(
      "ID", KyrDatabaseType::Integer, 10, 0, {ColumnFlag::Key, ColumnFlag::PrimaryKey})));
  table->GetColumns()->Append(ODbRef<KyrColumn>(
      Connection().CreateColumn("NAME", KyrDatabaseType::VarChar, 20, 0, nullable)));
  ASSERT_TRUE(table->Update()) << table->Status().GetSQLState() << " "
                               << table->Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT column_name || ' ' || data_type || ' ' || is_nullable FROM "
                      "information_schema.columns WHERE table_name = 'made' AND table_schema = '" +
                      ServerSchema() + "' ORDER BY ordinal_position"),
            "id integer NO\nname character varying YES");
  KyrCursor* cursor = table->OpenCursor(1, CursorOptions{CursorOption::Translate}.ToBits());
  ASSERT_NE(cursor, nullptr) << table->Status().GetMessage();
  cursor->AddRef();
  EXPECT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
  AssignValue(*(*cursor->GetCurrentRow())[1], Int(7));
  AssignValue(*(*cursor->GetCurrentRow())[2], Text("seven"));
  EXPECT_TRUE(cursor->UpdateRow())
      << cursor->Status().GetSQLState() << " " << cursor->Status().GetMessage();
  cursor->ReleaseRef();
  EXPECT_EQ(PeerQuery("SELECT id, name FROM made"), "7|seven");
}

}  // namespace
}  // namespace kyr::test
