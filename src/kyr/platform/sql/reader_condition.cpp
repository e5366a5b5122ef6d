/*
 * Reads conditions and values with one method per level of binding: Condition handles OR and calls
 * AndCondition, and so on through NotCondition, Predicate, Value, Multiplicative and Unary to
 * Primary, so tighter operators end up deeper in the tree. Primary closes the circle, since its
 * brackets lead back to Condition or to a whole query. Chains of operators are read in loops and
 * lean left, while brackets, signs and NOTs recurse under Nesting. The loops leave the first token
 * they can't use to their caller.
 */
#include <string_view>

#include "kyr/platform/sql/reader.h"

#include "kyr/platform/sql/parser.h"

namespace kyr {
namespace {

bool IsComparison(const KyrSqlToken& token) {
  using NodeType = KyrSqlParseNode::NodeType;
  // Every type numbered from Equal to NotEqual counts as a comparison, so the order of that enum
  // matters: a type placed between the two would become an operator here.
  return token.kind == KyrSqlToken::Kind::Token && token.type >= NodeType::Equal &&
         token.type <= NodeType::NotEqual;
}

// Compares with an upper-case word in any case.
bool SpellsWord(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Folds only a to z, whatever the locale, and leaves the second argument as it is, so that one
    // must already be in upper case: Sum matches SUM, but no name matches sum.
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
  }
  return true;
}

bool IsAggregateName(std::string_view name) {
  for (std::string_view aggregate : {"COUNT", "SUM", "AVG", "MIN", "MAX"}) {
    if (SpellsWord(name, aggregate)) return true;
  }
  return false;
}

}  // namespace

KyrSqlReader::Part KyrSqlReader::Condition() {
  Part left = AndCondition();
  while (Peek().Is(Keyword::Or)) {
    const KyrSqlToken& at = Peek();
    // Taken in a statement of its own. C++ doesn't fix the order in which arguments are evaluated,
    // so a Take() inside the call below could run after the right operand is read.
    Part op = Take();
    left = Binary(Rule::Or, std::move(left), std::move(op), AndCondition(), at);
  }
  return left;
}

KyrSqlReader::Part KyrSqlReader::AndCondition() {
  Part left = NotCondition();
  while (Peek().Is(Keyword::And)) {
    const KyrSqlToken& at = Peek();
    Part op = Take();
    left = Binary(Rule::And, std::move(left), std::move(op), NotCondition(), at);
  }
  return left;
}

// NOT covers the whole predicate after it but no AND: NOT a = 1 AND b reads as (NOT a = 1) AND b.
KyrSqlReader::Part KyrSqlReader::NotCondition() {
  if (!Peek().Is(Keyword::Not)) return Predicate();
  const KyrSqlToken& at = Peek();
  Nesting nesting(*this, at);
  Next();  // the node prints its NOT itself
  Part node = Node(Rule::Not);
  Add(node, NotCondition(), at);
  return node;
}

KyrSqlReader::Part KyrSqlReader::Predicate() {
  if (Peek().Is(Keyword::Exists)) {
    Part node = Node(Rule::Exists);
    Add(node, Take());
    Add(node, QueryInParens());
    return node;
  }
  Part value = Value();
  const KyrSqlToken& at = Peek();
  if (IsComparison(at)) {
    Part op = Take();
    return Binary(Rule::Comparison, std::move(value), std::move(op), Value(), at);
  }
  if (at.Is(Keyword::Is)) {
    Part node = Node(Rule::NullTest);
    Add(node, std::move(value));
    Add(node, Take());
    // Added only when present, so NullTest has three children or four. The tests below hold an
    // Empty in that place instead.
    if (Peek().Is(Keyword::Not)) Add(node, Take());
    Add(node, TakeKeyword(Keyword::Null, "NULL"));
    return node;
  }
  Part negation = Empty();
  if (at.Is(Keyword::Not)) {
    if (!IsOneOf(Peek(1), {Keyword::Like, Keyword::Between, Keyword::In})) {
      // Steps over the NOT so that the error names the token after it, which is the one that
      // doesn't fit.
      Next();
      Fail(Peek(), "LIKE, BETWEEN or IN");
    }
    negation = Take();
  }
  if (Peek().Is(Keyword::Like)) {
    Part node = Node(Rule::Like);
    Add(node, std::move(value));
    Add(node, std::move(negation));
    Add(node, Take());
    Add(node, Value());
    if (Peek().Is(Keyword::Escape)) {
      Part escape = Node(Rule::LikeEscape);
      Add(escape, Take());
      if (Peek().kind != KyrSqlToken::Kind::Token || Peek().type != NodeType::String) {
        Fail(Peek(), "a string");
      }
      Add(escape, Take());
      Add(node, std::move(escape));
    } else {
      Add(node, Empty());
    }
    return node;
  }
  if (Peek().Is(Keyword::Between)) {
    Part node = Node(Rule::Between);
    Add(node, std::move(value));
    Add(node, std::move(negation));
    Add(node, Take());
    Add(node, Value());
    // This AND belongs to BETWEEN. Value stops before it, so x BETWEEN 1 AND 5 AND y uses the
    // first AND here and leaves the second to AndCondition.
    Add(node, TakeKeyword(Keyword::And, "AND"));
    Add(node, Value());
    return node;
  }
  if (Peek().Is(Keyword::In)) {
    Part node = Node(Rule::In);
    Add(node, std::move(value));
    Add(node, std::move(negation));
    Add(node, Take());
    Add(node, InParens());
    return node;
  }
  // A value with no test is a condition by itself. This is also how a bracketed condition, which
  // Primary reads, comes to stand as an operand of AND or OR.
  return value;
}

