#pragma once

#include <cstdint>
#include <vector>

#include "kyr/engine/ref.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

/// The values that the operands of a condition read: one slot per column number (0 the
/// bookmark), each empty or holding a value. Reference-counted; held through `ODbRef`. The file
/// cursor fills it with the candidate row or the parameters before each evaluation.
class KyrValueRow : public qev::OReference {
 public:
  /// `count` slots; with `withValues` each holds a void value, else each is empty.
  explicit KyrValueRow(std::uint16_t count, bool withValues = true);

  std::uint16_t Count() const { return static_cast<std::uint16_t>(values_.size()); }
  /// The slot at `position`, growing the row when it is shorter.
  ODbRef<ODbVariant>& operator[](std::uint16_t position);
  /// The value at `position`; null for an empty slot or one beyond the row.
  ODbVariant* Value(std::uint16_t position) const {
    return position < values_.size() ? values_[position].get() : nullptr;
  }

 private:
  std::vector<ODbRef<ODbVariant>> values_;
};

}  // namespace kyr
