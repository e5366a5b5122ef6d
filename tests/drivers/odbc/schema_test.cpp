// Tables, indexes and relations made, read, changed and dropped through the driver, judged by
// the data source's own catalog as its program prints it.

#include <cctype>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/drivers/odbc/cursor.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/index.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/table.h"

namespace kyr::test {
namespace {

// Holds the helpers that put a table's columns into comparable form, once from the data source's
// catalog and once from the engine's own objects.
class Schema : public OdbcTest {
 protected:
  /// "name type length nullable" of every column of a table, as the catalog has them.
  std::string CatalogColumns(const std::string& table, const std::string& schema = "public") {
    // Gives one line per column in table order, such as "label|character varying|20|YES". Types
    // without a character length show 0.
    if (IsPostgres())
      return PeerQuery(
          "SELECT column_name, data_type, coalesce(character_maximum_length, 0), is_nullable "
          "FROM information_schema.columns WHERE table_schema = '" +
          schema + "' AND table_name = '" + Bare(table) + "' ORDER BY ordinal_position");
    // SQLite keeps a length only inside the declared type, so the third field is a constant 0, and
    // the schema argument plays no part.
    return PeerQuery(
        "SELECT name, type, 0, CASE \"notnull\" WHEN 1 THEN 'NO' ELSE 'YES' END "
        "FROM pragma_table_info('" +
        table + "') ORDER BY cid");
  }

  /// The names of a table's columns as the engine read them.
  static std::vector<std::string> ColumnNames(const KyrTable& table) {
    std::vector<std::string> names;
    // Named columns start at index 1 and Count includes entry 0: a table with two columns has a
    // Count of 3.
    for (std::uint16_t i = 1; i < table.GetStoredColumns()->Count(); ++i)
      names.push_back(table.GetStoredColumns()->at(i)->name);
    return names;
  }

