#pragma once

#include <cstdint>

#include "kyr/file/code.h"

namespace kyr {

/// The codes of the terms of a condition, shared by the compiler and the index iterators.
enum class KyrOperatorCode : std::int32_t {
  Equal = 97,
  NotEqual = 98,
  Less = 99,
  LessEqual = 100,
  Greater = 101,
  GreaterEqual = 102,
  Like = 103,
  IsNull = 104,
  IsNotNull = 105,
  NotLike = 106,
};

/// How = <> < <= > >= compare their operands.
enum class KyrComparison : std::uint8_t { Numeric, Text, None };

/// The comparison for a right operand of `type`: numbers, dates and times as numbers, CHAR and
/// VARCHAR as texts, anything else not at all.
KyrComparison ComparisonFor(KyrDatabaseType type);
/// Whether the three-way `order` (negative, 0, positive) satisfies comparison `code`.
bool Satisfies(KyrOperatorCode code, int order);

/// An operator of a compiled condition: it takes its operands from the stack and pushes its
/// result.
class KyrOperator : public KyrCode {
  KYR_DECLARE_TYPE(KyrCode)

 public:
  /// Runs the operator on the top of `stack`. Throws `CannotConvertException` when a value
  /// cannot be read as the type it is compared as; the stack is then left to be cleared.
  virtual void Exec(KyrCodeStack& stack) const = 0;
  virtual std::uint16_t RequestedOperands() const { return 2; }
};

/// An operator whose result is a truth. An operand without a value object (a term answered by
/// an index) makes every term operator TRUE, so the term does not restrict the rows again.
class KyrBoolOperator : public KyrOperator {
  KYR_DECLARE_TYPE(KyrOperator)

 public:
  void Exec(KyrCodeStack& stack) const override;
  /// Whether the operands satisfy the operator. Throws `CannotConvertException` as `Exec`.
  virtual bool Operate(const KyrOperand* left, const KyrOperand* right) const;
};

/// TRUE when both sides are true numbers; the right side is not read after a false left.
class KyrOp_AND : public KyrBoolOperator {
  KYR_DECLARE_TYPE(KyrBoolOperator)

 public:
  bool Operate(const KyrOperand* left, const KyrOperand* right) const override;
};

class KyrOp_OR : public KyrBoolOperator {
  KYR_DECLARE_TYPE(KyrBoolOperator)

 public:
  bool Operate(const KyrOperand* left, const KyrOperand* right) const override;
};

/// One of = <> < <= > >=. The right operand's type chooses the comparison: numbers, dates and
/// times compare as numbers (both values read with `toDouble`), CHAR and VARCHAR as texts
/// without regard to case; any other type, or a NULL on either side, gives FALSE.
class KyrOp_COMPARE : public KyrBoolOperator {
  KYR_DECLARE_TYPE(KyrBoolOperator)

 public:
  explicit KyrOp_COMPARE(KyrOperatorCode code) : code_(code) {}
  KyrOperatorCode GetCode() const { return code_; }
  bool Operate(const KyrOperand* left, const KyrOperand* right) const override;

 private:
  KyrOperatorCode code_;
};

/// IS NULL; takes one operand.
class KyrOp_ISNULL : public KyrBoolOperator {
  KYR_DECLARE_TYPE(KyrBoolOperator)

 public:
  void Exec(KyrCodeStack& stack) const override;
  std::uint16_t RequestedOperands() const override { return 1; }
  /// `right` is not read.
  bool Operate(const KyrOperand* left, const KyrOperand* right) const override;
};

class KyrOp_ISNOTNULL : public KyrOp_ISNULL {
 public:
  bool Operate(const KyrOperand* left, const KyrOperand* right) const override;
};

/// The column's value (left) LIKE the pattern (right), by `match`. A NULL value or a NULL
/// pattern gives FALSE.
class KyrOp_LIKE : public KyrBoolOperator {
  KYR_DECLARE_TYPE(KyrBoolOperator)

 public:
  /// `escape` 0 for none.
  explicit KyrOp_LIKE(char16_t escape) : escape_(escape) {}
  char16_t GetEscape() const { return escape_; }
  bool Operate(const KyrOperand* left, const KyrOperand* right) const override;

 protected:
  /// Whether both have values and the value matches; `known` false when either is NULL.
  bool Matches(const KyrOperand* left, const KyrOperand* right, bool& known) const;

 private:
  char16_t escape_;
};

/// NOT LIKE. A NULL value or a NULL pattern gives FALSE, as for LIKE.
class KyrOp_NOTLIKE : public KyrOp_LIKE {
 public:
  using KyrOp_LIKE::KyrOp_LIKE;
  bool Operate(const KyrOperand* left, const KyrOperand* right) const override;
};

/// An arithmetic operator over two numbers.
class KyrNumOperator : public KyrOperator {
  KYR_DECLARE_TYPE(KyrOperator)

 public:
  void Exec(KyrCodeStack& stack) const override;
  virtual double Operate(double left, double right) const = 0;
};

class KyrOp_ADD : public KyrNumOperator {
 public:
  double Operate(double left, double right) const override { return left + right; }
};
class KyrOp_SUB : public KyrNumOperator {
 public:
  double Operate(double left, double right) const override { return left - right; }
};
class KyrOp_MUL : public KyrNumOperator {
 public:
  double Operate(double left, double right) const override { return left * right; }
};
class KyrOp_DIV : public KyrNumOperator {
 public:
  double Operate(double left, double right) const override { return left / right; }
};

}  // namespace kyr
