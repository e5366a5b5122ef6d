/*
 * Follows foreign key relations from creation in memory through the SQL that adds and drops them,
 * using a test source that executes the statements and records the result. A relation is listed in
 * its connection as soon as it is created, but reaches the source only through Update, after which
 * it is no longer new. The tests then compare three places: the statement text, the source's
 * stored relations and the object's own state. Injected failures show what an object keeps when a
 * step is refused. Drop and a failed Refresh take the relation out of the connection, so a test
 * that looks at it afterwards holds a reference.
 */
#include "kyr/engine/relation.h"

#include <gtest/gtest.h>

#include <set>

#include "kyr/engine/column_relation.h"
#include "kyr/engine/connection.h"
#include "schema_fixture.h"

namespace kyr::test {
namespace {

// Supplies two tables that can be related: EMP.DEPT_ID is nullable and refers to DEPT.ID.
class Relation : public SchemaTest {
 protected:
  void SetUp() override {
    source.tables["DEPT"] = {{{"ID", KyrDatabaseType::Integer, 0, 0, {}}}};
    source.tables["EMP"] = {{{"ID", KyrDatabaseType::Integer, 0, 0, {}},
                             {"DEPT_ID", KyrDatabaseType::Integer, 0, 0, ColumnFlag::Nullable}}};
    // Comes last because it opens the connection, which should find both tables already in the
    // source.
    SchemaTest::SetUp();
  }

  /// A new relation from EMP to DEPT over DEPT_ID and ID.
  KyrRelation* NewRelation(const std::string& name, std::uint16_t updateRule = 0,
                           std::uint16_t deleteRule = 0) {
    // A name already listed yields null, so tests that make several relations use different names
    // or drop the earlier one first.
    KyrRelation* relation = connection->CreateRelation(name);
    EXPECT_NE(relation, nullptr) << connection->Status().GetMessage();
    if (!relation) return nullptr;
    relation->SetReferencingTable("EMP");
    relation->SetReferencedTable("DEPT");
    relation->SetUpdateRule(updateRule);
    relation->SetDeleteRule(deleteRule);
    // Needed only as a pattern for the pair, so the reference lets it go when the helper returns.
    const ODbRef<KyrColumn> column =
        connection->CreateColumn("DEPT_ID", KyrDatabaseType::Integer, 0, 0, {});
    KyrColumnRelation* pair = relation->CreateColumn(*column, "ID");
    // The list already holds the bookmark column at 0, so its count is the next free position: 1
    // for the first pair, and 2 entries in total once the pair is appended.
    pair->position = relation->GetColumns()->Count();
    relation->GetColumns()->Append(pair);
    return relation;
  }

