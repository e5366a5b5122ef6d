#include <string>
#include <vector>

#include "kyr/engine/column.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/index.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/table.h"
#include "oracle7_fixture.h"

namespace kyr::test {
namespace {

class Oracle7Schema : public Oracle7Test {
 protected:
  void SetUp() override {
    Oracle7Test::SetUp();
    // Replaces the leading "o" of the account's schema: o7_x becomes p7_x. The name stays distinct
    // for the test and does not grow past the length limit.
    other_ = "p" + Schema().substr(1);
    Pg("DROP SCHEMA IF EXISTS " + other_ + " CASCADE; CREATE SCHEMA " + other_);
  }
  void TearDown() override {
    // Must come before the base TearDown, which closes the PostgreSQL connection.
    Pg("DROP SCHEMA IF EXISTS " + other_ + " CASCADE");
    Oracle7Test::TearDown();
  }

  /// Another owner's schema in PostgreSQL, and its name on the server.
  const std::string& Other() const { return other_; }
  std::string OtherOwner() const {
    std::string owner = other_;
    for (char& c : owner) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return owner;
  }

  /// column|referenced column of a relation's pairs.
  static std::vector<std::string> Pairs(const KyrRelation& relation) {
    std::vector<std::string> pairs;
    // Slot 0 holds no pair but is included in Count, so two pairs give a count of 3. The cast
    // relies on the list being a relation's, whose entries are KyrColumnRelation objects.
    for (std::uint16_t i = 1; i < relation.GetColumns()->Count(); ++i) {
      const auto* pair = static_cast<const KyrColumnRelation*>(relation.GetColumns()->at(i));
      pairs.push_back(pair->name + "|" + pair->relatedName);
    }
    return pairs;
  }
  /// name, NOT NULL of a table's columns in PostgreSQL.
  PgRows NotNull(const std::string& table) {
    // Positive numbers leave out the system columns, and dropped columns stay in the catalog until
    // they are filtered. The regclass cast accepts a bare name, found on the search path, or one
    // with a schema. The flags come back as "t" and "f".
    return Pg("SELECT attname, attnotnull FROM pg_attribute WHERE attrelid = '" + table +
              "'::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum");
  }
  PgRows IndexDefinitions(const std::string& schema) {
    return Pg("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = '" + schema +
              "' ORDER BY indexname");
  }
  // Appends a copy of the table's column to the index, so setting Descending does not touch the
  // table's own. `name` must exist in the table, since the result of Find is used unchecked.
  static void AddKey(KyrIndex& index, KyrTable& table, const char* name, bool descending) {
    KyrColumn* column = table.CreateColumn(*table.GetStoredColumns()->Find(name));
    if (descending) column->flags.Set(ColumnFlag::Descending);
    // Count includes slot 0, so before the append it equals the next free position: 1 for the
    // first key and 2 for the second.
    column->position = index.GetColumns()->Count();
    index.GetColumns()->Append(column);
  }

