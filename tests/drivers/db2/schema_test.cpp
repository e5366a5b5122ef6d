// Tables, keys, indexes, privileges and relations through the DB2 driver, judged by psql on the
// database behind the stand-in client.
#include <algorithm>
#include <set>

#include "drivers/db2/db2_fixture.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/index.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"

namespace kyr::test {
namespace {

using Db2Schema = Db2Test;

// Lists the columns in order, separated by commas, with a star after those of the primary key.
// Slot 0 is no column, and Count() includes it: a table of four columns has Count() 5 and the loop
// runs from 1 to 4.
std::string Columns(const KyrColumns& columns) {
  std::string text;
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    const KyrColumn& column = *columns.at(i);
    text += (i > 1 ? "," : "") + column.name;
    // Has() with two flags needs both: CODE carries Key through its unique index but not
    // PrimaryKey, and so gets no star.
    if (column.flags.Has({ColumnFlag::Key, ColumnFlag::PrimaryKey})) text += "*";
  }
  return text;
}

// Reads one table through the driver and compares columns, flags and index names with what the
// server's catalog says. Names are compared in upper case, as the driver shows them.
TEST_F(Db2Schema, ColumnsKeysAndIndexesMatchTheCatalog) {
  Peer(
      "CREATE TABLE orders (id integer, line integer, code varchar(8) NOT NULL, note text, "
      "PRIMARY KEY (id, line)); CREATE UNIQUE INDEX orders_code ON orders (code DESC); "
      "CREATE INDEX orders_note ON orders (note); "
      "CREATE TABLE orders_x (other integer)");  // a name that the pattern ORDERS_ matches
  KyrTable* table = Connection().OpenTable("ORDERS");
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  EXPECT_EQ(Columns(*table->GetStoredColumns()), "ID*,LINE*,CODE,NOTE");
  // Position 3 is CODE, which has a unique index and NOT NULL; position 4 is NOTE, which has
  // neither.
  EXPECT_TRUE(table->GetStoredColumns()->at(3)->flags.Has(ColumnFlag::Key)) << "unique index";
  EXPECT_FALSE(table->GetStoredColumns()->at(3)->flags.Has(ColumnFlag::Nullable));
  EXPECT_TRUE(table->GetStoredColumns()->at(4)->flags.Has(ColumnFlag::Nullable));
  // The catalog's index names, qualified by their schema, less the primary key's.
  std::set<std::string> names;
  // Index names count from 0, unlike columns. A set is used because the order in which the two
  // sides list the indexes does not matter.
  for (std::uint16_t i = 0; i < table->GetIndexCount(); ++i) names.insert(table->GetIndexName(i));
  std::set<std::string> expected;
  std::string peer = PeerQuery(
      "SELECT upper(schemaname) || '.' || upper(indexname) FROM pg_indexes "
      "WHERE tablename = 'orders' AND indexname <> 'orders_pkey'");
  // Splits the peer's answer into lines. When no newline is left, find() gives npos and min() cuts
  // it to the size: for "A\nB" the pieces end at 1 and 3, and start then becomes 4 and ends the
  // loop. An empty answer adds nothing.
  for (std::size_t start = 0; start < peer.size();) {
    const std::size_t end = std::min(peer.find('\n', start), peer.size());
    expected.insert(peer.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(names, expected);
  KyrIndex* index = table->OpenIndex(User() + ".ORDERS_CODE");
  ASSERT_NE(index, nullptr) << table->Status().GetMessage();
  EXPECT_TRUE(index->IsUnique());
  // Slot 0 and the one key column make 2.
  ASSERT_EQ(index->GetStoredColumns()->Count(), 2);
  EXPECT_TRUE(index->GetStoredColumns()->at(1)->flags.Has(ColumnFlag::Descending));
}

// Opens one table with two grants and one with none, both in a schema apart from the test's own,
// where the user's rights come from the grants alone.
TEST_F(Db2Schema, PrivilegesAreThoseGrantedToTheUser) {
  // A table of another schema: the user has only what was granted to it.
  const std::string other = ServerSchema() + "_other";
  const std::string role = ServerSchema();
  // Dropping the schema first clears what an interrupted run may have left. The role is created
  // inside a DO block because PostgreSQL has no CREATE ROLE IF NOT EXISTS, and the role outlives
  // the schema from one run to the next.
  Peer("DROP SCHEMA IF EXISTS " + other + " CASCADE; CREATE SCHEMA " + other + "; CREATE TABLE " +
       other + ".granted (a integer); CREATE TABLE " + other +
       ".hidden (a integer); DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" +
       role + "') THEN CREATE ROLE " + role + "; END IF; END $$; GRANT SELECT, INSERT ON " + other +
       ".granted TO " + role);
  // The DB2 spelling of the schema made above: the same name with the case of its letters swapped.
  const std::string schema = User() + "_OTHER";
  KyrTable* granted = Connection().OpenTable(schema + ".GRANTED");
  ASSERT_NE(granted, nullptr) << Connection().Status().GetMessage();
  // Compares the whole set, so a privilege too many fails as well as one too few.
  EXPECT_EQ(granted->GetPrivileges(),
            (TablePrivileges{TablePrivilege::Select, TablePrivilege::Insert}));
  KyrTable* hidden = Connection().OpenTable(schema + ".HIDDEN");
  // A table without grants still opens; only its set of privileges is empty.
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->GetPrivileges().ToBits(), 0) << "no grant, no privileges";
  Peer("DROP SCHEMA " + other + " CASCADE; REVOKE ALL ON SCHEMA public FROM " + role);
}

// Covers a key of two columns, two keys between the same pair of tables, and three delete rules.
// The relations found are turned into plain records, sorted and compared with a fixed list.
TEST_F(Db2Schema, RelationsComeFromTheCatalogView) {
  // REFERENCES without a column list means the parent's primary key, so x pairs with a and y with
  // b.
  Peer(
      "CREATE TABLE parent (a integer, b integer, PRIMARY KEY (a, b)); "
      "CREATE TABLE person (id integer PRIMARY KEY); "
      "CREATE TABLE child (id integer PRIMARY KEY, x integer, y integer, "
      "FOREIGN KEY (x, y) REFERENCES parent ON DELETE CASCADE); "
      "CREATE TABLE link (id integer PRIMARY KEY, author integer REFERENCES person, "
      "reviewer integer REFERENCES person ON DELETE SET NULL)");
  KyrDB2Connection& connection = Connection();
  // One shape for both the found and the expected relations. The column pairs are kept as text
  // such as "X=A,Y=B", which also fixes their order.
  struct Expected {
    std::string referencing, referenced, pairs;
    std::uint16_t deleteRule;
  };
  std::vector<Expected> found;
  for (std::uint16_t i = 0; i < connection.GetRelationCount(); ++i) {
    KyrRelation* relation = connection.OpenRelation(i);
    ASSERT_NE(relation, nullptr);
    // The connection lists relations of other schemas too. The dot after the user's name matters:
    // without it, a user whose name merely begins with this one would match.
    if (relation->GetReferencingTable().rfind(User() + ".", 0) != 0) continue;  // other tests'
    std::string pairs;
    const KyrColumns& columns = *relation->GetColumns();
    for (std::uint16_t p = 1; p < columns.Count(); ++p) {
      // The entries of a relation's column list are column pairs, which makes the cast valid; slot
      // 0 is left out as in other column lists.
      const auto& pair = static_cast<const KyrColumnRelation&>(*columns.at(p));
      pairs += (p > 1 ? "," : "") + pair.name + "=" + pair.relatedName;
    }
    found.push_back({relation->GetReferencingTable(), relation->GetReferencedTable(), pairs,
                     relation->GetDeleteRule()});
  }
  // The listing order is not relied on. Both keys of LINK have the same table, so the pairs decide
  // between them: AUTHOR=ID comes before REVIEWER=ID.
  std::sort(found.begin(), found.end(), [](const Expected& a, const Expected& b) {
    return a.referencing + a.pairs < b.referencing + b.pairs;
  });
  const std::string s = User() + ".";
  // The author key has no ON DELETE clause and is expected as Restrict.
  const std::vector<Expected> expected = {
      {s + "CHILD", s + "PARENT", "X=A,Y=B", RelationRule::Cascade},
      {s + "LINK", s + "PERSON", "AUTHOR=ID", RelationRule::Restrict},
      {s + "LINK", s + "PERSON", "REVIEWER=ID", RelationRule::SetNull},
  };
  // Stops the test when the counts differ, since the loop below uses one index for both lists.
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].referencing, expected[i].referencing);
    EXPECT_EQ(found[i].referenced, expected[i].referenced);
    EXPECT_EQ(found[i].pairs, expected[i].pairs);
    EXPECT_EQ(found[i].deleteRule, expected[i].deleteRule) << found[i].pairs;
  }
}

