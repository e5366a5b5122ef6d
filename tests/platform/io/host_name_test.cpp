/*
 * Compares the library's host name with the output of uname -n, whose closing line feeds are
 * stripped first.
 */
#include "kyr/platform/io/host_name.h"

#include <gtest/gtest.h>

#include "support/run.h"

namespace kyr {
namespace {

TEST(HostName, IsTheNameTheSystemGives) {
  std::string expected = test::OutputOf({"uname", "-n"});
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(pek_getLocalHostname(), expected);
}

}  // namespace
}  // namespace kyr
