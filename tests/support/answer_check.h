#pragma once

#include <string>

namespace kyr {
struct KyrAnswerBreach;
}

namespace kyr::test {

/// Installs the check of answers for the whole test program: every public operation that
/// answers true while its object's status is not success, or false while it is, fails the
/// running test with what it answered and what the status holds. The common main calls it.
void CheckEveryAnswer();

/// What a breach reports: the object's class and name, the operation, the answer and the status.
std::string DescribeBreach(const KyrAnswerBreach& breach);

}  // namespace kyr::test
