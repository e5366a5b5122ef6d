#pragma once

#include <cstdint>
#include <vector>

#include "kyr/engine/ref.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

class KyrColumns;

/// Whether a row still exists in its result.
enum class RowState : std::uint8_t {
  Present = 0x00,
  /// Bit 0x01: the row no longer exists in the result (a hole left by a deletion).
  Deleted = 0x01,
  /// The row was deleted through this cursor and is still its current row.
  DeletedHere = 0x03,
};

/// One row: a value per column of a column list, entry 0 the bookmark. Reference-counted and
/// held through `ODbRef`, so that a cursor's current row, its fetch row, the row cache and the
/// key sets can share one row. An entry may hold no value object (a key set takes the value
/// objects out of the fetch row while it counts, so that the driver fills only the bookmark).
///
/// Copies and assignments copy every value into objects of their own; comparisons, the
/// modified marks and `reset` leave the bookmark column alone, except that `reset` voids it too.
class ODbRow : public qev::OReference {
 public:
  /// A row of no columns; the row cache uses two as sentinels.
  ODbRow() = default;
  /// One entry per column of the list, all empty; with `fill` each holds a new void value.
  ODbRow(KyrColumns& columns, bool fill);
  /// Entries for the other row's column list, filled with copies of its values and marks.
  ODbRow(const ODbRow& other);
  /// Copies the state and every value with its mark; an entry empty in `other` becomes empty.
  /// The column list stays. The rows are expected to be made over the same column list.
  ODbRow& operator=(const ODbRow& other);

  /// Equally many entries, and from column 1 on equal values (an empty entry equals only an
  /// empty one). Bookmark, state, column lists and marks are not compared.
  bool operator==(const ODbRow& other) const;

  /// Whether a value from column 1 on is marked modified.
  bool isModified() const;
  /// Sets the mark of every value from column 1 on.
  void setModified(bool modified);
  /// Every value, the bookmark's included, becomes void with a clear mark.
  void reset();

  std::size_t size() const { return values_.size(); }
  /// The entry of a column; the index must be below `size()`.
  ODbRef<ODbVariant>& operator[](std::size_t column) { return values_[column]; }
  const ODbRef<ODbVariant>& operator[](std::size_t column) const { return values_[column]; }
  /// The value of a column, void when the entry is empty or past the end.
  const XaqAny& getValue(std::size_t column) const;

  KyrColumns* getColumns() const { return columns_.get(); }
  RowState getState() const { return state_; }
  void setState(RowState state) { state_ = state; }
  /// Whether the state has the deleted bit.
  bool isDeleted() const {
    return (static_cast<std::uint8_t>(state_) & static_cast<std::uint8_t>(RowState::Deleted)) != 0;
  }

 protected:
  ~ODbRow() override;

 private:
  std::vector<ODbRef<ODbVariant>> values_;
  ODbRef<KyrColumns> columns_;
  RowState state_ = RowState::Present;
};

/// The content of `value` becomes `content` without raising its modified mark.
void AssignValue(ODbVariant& value, const XaqAny& content);

}  // namespace kyr
