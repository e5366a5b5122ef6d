/*
 * Runs the postfix list on a stack: operands are pushed, operators take theirs from it and leave a
 * result, and the value left on top decides about the row.
 */
#include "kyr/file/predicate_interpreter.h"

#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/file/operators.h"
#include "kyr/platform/component/exception.h"

namespace kyr {

bool KyrPredicateInterpreter::Evaluate(const KyrCodeList& list, KyrStatus& status) {
  if (list.empty()) return true;
  stack_.Clear();
  try {
    for (const std::unique_ptr<KyrCode>& code : list) {
      if (code->IsA(KyrOperand::StaticType()))
        stack_.Push(static_cast<const KyrOperand*>(code.get()));
      else
        static_cast<const KyrOperator*>(code.get())->Exec(stack_);
    }
  } catch (const CannotConvertException&) {
    // Drops the operands pushed before the failure, so that none stay behind on the member stack.
    stack_.Clear();
    status.Set(KyrStatusCode::Error, sqlstate::kNotCapable,
               KyrStatus::CreateErrorMessage(KyrResId(KyrMessage::ValueNotConvertible).c_str()), 0,
               {});
    return false;
  }
  const KyrCodeStack::Entry top = stack_.Pop();
  stack_.Clear();
  const ODbVariant* value = top.operand ? top.operand->Value() : nullptr;
  // A NULL result rejects the row, as SQL's WHERE does.
  if (!value || value->isNull()) return false;
  try {
    return value->toDouble() != 0.0;
  } catch (const CannotConvertException&) {
    // A final value that is not a number rejects the row without an error status.
    return false;
  }
}

}  // namespace kyr
