/*
 * Evaluates the operators of a compiled condition on a stack of operands. `Exec` takes the
 * operands off, lets `Operate` compute, and pushes a truth or a new number for the next operator.
 * An operand with no value object is kept apart from one whose value is NULL: comparisons and LIKE
 * answer TRUE to the first and FALSE to the second. Operators keep only what their constructor
 * got, so running one changes nothing but the stack.
 */
#include "kyr/file/operators.h"
#include "kyr/file/sort_index.h"

#include "kyr/file/text_match.h"
#include "kyr/platform/component/exception.h"

namespace kyr {

// Each class that uses `KYR_DECLARE_TYPE` in the header has its definition here; subclasses
// without it, such as `KyrOp_NOTLIKE`, need none.
KYR_DEFINE_TYPE(KyrOperator)
KYR_DEFINE_TYPE(KyrBoolOperator)
KYR_DEFINE_TYPE(KyrOp_AND)
KYR_DEFINE_TYPE(KyrOp_OR)
KYR_DEFINE_TYPE(KyrOp_COMPARE)
KYR_DEFINE_TYPE(KyrOp_ISNULL)
KYR_DEFINE_TYPE(KyrOp_LIKE)
KYR_DEFINE_TYPE(KyrNumOperator)

namespace {

using Code = KyrOperatorCode;

// Treats a missing value object like NULL, which suits AND and OR; the term operators must test
// the two separately.
bool IsVoid(const ODbVariant* value) { return !value || value->isNull(); }

/// Whether the operand holds a true number: a value that reads as a number other than 0.
bool IsTrue(const KyrOperand* operand) {
  const ODbVariant* value = operand ? operand->Value() : nullptr;
  if (IsVoid(value)) return false;
  try {
    return value->toDouble() != 0.0;
  } catch (const CannotConvertException&) {
    // A text that is no number counts as not true here, whereas in a numeric comparison the
    // exception goes on to the caller.
    return false;
  }
}

}  // namespace

KyrComparison ComparisonFor(KyrDatabaseType type) {
  // Values compare as their sort keys do; a bookmark is no operand of a condition.
  if (type == KyrDatabaseType::Bookmark) return KyrComparison::None;
  switch (KeyTypeOf(type)) {
    case KyrKeyType::Numeric:
      return KyrComparison::Numeric;
    case KyrKeyType::String:
      return KyrComparison::Text;
    case KyrKeyType::None:
      break;
  }
  // With this result `KyrOp_COMPARE` is FALSE for every code, even for "not equal".
  return KyrComparison::None;
}

bool Satisfies(Code code, int order) {
  switch (code) {
    case Code::Equal:
      return order == 0;
    case Code::NotEqual:
      return order != 0;
    case Code::Less:
      return order < 0;
    case Code::LessEqual:
      return order <= 0;
    case Code::Greater:
      return order > 0;
    case Code::GreaterEqual:
      return order >= 0;
    // Like, NotLike, IsNull and IsNotNull are no orderings, so no `order` satisfies them.
    default:
      return false;
  }
}

void KyrBoolOperator::Exec(KyrCodeStack& stack) const {
  // The right operand was pushed last and comes off first; swapping the two lines would turn a < b
  // into b < a.
  const KyrCodeStack::Entry right = stack.Pop();
  const KyrCodeStack::Entry left = stack.Pop();
  stack.PushTruth(Operate(left.operand, right.operand));
}

bool KyrBoolOperator::Operate(const KyrOperand*, const KyrOperand*) const { return false; }

bool KyrOp_AND::Operate(const KyrOperand* left, const KyrOperand* right) const {
  return IsTrue(left) && IsTrue(right);
}

bool KyrOp_OR::Operate(const KyrOperand* left, const KyrOperand* right) const {
  // The right side is not read once the left is true.
  return IsTrue(left) || IsTrue(right);
}

bool KyrOp_COMPARE::Operate(const KyrOperand* left, const KyrOperand* right) const {
  const ODbVariant* a = left ? left->Value() : nullptr;
  const ODbVariant* b = right ? right->Value() : nullptr;
  // Has to come before the NULL test, which dereferences both pointers.
  if (!a || !b) return true;
  if (a->isNull() || b->isNull()) return false;
  // The type of the right operand alone decides: 10 and 9 compare as 10 > 9 for a number, but as
  // texts "10" comes before "9".
  switch (ComparisonFor(right->GetOperandType())) {
    case KyrComparison::Numeric: {
      // Integers, dates and texts of numbers compare by their value, whatever kind holds them.
      const double x = a->toDouble(), y = b->toDouble();
      // Without this test a NaN would be neither less nor greater, get order 0 and pass as equal.
      if (x != x || y != y) return false;  // a NaN stands in no order
      return Satisfies(code_, x < y ? -1 : x > y ? 1 : 0);
    }
    case KyrComparison::Text: {
      // Two texts compare where they are; only other kinds are converted, into copies.
      const XaqAny& x = a->getValue();
      const XaqAny& y = b->getValue();
      if (x.getTypeClass() == TypeClass::String && y.getTypeClass() == TypeClass::String)
        return Satisfies(code_, compareIgnoreCase(x.getString(), y.getString()));
      return Satisfies(code_, compareIgnoreCase(a->toString(), b->toString()));
    }
    case KyrComparison::None:
      break;
  }
  return false;
}

// The inherited `Exec` would pop two entries and so take one that belongs to another term.
void KyrOp_ISNULL::Exec(KyrCodeStack& stack) const {
  const KyrCodeStack::Entry operand = stack.Pop();
  stack.PushTruth(Operate(operand.operand, nullptr));
}

bool KyrOp_ISNULL::Operate(const KyrOperand* left, const KyrOperand*) const {
  const ODbVariant* value = left ? left->Value() : nullptr;
  return !value || value->isNull();
}

// Not the plain negation of `KyrOp_ISNULL`: without a value object both give TRUE.
bool KyrOp_ISNOTNULL::Operate(const KyrOperand* left, const KyrOperand*) const {
  const ODbVariant* value = left ? left->Value() : nullptr;
  return !value || !value->isNull();
}

// Callers must have checked both operands and their value objects, as nothing here tests for null
// pointers.
bool KyrOp_LIKE::Matches(const KyrOperand* left, const KyrOperand* right, bool& known) const {
  const ODbVariant* text = left->Value();
  const ODbVariant* pattern = right->Value();
  known = !text->isNull() && !pattern->isNull();
  return known && match(pattern->toString(), text->toString(), escape_);
}

bool KyrOp_LIKE::Operate(const KyrOperand* left, const KyrOperand* right) const {
  if (!left || !right || !left->Value() || !right->Value()) return true;
  bool known = false;
  return Matches(left, right, known);
}

bool KyrOp_NOTLIKE::Operate(const KyrOperand* left, const KyrOperand* right) const {
  if (!left || !right || !left->Value() || !right->Value()) return true;
  bool known = false;
  const bool matches = Matches(left, right, known);
  // Negating `matches` alone would make NULL satisfy NOT LIKE, since `Matches` returns false for
  // it too.
  return known && !matches;
}

void KyrNumOperator::Exec(KyrCodeStack& stack) const {
  const KyrCodeStack::Entry right = stack.Pop();
  const KyrCodeStack::Entry left = stack.Pop();
  auto number = [](const KyrOperand* operand) {
    const ODbVariant* value = operand ? operand->Value() : nullptr;
    // Arithmetic has no neutral answer for a missing value, so this throws where a term operator
    // would give TRUE. Both operands are off the stack by then and no result is pushed.
    if (!value)
      throw CannotConvertException(u"no value", {}, TypeClass::Void, FailReason::IsVoid, 0);
    return value->toDouble();
  };
  // Division by zero is not caught: with IEEE doubles 0 / 0 is a NaN, for which `KyrOp_COMPARE`
  // then gives FALSE.
  stack.Push(
      std::make_unique<KyrOperandResultNUM>(Operate(number(left.operand), number(right.operand))));
}

}  // namespace kyr
