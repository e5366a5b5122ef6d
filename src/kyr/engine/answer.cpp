#include "kyr/engine/answer.h"

#include <atomic>
#include <string_view>

#include "kyr/engine/object.h"

namespace kyr {
namespace {

std::atomic<KyrAnswerCheck> installedCheck{nullptr};

// Operations whose answer deliberately differs from the rule, with the reason. The operation is
// matched by its qualified name; the exception holds only while the object counts as open.
struct AnswerException {
  std::string_view operation;
  bool answer;
  KyrStatusCode code;
};

constexpr AnswerException kExceptions[] = {
    // An open cursor whose first row could not be read answers for its statement, which did run:
    // the cursor is open and the status tells why it stands on no row. Callers that list what
    // they can read (the address books) rely on it.
    {"kyr::KyrCursor::Open", true, KyrStatusCode::Error},
    {"kyr::KyrCursor::Open", true, KyrStatusCode::Cancelled},
};

// The qualified name without return type and arguments: "kyr::KyrCursor::Open".
std::string_view QualifiedName(std::string_view function) {
  const std::size_t open = function.find('(');
  if (open != std::string_view::npos) function = function.substr(0, open);
  const std::size_t space = function.rfind(' ');
  if (space != std::string_view::npos) function = function.substr(space + 1);
  return function;
}

bool IsException(const KyrObj& object, std::string_view operation, bool answer,
                 KyrStatusCode code) {
  const std::string_view name = QualifiedName(operation);
  for (const AnswerException& exception : kExceptions)
    if (name == exception.operation && exception.answer == answer && exception.code == code)
      return object.CountsAsOpen();
  return false;
}

// No data goes with either answer: an empty result opened, a move past the last row.
bool Disagree(bool answer, KyrStatusCode code) {
  if (answer) return code == KyrStatusCode::Error || code == KyrStatusCode::Cancelled;
  return code == KyrStatusCode::Success || code == KyrStatusCode::SuccessWithInfo;
}

}  // namespace

void SetAnswerCheck(KyrAnswerCheck check) { installedCheck.store(check); }

bool BreaksAnswerRule(const KyrObj& object, const char* operation, bool answer) {
  const KyrStatusCode code = object.Status().GetCode();
  return Disagree(answer, code) && !IsException(object, operation, answer, code);
}

bool CheckAnswer(const KyrObj& object, bool answer, const std::source_location& where) {
  const KyrAnswerCheck check = installedCheck.load(std::memory_order_acquire);
  if (check && BreaksAnswerRule(object, where.function_name(), answer))
    check(KyrAnswerBreach{object, where.function_name(), answer});
  return answer;
}

}  // namespace kyr
