#include "kyr/engine/answer.h"

#include <atomic>
#include <string_view>

#include "kyr/engine/object.h"

namespace kyr {
namespace {

std::atomic<KyrAnswerCheck> installedCheck{nullptr};

// Operations whose answer deliberately differs from the rule, with the reason. The operation is
// matched by its qualified name, the answer and the status code.
struct AnswerException {
  std::string_view operation;
  bool answer;
  KyrStatusCode code;
  /// Whether the exception holds only while the object counts as open.
  bool onlyOpen;
};

constexpr AnswerException kExceptions[] = {
    // An open cursor whose first row could not be read answers for its statement, which did run:
    // the cursor is open and the status tells why it stands on no row. Callers that list what
    // they can read (the address books) rely on it.
    {"kyr::KyrCursor::Open", true, KyrStatusCode::Error, true},
    {"kyr::KyrCursor::Open", true, KyrStatusCode::Cancelled, true},
    // An alteration that the data source made is done, even when reading the table back failed:
    // the answer tells that the change stands, the status why the table is closed now.
    {"kyr::KyrTable::Update", true, KyrStatusCode::Error, false},
    // A look-up by name: no workspace of that name is an answer, not a failure, and leaves the
    // environment's status alone.
    {"kyr::KyrEnvironment::OpenWorkspace", false, KyrStatusCode::Success, false},
    // Giving back a storage keeps the status that tells why its user gave up, so that the error
    // of the operation that used it reaches the caller.
    {"kyr::KyrDatabaseImpl::ReleaseStorage", true, KyrStatusCode::Error, false},
    {"kyr::KyrDatabase::ReleaseStorage", true, KyrStatusCode::Error, false},
    // A warning of a JDBC connection becomes an error in its status, and the connection opens
    // all the same. Known gap as well: a connection whose auto-commit could not be switched on
    // opens with that error in its status.
    {"kyr::KyrConnection::Open", true, KyrStatusCode::Error, true},
    // Known gap: a JDBC table whose row-version columns could not be read opens, with the read's
    // error in its status; its keys still tell its rows apart. It should answer with
    // information instead.
    {"kyr::KyrTable::Open", true, KyrStatusCode::Error, true},
    // Known gap: the content of a form or report that was never stored reads as empty, with
    // the error that names it in the status.
    {"kyr::KyrDocument::Get", true, KyrStatusCode::Error, true},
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
      return !exception.onlyOpen || object.CountsAsOpen();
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
