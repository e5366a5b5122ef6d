#pragma once

#include <utility>

#include "kyr/engine/key_container.h"
#include "kyr/engine/table.h"

namespace kyr {

/// A counted reference to a table: it holds one use of the table while it points to one. A
/// table whose last use goes stays listed in its connection.
class KyrTableRef {
 public:
  KyrTableRef() = default;
  KyrTableRef(KyrTable* table) : table_(table) {
    if (table_) table_->AddRef();
  }
  KyrTableRef(const KyrTableRef& other) : KyrTableRef(other.table_) {}
  KyrTableRef(KyrTableRef&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}
  ~KyrTableRef() {
    if (table_) table_->ReleaseRef();
  }

  KyrTableRef& operator=(KyrTable* table) {
    // Take the new use first, so that assigning a table to its own reference keeps it.
    if (table) table->AddRef();
    KyrTable* old = std::exchange(table_, table);
    if (old) old->ReleaseRef();
    return *this;
  }
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): the new reference is taken first.
  KyrTableRef& operator=(const KyrTableRef& other) { return *this = other.table_; }
  KyrTableRef& operator=(KyrTableRef&& other) noexcept {
    if (this != &other) {
      KyrTable* old = std::exchange(table_, std::exchange(other.table_, nullptr));
      if (old) old->ReleaseRef();
    }
    return *this;
  }

  KyrTable* get() const { return table_; }
  KyrTable* operator->() const { return table_; }
  KyrTable& operator*() const { return *table_; }
  explicit operator bool() const { return table_ != nullptr; }
  bool is() const { return table_ != nullptr; }

  friend bool operator==(const KyrTableRef& a, const KyrTableRef& b) {
    return a.table_ == b.table_;
  }

 private:
  KyrTable* table_ = nullptr;
};

/// The table ranges of one statement: one entry per table the statement names, in the order
/// the statement names them, listed under its range name (the correlation name, or else the
/// table's name as written). An entry holds a use of its table, or no table when the table was
/// not found. The map owns its entries: removing one destroys it and releases its table.
///
/// A range name given twice is listed twice; `Find` answers the first. Names compare without
/// regard to case until `SetCaseSensitive`.
class KyrTableRangeMap : public KyrKeyContainer<KyrTableRef> {
 public:
  KyrTableRangeMap() = default;
  ~KyrTableRangeMap() override { Clear(); }

  /// Appends an entry for the table (which may be null) under the range name.
  void Append(const String& range, KyrTable* table) { InsertAt(range, new KyrTableRef(table)); }
  /// The table of the entry at the position; null past the end or for a table not found.
  KyrTable* GetTable(std::uint32_t position) const {
    const KyrTableRef* entry = GetObject(position);
    return entry ? entry->get() : nullptr;
  }
  /// The table listed first under the range name; null when there is none.
  KyrTable* FindTable(const String& range) const {
    const KyrTableRef* entry = Find(range);
    return entry ? entry->get() : nullptr;
  }
  /// The range name of the entry at the position; empty past the end.
  String GetKey(std::uint32_t position) const { return GetName(position); }

 protected:
  void Removed(KyrTableRef* entry) override { delete entry; }

 private:
  // Replacing would destroy the entry it keeps across the replacement.
  using KyrKeyContainer::Replace;
  using KyrKeyContainer::ReplaceAt;
};

}  // namespace kyr
