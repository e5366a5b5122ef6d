#include <gtest/gtest.h>

#include "support/answer_check.h"

// The main of every test program: each runs with the check of answers on.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kyr::test::CheckEveryAnswer();
  return RUN_ALL_TESTS();
}
