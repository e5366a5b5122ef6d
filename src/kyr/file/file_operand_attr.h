#pragma once

#include <cstdint>
#include <memory>

#include "kyr/file/code.h"

namespace kyr {

/// A walk over the rows whose index key satisfies one term.
class KyrTermIterator {
 public:
  /// What `First` and `Next` give after the last row.
  static constexpr std::uint32_t kEnd = UINT32_MAX;

  virtual ~KyrTermIterator() = default;
  /// Whether the index can answer the term; when not, the term is evaluated row by row. Asked
  /// again after the walk: a walk that broke off (an unreadable page) must answer false, so that
  /// the rows it gave are not taken for the whole answer.
  virtual bool IsUsable() const = 0;
  /// The row position of the first row, or `kEnd`.
  virtual std::uint32_t First() = 0;
  /// The row position of the next row, or `kEnd`.
  virtual std::uint32_t Next() = 0;
};

/// What the pre-filter asks of a column's index.
class KyrTermIndex {
 public:
  virtual ~KyrTermIndex() = default;
  /// A walk over the rows whose key satisfies `op` with `operand` (null for IS NULL and
  /// IS NOT NULL), whose value is read now; null when the index cannot make one.
  virtual std::unique_ptr<KyrTermIterator> CreateIterator(const KyrBoolOperator* op,
                                                          const KyrOperand* operand) const = 0;
};

/// The column operand of the file drivers: when its column has an index, that index answers
/// the column's terms once per execution instead of each row.
class KyrFILEOperandAttr : public KyrOperandAttr {
  KYR_DECLARE_TYPE(KyrOperandAttr)

 public:
  /// `index` is the column's index, null for none; it must outlive the operand.
  KyrFILEOperandAttr(const KyrColumn* column, const KyrTermIndex* index)
      : KyrOperandAttr(column), index_(index) {}

  bool IsIndexed() const override { return index_ != nullptr; }
  /// The rows the index admits for the term, each once; null without an index or when the
  /// index cannot answer the term.
  std::unique_ptr<KyrEvaluateSet> PreProcess(const KyrBoolOperator* op,
                                             const KyrOperand* operand) override;

 private:
  const KyrTermIndex* index_;
};

}  // namespace kyr
