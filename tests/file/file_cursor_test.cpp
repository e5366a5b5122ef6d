#include <gtest/gtest.h>

#include "file/text_fixture.h"

namespace kyr::test {
namespace {

using FileCursor = TextTest;

TEST_F(FileCursor, Smoke) {
  Write("t.txt", "id;name;price\n1;apple;2\n2;pear;3\n3;;5\n");
  Connection(";HDR=1");
  EXPECT_EQ(Query("SELECT * FROM t"),
            (Rows{{"1", "apple", "2"}, {"2", "pear", "3"}, {"3", "NULL", "5"}}));
}

}  // namespace
}  // namespace kyr::test
