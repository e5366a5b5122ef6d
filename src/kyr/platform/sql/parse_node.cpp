/*
 * Holds a parse tree and turns it back into SQL text. Each node owns its children and has a plain
 * pointer to its parent, which Append, Remove and Replace keep in step. Printing starts in the
 * form that takes a descriptor, which settles the identifier quote, and then recurses: a rule node
 * hands its children to PrintChild, and a token writes itself through PrintToken. Spacing rests on
 * the last character already in `out` and on hints passed down in the parameter, so children have
 * to be printed in order.
 */
#include "kyr/platform/sql/parse_node.h"

#include <algorithm>
#include <utility>

#include "kyr/platform/sql/descriptor.h"
#include "kyr/platform/sql/keywords.h"
#include "kyr/platform/sql/parser.h"

namespace kyr {
namespace {

using NodeType = KyrSqlParseNode::NodeType;
using Rule = KyrSqlParseNode::Rule;
using Keyword = KyrSqlParseNode::Keyword;

constexpr std::string_view kDefaultQuote = "\"";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// `-` is not in this set, so two signs in a row print as `- -` and not as `--`, which the lexer
// would skip as a comment.
bool GluesToNext(char c) {
  return IsBlank(c) || c == '(' || c == '.' || c == ':' || c == '[' || c == '{' || c == ';';
}

bool GluesToPrevious(std::string_view punctuation) {
  return punctuation == ")" || punctuation == "," || punctuation == "." || punctuation == "]" ||
         punctuation == "}";
}

// Decides by the end of `out`, because callers append clause after clause to one text.
void Separate(String& out, bool glued, bool gluesToPrevious) {
  // The empty test has to come first, since back() needs at least one character.
  if (out.empty() || glued || gluesToPrevious || GluesToNext(out.back())) return;
  out += ' ';
}

// Doubles each quote found inside: `a"b` enclosed in `"` becomes `"a""b"`. The quote may have
// several characters but must not be empty, because `start` would then never advance.
void AppendEnclosed(String& out, std::string_view text, std::string_view quote) {
  out += quote;
  for (std::size_t start = 0;;) {
    std::size_t found = text.find(quote, start);
    if (found == std::string_view::npos) {
      out += text.substr(start);
      break;
    }
    out += text.substr(start, found - start);
    out += quote;
    out += quote;
    start = found + quote.size();
  }
  out += quote;
}

// True for empty text too, so an empty and a blank quote are handled alike.
bool IsBlankText(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

// Rule::Function covers both `name(...)` and `{fn ...}`. The first child tells them apart, since
// an escape's brace must not be treated as a function name.
bool IsFunctionCall(const KyrSqlParseNode& node) {
  if (node.IsRule(Rule::Aggregate)) return true;
  if (!node.IsRule(Rule::Function)) return false;
  const KyrSqlParseNode* first = node.Child(0);
  return first && !first->IsPunctuation("{");
}

}  // namespace

KyrSqlParseNode::KyrSqlParseNode(String text, NodeType type, std::uint16_t id, bool quoted)
    : text_(std::move(text)), type_(type), id_(id), quoted_(quoted) {}

KyrSqlParseNode::KyrSqlParseNode(const KyrSqlParseNode& other)
    : text_(other.text_), type_(other.type_), id_(other.id_), quoted_(other.quoted_) {
  children_.reserve(other.children_.size());
  // Append sets each copy's parent; the root of the copy keeps the null default.
  for (const auto& child : other.children_) Append(std::make_unique<KyrSqlParseNode>(*child));
}

KyrSqlParseNode::~KyrSqlParseNode() = default;

bool KyrSqlParseNode::IsRule(Rule rule) const {
  return IsRule() && id_ == KyrSqlParser::RuleID(rule);
}

bool KyrSqlParseNode::IsPunctuation(std::string_view text) const {
  return type_ == NodeType::Punctuation && text_ == text;
}

KyrSqlParseNode* KyrSqlParseNode::Child(std::size_t position) {
  return position < children_.size() ? children_[position].get() : nullptr;
}

const KyrSqlParseNode* KyrSqlParseNode::Child(std::size_t position) const {
  return position < children_.size() ? children_[position].get() : nullptr;
}

KyrSqlParseNode* KyrSqlParseNode::Append(std::unique_ptr<KyrSqlParseNode> child) {
  if (!child) return nullptr;
  child->parent_ = this;
  children_.push_back(std::move(child));
  // The children are held by pointer, so this address stays good when the vector grows.
  return children_.back().get();
}

std::unique_ptr<KyrSqlParseNode> KyrSqlParseNode::Remove(std::size_t position) {
  if (position >= children_.size()) return nullptr;
  std::unique_ptr<KyrSqlParseNode> child = std::move(children_[position]);
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
  // The caller now owns the node, which must not point back at a parent that may be destroyed
  // before it.
  child->parent_ = nullptr;
  return child;
}

std::unique_ptr<KyrSqlParseNode> KyrSqlParseNode::Remove(const KyrSqlParseNode* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const auto& own) { return own.get() == child; });
  if (it == children_.end()) return nullptr;
  return Remove(static_cast<std::size_t>(it - children_.begin()));
}