// Goes through three updates on one table object: an added column that is accepted, a changed
// column beside a new one, and a dropped column. The two refusals must leave both the definition
// and the rows alone.
TEST_F(Db2Schema, AnAddedColumnKeepsTheRowsAndOtherChangesAreRefused) {
  Peer(
      "CREATE TABLE grow (id integer PRIMARY KEY, name varchar(10)); "
      "INSERT INTO grow VALUES (1, 'one'), (2, 'two')");
  KyrTable* table = Connection().OpenTable("GROW");
  ASSERT_NE(table, nullptr);
  // A new column that is not nullable takes its type's default in the rows there are.
  AddColumn(*table, "QTY", KyrDatabaseType::Integer, 10, 0, {});
  ASSERT_TRUE(table->Update()) << table->Status().GetSQLState() << " "
                               << table->Status().GetMessage();
  // QTY was added without the Nullable flag, so both existing rows show 0 and not an empty field.
  EXPECT_EQ(PeerQuery("SELECT id, name, qty FROM grow ORDER BY id"), "1|one|0\n2|two|0");
  // Taken after QTY was added, so that the state to be kept includes it.
  const std::string before = PeerQuery(
      "SELECT string_agg(column_name || ' ' || data_type, ',' ORDER BY ordinal_position) FROM "
      "information_schema.columns WHERE table_name = 'grow' AND table_schema = '" +
      ServerSchema() + "'");
  // A changed column beside a new one, then a dropped one: refused, and the table stays as it
  // was.
  table->GetColumns()->at(2)->length = 40;
  // The new column alone would be accepted. Beside the changed length it must be refused as well,
  // so that no part of the edit is written. Its position is kept to take it out again below.
  const std::uint16_t extra =
      AddColumn(*table, "EXTRA", KyrDatabaseType::Integer, 10, 0, ColumnFlag::Nullable).position;
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
  // Undoes the first edit, by removing EXTRA and restoring the length, so that the missing QTY at
  // position 3 is the one difference the next Update() meets.
  table->GetColumns()->Remove(extra);
  table->GetColumns()->at(2)->length = 10;
  table->GetColumns()->Remove(3);
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
  EXPECT_EQ(PeerQuery("SELECT string_agg(column_name || ' ' || data_type, ',' ORDER BY "
                      "ordinal_position) FROM information_schema.columns WHERE table_name = "
                      "'grow' AND table_schema = '" +
                      ServerSchema() + "'"),
            before);
  // The rows are checked too, since a table made anew could have the same columns and have lost
  // its data.
  EXPECT_EQ(PeerQuery("SELECT id, name, qty FROM grow ORDER BY id"), "1|one|0\n2|two|0");
}

