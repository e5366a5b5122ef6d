/*
 * Turns a lexed statement into a parse tree by recursive descent. The constructor lexes the whole
 * text, then Read picks a grammar method by the first token. Grammar methods read forward from the
 * cursor at_, build a node and return it as a Part, which the caller appends with Add. Peek looks
 * without moving and Next moves, so the Take calls in a method must follow the order of the
 * grammar. Fail stores the message in error_ and throws, and Read turns that into null.
 */
#include "kyr/platform/sql/reader.h"

#include <algorithm>
#include <charconv>

#include "kyr/platform/sql/keywords.h"
#include "kyr/platform/sql/parser.h"

namespace kyr {
namespace {

// Unwinds a failed read; the text is in the reader.
struct ReadFailure {};

constexpr std::size_t kLongestQuotedToken = 40;

String Describe(const KyrSqlToken& token) {
  if (token.kind == KyrSqlToken::Kind::End) return "the end of the statement";
  if (token.kind == KyrSqlToken::Kind::Error && !token.text.empty()) return token.text;
  std::string_view source = token.source.substr(0, kLongestQuotedToken);
  // Cut between characters, not inside one.
  if (source.size() < token.source.size()) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If one comes right after the
    // cut, the cut moves back: with a two-byte character at offsets 39 and 40, the 40 bytes kept
    // shrink to 39.
    while (!source.empty() &&
           (static_cast<unsigned char>(token.source[source.size()]) & 0xC0) == 0x80) {
      source.remove_suffix(1);
    }
  }
  String text = "\"";
  // Bytes below 0x20, such as a line break inside a literal, become spaces, which keeps the
  // message on one line.
  for (char c : source) text += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  if (source.size() < token.source.size()) text += "...";
  text += '"';
  return text;
}

String Decimal(std::size_t number) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return String(buffer, result.ptr);
}

}  // namespace

KyrSqlReader::KyrSqlReader(std::string_view statement)
    : statement_(statement), tokens_(LexSql(statement)) {}

std::unique_ptr<KyrSqlParseNode> KyrSqlReader::Read(String& error) {
  // A failure anywhere below unwinds to here, and the unique_ptrs free the parts built so far.
  // Other exceptions, such as std::bad_alloc, pass on to the caller.
  try {
    Part root = Statement();
    if (Peek().kind != KyrSqlToken::Kind::End) Fail(Peek(), "the end of the statement");
    error.clear();
    return std::move(root.node);
  } catch (const ReadFailure&) {
    error = error_;
    return nullptr;
  }
}

KyrSqlReader::Nesting::Nesting(KyrSqlReader& reader, const KyrSqlToken& at) : reader_(reader) {
  // The 201st level open at once fails. A constructor that throws gets no destructor call, so the
  // count is taken back by hand.
  if (++reader_.depth_ > KyrSqlParser::kMaxNesting) {
    --reader_.depth_;
    reader_.Fail(at, "at most " + Decimal(KyrSqlParser::kMaxNesting) +
                         " nested brackets, escapes, signs and NOTs");
  }
}

// ---- Statements

KyrSqlReader::Part KyrSqlReader::Statement() {
  const KyrSqlToken& first = Peek();
  if (first.Is(Keyword::Select)) return Query();
  if (first.Is(Keyword::Insert)) return Insert();
  if (first.Is(Keyword::Update)) return Update();
  if (first.Is(Keyword::Delete)) return Delete();
  if (first.IsPunctuation("{")) return CallRoot();
  Fail(first, "SELECT, INSERT, UPDATE, DELETE or \"{\"");
}

// Builds a chain that leans left: a UNION b UNION c becomes Union(Union(a, b), c). The loop keeps
// a long chain off the call stack; Add limits its height instead.
KyrSqlReader::Part KyrSqlReader::Query() {
  if (!Peek().Is(Keyword::Select)) Fail(Peek(), "SELECT");
  Part left = Select();
  while (Peek().Is(Keyword::Union)) {
    const KyrSqlToken& at = Peek();
    // The flag tells of the query just read, so its ORDER BY is refused only when another UNION
    // follows.
    if (lastSelectOrdered_) Fail(at, "no UNION after ORDER BY, which only the last query may have");
    Part node = Node(Rule::Union);
    Add(node, std::move(left), at);
    Add(node, Take());
    Add(node, TakeOptional({Keyword::All}));
    if (!Peek().Is(Keyword::Select)) Fail(Peek(), "SELECT");
    Add(node, Select(), at);
    left = std::move(node);
  }
  return left;
}

