/*
 * Checks how option text of the form "name=value;name=value" is taken apart, read back as text,
 * bool or number, and put together again. A parser filled from text accepts new values for the
 * names it has and notes other names as rejected, until Clear opens it again. Composed texts put a
 * semicolon before each option and keep the order in which the names first came.
 */
#include "kyr/engine/command_parser.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

// With nothing excluded, the composed text shows the options, their order and their quoting in a
// single comparison.
String Composed(const CommandParser& parser, const String& excluded = {}) {
  String out;
  parser.Compose(out, excluded);
  return out;
}

TEST(CommandParser, ReadsOptionsWithoutRegardToCase) {
  const CommandParser parser("TYP=ODBC;dsn=x");
  EXPECT_EQ(parser.OptionCount(), 2u);
  EXPECT_EQ(parser.OptionString("DSN"), "x");
  EXPECT_TRUE(parser.Exists("typ"));
  // A missing option and an option name past the end both read as empty text, so Exists is the way
  // to tell a missing option from an empty one.
  EXPECT_EQ(parser.OptionString("missing"), "");
  EXPECT_EQ(parser.OptionName(7), "");
}

TEST(CommandParser, KeepsEmptyTokensAndValuelessOptions) {
  // The empty piece before the first semicolon counts as an option with an empty name, which
  // composes to a lone semicolon in front of ";A=1".
  const CommandParser leading(";A=1");
  EXPECT_EQ(leading.OptionCount(), 2u);
  EXPECT_EQ(leading.OptionName(0), "");
  EXPECT_EQ(Composed(leading), ";;A=1");

  // An option without a value reads as "-1", and so as true and as -1. "B=" is treated the same
  // way: it composes without its equals sign.
  const CommandParser bare("A;B=");
  EXPECT_EQ(bare.OptionString("A"), "-1");
  EXPECT_TRUE(bare.OptionBool("A"));
  EXPECT_EQ(bare.OptionInt("A"), -1);
  EXPECT_EQ(Composed(bare), ";A;B");
}

TEST(CommandParser, QuotesKeepDelimitersInAValue) {
  // Quotes protect ';' and '=' inside a value, and composing puts them back. Without quotes a
  // second '=' ends the value, so K is "v". The second A overwrites the first in its place, index
  // 2.
  const CommandParser parser(R"(X="a;b=c";K=v=w;A=1;A=2)");
  EXPECT_EQ(parser.OptionString("X"), "a;b=c");
  EXPECT_EQ(parser.OptionString("K"), "v");
  EXPECT_EQ(parser.OptionString("A"), "2");
  EXPECT_EQ(parser.OptionName(2), "A");
  EXPECT_EQ(Composed(parser), R"(;X="a;b=c";K=v;A=2)");
  // A lone quote mark opens a value that never closes; the result is empty text.
  EXPECT_EQ(CommandParser(R"(Q=")").OptionString("Q"), "");
}

TEST(CommandParser, AddsNewNamesOnlyWhileOpenForAdditions) {
  CommandParser parser("A=1");
  // Built from text, the parser is closed to new names: B is dropped and noted, followed by a
  // space.
  parser.SetOption("B", "2");
  EXPECT_FALSE(parser.Exists("B"));
  EXPECT_EQ(parser.RejectedNames(), "B ");
  // Parse may change A, in any case, but not add C. The rejected names start afresh with each
  // Parse, so B is gone from them.
  parser.Parse("a=3;C=4");
  EXPECT_EQ(parser.OptionString("A"), "3");
  EXPECT_EQ(parser.RejectedNames(), "C ");
  parser.Clear();
  parser.SetOption("B", "2");
  EXPECT_EQ(Composed(parser), ";B=2");
}

TEST(CommandParser, ReadsBooleansAndNumbers) {
  // False are "false" in any case, "0" and a missing option; other values are true, even "no".
  // "E=" counts as an option without a value. Text that is no number reads as 0.
  const CommandParser parser("F1=false;F2=FALSE;F3=0;T1=no;T2=1;N=-42;U=4294967295;E=");
  for (const char* name : {"F1", "F2", "F3", "missing"})
    EXPECT_FALSE(parser.OptionBool(name)) << name;
  for (const char* name : {"T1", "T2", "E"}) EXPECT_TRUE(parser.OptionBool(name)) << name;
  EXPECT_EQ(parser.OptionInt("N"), -42);
  EXPECT_EQ(parser.OptionUInt("U"), 4294967295u);
  EXPECT_EQ(parser.OptionInt("T1"), 0);
}

TEST(CommandParser, ComposesWithoutExcludedNamesAndCopiesWhole) {
  const CommandParser parser("TYP=DBF;OWNER=me;OWNERX=1;DSN=/data");
  // The excluded names are compared whole and without regard to case: "owner" removes OWNER but
  // leaves OWNERX.
  EXPECT_EQ(Composed(parser, "TYP;owner"), ";OWNERX=1;DSN=/data");
  const CommandParser copy(parser);
  EXPECT_EQ(Composed(copy), Composed(parser));
  EXPECT_TRUE(copy == parser);

  CommandParser appended("A=1");
  // Assignment adds to the options already there, so A stays in front. It also brings in new
  // names, which SetOption refuses on a parser built from text.
  appended = parser;
  EXPECT_EQ(Composed(appended), ";A=1;TYP=DBF;OWNER=me;OWNERX=1;DSN=/data");
}

}  // namespace
}  // namespace kyr
