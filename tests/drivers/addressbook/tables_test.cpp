#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/addressbook/address_book_fixture.h"
#include "kyr/drivers/addressbook/cursor.h"
#include "kyr/drivers/addressbook/table.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/table.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/service_manager.h"

namespace kyr::test {
namespace {

class AddressBookTables : public AddressBookTest {
 protected:
  AddressBookTables() {
    AddPersonalSchemata(books, "Personal");
    AddPersonalSchemata(books, "Personal Old");
    // A second schema with "nick" of another type drops it; a third brings it back.
    books.AddSchema(U("Work"), U("main"),
                    Seq<AddressBookParameteredProperty>({
                        SchemaProperty("surname", 1),
                        SchemaProperty("nick", 1),
                        SchemaProperty("email", 2),
                    }));
    books.AddSchema(
        U("Work"), U("misc"),
        Seq<AddressBookParameteredProperty>(
            {SchemaProperty("nick", 1, {}, INT32_getReflection()), SchemaProperty("email", 3)}));
    books.AddSchema(U("Work"), U("other"),
                    Seq<AddressBookParameteredProperty>({SchemaProperty("surname", 5)}));
    books.AddSchema(U("Unlisted"), U("main"),
                    Seq<AddressBookParameteredProperty>({SchemaProperty("surname", 1)}));
    books.AddSchema(U("Personal.Dotted"), U("main"),
                    Seq<AddressBookParameteredProperty>({SchemaProperty("surname", 1)}));
  }

  std::vector<std::string> TableNames(KyrConnection& connection) {
    std::vector<std::string> names;
    const std::uint16_t count = connection.GetTableCount();
    for (std::uint16_t i = 0; i < count; ++i) names.push_back(connection.GetTableName(i));
    return names;
  }