KyrSqlReader::Part KyrSqlReader::Select() {
  Part node = Node(Rule::Select);
  Add(node, Take());
  Add(node, TakeOptional({Keyword::All, Keyword::Distinct}));
  Add(node, SelectList());
  Add(node, TableExpression());
  // Child 3 is the table expression, and its child 4 is the ORDER BY or an Empty. Subqueries
  // overwrite the flag while they are read, so it has to be set last, when this query is complete.
  lastSelectOrdered_ = node.node->Child(3)->Child(4)->IsRule(Rule::OrderBy);
  return node;
}

KyrSqlReader::Part KyrSqlReader::SelectList() {
  if (Peek().IsPunctuation("*")) {
    Part star = Node(Rule::SelectList);
    Add(star, Take());
    return star;
  }
  Part list = Node(Rule::SelectList, NodeType::CommaList);
  do {
    Add(list, SelectItem());
  } while (SkipComma());
  return list;
}

KyrSqlReader::Part KyrSqlReader::SelectItem() {
  // t.* and s.t.* are told from columns by the `*` after at most three names.
  for (std::size_t ahead = 0; ahead < 6 && Peek(ahead).IsName(); ahead += 2) {
    if (!Peek(ahead + 1).IsPunctuation(".")) break;
    if (Peek(ahead + 2).IsPunctuation("*")) return AllOfRange();
  }
  // The second child shows how the column was named: an Alias node with AS, a bare name token
  // without it, or Empty for no name.
  Part item = Node(Rule::SelectItem);
  Add(item, Value());
  if (Peek().Is(Keyword::As)) {
    Part alias = Node(Rule::Alias);
    Add(alias, Take());
    Add(alias, TakeName("a name for the column"));
    Add(item, std::move(alias));
  } else if (Peek().IsName()) {
    Add(item, Take());
  } else {
    Add(item, Empty());
  }
  return item;
}

// Takes its tokens unchecked, so SelectItem must have found the star first. For s.t.* the range
// holds s, dot and t, while the last dot and the star go to the outer node.
KyrSqlReader::Part KyrSqlReader::AllOfRange() {
  Part range = Node(Rule::DottedName);
  Add(range, Take());
  while (!Peek(1).IsPunctuation("*")) {
    Add(range, Take());
    Add(range, Take());
  }
  Part node = Node(Rule::AllOfRange);
  Add(node, std::move(range));
  Add(node, Take());
  Add(node, Take());
  return node;
}

// The five children have fixed places: FROM, WHERE, GROUP BY, HAVING, ORDER BY. An absent clause
// after FROM leaves an Empty, because Select finds the ORDER BY by its index.
KyrSqlReader::Part KyrSqlReader::TableExpression() {
  Part node = Node(Rule::TableExpression);
  Add(node, From());
  Add(node, Peek().Is(Keyword::Where) ? Clause(Rule::Where) : Empty());
  if (Peek().Is(Keyword::Group)) {
    Part group = Node(Rule::GroupBy);
    Add(group, Take());
    Add(group, TakeKeyword(Keyword::By, "BY"));
    Add(group, ValueList(Rule::List));
    Add(node, std::move(group));
  } else {
    Add(node, Empty());
  }
  Add(node, Peek().Is(Keyword::Having) ? Clause(Rule::Having) : Empty());
  if (Peek().Is(Keyword::Order)) {
    Part order = Node(Rule::OrderBy);
    Add(order, Take());
    Add(order, TakeKeyword(Keyword::By, "BY"));
    Part terms = Node(Rule::List, NodeType::CommaList);
    do {
      Part term = Node(Rule::Term);
      Add(term, Value());
      Add(term, TakeOptional({Keyword::Asc, Keyword::Desc}));
      Add(terms, std::move(term));
    } while (SkipComma());
    Add(order, std::move(terms));
    Add(node, std::move(order));
  } else {
    Add(node, Empty());
  }
  return node;
}

