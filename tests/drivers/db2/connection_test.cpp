#include "drivers/db2/db2_fixture.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/status.h"
#include "kyr/engine/type_info.h"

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
  AddColumn(*table, "ID", KyrDatabaseType::Integer, 10, 0,
            {ColumnFlag::Key, ColumnFlag::PrimaryKey});
  AddColumn(*table, "NAME", KyrDatabaseType::VarChar, 20, 0, ColumnFlag::Nullable);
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

namespace kyr::test {
namespace {

TEST_F(Db2Test, DescribesTheDataSourceWithDb2sOwnAnswers) {
  // Where every DB2 server is alike the answer is fixed, whatever the client's information
  // says (it reports outer joins of every kind, and no foreign-key rules at all).
  const XDatabaseDescriptorRef meta = Connection().GetMetaData();
  ASSERT_TRUE(meta);
  struct Case {
    MetaInfo info;
    std::int16_t answer;
  };
  for (const Case& c :
       {Case{MetaInfo::AlterTable, 11}, Case{MetaInfo::Indexes, 3}, Case{MetaInfo::Views, 3},
        Case{MetaInfo::IdentifierCase, 1}, Case{MetaInfo::QuotedIdentifierCase, 4},
        Case{MetaInfo::UpdateRules, 10}, Case{MetaInfo::DeleteRules, 11},
        Case{MetaInfo::SchemaUsage, 0x1F}, Case{MetaInfo::CatalogUsage, 0},
        Case{MetaInfo::SqlConformance, 1}, Case{MetaInfo::OuterJoins, 1}})
    EXPECT_EQ(meta->getInfo(static_cast<std::int16_t>(c.info)).getINT16(), c.answer)
        << "information " << static_cast<int>(c.info);
  EXPECT_TRUE(meta->isCapable(static_cast<std::int16_t>(MetaCapability::Relations)));
}

TEST_F(Db2Test, ListsTheClientsTypesThatTheEngineKnows) {
  // The client's types, as its type list gives them: a BLOB is a long binary type, and the
  // character large objects, which the engine does not read, are left out.
  std::string types;
  for (const auto& info : Connection().GetTypeList())
    types += info->typeName + "=" + std::to_string(static_cast<int>(info->type)) + ";";
  EXPECT_EQ(types,
            "BLOB=-4;BIGINT=-5;LONG VARCHAR=-1;CHAR=1;NUMERIC=2;DECIMAL=3;INTEGER=4;SMALLINT=5;"
            "REAL=7;DOUBLE=8;DATE=91;TIME=92;TIMESTAMP=93;VARCHAR=12;");
  const KyrTypeInfo* decimal = Connection().GetColumnTypeInfo(String("DECIMAL"));
  ASSERT_NE(decimal, nullptr);
  EXPECT_EQ(decimal->precision, 31u);
  EXPECT_EQ(decimal->maximumScale, 31);
  EXPECT_EQ(decimal->createParameters, "precision,scale");
  EXPECT_TRUE(decimal->flags.Has(TypeInfoFlag::Nullable));
  EXPECT_FALSE(decimal->flags.Has(TypeInfoFlag::Currency));
  EXPECT_EQ(decimal->searchability, 2);
  const KyrTypeInfo* text = Connection().GetColumnTypeInfo(String("VARCHAR"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->literalPrefix, "'");
  EXPECT_EQ(text->searchability, 3);
}

}  // namespace
}  // namespace kyr::test