  static std::vector<std::string> ColumnNames(const KyrColumns& columns) {
    std::vector<std::string> names;
    for (std::uint16_t i = 1; i < columns.Count(); ++i) names.push_back(columns.at(i)->name);
    return names;
  }
};

TEST_F(AddressBookTables, ListsEveryTableOfEveryMatchingSource) {
  EXPECT_EQ(TableNames(Connection()),
            (std::vector<std::string>{"Personal Old.Contacts", "Personal Old.Phones",
                                      "Personal.Contacts", "Personal.Dotted.Contacts",
                                      "Personal.Dotted.Phones", "Personal.Phones", "Work.People"}));
}

TEST_F(AddressBookTables, AFailingSourcesServiceListsNothing) {
  xaq::getProcessServiceManager()->registerService(
      addressbook::kSourcesService,
      [](const Sequence<XaqAny>&) -> XInterfaceRef { throw Exception(u"no sources today", {}); });
  KyrADDRConnection& connection = Connection();
  EXPECT_EQ(connection.GetTableCount(), 0u);
  EXPECT_TRUE(connection.Status().IsError());
  EXPECT_EQ(connection.OpenTable("Personal.Contacts"), nullptr);
}

TEST_F(AddressBookTables, ColumnsFollowTheLayoutAndTheMergedSchemata) {
  struct Case {
    const char* table;
    std::vector<std::string> columns;
  };
  const Case cases[] = {
      // Properties in name order; three emails allowed by "extra" but two fields; the fax
      // info has no field.
      {"Personal.Contacts",
       {"Email1", "Email2", "Given", "Nick", "HomePhone1", "HomePhone2", "WorkPhone", "Surname"}},
      {"Personal Old.Phones", {"Phone1", "Phone2", "Name"}},
      // "nick" dropped by "misc" and not brought back; "other" does not match "m*".
      {"Work.People", {"Mail1", "Mail2", "Mail3", "Name"}},
  };
  for (const Case& c : cases) {
    // A fresh connection that never listed its tables.
    KyrTable* table = NewConnection().OpenTable(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    EXPECT_EQ(ColumnNames(*table->GetStoredColumns()), c.columns) << c.table;
    EXPECT_EQ(
        table->GetPrivileges(),
        (TablePrivileges{TablePrivilege::Drop, TablePrivilege::References, TablePrivilege::Select,
                         TablePrivilege::Insert, TablePrivilege::Update, TablePrivilege::Delete}))
        << c.table;
    for (std::uint16_t i = 1; i < table->GetStoredColumns()->Count(); ++i) {
      const KyrColumn& column = *table->GetStoredColumns()->at(i);
      EXPECT_EQ(column.type, KyrDatabaseType::Char);
      EXPECT_EQ(column.length, 255u);
      EXPECT_EQ(column.position, i);
      EXPECT_TRUE(column.flags.Has(ColumnFlag::Nullable) && column.flags.Has(ColumnFlag::Writable));
    }
  }
}

TEST_F(AddressBookTables, SchemataMergeTheirParameterLists) {
  // Lists merge shortest first and take the larger counts; a schema that gives the property
  // without parameter lists leaves it without any, and so without the columns of the lists.
  for (const char* source : {"Personal M1", "Personal M2"}) {
    books.AddSchema(U(source), U("main"),
                    Seq<AddressBookParameteredProperty>({
                        SchemaProperty("surname", 1),
                        SchemaProperty("phone", 1, {Info({"home", "voice"}, 1)}),
                    }));
    books.AddSchema(U(source), U("more"),
                    Seq<AddressBookParameteredProperty>({SchemaProperty(
                        "phone", 2, {Info({"work"}, 1), Info({"home", "voice"}, 2)})}));
  }
  books.AddSchema(U("Personal M2"), U("plain"),
                  Seq<AddressBookParameteredProperty>({SchemaProperty("phone", 3)}));
  struct Case {
    const char* table;
    std::vector<std::string> columns;
  };
  for (const Case& c :
       {Case{"Personal M1.Contacts", {"WorkPhone", "HomePhone1", "HomePhone2", "Surname"}},
        Case{"Personal M2.Contacts", {"Surname"}}}) {
    KyrTable* table = Connection().OpenTable(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    EXPECT_EQ(ColumnNames(*table->GetStoredColumns()), c.columns) << c.table;
  }
}

TEST_F(AddressBookTables, AFreshConnectionReadsWithoutListing) {
  CursorRef cursor = Open("SELECT * FROM \"Personal\".\"Contacts\"");
  ASSERT_TRUE(cursor);
  EXPECT_TRUE(cursor->IsEOF());
  EXPECT_FALSE(cursor->Status().IsError());
}

TEST_F(AddressBookTables, SourceNamesMatchOnTheirWholeText) {
  // Names of one length in letters that a single-byte character set lacks: were they
  // narrowed, both would match the first pattern.
  const auto table = [](const char* name, const char* column) {
    return DatabaseDriverAddressBookTableDefinition{
        U(name), U("*"),
        Seq<DatabaseDriverAddressBookTableField>({Field(column, "surname", {}, 1)})};
  };
  books.SetSettings(Seq<DatabaseDriverAddressBookSourceDefinition>({
      {U("Личные"), Seq<DatabaseDriverAddressBookTableDefinition>({table("Contacts", "Name")})},
      {U("Работа"), Seq<DatabaseDriverAddressBookTableDefinition>({table("People", "Who")})},
  }));
  for (const char* source : {"Личные", "Работа"})
    books.AddSchema(U(source), U("main"),
                    Seq<AddressBookParameteredProperty>({SchemaProperty("surname", 1)}));
  EXPECT_EQ(TableNames(Connection()),
            (std::vector<std::string>{"Личные.Contacts", "Работа.People"}));
  KyrTable* people = NewConnection().OpenTable("Работа.People");
  ASSERT_NE(people, nullptr);
  EXPECT_EQ(ColumnNames(*people->GetStoredColumns()), std::vector<std::string>{"Who"});
}

TEST_F(AddressBookTables, OpensOnlyWhatALayoutNamesExactly) {
  // The list of names ignores case; opening does not.
  ASSERT_GT(Connection().GetTableCount(), 0u);
  EXPECT_FALSE(Connection().IsView("PERSONAL.contacts"));
  EXPECT_TRUE(Connection().IsView("Personal.Missing"));
  for (const char* name : {"personal.Contacts", "Personal.contacts", "Unlisted.Contacts",
                           "Personal.Dotted.Contacts", "Personal.Missing"})
    EXPECT_EQ(Connection().OpenTable(name), nullptr) << name;
}

TEST_F(AddressBookTables, StructureChangesAreRefused) {
  KyrTable* table = Connection().OpenTable("Personal.Contacts");
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->Rename("Other"));
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
  EXPECT_FALSE(table->Drop());
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");
  table->GetColumns()->Remove(1);
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetSQLState(), "S1C00");

  KyrTable* made = Connection().CreateTable("Personal.New");
  ASSERT_NE(made, nullptr);
  made->GetColumns()->Append(
      ODbRef<KyrColumn>(Connection().CreateColumn("A", KyrDatabaseType::Char, 10, 0, {})));
  EXPECT_FALSE(made->Update());
  EXPECT_EQ(made->Status().GetSQLState(), "S1C00");
}

TEST_F(AddressBookTables, AutoCommitStaysOnAndCursorsAppendThemselves) {
  KyrADDRConnection& connection = Connection();
  connection.SetAutoCommit(false);
  EXPECT_TRUE(connection.Status().IsError());
  EXPECT_TRUE(connection.IsAutoCommit());
  EXPECT_FALSE(connection.IsCapable(KyrCapability::BulkInsert));
  EXPECT_TRUE(connection.IsCapable(KyrCapability::Writable));
}

TEST_F(AddressBookTables, AnswersInTheTypesThatTheDescriptorDefines) {
  const XDatabaseDescriptorRef metaData = Connection().GetMetaData();
  ASSERT_TRUE(metaData);
  EXPECT_TRUE(meta::Bool(metaData, MetaInfo::CatalogAtStart));
  EXPECT_FALSE(meta::Bool(metaData, MetaInfo::ReadOnly));
  EXPECT_TRUE(meta::Uses(metaData, MetaInfo::SchemaUsage, NameUsage::DataManipulation));
  EXPECT_FALSE(meta::Uses(metaData, MetaInfo::CatalogUsage, NameUsage::DataManipulation));
  EXPECT_EQ(meta::Text(metaData, MetaInfo::IdentifierQuote), "\"");
  EXPECT_EQ(meta::Text(metaData, MetaInfo::SearchPatternEscape), "\\");
}

TEST_F(AddressBookTables, ColumnNamesMapBackToTheirPropertiesExactly) {
  DatabaseDriverAddressBookTableDefinition definition;
  ASSERT_TRUE(KyrADDRTable::getTableDefinition(U("Personal"), U("Phones"), definition));
  KyrADDRTable::sortTableDefinition(definition);
  struct Case {
    const char* column;
    const char* property;
  };
  for (const Case& c : {Case{"Phone1", "phone"},
                        {"Phone10", "phone"},
                        {"Phone12", "phone"},
                        {"Phone13", "Phone13"},
                        {"Phones", "Phones"},
                        {"Phone", "Phone"},
                        {"Phone0", "Phone0"},
                        {"Name", "surname"},
                        {"Name1", "Name1"}})
    EXPECT_EQ(S(KyrADDRCursor::DBNameToFieldName(definition, U(c.column))), c.property) << c.column;
}

TEST_F(AddressBookTables, ParameterListsOrderByLastDifference) {
  struct Case {
    Sequence<wum::OUString> a;
    Sequence<wum::OUString> b;
    bool lower;
    bool equal;
  };
  const Case cases[] = {
      {Strings({"z"}), Strings({"a", "a"}), true, false},
      {Strings({"a", "b"}), Strings({"b", "a"}), false, false},
      {Strings({"b", "a"}), Strings({"a", "b"}), true, false},
      {Strings({"a", "b"}), Strings({"a", "b"}), false, true},
      {Strings({}), Strings({}), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLower(c.a, c.b), c.lower);
    EXPECT_EQ(isEqual(c.a, c.b), c.equal);
  }
}

TEST_F(AddressBookTables, UniqueColumnNamesCountUp) {
  KyrColumns* columns = Connection().CreateColumns();
  ODbRef<KyrColumns> held(columns);
  for (const char* name : {"Name", "Name1"})
    columns->Append(
        ODbRef<KyrColumn>(Connection().CreateColumn(name, KyrDatabaseType::Char, 1, 0, {})));
  EXPECT_EQ(KyrADDRConnection::GetUniqueColumnName("Name", columns), "Name2");
  EXPECT_EQ(KyrADDRConnection::GetUniqueColumnName("Other", columns), "Other");
}

}  // namespace
}  // namespace kyr::test
