// Tables, indexes and relations through the Adabas D driver, judged by psql on the database
// behind the stand-in client.
#include <gmock/gmock.h>

#include <functional>

#include "drivers/adabas/adabas_fixture.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/index.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"

namespace kyr::test {
namespace {

using ::testing::HasSubstr;

// Looks at one table from both sides: a test edits it through the driver's objects, then asks the
// database itself through PeerQuery what became of it. The server holds unquoted names in lower
// case while the driver shows them in upper case, so the same table is "docs" for ServerColumns
// and "DOCS" for CreateTable or OpenTable.
class AdabasSchema : public AdabasTest {
 public:
  /// The table's columns as the server has them: name, type, length or precision and scale,
  /// nullability, and "stamp" for a column stamped by the server, in their order.
  std::string ServerColumns(const std::string& table) {
    // Joining a NULL to a text with || gives NULL, so each coalesce drops an attribute that the
    // type lacks. An integer has no character length and reads "id integer 32,0 NO", a varchar has
    // no precision and reads "name character varying 30 NO", and a bytea has neither, so a change
    // of its length can't be seen here.
    return PeerQuery(
        "SELECT string_agg(column_name || ' ' || data_type || coalesce(' ' || "
        "character_maximum_length, '') || coalesce(' ' || numeric_precision || ',' || "
        "numeric_scale, '') || ' ' || is_nullable || CASE WHEN column_default LIKE '%stamp()%' "
        "THEN ' stamp' ELSE '' END, '; ' ORDER BY ordinal_position) FROM "
        "information_schema.columns WHERE table_schema = '" +
        ServerSchema() + "' AND table_name = '" + table + "'");
  }
  // Changes only the driver's list of columns; the server hears of it with the table's Update.
  void Add(KyrTable& table, const char* name, KyrDatabaseType type, std::uint32_t length,
           std::uint16_t scale, ColumnFlags flags) {
    ODbRef<KyrColumn> column(Connection().CreateColumn(name, type, length, scale, flags));
    // Slot 0 of the list is no table column, so the count before the append is the new column's
    // position. With four columns the count is 5, and the fifth column gets position 5.
    column->position = table.GetColumns()->Count();
    table.GetColumns()->Append(column);
  }
  // Finds a relation by its exact name in the connection's list and opens it by index, or gives
  // null if none bears the name. The pointer brings no extra reference, so a test that needs the
  // relation after it leaves the list must take one.
  KyrRelation* Relation(const std::string& name) {
    KyrAdaConnection& connection = Connection();
    for (std::uint16_t i = 0; i < connection.GetRelationCount(); ++i)
      if (connection.GetRelationName(i) == name) return connection.OpenRelation(i);
    return nullptr;
  }
};

// The two key flags are kept together, so that MovesTheAlteredPrimaryKey sets or clears both in
// one call.
const ColumnFlags kKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};
const ColumnFlags kNullable{ColumnFlag::Nullable};
// The driver shows a column whose default is the server's stamp function as auto-increment.
// Nullability is a separate flag, so kStamp alone makes a NOT NULL column and kStamp | kNullable
// one that takes NULL.
const ColumnFlags kStamp{ColumnFlag::AutoIncrement};

std::string ToUpper(std::string text) {
  // The cast to unsigned char is needed because std::toupper has no defined result for negative
  // values other than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Writes the list as one comparable text, with "*" after a key column and "+" after a stamped one,
// as in "ID*,CODE+,NAME". The loop starts at 1 to pass over slot 0.
std::string Columns(const KyrColumns& columns) {
  std::string text;
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    const KyrColumn& column = *columns.at(i);
    // The parentheses matter: + binds tighter than ?:, so without them every name after the first
    // would be replaced by a bare comma.
    text += (i > 1 ? "," : "") + column.name;
    if (column.flags.Has(kKey)) text += "*";
    if (column.flags.Has(ColumnFlag::AutoIncrement)) text += "+";
  }
  return text;
}

// In a catalog search pattern the underscore stands for any one character, so "A_B" taken as a
// pattern would match AXB too. The second table is there to show up as OTHER and MORE if the name
// is not matched literally.
TEST_F(AdabasSchema, ReadsTheColumnsOfExactlyThatTableWithItsStamps) {
  Connection();  // makes the server's stamp function
  // The server looks up the function in a DEFAULT when the table is made, so the connection that
  // creates stamp() has to come before this statement.
  Peer(
      "CREATE TABLE a_b (id integer PRIMARY KEY, code bytea DEFAULT \"domain\".stamp(), "
      "name varchar(10) NOT NULL); CREATE TABLE axb (other integer, more integer)");
  KyrTable* table = Connection().OpenTable("A_B");
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  EXPECT_EQ(Columns(*table->GetStoredColumns()), "ID*,CODE+,NAME");
  const KyrColumn& code = *table->GetStoredColumns()->at(2);
  // The server stores the stamp as bytea, yet the driver must show it as the Adabas type for such
  // a column, which is Char.
  EXPECT_EQ(code.type, KyrDatabaseType::Char);
  EXPECT_EQ(code.defaultValue, "DEFAULT STAMP");
  EXPECT_FALSE(table->GetStoredColumns()->at(3)->flags.Has(ColumnFlag::Nullable));
}

TEST_F(AdabasSchema, CreatesWithAdabasDefinitions) {
  KyrTable* table = Connection().CreateTable("DOCS");
  // The precision 10 given here does not come back: the server has a plain integer and reports its
  // width in bits, 32,0. For PRICE the 9 and 2 are kept, since decimal carries them.
  Add(*table, "ID", KyrDatabaseType::Integer, 10, 0, kKey);
  Add(*table, "PRICE", KyrDatabaseType::Decimal, 9, 2, kNullable);
  Add(*table, "NAME", KyrDatabaseType::VarChar, 30, 0, {});
  Add(*table, "TAG", KyrDatabaseType::Char, 4, 0, kStamp);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(ServerColumns("docs"),
            "id integer 32,0 NO; price numeric 9,2 YES; name character varying 30 NO; tag bytea "
            "NO stamp");
  // The statement leaves out tag, so the column's default must fill it. Two distinct values for
  // two rows show that the default is run for each row, not once for the table.
  Peer("INSERT INTO docs (id, name) VALUES (1, 'one'), (2, 'two')");
  EXPECT_EQ(PeerQuery("SELECT count(DISTINCT tag) FROM docs"), "2") << "every row is stamped";
}

TEST_F(AdabasSchema, AltersColumnsInPlaceAndKeepsTheirRows) {
  Connection();  // makes the server's stamp function
  Peer(
      "CREATE TABLE grow (id integer PRIMARY KEY, name varchar(10) NOT NULL, tag bytea NOT NULL "
      "DEFAULT \"domain\".stamp(), mark bytea); INSERT INTO grow (id, name) VALUES (1, 'one'), "
      "(2, 'two')");
  // Taken before any edit. A stamp column that was dropped and added again would be filled anew,
  // so equal hex texts afterwards show that the old column is still there.
  const std::string rows = PeerQuery("SELECT id, name, encode(tag, 'hex') FROM grow ORDER BY id");
  KyrTable* table = Connection().OpenTable("GROW");
  ASSERT_NE(table, nullptr);
  // All five edits below go out in a single Update, so altered, newly stamped and added columns
  // have to work side by side.
  KyrColumns& edited = *table->GetColumns();
  edited.at(2)->length = 40;                           // longer
  edited.at(2)->flags.Set(ColumnFlag::Nullable);       // and nullable
  edited.at(3)->flags.Set(ColumnFlag::Nullable);       // the stamp, only nullable
  edited.at(4)->flags.Set(ColumnFlag::AutoIncrement);  // a stamp for a column that had none
  Add(*table, "SERIAL", KyrDatabaseType::Char, 8, 0, kStamp | kNullable);  // a new stamp
  ASSERT_TRUE(table->Update()) << table->Status().GetSQLState() << " "
                               << table->Status().GetMessage();
  // The length 8 of SERIAL leaves no mark, as bytea has no length. ID was not touched and must
  // read as it did before.
  EXPECT_EQ(ServerColumns("grow"),
            "id integer 32,0 NO; name character varying 40 YES; tag bytea YES stamp; mark bytea "
            "YES stamp; serial bytea YES stamp");
  EXPECT_EQ(PeerQuery("SELECT id, name, encode(tag, 'hex') FROM grow ORDER BY id"), rows)
      << "no column was dropped and added again";
}

TEST_F(AdabasSchema, AltersOnItsOwnConnectionAndKeepsTheKeyAndTheStamp) {
  Connection();  // makes the server's stamp function
  Peer(
      "CREATE TABLE widen (id smallint PRIMARY KEY, tag bytea NOT NULL DEFAULT "
      "\"domain\".stamp()); INSERT INTO widen (id) VALUES (1), (2)");
  const std::string rows = PeerQuery("SELECT id, encode(tag, 'hex') FROM widen ORDER BY id");
  KyrTable* table = Connection().OpenTable("WIDEN");
  ASSERT_NE(table, nullptr);
  // The key has to survive the change of type from smallint to integer; the query on pg_constraint
  // below checks that it still covers id.
  table->GetColumns()->at(1)->type = KyrDatabaseType::Integer;  // a key column changes type
  table->GetColumns()->at(2)->length = 12;                      // the stamp grows
  // The connection and the table are already open, so once the file is removed, whatever Record()
  // finds can only have been written during Update. A driver that altered the table over a second
  // connection would leave an entry there.
  std::remove(KernelFile("record").c_str());
  ASSERT_TRUE(table->Update()) << table->Status().GetSQLState() << " "
                               << table->Status().GetMessage();
  EXPECT_EQ(Record(), "") << "a second connection ran the local administration again";
  // The longer stamp looks the same at the server, so what counts here is that its NOT NULL and
  // its default are still in place.
  EXPECT_EQ(ServerColumns("widen"), "id integer 32,0 NO; tag bytea NO stamp");
  EXPECT_EQ(PeerQuery("SELECT string_agg(a.attname, ',') FROM pg_constraint c JOIN pg_attribute "
                      "a ON a.attrelid = c.conrelid AND a.attnum = ANY(c.conkey) WHERE c.contype "
                      "= 'p' AND c.conrelid = 'widen'::regclass"),
            "id");
  EXPECT_EQ(PeerQuery("SELECT id, encode(tag, 'hex') FROM widen ORDER BY id"), rows);
}

// Runs each refused change against a fresh table with one row. Update must fail with an error
// status, and the columns, the stamped row and the primary key must be as they were, even where
// part of the change could have been carried out.
TEST_F(AdabasSchema, RefusesWhatItCannotAlterInPlace) {
  Connection();  // makes the server's stamp function
  struct Case {
    const char* table;
    // The cases mix lambdas with and without captures, which are all of different types;
    // std::function lets them share one array.
    std::function<void(KyrColumns&)> change;
  };
  // The column is nullable, so the row already in the table gives no reason to refuse it. Only the
  // type is left to decide.
  const auto addOdd = [this](KyrColumns& c, const char* name, KyrDatabaseType type) {
    ODbRef<KyrColumn> column(Connection().CreateColumn(name, type, 4, 0, kNullable));
    column->position = c.Count();
    c.Append(column);
  };
  // The first case takes the stamp flag from a column that has the stamp, and that alone must be
  // refused. The others ask for a type the server lacks: for the key column, beside a dropped
  // column, and beside a new column that would be accepted by itself.
  const Case cases[] = {
      {"keep", [](KyrColumns& c) { c.at(2)->flags.Clear(ColumnFlag::AutoIncrement); }},
      // A key column of a type the server lacks: the key stays too.
      {"keyed", [](KyrColumns& c) { c.at(1)->type = KyrDatabaseType::Bit; }},
      // A dropped column beside a new one of a type the server lacks keeps its rows.
      {"gone",
       [&](KyrColumns& c) {
         c.Remove(2);
         addOdd(c, "ODD", KyrDatabaseType::Other);
       }},
      // A new column beside one of a type the server lacks is not left added.
      {"half",
       [&](KyrColumns& c) {
         // X comes before ODD in the list, so a driver that adds columns one at a time would have
         // added X by the time ODD is refused.
         addOdd(c, "X", KyrDatabaseType::Integer);
         addOdd(c, "ODD", KyrDatabaseType::Other);
       }},
  };
  for (const Case& c : cases) {
    // The loop shares its checks between the cases; the trace tells which table a failure belongs
    // to.
    SCOPED_TRACE(c.table);
    const std::string name = c.table;
    Peer("CREATE TABLE " + name +
         " (id integer PRIMARY KEY, tag bytea DEFAULT \"domain\".stamp()); "
         "INSERT INTO " +
         name + " (id) VALUES (1)");
    const std::string columns = ServerColumns(name);
    KyrTable* table = Connection().OpenTable(ToUpper(name));
    ASSERT_NE(table, nullptr);
    c.change(*table->GetColumns());
    EXPECT_FALSE(table->Update());
    EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_EQ(ServerColumns(name), columns);
    // count(tag) leaves out NULLs, so "1" means that both the row and its stamp are still there.
    // count(*) would give 1 even if the stamp had been lost.
    EXPECT_EQ(PeerQuery("SELECT count(tag) FROM " + name), "1");
    // A change to a key column may need the key dropped first, so the test makes sure that a
    // refusal hasn't left the table without one.
    EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_constraint WHERE contype = 'p' AND conrelid = '" +
                        name + "'::regclass"),
              "1");
  }
}