  // The position is read before the append, when Count equals the index that the new column is
  // about to get. After three columns Count is 4, and the next one goes to 4.
  KyrColumn* Add(KyrTable& table, const std::string& name, KyrDatabaseType type,
                 std::uint32_t length, ColumnFlags flags) {
    KyrColumn* column = table.CreateColumn(name, type, length, 0, flags);
    column->position = table.GetColumns()->Count();
    table.GetColumns()->Append(column);
    return column;
  }
};

TEST_P(Schema, ACreatedTableIsTheOneTheCatalogShowsAndOpensAsMade) {
  // A new table goes to the user's schema ("postgres", which the server's set-up makes).
  const std::string name = Bare(Name("made"));
  KyrTable* table = Connection().CreateTable(name);
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  // The key column is made without the Nullable flag, which the catalog must show as NO.
  Add(*table, "id", KyrDatabaseType::Integer, 0, {ColumnFlag::Key, ColumnFlag::PrimaryKey});
  Add(*table, "label", KyrDatabaseType::VarChar, 20, ColumnFlag::Nullable);
  Add(*table, "big", KyrDatabaseType::BigInt, 0, ColumnFlag::Nullable);
  ASSERT_TRUE(table->Update()) << table->Status().GetSQLState() << " "
                               << table->Status().GetMessage();
  if (IsPostgres()) {
    EXPECT_EQ(CatalogColumns(name, "postgres"),
              "id|integer|0|NO\nlabel|character varying|20|YES\nbig|bigint|0|YES");
    // Asks for the columns of the table's primary index. The single line "id" shows both that the
    // key exists and that no other column belongs to it.
    EXPECT_EQ(PeerQuery("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                        "i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indisprimary AND "
                        "i.indrelid = 'postgres." +
                        name + "'::regclass"),
              "id");
  } else {
    // SQLite keeps the text of the CREATE TABLE statement, so the key clause can be looked for
    // there.
    EXPECT_NE(
        PeerQuery("SELECT sql FROM sqlite_master WHERE name = '" + name + "'").find("PRIMARY KEY"),
        std::string::npos);
  }
  // After Update the stored columns describe the new table: entry 0 and the three that were added,
  // with id at 1, label at 2 and big at 3.
  const KyrColumns& stored = *table->GetStoredColumns();
  ASSERT_EQ(stored.Count(), 4);
  EXPECT_EQ(stored.at(3)->type, KyrDatabaseType::BigInt) << "BIGINT is described as it is";
  EXPECT_TRUE(stored.at(1)->flags.Has(ColumnFlag::PrimaryKey));
  EXPECT_FALSE(stored.at(1)->flags.Has(ColumnFlag::Nullable));
  EXPECT_TRUE(stored.at(2)->flags.Has(ColumnFlag::Nullable));
}

// In a catalog search pattern '_' stands for any single character, so the name ending in "a_b"
// also matches the one ending in "axb". With both tables present, a lookup by pattern would mix x1
// in with u1 and u2.
TEST_P(Schema, ATableReadsOnlyItsOwnColumnsWhateverItsNameMatchesAsAPattern) {
  const std::string base = Name("p");
  const std::string underscore = base + "a_b";
  const std::string other = base + "axb";
  Peer("CREATE TABLE " + underscore + " (u1 INTEGER, u2 INTEGER)");
  Peer("CREATE TABLE " + other + " (x1 INTEGER)");
  KyrTable* table = Connection().OpenTable(underscore);
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  EXPECT_EQ(ColumnNames(*table), (std::vector<std::string>{"u1", "u2"}));
  KyrTable* second = Connection().OpenTable(other);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ColumnNames(*second), (std::vector<std::string>{"x1"}));
}

TEST_P(Schema, RenamingCopiesTheRowsOfTheStoredColumnsAndDropsTheOld) {
  const std::string name = Name("old");
  const std::string renamed = Bare(Name("new"));
  Peer("CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, label VARCHAR(10))");
  Peer("INSERT INTO " + name + " VALUES (1, 'one'), (2, 'two')");
  KyrTable* table = Connection().OpenTable(name);
  ASSERT_NE(table, nullptr);
  // An edit not yet stored is not what the copy is made of.
  table->GetColumns()->Remove(2);
  // Column 2 is label, removed above from the working columns only. The copy must still carry it,
  // as the query for both columns below shows.
  ASSERT_TRUE(table->Rename(renamed)) << table->Status().GetMessage();
  // The new name is passed without a schema, and the table is expected to stay in the schema of
  // the old one.
  const std::string now = (IsPostgres() ? "public." : "") + renamed;
  EXPECT_EQ(PeerQuery("SELECT id, label FROM " + now + " ORDER BY id"), "1|one\n2|two");
  const std::string gone =
      IsPostgres()
          ? PeerQuery("SELECT COUNT(*) FROM pg_tables WHERE tablename = '" + Bare(name) + "'")
          : PeerQuery("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + name + "'");
  EXPECT_EQ(gone, "0");
}

TEST_P(Schema, ADroppedTableIsGone) {
  const std::string name = Name("drop");
  Peer("CREATE TABLE " + name + " (id INTEGER)");
  KyrTable* table = Connection().OpenTable(name);
  ASSERT_NE(table, nullptr);
  // This reference keeps the object valid for the Status call and the matching release, whatever
  // Drop does with the connection's own hold on it.
  table->AddRef();
  ASSERT_TRUE(table->Drop()) << table->Status().GetMessage();
  table->ReleaseRef();
  const std::string left =
      IsPostgres()
          ? PeerQuery("SELECT COUNT(*) FROM pg_tables WHERE tablename = '" + Bare(name) + "'")
          : PeerQuery("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + name + "'");
  EXPECT_EQ(left, "0");
}

// Makes a unique index on two columns, checks it in the catalog, then reads it back and drops it
// through a second connection.
TEST_P(Schema, IndexesAreMadeReadAndDropped) {
  const std::string name = Name("ix");
  const std::string index = Bare(Name("ix_ab"));
  Peer("CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER)");
  KyrTable* table = Connection().OpenTable(name);
  ASSERT_NE(table, nullptr);
  KyrIndex* made = table->CreateIndex(index);
  ASSERT_NE(made, nullptr) << table->Status().GetMessage();
  for (const char* key : {"a", "b"}) {
    // The index gets a copy of the stored column, so setting Descending on b leaves the table's
    // own column untouched.
    KyrColumn* column = table->CreateColumn(*table->GetStoredColumns()->Find(key));
    if (std::string(key) == "b") column->flags.Set(ColumnFlag::Descending);
    column->position = made->GetColumns()->Count();
    made->GetColumns()->Append(column);
  }
  made->SetFlags(IndexFlag::Unique);
  ASSERT_TRUE(made->Update()) << made->Status().GetMessage();
  if (IsPostgres()) {
    // PostgreSQL rebuilds this text from its catalog. It leaves out the ascending default, so only
    // b carries a direction.
    EXPECT_EQ(
        PeerQuery("SELECT indexdef FROM pg_indexes WHERE indexname = '" + index + "'"),
        "CREATE UNIQUE INDEX " + index + " ON public." + Bare(name) + " USING btree (a, b DESC)");
  } else {
    EXPECT_EQ(PeerQuery("SELECT name, desc FROM pragma_index_xinfo('" + index + "') WHERE key"),
              "a|0\nb|1");
  }
  // Read afresh by another connection.
  KyrTable* again = OpenAnother()->OpenTable(name);
  ASSERT_NE(again, nullptr);
  // The name is listed with its qualifier where the catalog gives one.
  std::string listed;
  // Index names count from 0, unlike columns. The search goes by name because the primary key's
  // index may be listed as well.
  for (std::uint16_t i = 0; i < again->GetIndexCount(); ++i) {
    const std::string candidate = again->GetIndexName(i);
    if (candidate == index || candidate == "public." + index) listed = candidate;
  }
  // Stops here when neither form of the name was found, as the calls below need a listed name.
  ASSERT_FALSE(listed.empty());
  KyrIndex* read = again->OpenIndex(listed);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->IsUnique());
  // Two key columns and entry 0.
  ASSERT_EQ(read->GetStoredColumns()->Count(), 3);
  EXPECT_EQ(read->GetStoredColumns()->at(1)->name, "a");
  EXPECT_EQ(read->GetStoredColumns()->at(2)->name, "b");
  // The direction as the engine read it is checked on PostgreSQL only; for SQLite the peer's
  // answer above covers it.
  if (IsPostgres()) {
    EXPECT_TRUE(read->GetStoredColumns()->at(2)->flags.Has(ColumnFlag::Descending));
  }
  read->AddRef();
  ASSERT_TRUE(read->Drop()) << read->Status().GetMessage();
  read->ReleaseRef();
  const std::string left =
      IsPostgres() ? PeerQuery("SELECT COUNT(*) FROM pg_indexes WHERE indexname = '" + index + "'")
                   : PeerQuery("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + index + "'");
  EXPECT_EQ(left, "0");
}

// Runs the suite on all three sources in both flavours, six times in all, which is why the tests
// above branch on IsPostgres.
INSTANTIATE_TEST_SUITE_P(Odbc, Schema, ::testing::ValuesIn(AllCases()), CaseName);

using PgSchema = Schema;

// Changes the length and the nullability of one column in a single Update, and expects the rows
// and the primary key to be there afterwards.
TEST_P(PgSchema, AWidenedColumnKeepsItsRows) {
  const std::string name = Name("wide");
  Peer("CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, label VARCHAR(10) NOT NULL)");
  Peer("INSERT INTO " + name + " VALUES (1, 'one'), (2, 'two')");
  KyrTable* table = Connection().OpenTable(name);
  ASSERT_NE(table, nullptr);
  // Edits the working columns only; the table in the database changes when Update runs.
  table->GetColumns()->Find("label")->length = 30;
  table->GetColumns()->Find("label")->flags.Set(ColumnFlag::Nullable);
  ASSERT_TRUE(table->Update()) << table->Status().GetSQLState() << " "
                               << table->Status().GetMessage();
  EXPECT_EQ(CatalogColumns(name), "id|integer|0|NO\nlabel|character varying|30|YES");
  EXPECT_EQ(PeerQuery("SELECT id, label FROM " + name + " ORDER BY id"), "1|one\n2|two");
  // Counts primary key constraints on this very table; the cast to regclass resolves the qualified
  // name.
  EXPECT_EQ(PeerQuery("SELECT COUNT(*) FROM pg_constraint WHERE contype = 'p' AND conrelid = '" +
                      name + "'::regclass"),
            "1")
      << "the key that stays is neither dropped nor added again";
}

TEST_P(PgSchema, AnAlterationAddsAndDropsColumns) {
  const std::string name = Name("cols");
  Peer("CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, gone INTEGER, kept VARCHAR(5))");
  Peer("INSERT INTO " + name + " VALUES (1, 1, 'a')");
  KyrTable* table = Connection().OpenTable(name);
  ASSERT_NE(table, nullptr);
  // The position is looked up by name, and removing the column brings Count from 4 down to 3. The
  // column added next therefore takes position 3, behind kept.
  table->GetColumns()->Remove(table->GetColumns()->FindPosition("gone"));
  Add(*table, "added", KyrDatabaseType::Integer, 0, ColumnFlag::Nullable);
  ASSERT_TRUE(table->Update()) << table->Status().GetSQLState() << " "
                               << table->Status().GetMessage();
  // PostgreSQL puts an added column last, so the order is id, kept, added.
  EXPECT_EQ(CatalogColumns(name),
            "id|integer|0|NO\nkept|character varying|5|YES\nadded|integer|0|YES");
  // The row from before the change has NULL in the new column; psql prints the true answer as t.
  EXPECT_EQ(PeerQuery("SELECT id, kept, added IS NULL FROM " + name), "1|a|t");
}

// The column dropped before the refused change comes back with its rows: the whole alteration
// runs in one transaction, which the refusal rolls back.
TEST_P(PgSchema, ARefusedChangeLeavesTheTableAsItWas) {
  const std::string name = Name("refuse");
  Peer("CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, gone INTEGER, label VARCHAR(10))");
  Peer("INSERT INTO " + name + " VALUES (1, 7, 'no number')");
  KyrTable* table = Connection().OpenTable(name);
  ASSERT_NE(table, nullptr);
  table->GetColumns()->Remove(table->GetColumns()->FindPosition("gone"));
  // PostgreSQL has no automatic cast from VARCHAR to INTEGER for a column change, so it refuses
  // with 42804, its datatype mismatch, whatever the rows hold.
  table->GetColumns()->Find("label")->type = KyrDatabaseType::Integer;
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(table->Status().GetSQLState(), "42804") << table->Status().GetMessage();
  EXPECT_EQ(CatalogColumns(name),
            "id|integer|0|NO\ngone|integer|0|YES\nlabel|character varying|10|YES");
  EXPECT_EQ(PeerQuery("SELECT gone, label FROM " + name), "7|no number");
  // The stored columns must still list gone, although the working columns have lost it.
  EXPECT_EQ(ColumnNames(*table), (std::vector<std::string>{"id", "gone", "label"}))
      << "the table knows the columns that the source kept";

  // Once the refused change is taken back, the drop goes through.
  table->GetColumns()->Find("label")->type = KyrDatabaseType::VarChar;
  // The removal of gone is not asked for again: it is still pending in the working columns after
  // the refused Update, and this one carries it out.
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(CatalogColumns(name), "id|integer|0|NO\nlabel|character varying|10|YES");
  EXPECT_EQ(PeerQuery("SELECT label FROM " + name), "no number");
}

// Follows foreign keys through reading, refreshing, making and dropping. Two keys lead from the
// same child to the same parent but to different columns, so taking one for the other shows in
// relatedName or in the delete rule.
TEST_P(PgSchema, RelationsAreReadByTheirNamesAndDroppedOneByOne) {
  const std::string parent = Name("parent");
  const std::string child = Name("child");
  // Constraint names are the connection's relation names: they differ from test to test.
  const std::string first = Bare(Name("fk_a"));
  const std::string second = Bare(Name("fk_b"));
  Peer("CREATE TABLE " + parent + " (id INTEGER PRIMARY KEY, code INTEGER UNIQUE)");
  Peer("CREATE TABLE " + child +
       " (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, c INTEGER,"
       " CONSTRAINT " +
       first + " FOREIGN KEY (a) REFERENCES " + parent +
       " (id) ON DELETE CASCADE,"
       " CONSTRAINT " +
       second + " FOREIGN KEY (b) REFERENCES " + parent + " (code))");
  KyrODBCConnection& connection = Connection();
  // The connection's relations are not limited to this test's tables, so there may be more than
  // the two made here.
  ASSERT_GE(connection.GetRelationCount(), 2);
  KyrRelation* a = connection.OpenRelation(first);
  KyrRelation* b = connection.OpenRelation(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->GetColumns()->Count(), 2);
  EXPECT_EQ(a->GetColumns()->at(1)->name, "a");
  // The entry's own name is the referencing column in the child; relatedName is the column it
  // points to in the parent.
  EXPECT_EQ(static_cast<KyrColumnRelation*>(a->GetColumns()->at(1))->relatedName, "id");
  EXPECT_EQ(a->GetDeleteRule(), RelationRule::Cascade);
  ASSERT_EQ(b->GetColumns()->Count(), 2);
  EXPECT_EQ(static_cast<KyrColumnRelation*>(b->GetColumns()->at(1))->relatedName, "code");

  // A refresh finds each key by its name, not the first key to the parent.
  ASSERT_TRUE(b->Refresh()) << b->Status().GetMessage();
  EXPECT_EQ(b->GetName(), second);
  EXPECT_EQ(static_cast<KyrColumnRelation*>(b->GetColumns()->at(1))->relatedName, "code");

  // A relation made through the engine.
  const std::string third = Bare(Name("fk_c"));
  KyrRelation* made = connection.CreateRelation(third);
  ASSERT_NE(made, nullptr);
  // The relation is given the full names from the opened tables, not the names as the test wrote
  // them.
  made->SetReferencingTable(connection.OpenTable(child)->GetFullName());
  made->SetReferencedTable(connection.OpenTable(parent)->GetFullName());
  KyrTable* childTable = connection.OpenTable(child);
  // Pairs the child's column c with the parent's id. As the first pair it takes position 1, behind
  // entry 0.
  KyrColumnRelation* pair = made->CreateColumn(*childTable->GetStoredColumns()->Find("c"), "id");
  pair->position = 1;
  made->GetColumns()->Append(pair);
  ASSERT_TRUE(made->Update()) << made->Status().GetMessage();
  const std::string constraints =
      "SELECT conname FROM pg_constraint WHERE contype = 'f' AND "
      "conrelid = '" +
      child + "'::regclass ORDER BY conname";
  // The three names differ only in their stems, fk_a, fk_b and fk_c, and end in the same hash, so
  // the sorted result has this order.
  EXPECT_EQ(PeerQuery(constraints), first + "\n" + second + "\n" + third);

  b->AddRef();
  ASSERT_TRUE(b->Drop()) << b->Status().GetMessage();
  b->ReleaseRef();
  EXPECT_EQ(PeerQuery(constraints), first + "\n" + third);
  // A relation that the catalog no longer has is not found again, nor another in its place.
  Peer("ALTER TABLE " + child + " DROP CONSTRAINT " + first);
  // The peer has removed the constraint behind the engine's back. The failed Refresh also takes
  // the relation out of the connection's list, so the test holds its own reference until it is
  // done with the object.
  a->AddRef();
  EXPECT_FALSE(a->Refresh());
  EXPECT_FALSE(connection.HasRelation(first));
  a->ReleaseRef();
}

TEST_P(PgSchema, ProceduresAreReadFromTheCatalog) {
  const std::string name = Bare(Name("proc"));
  Peer("CREATE FUNCTION public." + name +
       " (first_arg INTEGER) RETURNS INTEGER LANGUAGE SQL AS 'SELECT first_arg'");
  const CursorOptions catalogOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly};
  // The values of one column of every row of a catalog result.
  const auto column = [](KyrCursor& cursor, std::size_t number) {
    std::vector<std::string> values;
    for (; !cursor.IsBOF() && !cursor.IsEOF(); cursor.Move(KyrCursorPosition::Next, 1))
      values.push_back(TextOf(cursor.GetCurrentRow(), number));
    return values;
  };

  CursorRef procedures(Connection().CreateCursor(1, catalogOptions.ToBits()));
  // The catalog calls belong to the ODBC cursor class, hence the cast from the general cursor.
  auto& listing = static_cast<KyrODBCCursor&>(*procedures);
  ASSERT_TRUE(listing.OpenProcedures("", "public", name)) << listing.Status().GetMessage();
  // ODBC fixes the order of this result's columns, with the procedure's name third.
  EXPECT_EQ(column(listing, 3), std::vector<std::string>{name}) << "PROCEDURE_NAME";
  // A catalog result is no statement to run again while it is open.
  EXPECT_FALSE(listing.OpenProcedures("", "public", name));
  // S1010 is ODBC 2's state for a call out of sequence; it is expected in both flavours.
  EXPECT_EQ(listing.Status().GetSQLState(), "S1010");

  // PostgreSQL's driver lists a procedure's columns only when no column pattern is given, which
  // a name cannot say; the result is still the driver's procedure-column result.
  CursorRef columns(Connection().CreateCursor(1, catalogOptions.ToBits()));
  auto& described = static_cast<KyrODBCCursor&>(*columns);
  ASSERT_TRUE(described.OpenProcedureColumns("", "public", name, "%"))
      << described.Status().GetMessage();
  const KyrColumns& result = *described.GetResultColumns();
  // Makes sure that indexes 3 to 5 exist before they are read.
  ASSERT_GT(result.Count(), 5);
  std::vector<std::string> heads;
  for (std::uint16_t i = 3; i <= 5; ++i) {
    std::string head = result.at(i)->name;
    // Headings are compared in upper case, so their spelling in the result does not matter. The
    // cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    heads.push_back(head);
  }
  EXPECT_EQ(heads, (std::vector<std::string>{"PROCEDURE_NAME", "COLUMN_NAME", "COLUMN_TYPE"}));
}

// Dropping an index drops that index, never a constraint that shares its name.
TEST_P(PgSchema, DroppingAnIndexLeavesAForeignKeyOfItsName) {
  // PostgreSQL makes no index for a foreign key on the referencing side, and it allows an index to
  // bear the name of a foreign key. Both can therefore exist on the child under the shared name.
  const std::string parent = Name("fk_parent");
  const std::string child = Name("fk_child");
  const std::string shared = Bare(Name("fk_shared"));
  Peer("CREATE TABLE " + parent + " (id INTEGER PRIMARY KEY)");
  Peer("CREATE TABLE " + child + " (id INTEGER PRIMARY KEY, parent INTEGER, CONSTRAINT " + shared +
       " FOREIGN KEY (parent) REFERENCES " + parent + ")");
  Peer("CREATE INDEX " + shared + " ON " + child + " (parent)");
  KyrTable* table = Connection().OpenTable(child);
  ASSERT_NE(table, nullptr) << Connection().Status().GetMessage();
  // The index is opened by its qualified name, so the lookup does not depend on the user's schema.
  KyrIndex* index = table->OpenIndex("public." + shared);
  ASSERT_NE(index, nullptr) << table->Status().GetMessage();
  index->AddRef();
  EXPECT_TRUE(index->Drop()) << index->Status().GetMessage();
  index->ReleaseRef();
  EXPECT_EQ(PeerQuery("SELECT COUNT(*) FROM pg_indexes WHERE indexname = '" + shared + "'"), "0");
  // The contype f marks a foreign key. Exactly one line is expected, so the constraint is still
  // there and no other has its name.
  EXPECT_EQ(PeerQuery("SELECT contype FROM pg_constraint WHERE conname = '" + shared + "'"), "f")
      << "the foreign key stays";
}

// PgSchema is a second name for the same fixture class, but its tests form a suite of their own.
// That suite runs on the two PostgreSQL sources only, since its tests query catalogs such as
// pg_constraint.
INSTANTIATE_TEST_SUITE_P(Odbc, PgSchema, ::testing::ValuesIn(PostgresCases()), CaseName);

}  // namespace
}  // namespace kyr::test
