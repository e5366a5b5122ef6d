#pragma once

#include <cstdint>

#include "kyr/platform/addressbook/records.h"
#include "kyr/platform/component/any.h"
#include "kyr/platform/component/interface.h"
#include "kyr/platform/component/sequence.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The names under which the address-book services are made through the process service
/// manager. A host that has address books of its own registers its services under them.
namespace addressbook {
/// Without arguments: an `XNameAccess` whose elements are the sources, each an `XInterfaceRef`
/// to an object that also offers `XJobFactory`.
inline constexpr char16_t kSourcesService[] = u"orvane.address.AddressBookSources";
/// One argument, a source or its `XJobFactory`: offers `XAddressBookSchemataSupplier` and
/// `XAddressBookRecordContainer`.
inline constexpr char16_t kSourceAccessService[] = u"orvane.address.AddressBookSourceAccess";
/// Two arguments, the record container and a descriptor from its
/// `XAddressBookResultSetDescriptorFactory`: offers `XDatabaseCursor`, and where it can
/// `XDatabaseBookmarkCursor` and `XDatabaseUpdateCursor`. It stands before the first record.
inline constexpr char16_t kCursorService[] = u"orvane.address.AddressBookCursor";
/// Without arguments: an `XPropertySet` whose "Sources" is a sequence of
/// `DatabaseDriverAddressBookSourceDefinition`.
inline constexpr char16_t kSettingsService[] = u"orvane.address.DatabaseDriverAddressBookSettings";

/// Property names.
inline constexpr char16_t kSources[] = u"Sources";
inline constexpr char16_t kProperties[] = u"Properties";
/// A descriptor's: a sequence of property names, the properties that a record needs to show.
inline constexpr char16_t kRequestedProperties[] = u"RequestedProperties";
/// A descriptor's: the filter text (see docs/drivers/addressbook.md).
inline constexpr char16_t kQuery[] = u"Query";
/// A descriptor's: a sequence of `AddressBookSortInfo`.
inline constexpr char16_t kSorting[] = u"Sorting";
/// A record's: a sequence of `AddressBookPropertyValues`.
inline constexpr char16_t kValues[] = u"Values";
}  // namespace addressbook

/// Elements by name.
class XNameAccess : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XNameAccess; }

  /// Throws `NoSuchElementException` for a name it does not hold.
  virtual XaqAny getByName(const wum::OUString& name) = 0;
  /// In the container's order.
  virtual Sequence<wum::OUString> getElementNames() = 0;
  virtual bool hasByName(const wum::OUString& name) = 0;
};
using XNameAccessRef = Reference<XNameAccess>;

/// Named values of an object.
class XPropertySet : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XPropertySet; }

  /// Throws `NoSuchElementException` for a name the object does not know.
  virtual XaqAny getPropertyValue(const wum::OUString& name) = 0;
  /// Throws `IllegalArgumentException` for a value the object cannot take.
  virtual void setPropertyValue(const wum::OUString& name, const XaqAny& value) = 0;
  /// The names of the properties the object has now.
  virtual Sequence<wum::OUString> getPropertyNames() = 0;
};
using XPropertySetRef = Reference<XPropertySet>;

/// What a source hands to the services that work on it; it has no operations of its own.
class XJobFactory : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XJobFactory; }
};
using XJobFactoryRef = Reference<XJobFactory>;

/// The schemata of a source: each element an `XInterfaceRef` to an `XPropertySet` whose
/// "Properties" is a sequence of `AddressBookParameteredProperty`.
class XAddressBookSchemataSupplier : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XAddressBookSchemataSupplier; }

  virtual XNameAccessRef getSchemata() = 0;
};
using XAddressBookSchemataSupplierRef = Reference<XAddressBookSchemataSupplier>;

/// The records of a source, for a cursor service to read; it offers
/// `XAddressBookResultSetDescriptorFactory`.
class XAddressBookRecordContainer : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XAddressBookRecordContainer; }
};
using XAddressBookRecordContainerRef = Reference<XAddressBookRecordContainer>;

class XAddressBookResultSetDescriptorFactory : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XAddressBookResultSetDescriptorFactory; }

  /// A new descriptor of which records a cursor shows, in which order and with which
  /// properties: "RequestedProperties", "Query" and "Sorting", all empty at first.
  virtual XPropertySetRef createResultSetDescriptor() = 0;
};
using XAddressBookResultSetDescriptorFactoryRef = Reference<XAddressBookResultSetDescriptorFactory>;

/// A position among the records that a descriptor chose. Each move answers whether a record is
/// current afterwards.
class XDatabaseCursor : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XDatabaseCursor; }

  virtual bool first() = 0;
  virtual bool last() = 0;
  /// By `rows` records, backwards when negative; past either end it stands before the first
  /// or after the last record.
  virtual bool move(std::int32_t rows) = 0;
  /// The current record, or the record begun by `XDatabaseUpdateCursor`; empty when there is
  /// none. Its "Values" and each property read by its name give `AddressBookValueList`s that
  /// share their values with the record: what is changed through them changes the record.
  virtual XPropertySetRef getCurrentRecord() = 0;
};
using XDatabaseCursorRef = Reference<XDatabaseCursor>;

/// Bookmarks of a cursor: 32-bit integers that ascend in the cursor's reading order.
class XDatabaseBookmarkCursor : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XDatabaseBookmarkCursor; }

  /// The bookmark of the current record; void when there is none.
  virtual XaqAny getBookmark() = 0;
  /// Whether the cursor now stands on the record of the bookmark. Throws
  /// `IllegalArgumentException` for a value that is no bookmark.
  virtual bool moveToBookmark(const XaqAny& bookmark) = 0;
};
using XDatabaseBookmarkCursorRef = Reference<XDatabaseBookmarkCursor>;

/// Changes to the records of a cursor. A record begun with `beginNewRecord` or
/// `beginEditRecord` is the current record until it is stored or the cursor moves; storing a
/// new one leaves the cursor on it.
class XDatabaseUpdateCursor : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XDatabaseUpdateCursor; }

  virtual void beginNewRecord() = 0;
  virtual void beginEditRecord() = 0;
  /// Non-zero when the record begun was stored.
  virtual std::int32_t storeRecord() = 0;
  /// Non-zero when the current record was deleted.
  virtual std::int32_t deleteRecord() = 0;
};
using XDatabaseUpdateCursorRef = Reference<XDatabaseUpdateCursor>;

}  // namespace kyr
