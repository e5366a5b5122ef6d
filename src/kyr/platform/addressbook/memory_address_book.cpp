/*
 * Serves address books held in memory to code that asks the process service manager for them. A
 * caller takes a source object by name, hands it to the access service, and passes the resulting
 * access object with a descriptor to the cursor service. These objects share one `Books` through a
 * shared pointer, so a record stored through one cursor is there for `Records` and for cursors
 * made later. Deleting sets a flag and leaves the entry in place, which keeps row positions
 * steady. Edits begun on a cursor gather in a pending record and reach the books only with
 * `storeRecord`.
 */
#include "kyr/platform/addressbook/memory_address_book.h"

#include <algorithm>
#include <utility>

#include "kyr/platform/addressbook/filter.h"
#include "kyr/platform/addressbook/interfaces.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/object.h"
#include "kyr/platform/component/service_manager.h"

namespace kyr {

using Record = std::vector<AddressBookPropertyValues>;

namespace {

// Shared by its source and by the cursors that list it, so setting `deleted` through one cursor
// hides the record from the others too.
struct StoredRecord {
  Record properties;
  bool deleted = false;
};

// Entries are only ever appended to `records`, so its order is the storing order that unsorted
// cursors and equal sort keys fall back on.
struct Source {
  wum::OUString name;
  std::vector<std::pair<wum::OUString, Sequence<AddressBookParameteredProperty>>> schemata;
  std::vector<std::shared_ptr<StoredRecord>> records;
};

// Copying a `Record` by itself would share its value lists with the original, since an
// `AddressBookValueList` copies only its pointer. `Copy` on each property cuts that tie, so a
// later change on one side does not reach the other.
Record DeepCopy(const Record& record) {
  Record copy;
  for (const AddressBookPropertyValues& property : record)
    copy.push_back({property.name, property.values.Copy()});
  return copy;
}

/// What a record keeps when it is stored: no void values, no property without values.
Record Tidied(const Record& record) {
  Record kept;
  for (const AddressBookPropertyValues& property : record) {
    std::vector<AddressBookParameteredValue> values;
    for (const AddressBookParameteredValue& value : property.values.values())
      if (value.value.hasValue()) values.push_back(value);
    // A property with only void values disappears: A with [void, 5] and B with [void] become A
    // with [5] alone. The list is built anew, so a record object kept from before the store no
    // longer reaches the stored values.
    if (!values.empty()) kept.push_back({property.name, AddressBookValueList(std::move(values))});
  }
  return kept;
}

// Marked noreturn so that the lookups below can end with this call and need no return value for
// the missing case.
[[noreturn]] void NoSuchElement(const wum::OUString& name) {
  throw NoSuchElementException(u"No element named " + name, {});
}

/// Named values in a fixed order.
class PropertyBag final : public XPropertySet, public XaqObject {
 public:
  explicit PropertyBag(std::vector<std::pair<wum::OUString, XaqAny>> values)
      : values_(std::move(values)) {}

  XaqAny getPropertyValue(const wum::OUString& name) override { return *Find(name); }
  // Sets only names given at construction; an unknown name throws from `Find` and adds nothing.
  // The value's type is not checked here. `PropertyOf` later reads a value of another type as an
  // empty default.
  void setPropertyValue(const wum::OUString& name, const XaqAny& value) override {
    *Find(name) = value;
  }
  Sequence<wum::OUString> getPropertyNames() override {
    std::vector<wum::OUString> names;
    for (const auto& [name, value] : values_) names.push_back(name);
    return Sequence<wum::OUString>(names.data(), static_cast<std::uint32_t>(names.size()));
  }
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XPropertySet::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }

 private:
  // The pointer stays valid because `values_` never changes its size after construction.
  XaqAny* Find(const wum::OUString& name) {
    for (auto& [known, value] : values_)
      if (known == name) return &value;
    NoSuchElement(name);
  }

  std::vector<std::pair<wum::OUString, XaqAny>> values_;
};

// A snapshot: its elements are fixed at construction, so a source or schema added later appears
// only in a list made afterwards.
class NameList final : public XNameAccess, public XaqObject {
 public:
  explicit NameList(std::vector<std::pair<wum::OUString, XaqAny>> elements)
      : elements_(std::move(elements)) {}

