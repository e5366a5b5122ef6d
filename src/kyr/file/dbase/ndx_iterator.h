#pragma once

#include <cstdint>
#include <vector>

#include "kyr/file/file_index.h"

namespace kyr {

class KyrNDXIndex;

/// The records of an NDX index that satisfy one condition term, found when the walk starts.
/// Every key that could match is judged by the term's own operator: text keys are stored in
/// code-unit order while the operators compare without regard to case, so text terms visit
/// every key; numeric terms start and stop by the key order. Without a term it yields every
/// record in key order, NULL first.
class KyrNDXIterator : public KyrFILEIndexIterator {
 public:
  /// Uses the index file as the table holds it, or opens it for reading while the iterator
  /// lives; unusable (13) when that fails.
  KyrNDXIterator(KyrNDXIndex& index, const KyrBoolOperator* op, const KyrOperand* operand);
  ~KyrNDXIterator() override;

  std::uint32_t First() override;
  std::uint32_t Next() override;

 private:
  bool Collect();

  KyrNDXIndex& ndx_;
  std::vector<std::uint32_t> records_;
  std::size_t next_ = 0;
  bool opened_ = false;
};

}  // namespace kyr
