#include "kyr/platform/sql/reader.h"

namespace kyr {

KyrSqlReader::Part KyrSqlReader::From() {
  Part node = Node(Rule::From);
  Add(node, TakeKeyword(Keyword::From, "FROM"));
  Part items = Node(Rule::List, NodeType::CommaList);
  do {
    Add(items, FromItem());
  } while (SkipComma());
  Add(node, std::move(items));
  return node;
}

KyrSqlReader::Part KyrSqlReader::FromItem() {
  TablePrimary first = ReadTablePrimary();
  if (!StartsJoin(Peek())) return AsListItem(std::move(first));
  return JoinChain(std::move(first));
}

KyrSqlReader::TablePrimary KyrSqlReader::ReadTablePrimary() {
  const KyrSqlToken& first = Peek();
  TablePrimary primary;
  if (first.IsPunctuation("{")) {
    primary.node = JoinEscape();
  } else if (first.IsPunctuation("(")) {
    primary.node = Peek(1).Is(Keyword::Select) ? DerivedTable() : ParenthesizedJoin();
  } else if (first.IsName()) {
    primary.isTable = true;
    primary.node = TableName(Rule::TableName);
    if (Peek().Is(Keyword::As)) {
      primary.as = Take();
      primary.alias = TakeName("an alias for the table");
    } else if (Peek().IsName()) {
      primary.alias = Take();
    }
  } else {
    Fail(first, "a table name, \"(\" or \"{\"");
  }
  return primary;
}

KyrSqlReader::Part KyrSqlReader::JoinEscape() {
  Nesting nesting(*this, Peek());
  Part node = Node(Rule::TableReference);
  Add(node, Take());
  if (!IsEscapeWord(Peek(), Keyword::Oj)) Fail(Peek(), "OJ");
  Add(node, TakeEscapeWord());
  TablePrimary first = ReadTablePrimary();
  if (StartsJoin(Peek())) {
    Add(node, JoinChain(std::move(first)));
  } else if (first.node.node->IsRule(Rule::ParenthesizedJoin)) {
    // The braces already enclose the join, so its parentheses are dropped.
    Add(node, {first.node.node->Remove(1), first.node.height - 1});
  } else {
    Fail(Peek(), "JOIN");
  }
  Add(node, TakePunctuation("}"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::DerivedTable() {
  Nesting nesting(*this, Peek());
  Part node = Node(Rule::TableReference);
  Add(node, Take());
  Add(node, Query());
  Add(node, TakePunctuation(")"));
  Add(node, TakeOptional({Keyword::As}));
  Add(node, TakeName("a name for the derived table"));
  Add(node, Empty());
  return node;
}

KyrSqlReader::Part KyrSqlReader::ParenthesizedJoin() {
  Nesting nesting(*this, Peek());
  Part open = Take();
  TablePrimary first = ReadTablePrimary();
  if (!StartsJoin(Peek())) {
    if (!first.node.node->IsRule(Rule::ParenthesizedJoin)) Fail(Peek(), "JOIN");
    // One pair of parentheses around a join is kept; those around it are dropped.
    TakePunctuation(")");
    return std::move(first.node);
  }
  Part join = JoinChain(std::move(first));
  Part node = Node(Rule::ParenthesizedJoin);
  Add(node, std::move(open));
  Add(node, std::move(join));
  Add(node, TakePunctuation(")"));
  return node;
}

KyrSqlReader::Part KyrSqlReader::JoinChain(TablePrimary first) {
  Part left = AsJoinOperand(std::move(first));
  while (StartsJoin(Peek())) left = JoinTail(std::move(left));
  return left;
}

KyrSqlReader::Part KyrSqlReader::JoinTail(Part left) {
  const KyrSqlToken& at = Peek();
  if (at.Is(Keyword::Cross)) {
    Part node = Node(Rule::CrossJoin);
    Add(node, std::move(left), at);
    Add(node, Take());
    Add(node, TakeKeyword(Keyword::Join, "JOIN"));
    Add(node, JoinOperand(), at);
    Add(node, Empty());
    return node;
  }
  Part node = Node(Rule::Join);
  Add(node, std::move(left), at);
  const bool natural = at.Is(Keyword::Natural);
  if (natural) Add(node, Take());
  Add(node, JoinType());
  Add(node, TakeKeyword(Keyword::Join, "JOIN"));
  Add(node, JoinOperand(), at);
  if (!natural) {
    Part condition = Node(Rule::JoinCondition);
    Add(condition, TakeKeyword(Keyword::On, "ON"));
    Add(condition, Condition(), at);
    Add(node, std::move(condition), at);
  }
  return node;
}

KyrSqlReader::Part KyrSqlReader::JoinType() {
  Part type = Node(Rule::JoinType);
  if (Peek().Is(Keyword::Inner)) {
    Add(type, Take());
  } else if (IsOneOf(Peek(), {Keyword::Left, Keyword::Right, Keyword::Full})) {
    Part side = Node(Rule::Side);
    Add(side, Take());
    Add(type, std::move(side));
    Add(type, TakeOptional({Keyword::Outer}));
  }
  return type;
}

KyrSqlReader::Part KyrSqlReader::JoinOperand() { return AsJoinOperand(ReadTablePrimary()); }

bool KyrSqlReader::StartsJoin(const KyrSqlToken& token) const {
  return IsOneOf(token, {Keyword::Join, Keyword::Inner, Keyword::Left, Keyword::Right,
                         Keyword::Full, Keyword::Natural, Keyword::Cross});
}

KyrSqlReader::Part KyrSqlReader::TableName(Rule rule) {
  Part node = Node(rule);
  Add(node, TakeName("a name"));
  for (int names = 1; names < 3 && Peek().IsPunctuation("."); ++names) {
    Add(node, Take());
    Add(node, TakeName("a name after \".\""));
  }
  return node;
}

KyrSqlReader::Part KyrSqlReader::AsListItem(TablePrimary primary) {
  if (primary.isTable && !primary.alias.node) return std::move(primary.node);
  return AsJoinOperand(std::move(primary));
}

KyrSqlReader::Part KyrSqlReader::AsJoinOperand(TablePrimary primary) {
  if (!primary.isTable) return std::move(primary.node);
  Part node = Node(Rule::TableReference);
  Add(node, std::move(primary.node));
  Add(node, primary.as.node ? std::move(primary.as) : Empty());
  Add(node, primary.alias.node ? std::move(primary.alias) : Empty());
  Add(node, Empty());
  return node;
}

}  // namespace kyr
