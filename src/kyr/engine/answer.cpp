#include "kyr/engine/answer.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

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
  /// The class of the object, with its namespace, when the exception is one class's; else empty.
  std::string_view objectClass = {};
  /// The SQLSTATE of the status, when the exception is that state's alone; else empty.
  std::string_view sqlState = {};
  /// Whether the exception holds only for an object that was never stored.
  bool onlyNew = false;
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
    // A JDBC connection turns every warning of the Java connection into an error in its
    // status, and opens all the same once it has a connection and its metadata: what its
    // questions about naming and its list of data types meet after that stays in the status and
    // does not stop the open.
    {.function = "Open",
     .source = "engine/connection.cpp",
     .answer = true,
     .code = KyrStatusCode::Error,
     .onlyOpen = true,
     .objectClass = "kyr::KyrJDBCConnection"},
    // The content of a form or report that was never stored reads as empty, and the status
    // names the object that has no stream yet.
    {.function = "Get",
     .source = "document/document.cpp",
     .answer = true,
     .code = KyrStatusCode::Error,
     .onlyOpen = true,
     .sqlState = "S0002",
     .onlyNew = true},
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool Holds(const AnswerException& exception, const KyrObj& object) {
  if (exception.onlyOpen && !object.CountsAsOpen()) return false;
  if (exception.onlyNew && !object.IsNew()) return false;
  if (!exception.sqlState.empty() && object.Status().GetSQLState() != exception.sqlState)
    return false;
  return exception.objectClass.empty() || ClassName(object) == exception.objectClass;
}

bool IsException(const KyrObj& object, const KyrAnswerSite& site, bool answer, KyrStatusCode code) {
  for (const AnswerException& exception : kExceptions)
    if (site.function == exception.function && EndsWith(site.file, exception.source) &&
        exception.answer == answer && exception.code == code && Holds(exception, object))
      return true;
  return false;
}

// No data goes with either answer: an empty result opened, a move past the last row.
bool Disagree(bool answer, KyrStatusCode code) {
  if (answer) return code == KyrStatusCode::Error || code == KyrStatusCode::Cancelled;
  return code == KyrStatusCode::Success || code == KyrStatusCode::SuccessWithInfo;
}

}  // namespace

std::string ClassName(const KyrObj& object) {
  const char* mangled = typeid(object).name();
  int failed = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &failed), &std::free);
  return failed == 0 && name ? name.get() : mangled;
}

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
