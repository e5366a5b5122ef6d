#include "kyr/engine/answer.h"

#include <atomic>
#include <string_view>

#include "kyr/engine/object.h"

namespace kyr {
namespace {

std::atomic<KyrAnswerCheck> installedCheck{nullptr};

// Operations whose answer deliberately differs from their status, with the reason. The
// operation is matched by the start of its qualified name.
struct AnswerException {
  std::string_view operation;
  bool answer;
  KyrStatusCode code;
};

constexpr AnswerException kExceptions[] = {
    // The placeholder keeps the table non-empty until an exception is needed.
    {{}, true, KyrStatusCode::Success},
};

// The qualified name without return type and arguments: "kyr::KyrCursor::Open".
std::string_view QualifiedName(std::string_view function) {
  const std::size_t open = function.find('(');
  if (open != std::string_view::npos) function = function.substr(0, open);
  const std::size_t space = function.rfind(' ');
  if (space != std::string_view::npos) function = function.substr(space + 1);
  return function;
}

bool IsException(std::string_view operation, bool answer, KyrStatusCode code) {
  const std::string_view name = QualifiedName(operation);
  for (const AnswerException& exception : kExceptions)
    if (!exception.operation.empty() && name == exception.operation && exception.answer == answer &&
        exception.code == code)
      return true;
  return false;
}

}  // namespace

void SetAnswerCheck(KyrAnswerCheck check) { installedCheck.store(check); }

bool BreaksAnswerRule(const KyrObj& object, const char* operation, bool answer) {
  const KyrStatus& status = object.Status();
  return answer != status.IsSuccess() && !IsException(operation, answer, status.GetCode());
}

bool CheckAnswer(const KyrObj& object, bool answer, const std::source_location& where) {
  const KyrAnswerCheck check = installedCheck.load(std::memory_order_acquire);
  if (check && BreaksAnswerRule(object, where.function_name(), answer))
    check(KyrAnswerBreach{object, where.function_name(), answer});
  return answer;
}

}  // namespace kyr
