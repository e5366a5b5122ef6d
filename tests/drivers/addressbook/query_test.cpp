/*
 * Compares what SELECT gives on an address book with what SQLite gives on a table of the same
 * contacts. The fixture fills both sides, and the same condition and order run on both, once with
 * the book applying the filter it is sent and once with the book ignoring it. Further tests cover
 * refused statements and parameters. The last one makes random conditions and judges the filtered
 * rows by the unfiltered ones, without SQLite. The switch for the filter belongs to the shared
 * memory books, so it is set before the cursor is opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "drivers/addressbook/address_book_fixture.h"
#include "kyr/engine/messages.h"
#include "support/sqlite_driver.h"
#include "support/temp_dir.h"

namespace kyr::test {
namespace {

using Cell = std::optional<std::string>;

/// One contact as the table "Contacts" shows it.
struct Contact {
  // An empty cell is NULL and leaves no value in the record. A second email or home phone needs a
  // first one, because a lone value would show up in the first column and differ from the SQLite
  // row.
  Cell surname, given, email1, email2, home1, home2, work, nick;
};

// The order matches the fields of Contact and the values of the INSERT below. A new column has to
// be added in all three places.
const std::vector<std::string> kColumns = {"Surname",    "Given",      "Email1",    "Email2",
                                           "HomePhone1", "HomePhone2", "WorkPhone", "Nick"};

// The surnames hold characters with a meaning in filters, patterns or SQL. "stir" stands beside
// "st*r" because an asterisk taken as a wildcard would find both, and "Smith" beside "smith" tests
// case. The nicks are present and distinct, so a result of nicks tells exactly which rows came.
const std::vector<Contact> kContacts = {
    {"Smith", "Ann", "ann@x.org", "ann@y.org", "111", "112", "900", "annie"},
    {"smith", "Bob", "bob@x.org", {}, "121", {}, {}, "bobby"},
    {"Jones", "Carl", {}, {}, {}, {}, "901", "cj"},
    {"O'Brien", "Dana", "dana@y.org", "dana@x.org", "131", "132", "902", "dee"},
    {"a(b)c", "Eve", "eve@x.org", {}, {}, {}, {}, "evie"},
    {"st*r", "Finn", {}, {}, "151", {}, {}, "finn"},
    {"stir", "Gus", {}, {}, {}, {}, {}, "gus"},
    {"back\\slash", "Gail", "gail@z.org", "gail@x.org", {}, {}, "903", "gg"},
    {"x)(|(surname=*", "Hal", {}, {}, {}, {}, {}, "hal"},
    {"100%", "Ivy", "ivy@x.org", {}, "191", "192", {}, "ivy"},
    {{}, "Jo", "jo@y.org", {}, {}, {}, {}, "jo"},
    {"Miller", {}, {}, {}, "211", {}, "904", "mm"},
    {"Mc%Donald", "Kim", {}, {}, {}, {}, {}, "kim"},
};

/// The record of a contact: the work phone between the home phones, the home phones'
/// parameters in either order, and a fax number that no column shows.
Record RecordOf(const Contact& contact, std::size_t index) {
  Record record;
  // A property without values is left out altogether, which is how the record expresses NULL.
  const auto add = [&](const char* property, std::vector<AddressBookParameteredValue> values) {
    if (!values.empty()) record.push_back(Property(property, std::move(values)));
  };
  // Gives a list of one value, or an empty list for NULL, so the callers can append the result
  // without a test of their own.
  const auto one = [](const Cell& text, std::initializer_list<const char*> parameters = {}) {
    return text ? std::vector{Value(*text, parameters)}
                : std::vector<AddressBookParameteredValue>{};
  };
  add("surname", one(contact.surname));
  add("givenname", one(contact.given));
  std::vector<AddressBookParameteredValue> emails = one(contact.email1);
  for (auto& value : one(contact.email2)) emails.push_back(value);
  add("email", emails);
  // For the first contact the list becomes 111 [voice, home], 900 [work], 112 [home, voice], 555
  // [fax]. The second home phone is the third value, so it can be found by its parameters but not
  // by its place.
  std::vector<AddressBookParameteredValue> phones =
      one(contact.home1, index % 2 ? std::initializer_list<const char*>{"home", "voice"}
                                   : std::initializer_list<const char*>{"voice", "home"});
  for (auto& value : one(contact.work, {"work"})) phones.push_back(value);
  for (auto& value : one(contact.home2, {"home", "voice"})) phones.push_back(value);
  if (index == 0) phones.push_back(Value("555", {"fax"}));
  add("phone", phones);
  add("nick", one(contact.nick));
  return record;
}

// Doubles the quotes inside the text: O'Brien becomes 'O''Brien'. A missing cell becomes the bare
// word NULL, not a quoted text.
std::string Literal(const Cell& text) {
  if (!text) return "NULL";
  std::string quoted = "'";
  for (char c : *text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

class AddressBookQueries : public AddressBookTest {
 protected:
  AddressBookQueries() : check(folder / "judge.db") {
    AddPersonalSchemata(books, "Personal");
    // NOCASE makes SQLite compare without regard to case, as the address book does. It folds ASCII
    // letters alone, which suffices for these contacts.
    std::string create = "CREATE TABLE Contacts (";
    for (std::size_t i = 0; i < kColumns.size(); ++i)
      create += (i ? ", " : "") + kColumns[i] + " TEXT COLLATE NOCASE";
    check.Exec(create + ")");
    // Both sides are filled in the same order, and the index also decides the parameter order of
    // the first home phone.
    for (std::size_t i = 0; i < kContacts.size(); ++i) {
      const Contact& c = kContacts[i];
      books.AddRecord(U("Personal"), RecordOf(c, i));
      check.Exec("INSERT INTO Contacts VALUES (" + Literal(c.surname) + ", " + Literal(c.given) +
                 ", " + Literal(c.email1) + ", " + Literal(c.email2) + ", " + Literal(c.home1) +
                 ", " + Literal(c.home2) + ", " + Literal(c.work) + ", " + Literal(c.nick) + ")");
    }
  }

  // Has to be declared before the database, whose path is built from it. Members are destroyed in
  // reverse, so the database object goes before its folder.
  TempDir folder;
  SqliteCheck check;
};

// The parts of a statement that both sides share; the table name differs between them. An empty
// condition or order leaves out the whole clause.
struct Query {
  const char* select;
  const char* where;
  const char* order;
};

// Splits at commas, drops leading blanks and the prefix "c.": "c.Nick, Surname" gives Nick and
// Surname. It suits plain column lists; a comma inside an expression would split that too.
std::vector<std::string> SelectedColumns(const std::string& select) {
  if (select == "*") return kColumns;
  std::vector<std::string> columns;
  for (std::size_t start = 0; start < select.size();) {
    // After the last comma find gives npos, and the minimum turns that into the end of the text.
    std::size_t end = std::min(select.find(',', start), select.size());
    std::string column = select.substr(start, end - start);
    column.erase(0, column.find_first_not_of(' '));
    if (column.starts_with("c.")) column.erase(0, 2);
    columns.push_back(column);
    start = end + 1;
  }
  return columns;
}

TEST_F(AddressBookQueries, GiveTheRowsThatSqliteGives) {
  // Smith and smith compare as equal, so the orders by Surname have Nick as second key to settle
  // which comes first: annie before bobby, and the other way round with DESC. The contact without
  // a surname also tests that NULL sorts where SQLite puts it, first when ascending.
  const Query queries[] = {
      {"*", "Surname = 'Smith'", ""},
      {"Nick", "Surname = 'SMITH'", ""},
      {"Nick", "Surname <> 'Smith'", ""},
      {"Nick, Surname", "Surname < 'M'", ""},
      {"Nick", "Surname > 'm'", ""},
      {"Nick", "Surname <= 'Miller'", ""},
      {"Nick", "Surname >= 'Miller'", ""},
      {"Nick", "Surname = ''", ""},
      {"Nick", "Surname <> ''", ""},
      {"Nick", "Surname < ''", ""},
      {"Nick", "Surname > ''", ""},
      {"Nick", "Surname <= ''", ""},
      {"Nick", "Surname >= ''", ""},
      {"Nick", "Surname LIKE 's%'", ""},
      {"Nick", "Surname NOT LIKE 's%'", ""},
      {"Nick", "Surname LIKE '%(b)%'", ""},
      {"Nick", "Surname LIKE '%*%'", ""},
      {"Nick", "Surname LIKE 'S_ith'", ""},
      {"Nick", "Surname LIKE 'Mc!%%' ESCAPE '!'", ""},
      {"Nick", "Surname LIKE '100%'", ""},
      {"Nick", "Surname LIKE ''", ""},
      {"Nick", "Nick LIKE '%'", ""},
      {"Nick", "Surname = 'O''Brien'", ""},
      {"Nick", "Surname = 'a(b)c'", ""},
      {"Nick", "Surname = 'st*r'", ""},
      {"Nick", "Surname = 'back\\slash'", ""},
      {"Nick", "Surname = 'x)(|(surname=*'", ""},
      {"Nick", "Email2 = 'ann@y.org'", ""},
      {"Nick", "Email1 <> 'dana@x.org'", ""},
      {"Nick", "HomePhone1 < '130'", ""},
      {"Nick", "HomePhone2 > '120'", ""},
      {"Nick", "WorkPhone = '900'", ""},
      {"Nick", "Given = 'Ann' OR Email1 LIKE '%@y%'", ""},
      {"Nick", "(Surname = 'Smith' OR Surname = 'Jones') AND Given <> 'Bob'", ""},
      {"Nick", "Surname = 'Jones' OR Given IS NULL", ""},
      {"Nick", "Surname IS NULL AND Nick = 'jo'", ""},
      {"Nick", "Nick = Given", ""},
      {"Nick", "Nick <> Given AND Surname > 'M'", ""},
      {"c.Nick", "c.Surname = 'smith' AND \"Given\" = 'Ann'", ""},
      {"Nick, Surname", "", "Surname, Nick"},
      {"Nick, Surname", "Surname > 'b'", "Surname DESC, Nick DESC"},
      {"Given, Nick", "", "c.Given DESC"},
      {"Nick", "Nick <> 'gg'", "\"Surname\", c.Nick"},
  };
  // With the filter ignored the book delivers every record, and the driver's own condition has to
  // reject the wrong ones. With it applied, a filter that is too strict shows up as missing rows.
  for (const bool applied : {true, false}) {
    books.SetAppliesFilter(applied);
    for (const Query& q : queries) {
      // The alias is part of every statement, so conditions and orders may name columns with or
      // without it.
      std::string tail = " c";
      if (*q.where) tail += std::string(" WHERE ") + q.where;
      if (*q.order) tail += std::string(" ORDER BY ") + q.order;
      const std::string sql = std::string("SELECT ") + q.select + " FROM Personal.Contacts" + tail;
      CursorRef cursor = Open(sql);
      if (!cursor) continue;
      Rows ours = AllRows(*cursor, SelectedColumns(q.select));
      Rows judged = check.Rows(std::string("SELECT ") + q.select + " FROM Contacts" + tail);
      // Without ORDER BY, SQL promises no order of rows, so both sides are sorted first. With it
      // the order itself is under test and must stay untouched.
      if (!*q.order) {
        std::sort(ours.begin(), ours.end());
        std::sort(judged.begin(), judged.end());
      }
      EXPECT_EQ(ours, judged) << sql << (applied ? "" : " (filter ignored)");
    }
  }
}

TEST_F(AddressBookQueries, RefuseWhatTheyCannotEvaluate) {
  const std::string tooComplex = KyrResId(KyrMessage::StatementTooComplex);
  struct Case {
    const char* sql;
    // If false, an error of some kind is enough; if true, its message must also contain the text
    // for a statement too complex.
    bool tooComplex;
  };
  // In the last case a column that the filter alone can decide is joined by OR with one that is
  // tested locally. A row could then be accepted by either side, and the local condition could not
  // tell for the first.
  const Case cases[] = {
      {"SELECT * FROM Personal.Contacts WHERE Surname BETWEEN 'a' AND 'm'", true},
      {"SELECT * FROM Personal.Contacts WHERE Surname IN ('a', 'b')", true},
      {"SELECT * FROM Personal.Contacts WHERE NOT Surname = 'a'", true},
      {"SELECT * FROM Personal.Contacts WHERE Surname = ?", false},
      {"SELECT * FROM Personal.Contacts WHERE Missing = 'a'", false},
      {"SELECT DISTINCT Surname FROM Personal.Contacts", true},
      {"SELECT Surname FROM Personal.Contacts GROUP BY Surname", true},
      {"SELECT Surname || 'x' FROM Personal.Contacts", true},
      {"SELECT * FROM Personal.Contacts a, Personal.Phones b", true},
      {"SELECT * FROM Personal.Contacts ORDER BY 1", true},
      {"SELECT * FROM Personal.Contacts WHERE \"addressBookFieldnotes\" = 'a' OR Nick = 'b'", true},
  };
  for (const Case& c : cases) {
    CursorRef cursor = Open(c.sql, 0, false);
    if (!cursor) continue;
    EXPECT_TRUE(cursor->Status().IsError()) << c.sql;
    if (c.tooComplex) {
      EXPECT_NE(cursor->Status().GetMessage().find(tooComplex), std::string::npos)
          << c.sql << ": " << cursor->Status().GetMessage();
    }
  }
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(AddressBookQueries, ParametersTakeTheirValuesAndNeedThem) {
  // A named marker, and a plain one on a cursor not asked to translate: both get their place.
  for (const auto& [marker, options] :
       {std::pair{":name", CursorOptions(CursorOption::Translate).ToBits()},
        std::pair{"?", std::uint16_t{0}}}) {
    SCOPED_TRACE(marker);
    const std::string sql =
        std::string("SELECT Nick FROM Personal.Contacts WHERE Surname = ") + marker;
    CursorRef cursor(Connection().CreateCursor(1, options));
    ASSERT_TRUE(cursor->Prepare(sql, false)) << cursor->Status().GetMessage();
    ASSERT_NE(cursor->GetParameterRow(), nullptr);
    // One marker makes a row of two cells. The value goes into cell 1, as cell 0 does not belong
    // to a parameter.
    ASSERT_EQ(cursor->GetParameterRow()->size(), 2u);
    // "smith" finds annie and bobby and "Jones" finds cj, so the second round shows that the new
    // value is used and not the old one. The rows are compared unsorted, in the order of
    // insertion.
    for (const char* name : {"smith", "Jones"}) {
      SetValue(cursor->GetParameterRow(), 1, Text(name));
      ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
      EXPECT_EQ(AllRows(*cursor, {"Nick"}),
                check.Rows("SELECT Nick FROM Contacts WHERE Surname = ?", {name}))
          << name;
      // The next round needs a prepared statement again, with a parameter row to write to, so the
      // cursor is closed and prepared anew.
      cursor->Close();
      ASSERT_TRUE(cursor->Prepare(sql, false));
    }
  }
  // Unprepared, the marker has no value: an error, not a condition that holds.
  CursorRef unprepared = Open("SELECT Nick FROM Personal.Contacts WHERE Surname = ?", 0, false);
  EXPECT_TRUE(unprepared->Status().IsError());
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// The filter only narrows what the rows give: with it and without it the same rows come, for
// every text, also beyond the 16-bit plane (where UTF-16 units and code points order apart)
// and with case pairs that only one of the two planes knows.
TEST_F(AddressBookTest, TheFilterAndTheLocalConditionAgreeOnRandomConditions) {
  AddPersonalSchemata(books, "Personal");
  // Each entry is one whole character in UTF-8. As an example of the differing orders, U+10400 is
  // the pair D801 DC00 in UTF-16 and so sorts before U+E000 by units, but after it by code points.
  const std::vector<std::string> alphabet = {"a",
                                             "A",
                                             "z",
                                             "Z",
                                             "\xC3\x9F" /* ß */,
                                             "\xC3\xA4" /* ä */,
                                             "\xC3\x84" /* Ä */,
                                             "\xEF\xBC\xA1" /* U+FF21 */,
                                             "\xEF\xBD\x81" /* U+FF41 */,
                                             "\xF0\x9F\x98\x80" /* U+1F600 */,
                                             "\xF0\x90\x90\x80" /* U+10400 */,
                                             "\xF0\x90\x90\xA8" /* U+10428 */,
                                             "\xEE\x80\x80" /* U+E000 */,
                                             "\xC7\x85" /* U+01C5 */,
                                             "\xC4\xB1" /* U+0131 */,
                                             "*",
                                             "(",
                                             ")",
                                             "\\",
                                             "'",
                                             " "};
  // The fixed seed repeats the same records and conditions in every run with the same standard
  // library, so a failure can be reproduced.
  std::mt19937 random(20261229);
  // Gives an index from 0 to n - 1. n must be at least 1, since 0 - 1 would wrap round to the
  // largest number.
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // The limit counts characters, not bytes, and the result may be empty.
  const auto text = [&](std::size_t longest) {
    std::string made;
    for (std::size_t n = pick(longest + 1); n > 0; --n) made += alphabet[pick(alphabet.size())];
    return made;
  };
  const char* columns[] = {"Surname", "Given", "Email1", "Email2"};
  const char* properties[] = {"surname", "givenname"};
  for (int i = 0; i < 40; ++i) {
    Record record;
    for (std::size_t c = 0; c < 2; ++c) {
      // An empty text leaves the property out, so the column is NULL for that record.
      const std::string value = text(3);
      if (!value.empty()) record.push_back(Property(properties[c], {Value(value)}));
    }
    {
      std::vector<AddressBookParameteredValue> mails;
      // Gives none, one or two addresses. Unlike the names above, an address may be the empty
      // text, so conditions meet empty values as well as missing ones.
      for (std::size_t n = pick(3); n > 0; --n) mails.push_back(Value(text(2)));
      if (!mails.empty()) record.push_back(Property("email", mails));
    }
    // The running number identifies the record in the results.
    record.push_back(Property("nick", {Value(std::to_string(i))}));
    books.AddRecord(U("Personal"), record);
  }
  const auto literal = [](const std::string& value) {
    std::string quoted = "'";
    for (const char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
  };
  const char* operators[] = {"=", "<>", "<", ">", "<=", ">=", "LIKE", "NOT LIKE"};
  // Makes one comparison of a random column with a short text that may be empty. For the two LIKE
  // operators up to two percent signs are put in; with none of them the pattern has no wildcard.
  const auto predicate = [&] {
    const std::string op = operators[pick(std::size(operators))];
    std::string value = text(2);
    if (op.ends_with("LIKE")) {
      for (std::size_t n = pick(3); n > 0; --n) value.insert(pick(value.size() + 1), "%");
    }
    return std::string(columns[pick(4)]) + " " + op + " " + literal(value);
  };
  // Sets the switch itself before it opens the cursor, so the calls do not depend on each other's
  // order. The statements have no ORDER BY, hence the sorting.
  const auto rows = [&](const std::string& sql, bool filtered) {
    books.SetAppliesFilter(filtered);
    CursorRef cursor = Open(sql);
    Rows found = cursor ? AllRows(*cursor, {"Nick"}) : Rows{};
    std::sort(found.begin(), found.end());
    return found;
  };
  // Ends the search after ten differing conditions, which keeps the output of a broken filter
  // readable.
  int differing = 0;
  for (int i = 0; i < 12000 && differing < 10; ++i) {
    std::string condition = predicate();
    // Adds up to two more comparisons. What has been built so far goes into parentheses, so three
    // of them may read ((A) AND B) OR C.
    for (std::size_t n = pick(3); n > 0; --n) {
      const std::string next = predicate();
      condition = pick(2) ? "(" + condition + ") AND " + next : "(" + condition + ") OR " + next;
    }
    const std::string sql = "SELECT Nick FROM Personal.Contacts WHERE " + condition;
    const Rows with = rows(sql, true);
    const Rows without = rows(sql, false);
    if (with != without) {
      ++differing;
      ADD_FAILURE() << sql << ": " << with.size() << " rows with the filter, " << without.size()
                    << " without";
    }
  }
}

}  // namespace
}  // namespace kyr::test
