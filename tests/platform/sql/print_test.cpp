/*
 * Checks the text that trees print to, first as parsed and then after edits of the kind an engine
 * makes before it sends a statement on. The helpers build tokens and rule nodes by hand, and
 * ForEachRule finds the nodes to edit. An edit detaches a subtree, puts a new node in its place
 * and often hangs the old one below the new. Since the printer works from the tree alone, blanks,
 * commas, quotes and parentheses must come out right for nodes that no parser produced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kyr/platform/sql/descriptor.h"
#include "kyr/platform/sql/parser.h"
#include "tree_text.h"

namespace kyr {
namespace {

using Node = KyrSqlParseNode;
using NodeType = KyrSqlParseNode::NodeType;
using Rule = KyrSqlParseNode::Rule;

// Gives the printer a chosen identifier quote. A single blank stands for a database without
// quoting.
class Descriptor : public KyrSqlDescriptor {
 public:
  explicit Descriptor(String quote) : quote_(std::move(quote)) {}
  String IdentifierQuote() const override { return quote_; }

 private:
  String quote_;
};

// An id of 0 means no keyword, which suits punctuation. Keywords need their id from StrToTokenID
// or the same number as a literal.
std::unique_ptr<Node> Token(const char* text, NodeType type, std::uint16_t id = 0) {
  return std::make_unique<Node>(text, type, id);
}

// A rule node has no text of its own, only an id and children. With CommaList the printer puts the
// commas between the children, so they are never appended as tokens.
std::unique_ptr<Node> RuleNode(Rule rule, NodeType type = NodeType::Sequence) {
  return std::make_unique<Node>("", type, KyrSqlParser::RuleID(rule));
}

// The AND node that the engine puts over two conditions.
std::unique_ptr<Node> MakeAnd(std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
  auto node = RuleNode(Rule::And);
  node->Append(std::move(left));
  node->Append(Token("AND", NodeType::Keyword, 265));
  node->Append(std::move(right));
  return node;
}

// It doesn't go below a match, so the visitor may rebuild the children of the node it gets. It
// must not take that node out of its parent, because the next sibling would move to its index and
// be skipped.
void ForEachRule(Node& node, Rule rule, const std::function<void(Node&)>& visit) {
  if (node.IsRule(rule)) {
    visit(node);
    return;
  }
  for (std::size_t i = 0; i < node.ChildCount(); ++i) ForEachRule(*node.Child(i), rule, visit);
}

Node& WhereCondition(Node& root) { return *root.Child(3)->Child(1)->Child(1); }

TEST(Print, SeparatesTokensByOneBlankAndQuotesWhatNeedsIt) {
  struct Case {
    const char* statement;
    const char* printed;
  };
  // Some cases change more than blanks: "1." becomes "1.0", a doubled parenthesis around a join
  // becomes a single one, and a minus joins a number but stays apart from a name. Keywords turn to
  // capitals while names, such as the function left in the {fn} escape, keep their case.
  for (const Case& c : {
           Case{"select a ,b from t where x=1", "SELECT a, b FROM t WHERE x = 1"},
           {"SELECT COUNT ( * ) , f ( a , b ) , g( ) FROM t",
            "SELECT COUNT(*), f(a, b), g() FROM t"},
           {"SELECT \"a\" , \"a b\" , \"Sel\"\"x\" , `ORDER` , ab_1 FROM s . t",
            "SELECT \"a\", \"a b\", \"Sel\"\"x\", \"ORDER\", ab_1 FROM s.t"},
           {"SELECT * FROM t WHERE a = 'it''s'", "SELECT * FROM t WHERE a = 'it''s'"},
           {"{ ? = call p ( 1 , :x ) }", "{? = CALL p(1, :x)}"},
           {"{call p}", "{CALL p}"},
           {"SELECT * FROM t WHERE d = { d '2000-01-01' } and x in ( 1 , 2 ) and y = [x y]",
            "SELECT * FROM t WHERE d = {D '2000-01-01'} AND x IN (1, 2) AND y = [x y]"},
           {"SELECT - 3 , - a , 1. , t . * FROM ((a JOIN b ON a.x=b.y))",
            "SELECT -3, - a, 1.0, t.* FROM (a JOIN b ON a.x = b.y)"},
           {"SELECT LEFT ( a , 1 ), {fn left(a, 1)} FROM t",
            "SELECT LEFT(a, 1), {FN left(a, 1)} FROM t"},
           {"Select \"K\" FROM \"T\" ORDER BY \"K\" ,\"[Bookmark]\"",
            "SELECT \"K\" FROM \"T\" ORDER BY \"K\", \"[Bookmark]\""},
           {"SELECT * FROM t WHERE NOT (a OR b)", "SELECT * FROM t WHERE NOT (a OR b)"},
           {"SELECT * FROM t WHERE a = :p AND b = [p q]",
            "SELECT * FROM t WHERE a = :p AND b = [p q]"},
       }) {
    auto tree = test::MustParse(c.statement);
    if (tree) {
      EXPECT_EQ(test::Printed(*tree), c.printed) << c.statement;
    }
  }
}

TEST(Print, QuotesWithTheDescriptorsQuoteOrNone) {
  auto tree = test::MustParse("SELECT \"a b\", \"c`d\", e FROM \"T\"");
  ASSERT_NE(tree, nullptr);
  String out;
  const Descriptor backtick("`");
  // The quote is doubled inside a name, so c`d becomes `c``d`. With a blank as the quote, names
  // come out bare and nothing is doubled.
  tree->ParseNodeToStr(out, &backtick, false, true);
  EXPECT_EQ(out, "SELECT `a b`, `c``d`, e FROM `T`");
  // Printing appends to the text, so it has to be emptied between the runs.
  out.clear();
  const Descriptor blank(" ");
  tree->ParseNodeToStr(out, &blank, false, true);
  EXPECT_EQ(out, "SELECT a b, c`d, e FROM T");
  out.clear();
  // The last argument turns quoting off even though the descriptor has a quote.
  tree->ParseNodeToStr(out, &backtick, false, false);
  EXPECT_EQ(out, "SELECT a b, c`d, e FROM T");
}

// Pieces printed one after the other into one text join as the end of the text says.
TEST(Print, JudgesBlanksByTheEndOfTheText) {
  auto tree = test::MustParse("SELECT * FROM s.t WHERE a = 1");
  ASSERT_NE(tree, nullptr);
  const Node& table = *tree->Child(3)->Child(0)->Child(1)->Child(0);
  String out;
  // The children are s, the dot and t. Each call sees only the text so far, and the dot at its end
  // must keep a blank from coming before t.
  for (std::size_t i = 0; i < table.ChildCount(); ++i) table.Child(i)->ParseNodeToStr(out);
  EXPECT_EQ(out, "s.t");
  out = "SELECT ";
  tree->Child(2)->ParseNodeToStr(out, nullptr, false, true);
  out += " FROM ";
  tree->Child(3)->Child(0)->ParseNodeToStr(out, nullptr, false, true);
  tree->Child(3)->Child(1)->ParseNodeToStr(out, nullptr, false, true);
  // FROM appears twice because the clause prints its own keyword after the one added by hand. The
  // text already ends in a blank there, so no second blank follows, whereas WHERE gets one after
  // t.
  EXPECT_EQ(out, "SELECT * FROM FROM s.t WHERE a = 1");
  out = "T1;";
  table.ParseNodeToStr(out);
  EXPECT_EQ(out, "T1;s.t");
}

TEST(Print, NamedParametersBecomeMarkers) {
  auto tree = test::MustParse("SELECT * FROM T WHERE A = :x AND B = ? AND D = [y]");
  ASSERT_NE(tree, nullptr);
  String names;
  ForEachRule(*tree, Rule::Parameter, [&](Node& parameter) {
    const String first = parameter.Child(0)->Text();
    if (first == "?") {
      names += "?;";
      return;
    }
    names += parameter.Child(1)->Text() + ";";
    // Goes from the last child to the first so that the remaining indices stay valid. The test i--
    // > 0 ends the loop without letting the unsigned index wrap inside it.
    for (std::size_t i = parameter.ChildCount(); i-- > 0;) EXPECT_NE(parameter.Remove(i), nullptr);
    parameter.Append(Token("?", NodeType::Punctuation));
  });
  EXPECT_EQ(names, "x;?;y;");
  EXPECT_EQ(test::Printed(*tree), "SELECT * FROM T WHERE A = ? AND B = ? AND D = ?");

  // Bind names in their place.
  int counter = 1;
  ForEachRule(*tree, Rule::Parameter, [&](Node& parameter) {
    // Every parameter holds just the "?" by now, so removing one child empties it.
    EXPECT_NE(parameter.Remove(std::size_t{0}), nullptr);
    parameter.Append(Token(":", NodeType::Punctuation));
    parameter.Append(std::make_unique<Node>("a" + std::to_string(counter++), NodeType::Name));
  });
  EXPECT_EQ(test::Printed(*tree), "SELECT * FROM T WHERE A = :a1 AND B = :a2 AND D = :a3");
}

TEST(Print, QualifiedTableNamesKeepTheirQuotes) {
  auto tree = test::MustParse("SELECT * FROM \"Emp\" WHERE a = 1");
  ASSERT_NE(tree, nullptr);
  ForEachRule(*tree, Rule::TableName, [](Node& table) {
    // The old name is taken out and appended last, since the qualifiers must stand before it. It
    // keeps its mark as quoted and prints as "Emp", while "my cat" has no such mark and is quoted
    // for its blank.
    auto name = table.Remove(std::size_t{0});
    table.Append(std::make_unique<Node>("my cat", NodeType::Name));
    table.Append(Token(".", NodeType::Punctuation));
    table.Append(std::make_unique<Node>("SCOTT", NodeType::Name));
    table.Append(Token(".", NodeType::Punctuation));
    table.Append(std::move(name));
  });
  EXPECT_EQ(test::Printed(*tree), "SELECT * FROM \"my cat\".SCOTT.\"Emp\" WHERE a = 1");
  EXPECT_EQ(test::Printed(*tree, false), "SELECT * FROM my cat.SCOTT.Emp WHERE a = 1");
}

// A date escape compared with a column becomes its text, and the column TO_CHAR of itself.
TEST(Print, DateEscapesBecomeTextComparedWithToChar) {
  struct Case {
    const char* condition;
    const char* printed;
  };
  for (const Case& c : {
           Case{"HIRED = {D '1999-12-31'}", "TO_CHAR(HIRED, 'YYYY-MM-DD') = '1999-12-31'"},
           {"{ts '1999-12-31 10:00:00'} < e.HIRED",
            "'1999-12-31 10:00:00' < TO_CHAR(e.HIRED, 'YYYY-MM-DD HH24:MI:SS')"},
       }) {
    auto tree = test::MustParse(std::string("SELECT * FROM EMP e WHERE ") + c.condition);
    ASSERT_NE(tree, nullptr);
    Node& comparison = WhereCondition(*tree);
    // The escape may stand on either side. It is a Function rule, and the assertion on the brace
    // makes sure that it isn't an ordinary call.
    Node* escape =
        comparison.Child(0)->IsRule(Rule::Function) ? comparison.Child(0) : comparison.Child(2);
    ASSERT_TRUE(escape->Child(0)->IsPunctuation("{"));
    const String kind = escape->Child(1)->Child(0)->Text();
    auto literal = std::make_unique<Node>(escape->Child(1)->Child(1)->Text(), NodeType::String);
    Node* text = literal.get();
    // Replace keeps the side of the operand, which matters for "<". The old escape lives on in the
    // returned pointer, and the raw pointer taken before the move still points to the new literal.
    auto old = comparison.Replace(std::move(literal), escape);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->Parent(), nullptr);
    EXPECT_EQ(text->Parent(), &comparison);

    Node* column =
        comparison.Child(0)->IsRule(Rule::Column) ? comparison.Child(0) : comparison.Child(2);
    auto function = RuleNode(Rule::Function);
    function->Append(std::make_unique<Node>("TO_CHAR", NodeType::Name));
    function->Append(Token("(", NodeType::Punctuation));
    // Append returns the child it took over. This pointer stays good when the function moves into
    // the tree, because only ownership moves and not the node.
    Node* arguments = function->Append(RuleNode(Rule::Arguments, NodeType::CommaList));
    function->Append(Token(")", NodeType::Punctuation));
    // The function takes the column's place first, and the column that Replace hands back then
    // becomes its first argument. The format must follow as the second.
    arguments->Append(comparison.Replace(std::move(function), column));
    arguments->Append(std::make_unique<Node>(kind == "D" ? "YYYY-MM-DD" : "YYYY-MM-DD HH24:MI:SS",
                                             NodeType::String));
    EXPECT_EQ(test::Printed(comparison), c.printed);
  }
}

// Prints like the node it copies, then Oracle's outer-join mark.
class OuterJoinMark : public Node {
 public:
  using Node::ParseNodeToStr;
  explicit OuterJoinMark(const Node& node) : Node(node) {}
  void ParseNodeToStr(String& out, const SQLParseNodeParameter& parameter) const override {
    // Naming the base class makes this a direct call. A virtual one would come back to this method
    // without end.
    Node::ParseNodeToStr(out, parameter);
    out += " (+) ";
  }
};

// An outer join becomes two entries of the FROM list and a marked condition in the WHERE.
std::string JoinMovedToWhere(const char* statement) {
  auto tree = test::MustParse(statement);
  if (!tree) return {};
  Node& expression = *tree->Child(3);
  Node& list = *expression.Child(0)->Child(1);
  Node* join = list.Child(0);
  // The right table goes first: taking out child 0 would shift it from index 3 to 2. With both
  // tables gone, the ON clause is child 2 and its condition follows the keyword.
  auto right = join->Remove(3);
  auto left = join->Remove(std::size_t{0});
  auto condition = join->Child(2)->Remove(1);
  Node* optional = condition->Child(2);
  // The mark copies the operand before Replace detaches it, and the detached original is then
  // dropped.
  condition->Replace(std::make_unique<OuterJoinMark>(*optional), optional);
  if (expression.Child(1)->IsRule(Rule::Where)) {
    Node& where = *expression.Child(1);
    // WHERE holds its keyword and one condition, so appending puts the new AND back at index 1.
    auto old = where.Remove(1);
    where.Append(MakeAnd(std::move(old), std::move(condition)));
  } else {
    auto where = RuleNode(Rule::Where);
    where->Append(Token("WHERE", NodeType::Keyword, 401));
    where->Append(std::move(condition));
    // Without a WHERE the table expression still has a child at index 1, and the new clause takes
    // its place so that later clauses keep their positions.
    expression.Replace(std::move(where), expression.Child(1));
  }
  // This destroys the join, as nobody keeps the returned pointer. Both tables and the condition
  // had to be taken out before.
  EXPECT_NE(list.Remove(join), nullptr);
  list.Append(std::move(left));
  list.Append(std::move(right));
  return test::Printed(*tree);
}

TEST(Print, OuterJoinMarkPrintsOnceAndAnAndOverAnOrKeepsItsMeaning) {
  EXPECT_EQ(JoinMovedToWhere("SELECT * FROM A LEFT OUTER JOIN B ON A.X = B.Y"),
            "SELECT * FROM A, B WHERE A.X = B.Y (+) ");
  // MakeAnd puts the OR below the AND without parentheses, and the printer has to add them, or the
  // AND would bind to A.Z = 2 alone. The mark ends in a blank, so ORDER follows without a second
  // one.
  EXPECT_EQ(JoinMovedToWhere(
                "SELECT * FROM A LEFT JOIN B ON A.X = B.Y WHERE A.Z = 1 OR A.Z = 2 ORDER BY 1"),
            "SELECT * FROM A, B WHERE (A.Z = 1 OR A.Z = 2) AND A.X = B.Y (+) ORDER BY 1");
}

TEST(Print, NegationOfAnEditedAndOrOrStaysWhole) {
  auto tree = test::MustParse("SELECT * FROM t WHERE NOT a");
  ASSERT_NE(tree, nullptr);
  Node& negation = WhereCondition(*tree);
  // The NOT node holds its operand as child 0. The copy is made before the operand moves into the
  // new AND, and the printer must then set the parentheses that keep both sides under the NOT.
  auto a = negation.Remove(std::size_t{0});
  auto b = std::make_unique<Node>(*a);
  negation.Append(MakeAnd(std::move(a), std::move(b)));
  EXPECT_EQ(test::Printed(*tree), "SELECT * FROM t WHERE NOT (a AND a)");
}

}  // namespace
}  // namespace kyr
