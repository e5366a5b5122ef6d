/*
 * Checks the filter texts of the address book against one record: which of them match it, and
 * which are refused when the filter is constructed. A condition holds if some value of the
 * property meets it.
 */
#include <gtest/gtest.h>

#include <string>

#include "drivers/addressbook/address_book_fixture.h"
#include "kyr/platform/addressbook/filter.h"
#include "kyr/platform/component/exception.h"

namespace kyr::test {
namespace {

TEST(AddressBookFilter, TestsSomeValueOfAProperty) {
  const Record record = {Property("name", {Value("Smith"), Value("a*b(c)")}),
                         Property("empty", {Value("")}), Property("n(=)", {Value("x")})};
  struct Case {
    const char* filter;
    bool matches;
  };
  // Comparisons ignore case: "smith" lies beyond "a" and "a*b(c)" does too, so name<=a fails while
  // name<=b holds through the second value. The escape \2a stands for a literal asterisk. An empty
  // value counts as absent for =*, and a bare list in parentheses joins its parts like &.
  const Case cases[] = {
      {"", true},
      {"(name=smith)", true},
      {"(name=SM*H)", true},
      {"(name=*i*)", true},
      {"(name=S*x)", false},
      {"(name=a\\2ab\\28c\\29)", true},
      {"(name=a\\2ab\\28c\\29x)", false},
      {"(name=*)", true},
      {"(empty=*)", false},
      {"(other=*)", false},
      {"(name<=b)", true},
      {"(name<=a)", false},
      {"(name>=t)", false},
      {"(name>=s)", true},
      {"(name<=*)", true},
      {"(name>=*)", false},
      {"(empty<=*)", false},
      {"(!(name=x))", true},
      {"(&(name=smith)(name=a*))", true},
      {"(&(name=smith)(other=*))", false},
      {"(|(other=*)(name=smith))", true},
      {"((name=smith)(empty=*))", false},
      {"(n\\28\\3d\\29=x)", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AddressBookFilter(U(c.filter)).Matches(record), c.matches) << c.filter;
}

TEST(AddressBookFilter, RefusesMalformedTexts) {
  for (const char* text : {"name=x", "(name=x", "(name=x))", "(=x)", "(name<x)", "(name=\\2)",
                           "(name=\\zz)", "(&(name=x)", "(!)", "(name=(x))"})
    EXPECT_THROW(AddressBookFilter{U(text)}, IllegalArgumentException) << text;
}

}  // namespace
}  // namespace kyr::test
