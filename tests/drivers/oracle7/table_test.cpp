#include "kyr/engine/table.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/platform/text/encoding.h"
#include "oracle7_fixture.h"

namespace kyr::test {
namespace {

class Oracle7Tables : public Oracle7Test {
 protected:
  /// name|type|nullable of a table's columns as PostgreSQL's catalog shows them.
  PgRows Columns(const std::string& schema, const std::string& table) {
    return Pg(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), NOT a.attnotnull "
        "FROM pg_attribute a WHERE a.attrelid = '" +
        schema + "." + table +
        "'::regclass AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum");
  }
  static std::vector<std::string> Names(const KyrTable& table) {
    std::vector<std::string> names;
    for (std::uint16_t i = 1; i < table.GetStoredColumns()->Count(); ++i)
      names.push_back(table.GetStoredColumns()->at(i)->name);
    return names;
  }
  static void Add(KyrTable& table, const std::string& name, KyrDatabaseType type,
                  std::uint32_t length, ColumnFlags flags) {
    KyrColumn* column = table.CreateColumn(name, type, length, 0, flags);
    column->position = table.GetColumns()->Count();
    table.GetColumns()->Append(column);
  }
};

TEST_F(Oracle7Tables, ACreatedTableIsTheOneTheCatalogShows) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->CreateTable("MADE");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  Add(*table, "ID", KyrDatabaseType::Integer, 10, {ColumnFlag::Key, ColumnFlag::PrimaryKey});
  Add(*table, "LABEL", KyrDatabaseType::VarChar, 20, ColumnFlag::Nullable);
  Add(*table, "BIG", KyrDatabaseType::BigInt, 19, ColumnFlag::Nullable);
  Add(*table, "PART", KyrDatabaseType::Integer, 10, {ColumnFlag::Key, ColumnFlag::PrimaryKey});
  ASSERT_TRUE(table->Update()) << table->Status().GetSQLState() << " "
                               << table->Status().GetMessage();
  EXPECT_EQ(Columns(Schema(), "made"), (PgRows{{"id", "numeric(10,0)", "f"},
                                               {"label", "character varying(20)", "t"},
                                               {"big", "numeric(19,0)", "t"},
                                               {"part", "numeric(10,0)", "f"}}));
  // The key lists its columns last first.
  EXPECT_EQ(Pg("SELECT a.attname FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey) WITH "
               "ORDINALITY k(attnum, n) JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
               "a.attnum = k.attnum WHERE i.indisprimary AND i.indrelid = '" +
               Schema() + ".made'::regclass ORDER BY k.n"),
            (PgRows{{"part"}, {"id"}}));
}

