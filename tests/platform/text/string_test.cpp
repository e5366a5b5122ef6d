#include "kyr/platform/text/string.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

TEST(String, SearchAndReplaceChangesTheFirstOccurrenceOnly) {
  String text = "a-b-c";
  EXPECT_TRUE(SearchAndReplace(text, "-", "--"));
  EXPECT_FALSE(SearchAndReplace(text, "+", ""));
  EXPECT_EQ(text, "a--b-c");
}

}  // namespace
}  // namespace kyr
