#pragma once

#include <cstdint>
#include <vector>

#include "kyr/platform/component/any.h"

namespace kyr {

class ODbRow;
class OValueSet;

/// What a value key set keeps of one row it has read: the values of its stored columns, in the
/// order of the set's stored-column list, and the bookmark number the set gave the row.
class OValueRow {
 public:
  OValueRow(std::int32_t bookmark, const ODbRow& row, const OValueSet& set);

  /// Takes the stored columns' values out of a row.
  void setRow(const ODbRow& row, const OValueSet& set);
  /// Writes the stored values into the row's value objects, the bookmark into column 0 as a
  /// 32-bit integer, and clears every modified mark of the row.
  void getRow(ODbRow& row, const OValueSet& set) const;

  std::int32_t getBookmark() const { return bookmark_; }
  /// The value of entry `entry` of the stored-column list.
  const XaqAny& getValue(std::size_t entry) const { return values_[entry]; }
  void setValue(std::size_t entry, const XaqAny& value) { values_[entry] = value; }

 private:
  std::vector<XaqAny> values_;
  std::int32_t bookmark_;
};

}  // namespace kyr
