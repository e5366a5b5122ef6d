/*
 * Turns a parse tree into one line of text for comparing with expected shapes, and wraps parsing
 * and printing for the tests. Write walks the tree from the top and leaves tokens to TokenText.
 * Along the way both check what the shape alone would hide, such as ids and parent links, and add
 * a mark starting with ! or ? where something is off.
 */
#include "tree_text.h"

#include <gtest/gtest.h>

#include "kyr/platform/sql/parser.h"

namespace kyr::test {
namespace {

using NodeType = KyrSqlParseNode::NodeType;

constexpr int kEmptyRule = 100;

std::string Doubled(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += c;
  }
  return out + quote;
}

std::string TokenText(const KyrSqlParseNode& node) {
  const std::string& text = node.Text();
  switch (node.Type()) {
    case NodeType::Keyword:
      // A keyword is written plain only if its id is the one the parser gives for its text.
      return node.Id() == KyrSqlParser::StrToTokenID(text) && node.Id() != 0 ? text : text + "!id";
    case NodeType::Name:
      if (node.IsQuoted()) return "$" + Doubled(text, '"');
      if (text.find_first_of(" ()[]\"'") != std::string::npos) return "$<" + text + ">";
      return "$" + text;
    case NodeType::String:
      return Doubled(text, '\'');
    case NodeType::Integer:
      return "#" + text;
    case NodeType::Number:
      return "%" + text;
    case NodeType::Punctuation:
      // Bracket tokens are quoted to tell them from the brackets around children.
      if (text.size() == 1 && std::string_view("()[]{}").find(text[0]) != std::string::npos) {
        return "\"" + text + "\"";
      }
      return text;
    default: {
      static const char* const kComparisons[] = {"=", "<", ">", "<=", ">=", "<>"};
      const auto kind = static_cast<int>(node.Type());
      // Type and text must agree: 9 goes with "=" and 14 with "<>", so type 10 holding ">" is
      // written ?10:>.
      if (kind >= 9 && kind <= 14 && text == kComparisons[kind - 9]) return text;
      return "?" + std::to_string(kind) + ":" + text;
    }
  }
}

void Write(const KyrSqlParseNode& node, std::string& out) {
  if (node.IsToken()) {
    out += TokenText(node);
    if (node.Type() != NodeType::Keyword && node.Id() != 0) out += "!id";
    if (node.ChildCount() != 0) out += "!children";
    return;
  }
  // Node ids of rules are one higher than the numbers written.
  const int rule = node.Id() - 1;
  if (rule == kEmptyRule && node.ChildCount() == 0 && node.Text().empty() &&
      node.Type() == NodeType::Sequence) {
    out += '~';
    return;
  }
  out += std::to_string(rule);
  if (!node.Text().empty()) out += ":" + node.Text();
  const bool list = node.Type() == NodeType::CommaList;
  if (!list && node.Type() != NodeType::Sequence) out += "!kind";
  out += list ? '[' : '(';
  for (std::size_t i = 0; i < node.ChildCount(); ++i) {
    if (i > 0) out += ' ';
    const KyrSqlParseNode* child = node.Child(i);
    Write(*child, out);
    if (child->Parent() != &node) out += "!parent";
  }
  out += list ? ']' : ')';
}

}  // namespace

std::string TreeText(const KyrSqlParseNode& node) {
  std::string out;
  Write(node, out);
  return out;
}

std::unique_ptr<KyrSqlParseNode> MustParse(std::string_view statement) {
  KyrSqlParser parser;
  String error;
  auto tree = parser.ParseTree(error, statement, false);
  EXPECT_NE(tree, nullptr) << statement << ": " << error;
  // A tree and an error message must exclude each other.
  EXPECT_EQ(tree == nullptr, !error.empty()) << statement;
  return tree;
}

std::string Printed(const KyrSqlParseNode& node, bool quote) {
  String out;
  node.ParseNodeToStr(out, nullptr, false, quote);
  return out;
}

}  // namespace kyr::test