  // Searches in order, so the first of two elements with the same name is the one returned.
  XaqAny getByName(const wum::OUString& name) override {
    for (const auto& [known, element] : elements_)
      if (known == name) return element;
    NoSuchElement(name);
  }
  Sequence<wum::OUString> getElementNames() override {
    std::vector<wum::OUString> names;
    for (const auto& [name, element] : elements_) names.push_back(name);
    return Sequence<wum::OUString>(names.data(), static_cast<std::uint32_t>(names.size()));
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

// The value must hold an `XInterfaceRef` and no more specific reference type, because
// `ArgumentObject` reads back exactly that type when the object returns as a service argument.
XaqAny InterfaceAny(XInterface* object) { return ValueToAny(XInterfaceRef(object)); }

}  // namespace

// The one shared state behind copies of a `MemoryAddressBook`, the registered factories and the
// objects they make. It lives until the last of these lets go of it.
struct MemoryAddressBook::Books {
  Sequence<DatabaseDriverAddressBookSourceDefinition> settings;
  std::vector<Source> sources;
  bool appliesFilter = true;

  // The result points into `sources` and is good only until the next source is added, which may
  // move the elements. Null means that there is no such source.
  Source* Find(const wum::OUString& name) {
    for (Source& source : sources)
      if (source.name == name) return &source;
    return nullptr;
  }
  // For callers that need the source to exist: an unknown name throws `NoSuchElementException`
  // where `Find` would answer null.
  Source& Get(const wum::OUString& name) {
    Source* source = Find(name);
    if (!source) NoSuchElement(name);
    return *source;
  }
};

namespace {

using Books = MemoryAddressBook::Books;

// Carries the books and a source name from the sources service to the access service, which
// recognizes it by its C++ type. It keeps the name and no pointer to the `Source`, since adding
// sources may move them; the name is looked up again at each use.
class SourceObject final : public XJobFactory, public XaqObject {
 public:
  SourceObject(std::shared_ptr<Books> books, wum::OUString name)
      : books(std::move(books)), name(std::move(name)) {}

  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XJobFactory::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }

  const std::shared_ptr<Books> books;
  const wum::OUString name;
};

// The link between a source and its cursors: it describes the schemata, makes empty descriptors
// and is the first argument of the cursor service. Like `SourceObject` it holds the source's name
// and looks it up when needed.
class AccessObject final : public XAddressBookSchemataSupplier,
                           public XAddressBookRecordContainer,
                           public XAddressBookResultSetDescriptorFactory,
                           public XaqObject {
 public:
  AccessObject(std::shared_ptr<Books> books, wum::OUString name)
      : books(std::move(books)), name(std::move(name)) {}

  XNameAccessRef getSchemata() override {
    std::vector<std::pair<wum::OUString, XaqAny>> schemata;
    for (const auto& [schema, properties] : books->Get(name).schemata) {
      // Each schema becomes a bag with a single entry, the sequence of its property descriptions.
      auto* bag = new PropertyBag({{addressbook::kProperties, ValueToAny(properties)}});
      schemata.emplace_back(schema, InterfaceAny(static_cast<XPropertySet*>(bag)));
    }
    return XNameAccessRef(new NameList(std::move(schemata)));
  }

  // Gives a descriptor with the three names that `CursorObject` reads. They have to exist from the
  // start, because a `PropertyBag` accepts no new ones. Left as it is, the descriptor asks for
  // every property and no sorting.
  XPropertySetRef createResultSetDescriptor() override {
    return XPropertySetRef(new PropertyBag({
        {addressbook::kRequestedProperties, ValueToAny(Sequence<wum::OUString>())},
        {addressbook::kQuery, XaqAny()},
        {addressbook::kSorting, ValueToAny(Sequence<AddressBookSortInfo>())},
    }));
  }

  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XAddressBookSchemataSupplier::getSmartUik())
      return (result = static_cast<XAddressBookSchemataSupplier*>(this)).is();
    if (uik == XAddressBookRecordContainer::getSmartUik())
      return (result = static_cast<XAddressBookRecordContainer*>(this)).is();
    if (uik == XAddressBookResultSetDescriptorFactory::getSmartUik())
      return (result = static_cast<XAddressBookResultSetDescriptorFactory*>(this)).is();
    return XaqObject::queryInterface(uik, result);
  }

