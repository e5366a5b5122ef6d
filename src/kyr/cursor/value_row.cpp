/*
 * Copies values between a cursor's row and the record a key set keeps of it. Both directions walk
 * the stored-column list in the same order, so an entry number means the same column each time.
 */
#include "kyr/cursor/value_row.h"

#include "kyr/cursor/row.h"
#include "kyr/cursor/value_set.h"

namespace kyr {

OValueRow::OValueRow(std::int32_t bookmark, const ODbRow& row, const OValueSet& set)
    : values_(set.getStoredColumns().size()), bookmark_(bookmark) {
  setRow(row, set);
}

void OValueRow::setRow(const ODbRow& row, const OValueSet& set) {
  const auto& stored = set.getStoredColumns();
  for (std::size_t entry = 0; entry < stored.size(); ++entry)
    values_[entry] = row.getValue(stored[entry].position);
}

void OValueRow::getRow(ODbRow& row, const OValueSet& set) const {
  const auto& stored = set.getStoredColumns();
  for (std::size_t entry = 0; entry < stored.size(); ++entry) {
    const std::uint16_t position = stored[entry].position;
    // A position the row lacks, or one whose value object is null, is skipped.
    if (position < row.size() && row[position]) AssignValue(*row[position], values_[entry]);
  }
  if (row.size() > 0 && row[0]) {
    XaqAny bookmark;
    bookmark.setINT32(bookmark_);
    AssignValue(*row[0], bookmark);
  }
  row.setModified(false);
}

}  // namespace kyr
