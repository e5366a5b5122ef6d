#pragma once

#include <cstdint>

#include "kyr/engine/columns.h"
#include "kyr/engine/object.h"
#include "kyr/engine/ref.h"
#include "kyr/platform/base/flags.h"

namespace kyr {

class KyrConnection;
class KyrEnvironment;
class KyrTable;

/// What an index is.
enum class IndexFlag : std::uint16_t {
  Unique = 0x01,
};
using IndexFlags = Flags<IndexFlag>;

/// The base of every driver's index: one index of a table, a child of the table, which lists
/// it by name. It holds the name, an optional qualifier (the part before the '.' of a name of
/// two parts), the unique flag, whether it is the table's primary key, and two key lists: the
/// keys the caller edits and those last read from or written to the data source. Both lists
/// hold the bookmark column at position 0 and the key columns in key order behind it; the
/// column flag `Descending` marks a key sorted downwards.
///
/// The table makes an index unopened through its driver; `Create` names one that exists only
/// in memory (new), `Open` reads an existing one. `Update` creates it in the data source, or
/// drops and re-creates it when its keys changed. Every operation leaves its outcome in
/// `Status()`; one that a driver refuses without saying why fails with "S1C00".
///
/// Lifetime: as a table's, an index stays listed when the last reference goes unless it is
/// new. A successful `Drop` or a `Refresh` that finds it gone takes it out of its table, which
/// may destroy it.
class KyrIndex : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// Takes both key lists from the table's connection; without a connection the lists stay
  /// null and the status says that the connection is lost.
  explicit KyrIndex(KyrTable* table);
  ~KyrIndex() override;

  /// The parent table; null once it has gone.
  virtual KyrTable* GetTable() const;
  /// The table's connection; null without table.
  KyrConnection* GetConnection() const;

  /// Names an index that does not yet exist in the data source and marks it new. A name of two
  /// '.'-separated parts gives qualifier and name; the name, not the qualifier, takes the case
  /// in which the source stores identifiers.
  virtual bool Create(const String& name);
  /// Splits the name as `Create` does, without changing its case, and reads the index.
  /// Refused with "S1010" on an open index, whose names stay.
  virtual bool Open(const String& name);
  /// Reads the keys through the driver into the stored keys and copies them to the edited
  /// ones. An index that the driver finds without key columns fails with "S0002".
  bool Open() override;
  /// Empties both key lists.
  void Close() override;
  /// Creates a new index in the data source from the edited keys, or drops and re-creates an
  /// existing one whose keys changed; nothing when the keys are equal. An existing index whose
  /// keys were all removed is refused before anything is dropped: drop it instead. When the
  /// re-creation fails after the drop, the index is gone and its stored keys are emptied, so
  /// that the next `Update` creates it.
  virtual bool Update();
  /// Drops the index from the data source (a new one needs no call) and takes it out of its
  /// table, which may destroy it.
  virtual bool Drop();

  /// Another index with the same flags, names and key columns (their flags not compared).
  bool Compare(const KyrObj& other) const override;

  const String& GetName() const { return name_; }
  const String& GetQualifier() const { return qualifier_; }
  IndexFlags GetFlags() const { return flags_; }
  void SetFlags(IndexFlags flags) { flags_ = flags; }
  bool IsUnique() const { return flags_.Has(IndexFlag::Unique); }
  bool IsPrimaryKey() const { return primaryKey_; }
  /// The keys the caller edits.
  KyrColumns* GetColumns() const { return editedKeys_.get(); }
  /// The keys as last read from or written to the data source.
  KyrColumns* GetStoredColumns() const { return storedKeys_.get(); }

 protected:
  // The driver's part. Each sets the index's status and answers true when it is 10 or 11.

  /// Creates the index in the data source from the name, qualifier, unique flag and edited
  /// keys (from position 1).
  virtual bool CreateImpl() = 0;
  virtual bool DropImpl() = 0;
  /// Appends the key columns in key order to the stored keys (which hold the bookmark column
  /// alone), marking descending ones, and sets the unique flag and the primary-key mark. True
  /// when the index exists.
  virtual bool OpenImpl() = 0;

  /// Re-reads an index that is not new.
  bool DoRefresh() override;
  /// Leaves the table's index list, so that detaching the index directly leaves nothing
  /// pointing at it.
  void RemovingFromParent() override;

  void SetName(const String& name) { name_ = name; }
  void SetQualifier(const String& qualifier) { qualifier_ = qualifier; }
  void SetPrimaryKey(bool on) { primaryKey_ = on; }
  void SetColumns(KyrColumns* columns) { editedKeys_ = columns; }
  void SetStoredColumns(KyrColumns* columns) { storedKeys_ = columns; }

 private:
  /// Splits a name of two '.'-separated parts into qualifier and name.
  void SetNames(const String& name);
  void CallHook(const Link KyrEnvironment::*hook);
  /// As `KyrTable::Succeeded`.
  bool Succeeded(bool answer);
  void ResetKeys();

  String name_;
  String qualifier_;
  ODbRef<KyrColumns> editedKeys_;
  ODbRef<KyrColumns> storedKeys_;
  IndexFlags flags_;
  bool primaryKey_ = false;
};

}  // namespace kyr
