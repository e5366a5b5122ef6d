#pragma once

#include <cstdint>
#include <string>

namespace kyr {

class KyrObj;

/// The rule that every public operation of the object model keeps: an answer of true (or an
/// object) leaves no error on the object's own status (success, success with information or no
/// data, never error or cancelled); an answer of false (or no object) leaves no success there
/// (no data, error or cancelled), so that the status the caller reads next tells why. The object
/// whose status it is names what failed.
///
/// Operations pass their answer through `CheckAnswer`. Without a check installed that costs one
/// load of a null pointer; with one, every breach is handed to it.

/// Where an operation answered: its function's name, and the source file and line.
struct KyrAnswerSite {
  const char* function;
  const char* file;
  std::uint32_t line;
};

struct KyrAnswerBreach {
  const KyrObj& object;
  KyrAnswerSite site;
  bool answer;
};

using KyrAnswerCheck = void (*)(const KyrAnswerBreach& breach);

/// Installs the check that is told of every breach; null, the default, checks nothing.
/// Safe to call while other threads run operations.
void SetAnswerCheck(KyrAnswerCheck check);

/// The class of the object, with its namespace ("kyr::KyrTable").
std::string ClassName(const KyrObj& object);

/// Whether the answer and the object's status break the rule, the listed exceptions apart.
bool BreaksAnswerRule(const KyrObj& object, const KyrAnswerSite& site, bool answer);

/// Hands a breach of the rule to the installed check and gives back the answer.
bool CheckAnswer(const KyrObj& object, bool answer, const KyrAnswerSite& site);

}  // namespace kyr