std::unique_ptr<KyrSqlParseNode> KyrSqlParseNode::Replace(
    std::unique_ptr<KyrSqlParseNode> replacement, const KyrSqlParseNode* old) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [old](const auto& own) { return own.get() == old; });
  if (it == children_.end() || !replacement) return nullptr;
  replacement->parent_ = this;
  // After the swap `replacement` holds the old child, so the next line clears the old child's
  // parent, not the new one's.
  std::swap(*it, replacement);
  replacement->parent_ = nullptr;
  return replacement;
}

KyrSqlParseNode* KyrSqlParseNode::FindRule(Rule rule) {
  return const_cast<KyrSqlParseNode*>(std::as_const(*this).FindRule(rule));
}

const KyrSqlParseNode* KyrSqlParseNode::FindRule(Rule rule) const {
  // This node is tested first, so a search for a further match below a found node has to start at
  // its children.
  if (IsRule(rule)) return this;
  for (const auto& child : children_) {
    if (const KyrSqlParseNode* found = child->FindRule(rule)) return found;
  }
  return nullptr;
}

void KyrSqlParseNode::ParseNodeToStr(String& out, const KyrSqlDescriptor* descriptor,
                                     bool international, bool quote) const {
  SQLParseNodeParameter parameter;
  parameter.quote = quote;
  parameter.international = international;
  // Has to live until printing is done, because `identifierQuote` is only a view of it. A blank
  // quote leaves that view empty, which prints names bare.
  String descriptorQuote;
  if (quote) {
    if (descriptor) {
      descriptorQuote = descriptor->IdentifierQuote();
      if (!IsBlankText(descriptorQuote)) parameter.identifierQuote = descriptorQuote;
    } else {
      parameter.identifierQuote = kDefaultQuote;
    }
  }
  ParseNodeToStr(out, parameter);
}

void KyrSqlParseNode::ParseNodeToStr(String& out, const SQLParseNodeParameter& parameter) const {
  if (IsToken()) {
    PrintToken(out, parameter);
    return;
  }
  SQLParseNodeParameter inner = parameter;
  // The hint reaches only a direct child: a function's name prints bare, while names within its
  // arguments are judged anew.
  inner.bareName = false;
  if (IsRule(Rule::Not)) {
    Separate(out, parameter.glued, false);
    out += SqlKeywordText(Keyword::Not);
    // The word NOT has used up the hint, so the condition after it gets its blank.
    inner.glued = false;
    for (const auto& child : children_) PrintChild(out, *child, inner);
    return;
  }
  const bool call = IsFunctionCall(*this);
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (i > 0) inner.glued = false;
    if (type_ == NodeType::CommaList && i > 0) {
      Separate(out, false, true);
      out += ',';
    }
    SQLParseNodeParameter forChild = inner;
    // Child 0 of a function is its name and child 1 its `(`; child 3 of a Call is the argument
    // list, after the return value, CALL and the name. This gives `COUNT(*)` and `p(1)`, where a
    // blank would otherwise precede the `(`.
    if ((call && i == 0) || IsRule(Rule::Parameter)) forChild.bareName = true;
    if ((call && i == 1) || (IsRule(Rule::Call) && i == 3)) forChild.glued = true;
    PrintChild(out, *children_[i], forChild);
  }
}

void KyrSqlParseNode::PrintChild(String& out, const KyrSqlParseNode& child,
                                 const SQLParseNodeParameter& parameter) const {
  // An OR that an edit put under an AND or a NOT would otherwise print as if it bound tighter.
  const bool enclose = (IsRule(Rule::And) && child.IsRule(Rule::Or)) ||
                       (IsRule(Rule::Not) && (child.IsRule(Rule::Or) || child.IsRule(Rule::And)));
  // With `a OR b` as the left child of an AND and `c` as the right, the output is `(a OR b) AND
  // c`. A Parenthesized child is neither Or nor And, so it gets no second pair.
  if (!enclose) {
    child.ParseNodeToStr(out, parameter);
    return;
  }
  Separate(out, parameter.glued, false);
  out += '(';
  SQLParseNodeParameter inner = parameter;
  inner.glued = true;
  child.ParseNodeToStr(out, inner);
  Separate(out, false, true);
  out += ')';
}

void KyrSqlParseNode::PrintToken(String& out, const SQLParseNodeParameter& parameter) const {
  switch (type_) {
    case NodeType::Name: {
      Separate(out, parameter.glued, false);
      // An empty quote wins even over the quoted mark. With `"` as the quote, `total` prints bare,
      // `order` prints as `"order"` unless bareName is set, and a name marked quoted is enclosed
      // even when it is plain.
      const bool bare = parameter.identifierQuote.empty() ||
                        (quoted_ ? false : parameter.bareName || IsPlainSqlName(text_));
      if (bare || !parameter.quote) {
        out += text_;
      } else {
        AppendEnclosed(out, text_, parameter.identifierQuote);
      }
      return;
    }
    case NodeType::String:
      Separate(out, parameter.glued, false);
      // Does not depend on `quote`: the text `it's` prints as `'it''s'`, which the lexer reads
      // back to the same text.
      AppendEnclosed(out, text_, "'");
      return;
    case NodeType::Punctuation:
      Separate(out, parameter.glued, GluesToPrevious(text_));
      out += text_;
      return;
    default:
      Separate(out, parameter.glued, false);
      out += text_;
      return;
  }
}

}  // namespace kyr