// Takes the key from a alone to a and b, then to b alone, through one table object. The second
// Update therefore also depends on the object knowing the state that the first one left.
TEST_F(AdabasSchema, MovesTheAlteredPrimaryKey) {
  Peer(
      "CREATE TABLE k (a varchar(5) PRIMARY KEY, b integer NOT NULL); INSERT INTO k VALUES ('1', "
      "2)");
  KyrTable* table = Connection().OpenTable("K");
  ASSERT_NE(table, nullptr);
  table->GetColumns()->at(2)->flags.Set(kKey);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  // The names are sorted by their place in the table, so "a,b" tells which columns form the key
  // but not their order within it.
  const std::string key =
      "SELECT string_agg(a.attname, ',' ORDER BY a.attnum) FROM pg_constraint c JOIN "
      "pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = ANY(c.conkey) WHERE c.contype = "
      "'p' AND c.conrelid = 'k'::regclass";
  EXPECT_EQ(PeerQuery(key), "a,b");
  // The column leaves the key and grows in the same Update. It stays NOT NULL, because nothing
  // sets its nullable flag, so the server must report "a character varying 9 NO".
  table->GetColumns()->at(1)->flags.Clear(kKey);
  table->GetColumns()->at(1)->length = 9;  // and it changes on its way out
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(PeerQuery(key), "b");
  EXPECT_EQ(ServerColumns("k"), "a character varying 9 NO; b integer 32,0 NO");
  EXPECT_EQ(PeerQuery("SELECT a, b FROM k"), "1|2");
}