// Both new columns go in one transaction: the second, of a type that the server lacks, takes
// the first back with it.
TEST_F(Db2Schema, ARefusedNewColumnTakesTheOthersBack) {
  Peer("CREATE TABLE pair (id integer PRIMARY KEY, name varchar(10))");
  KyrTable* table = Connection().OpenTable("PAIR");
  ASSERT_NE(table, nullptr);
  // X comes first and is valid on its own, so it has been sent by the time Y fails. That makes the
  // rollback visible: without one, X would remain.
  AddColumn(*table, "X", KyrDatabaseType::Integer, 10, 0, ColumnFlag::Nullable);
  AddColumn(*table, "Y", KyrDatabaseType::Other, 10, 0, ColumnFlag::Nullable);
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
  // Checks the server's side; the stored columns below check that the table object did not take
  // over the failed edit either.
  EXPECT_EQ(PeerQuery("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                      "information_schema.columns WHERE table_name = 'pair' AND table_schema = '" +
                      ServerSchema() + "'"),
            "id,name");
  EXPECT_EQ(Columns(*table->GetStoredColumns()), "ID*,NAME");
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Builds a table from column objects, checks the types the server got, and then renames it.
// Columns, rows and the disappearance of the old name are checked in turn.
TEST_F(Db2Test, CreatesWithDb2DefinitionsAndRenamesByCopy) {
  KyrTable* table = Connection().CreateTable("DOCS");
  // The key has no Nullable flag, which is why the id column is expected with "NO" for
  // is_nullable.
  const ColumnFlags key{ColumnFlag::Key, ColumnFlag::PrimaryKey};
  const ColumnFlags nullable{ColumnFlag::Nullable};
  AddColumn(*table, "ID", KyrDatabaseType::Integer, 10, 0, key);
  AddColumn(*table, "PRICE", KyrDatabaseType::Decimal, 9, 2, nullable);
  AddColumn(*table, "BODY", KyrDatabaseType::LongVarBinary, 0, 0, nullable);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  // The query ends at "table_name = " so that the same text serves for both names. Joining a null
  // precision makes the inner text null, and coalesce turns that into nothing: price gives
  // "numeric 9,2" while body gives just "bytea".
  const std::string columns =
      "SELECT string_agg(column_name || ' ' || data_type || coalesce(' ' || numeric_precision || "
      "',' || numeric_scale, '') || ' ' || is_nullable, '; ' ORDER BY ordinal_position) FROM "
      "information_schema.columns WHERE table_schema = '" +
      ServerSchema() + "' AND table_name = ";
  EXPECT_EQ(PeerQuery(columns + "'docs'"),
            "id integer 32,0 NO; price numeric 9,2 YES; body bytea YES");
  // The server receives \x0102, PostgreSQL's hexadecimal form of two bytes, so the binary column
  // takes part in the copy below.
  Peer("INSERT INTO docs VALUES (1, 2.50, '\\x0102')");
  ASSERT_TRUE(table->Rename("PAGES")) << table->Status().GetMessage();
  EXPECT_EQ(PeerQuery(columns + "'pages'"),
            "id integer 32,0 NO; price numeric 9,2 YES; body bytea YES");
  EXPECT_EQ(PeerQuery("SELECT id, price, encode(body, 'hex') FROM pages"), "1|2.50|0102");
  // A copy that left its source behind would pass the checks above, so the old table is looked for
  // by name.
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_tables WHERE schemaname = '" + ServerSchema() +
                      "' AND tablename = 'docs'"),
            "0");
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Refreshes a relation twice, before and after its foreign key is dropped on the server behind the
// driver's back. The second refresh must fail and take the relation out of the connection's list.
TEST_F(Db2Test, ARefreshedRelationIsFoundAgainOrReportedGone) {
  Peer(
      "CREATE TABLE owner (id integer PRIMARY KEY); CREATE TABLE pet (id integer PRIMARY KEY, "
      "owner integer, CONSTRAINT pet_owner FOREIGN KEY (owner) REFERENCES owner ON DELETE "
      "CASCADE)");
  KyrDB2Connection& connection = Connection();
  KyrRelation* relation = nullptr;
  // Finds the relation by the name of its constraint; the loop ends at the first match because
  // relation is then no longer null.
  for (std::uint16_t i = 0; i < connection.GetRelationCount() && !relation; ++i)
    if (connection.GetRelationName(i) == "PET_OWNER") relation = connection.OpenRelation(i);
  ASSERT_NE(relation, nullptr);
  // The failing refresh below removes the relation from the connection. The extra reference keeps
  // the object usable until ReleaseRef() at the end.
  relation->AddRef();
  EXPECT_TRUE(relation->Refresh()) << relation->Status().GetMessage();
  EXPECT_EQ(relation->GetReferencedTable(), User() + ".OWNER");
  EXPECT_EQ(relation->GetDeleteRule(), RelationRule::Cascade);
  // Slot 0 and the single pair of columns.
  EXPECT_EQ(relation->GetColumns()->Count(), 2);
  // Dropped through the peer, so the driver can learn of it only by asking the catalog again.
  Peer("ALTER TABLE pet DROP CONSTRAINT pet_owner");
  EXPECT_FALSE(relation->Refresh()) << "a key that is gone is not found again";
  EXPECT_FALSE(connection.HasRelation("PET_OWNER")) << "and leaves the connection";
  relation->ReleaseRef();
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Opens the index behind the primary key and the one behind a UNIQUE constraint, to tell the two
// apart, and then one whose column the table object does not know.
TEST_F(Db2Schema, IndexesKnowTheirKeyAndTheirColumns) {
  Peer(
      "CREATE TABLE item (id integer PRIMARY KEY, code varchar(8) UNIQUE, note text); "
      "CREATE TABLE part (id integer PRIMARY KEY, item integer REFERENCES item)");
  KyrTable* table = Connection().OpenTable("ITEM");
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  // The primary key's index, which the foreign key refers to, carries the mark; another
  // unique index does not.
  const std::string key = PeerQuery(
      "SELECT upper(conname) FROM pg_constraint WHERE conrelid = 'item'::regclass AND contype = "
      "'p'");
  // The server chose the constraint names, so they are asked from the catalog and not assumed. The
  // index behind such a constraint has the same name.
  const std::string unique = PeerQuery(
      "SELECT upper(conname) FROM pg_constraint WHERE conrelid = 'item'::regclass AND contype = "
      "'u'");
  KyrIndex* primary = table->OpenIndex(User() + "." + key);
  ASSERT_NE(primary, nullptr) << table->Status().GetMessage();
  EXPECT_TRUE(primary->IsPrimaryKey());
  EXPECT_TRUE(primary->IsUnique());
  KyrIndex* other = table->OpenIndex(User() + "." + unique);
  ASSERT_NE(other, nullptr) << table->Status().GetMessage();
  EXPECT_FALSE(other->IsPrimaryKey());
  EXPECT_TRUE(other->IsUnique());
  // An index on a column that the table object has not read names the column it misses.
  Peer("ALTER TABLE item ADD extra integer; CREATE INDEX item_extra ON item (extra)");
  // The table object read its columns before EXTRA was added, so the index names a column that it
  // cannot find. Opening must give null and a message with the column and the table, not an index
  // that lacks a column.
  EXPECT_EQ(table->OpenIndex(User() + ".ITEM_EXTRA"), nullptr);
  EXPECT_EQ(table->Status().GetSQLState(), "01000");
  const String message = table->Status().GetMessage();
  EXPECT_NE(message.find("\"EXTRA\""), String::npos) << message;
  EXPECT_NE(message.find(table->GetFullName()), String::npos) << message;
}

// The table is made by the peer and then handed to the test's role, so the privileges come from
// ownership and not from a grant.
TEST_F(Db2Schema, ControlOfATableGivesAlterDropAndReferences) {
  // A table of another schema that the user owns: DB2 gives its owner CONTROL.
  const std::string other = ServerSchema() + "_owned";
  const std::string role = ServerSchema();
  Peer("DROP SCHEMA IF EXISTS " + other + " CASCADE; CREATE SCHEMA " + other +
       "; DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + role +
       "') THEN CREATE ROLE " + role + "; END IF; END $$; CREATE TABLE " + other +
       ".mine (a integer); ALTER TABLE " + other + ".mine OWNER TO " + role);
  // Secures the premise: the server's own list never has CONTROL, so the privileges checked below
  // cannot come from a row of that name there.
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM information_schema.table_privileges WHERE "
                      "table_schema = '" +
                      other + "' AND privilege_type = 'CONTROL'"),
            "0")
      << "the server itself has no CONTROL";
  KyrTable* mine = Connection().OpenTable(User() + "_OWNED.MINE");
  ASSERT_NE(mine, nullptr) << Connection().Status().GetMessage();
  // Asks for the seven privileges one by one rather than comparing sets, so a further privilege
  // would not fail the test.
  const TablePrivileges privileges = mine->GetPrivileges();
  for (const TablePrivilege privilege :
       {TablePrivilege::Alter, TablePrivilege::Drop, TablePrivilege::References,
        TablePrivilege::Select, TablePrivilege::Insert, TablePrivilege::Update,
        TablePrivilege::Delete})
    EXPECT_TRUE(privileges.Has(privilege)) << static_cast<int>(privilege);
  Peer("DROP SCHEMA " + other + " CASCADE");
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Removes the primary key's column from the edited columns. The refusal must come before any
// statement that drops the key, or the table would be left without it or with a new one.
TEST_F(Db2Schema, DroppingAKeyColumnIsRefusedBeforeTheKeyIsTouched) {
  Peer(
      "CREATE TABLE keyed (id integer PRIMARY KEY, name varchar(10)); INSERT INTO keyed VALUES "
      "(1, 'one')");
  // The oid identifies the constraint itself. A key that was dropped and added again could have
  // the same name but would get another oid.
  const std::string key =
      "SELECT oid FROM pg_constraint WHERE conrelid = 'keyed'::regclass AND contype = 'p'";
  const std::string before = PeerQuery(key);
  KyrTable* table = Connection().OpenTable("KEYED");
  ASSERT_NE(table, nullptr);
  table->GetColumns()->Remove(1);
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
  EXPECT_EQ(PeerQuery(key), before) << "the key was dropped and made again";
  EXPECT_EQ(PeerQuery("SELECT id, name FROM keyed"), "1|one");
}