TEST_F(Oracle7Tables, AnotherOwnersTableReadsItsColumnsInTheirOrderAndItsKey) {
  Pg("DROP SCHEMA IF EXISTS o7_other CASCADE; CREATE SCHEMA o7_other; "
     "CREATE TABLE o7_other.t (zeta integer, alpha varchar(5) NOT NULL, mid numeric(7,2), "
     "PRIMARY KEY (alpha))");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("O7_OTHER.T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"ZETA", "ALPHA", "MID"}));
  const KyrColumns& stored = *table->GetStoredColumns();
  EXPECT_TRUE(stored.at(2)->flags.Has(ColumnFlag::PrimaryKey));
  EXPECT_FALSE(stored.at(2)->flags.Has(ColumnFlag::Nullable));
  EXPECT_EQ(stored.at(3)->type, KyrDatabaseType::Decimal);
}

TEST_F(Oracle7Tables, ColumnsAreAddedButNeverDroppedOrChanged) {
  Pg("CREATE TABLE cols (id integer PRIMARY KEY, kept varchar(5)); INSERT INTO cols VALUES (1, "
     "'a')");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("COLS");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  Add(*table, "ADDED", KyrDatabaseType::VarChar, 8, ColumnFlag::Nullable);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(Columns(Schema(), "cols"), (PgRows{{"id", "integer", "f"},
                                               {"kept", "character varying(5)", "t"},
                                               {"added", "character varying(8)", "t"}}));
  // Dropping or changing a column is refused, and the table stays as it was.
  Pg("CREATE TABLE dropping (id integer, kept varchar(5)); CREATE TABLE changing (id integer, "
     "kept varchar(5))");
  connection->GetTableCount();
  KyrTable* dropping = connection->OpenTable("DROPPING");
  ASSERT_NE(dropping, nullptr) << connection->Status().GetMessage();
  dropping->GetColumns()->Remove(dropping->GetColumns()->FindPosition("KEPT"));
  EXPECT_FALSE(dropping->Update());
  EXPECT_EQ(dropping->Status().GetCode(), KyrStatusCode::Error);
  KyrTable* changing = connection->OpenTable("CHANGING");
  ASSERT_NE(changing, nullptr) << connection->Status().GetMessage();
  ASSERT_NE(changing->GetColumns()->Find("KEPT"), nullptr);
  changing->GetColumns()->Find("KEPT")->length = 50;
  EXPECT_FALSE(changing->Update());
  EXPECT_EQ(changing->Status().GetCode(), KyrStatusCode::Error);
  for (const char* name : {"dropping", "changing"}) {
    EXPECT_EQ(Columns(Schema(), name),
              (PgRows{{"id", "integer", "t"}, {"kept", "character varying(5)", "t"}}));
  }
  EXPECT_EQ(Pg("SELECT id, kept FROM cols"), (PgRows{{"1", "a"}}));
}

TEST_F(Oracle7Tables, ATableIsRenamedAndDropped) {
  Pg("CREATE TABLE old (id integer); INSERT INTO old VALUES (1)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("OLD");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  table->AddRef();
  ASSERT_TRUE(table->Rename("NEW")) << table->Status().GetMessage();
  EXPECT_EQ(Pg("SELECT id FROM new"), (PgRows{{"1"}}));
  EXPECT_EQ(Pg("SELECT count(*) FROM pg_tables WHERE schemaname = '" + Schema() +
               "' AND tablename = 'old'"),
            (PgRows{{"0"}}));
  ASSERT_TRUE(table->Drop()) << table->Status().GetMessage();
  table->ReleaseRef();
  EXPECT_EQ(Pg("SELECT count(*) FROM pg_tables WHERE schemaname = '" + Schema() + "'"),
            (PgRows{{"0"}}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(Oracle7Tables, RowsAreAppendedChangedAndDeletedThroughATableCursor) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->CreateTable("PEOPLE");
  ASSERT_NE(table, nullptr);
  Add(*table, "ID", KyrDatabaseType::Integer, 10, {ColumnFlag::Key, ColumnFlag::PrimaryKey});
  Add(*table, "NAME", KyrDatabaseType::VarChar, 200, ColumnFlag::Nullable);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  KyrCursor* cursor = table->OpenCursor(1, 0x08);
  ASSERT_NE(cursor, nullptr) << table->Status().GetMessage();
  CursorHold hold(cursor);
  ASSERT_TRUE(cursor->SetUpdatable(true)) << cursor->Status().GetMessage();
  ASSERT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
  XaqAny id;
  id.setINT32(7);
  (*cursor->GetCurrentRow())[1]->set(id.get(), id.getReflection());
  XaqAny name;
  name.setString(StringToOUString("seven", TextEncoding::System));
  (*cursor->GetCurrentRow())[2]->set(name.get(), name.getReflection());
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(Pg("SELECT id, name FROM people"), (PgRows{{"7", "seven"}}));
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::First, 0)) << cursor->Status().GetMessage();
  ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
  name.setString(StringToOUString("sieben", TextEncoding::System));
  (*cursor->GetCurrentRow())[2]->set(name.get(), name.getReflection());
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(Pg("SELECT id, name FROM people"), (PgRows{{"7", "sieben"}}));
  ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(Pg("SELECT count(*) FROM people"), (PgRows{{"0"}}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(Oracle7Tables, IndexesAreListedWithoutThePrimaryKeyButWithOneNamedLikeAnotherOwnersKey) {
  Pg("DROP SCHEMA IF EXISTS o7_keys CASCADE; CREATE SCHEMA o7_keys; "
     "CREATE TABLE o7_keys.u (id integer, CONSTRAINT x_pk PRIMARY KEY (id)); "
     "CREATE TABLE t (id integer, k integer, CONSTRAINT t_pk PRIMARY KEY (id)); "
     "CREATE INDEX x_pk ON t (k)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  std::vector<std::string> names;
  for (std::uint16_t i = 0; i < table->GetIndexCount(); ++i)
    names.push_back(table->GetIndexName(i));
  EXPECT_EQ(names, (std::vector<std::string>{User() + ".X_PK"}));
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(Oracle7Tables, ANameOfAnotherSpellingOpensTheTableOfItsLetters) {
  // On the server these are PEOPLE and, quoted, people.
  Pg("CREATE TABLE people (id integer); CREATE TABLE \"PEOPLE\" (id integer, other integer)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  struct Case {
    const char* name;
    const char* opened;  // null: none
    std::uint16_t columns;
  };
  for (const Case& c : {Case{"people", "people", 2}, Case{"People", "PEOPLE", 1},
                        Case{"PEOPLE", "PEOPLE", 1}, Case{"nobody", nullptr, 0}}) {
    KyrTable* table = connection->OpenTable((User() + "." + c.name).c_str());
    if (!c.opened) {
      EXPECT_EQ(table, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(table, nullptr) << c.name << ": " << connection->Status().GetMessage();
    EXPECT_EQ(table->GetFullName(), User() + "." + c.opened) << c.name;
    EXPECT_EQ(table->GetStoredColumns()->Count(), c.columns + 1) << c.name;
  }
}

}  // namespace
}  // namespace kyr::test
