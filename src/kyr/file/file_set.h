#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kyr {

class KyrEvaluateSet;

/// An ordered list of row positions: the rows of a SELECT's result, the candidates of an index
/// pre-filter or the output of a sort. Its receiver owns it.
class KyrFILESet {
 public:
  /// No rows, not complete.
  KyrFILESet();
  /// The row positions of `set`, ascending; not complete.
  explicit KyrFILESet(const KyrEvaluateSet& set);

  void Append(std::uint32_t rowPosition) { entries_.push_back(rowPosition); }
  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  /// The row position at `index` (from 0); `index` must be below `Count()`.
  std::uint32_t At(std::size_t index) const { return entries_[index]; }
  const std::vector<std::uint32_t>& Entries() const { return entries_; }
  void Reserve(std::size_t count) { entries_.reserve(count); }

  /// Whether the entries hold every row of the result; while not, the cursor appends rows as it
  /// finds them.
  bool IsComplete() const { return complete_; }
  void SetComplete(bool complete) { complete_ = complete; }

  /// The entry that a scan driven by this set visits next.
  std::size_t GetWalkIndex() const { return walkIndex_; }
  void SetWalkIndex(std::size_t index) { walkIndex_ = index; }

 private:
  std::vector<std::uint32_t> entries_;
  std::size_t walkIndex_ = 0;
  bool complete_ = false;
};

}  // namespace kyr
