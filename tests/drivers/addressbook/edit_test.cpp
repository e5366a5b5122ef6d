/*
 * Changes the table Personal.Contacts through a cursor and compares the records that the memory
 * address book holds afterwards. A change begins with EditRow or AppendRow, Set then writes cells
 * of the current row, and UpdateRow carries them to the book; DeleteRow needs no such steps.
 * Stored reads the book directly, without a cursor, and Describe turns its records into maps of
 * texts, so that EXPECT_EQ compares the values, their order and their parameters.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "drivers/addressbook/address_book_fixture.h"
#include "kyr/engine/columns.h"

namespace kyr::test {
namespace {

/// A record as property → its values in order, each "text" or "text[parameters]".
using Described = std::map<std::string, std::vector<std::string>>;

// The map sorts by property name, so the order of the properties in a record does not count, while
// the order of the values does. The value "111" with the parameters voice and home becomes
// 111[voice,home]; a value without parameters gets no brackets.
Described Describe(const Record& record) {
  Described described;
  for (const AddressBookPropertyValues& property : record) {
    // The entry is made even if the property has no values, so a property left behind empty
    // differs from one that is gone.
    std::vector<std::string>& values = described[S(property.name)];
    for (const AddressBookParameteredValue& value : property.values.values()) {
      std::string text = S(value.value.getString());
      if (value.parameters.getLen() > 0) {
        text += '[';
        for (std::uint32_t i = 0; i < value.parameters.getLen(); ++i)
          text += (i ? "," : "") + S(value.parameters[i]);
        text += ']';
      }
      values.push_back(text);
    }
  }
  return described;
}

// Smith's two home phones carry the same parameters in different order, with a fax and a work
// number between them. An edit that went by place or by parameter order would hit the wrong
// number.
class AddressBookEdits : public AddressBookTest {
 protected:
  AddressBookEdits() {
    AddPersonalSchemata(books, "Personal");
    books.AddRecord(
        U("Personal"),
        {Property("surname", {Value("Smith")}), Property("email", {Value("a@x"), Value("b@x")}),
         Property("phone", {Value("111", {"voice", "home"}), Value("555", {"fax"}),
                            Value("900", {"work"}), Value("112", {"home", "voice"})}),
         Property("nick", {Value("annie")})});
    books.AddRecord(U("Personal"),
                    {Property("surname", {Value("Jones")}), Property("nick", {Value("cj")})});
    books.AddRecord(U("Personal"), {Property("surname", {Value("Adams")})});
  }

  // A null text empties the cell. A failed assertion leaves this method alone, and the test that
  // called it goes on.
  void Set(KyrCursor& cursor, const char* column, const char* text) {
    const KyrColumn* found = cursor.GetResultColumns()->Find(column);
    ASSERT_NE(found, nullptr) << column;
    SetValue(cursor.GetCurrentRow(), found->position, text ? Text(text) : XaqAny());
  }

  // Records come in the order in which the book holds them, so the expected lists depend on it
  // too.
  std::vector<Described> Stored() {
    std::vector<Described> records;
    for (const Record& record : books.Records(U("Personal"))) records.push_back(Describe(record));
    return records;
  }

  const Described smith = {
      {"surname", {"Smith"}},
      {"email", {"a@x", "b@x"}},
      {"phone", {"111[voice,home]", "555[fax]", "900[work]", "112[home,voice]"}},
      {"nick", {"annie"}}};
  const Described jones = {{"surname", {"Jones"}}, {"nick", {"cj"}}};
  const Described adams = {{"surname", {"Adams"}}};
};

TEST_F(AddressBookEdits, AnEditChangesOnlyTheValuesOfTheChangedColumns) {
  // The statement selects Nick alone, yet Set looks up Email2, HomePhone1 and Given among the
  // result columns, so they have to be there as well.
  CursorRef cursor = Open("SELECT Nick FROM Personal.Contacts WHERE Surname = 'Smith'");
  ASSERT_TRUE(cursor->EditRow());
  Set(*cursor, "Email2", "c@x");
  Set(*cursor, "HomePhone1", nullptr);
  Set(*cursor, "HomePhone2", "113");
  Set(*cursor, "Given", "Ann");
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();

  // Clearing HomePhone1 drops 111, and 113 takes the place of 112 with its parameters. Fax, work
  // number and nick stay as they were, and Given creates a property that the record did not have.
  Described changed = smith;
  changed["email"] = {"a@x", "c@x"};
  changed["phone"] = {"555[fax]", "900[work]", "113[home,voice]"};
  changed["givenname"] = {"Ann"};
  EXPECT_EQ(Stored(), (std::vector<Described>{changed, jones, adams}));

  // Home phone columns are numbered by the matching values present: with 111 gone, 113 is the
  // first one and HomePhone2 becomes NULL.
  CursorRef again = Open("SELECT * FROM Personal.Contacts WHERE Surname = 'Smith'");
  EXPECT_EQ(RowOf(*again, {"Email1", "Email2", "HomePhone1", "HomePhone2", "WorkPhone", "Given"}),
            (std::vector<std::string>{"a@x", "c@x", "113", "NULL", "900", "Ann"}));
}

TEST_F(AddressBookEdits, AnInsertStoresTheColumnsSet) {
  CursorRef cursor = Open("SELECT * FROM Personal.Contacts");
  ASSERT_TRUE(cursor->AppendRow());
  Set(*cursor, "Surname", "Baker");
  Set(*cursor, "Email1", "n@x");
  // Set without a HomePhone1, this becomes the record's first home phone, which is why "7" is read
  // back from HomePhone1 below.
  Set(*cursor, "HomePhone2", "7");
  Set(*cursor, "Nick", nullptr);
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  const Described baker = {
      {"surname", {"Baker"}}, {"email", {"n@x"}}, {"phone", {"7[home,voice]"}}};
  EXPECT_EQ(Stored(), (std::vector<Described>{smith, jones, adams, baker}));
  // The new row is the cursor's too.
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Last, 0));
  EXPECT_EQ(RowOf(*cursor, {"Surname", "HomePhone1"}), (std::vector<std::string>{"Baker", "7"}));
}

TEST_F(AddressBookEdits, LongValuesAreNotCut) {
  const std::string text(300, 'x');
  CursorRef cursor = Open("SELECT * FROM Personal.Contacts");
  ASSERT_TRUE(cursor->AppendRow());
  Set(*cursor, "Surname", text.c_str());
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  const Described stored = {{"surname", {text}}};
  EXPECT_EQ(Stored(), (std::vector<Described>{smith, jones, adams, stored}));
  CursorRef again = Open("SELECT Surname FROM Personal.Contacts WHERE Surname LIKE 'xx%'");
  EXPECT_EQ(AllRows(*again, {"Surname"}), Rows{{text}});
}

TEST_F(AddressBookEdits, ADeleteRemovesTheRecord) {
  CursorRef cursor = Open("SELECT * FROM Personal.Contacts WHERE Nick = 'cj'");
  // Shows that the cursor stands on Jones before the delete, which takes no other hint of the row.
  ASSERT_EQ(RowOf(*cursor, {"Surname"}), std::vector<std::string>{"Jones"});
  ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(Stored(), (std::vector<Described>{smith, adams}));
}

TEST_F(AddressBookEdits, BookmarksAscendInReadingOrder) {
  CursorRef cursor = Open("SELECT * FROM Personal.Contacts ORDER BY Surname DESC");
  EXPECT_TRUE(cursor->IsCapable(KyrCursorCapability::BookmarksInUse));
  std::vector<std::int32_t> bookmarks;
  std::vector<std::string> names;
  for (bool on = cursor->Move(KyrCursorPosition::First, 0); on;
       on = cursor->Move(KyrCursorPosition::Next, 1)) {
    // Cell 0 of the row holds the bookmark.
    bookmarks.push_back(IntOf(cursor->GetCurrentRow(), 0));
    names.push_back(RowOf(*cursor, {"Surname"})[0]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Smith", "Jones", "Adams"}));
  // Stops the test here if a row is missing, since the indices below need three bookmarks.
  ASSERT_EQ(bookmarks.size(), 3u);
  EXPECT_TRUE(bookmarks[0] < bookmarks[1] && bookmarks[1] < bookmarks[2]);
  ASSERT_TRUE(cursor->MoveBookmark(Int(bookmarks[1])));
  EXPECT_EQ(RowOf(*cursor, {"Surname"})[0], "Jones");
}

}  // namespace
}  // namespace kyr::test