TEST_F(AdabasSchema, RenamesInPlaceAndDrops) {
  Peer("CREATE TABLE old (id integer PRIMARY KEY); INSERT INTO old VALUES (5)");
  KyrTable* table = Connection().OpenTable("OLD");
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Rename("NEW")) << table->Status().GetMessage();
  // Finding the row under the new name shows that the table was renamed, not made again empty.
  EXPECT_EQ(PeerQuery("SELECT id FROM new"), "5");
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_tables WHERE tablename = 'old' AND schemaname = '" +
                      ServerSchema() + "'"),
            "0");
  // The same object drops the table, so it must have taken on the name NEW. The count that follows
  // covers the whole schema and needs it to hold no other table.
  ASSERT_TRUE(table->Drop()) << table->Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_tables WHERE schemaname = '" + ServerSchema() + "'"),
            "0");
}

TEST_F(AdabasSchema, MakesAndDropsIndexes) {
  Peer("CREATE TABLE ix (id integer PRIMARY KEY, code varchar(8))");
  KyrTable* table = Connection().OpenTable("IX");
  ASSERT_NE(table, nullptr);
  KyrIndex* index = table->CreateIndex("IX_CODE");
  ASSERT_NE(index, nullptr);
  index->SetFlags(IndexFlags{IndexFlag::Unique});
  // The index gets a clone, because the descending flag and the position set below belong to the
  // index and must not reach the table's stored column.
  ODbRef<KyrColumn> key(table->GetStoredColumns()->at(2)->Clone());
  key->flags.Set(ColumnFlag::Descending);
  // This is the place within the index: CODE is column 2 of the table but gets position 1 here, as
  // the index has no columns yet.
  key->position = index->GetColumns()->Count();
  index->GetColumns()->Append(key);
  ASSERT_TRUE(index->Update()) << index->Status().GetMessage();
  // PostgreSQL writes the definition out in its own form and names DESC only when it applies, so
  // this one text covers uniqueness, table, column and direction.
  EXPECT_THAT(
      PeerQuery("SELECT indexdef FROM pg_indexes WHERE indexname = 'ix_code'"),
      HasSubstr("UNIQUE INDEX ix_code ON " + ServerSchema() + ".ix USING btree (code DESC)"));
  ASSERT_TRUE(index->Drop()) << index->Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_code'"), "0");
}

