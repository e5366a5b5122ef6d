#include "kyr/engine/answer.h"

#include <atomic>
#include <string_view>

#include "kyr/engine/object.h"

namespace kyr {
namespace {

std::atomic<KyrAnswerCheck> installedCheck{nullptr};

// Operations whose answer deliberately differs from the rule, with the reason. The operation is
// matched by its function's name and the source that defines it, the answer and the status code.
struct AnswerException {
  std::string_view function;
  std::string_view source;
  bool answer;
  KyrStatusCode code;
  /// Whether the exception holds only while the object counts as open.
  bool onlyOpen;
};

constexpr AnswerException kExceptions[] = {
    // An open cursor whose first row could not be read answers for its statement, which did run:
    // the cursor is open and the status tells why it stands on no row. Callers that list what
    // they can read (the address books) rely on it.
    {"Open", "cursor/cursor_open.cpp", true, KyrStatusCode::Error, true},
    {"Open", "cursor/cursor_open.cpp", true, KyrStatusCode::Cancelled, true},
    // An alteration that the data source made is done, even when reading the table back failed:
    // the answer tells that the change stands, the status why the table is closed now.
    {"Update", "engine/table_update.cpp", true, KyrStatusCode::Error, false},
    // A look-up by name: no workspace of that name is an answer, not a failure, and leaves the
    // environment's status alone.
    {"OpenWorkspace", "engine/environment.cpp", false, KyrStatusCode::Success, false},
    // A look-up of an index that the source does not have: none of that name is an answer,
    // and the table's status stays as it was.
    {"OpenIndex", "engine/table_indexes.cpp", false, KyrStatusCode::Success, false},
    // Giving back a storage keeps the status that tells why its user gave up, so that the error
    // of the operation that used it reaches the caller.
    {"ReleaseStorage", "document/database_impl.cpp", true, KyrStatusCode::Error, false},
    {"ReleaseStorage", "document/database.cpp", true, KyrStatusCode::Error, false},
    // A warning of a JDBC connection becomes an error in its status, and the connection opens
    // all the same. Known gap as well: a connection whose auto-commit could not be switched on
    // opens with that error in its status.
    {"Open", "engine/connection.cpp", true, KyrStatusCode::Error, true},
    // Known gap: a JDBC table whose row-version columns could not be read opens, with the read's
    // error in its status; its keys still tell its rows apart. It should answer with
    // information instead.
    {"Open", "engine/table.cpp", true, KyrStatusCode::Error, true},
    // Known gap: the content of a form or report that was never stored reads as empty, with
    // the error that names it in the status.
    {"Get", "document/document.cpp", true, KyrStatusCode::Error, true},
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsException(const KyrObj& object, const KyrAnswerSite& site, bool answer, KyrStatusCode code) {
  for (const AnswerException& exception : kExceptions)
    if (site.function == exception.function && EndsWith(site.file, exception.source) &&
        exception.answer == answer && exception.code == code)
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

bool BreaksAnswerRule(const KyrObj& object, const KyrAnswerSite& site, bool answer) {
  const KyrStatusCode code = object.Status().GetCode();
  return Disagree(answer, code) && !IsException(object, site, answer, code);
}

bool CheckAnswer(const KyrObj& object, bool answer, const KyrAnswerSite& site) {
  const KyrAnswerCheck check = installedCheck.load(std::memory_order_acquire);
  if (check && BreaksAnswerRule(object, site, answer)) check(KyrAnswerBreach{object, site, answer});
  return answer;
}

}  // namespace kyr
