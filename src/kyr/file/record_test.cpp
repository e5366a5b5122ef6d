/*
 * Replays the postfix list on a stack of its own, without evaluating anything, to see whether the
 * condition is purely column-literal comparisons joined by AND. Each comparison yields a term, and
 * the first code that does not fit abandons the whole attempt.
 */
#include "kyr/file/record_test.h"

namespace kyr {
namespace {

template <class T>
const T* As(const std::unique_ptr<KyrCode>& code) {
  return code && code->IsA(T::StaticType()) ? static_cast<const T*>(code.get()) : nullptr;
}

/// What lies on the stack of the walk: an operand, or a truth made of terms.
struct Item {
  // Null exactly when the item is a truth.
  const KyrOperand* operand = nullptr;
  bool truth = false;
};

}  // namespace

std::optional<std::vector<KyrFILELiteralTerm>> LiteralConjunction(const KyrCodeList& list) {
  std::vector<KyrFILELiteralTerm> terms;
  std::vector<Item> stack;
  for (const std::unique_ptr<KyrCode>& code : list) {
    if (const KyrOperand* operand = As<KyrOperand>(code)) {
      const bool plain =
          operand->IsA(KyrOperandAttr::StaticType()) || operand->IsA(KyrOperandConst::StaticType());
      if (!plain) return std::nullopt;
      stack.push_back({operand, false});
      continue;
    }
    // Every operator accepted here takes two items, so a shorter stack means another kind of
    // condition.
    if (stack.size() < 2) return std::nullopt;
    const Item right = stack.back();
    const Item left = stack[stack.size() - 2];
    stack.resize(stack.size() - 2);
    if (As<KyrOp_AND>(code)) {
      if (!left.truth || !right.truth) return std::nullopt;
      stack.push_back({nullptr, true});
      continue;
    }
    const KyrOp_COMPARE* compare = As<KyrOp_COMPARE>(code);
    if (!compare || left.truth || right.truth) return std::nullopt;
    // The operator is not mirrored: 5 < a keeps Less with columnFirst false.
    const bool columnFirst = left.operand->IsA(KyrOperandAttr::StaticType());
    const KyrOperand& column = columnFirst ? *left.operand : *right.operand;
    const KyrOperand& literal = columnFirst ? *right.operand : *left.operand;
    if (!column.IsA(KyrOperandAttr::StaticType()) || !literal.IsA(KyrOperandConst::StaticType()))
      return std::nullopt;
    // Pushed even for an unbound column, because a following AND still expects two truths.
    stack.push_back({nullptr, true});
    const auto& attr = static_cast<const KyrOperandAttr&>(column);
    if (!attr.IsBound()) continue;
    terms.push_back({attr.GetColumnPosition(), compare->GetCode(), columnFirst,
                     ComparisonFor(right.operand->GetOperandType()), literal.Value()->getValue()});
  }
  // An empty list or a lone operand fails here. An empty vector is still a result: every term was
  // on an unbound column.
  if (stack.size() != 1 || !stack.front().truth) return std::nullopt;
  return terms;
}

}  // namespace kyr