// The caller must have seen the keyword, since Take doesn't check which one it gets.
KyrSqlReader::Part KyrSqlReader::Clause(Rule rule) {
  Part node = Node(rule);
  Add(node, Take());
  Add(node, Condition());
  return node;
}

KyrSqlReader::Part KyrSqlReader::Insert() {
  Part node = Node(Rule::Insert);
  Add(node, Take());
  Add(node, TakeKeyword(Keyword::Into, "INTO"));
  Add(node, TableName(Rule::TableName));
  if (Peek().IsPunctuation("(")) {
    Nesting nesting(*this, Peek());
    Part columns = Node(Rule::Parens);
    Add(columns, Take());
    Part names = Node(Rule::List, NodeType::CommaList);
    do {
      Add(names, TakeName("a column name"));
    } while (SkipComma());
    Add(columns, std::move(names));
    Add(columns, TakePunctuation(")"));
    Add(node, std::move(columns));
  } else {
    Add(node, Empty());
  }
  if (Peek().Is(Keyword::Values)) {
    Add(node, InsertValues());
  } else if (Peek().Is(Keyword::Select)) {
    Add(node, Query());
  } else {
    Fail(Peek(), "VALUES or SELECT");
  }
  return node;
}

KyrSqlReader::Part KyrSqlReader::InsertValues() {
  Part node = Node(Rule::Values);
  Add(node, Take());
  Part rows = Node(Rule::List, NodeType::CommaList);
  do {
    // Made anew for each row, so rows side by side don't add up: only brackets open at the same
    // time count.
    Nesting nesting(*this, Peek());
    Part row = Node(Rule::Parens);
    Add(row, TakePunctuation("("));
    Add(row, ValueList(Rule::List));
    Add(row, TakePunctuation(")"));
    Add(rows, std::move(row));
  } while (SkipComma());
  Add(node, std::move(rows));
  return node;
}

KyrSqlReader::Part KyrSqlReader::Update() {
  // The rule depends on whether WHERE CURRENT follows the assignments, so the parts are read into
  // locals first and the node is made once that is known.
  Part update = Take();
  Part table = TableName(Rule::TableName);
  Part set = TakeKeyword(Keyword::Set, "SET");
  Part assignments = Node(Rule::List, NodeType::CommaList);
  do {
    Part assignment = Node(Rule::Assignment);
    Add(assignment, TakeName("a column name"));
    if (Peek().kind != KyrSqlToken::Kind::Token || Peek().type != NodeType::Equal) {
      Fail(Peek(), "\"=\"");
    }
    Add(assignment, Take());
    Add(assignment, Value());
    Add(assignments, std::move(assignment));
  } while (SkipComma());
  const bool current = Peek().Is(Keyword::Where) && Peek(1).Is(Keyword::Current);
  Part node = Node(current ? Rule::UpdateCurrent : Rule::Update);
  Add(node, std::move(update));
  Add(node, std::move(table));
  Add(node, std::move(set));
  Add(node, std::move(assignments));
  if (current) {
    Add(node, CurrentOf());
  } else {
    Add(node, Peek().Is(Keyword::Where) ? Clause(Rule::Where) : Empty());
  }
  return node;
}

KyrSqlReader::Part KyrSqlReader::Delete() {
  Part del = Take();
  Part from = TakeKeyword(Keyword::From, "FROM");
  Part table = TableName(Rule::TableName);
  const bool current = Peek().Is(Keyword::Where) && Peek(1).Is(Keyword::Current);
  Part node = Node(current ? Rule::DeleteCurrent : Rule::Delete);
  Add(node, std::move(del));
  Add(node, std::move(from));
  Add(node, std::move(table));
  if (current) {
    Add(node, CurrentOf());
  } else {
    Add(node, Peek().Is(Keyword::Where) ? Clause(Rule::Where) : Empty());
  }
  return node;
}