TEST_F(AdabasSchema, DropsOnlyTheIndexAndKnowsTheServersKeyIndex) {
  // A foreign key may bear the name of an index; dropping the index leaves it.
  Peer(
      "CREATE TABLE ref (code varchar(8) PRIMARY KEY); CREATE TABLE ix (id integer, code "
      "varchar(8)); CREATE UNIQUE INDEX sysprimarykeyindex ON ix (id); CREATE INDEX ix_ref ON "
      "ix (code); ALTER TABLE ix ADD CONSTRAINT ix_ref FOREIGN KEY (code) REFERENCES ref");
  // The table declares no primary key, yet IsPrimaryKey() must be true for the index named
  // sysprimarykeyindex and false for ix_ref.
  KyrTable* table = Connection().OpenTable("IX");
  ASSERT_NE(table, nullptr);
  // Indexes are listed with the qualifier the catalog gives them.
  const auto open = [&](const std::string& name) -> KyrIndex* {
    for (std::uint16_t i = 0; i < table->GetIndexCount(); ++i) {
      // A listed name matches whole or after a dot, so a qualified IX_REF is found while MYIX_REF
      // is not. The index is then opened by the name as listed, qualifier included.
      const std::string listed = table->GetIndexName(i);
      if (listed == name || listed.ends_with("." + name)) return table->OpenIndex(listed);
    }
    return nullptr;
  };
  KyrIndex* key = open("SYSPRIMARYKEYINDEX");
  ASSERT_NE(key, nullptr) << table->Status().GetMessage();
  EXPECT_TRUE(key->IsPrimaryKey());
  KyrIndex* index = open("IX_REF");
  ASSERT_NE(index, nullptr) << table->Status().GetMessage();
  EXPECT_FALSE(index->IsPrimaryKey());
  ASSERT_TRUE(index->Drop()) << index->Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_ref' AND schemaname "
                      "= '" +
                      ServerSchema() + "'"),
            "0");
  // The foreign key shares the name ix_ref, so a driver that dropped the constraint instead of the
  // index would be caught here.
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_constraint WHERE conname = 'ix_ref' AND conrelid = "
                      "'ix'::regclass"),
            "1");
}

