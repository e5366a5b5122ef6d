#include "kyr/file/value_row.h"

namespace kyr {

KyrValueRow::KyrValueRow(std::uint16_t count, bool withValues) : values_(count) {
  if (withValues)
    for (ODbRef<ODbVariant>& value : values_) value = new ODbVariant();
}

ODbRef<ODbVariant>& KyrValueRow::operator[](std::uint16_t position) {
  if (position >= values_.size()) values_.resize(position + 1u);
  return values_[position];
}

}  // namespace kyr