  /// Every property name that a schema of the source knows, each once.
  std::vector<wum::OUString> KnownProperties() const {
    // Schemata may describe the same property, so a name is added only when it is not yet in the
    // list; the order is that of first appearance.
    std::vector<wum::OUString> names;
    for (const auto& [schema, properties] : books->Get(name).schemata)
      for (const AddressBookParameteredProperty& property : properties)
        if (std::find(names.begin(), names.end(), property.name) == names.end())
          names.push_back(property.name);
    return names;
  }

  const std::shared_ptr<Books> books;
  const wum::OUString name;
};

/// A record as a cursor shows it; its value lists are the record's own.
class RecordObject final : public XPropertySet, public XaqObject {
 public:
  /// `shown` empty: every property. `open` names the properties that a record being stored
  /// answers though it lacks them.
  RecordObject(std::shared_ptr<Record> record, std::vector<wum::OUString> shown,
               std::vector<wum::OUString> open)
      : held_(std::move(record)),
        record_(*held_),
        shown_(std::move(shown)),
        open_(std::move(open)) {}

  XaqAny getPropertyValue(const wum::OUString& name) override {
    // Answers the whole record as one sequence. The elements are copies, but their value lists are
    // shared, so a value added through the sequence lands in this record.
    if (name == addressbook::kValues) {
      std::vector<AddressBookPropertyValues> values;
      for (const AddressBookPropertyValues& property : record_)
        if (Shows(property.name)) values.push_back(property);
      return ValueToAny(Sequence<AddressBookPropertyValues>(
          values.data(), static_cast<std::uint32_t>(values.size())));
    }
    for (const AddressBookPropertyValues& property : record_)
      if (property.name == name) return ValueToAny(property.values);
    // Only a record being stored has names in `open_`; for an existing record a property it lacks
    // is an error.
    if (std::find(open_.begin(), open_.end(), name) == open_.end()) NoSuchElement(name);
    // The empty list is put into the record before it is returned, so that values the caller adds
    // to it become part of the record. If none are added, `Tidied` drops the property when the
    // record is stored.
    record_.push_back({name, AddressBookValueList()});
    return ValueToAny(record_.back().values);
  }

  // Replaces the list as a whole and shares it with the caller's value; it does not copy the
  // values. The write goes straight into the held record, which is the stored one unless a new or
  // edited record is pending.
  void setPropertyValue(const wum::OUString& name, const XaqAny& value) override {
    AddressBookValueList values;
    if (!AnyToValue(value, values))
      throw IllegalArgumentException(u"A property takes a list of values", {}, 1);
    for (AddressBookPropertyValues& property : record_) {
      if (property.name == name) {
        property.values = values;
        return;
      }
    }
    record_.push_back({name, values});
  }

  Sequence<wum::OUString> getPropertyNames() override {
    std::vector<wum::OUString> names;
    for (const AddressBookPropertyValues& property : record_)
      if (Shows(property.name)) names.push_back(property.name);
    // Names the record already has come first, then the open ones it lacks, so no open name is
    // listed twice.
    for (const wum::OUString& name : open_)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return Sequence<wum::OUString>(names.data(), static_cast<std::uint32_t>(names.size()));
  }

  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XPropertySet::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }

 private:
  bool Shows(const wum::OUString& name) const {
    return shown_.empty() || std::find(shown_.begin(), shown_.end(), name) != shown_.end();
  }

  // Has to be declared before `record_`, which is initialized from it. It also keeps the record
  // alive while a caller holds this object, even after the cursor is gone.
  std::shared_ptr<Record> held_;
  Record& record_;
  std::vector<wum::OUString> shown_;
  std::vector<wum::OUString> open_;
};

// Reads one descriptor entry. A null descriptor or a value of another type gives a default `T`,
// such as an empty sequence.
template <class T>
T PropertyOf(const XPropertySetRef& descriptor, const char16_t* name) {
  T value{};
  if (descriptor) AnyToValue(descriptor->getPropertyValue(name), value);
  return value;
}

