/*
 * Turns a disagreement between an operation's answer and its object's status into a failure of the
 * running test. CheckEveryAnswer registers FailTest with the engine; for a breach it is handed,
 * FailTest records DescribeBreach's text as a non-fatal failure, so the test body carries on.
 */
#include "support/answer_check.h"

#include <gtest/gtest.h>

#include <string>

#include "kyr/engine/answer.h"
#include "kyr/engine/index.h"
#include "kyr/engine/object.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/table.h"
#include "kyr/engine/workspace.h"

namespace kyr::test {
namespace {

// Tries one class after another, since the name is not read through KyrObj itself. An object of
// none of these four classes gives an empty string, and DescribeBreach then leaves out the quoted
// name.
std::string ObjectName(const KyrObj& object) {
  if (const auto* table = dynamic_cast<const KyrTable*>(&object)) return table->GetName();
  if (const auto* index = dynamic_cast<const KyrIndex*>(&object)) return index->GetName();
  if (const auto* relation = dynamic_cast<const KyrRelation*>(&object)) return relation->GetName();
  if (const auto* workspace = dynamic_cast<const KyrWorkspace*>(&object))
    return workspace->GetName();
  return {};
}

void FailTest(const KyrAnswerBreach& breach) { ADD_FAILURE() << DescribeBreach(breach); }

}  // namespace

std::string DescribeBreach(const KyrAnswerBreach& breach) {
  const KyrStatus& status = breach.object.Status();
  std::string text = "answer and status disagree: " + std::string(breach.site.function) + " (" +
                     breach.site.file + ":" + std::to_string(breach.site.line) + ") on " +
                     ClassName(breach.object);
  if (const std::string name = ObjectName(breach.object); !name.empty()) text += " '" + name + "'";
  text += " answered " + std::string(breach.answer ? "true" : "false") + " with status " +
          std::to_string(static_cast<int>(status.GetCode()));
  if (!status.GetSQLState().empty()) text += " " + status.GetSQLState();
  if (!status.GetMessage().empty()) text += " \"" + status.GetMessage() + "\"";
  return text;
}

void CheckEveryAnswer() { SetAnswerCheck(&FailTest); }

}  // namespace kyr::test
