/*
 * Puts a cursor service of its own in place of the address book's, to see what the driver asks of
 * it and how the driver reports its failures. The registered factory notes filter, requested
 * properties and sorting of the descriptor in a shared Recording, then returns a cursor over the
 * records kept there. That cursor does not evaluate the filter, so the driver's own condition must
 * do the selecting. The tests set the failure or switch off an interface in the Recording before
 * the call concerned. The last test also replaces the source, by one that offers no descriptor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/addressbook/address_book_fixture.h"
#include "kyr/platform/addressbook/interfaces.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/object.h"
#include "kyr/platform/component/service_manager.h"

namespace kyr::test {
namespace {

/// What a recording cursor service was asked, and how it misbehaves.
struct Recording {
  /// `Record`: a record begun for storing cannot be read.
  enum class Failure { None, Create, Move, Store, Delete, Record };

  /// Per cursor made: "Query" ("-" when not written), "RequestedProperties" and "Sorting" as
  /// "property" or "property DESC".
  std::vector<std::string> queries;
  // Remember adds one entry to each of the three lists per call, so equal indices belong to the
  // same cursor as long as a test clears none of them.
  std::vector<std::vector<std::string>> requested;
  std::vector<std::vector<std::string>> sortings;
  // The cursors hold a reference to this object and look here at each call, so a change also
  // affects a cursor that is already open.
  Failure failure = Failure::None;
  // If false, the cursor denies having the update interface when asked for it; the next switch
  // does the same for bookmarks.
  bool updates = true;
  bool bookmarks = true;
  // Shared with the property sets handed out, so a record removed from this list lives on while a
  // property set still holds it.
  std::vector<std::shared_ptr<Record>> records;
};

// Shows one record as a property set. It works on the shared record itself, not on a copy.
class RecordSet final : public XPropertySet, public XaqObject {
 public:
  explicit RecordSet(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  XaqAny getPropertyValue(const wum::OUString& name) override {
    if (name == addressbook::kValues) return ValueToAny(Seq(*record_));
    for (const AddressBookPropertyValues& property : *record_)
      if (property.name == name) return ValueToAny(property.values);
    // An unknown name is added to the record with a new list, and that list is handed out. Asking
    // for a property can therefore lengthen the record, here also the one in the service's list.
    record_->push_back({name, AddressBookValueList()});
    return ValueToAny(record_->back().values);
  }
  // Does nothing: a value passed here does not reach the record.
  void setPropertyValue(const wum::OUString&, const XaqAny&) override {}
  Sequence<wum::OUString> getPropertyNames() override {
    std::vector<wum::OUString> names;
    for (const AddressBookPropertyValues& property : *record_) names.push_back(property.name);
    return Seq(names);
  }
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    // Assigns the object to the result and reports whether the reference is set; other interfaces
    // are left to the base class.
    if (uik == XPropertySet::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }

 private:
  std::shared_ptr<Record> record_;
};

// Walks over the records of the Recording and plays the part of the address book's cursor. Its
// position runs from -1, before the first record, to the number of records, behind the last.
// Between a begin call and storeRecord a pending record takes the place of the current one.
class RecordingCursor final : public XDatabaseCursor,
                              public XDatabaseBookmarkCursor,
                              public XDatabaseUpdateCursor,
                              public XaqObject {
 public:
  explicit RecordingCursor(Recording& recording) : recording_(recording) {}

  // With no records the position 0 is already behind the last one, so the result is false.
  bool first() override { return Go(0); }
  bool last() override { return Go(static_cast<std::int32_t>(recording_.records.size()) - 1); }
  bool move(std::int32_t rows) override {
    // Steps of 0 and -1 still work while moves fail; a step forward throws. The caller must be
    // able to tell this exception from reaching the end.
    if (recording_.failure == Recording::Failure::Move && rows != -1 && rows != 0)
      throw Exception(u"the address book went away", {});
    return Go(position_ + rows);
  }
  XPropertySetRef getCurrentRecord() override {
    // Fails for a pending record alone, so rows can still be read and an edit gets as far as
    // asking for the record it has begun.
    if (pending_ && recording_.failure == Recording::Failure::Record) return {};
    if (pending_) return XPropertySetRef(new RecordSet(pending_));
    if (!OnRecord()) return {};
    return XPropertySetRef(new RecordSet(recording_.records[static_cast<std::size_t>(position_)]));
  }
  XaqAny getBookmark() override {
    XaqAny bookmark;
    // Bookmarks are positions counted from 1: the first record has 1, and moveToBookmark subtracts
    // it again. Off a record the bookmark stays without a value. Deleting a record shifts the
    // bookmarks of those behind it.
    if (OnRecord()) bookmark.setINT32(position_ + 1);
    return bookmark;
  }
  bool moveToBookmark(const XaqAny& bookmark) override { return Go(bookmark.getINT32() - 1); }
  void beginNewRecord() override { pending_ = std::make_shared<Record>(); }
  // The cursor must stand on a record. The pending record is the very one in the list, so changes
  // to it are visible there even before storeRecord.
  void beginEditRecord() override {
    pending_ = recording_.records[static_cast<std::size_t>(position_)];
  }
  std::int32_t storeRecord() override {
    // Ends the pending state first, so that also holds when the store fails. Without a record
    // begun there is nothing to store, and the result is 0.
    std::shared_ptr<Record> stored = std::exchange(pending_, nullptr);
    if (recording_.failure == Recording::Failure::Store || !stored) return 0;
    // Comparing pointers tells an edit from an insert. An edited record is the one at the position
    // and needs no more work; a new one is appended and the cursor moves to it. The maximum covers
    // the position -1, before the first record.
    if (stored != recording_.records[static_cast<std::size_t>(std::max(position_, 0))]) {
      recording_.records.push_back(stored);
      position_ = static_cast<std::int32_t>(recording_.records.size()) - 1;
    }
    return 1;
  }
  std::int32_t deleteRecord() override {
    if (recording_.failure == Recording::Failure::Delete || !OnRecord()) return 0;
    // The position stays as it is, so the cursor then stands on the record that followed, or
    // behind the end if there was none.
    recording_.records.erase(recording_.records.begin() + position_);
    return 1;
  }
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    // The class inherits several interfaces, so the casts select the one asked for. A switched-off
    // interface falls through to the base class, as if the cursor did not implement it.
    if (uik == XDatabaseCursor::getSmartUik())
      return (result = static_cast<XDatabaseCursor*>(this)).is();
    if (uik == XDatabaseBookmarkCursor::getSmartUik() && recording_.bookmarks)
      return (result = static_cast<XDatabaseBookmarkCursor*>(this)).is();
    if (uik == XDatabaseUpdateCursor::getSmartUik() && recording_.updates)
      return (result = static_cast<XDatabaseUpdateCursor*>(this)).is();
    return XaqObject::queryInterface(uik, result);
  }

 private:
  bool OnRecord() const {
    return position_ >= 0 && position_ < static_cast<std::int32_t>(recording_.records.size());
  }
  // A move drops a record begun but not stored. The target is clamped: with one record, 5 becomes
  // 1, behind the end, and -3 becomes -1, and both give false.
  bool Go(std::int32_t position) {
    pending_.reset();
    position_ = std::clamp(position, -1, static_cast<std::int32_t>(recording_.records.size()));
    return OnRecord();
  }

  // Belongs to the fixture and has to outlive the cursor.
  Recording& recording_;
  std::int32_t position_ = -1;
  // Set between a begin call and storeRecord or the next move, otherwise null.
  std::shared_ptr<Record> pending_;
};

/// The memory address books for sources and schemata, with a recording cursor service in
/// place of theirs.
class AddressBookRecording : public AddressBookTest {
 protected:
  AddressBookRecording() {
    AddPersonalSchemata(books, "Personal");
    recording.records.push_back(std::make_shared<Record>(
        Record{Property("surname", {Value("Smith")}), Property("nick", {Value("annie")})}));
    xaq::getProcessServiceManager()->registerService(
        addressbook::kCursorService, [this](const Sequence<XaqAny>& arguments) -> XInterfaceRef {
          // Comes before the descriptor is noted, so a refused cursor leaves no entry in the
          // lists.
          if (recording.failure == Recording::Failure::Create)
            throw Exception(u"no cursor today", {});
          XInterfaceRef object;
          // The second argument is the descriptor. If it holds no object, the query below gives an
          // empty reference, which Remember notes as "no descriptor".
          EXPECT_EQ(arguments.getLen(), 2u);
          if (arguments.getLen() == 2) AnyToValue(arguments[1], object);
          Remember(XPropertySetRef::query(object));
          return XInterfaceRef(static_cast<XDatabaseCursor*>(new RecordingCursor(recording)));
        });
  }

  // Copies the three settings into texts at the time the cursor is made. Without a descriptor it
  // still adds empty lists for properties and sorting, so the entries stay aligned.
  void Remember(const XPropertySetRef& descriptor) {
    if (!descriptor) {
      recording.queries.push_back("no descriptor");
      recording.requested.emplace_back();
      recording.sortings.emplace_back();
      return;
    }
    const XaqAny query = descriptor->getPropertyValue(addressbook::kQuery);
    // A dash keeps a filter that was not written apart from one written as an empty text.
    recording.queries.push_back(query.hasValue() ? S(query.getString()) : "-");
    Sequence<wum::OUString> requested;
    AnyToValue(descriptor->getPropertyValue(addressbook::kRequestedProperties), requested);
    std::vector<std::string>& names = recording.requested.emplace_back();
    for (const wum::OUString& name : requested) names.push_back(S(name));
    Sequence<AddressBookSortInfo> sorting;
    AnyToValue(descriptor->getPropertyValue(addressbook::kSorting), sorting);
    std::vector<std::string>& keys = recording.sortings.emplace_back();
    for (const AddressBookSortInfo& key : sorting)
      keys.push_back(S(key.propertyName) + (key.descending ? " DESC" : ""));
  }

  Recording recording;
};

TEST_F(AddressBookRecording, WritesTheFilterThatCannotLoseARow) {
  struct Case {
    const char* where;
    // The text expected in the descriptor, or "-" if the driver must leave the filter out.
    const char* filter;
  };
  // A filter may let too many rows through, since the driver tests them again, but must not drop
  // one. The filter (email=a) is allowed for Email2 = 'a', as it holds for some address. Its
  // negation is not allowed for <>: a record with the addresses a and b fulfils Email2 <> 'a' but
  // would be lost. An AND can leave out a part that has no filter, whereas an OR then has to be
  // given up whole. Names of the form addressBookFieldnotes stand for the property notes, and the
  // name is escaped like a value.
  const Case cases[] = {
      {"Surname = 'x' AND Nick LIKE 'M%'", "(&(surname=x)(nick=M*))"},
      {"Surname = 'x' OR Nick <> 'y'", "(|(surname=x)(!(nick=y)))"},
      {"Surname = ''", "(!(surname=*))"},
      {"Surname < ''", "((surname>=*))"},
      {"Surname > 'm'", "(!(surname<=m))"},
      {"Surname >= 'm'", "(surname>=m)"},
      {"Nick NOT LIKE 'x%'", "(!(nick=x*))"},
      {"Nick LIKE '%a(b)*c\\%'", "(nick=*a\\28b\\29\\2ac\\5c*)"},
      {"Surname = 'O''Brien'", "(surname=O'Brien)"},
      {"((Surname = 'x'))", "(surname=x)"},
      {"c.Surname = 'x' AND \"Given\" = 'y'", "(&(surname=x)(givenname=y))"},
      {"Email2 = 'a'", "(email=a)"},
      {"Email2 <> 'a'", "-"},
      {"HomePhone1 < 'a'", "-"},
      {"Email1 NOT LIKE 'a%'", "-"},
      {"WorkPhone = ''", "-"},
      {"Surname = 5", "-"},
      {"Surname = Nick", "-"},
      {"Surname LIKE 'a_b'", "-"},
      {"Surname LIKE ''", "-"},
      {"Surname LIKE 'a!%' ESCAPE '!'", "-"},
      {"Surname = 'x' OR Surname IS NULL", "-"},
      {"Surname = 'x' AND Surname IS NULL", "(surname=x)"},
      {"Surname IS NULL AND (Nick = 'a' OR Nick LIKE '')", "-"},
      {"\"addressBookFieldnotes\" = 'x' AND Surname = 'y'", "(&(notes=x)(surname=y))"},
      {"\"addressBookFieldx)(|(y=*\" = 'v'", "(x\\29\\28|\\28y\\3d\\2a=v)"},
  };
  for (const Case& c : cases) {
    // Leaves exactly one entry after the opening, which proves that a single cursor was made for
    // the statement.
    recording.queries.clear();
    CursorRef cursor = Open(std::string("SELECT * FROM Personal.Contacts c WHERE ") + c.where);
    ASSERT_EQ(recording.queries.size(), 1u) << c.where;
    EXPECT_EQ(recording.queries.front(), c.filter) << c.where;
  }
}

TEST_F(AddressBookRecording, AsksForThePropertiesThatTheStatementNames) {
  struct Case {
    const char* sql;
    std::vector<std::string> requested;
    std::vector<std::string> sorting;
  };
  // Email1 and Email2 come from one property, which is requested once. The names follow their
  // first mention in the statement, and properties used for sorting alone are not requested.
  const Case cases[] = {
      {"SELECT Nick FROM Personal.Contacts WHERE Surname = 'x'", {"nick", "surname"}, {}},
      {"SELECT Email2, Email1 FROM Personal.Contacts", {"email"}, {}},
      {"SELECT c.Nick FROM Personal.Contacts c WHERE c.WorkPhone LIKE '1%' ORDER BY c.Surname "
       "DESC, \"Given\" ASC, Email2",
       {"nick", "phone"},
       {"surname DESC", "givenname", "email"}},
  };
  for (const Case& c : cases) {
    recording.requested.clear();
    recording.sortings.clear();
    CursorRef cursor = Open(c.sql);
    ASSERT_EQ(recording.requested.size(), 1u) << c.sql;
    EXPECT_EQ(recording.requested.front(), c.requested) << c.sql;
    EXPECT_EQ(recording.sortings.front(), c.sorting) << c.sql;
  }
}

TEST_F(AddressBookRecording, FailuresOfTheServiceReachTheCaller) {
  const char* const sql = "SELECT * FROM Personal.Contacts";
  // The factory throws here, yet the caller still gets a cursor object, with the error in its
  // status.
  recording.failure = Recording::Failure::Create;
  CursorRef refused = Open(sql, 0, false);
  EXPECT_TRUE(refused->Status().IsError());

  recording.failure = Recording::Failure::Move;
  // Gives the move a second record to go to. A false result then cannot be mistaken for the
  // regular end of the rows.
  recording.records.push_back(std::make_shared<Record>());
  CursorRef moving = Open(sql);
  EXPECT_FALSE(moving->Move(KyrCursorPosition::Next, 1));
  EXPECT_TRUE(moving->Status().IsError()) << "a failed move read as the end of the data";

  // The edit can begin, and the failure appears when UpdateRow stores the record. The same is then
  // tried with a new row.
  recording.failure = Recording::Failure::Store;
  CursorRef storing = Open(sql);
  ASSERT_TRUE(storing->EditRow());
  SetValue(storing->GetCurrentRow(), storing->GetResultColumns()->Find("Nick")->position,
           Text("new"));
  EXPECT_FALSE(storing->UpdateRow());
  EXPECT_TRUE(storing->Status().IsError());
  // Gives up the failed edit, so that the next AppendRow starts from a row without pending
  // changes.
  storing->CancelRow();
  ASSERT_TRUE(storing->AppendRow());
  EXPECT_FALSE(storing->UpdateRow());
  EXPECT_TRUE(storing->Status().IsError());
  storing->CancelRow();

  // EditRow still succeeds, as the current record is readable. The missing record is met in
  // UpdateRow, once the service has begun the edit.
  recording.failure = Recording::Failure::Record;
  CursorRef unreadable = Open(sql);
  ASSERT_TRUE(unreadable->EditRow());
  SetValue(unreadable->GetCurrentRow(), unreadable->GetResultColumns()->Find("Nick")->position,
           Text("new"));
  EXPECT_FALSE(unreadable->UpdateRow());
  EXPECT_TRUE(unreadable->Status().IsError());
  unreadable->CancelRow();

  recording.failure = Recording::Failure::Delete;
  CursorRef deleting = Open(sql);
  EXPECT_FALSE(deleting->DeleteRow());
  EXPECT_TRUE(deleting->Status().IsError());
}

TEST_F(AddressBookRecording, AMissingServiceIsAnError) {
  const XServiceManagerRef manager = xaq::getProcessServiceManager();
  // The table is still found through its source, so the error belongs to opening the cursor.
  manager->revokeService(addressbook::kCursorService);
  CursorRef cursor = Open("SELECT * FROM Personal.Contacts", 0, false);
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
  // Without access to the source not even the table can be opened. This is asked of a new
  // connection, not of the one that has already used the source.
  manager->revokeService(addressbook::kSourceAccessService);
  KyrADDRConnection& fresh = NewConnection();
  EXPECT_EQ(fresh.OpenTable("Personal.Contacts"), nullptr);
  EXPECT_EQ(fresh.Status().GetSQLState(), "S1010");
}

TEST_F(AddressBookRecording, WithoutAnUpdateCursorChangesAreRefused) {
  // EditRow and AppendRow still work, because they do not yet need the update interface. UpdateRow
  // and DeleteRow do and must report an error.
  recording.updates = false;
  CursorRef cursor = Open("SELECT * FROM Personal.Contacts");
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), cursor->GetResultColumns()->Find("Nick")->position,
           Text("new"));
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_TRUE(cursor->Status().IsError());
  cursor->CancelRow();
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), cursor->GetResultColumns()->Find("Nick")->position,
           Text("new"));
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_TRUE(cursor->Status().IsError());
  cursor->CancelRow();
  EXPECT_FALSE(cursor->DeleteRow());
  EXPECT_TRUE(cursor->Status().IsError());
  // Shows that neither the insert nor the delete got through to the service.
  EXPECT_EQ(recording.records.size(), 1u);
}

TEST_F(AddressBookRecording, AFailedReopeningKeepsNothingOfTheOldCursor) {
  CursorRef cursor = Open("SELECT * FROM Personal.Contacts");
  // Proves that there was an interface to lose; otherwise the check at the end would hold for a
  // cursor that had none from the start.
  ASSERT_TRUE(cursor->GetDriverInterface());
  cursor->Close();
  // Closing and opening use the same cursor object. If the second opening kept the first service
  // cursor, a caller could go on working with data that the status calls failed.
  recording.failure = Recording::Failure::Create;
  EXPECT_FALSE(
      cursor->Open("SELECT * FROM Personal.Contacts", false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_TRUE(cursor->Status().IsError());
  EXPECT_FALSE(cursor->GetDriverInterface());
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(AddressBookRecording, WithoutBookmarksRowsAreReadButNotChanged) {
  // Reading needs just the steps forward and back, so the rows still come. The refusal comes from
  // EditRow itself here, not from UpdateRow as with a missing update interface.
  recording.bookmarks = false;
  recording.records.push_back(std::make_shared<Record>(
      Record{Property("surname", {Value("Jones")}), Property("nick", {Value("cj")})}));
  CursorRef cursor = Open("SELECT * FROM Personal.Contacts");
  EXPECT_FALSE(cursor->IsCapable(KyrCursorCapability::BookmarksInUse));
  EXPECT_EQ(AllRows(*cursor, {"Surname", "Nick"}), (Rows{{"Smith", "annie"}, {"Jones", "cj"}}));
  // Without bookmarks nor keys no row can be found again to be changed.
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::First, 0));
  EXPECT_FALSE(cursor->EditRow());
  EXPECT_TRUE(cursor->Status().IsError());
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

/// Values by name.
class Bag final : public XPropertySet, public XaqObject {
 public:
  explicit Bag(std::vector<std::pair<wum::OUString, XaqAny>> values) : values_(std::move(values)) {}
  // Throws for an unknown name, unlike RecordSet, which would add it. A test must therefore put in
  // each property that the driver reads without catching the exception.
  XaqAny getPropertyValue(const wum::OUString& name) override {
    for (const auto& [known, value] : values_)
      if (known == name) return value;
    throw NoSuchElementException(name, {});
  }
  void setPropertyValue(const wum::OUString&, const XaqAny&) override {}
  Sequence<wum::OUString> getPropertyNames() override {
    std::vector<wum::OUString> names;
    for (const auto& [name, value] : values_) names.push_back(name);
    return Seq(names);
  }
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XPropertySet::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }

 private:
  std::vector<std::pair<wum::OUString, XaqAny>> values_;
};

// Named elements in a fixed list, searched from the front, so the first of two equal names would
// win. getByName throws for an unknown name, and hasByName asks without that risk.
class Elements final : public XNameAccess, public XaqObject {
 public:
  explicit Elements(std::vector<std::pair<wum::OUString, XaqAny>> elements)
      : elements_(std::move(elements)) {}
  XaqAny getByName(const wum::OUString& name) override {
    for (const auto& [known, element] : elements_)
      if (known == name) return element;
    throw NoSuchElementException(name, {});
  }
  Sequence<wum::OUString> getElementNames() override {
    std::vector<wum::OUString> names;
    for (const auto& [name, element] : elements_) names.push_back(name);
    return Seq(names);
  }
  bool hasByName(const wum::OUString& name) override {
    return std::any_of(elements_.begin(), elements_.end(),
                       [&](const auto& element) { return element.first == name; });
  }
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XNameAccess::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }

 private:
  std::vector<std::pair<wum::OUString, XaqAny>> elements_;
};

/// A source access with schemata and records but no descriptor factory.
class PlainAccess final : public XAddressBookSchemataSupplier,
                          public XAddressBookRecordContainer,
                          public XaqObject {
 public:
  // Builds one schema named main with the properties surname and nick anew at each call. The
  // reference keeps the property set alive until the element holds one of its own.
  XNameAccessRef getSchemata() override {
    const Sequence<AddressBookParameteredProperty> properties(
        {SchemaProperty("surname", 1), SchemaProperty("nick", 1)});
    const XPropertySetRef schema(new Bag({{addressbook::kProperties, ValueToAny(properties)}}));
    return XNameAccessRef(new Elements({{U("main"), ValueToAny(XInterfaceRef(schema.get()))}}));
  }
  // A query for a descriptor factory ends in the base class, as neither of the two branches knows
  // it. This is how the driver learns that it cannot pass on a filter, properties or a sorting.
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XAddressBookSchemataSupplier::getSmartUik())
      return (result = static_cast<XAddressBookSchemataSupplier*>(this)).is();
    if (uik == XAddressBookRecordContainer::getSmartUik())
      return (result = static_cast<XAddressBookRecordContainer*>(this)).is();
    return XaqObject::queryInterface(uik, result);
  }
};

TEST_F(AddressBookRecording, WithoutADescriptorTheConditionAloneDecides) {
  // Has to replace the source before the statement is opened, since that is when the driver looks
  // for a descriptor.
  xaq::getProcessServiceManager()->registerService(
      addressbook::kSourceAccessService, [](const Sequence<XaqAny>&) {
        return XInterfaceRef(static_cast<XAddressBookRecordContainer*>(new PlainAccess));
      });
  recording.records.push_back(std::make_shared<Record>(
      Record{Property("surname", {Value("Jones")}), Property("nick", {Value("cj")})}));
  // The service delivers Smith and Jones, and the driver's condition keeps Jones, also without
  // regard to case.
  CursorRef cursor = Open("SELECT Nick FROM Personal.Contacts WHERE Surname = 'jones'");
  EXPECT_EQ(recording.queries, std::vector<std::string>{"no descriptor"});
  EXPECT_EQ(AllRows(*cursor, {"Nick"}), Rows{{"cj"}});
  // Neither a sort nor a predicate that only a filter could decide can be asked for.
  for (const char* sql :
       {"SELECT Nick FROM Personal.Contacts ORDER BY Surname",
        "SELECT Nick FROM Personal.Contacts WHERE \"addressBookFieldnotes\" = 'x'"}) {
    // A cursor that ignored the sorting or the predicate would return wrong rows without a sign of
    // it, so an error is required.
    CursorRef refused = Open(sql, 0, false);
    EXPECT_TRUE(refused->Status().IsError()) << sql;
  }
}

}  // namespace
}  // namespace kyr::test