 private:
  std::string other_;
};

TEST_F(Oracle7Schema, AnotherOwnersRelationIsReadAndRefreshedUnderItsOwner) {
  // The child table has pcode before pid while the key names pid first, so reading the pairs in
  // table order would be noticed.
  Pg("CREATE TABLE " + Other() +
     ".parent (id integer, code integer, PRIMARY KEY (id, code)); CREATE TABLE " + Other() +
     ".child (id integer PRIMARY KEY, pcode integer, pid integer, CONSTRAINT fk_two FOREIGN KEY "
     "(pid, pcode) REFERENCES " +
     Other() + ".parent (id, code) ON DELETE CASCADE)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_GE(connection->GetRelationCount(), 1);
  KyrRelation* relation = connection->OpenRelation("FK_TWO");
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation->GetReferencingTable(), OtherOwner() + ".CHILD");
  EXPECT_EQ(relation->GetReferencedTable(), OtherOwner() + ".PARENT");
  // The key's own order, not the table's.
  EXPECT_EQ(Pairs(*relation), (std::vector<std::string>{"PID|ID", "PCODE|CODE"}));
  EXPECT_EQ(relation->GetDeleteRule(), RelationRule::Cascade);
  EXPECT_EQ(relation->GetUpdateRule(), RelationRule::Restrict);
  // A failed Refresh takes the relation off the connection. This reference keeps the object usable
  // until the checks are done.
  relation->AddRef();
  ASSERT_TRUE(relation->Refresh()) << relation->Status().GetMessage();
  EXPECT_TRUE(connection->HasRelation("FK_TWO"));
  EXPECT_EQ(Pairs(*relation), (std::vector<std::string>{"PID|ID", "PCODE|CODE"}));
  // Gone from the server, it leaves the connection.
  Pg("ALTER TABLE " + Other() + ".child DROP CONSTRAINT fk_two");
  // The object was valid a moment ago, so this shows that Refresh asks the server again and does
  // not answer from what it holds.
  EXPECT_FALSE(relation->Refresh());
  EXPECT_FALSE(connection->HasRelation("FK_TWO"));
  relation->ReleaseRef();
}

TEST_F(Oracle7Schema, ARelationMadeWithoutANameTakesTheServersNameForItsPairs) {
  // A_FIRST is a key between the same two tables that comes first in the catalog.
  Pg("CREATE TABLE parent (id integer PRIMARY KEY, code integer UNIQUE); CREATE TABLE child (id "
     "integer PRIMARY KEY, a integer, b integer, CONSTRAINT a_first FOREIGN KEY (a) REFERENCES "
     "parent (id))");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrRelation* made = connection->CreateRelation("");
  ASSERT_NE(made, nullptr) << connection->Status().GetMessage();
  made->SetReferencingTable("CHILD");
  made->SetReferencedTable("PARENT");
  KyrTable* child = connection->OpenTable("CHILD");
  ASSERT_NE(child, nullptr);
  // CODE has a UNIQUE constraint, without which PostgreSQL would not accept it as the target of a
  // foreign key.
  KyrColumnRelation* pair = made->CreateColumn(*child->GetStoredColumns()->Find("B"), "CODE");
  pair->position = 1;
  made->GetColumns()->Append(pair);
  ASSERT_TRUE(made->Update()) << made->Status().GetMessage();
  // PostgreSQL chose the name itself, so the test looks it up instead of assuming one. Leaving out
  // a_first leaves exactly the new key.
  const PgRows server =
      Pg("SELECT upper(conname) FROM pg_constraint WHERE contype = 'f' AND conrelid = "
         "'child'::regclass "
         "AND conname <> 'a_first'");
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(made->GetName(), server[0][0]);
  // Had the relation been matched by its tables alone, the pair here could be A|ID from A_FIRST.
  EXPECT_EQ(Pairs(*made), (std::vector<std::string>{"B|CODE"}));
}

TEST_F(Oracle7Schema, IndexesAreMadeReadInKeyOrderAndDropped) {
  Pg("CREATE TABLE t (id integer PRIMARY KEY, a integer, b integer, c integer)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  KyrIndex* made = table->CreateIndex("T_CB");
  ASSERT_NE(made, nullptr) << table->Status().GetMessage();
  // The keys are added as C, B although the table has b before c, so key order and table order
  // cannot be confused.
  AddKey(*made, *table, "C", false);
  AddKey(*made, *table, "B", true);
  made->SetFlags(IndexFlag::Unique);
  ASSERT_TRUE(made->Update()) << made->Status().GetMessage();
  // PostgreSQL writes DESC but leaves out the ascending default, so "c, b DESC" proves both
  // directions. The primary key has an index of its own.
  EXPECT_EQ(
      IndexDefinitions(Schema()),
      (PgRows{{"t_cb", "CREATE UNIQUE INDEX t_cb ON " + Schema() + ".t USING btree (c, b DESC)"},
              {"t_pkey", "CREATE UNIQUE INDEX t_pkey ON " + Schema() + ".t USING btree (id)"}}));

  // A second connection has to read the index from the server; the first still holds the object it
  // made.
  KyrConnection* again = Environment()->OpenConnection(ConnectString());
  ASSERT_NE(again, nullptr);
  KyrTable* read = again->OpenTable("T");
  ASSERT_NE(read, nullptr);
  // The server has two indexes, but the one behind the primary key is not listed.
  ASSERT_EQ(read->GetIndexCount(), 1);
  EXPECT_EQ(read->GetIndexName(0), User() + ".T_CB");
  KyrIndex* index = read->OpenIndex(read->GetIndexName(0));
  ASSERT_NE(index, nullptr) << read->Status().GetMessage();
  EXPECT_TRUE(index->IsUnique());
  // Two keys and slot 0.
  ASSERT_EQ(index->GetStoredColumns()->Count(), 3);
  EXPECT_EQ(index->GetStoredColumns()->at(1)->name, "C");
  EXPECT_EQ(index->GetStoredColumns()->at(2)->name, "B");
  // Keeps the index readable after Drop, whose failure message is taken from it.
  index->AddRef();
  ASSERT_TRUE(index->Drop()) << index->Status().GetMessage();
  index->ReleaseRef();
  // Only t_pkey is left.
  EXPECT_EQ(IndexDefinitions(Schema()).size(), 1u);
}

// Runs without the privilege first, since that round must leave the index in place for the second
// one.
TEST_F(Oracle7Schema, AnotherOwnersIndexIsDroppedOnlyWithTheSystemPrivilege) {
  Pg("CREATE TABLE " + Other() + ".t (id integer, k integer); CREATE INDEX t_k ON " + Other() +
     ".t (k)");
  for (const bool privileged : {false, true}) {
    if (privileged)
      Pg("INSERT INTO oracle7_dictionary.sys_privs VALUES ('" + User() + "', 'DROP ANY INDEX')");
    // A new connection for each round, opened after the privilege was granted, so that nothing
    // learned in the first round is carried over.
    KyrConnection* connection = Open();
    ASSERT_NE(connection, nullptr);
    KyrTable* table = connection->OpenTable(OtherOwner() + ".T");
    ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
    KyrIndex* index = table->OpenIndex(OtherOwner() + ".T_K");
    ASSERT_NE(index, nullptr) << table->Status().GetMessage();
    index->AddRef();
    const int before = ReceivedCount();
    EXPECT_EQ(index->Drop(), privileged);
    if (!privileged) {
      EXPECT_EQ(index->Status().GetCode(), KyrStatusCode::Error);
      // The driver refuses by itself: not even a query goes out between the count and the failed
      // Drop.
      EXPECT_EQ(ReceivedCount(), before);
    }
    index->ReleaseRef();
    EXPECT_EQ(IndexDefinitions(Other()).size(), privileged ? 0u : 1u);
    connection->Close();
  }
  Pg("DELETE FROM oracle7_dictionary.sys_privs WHERE username = '" + User() + "'");
}

TEST_F(Oracle7Schema, NullabilityChangesInPlaceAndWhatCannotIsRefusedBeforeAnythingRuns) {
  Pg("CREATE TABLE n (id integer PRIMARY KEY, full_ integer, holes integer, req integer NOT "
     "NULL, price numeric(7,2)); INSERT INTO n VALUES (1, 1, NULL, 1, 1.5), (2, 2, 2, 2, 2.5)");
  const PgRows before = NotNull("n");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  struct Case {
    const char* what;
    void (*change)(KyrColumns&);
  };
  // Each change is refused for its own reason: HOLES has a NULL in row 1, PRICE is numeric(7,2)
  // and gets scale 3, ID carries the primary key. The last case joins a change that succeeds on
  // its own further down, making REQ nullable, with dropping a column. REQ must then stay as it
  // was, so the whole set has to be judged before the first ALTER.
  const Case refused[] = {
      {"NOT NULL over a NULL",
       [](KyrColumns& c) { c.Find("HOLES")->flags.Clear(ColumnFlag::Nullable); }},
      {"auto-increment alone",
       [](KyrColumns& c) { c.Find("FULL_")->flags.Set(ColumnFlag::AutoIncrement); }},
      {"another scale", [](KyrColumns& c) { c.Find("PRICE")->scale = 3; }},
      {"another type", [](KyrColumns& c) { c.Find("PRICE")->type = KyrDatabaseType::VarChar; }},
      {"dropping the key column", [](KyrColumns& c) { c.Remove(c.FindPosition("ID")); }},
      {"a valid change with a refused one",
       [](KyrColumns& c) {
         c.Find("REQ")->flags.Set(ColumnFlag::Nullable);
         c.Remove(c.FindPosition("HOLES"));
       }},
  };
  for (const Case& c : refused) {
    KyrTable* table = connection->OpenTable("N");
    ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
    // Keeps the table alive for the status check, whatever Update does with it.
    table->AddRef();
    c.change(*table->GetColumns());
    const int sent = ReceivedCount();
    EXPECT_FALSE(table->Update()) << c.what;
    EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error) << c.what;
    // Queries are allowed, for instance to look for NULLs; only an ALTER would mean that a part of
    // the change was carried out.
    for (int i = sent; i < ReceivedCount(); ++i)
      EXPECT_FALSE(Received(i).starts_with("ALTER")) << c.what << ": " << Received(i);
    EXPECT_EQ(NotNull("n"), before) << c.what;
    // Dropping ID would take the primary key with it, so the constraint is counted as well as the
    // columns.
    EXPECT_EQ(Pg("SELECT count(*) FROM pg_constraint WHERE contype = 'p' AND conrelid = "
                 "'n'::regclass"),
              (PgRows{{"1"}}))
        << c.what;
    table->ReleaseRef();
    // The refused table is read afresh for the next case.
    connection->Close();
    connection = Open();
    ASSERT_NE(connection, nullptr);
  }
  KyrTable* table = connection->OpenTable("N");
  ASSERT_NE(table, nullptr);
  table->GetColumns()->Find("FULL_")->flags.Clear(ColumnFlag::Nullable);
  table->GetColumns()->Find("REQ")->flags.Set(ColumnFlag::Nullable);
  // Both directions in one Update: FULL_ has no NULL and can become NOT NULL, while REQ gives its
  // NOT NULL up.
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(NotNull("n"),
            (PgRows{{"id", "t"}, {"full_", "t"}, {"holes", "f"}, {"req", "f"}, {"price", "f"}}));
  // The rows must survive, which would not be so if a column were dropped and made again. The
  // price prints as 1.50 because of its scale of 2.
  EXPECT_EQ(Pg("SELECT id, full_, holes, req, price FROM n ORDER BY id"),
            (PgRows{{"1", "1", "null", "1", "1.50"}, {"2", "2", "2", "2", "2.50"}}));
}

TEST_F(Oracle7Schema, ColumnsBringTheirDefaultsCommentsAndUniqueKeys) {
  Pg("CREATE TABLE d (id integer PRIMARY KEY, code varchar(4) DEFAULT 'x' UNIQUE, plain integer); "
     "COMMENT ON COLUMN d.code IS 'the short code'");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("D");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  const KyrColumns& columns = *table->GetStoredColumns();
  EXPECT_EQ(columns.Find("CODE")->description, "the short code");
  EXPECT_EQ(columns.Find("CODE")->defaultValue, "'x'::character varying");
  EXPECT_EQ(columns.Find("PLAIN")->description, "");
  EXPECT_EQ(columns.Find("PLAIN")->defaultValue, "");
  // A UNIQUE constraint makes a column a key but not a primary key, so CODE has only the first
  // flag and PLAIN neither.
  EXPECT_TRUE(columns.Find("CODE")->flags.Has(ColumnFlag::Key));
  EXPECT_FALSE(columns.Find("CODE")->flags.Has(ColumnFlag::PrimaryKey));
  EXPECT_TRUE(columns.Find("ID")->flags.Has(ColumnFlag::PrimaryKey));
  EXPECT_FALSE(columns.Find("PLAIN")->flags.Has(ColumnFlag::Key));
  // A copy keeps the description.
  const ODbRef<KyrColumn> copy = table->CreateColumn(*columns.Find("CODE"));
  EXPECT_EQ(copy->description, "the short code");
}

TEST_F(Oracle7Schema, ColumnsAreNullableAndSearchableAsTheirTypesAllow) {
  Pg("CREATE TABLE f (id integer NOT NULL, pic oracle7_dictionary.long_raw, note varchar(10), "
     "blank integer)");
  // A dictionary of the account's own, which gives no NULLABLE for BLANK, stands in front of
  // the stand-in's.
  Pg("CREATE VIEW all_tab_columns AS SELECT owner, table_name, column_name, data_type, "
     "data_length, data_precision, data_scale, CASE WHEN column_name = 'BLANK' THEN NULL ELSE "
     "nullable END AS nullable, column_id, data_default FROM oracle7_dictionary.all_tab_columns");
  // Opened after the view exists, so the first look at the columns already goes through it.
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("F");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  const KyrColumns& columns = *table->GetStoredColumns();
  struct Case {
    const char* column;
    bool nullable, searchable, likeSearchable;
  };
  // A LONG RAW cannot be compared at all; a NULLABLE that is not given says nothing.
  for (const Case& c : {Case{"ID", false, true, true}, Case{"PIC", true, false, false},
                        Case{"NOTE", true, true, true}, Case{"BLANK", false, true, true}}) {
    SCOPED_TRACE(c.column);
    const KyrColumn* column = columns.Find(c.column);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->flags.Has(ColumnFlag::Nullable), c.nullable);
    EXPECT_EQ(column->flags.Has(ColumnFlag::Searchable), c.searchable);
    EXPECT_EQ(column->flags.Has(ColumnFlag::LikeSearchable), c.likeSearchable);
  }
}

TEST_F(Oracle7Schema, AnotherOwnersTableIsAlteredAndDroppedButNotRenamed) {
  // New tables go to the user's own schema: this one is made directly.
  Pg("CREATE TABLE " + Other() + ".t (id integer PRIMARY KEY)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable(OtherOwner() + ".T");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  table->AddRef();
  KyrColumn* added =
      table->CreateColumn("ADDED", KyrDatabaseType::VarChar, 5, 0, ColumnFlag::Nullable);
  // With ID as the only column Count is 2, so the new column takes position 2.
  added->position = table->GetColumns()->Count();
  table->GetColumns()->Append(added);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(NotNull(Other() + ".t"), (PgRows{{"id", "t"}, {"added", "f"}}));
  // RENAME names the user's own tables only.
  const int sent = ReceivedCount();
  EXPECT_FALSE(table->Rename("U"));
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
  // An unchanged count shows that the driver refused the rename before sending anything.
  EXPECT_EQ(ReceivedCount(), sent);
  EXPECT_EQ(Pg("SELECT tablename FROM pg_tables WHERE schemaname = '" + Other() + "'"),
            (PgRows{{"t"}}));
  // Also shows that the failed Rename left the table object with a name that still works.
  ASSERT_TRUE(table->Drop()) << table->Status().GetMessage();
  table->ReleaseRef();
  EXPECT_EQ(Pg("SELECT tablename FROM pg_tables WHERE schemaname = '" + Other() + "'"), PgRows{});
}

TEST_F(Oracle7Schema, TypesThatTheServerStoresAlikeNeedNoAlteration) {
  Pg("CREATE TABLE s (id integer PRIMARY KEY, born timestamp(0), flag numeric(3,0), amount "
     "numeric(19,4))");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("S");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  KyrColumns& columns = *table->GetColumns();
  // Changes only the driver's type. A timestamp(0) can serve as Date, numeric(3,0) as Bit and
  // numeric(19,4) as Currency, so Update has to compare what the server would store and not the
  // type codes.
  columns.Find("BORN")->type = KyrDatabaseType::Date;
  columns.Find("FLAG")->type = KyrDatabaseType::Bit;
  columns.Find("AMOUNT")->type = KyrDatabaseType::Currency;
  const int sent = ReceivedCount();
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  // Update must succeed without an ALTER; other statements, such as reading the table again, would
  // be allowed.
  for (int i = sent; i < ReceivedCount(); ++i)
    EXPECT_FALSE(Received(i).starts_with("ALTER")) << Received(i);
}

}  // namespace
}  // namespace kyr::test