// Walks a list of shared records chosen once, in the constructor. `position_` runs from -1, before
// the first row, to the row count, beyond the last. While `pending_` is set, it stands in for the
// current record until it is stored or dropped.
class CursorObject final : public XDatabaseCursor,
                           public XDatabaseBookmarkCursor,
                           public XDatabaseUpdateCursor,
                           public XaqObject {
 public:
  CursorObject(Reference<AccessObject> access, const XPropertySetRef& descriptor)
      : access_(std::move(access)) {
    const Sequence<wum::OUString> requested =
        PropertyOf<Sequence<wum::OUString>>(descriptor, addressbook::kRequestedProperties);
    shown_.assign(requested.begin(), requested.end());
    wum::OUString query;
    if (descriptor) query = descriptor->getPropertyValue(addressbook::kQuery).getString();
    const AddressBookFilter filter(query);
    // The rows are fixed here, and so is the effect of `appliesFilter`: switching it later changes
    // only cursors made afterwards. Records added elsewhere do not join this list, but a deletion
    // does show, because the rows share the stored records.
    for (const std::shared_ptr<StoredRecord>& record : Books().Get(access_->name).records)
      if (!record->deleted && (!Books().appliesFilter || filter.Matches(record->properties)))
        rows_.push_back(record);
    Sort(PropertyOf<Sequence<AddressBookSortInfo>>(descriptor, addressbook::kSorting));
  }

  bool first() override {
    position_ = -1;
    return Step(1);
  }
  bool last() override {
    position_ = static_cast<std::int32_t>(rows_.size());
    return Step(-1);
  }
  // Counts live records, not rows, since `Step` passes over deleted ones. `move(-2)` takes two
  // steps back and stops at the first that finds no record; `move(0)` takes none and only tells
  // whether the cursor stands on a record.
  bool move(std::int32_t rows) override {
    const std::int32_t direction = rows < 0 ? -1 : 1;
    for (std::int32_t done = 0; done != rows; done += direction)
      if (!Step(direction)) return false;
    return OnRecord();
  }

  // A pending record wins over the row at `position_` and answers each property the schemata know.
  // With nothing pending and no live record here, the reference is empty.
  XPropertySetRef getCurrentRecord() override {
    if (pending_)
      return XPropertySetRef(new RecordObject(pending_, {}, access_->KnownProperties()));
    if (!OnRecord()) return {};
    const std::shared_ptr<StoredRecord>& current = rows_[static_cast<std::size_t>(position_)];
    // This shared pointer points at `properties` but owns the whole `StoredRecord`, so the record
    // object works on the stored data itself and keeps it alive.
    return XPropertySetRef(
        new RecordObject(std::shared_ptr<Record>(current, &current->properties), shown_, {}));
  }

  XaqAny getBookmark() override {
    XaqAny bookmark;
    if (OnRecord()) bookmark.setINT32(position_ + 1);
    return bookmark;
  }
  // Bookmark 1 is row 0. A bookmark out of range or on a deleted row answers false before anything
  // changes, so position and pending record stay as they were.
  bool moveToBookmark(const XaqAny& bookmark) override {
    if (bookmark.getTypeClass() != TypeClass::Int32)
      throw IllegalArgumentException(u"A bookmark is a 32-bit integer", {}, 0);
    const std::int32_t wanted = bookmark.getINT32() - 1;
    if (wanted < 0 || wanted >= static_cast<std::int32_t>(rows_.size()) ||
        rows_[static_cast<std::size_t>(wanted)]->deleted)
      return false;
    pending_.reset();
    position_ = wanted;
    return true;
  }

  // The position stays where it was; it moves only when the new record is stored.
  void beginNewRecord() override {
    pending_ = std::make_shared<Record>();
    editing_ = false;
  }
  void beginEditRecord() override {
    if (!OnRecord()) throw IllegalArgumentException(u"No record to edit", {}, 0);
    // Edits go to a deep copy, so dropping the pending record leaves the stored values untouched.
    pending_ = std::make_shared<Record>(DeepCopy(Current().properties));
    editing_ = true;
  }
  std::int32_t storeRecord() override {
    if (!pending_) return 0;
    Record stored = Tidied(*pending_);
    // Cleared before the checks below, so the pending record is gone even when nothing gets
    // stored.
    pending_.reset();
    if (editing_) {
      // Another cursor may have deleted the record since the edit began; the changes are then
      // dropped and the answer is 0.
      if (!OnRecord()) return 0;
      // Assigned in place, so record objects already handed out for this row show the new content.
      Current().properties = std::move(stored);
      return 1;
    }
    auto record = std::make_shared<StoredRecord>();
    record->properties = std::move(stored);
    Books().Get(access_->name).records.push_back(record);
    // The new record joins this cursor's rows whether or not it passes the filter, and without
    // sorting again. With three rows before, it becomes row 3 and its bookmark is 4.
    rows_.push_back(record);
    position_ = static_cast<std::int32_t>(rows_.size()) - 1;
    return 1;
  }
  std::int32_t deleteRecord() override {
    pending_.reset();
    if (!OnRecord()) return 0;
    // The row stays in `rows_` so that later bookmarks keep their meaning: after row 1 is deleted,
    // bookmark 3 still leads to row 2.
    Current().deleted = true;
    return 1;
  }

  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XDatabaseCursor::getSmartUik())
      return (result = static_cast<XDatabaseCursor*>(this)).is();
    if (uik == XDatabaseBookmarkCursor::getSmartUik())
      return (result = static_cast<XDatabaseBookmarkCursor*>(this)).is();
    if (uik == XDatabaseUpdateCursor::getSmartUik())
      return (result = static_cast<XDatabaseUpdateCursor*>(this)).is();
    return XaqObject::queryInterface(uik, result);
  }

 private:
  // Inside this class the method's name hides the type alias `Books`, hence the full type name.
  MemoryAddressBook::Books& Books() const { return *access_->books; }
  StoredRecord& Current() const { return *rows_[static_cast<std::size_t>(position_)]; }
  // The range is tested first because `Current` indexes `rows_` unchecked.
  bool OnRecord() const {
    return position_ >= 0 && position_ < static_cast<std::int32_t>(rows_.size()) &&
           !Current().deleted;
  }

  /// One record on, or back, passing over deleted ones; off the end it stands beyond it.
  bool Step(std::int32_t direction) {
    // Each step discards an unsaved record, so `storeRecord` has to come before moving on.
    pending_.reset();
    const auto size = static_cast<std::int32_t>(rows_.size());
    do {
      // Clamping lets the cursor rest one place beyond either end and no further. With three rows,
      // a step on from row 2 gives 3 and no record, another stays at 3, and a step back returns to
      // row 2.
      position_ = std::clamp(position_ + direction, -1, size);
    } while (position_ >= 0 && position_ < size && Current().deleted);
    return OnRecord();
  }

  void Sort(const Sequence<AddressBookSortInfo>& keys) {
    if (keys.getLen() == 0) return;
    // The sort text of a record is its first value that folds to a non-empty text; without one it
    // is empty.
    const auto key = [](const StoredRecord& record, const wum::OUString& name) {
      for (const AddressBookPropertyValues& property : record.properties)
        if (property.name == name)
          for (const AddressBookParameteredValue& value : property.values.values())
            if (wum::OUString text = AddressBookFilter::Folded(value.value); !text.empty())
              return text;
      return wum::OUString();
    };
    // The first key that differs decides, and `descending` turns its result around. Records equal
    // in all keys must compare false both ways, as the sort requires, and the stable sort then
    // keeps their storing order.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) {
      for (const AddressBookSortInfo& sortKey : keys) {
        const int order = key(*a, sortKey.propertyName).compare(key(*b, sortKey.propertyName));
        if (order == 0) continue;
        return (order < 0) != sortKey.descending;
      }
      return false;
    });
  }

  Reference<AccessObject> access_;
  std::vector<wum::OUString> shown_;
  std::vector<std::shared_ptr<StoredRecord>> rows_;
  // A new cursor stands before its first row, so it has to be moved before it has a current
  // record.
  std::int32_t position_ = -1;
  std::shared_ptr<Record> pending_;
  // Means something only while `pending_` is set: true replaces the current record on storing,
  // false appends a new one.
  bool editing_ = false;
};

