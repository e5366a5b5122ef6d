#pragma once

#include <memory>
#include <vector>

#include "kyr/platform/addressbook/records.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// Address books kept in memory, and the four address-book services over them: the sources,
/// the access to a source's schemata and records, the cursor and the settings. The cursor
/// applies the descriptor's filter and sorting, gives bookmarks and stores new, changed and
/// deleted records. It has no file format: what it holds goes with the last copy of it.
///
/// A cursor reads the records that pass its filter when it is made, ordered by its sort keys
/// (each by the property's first value, no value first, texts without regard to case, equal
/// keys in storing order); records stored through it are added at its end. Its bookmarks are
/// the 1-based positions in that list. A record shows the requested properties (all, when
/// none are requested); one begun for storing answers every property, an empty list for one it
/// lacks, so that values can be added.
///
/// Copies share the same books. Used on one thread at a time.
class MemoryAddressBook {
 public:
  MemoryAddressBook();

  /// The source definitions that the settings service gives as "Sources".
  void SetSettings(const Sequence<DatabaseDriverAddressBookSourceDefinition>& definitions);
  /// Adds a schema to a source, making the source when it is new; sources and schemata keep
  /// the order in which they were added.
  void AddSchema(const wum::OUString& source, const wum::OUString& schema,
                 const Sequence<AddressBookParameteredProperty>& properties);
  /// Stores a copy of a record in a source made before.
  void AddRecord(const wum::OUString& source, const std::vector<AddressBookPropertyValues>& record);
  /// Copies of the records of a source that are not deleted, in storing order.
  std::vector<std::vector<AddressBookPropertyValues>> Records(const wum::OUString& source) const;
  /// Whether cursors apply their filters (the default) or show every record.
  void SetAppliesFilter(bool on);

  /// Offers the four services under their names in the process service manager, in place of
  /// whatever was offered under them; they serve these books until `Revoke` or another
  /// registration.
  void Register() const;
  /// Withdraws the four services, whoever offered them.
  static void Revoke();

  struct Books;

 private:
  std::shared_ptr<Books> books_;
};

}  // namespace kyr
