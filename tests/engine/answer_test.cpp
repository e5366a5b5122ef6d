/*
 * Checks that the bool an operation answers agrees with the status of its object, and that a
 * disagreement becomes a test failure. Probe answers a preset bool over a status set from outside,
 * and FailuresOfOpen runs that call under a gtest reporter that catches failures in place of
 * recording them. The tests set answer and status first, then open, then compare the number and
 * text of the caught messages.
 */
#include "kyr/engine/answer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyr/engine/object.h"

namespace kyr {
namespace {

// An object whose Open answers what it is told, over whatever status it is given.
class Probe : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  // The expected report names this function and this source file, so the call to Answer has to
  // stay in a method called Open in this file.
  bool Open() override { return Answer(answer); }
  bool answer = true;
};

KYR_DEFINE_TYPE(Probe)

// The failures that the check of answers adds while the probe opens.
std::vector<std::string> FailuresOfOpen(Probe& probe) {
  // Declared outside the inner block because the reporter writes into it until its destructor has
  // put the previous reporter back.
  testing::TestPartResultArray results;
  {
    // Only failures raised on this thread are caught; one from another thread would count against
    // the running test.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    probe.Open();
  }
  std::vector<std::string> failures;
  // The texts are copied because the result array ends with this function.
  for (int i = 0; i < results.size(); ++i)
    failures.emplace_back(results.GetTestPartResult(i).message());
  return failures;
}

TEST(AnswerCheck, FailsTheTestWhenAnswerAndStatusDisagree) {
  using enum KyrStatusCode;
  struct Case {
    bool answer;
    KyrStatusCode code;
    bool breach;
  };
  // Five status codes, each with both answers. False disagrees with the two success codes, true
  // disagrees with Error and Cancelled, and NoData goes with either answer. The first element
  // spells out Case so that the list's type can be deduced.
  for (const Case& c : {Case{false, Success, true},
                        {false, SuccessWithInfo, true},
                        {true, Error, true},
                        {true, NoData, false},
                        {true, Cancelled, true},
                        {false, Error, false},
                        {false, NoData, false},
                        {false, Cancelled, false},
                        {true, Success, false},
                        {true, SuccessWithInfo, false}}) {
    Probe probe;
    probe.answer = c.answer;
    probe.Status().Set(c.code);
    const std::vector<std::string> failures = FailuresOfOpen(probe);
    // Serves twice: as the hint of a failed assertion and as the wording expected in the report,
    // such as "true with status" and the code as a number.
    const std::string what = std::string(c.answer ? "true" : "false") + " with status " +
                             std::to_string(static_cast<int>(c.code));
    // Has to be an assertion that returns, since the lines below read failures[0].
    ASSERT_EQ(failures.size(), c.breach ? 1u : 0u) << what;
    if (!c.breach) continue;
    // The report says which operation on which object answered what over which status.
    EXPECT_NE(failures[0].find("Open (" __FILE__), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("::Probe"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("answered " + what), std::string::npos) << failures[0];
  }
}

TEST(AnswerCheck, ReportsTheStatusTexts) {
  Probe probe;
  // The probe keeps its default answer of true, which an Error contradicts, so exactly one failure
  // is due.
  probe.Status().Set(KyrStatusCode::Error, "42S02", "Table 'orders' is missing", 0, "");
  const std::vector<std::string> failures = FailuresOfOpen(probe);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("42S02 \"Table 'orders' is missing\""), std::string::npos)
      << failures[0];
}

}  // namespace
}  // namespace kyr