/// The object that an argument holds, or the argument's own object.
XInterfaceRef ArgumentObject(const Sequence<XaqAny>& arguments, std::uint32_t index) {
  XInterfaceRef object;
  if (index >= arguments.getLen() || !AnyToValue(arguments[index], object) || !object)
    throw IllegalArgumentException(u"An address-book service misses an argument", {},
                                   static_cast<std::int16_t>(index));
  return object;
}

template <class T>
T* Ours(const XInterfaceRef& object, std::uint32_t index) {
  // Interfaces alone would not do, as the callers read members of the concrete class. An object of
  // any other class is refused here.
  T* ours = dynamic_cast<T*>(object.get());
  if (!ours)
    throw IllegalArgumentException(u"The argument does not come from these address books", {},
                                   static_cast<std::int16_t>(index));
  return ours;
}

}  // namespace

MemoryAddressBook::MemoryAddressBook() : books_(std::make_shared<Books>()) {}

void MemoryAddressBook::SetSettings(
    const Sequence<DatabaseDriverAddressBookSourceDefinition>& definitions) {
  books_->settings = definitions;
}

void MemoryAddressBook::AddSchema(const wum::OUString& source, const wum::OUString& schema,
                                  const Sequence<AddressBookParameteredProperty>& properties) {
  // The second `Find` is needed because adding a source may move the others and the first search
  // may have found none.
  if (!books_->Find(source)) books_->sources.push_back({source, {}, {}});
  books_->Find(source)->schemata.emplace_back(schema, properties);
}