TEST_F(AdabasSchema, ReadsWritesAndDropsTheRightForeignKey) {
  Peer(
      "CREATE TABLE person (id integer PRIMARY KEY); CREATE TABLE link (id integer PRIMARY KEY, "
      "author integer, reviewer integer)");
  KyrAdaConnection& connection = Connection();
  const std::string s = User() + ".";
  // Builds a foreign key from one column of LINK to PERSON's ID and sends it with Update. Both
  // calls differ only in name, column and delete rule, so the two keys join the same pair of
  // tables.
  const auto make = [&](const char* name, const char* column, std::uint16_t rule) {
    KyrRelation* relation = connection.CreateRelation(name);
    relation->SetReferencingTable(s + "LINK");
    relation->SetReferencedTable(s + "PERSON");
    relation->SetDeleteRule(rule);
    KyrTable* link = connection.OpenTable(s + "LINK");
    KyrColumnRelation* pair = relation->CreateColumn(*link->GetStoredColumns()->Find(column), "ID");
    pair->position = relation->GetColumns()->Count();
    relation->GetColumns()->Append(pair);
    // This is an EXPECT because the fatal ASSERT macros return without a value and can't be used
    // in a lambda that returns a pointer.
    EXPECT_TRUE(relation->Update()) << relation->Status().GetMessage();
    return relation;
  };
  make("BY_AUTHOR", "AUTHOR", RelationRule::Cascade);
  // With an empty name the server chooses one. The relation must take that name over, as the
  // lookup in the list further down uses it.
  KyrRelation* unnamed = make("", "REVIEWER", RelationRule::SetNull);
  EXPECT_FALSE(KyrRelation::IsTempName(unnamed->GetName())) << "the server's name is taken";
  // confdeltype is a letter, "c" for cascade and "n" for set null. The second key is checked by "
  // n" alone, since its name is the server's choice.
  const std::string keys =
      "SELECT string_agg(conname || ' ' || confdeltype::text, ', ' ORDER BY conname) FROM "
      "pg_constraint WHERE contype = 'f' AND conrelid = 'link'::regclass";
  const std::string named = PeerQuery(keys);
  EXPECT_THAT(named, HasSubstr("by_author c"));
  EXPECT_THAT(named, HasSubstr(" n"));
  // Read again from the catalog, each with its own rule; dropping one leaves the other.
  KyrRelation* second = Relation(unnamed->GetName());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetDeleteRule(), RelationRule::SetNull);
  ASSERT_TRUE(second->Drop()) << second->Status().GetMessage();
  EXPECT_EQ(PeerQuery(keys), "by_author c");
}

