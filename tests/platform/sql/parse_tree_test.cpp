#include <gtest/gtest.h>

#include "kyr/platform/sql/parser.h"
#include "tree_text.h"

namespace kyr {
namespace {

TEST(ParseTree, Smoke) {
  auto tree = test::MustParse("SELECT a, t.b FROM t WHERE a = 1");
  ASSERT_NE(tree, nullptr);
  std::cout << test::TreeText(*tree) << "\n" << test::Printed(*tree) << "\n";
}

}  // namespace
}  // namespace kyr
