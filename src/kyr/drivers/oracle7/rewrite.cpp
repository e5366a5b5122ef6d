#include "kyr/drivers/oracle7/rewrite.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/sql/parser.h"

namespace kyr::oracle7 {
namespace {

using Node = KyrSqlParseNode;
using Rule = KyrSqlParseNode::Rule;
using NodeType = KyrSqlParseNode::NodeType;
using Keyword = KyrSqlParseNode::Keyword;

/// A column of the optional table of an outer join: prints the server's mark after itself.
class MarkedColumn : public Node {
 public:
  explicit MarkedColumn(const Node& column) : Node(column) {}
  using Node::ParseNodeToStr;
  void ParseNodeToStr(String& out, const SQLParseNodeParameter& parameter) const override {
    Node::ParseNodeToStr(out, parameter);
    out += " (+)";
  }
};

std::unique_ptr<Node> Token(const char* text, NodeType type, std::uint16_t id = 0) {
  return std::make_unique<Node>(text, type, id);
}

std::unique_ptr<Node> Parenthesized(std::unique_ptr<Node> condition) {
  auto node =
      std::make_unique<Node>("", NodeType::Sequence, KyrSqlParser::RuleID(Rule::Parenthesized));
  node->Append(Token("(", NodeType::Punctuation));
  node->Append(std::move(condition));
  node->Append(Token(")", NodeType::Punctuation));
  return node;
}

std::unique_ptr<Node> And(std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
  auto node = std::make_unique<Node>("", NodeType::Sequence, KyrSqlParser::RuleID(Rule::And));
  node->Append(std::move(left));
  node->Append(Token("AND", NodeType::Keyword, static_cast<std::uint16_t>(Keyword::And)));
  node->Append(std::move(right));
  return node;
}

String Upper(String text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

/// The name by which a table of the FROM list is referred to: its alias, else its last name.
String RangeName(const Node& table) {
  const Node* name = &table;
  if (table.IsRule(Rule::TableReference)) {
    const Node* alias = table.Child(2);
    if (alias && alias->Type() == NodeType::Name) return Upper(alias->Text());
    name = table.Child(0);
  }
  const Node* last = name->ChildCount() ? name->Child(name->ChildCount() - 1) : nullptr;
  return last ? Upper(last->Text()) : String();
}

/// The tables that each optional table of the outer joins is joined to.
using Partners = std::map<String, std::set<String>>;

struct Flat {
  std::vector<std::unique_ptr<Node>> tables;
  std::vector<std::unique_ptr<Node>> conditions;
  bool joined = false;
  /// The inner and cross joins met so far: conditions that no mark makes optional.
  std::size_t unmarked = 0;
  Partners partners;
};

/// The tables whose columns a comparison names, marked or not.
struct Named {
  std::set<String> marked;
  std::set<String> others;
};

/// Marks the columns of the optional tables in a comparison operand; false for what the
/// server's mark cannot say.
bool MarkOperand(Node& node, const std::vector<String>& optional, Named& named) {
  if (node.IsRule(Rule::Select) || node.IsRule(Rule::Union)) return false;
  if (node.IsRule(Rule::Column)) {
    if (node.ChildCount() < 3) return false;  // no qualifier: its table is not known here
    const String range = Upper(node.Child(node.ChildCount() - 3)->Text());
    if (std::find(optional.begin(), optional.end(), range) == optional.end()) {
      named.others.insert(range);
      return true;
    }
    Node* parent = node.Parent();
    if (!parent) return false;
    parent->Replace(std::make_unique<MarkedColumn>(node), &node);
    named.marked.insert(range);
    return true;
  }
  for (std::size_t i = 0; i < node.ChildCount(); ++i) {
    if (!MarkOperand(*node.Child(i), optional, named)) return false;
  }
  return true;
}

/// Marks an outer join's ON condition. The server takes a comparison that marks one table, and
/// a table outer-joined to one other table only: anything else is false.
bool MarkCondition(Node& condition, const std::vector<String>& optional, Partners& partners) {
  if (condition.IsRule(Rule::And) && condition.ChildCount() == 3)
    return MarkCondition(*condition.Child(0), optional, partners) &&
           MarkCondition(*condition.Child(2), optional, partners);
  if (condition.IsRule(Rule::Parenthesized) && condition.ChildCount() == 3)
    return MarkCondition(*condition.Child(1), optional, partners);
  if (!condition.IsRule(Rule::Comparison) || condition.ChildCount() != 3) return false;
  Named named;
  // Marking replaces nodes: walk the operands by position.
  if (!MarkOperand(*condition.Child(0), optional, named) ||
      !MarkOperand(*condition.Child(2), optional, named) || named.marked.size() != 1)
    return false;
  std::set<String>& joined = partners[*named.marked.begin()];
  joined.insert(named.others.begin(), named.others.end());
  return joined.size() <= 1;
}

enum class Side : std::uint8_t { Inner, Left, Right, Full };

Side SideOf(const Node& type) {
  if (!type.IsRule(Rule::JoinType) || type.ChildCount() == 0) return Side::Inner;
  const Node* first = type.Child(0);
  if (!first->IsRule(Rule::Side) || first->ChildCount() == 0) return Side::Inner;
  const std::uint16_t id = first->Child(0)->Id();
  if (id == static_cast<std::uint16_t>(Keyword::Left)) return Side::Left;
  if (id == static_cast<std::uint16_t>(Keyword::Right)) return Side::Right;
  return Side::Full;
}

/// Flattens one FROM item; false when a join in it cannot be said with the server's marks.
bool Flatten(const Node& node, Flat& flat, std::vector<String>& ranges) {
  if (node.IsRule(Rule::TableName) ||
      (node.IsRule(Rule::TableReference) && node.ChildCount() == 4 &&
       node.Child(0)->IsRule(Rule::TableName))) {
    flat.tables.push_back(std::make_unique<Node>(node));
    ranges.push_back(RangeName(node));
    return true;
  }
  if (node.IsRule(Rule::TableReference) && node.ChildCount() == 4 &&
      node.Child(0)->IsPunctuation("{"))
    return Flatten(*node.Child(2), flat, ranges);
  if (node.IsRule(Rule::ParenthesizedJoin) && node.ChildCount() == 3)
    return Flatten(*node.Child(1), flat, ranges);
  if (node.IsRule(Rule::CrossJoin) && node.ChildCount() == 5) {
    flat.joined = true;
    ++flat.unmarked;
    return Flatten(*node.Child(0), flat, ranges) && Flatten(*node.Child(3), flat, ranges);
  }
  if (!node.IsRule(Rule::Join)) {
    // A derived table stays as it is; a join inside it is refused before anything is sent.
    flat.tables.push_back(std::make_unique<Node>(node));
    return true;
  }
  if (node.ChildCount() != 5 || !node.Child(4)->IsRule(Rule::JoinCondition) ||
      node.Child(4)->ChildCount() != 2)
    return false;  // NATURAL or USING
  const Side side = SideOf(*node.Child(1));
  if (side == Side::Full) return false;
  std::vector<String> left, right;
  const std::size_t unmarkedBefore = flat.unmarked;
  if (!Flatten(*node.Child(0), flat, left)) return false;
  const std::size_t unmarkedLeft = flat.unmarked;
  if (!Flatten(*node.Child(3), flat, right)) return false;
  // An inner or cross join among the optional tables would, unmarked in WHERE, drop the rows
  // that the outer join keeps.
  if ((side == Side::Left && flat.unmarked != unmarkedLeft) ||
      (side == Side::Right && unmarkedLeft != unmarkedBefore))
    return false;
  if (side == Side::Inner) ++flat.unmarked;
  auto condition = std::make_unique<Node>(*node.Child(4)->Child(1));
  if (side != Side::Inner &&
      !MarkCondition(*condition, side == Side::Left ? right : left, flat.partners))
    return false;
  flat.conditions.push_back(std::move(condition));
  ranges.insert(ranges.end(), left.begin(), left.end());
  ranges.insert(ranges.end(), right.begin(), right.end());
  flat.joined = true;
  return true;
}

void NameParameters(Node& node, std::size_t& number) {
  if (node.IsRule(Rule::Parameter)) {
    while (node.ChildCount() > 0) node.Remove(node.ChildCount() - 1);
    node.Append(Token(":", NodeType::Punctuation));
    node.Append(std::make_unique<Node>(BindName(++number), NodeType::Name));
    return;
  }
  // A table name holds no marker: the walk takes the same course as the engine's.
  if (node.IsRule(Rule::TableName)) return;
  for (std::size_t i = 0; i < node.ChildCount(); ++i) NameParameters(*node.Child(i), number);
}

}  // namespace

String BindName(std::size_t number) { return "a" + std::to_string(number); }

void NameParameters(Node& statement) {
  std::size_t number = 0;
  NameParameters(statement, number);
}

bool HasJoin(const Node& statement) {
  if (statement.IsRule(Rule::Join) || statement.IsRule(Rule::CrossJoin)) return true;
  for (std::size_t i = 0; i < statement.ChildCount(); ++i)
    if (HasJoin(*statement.Child(i))) return true;
  return false;
}

JoinRewrite ReplaceQualifiedJoins(Node& select) {
  Node* expression =
      select.IsRule(Rule::Select) && select.ChildCount() == 4 ? select.Child(3) : nullptr;
  if (!expression || !expression->IsRule(Rule::TableExpression) || expression->ChildCount() < 2)
    return JoinRewrite::Unchanged;
  Node* from = expression->Child(0);
  Node* items = from && from->ChildCount() == 2 ? from->Child(1) : nullptr;
  if (!items) return JoinRewrite::Unchanged;
  Flat flat;
  std::vector<String> ranges;
  for (std::size_t i = 0; i < items->ChildCount(); ++i) {
    if (!Flatten(*items->Child(i), flat, ranges)) return JoinRewrite::Refused;
  }
  if (!flat.joined) return JoinRewrite::Unchanged;
  while (items->ChildCount() > 0) items->Remove(items->ChildCount() - 1);
  for (std::unique_ptr<Node>& table : flat.tables) items->Append(std::move(table));
  // The ON conditions come first, so that the parameters keep the order they are written in.
  std::unique_ptr<Node> condition;
  for (std::unique_ptr<Node>& on : flat.conditions) {
    std::unique_ptr<Node> term = Parenthesized(std::move(on));
    condition = condition ? And(std::move(condition), std::move(term)) : std::move(term);
  }
  const Node* oldWhere = expression->Child(1);
  if (oldWhere->IsRule(Rule::Where) && oldWhere->ChildCount() == 2 && condition)
    condition =
        And(std::move(condition), Parenthesized(std::make_unique<Node>(*oldWhere->Child(1))));
  if (!condition) return JoinRewrite::Rewritten;
  auto where = std::make_unique<Node>("", NodeType::Sequence, KyrSqlParser::RuleID(Rule::Where));
  where->Append(Token("WHERE", NodeType::Keyword, static_cast<std::uint16_t>(Keyword::Where)));
  where->Append(std::move(condition));
  expression->Replace(std::move(where), oldWhere);
  return JoinRewrite::Rewritten;
}

namespace {

/// The format of an escape's keyword; null for one that is no date or time.
const char* EscapeFormat(const Node& escape) {
  if (!escape.IsRule(Rule::Function) || escape.ChildCount() != 3 ||
      !escape.Child(0)->IsPunctuation("{"))
    return nullptr;
  const Node* content = escape.Child(1);
  if (!content->IsRule(Rule::EscapeContent) || content->ChildCount() != 2) return nullptr;
  const Node* word = content->Child(0);
  if (word->Type() != NodeType::Keyword) return nullptr;
  switch (static_cast<Keyword>(word->Id())) {
    case Keyword::D:
      return "YYYY-MM-DD";
    case Keyword::T:
      return "HH24:MI:SS";
    case Keyword::Ts:
      return "YYYY-MM-DD HH24:MI:SS";
    default:
      return nullptr;
  }
}

/// TO_CHAR(column, 'format').
std::unique_ptr<Node> ToChar(std::unique_ptr<Node> column, const char* format) {
  auto call = std::make_unique<Node>("", NodeType::Sequence, KyrSqlParser::RuleID(Rule::Function));
  call->Append(Token("TO_CHAR", NodeType::Name));
  call->Append(Token("(", NodeType::Punctuation));
  auto arguments =
      std::make_unique<Node>("", NodeType::CommaList, KyrSqlParser::RuleID(Rule::Arguments));
  arguments->Append(std::move(column));
  arguments->Append(Token(format, NodeType::String));
  call->Append(std::move(arguments));
  call->Append(Token(")", NodeType::Punctuation));
  return call;
}

}  // namespace

bool ReplaceDateEscapes(Node& node) {
  bool changed = false;
  for (std::size_t i = 0; i < node.ChildCount(); ++i) {
    Node& child = *node.Child(i);
    const char* format = EscapeFormat(child);
    if (!format) {
      changed = ReplaceDateEscapes(child) || changed;
      continue;
    }
    changed = true;
    auto literal = std::make_unique<Node>(child.Child(1)->Child(1)->Text(), NodeType::String);
    const std::unique_ptr<Node> escape = node.Replace(std::move(literal), &child);
    if (!node.IsRule(Rule::Comparison) || node.ChildCount() != 3) continue;
    const std::size_t side =
        node.Child(0)->IsRule(Rule::Column) ? 0 : (node.Child(2)->IsRule(Rule::Column) ? 2 : 3);
    if (side == 3 || side == i) continue;
    const Node* column = node.Child(side);
    const std::unique_ptr<Node> compared =
        node.Replace(ToChar(std::make_unique<Node>(*column), format), column);
  }
  return changed;
}

}  // namespace kyr::oracle7