  // Position 0 is the bookmark column, so pairs start at 1. The type is checked before the cast
  // because the list is declared to hold plain columns; an absent or plain column gives "(none)"
  // rather than a bad cast.
  static std::string RelatedName(const KyrRelation& relation, std::uint16_t position) {
    const KyrColumn* pair = relation.GetColumns()->at(position);
    if (!pair || !pair->IsA(KyrColumnRelation::StaticType())) return "(none)";
    return static_cast<const KyrColumnRelation*>(pair)->relatedName;
  }
};

TEST_F(Relation, IsCreatedReadAndDroppedOverTheDriver) {
  KyrRelation* relation =
      NewRelation("FK_EMP_DEPT", RelationRule::Cascade, RelationRule::SetDefault);
  ASSERT_NE(relation, nullptr);
  EXPECT_TRUE(relation->IsNew());
  // Refused although nothing has been sent to the source yet: the new relation's list entry alone
  // takes the name.
  EXPECT_EQ(connection->CreateRelation("FK_EMP_DEPT"), nullptr);
  EXPECT_EQ(connection->Status().GetSQLState(), "42001");

  ASSERT_TRUE(relation->Update()) << relation->Status().GetMessage();
  // The text is compared exactly, including the two spaces after ADD and CASCADE and the space at
  // the end.
  EXPECT_EQ(source.statements,
            std::vector<std::string>{"ALTER TABLE \"EMP\" ADD  CONSTRAINT \"FK_EMP_DEPT\" FOREIGN "
                                     "KEY (\"DEPT_ID\") REFERENCES \"DEPT\" (\"ID\") ON UPDATE "
                                     "CASCADE  ON DELETE SET DEFAULT "});
  EXPECT_EQ(source.relations, (std::vector<TestRelationDefinition>{{"FK_EMP_DEPT",
                                                                    "EMP",
                                                                    "DEPT",
                                                                    {{"DEPT_ID", "ID"}},
                                                                    RelationRule::Cascade,
                                                                    RelationRule::SetDefault}}));
  EXPECT_FALSE(relation->IsNew());
  // Update only creates. A second call is an error rather than a change to the existing
  // constraint.
  EXPECT_FALSE(relation->Update()) << "it exists now";
  EXPECT_EQ(relation->Status().GetSQLState(), "S1010");

  ASSERT_TRUE(relation->Refresh()) << relation->Status().GetMessage();
  // The bookmark column and one pair. Had the refresh appended to the old pairs instead of
  // replacing them, the count would be 3.
  ASSERT_EQ(relation->GetColumns()->Count(), 2) << "read again, once";
  EXPECT_EQ(RelatedName(*relation, 1), "ID");

  source.statements.clear();
  // Drop takes the relation out of its connection, which would destroy it without a reference; the
  // checks after the drop still need it.
  relation->AddRef();
  ASSERT_TRUE(relation->Drop()) << relation->Status().GetMessage();
  EXPECT_EQ(source.statements,
            std::vector<std::string>{"ALTER TABLE \"EMP\" DROP CONSTRAINT \"FK_EMP_DEPT\""});
  EXPECT_TRUE(source.relations.empty());
  EXPECT_FALSE(connection->HasRelation("FK_EMP_DEPT"));
  EXPECT_FALSE(relation->IsOpenBitSet());
  EXPECT_EQ(relation->GetConnection(), nullptr);
  relation->ReleaseRef();
}

// The test source reads the clauses as a server would: each one it accepts is SQL.
TEST_F(Relation, WritesEveryRuleAsSqlTheSourceReads) {
  struct Case {
    std::uint16_t rule;
    const char* clause;  ///< after " ON UPDATE " or " ON DELETE "
    std::uint16_t stored;
  };
  // A restricting rule is written like no rule at all, without a clause, and so is stored as 0.
  // The combined values 9 (8 + 1) and 12 (8 + 4) each produce a single clause, and only that one
  // rule comes back from the source.
  for (const Case& c : {Case{0, nullptr, 0},
                        {RelationRule::Cascade, "CASCADE ", RelationRule::Cascade},
                        {RelationRule::Restrict, nullptr, 0},
                        {RelationRule::SetDefault, "SET DEFAULT ", RelationRule::SetDefault},
                        {RelationRule::SetNull, "SET NULL ", RelationRule::SetNull},
                        // Several bits: cascading first, then NULL, then the default.
                        {9, "CASCADE ", RelationRule::Cascade},
                        {12, "SET NULL ", RelationRule::SetNull}}) {
    // The rule is set on one side and 0 on the other, so the full statement also shows that it
    // does not leak into the other clause.
    for (const bool onUpdate : {true, false}) {
      SCOPED_TRACE(std::to_string(c.rule) + (onUpdate ? " on update" : " on delete"));
      source.statements.clear();
      source.relations.clear();
      KyrRelation* relation = NewRelation("FK", onUpdate ? c.rule : 0, onUpdate ? 0 : c.rule);
      ASSERT_NE(relation, nullptr);
      ASSERT_TRUE(relation->Update()) << relation->Status().GetMessage();
      std::string expected =
          "ALTER TABLE \"EMP\" ADD  CONSTRAINT \"FK\" FOREIGN KEY (\"DEPT_ID\") REFERENCES "
          "\"DEPT\" (\"ID\")";
      if (c.clause) expected += std::string(onUpdate ? " ON UPDATE " : " ON DELETE ") + c.clause;
      EXPECT_EQ(source.statements, std::vector<std::string>{expected});
      ASSERT_EQ(source.relations.size(), 1u);
      EXPECT_EQ(onUpdate ? source.relations[0].updateRule : source.relations[0].deleteRule,
                c.stored);
      // Frees the name "FK" for the next round; CreateRelation would otherwise return null. The
      // relation has no reference, so the pointer is not used again.
      ASSERT_TRUE(relation->Drop());
    }
  }
}

TEST_F(Relation, AnUnnamedRelationIsNamedByTheSourceAndReadBack) {
  KyrRelation* first = NewRelation("");
  KyrRelation* second = NewRelation("");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(KyrRelation::IsTempName(first->GetName()));
  // Both are listed in one connection at the same time, so equal names would collide.
  EXPECT_NE(first->GetName(), second->GetName()) << "made within the same second";

  ASSERT_TRUE(first->Update()) << first->Status().GetMessage();
  EXPECT_EQ(source.statements.back(),
            "ALTER TABLE \"EMP\" ADD  FOREIGN KEY (\"DEPT_ID\") REFERENCES \"DEPT\" (\"ID\")");
  // The statement carried no name, so the engine has to ask the source which one it gave. The list
  // entry must follow the new name, or the lookup below would miss.
  EXPECT_EQ(first->GetName(), "SYS_1") << "the source's name, read back";
  EXPECT_EQ(connection->GetRelationList().Find("SYS_1"), first);
  ASSERT_EQ(first->GetColumns()->Count(), 2);
  EXPECT_EQ(RelatedName(*first, 1), "ID");

  ASSERT_TRUE(second->Update());
  EXPECT_EQ(second->GetName(), "SYS_2");

  // When reading back fails, the relation keeps what it had and stays listed.
  KyrRelation* third = NewRelation("1RelMine");
  ASSERT_NE(third, nullptr);
  // Lets the statement itself succeed and only the reading back fail.
  source.Fail("RelationRefresh", {"HY000"});
  // Still a success, with a clean status: the constraint exists in the source by now, and
  // reporting a failure would invite a second attempt.
  ASSERT_TRUE(third->Update());
  EXPECT_EQ(third->Status().GetCode(), KyrStatusCode::Success);
  // The prefix alone decides, so even a name chosen by the caller is left out of the statement
  // when it begins with "1Rel".
  EXPECT_EQ(source.statements.back().find("CONSTRAINT"), std::string::npos)
      << "a name of the engine's own is never sent";
  EXPECT_EQ(third->GetName(), "1RelMine");
  EXPECT_EQ(connection->GetRelationList().Find("1RelMine"), third);
  EXPECT_FALSE(third->IsNew());
  ASSERT_EQ(third->GetColumns()->Count(), 2);
  EXPECT_EQ(RelatedName(*third, 1), "ID");
  // Proof that the third constraint was created even though its name could not be read back.
  EXPECT_EQ(source.relations.size(), 3u);
}

TEST_F(Relation, ARefusalIsReportedAndLosesNothing) {
  KyrRelation* relation = NewRelation("FK");
  ASSERT_NE(relation, nullptr);
  source.Fail("Execute", {"HY000"});
  EXPECT_FALSE(relation->Update());
  EXPECT_EQ(relation->Status().GetSQLState(), "HY000");
  // Staying new is what allows the same object to be sent again below, once the failure is lifted.
  EXPECT_TRUE(relation->IsNew());
  EXPECT_TRUE(connection->HasRelation("FK"));
  EXPECT_TRUE(source.relations.empty());

  source.failures.clear();
  ASSERT_TRUE(relation->Update());
  source.Fail("Execute", {"HY000"});
  EXPECT_FALSE(relation->Drop());
  EXPECT_EQ(relation->Status().GetSQLState(), "HY000");
  // A refused drop must leave the list entry in place, since the constraint still exists in the
  // source.
  EXPECT_TRUE(connection->HasRelation("FK"));
  EXPECT_EQ(source.relations.size(), 1u);

  // A pair the source does not know.
  source.failures.clear();
  KyrRelation* wrong = NewRelation("FK_WRONG");
  ASSERT_NE(wrong, nullptr);
  // Index 1 is the pair that NewRelation appended, so the cast holds. DEPT has no column of this
  // name, and the source is the one to notice.
  static_cast<KyrColumnRelation*>(wrong->GetColumns()->at(1))->relatedName = "NONE";
  EXPECT_FALSE(wrong->Update());
  EXPECT_EQ(wrong->Status().GetSQLState(), "S0022");
  EXPECT_TRUE(wrong->IsNew());
}

TEST_F(Relation, ANewRelationIsRefreshedAndDroppedInMemory) {
  KyrRelation* relation = NewRelation("FK");
  ASSERT_NE(relation, nullptr);
  // The source knows no such relation, so asking it would fail; a new relation keeps what the
  // caller entered.
  ASSERT_TRUE(relation->Refresh());
  ASSERT_EQ(relation->GetColumns()->Count(), 2) << "the caller's pairs stay";
  EXPECT_EQ(RelatedName(*relation, 1), "ID");
  ASSERT_TRUE(relation->Drop());
  // Neither the refresh nor the drop sent anything, because nothing existed outside memory.
  EXPECT_TRUE(source.statements.empty());
  EXPECT_FALSE(connection->HasRelation("FK"));
}

TEST_F(Relation, AVanishedRelationIsNotRefreshed) {
  source.relations = {{"FK", "EMP", "DEPT", {{"DEPT_ID", "ID"}}},
                      {"FK2", "EMP", "DEPT", {{"DEPT_ID", "ID"}}}};
  // The relations were put into the source behind the connection's back, so this also checks that
  // they are found there.
  ASSERT_EQ(connection->GetRelationCount(), 2);
  KyrRelation* kept = connection->OpenRelation("FK");
  KyrRelation* gone = connection->OpenRelation("FK2");
  ASSERT_TRUE(kept && gone);
  EXPECT_FALSE(gone->IsNew());
  // Keeps the object readable after its failed refresh has taken it off the list.
  gone->AddRef();
  // Removes FK2, the last entry, as if it had been dropped elsewhere.
  source.relations.pop_back();
  EXPECT_TRUE(kept->Refresh());
  EXPECT_FALSE(gone->Refresh());
  EXPECT_FALSE(connection->HasRelation("FK2"));
  EXPECT_EQ(gone->GetConnection(), nullptr);
  gone->ReleaseRef();

  // Unreferenced, it goes with its list entry.
  source.relations.clear();
  // No reference is held this time, so the object is destroyed inside the call and the pointer is
  // dead afterwards.
  EXPECT_FALSE(kept->Refresh());
  EXPECT_EQ(connection->GetRelationList().Count(), 0u);
}

TEST_F(Relation, ComparesRulesNamesAndPairsButNotTheirFlags) {
  KyrRelation* first = NewRelation("FK", RelationRule::Cascade);
  KyrRelation* second = NewRelation("FK2", RelationRule::Cascade);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->Compare(*second)) << "names differ";
  // Names are compared without regard to case: "fk" equals "FK", where "FK2" did not.
  second->SetName("fk");
  EXPECT_TRUE(first->Compare(*second));
  // Only one of the two pairs becomes nullable, and the relations still compare equal.
  second->GetColumns()->at(1)->flags.Set(ColumnFlag::Nullable);
  EXPECT_TRUE(first->Compare(*second));
  second->SetDeleteRule(RelationRule::SetNull);
  EXPECT_FALSE(first->Compare(*second));
}

TEST(RelationNames, TemporaryNamesAreUniqueAndBeginWith1Rel) {
  std::set<std::string> names;
  // The loop can run well within one second, so names built from the time alone would repeat and
  // the set would end up smaller than 1000.
  for (int i = 0; i < 1000; ++i) {
    const String name = KyrRelation::CreateTempName();
    EXPECT_TRUE(KyrRelation::IsTempName(name)) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1000u);
  // The prefix must be complete, at the very start and in this exact case; whatever follows it,
  // even nothing, is accepted.
  for (const auto& [name, temporary] : {std::pair{"1Rel", true},
                                        {"1Rel2024", true},
                                        {"1Re", false},
                                        {"1rel", false},
                                        {"X1Rel", false},
                                        {"", false}})
    EXPECT_EQ(KyrRelation::IsTempName(name), temporary) << name;
}

TEST_F(Relation, APairCopiesWithItsRelatedName) {
  const ODbRef<KyrColumn> column =
      connection->CreateColumn("DEPT_ID", KyrDatabaseType::Integer, 0, 0, ColumnFlag::Nullable);
  KyrRelation* relation = connection->CreateRelation("FK");
  ASSERT_NE(relation, nullptr);
  // These pairs are not appended to the relation's list, so the references are what keeps and
  // frees them.
  const ODbRef<KyrColumn> named = relation->CreateColumn(*column, "ID");
  const ODbRef<KyrColumn> unnamed = relation->CreateColumn(*column, "");
  // Called through the base type, so the copy keeps its related name only if cloning follows the
  // actual type.
  const ODbRef<KyrColumn> copy = named->Clone();
  ASSERT_TRUE(copy->IsA(KyrColumnRelation::StaticType()));
  EXPECT_EQ(static_cast<KyrColumnRelation&>(*copy).relatedName, "ID");
  // An empty related name falls back to the column's own name.
  EXPECT_EQ(static_cast<KyrColumnRelation&>(*unnamed).relatedName, "DEPT_ID");
  EXPECT_TRUE(copy->Compare(*column, 0xFFFF)) << "the column's own data";
}

}  // namespace
}  // namespace kyr::test