KyrSqlReader::Part KyrSqlReader::QueryInParens() {
  Nesting nesting(*this, Peek());
  Part node = Node(Rule::Parens);
  Add(node, TakePunctuation("("));
  Add(node, Query());
  Add(node, TakePunctuation(")"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::InParens() {
  Nesting nesting(*this, Peek());
  Part node = Node(Rule::Parens);
  Add(node, TakePunctuation("("));
  Add(node, Peek().Is(Keyword::Select) ? Query() : ValueList(Rule::List));
  Add(node, TakePunctuation(")"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::ValueList(Rule rule) {
  Part list = Node(rule, NodeType::CommaList);
  do {
    Add(list, Value());
  } while (SkipComma());
  return list;
}

// Joins from the left, so a - b - c becomes (a - b) - c; || binds as loosely as + and -.
KyrSqlReader::Part KyrSqlReader::Value() {
  Part left = Multiplicative();
  while (Peek().IsPunctuation("+") || Peek().IsPunctuation("-") || Peek().IsPunctuation("||")) {
    const KyrSqlToken& at = Peek();
    Part op = Take();
    left = Binary(Rule::Arithmetic, std::move(left), std::move(op), Multiplicative(), at);
  }
  return left;
}

KyrSqlReader::Part KyrSqlReader::Multiplicative() {
  Part left = Unary();
  while (Peek().IsPunctuation("*") || Peek().IsPunctuation("/")) {
    const KyrSqlToken& at = Peek();
    Part op = Take();
    left = Binary(Rule::Arithmetic, std::move(left), std::move(op), Unary(), at);
  }
  return left;
}

KyrSqlReader::Part KyrSqlReader::Unary() {
  const KyrSqlToken& at = Peek();
  if (!at.IsPunctuation("+") && !at.IsPunctuation("-")) return Primary();
  Nesting nesting(*this, at);
  // Value has already taken an operator between two operands, so what is seen here is a sign: a -
  // 5 stays a subtraction, a - -5 holds the literal -5, and - -5 gives a Sign over -5.
  const KyrSqlToken& next = Peek(1);
  if (next.kind == KyrSqlToken::Kind::Token &&
      (next.type == NodeType::Integer || next.type == NodeType::Number)) {
    // A sign joins the number it stands before, so that a signed literal is one token.
    Next();
    Part number = Take();
    return {std::make_unique<KyrSqlParseNode>(at.text + number.node->Text(), next.type), 1};
  }
  Part node = Node(Rule::Sign);
  Add(node, Take());
  Add(node, Unary(), at);
  return node;
}

KyrSqlReader::Part KyrSqlReader::Primary() {
  const KyrSqlToken& at = Peek();
  if (at.kind == KyrSqlToken::Kind::Token) {
    switch (at.type) {
      case NodeType::String:
      case NodeType::Integer:
      case NodeType::Number:
        return Take();
      case NodeType::Keyword:
        if (IsOneOf(at, {Keyword::Null, Keyword::True, Keyword::False})) return Take();
        // LEFT, RIGHT and INSERT are functions only with a bracket right after them; otherwise
        // they are no value and fail below.
        if (IsFunctionName(at) && Peek(1).IsPunctuation("(")) return Function();
        break;
      case NodeType::Name:
        return Peek(1).IsPunctuation("(") ? Function() : Column();
      case NodeType::Punctuation:
        if (StartsParameter(at)) return Parameter();
        if (at.IsPunctuation("{")) return Escape();
        if (at.IsPunctuation("(")) return Parenthesized();
        break;
      default:
        break;
    }
  }
  Fail(at, "a value");
}

KyrSqlReader::Part KyrSqlReader::Column() {
  constexpr std::size_t kMostNames = 4;
  // Only the last name is the column's, and which one that is shows only when no dot follows, so
  // the names are collected first. s.t.c gives five children: s, dot, t, dot and the ColumnName
  // holding c.
  std::vector<Part> names;
  names.push_back(Take());
  while (names.size() < kMostNames && Peek().IsPunctuation(".")) {
    Next();
    names.push_back(TakeName("a name after \".\""));
  }
  Part node = Node(Rule::Column);
  if (names.size() == 1) {
    Add(node, std::move(names.front()));
    return node;
  }
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Add(node, std::move(names[i]));
    Add(node, {std::make_unique<KyrSqlParseNode>(".", NodeType::Punctuation), 1});
  }
  // The column's name is both the holder's text and its child's, for either way of reading it.
  Part holder = {std::make_unique<KyrSqlParseNode>(names.back().node->Text(), NodeType::Sequence,
                                                   KyrSqlParser::RuleID(Rule::ColumnName)),
                 1};
  Add(holder, std::move(names.back()));
  Add(node, std::move(holder));
  return node;
}

KyrSqlReader::Part KyrSqlReader::Parameter() {
  Part node = Node(Rule::Parameter);
  const bool bracket = Peek().IsPunctuation("[");
  // A ? stands alone, :name makes two children and [name] three.
  const bool named = bracket || Peek().IsPunctuation(":");
  Add(node, Take());
  if (named) {
    if (Peek().kind != KyrSqlToken::Kind::ParameterName) {
      Fail(Peek(), "a parameter name right after \":\"");
    }
    const KyrSqlToken& name = Next();
    Add(node, {std::make_unique<KyrSqlParseNode>(name.text, NodeType::Name), 1});
  }
  if (bracket) Add(node, TakePunctuation("]"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::Escape() {
  Nesting nesting(*this, Peek());
  Part node = Node(Rule::Function);
  Add(node, Take());
  Part content = Node(Rule::EscapeContent);
  const KyrSqlToken& word = Peek();
  if (IsEscapeWord(word, Keyword::D) || IsEscapeWord(word, Keyword::T) ||
      IsEscapeWord(word, Keyword::Ts)) {
    Add(content, TakeEscapeWord());
    if (Peek().kind != KyrSqlToken::Kind::Token || Peek().type != NodeType::String) {
      Fail(Peek(), "a string");
    }
    Add(content, Take());
  } else if (IsEscapeWord(word, Keyword::Fn)) {
    Add(content, TakeEscapeWord());
    // Function takes its name and bracket unchecked, so both are tested here, as Primary does
    // before its own call.
    if (!IsFunctionName(Peek()) || !Peek(1).IsPunctuation("(")) Fail(Peek(), "a function");
    Add(content, Function());
  } else {
    Fail(word, "D, T, TS or FN");
  }
  Add(node, std::move(content));
  Add(node, TakePunctuation("}"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::Function() {
  const KyrSqlToken& name = Peek();
  // A quoted "COUNT" isn't an aggregate but an ordinary function, with an argument list of any
  // length.
  if (name.IsName() && !name.quoted && IsAggregateName(name.text)) return Aggregate();
  Part node = Node(Rule::Function);
  Add(node, TakeFunctionName());
  Nesting nesting(*this, Peek());
  Add(node, Take());
  Add(node, Peek().IsPunctuation(")") ? Node(Rule::Arguments, NodeType::CommaList)
                                      : ValueList(Rule::Arguments));
  Add(node, TakePunctuation(")"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::Aggregate() {
  const bool count = SpellsWord(Peek().text, "COUNT");
  Part node = Node(Rule::Aggregate);
  Add(node, Take());
  Nesting nesting(*this, Peek());
  Add(node, Take());
  Part quantifier = TakeOptional({Keyword::All, Keyword::Distinct});
  // Read before the move below, which leaves quantifier without a node.
  const bool quantified = quantifier.node->IsToken();
  Add(node, std::move(quantifier));
  // The star is for COUNT without ALL or DISTINCT. SUM(*) and COUNT(DISTINCT *) go to Value and
  // fail at the star.
  if (count && !quantified && Peek().IsPunctuation("*")) {
    Add(node, Take());
  } else {
    Add(node, Value());
  }
  Add(node, TakePunctuation(")"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::Parenthesized() {
  Nesting nesting(*this, Peek());
  // A query gets the rule Parens, and anything else Parenthesized. Only the token after the
  // bracket decides, so ((SELECT ...)) becomes a Parenthesized around a Parens.
  if (Peek(1).Is(Keyword::Select)) {
    Part node = Node(Rule::Parens);
    Add(node, Take());
    Add(node, Query());
    Add(node, TakePunctuation(")"));
    return node;
  }
  Part node = Node(Rule::Parenthesized);
  Add(node, Take());
  Add(node, Condition());
  Add(node, TakePunctuation(")"));
  return node;
}

}  // namespace kyr
