#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "kyr/engine/database_type.h"
#include "kyr/file/file_set.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class ODbVariant;

/// The most ORDER BY keys a sort takes.
inline constexpr std::size_t kMaxSortKeys = 10;

/// How a sort key compares. `None` ends the keys: it and every later key are not consulted.
enum class KyrKeyType : std::uint8_t { None = 0, Numeric = 1, String = 2 };

/// The key type of a column's type: numbers, dates and times (and the bookmark) compare as
/// numbers, CHAR and VARCHAR as texts; any other type (memos, binaries, BIGINT) ends the keys.
KyrKeyType KeyTypeOf(KyrDatabaseType type);

/// One row as the sort sees it: its position and its key values.
class KyrFILEKeyValue {
 public:
  explicit KyrFILEKeyValue(std::uint32_t rowPosition) : rowPosition_(rowPosition) {}

  /// Appends the next key from `value` read as `type`: a number (NULL the lowest double, so it
  /// comes first ascending and last descending) or a text (NULL the empty text). False, adding
  /// nothing, when a number cannot be read from the value, or after `kMaxSortKeys` keys.
  bool AddKey(const ODbVariant* value, KyrKeyType type);

  std::uint32_t GetRowPosition() const { return rowPosition_; }
  using Key = std::variant<double, wum::OUString>;
  const std::vector<Key>& Keys() const { return keys_; }

 private:
  std::uint32_t rowPosition_;
  std::vector<Key> keys_;
};

/// Sorts the qualifying rows of a SELECT by up to `kMaxSortKeys` keys. Rows whose keys are all
/// equal keep the order in which they were added, on which DISTINCT's first occurrence relies.
/// Texts compare by 16-bit code units, with regard to case, a prefix first. The keys of all rows
/// are held in a few flat arrays, not in an object per row.
class KyrFILESortIndex {
 public:
  /// Takes any number of rows.
  static constexpr std::uint32_t kUnlimited = UINT32_MAX;

  /// `keyTypes` and `ascending` give each key's type and direction; the first `None` type ends
  /// the keys. At most `capacity` rows are taken.
  KyrFILESortIndex(const std::array<KyrKeyType, kMaxSortKeys>& keyTypes,
                   const std::array<bool, kMaxSortKeys>& ascending,
                   std::uint32_t capacity = kUnlimited);

  const std::array<KyrKeyType, kMaxSortKeys>& KeyTypes() const { return keyTypes_; }
  /// Takes a row; false, not taking it, when the index holds `capacity` rows already. After
  /// `Freeze` only the row's position is kept, unsorted, after the sorted ones.
  bool AddKeyValue(std::unique_ptr<KyrFILEKeyValue> keyValue);
  /// Takes a row from its position and the values of its keys in key order (a null pointer
  /// for NULL), as `AddKeyValue` does with a key value that `AddKey` made of them: a value
  /// from which no number can be read ends the row's keys. False, not taking it, when the index
  /// holds `capacity` rows already. `values` holds a value for every key before the first
  /// `None` type.
  bool AddRow(std::uint32_t rowPosition, std::span<const ODbVariant* const> values);
  std::uint32_t Count() const;
  /// Sorts and keeps only the row positions.
  void Freeze();
  bool IsFrozen() const { return frozen_; }
  /// The row position at `i`, from 1, in sorted order once frozen, in the order of adding while
  /// there are no keys; 0 otherwise or beyond the end.
  std::uint32_t GetValue(std::uint32_t i) const;
  /// Sorts and hands the row positions over as a complete set; the index is frozen and empty
  /// afterwards.
  std::unique_ptr<KyrFILESet> CreateKeySet();

 private:
  /// One key of one row: a number, or a text in `texts_`; the key's type says which.
  struct Slot {
    union {
      double number = 0;
      std::uint64_t offset;
    };
    std::uint32_t length = 0;
  };

  bool CanTake();
  void AddNumber(double number);
  void AddText(std::u16string_view text);
  std::u16string_view TextOf(const Slot& slot) const;
  /// The order of rows `a` and `b` (indexes in the order of adding) by their keys: negative,
  /// 0 or positive.
  int Compare(std::size_t a, std::size_t b) const;
  void Sort();

  std::vector<std::uint32_t> positions_;  // in the order of adding; sorted once frozen
  std::vector<Slot> slots_;               // keyCount_ a row
  std::vector<std::uint8_t> keysTaken_;   // keys a row holds: fewer end its comparison
  std::u16string texts_;
  char16_t leadingUnits_ = 0;  // the highest of the first eight code units of every text
  std::array<KyrKeyType, kMaxSortKeys> keyTypes_;
  std::array<bool, kMaxSortKeys> ascending_;
  std::uint32_t capacity_;
  std::size_t keyCount_ = 0;
  bool frozen_ = false;
};

}  // namespace kyr