TEST_F(AdabasSchema, ReportsARelationThatIsGoneRatherThanReadAnother) {
  // The catalog lists the keys of every schema: the names are this test's own.
  Peer(
      "CREATE TABLE person (id integer PRIMARY KEY); CREATE TABLE link (id integer PRIMARY KEY, "
      "author integer CONSTRAINT gone_author REFERENCES person ON DELETE CASCADE, reviewer integer "
      "CONSTRAINT kept_reviewer REFERENCES person ON DELETE SET NULL)");
  KyrRelation* author = Relation("GONE_AUTHOR");
  ASSERT_NE(author, nullptr);
  // The failed Refresh below takes the relation off the connection's list, so the test holds its
  // own reference while it still uses the pointer.
  author->AddRef();
  // The key goes behind the driver's back. The one that stays joins the same two tables, so a
  // Refresh that searched by tables alone would find kept_reviewer and wrongly succeed.
  Peer("ALTER TABLE link DROP CONSTRAINT gone_author");
  EXPECT_FALSE(author->Refresh()) << "the other key between the two tables is no match";
  author->ReleaseRef();
  // The String argument selects the lookup by name; the Relation helper uses the one by index.
  EXPECT_EQ(Connection().OpenRelation(String("GONE_AUTHOR")), nullptr) << "it left the list";
  KyrRelation* reviewer = Relation("KEPT_REVIEWER");
  ASSERT_NE(reviewer, nullptr);
  EXPECT_TRUE(reviewer->Refresh()) << reviewer->Status().GetMessage();
  EXPECT_EQ(reviewer->GetDeleteRule(), RelationRule::SetNull);
}

}  // namespace
}  // namespace kyr::test
