/*
 * Feeds the parser statements it must refuse and checks where it stops and which token it names
 * there. RefusalOf parses a statement and cuts the message into position and token, so the tests
 * compare short strings instead of whole messages. The later tests measure two separate limits,
 * 200 levels of nesting in the text and 1000 levels of height in the tree, and HeightOf counts the
 * levels of an accepted tree. Inputs of 100000 repeats check that the limits hold far beyond their
 * edge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kyr/platform/sql/parser.h"
#include "tree_text.h"

namespace kyr {
namespace {

struct Refusal {
  std::string position;  // as the message gives it, counted in bytes from 1
  std::string found;
};

// The position and the token of the documented message, or the message itself when it has
// another form.
Refusal RefusalOf(std::string_view statement) {
  String error;
  auto tree = KyrSqlParser().ParseTree(error, statement);
  // "parsed" stands where the position would be, so a statement that is accepted fails a
  // comparison with a number and the tests can also ask for success.
  if (tree) return {"parsed", ""};
  const std::string head = "Syntax error at position ";
  if (error.rfind(head, 0) != 0) return {"message", error};
  std::size_t colon = error.find(": found ", head.size());
  // The search runs from the end because the token is quoted from the statement and could itself
  // contain this text.
  std::size_t expected = error.rfind(", expected ");
  if (colon == std::string::npos || expected == std::string::npos || error.back() != '.') {
    return {"message", error};
  }
  // The 8 is the length of ": found ". For "SELECT a, FROM t" this gives "11" and "\"FROM\"", the
  // token still inside the quotes of the message.
  return {error.substr(head.size(), colon - head.size()),
          error.substr(colon + 8, expected - colon - 8)};
}

// A leaf has height 1 and every other node one more than its highest child. It recurses once per
// level, which the height limit of the parser keeps to 1000.
int HeightOf(const KyrSqlParseNode& node) {
  int highest = 0;
  for (std::size_t i = 0; i < node.ChildCount(); ++i) {
    highest = std::max(highest, HeightOf(*node.Child(i)));
  }
  return highest + 1;
}

TEST(Malformed, GivesThePositionAndTheTokenFound) {
  struct Case {
    std::string statement;
    Refusal refusal;
  };
  // The end of the statement is reported one past the last byte, so "SELECT" gives 7. Statements
  // with a NUL pass their length, since a string built from the bare literal would stop at the
  // NUL. A token left open is reported from its opening quote or bracket, but a NUL inside a
  // literal is reported at its own place: 29, not the 27 where the literal starts.
  const Case cases[] = {
      {"", {"1", "the end of the statement"}},
      {"  -- nothing but a comment", {"27", "the end of the statement"}},
      {"SELECT", {"7", "the end of the statement"}},
      {"SELECT a FROM", {"14", "the end of the statement"}},
      {"SELECT a, FROM t", {"11", "\"FROM\""}},
      {"SELECT a FROM t WHERE a = 'abc", {"27", "\"'abc\""}},
      {"SELECT \"a FROM t", {"8", "\"\"a FROM t\""}},
      {"SELECT `a FROM t", {"8", "\"`a FROM t\""}},
      {"SELECT * FROM t WHERE (a = 1", {"29", "the end of the statement"}},
      {"SELECT * FROM t WHERE f(a", {"26", "the end of the statement"}},
      {"SELECT * FROM t /* open", {"17", "\"/* open\""}},
      {"SELECT * FROM t WHERE a = [x", {"27", "\"[x\""}},
      {"SELECT * FROM t WHERE a = []", {"27", "\"[]\""}},
      {"SELECT * FROM t WHERE a = [x;y]", {"27", "\"[x;y]\""}},
      {"SELECT * FROM t x y", {"19", "\"y\""}},
      {"SELECT * FROM t;", {"16", "\";\""}},
      {std::string("SELECT * FROM t\0 WHERE a = 1", 28), {"16", "a NUL byte"}},
      {std::string("SELECT * FROM t WHERE a = 'x\0y'", 31), {"29", "a NUL byte"}},
      {std::string("SELECT * FROM t -- \0", 20), {"20", "a NUL byte"}},
      {"SELECT a FROM t ORDER BY a UNION SELECT b FROM u", {"28", "\"UNION\""}},
      {"SELECT 1abc FROM t", {"8", "\"1abc\""}},
      {"SELECT 1e+ FROM t", {"8", "\"1e+\""}},
      {"SELECT * FROM t WHERE a = :", {"28", "the end of the statement"}},
      {"SELECT * FROM t WHERE a = : x", {"29", "\"x\""}},
      {"SELECT * FROM t WHERE a NOT = 1", {"29", "\"=\""}},
      {"SELECT * FROM t WHERE a = b = c", {"29", "\"=\""}},
      {"SELECT * FROM t WHERE a @ 1", {"25", "\"@\""}},
      {"SELECT * FROM t WHERE a | b", {"25", "\"|\""}},
      {"SELECT COUNT(DISTINCT *) FROM t", {"23", "\"*\""}},
      {"SELECT SUM(*) FROM t", {"12", "\"*\""}},
      {"SELECT * FROM (t)", {"17", "\")\""}},
      {"SELECT * FROM {oj t}", {"20", "\"}\""}},
      {"SELECT * FROM (SELECT a FROM t)", {"32", "the end of the statement"}},
      {"SELECT * FROM t WHERE x = {d 1}", {"30", "\"1\""}},
      {"SELECT * FROM t WHERE x = {x '1'}", {"28", "\"x\""}},
      {"SELECT \"\" FROM t", {"8", "\"\"\"\""}},
      {"SELECT * FROM t WHERE a LIKE", {"29", "the end of the statement"}},
      {"SELECT * FROM t WHERE a LIKE 'x' ESCAPE b", {"41", "\"b\""}},
      {"UPDATE t SET a 1", {"16", "\"1\""}},
      {"UPDATE t SET a = 1 WHERE CURRENT c", {"34", "\"c\""}},
      {"INSERT INTO t (a) (1)", {"19", "\"(\""}},
      {"DELETE t", {"8", "\"t\""}},
      {"{call}", {"6", "\"}\""}},
      {"{d '2000-01-01'}", {"2", "\"d\""}},
      {"CALL p", {"1", "\"CALL\""}},
      {"SELECT a FROM t GROUP a", {"23", "\"a\""}},
      {"SELECT a.b.c.d.e FROM t", {"15", "\".\""}},
      {"SELECT * FROM a.b.c.d", {"20", "\".\""}},
      {"SELECT \"a\"\n\t\"b\" \"c\" FROM t", {"17", "\"\"c\"\""}},
  };
  for (const Case& c : cases) {
    Refusal refusal = RefusalOf(c.statement);
    EXPECT_EQ(refusal.position, c.refusal.position) << c.statement << ": " << refusal.found;
    EXPECT_EQ(refusal.found, c.refusal.found) << c.statement;
  }
}

TEST(Malformed, ANulTellsWhatTheParserWantedThere) {
  String error;
  // After SELECT alone the statement can't end yet, so the message must not list the end among
  // what was expected. In the second statement the NUL follows a complete SELECT, and there the
  // end is what was wanted.
  EXPECT_FALSE(KyrSqlParser().ParseTree(error, std::string("SELECT\0", 7)));
  EXPECT_NE(error.find("found a NUL byte"), String::npos) << error;
  EXPECT_EQ(error.find("expected the end of the statement"), String::npos) << error;

  EXPECT_FALSE(KyrSqlParser().ParseTree(error, std::string("SELECT * FROM t\0", 16)));
  EXPECT_NE(error.find("found a NUL byte, expected the end of the statement"), String::npos)
      << error;
}

TEST(Malformed, NestingStopsAtTwoHundredLevels) {
  const std::string prefix = "SELECT * FROM t WHERE ";
  struct Case {
    std::string open;
    std::string close;
    std::string found;
  };
  // The first element names Case so that the type of the list can be deduced from it. The blank in
  // "- " matters, because two minus signs in a row would start a comment.
  for (const Case& c : {Case{"(", ")", "\"(\""},
                        {"NOT ", "", "\"NOT\""},
                        {"- ", "", "\"-\""},
                        {"f(", ")", "\"(\""}}) {
    std::string deepest;
    for (int i = 0; i < 200; ++i) deepest += c.open;
    std::string tail = "a";
    for (int i = 0; i < 200; ++i) tail += c.close;
    EXPECT_EQ(RefusalOf(prefix + deepest + tail).position, "parsed") << c.open;

    // Nothing is closed here, yet the refusal must fall on level 201 and not on the end of the
    // text, which shows that parsing stops at the limit.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += c.open;
    const Refusal refusal = RefusalOf(prefix + deep + "a");
    // The refusal falls on the token that opens level 201.
    const std::size_t opener = c.open.find_first_of("(-N");
    // For "(" the prefix has 22 bytes, so the position is 22 + 200 + 0 + 1 = 223. For "f(" the
    // parenthesis opens the level, not the name, which gives 22 + 400 + 1 + 1 = 424.
    EXPECT_EQ(refusal.position, std::to_string(prefix.size() + 200 * c.open.size() + opener + 1))
        << c.open;
    EXPECT_EQ(refusal.found, c.found) << c.open;
  }
}

TEST(Malformed, TreesStopAtAThousandLevels) {
  // SELECT, its table expression and WHERE stand above the chain, the column and its name
  // below it: 995 ORs make a tree 1000 high.
  auto chain = [](const char* op, int links) {
    std::string text = "SELECT * FROM t WHERE a";
    for (int i = 0; i < links; ++i) text += std::string(" ") + op + " a";
    return text;
  };
  for (const char* op : {"OR", "AND", "+", "*", "||"}) {
    auto highest = test::MustParse(chain(op, 995));
    ASSERT_NE(highest, nullptr) << op;
    EXPECT_EQ(HeightOf(*highest), 1000) << op;
    const std::string tooHigh = chain(op, 996);
    const Refusal refusal = RefusalOf(tooHigh);
    EXPECT_EQ(refusal.found, std::string("\"") + op + "\"") << op;
    // The text ends in the operator, a blank and "a", so the last operator starts 2 + strlen(op)
    // bytes before the end. With 996 ORs the text has 5003 bytes and the position is 5000: the
    // operator that would add level 1001 is the one refused.
    EXPECT_EQ(refusal.position, std::to_string(tooHigh.size() - 2 - std::strlen(op) + 1)) << op;
    EXPECT_EQ(RefusalOf(chain(op, 100000)).found, std::string("\"") + op + "\"") << op;
  }

  // Joins and unions nest to the left in the same way, so a long row of them meets the height
  // limit too, although the text opens no parenthesis.
  std::string joins = "SELECT * FROM a";
  for (int i = 0; i < 100000; ++i) joins += " CROSS JOIN a";
  EXPECT_EQ(RefusalOf(joins).found, "\"CROSS\"");
  std::string unions = "SELECT a FROM t";
  for (int i = 0; i < 100000; ++i) unions += " UNION SELECT a FROM t";
  EXPECT_EQ(RefusalOf(unions).found, "\"UNION\"");
}

TEST(Malformed, LongFlatListsAreNoDeeperThanShortOnes) {
  // List elements are siblings under one node, so 100001 of them add width and no height, and the
  // limit must not refuse them.
  std::string list = "SELECT * FROM t WHERE a IN (1";
  for (int i = 0; i < 100000; ++i) list += ", 1";
  auto tree = test::MustParse(list + ")");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(HeightOf(*tree), HeightOf(*test::MustParse("SELECT * FROM t WHERE a IN (1, 1)")));
}

}  // namespace
}  // namespace kyr
