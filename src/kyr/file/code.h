#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "kyr/cursor/row.h"
#include "kyr/engine/database_type.h"
#include "kyr/engine/ref.h"
#include "kyr/engine/runtime_type.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrBoolOperator;
class KyrColumn;
class KyrColumns;
class KyrCodeStack;
class KyrSqlParseNode;

/// The row positions that an index answered for one term, ascending and each once.
class KyrEvaluateSet {
 public:
  void Insert(std::uint32_t rowPosition) { positions_.insert(rowPosition); }
  bool Contains(std::uint32_t rowPosition) const { return positions_.contains(rowPosition); }
  std::size_t Count() const { return positions_.size(); }
  const std::set<std::uint32_t>& Positions() const { return positions_; }

 private:
  std::set<std::uint32_t> positions_;
};

/// One entry of a compiled condition: an operand or an operator, in the postfix order in which
/// the interpreter runs them.
class KyrCode {
  KYR_DECLARE_ROOT_TYPE()

 public:
  KyrCode() = default;
  KyrCode(const KyrCode&) = delete;
  KyrCode& operator=(const KyrCode&) = delete;
  virtual ~KyrCode() = default;
};

/// A value of a condition: a column, a parameter, a literal or an intermediate result.
class KyrOperand : public KyrCode {
  KYR_DECLARE_TYPE(KyrCode)

 public:
  explicit KyrOperand(KyrDatabaseType type) : operandType_(type) {}

  /// The value the operand sees now; null for a row operand that is not bound, which the
  /// operators read as a term already answered elsewhere.
  virtual const ODbVariant* Value() const = 0;
  /// The type its values are compared as.
  virtual KyrDatabaseType GetOperandType() const { return operandType_; }
  /// The rows that satisfy the term made of this operand, `op` and `operand` (null for IS NULL
  /// and IS NOT NULL), answered by an index; null when no index answers. The caller owns it.
  virtual std::unique_ptr<KyrEvaluateSet> PreProcess(const KyrBoolOperator* op,
                                                     const KyrOperand* operand);

 protected:
  KyrDatabaseType operandType_;
};

/// An operand that reads one value of a row it is bound to.
class KyrOperandRow : public KyrOperand {
  KYR_DECLARE_TYPE(KyrOperand)

 public:
  KyrOperandRow(KyrDatabaseType type, std::uint16_t columnPosition)
      : KyrOperand(type), columnPosition_(columnPosition) {}

  /// Reads from now on from `row`; an empty entry at the operand's position gets a void value,
  /// so that a bound operand always has a value.
  void BindValue(const ODbRef<ODbRow>& row);
  /// Forgets the row: the operand has no value until bound again.
  void Unbind() { row_ = nullptr; }
  bool IsBound() const { return row_.is(); }
  std::uint16_t GetColumnPosition() const { return columnPosition_; }

  const ODbVariant* Value() const override {
    return row_ && columnPosition_ < row_->size() ? (*row_)[columnPosition_].get() : nullptr;
  }

 protected:
  std::uint16_t columnPosition_;
  ODbRef<ODbRow> row_;
};

/// A column of the table the condition is about. It reads the value at the column's position of
/// the candidate row.
class KyrOperandAttr : public KyrOperandRow {
  KYR_DECLARE_TYPE(KyrOperandRow)

 public:
  /// `column` stays owned by the column list the condition was compiled against.
  explicit KyrOperandAttr(const KyrColumn* column);

  const KyrColumn* GetColumn() const { return column_; }
  /// Whether an index can answer terms on the column.
  virtual bool IsIndexed() const { return false; }

 private:
  const KyrColumn* column_;
};

/// A parameter of the statement. It takes the next position of the parameter columns, where a
/// column describes it (VARCHAR(255) until `Describe`), and reads that position of the
/// parameter row.
class KyrOperandParam : public KyrOperandRow {
  KYR_DECLARE_TYPE(KyrOperandRow)

 public:
  /// `parameterNode` is a parameter rule node; `parameterTexts` the statement's parameter names
  /// separated by ';', of which a "?" parameter takes the one at its position.
  KyrOperandParam(const KyrSqlParseNode& parameterNode, const String& parameterTexts,
                  KyrColumns& parameterColumns);

  /// The parameter takes the type, length, scale and flags of `column` under its own name and
  /// at its own position.
  void Describe(const KyrColumn& column, KyrColumns& parameterColumns);
};

/// An operand that holds its own value.
class KyrOperandValue : public KyrOperand {
  KYR_DECLARE_TYPE(KyrOperand)

 public:
  explicit KyrOperandValue(KyrDatabaseType type) : KyrOperand(type), value_(new ODbVariant()) {}

  const ODbVariant* Value() const override { return value_.get(); }

 protected:
  ODbRef<ODbVariant> value_;
};

/// A literal of the condition: a string (VARCHAR), a number (DOUBLE) or TRUE and FALSE (BIT,
/// 1.0 and 0.0). Any other node gives a void value.
class KyrOperandConst : public KyrOperandValue {
  KYR_DECLARE_TYPE(KyrOperandValue)

 public:
  /// `text` is the literal's text; for a number it may carry a sign the node does not.
  KyrOperandConst(const KyrSqlParseNode& node, const wum::OUString& text);

  /// The value becomes its own number (a date or time text its date number) and the type
  /// DOUBLE. Throws `CannotConvertException` when the value reads as no number, leaving it.
  void ConvertToDouble();
};

/// The value an operator produced, owned by the evaluation stack while it lies there.
class KyrOperandResult : public KyrOperandValue {
  KYR_DECLARE_TYPE(KyrOperandValue)

 public:
  KyrOperandResult(KyrDatabaseType type, double value) : KyrOperandValue(type) {
    value_ = new ODbVariant(value);
  }
};

/// The truth of a term: a BIT result holding 1.0 or 0.0.
class KyrOperandResultBOOL : public KyrOperandResult {
 public:
  explicit KyrOperandResultBOOL(bool value)
      : KyrOperandResult(KyrDatabaseType::Bit, value ? 1.0 : 0.0) {}
};

/// A number computed by an arithmetic operator: a DOUBLE result.
class KyrOperandResultNUM : public KyrOperandResult {
 public:
  explicit KyrOperandResultNUM(double value) : KyrOperandResult(KyrDatabaseType::Double, value) {}
};

/// A compiled condition in execution order; it owns its code objects.
using KyrCodeList = std::vector<std::unique_ptr<KyrCode>>;

/// The stack of the interpreter. Operands of the code list lie on it borrowed; intermediate
/// results are owned by it while they lie there.
class KyrCodeStack {
 public:
  /// What `Pop` hands back: the operand, and the ownership of it when it is a result.
  struct Entry {
    const KyrOperand* operand = nullptr;
    std::unique_ptr<KyrOperandResult> owned;
  };

  void Push(const KyrOperand* operand) { entries_.push_back({operand, nullptr}); }
  void Push(std::unique_ptr<KyrOperandResult> result) {
    const KyrOperand* operand = result.get();
    entries_.push_back({operand, std::move(result)});
  }
  /// Pushes a truth, lent from the stack's own two results: a step of a condition allocates
  /// nothing. It stays valid as long as the stack.
  void PushTruth(bool truth) { entries_.push_back({truth ? &true_ : &false_, nullptr}); }
  /// The top entry; an empty entry when the stack is empty.
  Entry Pop();
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
  const KyrOperandResultBOOL true_{true};
  const KyrOperandResultBOOL false_{false};
};

}  // namespace kyr
