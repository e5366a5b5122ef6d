/*
 * Checks how nodes are owned, searched and built by hand, apart from the grammar. A parent owns
 * its children through unique_ptr: Remove and Replace pass the old child to the caller with its
 * parent cleared, and Append and Replace take a node over. The raw pointers in these tests stay
 * valid because some unique_ptr or the tree still holds the node.
 */
#include <gtest/gtest.h>

#include "kyr/platform/sql/parser.h"
#include "tree_text.h"

namespace kyr {
namespace {

using Node = KyrSqlParseNode;
using NodeType = KyrSqlParseNode::NodeType;
using Rule = KyrSqlParseNode::Rule;

TEST(ParseNode, CopiesAreDeepAndOwnTheirNodes) {
  auto tree = test::MustParse("SELECT a FROM t WHERE b = 'x' AND \"C\" IS NULL");
  ASSERT_NE(tree, nullptr);
  const std::string before = test::TreeText(*tree);
  Node copy(*tree);
  EXPECT_EQ(copy.Parent(), nullptr);
  EXPECT_EQ(test::TreeText(copy), before);  // marks any child whose parent is not its own
  // Takes the WHERE clause out of the copy. If the two trees shared nodes, the original would lose
  // it as well.
  copy.Child(3)->Remove(1);
  EXPECT_EQ(test::TreeText(*tree), before);
  Node sub(*tree->Child(3));
  EXPECT_EQ(sub.Parent(), nullptr);
  EXPECT_EQ(test::TreeText(sub), test::TreeText(*tree->Child(3)));
}

TEST(ParseNode, RemoveAndReplaceHandTheOldChildBack) {
  auto tree = test::MustParse("SELECT a, b, c FROM t");
  ASSERT_NE(tree, nullptr);
  Node& list = *tree->Child(2);
  Node* b = list.Child(1);
  auto removed = list.Remove(b);
  ASSERT_EQ(removed.get(), b);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(list.ChildCount(), 2u);
  // A node that is no longer a child and an index past the end both give null and leave the list
  // as it was.
  EXPECT_EQ(list.Remove(b), nullptr);
  EXPECT_EQ(list.Remove(2), nullptr);
  EXPECT_EQ(list.Child(2), nullptr);

  Node* c = list.Child(1);
  auto old = list.Replace(std::move(removed), c);
  ASSERT_EQ(old.get(), c);
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(list.Child(1), b);
  EXPECT_EQ(b->Parent(), &list);
  EXPECT_EQ(list.Replace(std::make_unique<Node>("x", NodeType::Name), c), nullptr);
  EXPECT_EQ(test::Printed(*tree), "SELECT a, b FROM t");

  // A bare 0 would also convert to a null pointer and make the call ambiguous between the two
  // overloads.
  auto first = list.Remove(std::size_t{0});
  list.Append(std::move(first));
  EXPECT_EQ(test::Printed(*tree), "SELECT b, a FROM t");
}

TEST(ParseNode, FindRuleFindsTheFirstInTheSubtree) {
  auto tree = test::MustParse("SELECT a FROM t WHERE b = ? AND c = :p");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->FindRule(Rule::Select), tree.get());
  const Node* parameter = tree->FindRule(Rule::Parameter);
  ASSERT_NE(parameter, nullptr);
  EXPECT_TRUE(parameter->Child(0)->IsPunctuation("?"));
  // This is the right side of the AND, the comparison with :p. Searching from here must not return
  // the "?" that comes earlier in the whole tree.
  const Node& second = *tree->Child(3)->Child(1)->Child(1)->Child(2);
  EXPECT_TRUE(second.FindRule(Rule::Parameter)->Child(0)->IsPunctuation(":"));
  EXPECT_EQ(tree->FindRule(Rule::Reserved), nullptr);
  EXPECT_EQ(tree->FindRule(Rule::Insert), nullptr);
}

TEST(ParseNode, KindsAndIdsOfHandMadeNodes) {
  Node keyword("AND", NodeType::Keyword, KyrSqlParser::StrToTokenID("AND"));
  EXPECT_TRUE(keyword.IsToken());
  // The text alone doesn't make a rule: the keyword AND and the rule And differ in their ids.
  EXPECT_FALSE(keyword.IsRule(Rule::And));
  Node rule("", NodeType::CommaList, KyrSqlParser::RuleID(Rule::Arguments));
  EXPECT_TRUE(rule.IsRule());
  EXPECT_TRUE(rule.IsRule(Rule::Arguments));
  EXPECT_FALSE(rule.IsRule(Rule::Function));
  Node quoted("a b", NodeType::Name, 0, true);
  EXPECT_TRUE(quoted.IsQuoted());
  EXPECT_EQ(test::Printed(quoted), "\"a b\"");
}

}  // namespace
}  // namespace kyr
