/*
 * Sets up address books in memory and opens the driver on them, so that tests can put SQL
 * statements to known records. Small builders turn plain strings into the settings, schemata and
 * property values that the address book interfaces take. The settings say which properties a
 * table's columns show, and the schemata say which properties a source has and how many values of
 * each. The fixture registers the books first and opens a connection when one is asked for; its
 * cursor helpers then turn result rows into strings. It adds no schemata itself, so a test fills
 * `books` before it opens a cursor.
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "kyr/drivers/addressbook/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/addressbook/memory_address_book.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {

using Record = std::vector<AddressBookPropertyValues>;
using Rows = std::vector<std::vector<std::string>>;

// Reads the bytes in the system's encoding, and S goes back the same way, so a text outside ASCII
// survives the round trip only if that encoding can hold it.
inline wum::OUString U(const std::string& text) {
  return StringToOUString(text, TextEncoding::System);
}
inline std::string S(const wum::OUString& text) {
  return OUStringToString(text, TextEncoding::System);
}

inline Sequence<wum::OUString> Strings(std::initializer_list<const char*> texts) {
  std::vector<wum::OUString> made;
  for (const char* text : texts) made.push_back(U(text));
  return {made.data(), static_cast<std::uint32_t>(made.size())};
}

// The element type can't be deduced from a braced list, so such callers write Seq<Type>({...});
// with a vector, as in SchemaProperty, it is deduced.
template <class T>
Sequence<T> Seq(std::vector<T> items) {
  return {items.data(), static_cast<std::uint32_t>(items.size())};
}

/// A text value with parameters.
inline AddressBookParameteredValue Value(const std::string& text,
                                         std::initializer_list<const char*> parameters = {}) {
  AddressBookParameteredValue value;
  value.parameters = Strings(parameters);
  value.value.setString(U(text));
  return value;
}

inline AddressBookPropertyValues Property(const std::string& name,
                                          std::vector<AddressBookParameteredValue> values) {
  return {U(name), AddressBookValueList(std::move(values))};
}

// `count` is how many values of the property the field maps. In "Contacts" the counts 1, 1, 2, 2,
// 1 and 1 add up to 8.
inline DatabaseDriverAddressBookTableField Field(const std::string& column,
                                                 const std::string& property,
                                                 std::initializer_list<const char*> parameters,
                                                 std::int16_t count) {
  return {U(column), U(property), Strings(parameters), count};
}

// `most` limits the property as a whole and `infos` limit it for each set of parameters. The two
// need not agree: the phone of "main" allows 3 in all, though its sets would allow 2 + 1 + 1 = 4.
inline AddressBookParameteredProperty SchemaProperty(
    const std::string& name, std::int16_t most,
    std::vector<AddressBookPropertyParameterInfo> infos = {},
    const Reflection* type = OUString_getReflection()) {
  AddressBookParameteredProperty property;
  property.name = U(name);
  property.mostValues = most;
  property.valueType = type;
  property.parameterInfos = Seq(std::move(infos));
  return property;
}

inline AddressBookPropertyParameterInfo Info(std::initializer_list<const char*> parameters,
                                             std::int16_t most) {
  return {Strings(parameters), 0, most};
}

/// The layout of the tests: sources whose names begin with "Personal" have the tables
/// "Contacts" and "Phones"; the source "Work" has "People". "Contacts" maps surname, givenname,
/// two emails, two home phones, one work phone and nick.
inline Sequence<DatabaseDriverAddressBookSourceDefinition> TestSettings() {
  // The "*" takes in every schema of the source, which "Contacts" needs because nick is found only
  // in "extra".
  DatabaseDriverAddressBookTableDefinition contacts{
      U("Contacts"), U("*"),
      Seq<DatabaseDriverAddressBookTableField>({
          Field("Surname", "surname", {}, 1),
          Field("Given", "givenname", {}, 1),
          Field("Email", "email", {}, 2),
          Field("HomePhone", "phone", {"voice", "home"}, 2),
          Field("WorkPhone", "phone", {"work"}, 1),
          Field("Nick", "nick", {}, 1),
      })};
  // This table reads "main" alone and asks for 12 home phones where that schema allows 2, so the
  // settings want more than the source can give.
  DatabaseDriverAddressBookTableDefinition phones{
      U("Phones"), U("main"),
      Seq<DatabaseDriverAddressBookTableField>({
          Field("Name", "surname", {}, 1),
          Field("Phone", "phone", {"voice", "home"}, 12),
      })};
  // Here the schemata are chosen by a pattern, those whose names begin with "m".
  DatabaseDriverAddressBookTableDefinition people{U("People"), U("m*"),
                                                  Seq<DatabaseDriverAddressBookTableField>({
                                                      Field("Name", "surname", {}, 1),
                                                      Field("Nick", "nick", {}, 1),
                                                      Field("Mail", "email", {}, 3),
                                                  })};
  return Seq<DatabaseDriverAddressBookSourceDefinition>({
      {U("Personal*"), Seq<DatabaseDriverAddressBookTableDefinition>({contacts, phones})},
      {U("Work"), Seq<DatabaseDriverAddressBookTableDefinition>({people})},
  });
}

/// The schemata of the "Personal" sources: "main" and "extra" together give every property of
/// "Contacts", with up to two home phones, one work phone and three emails.
inline void AddPersonalSchemata(MemoryAddressBook& books, const std::string& source) {
  // The home phone lists its parameters as home, voice, while the field in the settings has voice,
  // home. The two match only if the order is ignored.
  books.AddSchema(
      U(source), U("main"),
      Seq<AddressBookParameteredProperty>({
          SchemaProperty("surname", 1),
          SchemaProperty("givenname", 1),
          SchemaProperty("email", 1),
          SchemaProperty("phone", 3,
                         {Info({"home", "voice"}, 2), Info({"work"}, 1), Info({"fax"}, 1)}),
      }));
  // email is in both schemata with different limits, 1 in "main" and 3 here, so a table over both
  // has to join them.
  books.AddSchema(U(source), U("extra"),
                  Seq<AddressBookParameteredProperty>({
                      SchemaProperty("email", 3),
                      SchemaProperty("nick", 1),
                  }));
}

/// An environment, the address books in memory offered as the services, and a connection.
class AddressBookTest : public ::testing::Test {
 protected:
  AddressBookTest() {
    // The settings are in place before the books are offered as services, so a connection can't
    // find the services without them.
    books.SetSettings(TestSettings());
    books.Register();
  }
  // Connections are closed and released while the services are still registered, and those are
  // revoked last. The environment is a member, so it outlives this body and with it the fixture's
  // hold on the connections.
  ~AddressBookTest() override {
    for (KyrConnection* connection : connections_) {
      connection->Close();
      connection->ReleaseRef();
    }
    MemoryAddressBook::Revoke();
  }

  /// A new connection, opened; the fixture holds it.
  KyrADDRConnection& NewConnection() {
    auto* connection = new KyrADDRConnection(environment.get(), "");
    // This reference belongs to the fixture, and the destructor releases it. The connection is put
    // on the list before Open, so it is released even when opening fails.
    connection->AddRef();
    connections_.push_back(connection);
    EXPECT_TRUE(connection->Open()) << connection->Status().GetMessage();
    return *connection;
  }
  // Opens the first connection only when it is needed, which leaves a test time to fill `books`.
  // The cast holds because NewConnection alone adds to the list.
  KyrADDRConnection& Connection() {
    if (connections_.empty()) NewConnection();
    return static_cast<KyrADDRConnection&>(*connections_.front());
  }

  /// A cursor opened on the statement; `ok` tells whether opening must succeed.
  CursorRef Open(const std::string& sql, std::uint16_t options = 0, bool ok = true) {
    CursorRef cursor(Connection().CreateCursor(1, options));
    EXPECT_TRUE(cursor);
    if (!cursor) return cursor;
    // Compared with `ok` in both directions, so a statement that opens although it should fail is
    // reported too. The cursor is returned either way, so that the test can look at its status.
    EXPECT_EQ(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep), ok)
        << sql << ": " << cursor->Status().GetMessage();
    return cursor;
  }

  /// The values of the named columns of the current row, "NULL" for NULL.
  static std::vector<std::string> RowOf(const KyrCursor& cursor,
                                        const std::vector<std::string>& columns) {
    // The cursor must stand on a row. Columns are looked up by name, so the result follows the
    // order of `columns` and not that of the SELECT.
    std::vector<std::string> row;
    for (const std::string& name : columns) {
      const KyrColumn* column = cursor.GetResultColumns()->Find(name);
      if (!column) {
        ADD_FAILURE() << "no column " << name;
        // The placeholder keeps the later values in line with their names after the failure has
        // been recorded.
        row.emplace_back("?");
        continue;
      }
      const std::string text = TextOf(cursor.GetCurrentRow(), column->position);
      row.push_back(text == "<null>" ? "NULL" : text);
    }
    return row;
  }

  /// Every row from the first on.
  static Rows AllRows(KyrCursor& cursor, const std::vector<std::string>& columns) {
    Rows rows;
    for (bool on = cursor.Move(KyrCursorPosition::First, 0); on;
         on = cursor.Move(KyrCursorPosition::Next, 1))
      rows.push_back(RowOf(cursor, columns));
    // Move gives false both after the last row and on an error; only the status tells them apart,
    // so a read that broke off isn't taken for a short result.
    EXPECT_FALSE(cursor.Status().IsError()) << cursor.Status().GetMessage();
    return rows;
  }

  KyrEnvironmentRef environment;
  MemoryAddressBook books;

 private:
  // Plain pointers, each with one counted reference that the fixture must give back.
  std::vector<KyrConnection*> connections_;
};

}  // namespace kyr::test