void MemoryAddressBook::AddRecord(const wum::OUString& source, const Record& record) {
  auto stored = std::make_shared<StoredRecord>();
  // The deep copy keeps the caller's lists apart from the books, as `Records` does on the way out.
  stored->properties = DeepCopy(record);
  books_->Get(source).records.push_back(std::move(stored));
}

std::vector<Record> MemoryAddressBook::Records(const wum::OUString& source) const {
  std::vector<Record> records;
  for (const std::shared_ptr<StoredRecord>& record : books_->Get(source).records)
    if (!record->deleted) records.push_back(DeepCopy(record->properties));
  return records;
}

void MemoryAddressBook::SetAppliesFilter(bool on) { books_->appliesFilter = on; }

void MemoryAddressBook::Register() const {
  const XServiceManagerRef manager = xaq::getProcessServiceManager();
  // The factories capture the shared pointer, not `this`, so they go on working after this
  // `MemoryAddressBook` is destroyed.
  const std::shared_ptr<Books> books = books_;
  // Builds the list from the books each time it runs, so sources added after registration are
  // included.
  manager->registerService(addressbook::kSourcesService, [books](const Sequence<XaqAny>&) {
    std::vector<std::pair<wum::OUString, XaqAny>> sources;
    for (const Source& source : books->sources)
      sources.emplace_back(
          source.name,
          InterfaceAny(static_cast<XJobFactory*>(new SourceObject(books, source.name))));
    return XInterfaceRef(static_cast<XNameAccess*>(new NameList(std::move(sources))));
  });
  manager->registerService(
      addressbook::kSourceAccessService, [](const Sequence<XaqAny>& arguments) {
        // The raw pointer outlives the temporary reference it came from because `arguments` still
        // holds the object.
        const SourceObject* source = Ours<SourceObject>(ArgumentObject(arguments, 0), 0);
        return XInterfaceRef(static_cast<XAddressBookRecordContainer*>(
            new AccessObject(source->books, source->name)));
      });
  // Captures no books: the cursor reaches them through the access object, and so works on the
  // books that object was made for.
  manager->registerService(addressbook::kCursorService, [](const Sequence<XaqAny>& arguments) {
    Reference<AccessObject> access(Ours<AccessObject>(ArgumentObject(arguments, 0), 0));
    const XPropertySetRef descriptor = XPropertySetRef::query(ArgumentObject(arguments, 1));
    return XInterfaceRef(static_cast<XDatabaseCursor*>(new CursorObject(access, descriptor)));
  });
  manager->registerService(addressbook::kSettingsService, [books](const Sequence<XaqAny>&) {
    return XInterfaceRef(static_cast<XPropertySet*>(
        new PropertyBag({{addressbook::kSources, ValueToAny(books->settings)}})));
  });
}

void MemoryAddressBook::Revoke() {
  const XServiceManagerRef manager = xaq::getProcessServiceManager();
  // Has to name each service that `Register` offers; one left out would stay registered and keep
  // the books alive.
  for (const char16_t* name : {addressbook::kSourcesService, addressbook::kSourceAccessService,
                               addressbook::kCursorService, addressbook::kSettingsService})
    manager->revokeService(name);
}

}  // namespace kyr