// A rename copies the table, so it has to choose between the stored and the edited columns. Edits
// not yet written must not slip into the new table.
TEST_F(Db2Schema, ARenameCopiesTheStoredColumnsNotTheEditedOnes) {
  Peer(
      "CREATE TABLE old (id integer PRIMARY KEY, name varchar(10)); INSERT INTO old VALUES "
      "(1, 'one')");
  KyrTable* table = Connection().OpenTable("OLD");
  ASSERT_NE(table, nullptr);
  // An edit not yet written: a column more, and another length.
  AddColumn(*table, "LATER", KyrDatabaseType::Integer, 10, 0, ColumnFlag::Nullable);
  // A length of 3 still holds the value 'one', so a copy that wrongly used the edited length would
  // succeed and show up only in the length checked below.
  table->GetColumns()->at(2)->length = 3;
  ASSERT_TRUE(table->Rename("NEW")) << table->Status().GetMessage();
  // An integer has no character length, which gives "id " with nothing behind it. The name column
  // must show its stored 10, and LATER must be missing.
  EXPECT_EQ(PeerQuery("SELECT string_agg(column_name || ' ' || coalesce(character_maximum_length "
                      "|| '', ''), ',' ORDER BY ordinal_position) FROM information_schema.columns "
                      "WHERE table_schema = '" +
                      ServerSchema() + "' AND table_name = 'new'"),
            "id ,name 10");
  EXPECT_EQ(PeerQuery("SELECT id, name FROM new"), "1|one");
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(Db2Schema, AKeyWithoutANameIsNotAddedAgain) {
  // The catalog names no key: a new column beside it leaves the key as it is.
  Peer(
      "CREATE TABLE nameless (id integer PRIMARY KEY, name varchar(10)); INSERT INTO nameless "
      "VALUES (1, 'one')");
  const std::string key =
      "SELECT oid FROM pg_constraint WHERE conrelid = 'nameless'::regclass AND contype = 'p'";
  const std::string before = PeerQuery(key);
  // This switch stays on in the client until it is reset. From here to the reset nothing may leave
  // the test early, so results are kept in variables and asserted afterwards.
  SetUnnamedKeys(true);
  KyrTable* table = Connection().OpenTable("NAMELESS");
  bool updated = false;
  // A table that did not open is passed over here and reported after the switch is off again.
  if (table) {
    AddColumn(*table, "QTY", KyrDatabaseType::Integer, 10, 0, ColumnFlag::Nullable);
    updated = table->Update();
  }
  SetUnnamedKeys(false);
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  EXPECT_TRUE(updated) << table->Status().GetSQLState() << " " << table->Status().GetMessage();
  // The same oid means that the key was neither added a second time nor replaced.
  EXPECT_EQ(PeerQuery(key), before);
  EXPECT_EQ(PeerQuery("SELECT id, name, coalesce(qty::text, 'NULL') FROM nameless"), "1|one|NULL");
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Takes one index through its whole life: made from column objects, judged by the server's
// definition, read back by another connection, and dropped.
TEST_F(Db2Schema, AnIndexIsMadeReadAndDropped) {
  Peer("CREATE TABLE indexed (id integer PRIMARY KEY, a integer, b integer)");
  KyrTable* table = Connection().OpenTable("INDEXED");
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  KyrIndex* made = table->CreateIndex("BY_AB");
  ASSERT_NE(made, nullptr) << table->Status().GetMessage();
  for (const char* key : {"A", "B"}) {
    // Makes a new column object from the stored one, so marking B as descending does not alter the
    // table's own column.
    KyrColumn* column = table->CreateColumn(*table->GetStoredColumns()->Find(key));
    if (std::string(key) == "B") column->flags.Set(ColumnFlag::Descending);
    // Count() includes slot 0, so it is the next free position: A gets 1 and B gets 2. It must be
    // read before Append() raises it.
    column->position = made->GetColumns()->Count();
    made->GetColumns()->Append(column);
  }
  made->SetFlags(IndexFlag::Unique);
  ASSERT_TRUE(made->Update()) << made->Status().GetMessage();
  // Kept as text because it is asked twice: for the finished index, and after the drop, when it
  // must find nothing.
  const std::string definition = "SELECT indexdef FROM pg_indexes WHERE indexname = 'by_ab'";
  EXPECT_EQ(PeerQuery(definition),
            "CREATE UNIQUE INDEX by_ab ON " + ServerSchema() + ".indexed USING btree (a, b DESC)");
  // A second connection has to read the index from the catalog; the objects of the first one still
  // hold what the test itself put in.
  KyrTable* again = Open()->OpenTable("INDEXED");
  ASSERT_NE(again, nullptr);
  KyrIndex* read = again->OpenIndex(User() + ".BY_AB");
  ASSERT_NE(read, nullptr) << again->Status().GetMessage();
  EXPECT_TRUE(read->IsUnique());
  EXPECT_FALSE(read->IsPrimaryKey());
  // Slot 0, A and B; B at position 2 is the descending one.
  ASSERT_EQ(read->GetStoredColumns()->Count(), 3);
  EXPECT_TRUE(read->GetStoredColumns()->at(2)->flags.Has(ColumnFlag::Descending));
  // The extra reference keeps the index object alive across Drop(), so that its status can still
  // be read for the message.
  read->AddRef();
  EXPECT_TRUE(read->Drop()) << read->Status().GetMessage();
  read->ReleaseRef();
  EXPECT_EQ(PeerQuery(definition), "");
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_indexes WHERE tablename = 'indexed'"), "1")
      << "the primary key's index stays";
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// DB2 drops an index with DROP INDEX alone: a foreign key of the same name stays.
TEST_F(Db2Schema, DroppingAnIndexLeavesAForeignKeyOfItsName) {
  Peer("CREATE TABLE fk_parent (id integer PRIMARY KEY)");
  // PostgreSQL makes no index for a foreign key, so the name "shared" is still free for the index
  // created next and the two exist side by side.
  Peer(
      "CREATE TABLE fk_child (id integer PRIMARY KEY, parent integer, CONSTRAINT shared "
      "FOREIGN KEY (parent) REFERENCES fk_parent)");
  Peer("CREATE INDEX shared ON fk_child (parent)");
  KyrTable* table = Connection().OpenTable("FK_CHILD");
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  KyrIndex* index = table->OpenIndex(User() + ".SHARED");
  ASSERT_NE(index, nullptr) << table->Status().GetMessage();
  // Holds the object through Drop(), as its status is read afterwards.
  index->AddRef();
  EXPECT_TRUE(index->Drop()) << index->Status().GetMessage();
  index->ReleaseRef();
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM pg_indexes WHERE indexname = 'shared'"), "0");
  // The type "f" marks a foreign key, so the answer proves both that the constraint is there and
  // that it is the right one.
  EXPECT_EQ(PeerQuery("SELECT contype FROM pg_constraint WHERE conname = 'shared'"), "f")
      << "the foreign key stays";
}

}  // namespace
}  // namespace kyr::test