// Takes WHERE and CURRENT unchecked; Update and Delete have both looked at them before the call.
KyrSqlReader::Part KyrSqlReader::CurrentOf() {
  Part node = Node(Rule::Current);
  Add(node, Take());
  Add(node, Take());
  Add(node, TakeKeyword(Keyword::Of, "OF"));
  Add(node, TakeName("a cursor name"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::CallRoot() {
  Nesting nesting(*this, Peek());
  Part root = Node(Rule::CallRoot);
  Add(root, Take());
  Part call = Node(Rule::Call);
  // A parameter before CALL receives the result, as in {? = CALL f(?)}. Without one, an Empty
  // keeps CALL and the name at their index.
  if (StartsParameter(Peek())) {
    Part result = Node(Rule::ReturnValue);
    Add(result, Parameter());
    if (Peek().kind != KyrSqlToken::Kind::Token || Peek().type != NodeType::Equal) {
      Fail(Peek(), "\"=\"");
    }
    Add(result, Take());
    Add(call, std::move(result));
  } else {
    Add(call, Empty());
  }
  if (!IsEscapeWord(Peek(), Keyword::Call)) Fail(Peek(), "CALL");
  Add(call, TakeEscapeWord());
  Add(call, TableName(Rule::DottedName));
  if (Peek().IsPunctuation("(")) {
    Nesting arguments(*this, Peek());
    Part parens = Node(Rule::Parens);
    Add(parens, Take());
    // Empty brackets give an Arguments list with no children, while a call without brackets gets
    // an Empty instead of Parens, so the two stay distinct.
    Add(parens, Peek().IsPunctuation(")") ? Node(Rule::Arguments, NodeType::CommaList)
                                          : ValueList(Rule::Arguments));
    Add(parens, TakePunctuation(")"));
    Add(call, std::move(parens));
  } else {
    Add(call, Empty());
  }
  Add(root, std::move(call));
  Add(root, TakePunctuation("}"));
  return root;
}

// ---- Tokens

const KyrSqlToken& KyrSqlReader::Peek(std::size_t ahead) const {
  // Looking past the end gives the last token again, so callers can look ahead without a check of
  // their own. The list must hold at least one token, or size() - 1 wraps around.
  return tokens_[std::min(at_ + ahead, tokens_.size() - 1)];
}

const KyrSqlToken& KyrSqlReader::Next() {
  const KyrSqlToken& token = tokens_[at_];
  // The cursor can't pass an End or Error token, so a Take that meets one fails there.
  if (token.kind == KyrSqlToken::Kind::End || token.kind == KyrSqlToken::Kind::Error) {
    Fail(token, "more of the statement");
  }
  ++at_;
  return token;
}

bool KyrSqlReader::IsOneOf(const KyrSqlToken& token,
                           std::initializer_list<Keyword> keywords) const {
  return std::any_of(keywords.begin(), keywords.end(),
                     [&token](Keyword keyword) { return token.Is(keyword); });
}

bool KyrSqlReader::IsEscapeWord(const KyrSqlToken& token, Keyword keyword) const {
  // Escape words come as names that carry a keyword, so elsewhere TakeName still accepts them. A
  // quoted one is just a name.
  return token.IsName() && !token.quoted && token.keyword == keyword;
}

bool KyrSqlReader::IsFunctionName(const KyrSqlToken& token) const {
  // The string functions LEFT, RIGHT and INSERT share their names with keywords.
  return token.IsName() || IsOneOf(token, {Keyword::Left, Keyword::Right, Keyword::Insert});
}

bool KyrSqlReader::StartsParameter(const KyrSqlToken& token) const {
  return token.IsPunctuation("?") || token.IsPunctuation(":") || token.IsPunctuation("[");
}

bool KyrSqlReader::SkipComma() {
  // Callers read an item and loop while this returns true, so a comma calls for another item and a
  // trailing one fails.
  if (!Peek().IsPunctuation(",")) return false;
  Next();
  return true;
}

// ---- Nodes

KyrSqlReader::Part KyrSqlReader::Node(Rule rule, NodeType type) const {
  return {std::make_unique<KyrSqlParseNode>(String(), type, KyrSqlParser::RuleID(rule)), 1};
}

KyrSqlReader::Part KyrSqlReader::Empty() const { return Node(Rule::Empty); }

KyrSqlReader::Part KyrSqlReader::TokenPart(const KyrSqlToken& token) const {
  const std::uint16_t id = token.type == NodeType::Keyword && token.keyword
                               ? static_cast<std::uint16_t>(*token.keyword)
                               : 0;
  return {std::make_unique<KyrSqlParseNode>(token.text, token.type, id, token.quoted), 1};
}

KyrSqlReader::Part KyrSqlReader::Take() { return TokenPart(Next()); }

KyrSqlReader::Part KyrSqlReader::TakeKeyword(Keyword keyword, std::string_view expected) {
  if (!Peek().Is(keyword)) Fail(Peek(), expected);
  return Take();
}

KyrSqlReader::Part KyrSqlReader::TakeOptional(std::initializer_list<Keyword> keywords) {
  return IsOneOf(Peek(), keywords) ? Take() : Empty();
}

KyrSqlReader::Part KyrSqlReader::TakePunctuation(std::string_view punctuation) {
  if (!Peek().IsPunctuation(punctuation)) Fail(Peek(), "\"" + String(punctuation) + "\"");
  return Take();
}

KyrSqlReader::Part KyrSqlReader::TakeName(std::string_view expected) {
  if (!Peek().IsName()) Fail(Peek(), expected);
  return Take();
}

KyrSqlReader::Part KyrSqlReader::TakeEscapeWord() {
  // Needs a token that IsEscapeWord accepted, since its keyword is dereferenced. The node gets the
  // text from SqlKeywordText, not the word as typed.
  const KyrSqlToken& token = Next();
  return {
      std::make_unique<KyrSqlParseNode>(String(SqlKeywordText(*token.keyword)), NodeType::Keyword,
                                        static_cast<std::uint16_t>(*token.keyword)),
      1};
}

KyrSqlReader::Part KyrSqlReader::TakeFunctionName() {
  const KyrSqlToken& token = Next();
  // LEFT, RIGHT and INSERT come as keywords. Here they get type Name, id 0 and their spelling in
  // the source, so they look like other function names in the tree.
  String text = token.type == NodeType::Name ? token.text : String(token.source);
  return {std::make_unique<KyrSqlParseNode>(std::move(text), NodeType::Name, 0, token.quoted), 1};
}

void KyrSqlReader::Add(Part& parent, Part child, const KyrSqlToken& link) {
  // The link is recorded only if this child makes the parent higher. The other Add then passes it
  // up, so an error can point at the operator that built the height.
  if (child.height + 1 > parent.height) child.peak = &link;
  Add(parent, std::move(child));
}

void KyrSqlReader::Add(Part& parent, Part child) {
  // Checked before the append, so no parent rises above kMaxHeight: a child of height 999 gives
  // 1000, and one of 1000 fails. With no link to blame, the error points at the current token.
  if (child.height >= KyrSqlParser::kMaxHeight) {
    Fail(child.peak ? *child.peak : Peek(),
         "a tree at most " + Decimal(KyrSqlParser::kMaxHeight) + " levels high");
  }
  if (child.height + 1 > parent.height) {
    parent.height = child.height + 1;
    parent.peak = child.peak;
  }
  parent.node->Append(std::move(child.node));
}

// Adds one level to the higher operand. In a AND b AND c each column has height 2, so the first
// AND has height 3 and the second 4.
KyrSqlReader::Part KyrSqlReader::Binary(Rule rule, Part left, Part op, Part right,
                                        const KyrSqlToken& at) {
  Part node = Node(rule);
  Add(node, std::move(left), at);
  Add(node, std::move(op), at);
  Add(node, std::move(right), at);
  return node;
}

void KyrSqlReader::Fail(const KyrSqlToken& at, std::string_view expected) {
  // For an Error token the lexer's own expectation, if it has one, replaces the caller's, which
  // only tells what the grammar wanted.
  if (at.kind == KyrSqlToken::Kind::Error && !at.expected.empty()) expected = at.expected;
  error_ = "Syntax error at position " + Decimal(at.position + 1) + ": found " + Describe(at) +
           ", expected " + String(expected) + ".";
  throw ReadFailure{};
}

}  // namespace kyr
