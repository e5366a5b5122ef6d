/*
 * Walks the ORDER BY clause and the WHERE condition of a parsed statement and passes what it finds
 * to virtual hooks, which do nothing here. A condition goes down from the whole clause to groups
 * joined by AND and then to single predicates, with a pair of hooks around each level above the
 * predicate. The walks share the status: a failure in one step keeps the following steps and the
 * closing hooks from running. The tables and select columns come first in a full walk, and two
 * lookups give other readers the WHERE and ORDER BY nodes without walking them.
 */
#include "kyr/cursor/parse_node_shape.h"
#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/platform/sql/parse_node.h"

namespace kyr {

using namespace shape;

namespace {

using NodeType = KyrSqlParseNode::NodeType;

struct OperatorType {
  NodeType node;
  KyrPredicateType predicate;
};

// Searched in order by ComparisonType. A comparison whose operator has no row here ends in
// TraverseANDCriteria as a statement too complex.
constexpr OperatorType kOperators[] = {
    {NodeType::Equal, KyrPredicateType::Equal},
    {NodeType::NotEqual, KyrPredicateType::NotEqual},
    {NodeType::Less, KyrPredicateType::Less},
    {NodeType::LessEqual, KyrPredicateType::LessOrEqual},
    {NodeType::Greater, KyrPredicateType::Greater},
    {NodeType::GreaterEqual, KyrPredicateType::GreaterOrEqual},
};

/// The predicate of a comparison's operator node; false for a node that is none.
bool ComparisonType(const KyrSqlParseNode* node, KyrPredicateType& type) {
  // On false `type` is left unset, so a caller may read it only after true.
  if (!node) return false;
  for (const OperatorType& entry : kOperators) {
    if (entry.node == node->Type()) {
      type = entry.predicate;
      return true;
    }
  }
  return false;
}

bool IsOr(const KyrSqlParseNode* node) {
  return Is(node, Rule::Or, 3) && IsKeyword(node->Child(1), "OR");
}

}  // namespace

void KyrSqlParseTreeIterator::TraverseAll() {
  TraverseTableNames();
  // The walks called below start by setting the status back to success, so going on without this
  // test would erase the failure of the step before. The same holds for the tests between them.
  if (!CanGoOn()) return;
  switch (kind_) {
    case KyrStatementKind::Select:
      TraverseSelectColumnNames(tree_);
      if (CanGoOn()) TraverseOrderByColumnNames(tree_);
      if (CanGoOn()) TraverseSelectionCriteria(tree_);
      break;
    case KyrStatementKind::Insert:
    case KyrStatementKind::Update:
      TraverseAssignments();
      break;
    case KyrStatementKind::Unknown:
    case KyrStatementKind::Delete:
    case KyrStatementKind::Call:
      ReportInvalid({});
      break;
  }
}

void KyrSqlParseTreeIterator::TraverseOrderByColumnNames(const KyrSqlParseNode* root) {
  status_.SetCode(KyrStatusCode::Success);
  // `kind_` describes the tree given to SetParseTree, so `root` has to belong to that same
  // statement.
  if (!root || kind_ != KyrStatementKind::Select) {
    ReportInvalid({});
    return;
  }
  const KyrSqlParseNode* statement = root;
  while (Is(statement, Rule::Union)) statement = Child(statement, 0);
  const KyrSqlParseNode* orderBy = Child(Child(statement, 3), 4);
  // A query without ORDER BY has a node without children here; the walk then ends successfully and
  // calls no hook.
  if (ChildCount(orderBy) == 0) return;
  const KyrSqlParseNode* terms = Child(orderBy, 2);
  for (std::size_t i = 0; i < ChildCount(terms) && CanGoOn(); ++i) {
    const KyrSqlParseNode* term = terms->Child(i);
    const KyrSqlParseNode* expression = Child(term, 0);
    String column;
    String range;
    // For `ORDER BY t.a DESC, b` the hook gets ("a", "t", false) and then ("b", "", true). A term
    // that is not a plain column arrives as its printed text with an empty range.
    if (Is(expression, Rule::Column)) {
      GetColumnRange(expression, column, range);
    } else if (expression) {
      column = Print(*expression, false);
    }
    const KyrSqlParseNode* direction = Child(term, 1);
    // Only an explicit DESC makes the order descending; ASC and a missing direction both count as
    // ascending.
    const bool ascending = !IsKeyword(direction, "DESC");
    SetOrderByColumnName(column, range, ascending);
  }
}

void KyrSqlParseTreeIterator::TraverseSelectionCriteria(const KyrSqlParseNode* root) {
  status_.SetCode(KyrStatusCode::Success);
  if (!root) {
    ReportInvalid({});
    return;
  }
  const KyrSqlParseNode* where = nullptr;
  if (kind_ == KyrStatementKind::Select) {
    if (Is(root, Rule::Union)) {
      // Each query of the union has its own condition; the status left is the last one's.
      TraverseSelectionCriteria(Child(root, 0));
      TraverseSelectionCriteria(Child(root, 3));
      return;
    }
    where = Child(Child(root, 3), 1);
  } else if (Is(root, Rule::Update)) {
    where = Child(root, 4);
  } else if (Is(root, Rule::Delete)) {
    where = Child(root, 3);
  } else {
    // A positioned UPDATE or DELETE names its row, not a condition.
    return;
  }
  // Without a WHERE clause no hook is called, not even the outer pair, and the status stays
  // successful.
  if (!Is(where, Rule::Where)) return;
  SetORCriteriaPre();
  if (CanGoOn()) TraverseORCriteria(Child(where, 1));
  // The closing hook runs only after success, so an override cannot count on it to undo what
  // SetORCriteriaPre began.
  if (CanGoOn()) SetORCriteriaPost();
}

void KyrSqlParseTreeIterator::TraverseORCriteria(const KyrSqlParseNode* condition) {
  // Parentheses around the whole condition are peeled off first, so `(a OR b)` gives two groups
  // just as `a OR b` does.
  if (IsInParentheses(condition)) {
    TraverseORCriteria(condition->Child(1));
    return;
  }
  const auto group = [this](const KyrSqlParseNode* operand) {
    SetANDCriteriaPre();
    if (CanGoOn()) TraverseANDCriteria(operand);
    if (CanGoOn()) SetANDCriteriaPost();
  };
  if (!IsOr(condition)) {
    group(condition);
    return;
  }
  // A chain of ORs becomes one list of AND groups.
  for (const KyrSqlParseNode* operand : {condition->Child(0), condition->Child(2)}) {
    // With `a OR b OR c` read as `(a OR b) OR c`, without written parentheses, the left operand is
    // itself an OR and recurses, giving the groups a, b and c side by side. An operand in written
    // parentheses is no OR node, so it opens one group and is unwrapped inside it.
    if (IsOr(operand)) {
      TraverseORCriteria(operand);
    } else {
      group(operand);
    }
    if (!CanGoOn()) return;
  }
}

void KyrSqlParseTreeIterator::TraverseANDCriteria(const KyrSqlParseNode* condition) {
  if (Is(condition, Rule::Parenthesized, 3) && IsInParentheses(condition)) {
    TraverseANDCriteria(condition->Child(1));
  } else if (Is(condition, Rule::Or, 3)) {
    // The right operand of an OR met here joins the group in hand.
    TraverseORCriteria(condition->Child(0));
    if (CanGoOn()) TraverseANDCriteria(condition->Child(2));
  } else if (Is(condition, Rule::And, 3)) {
    TraverseANDCriteria(condition->Child(0));
    if (CanGoOn()) TraverseANDCriteria(condition->Child(2));
  } else if (KyrPredicateType type;
             Is(condition, Rule::Comparison, 3) && ComparisonType(condition->Child(1), type)) {
    // This text lasts only for literals and other expressions: TraverseOnePredicate replaces it
    // when the right side is a parameter or a column.
    String value = Print(*condition->Child(2), false);
    TraverseOnePredicate(condition->Child(0), type, value, false, condition->Child(2));
  } else if (Is(condition, Rule::Like, 5)) {
    const KyrPredicateType type = IsKeyword(condition->Child(1), Keyword::Not)
                                      ? KyrPredicateType::NotLike
                                      : KyrPredicateType::Like;
    // The fifth child holds the ESCAPE part and has children only when one was written. The status
    // is set directly, so the error handler is not asked.
    if (condition->Child(4)->ChildCount() > 0) {
      status_.SetStatementTooComplex();
      return;
    }
    const KyrSqlParseNode* pattern = condition->Child(3);
    String value;
    const KyrSqlParseNode* other = pattern;
    if (Is(pattern, Rule::Parameter)) {
      // The parameter's name and mark come from the predicate step.
    } else if (pattern->IsToken()) {
      value = pattern->Text();
      other = nullptr;
    } else {
      value = Print(*pattern, false);
    }
    TraverseOnePredicate(condition->Child(0), type, value, false, other);
  } else if (Is(condition, Rule::NullTest)) {
    // In `x IS NOT NULL` the third child is NOT; in `x IS NULL` it is not, which selects IsNull.
    const KyrPredicateType type = IsKeyword(Child(condition, 2), "NOT")
                                      ? KyrPredicateType::IsNotNull
                                      : KyrPredicateType::IsNull;
    String value;
    TraverseOnePredicate(Child(condition, 0), type, value, true, nullptr);
  } else {
    // IN, BETWEEN, EXISTS, NOT, sub-queries and bare values are not taken apart.
    status_.SetStatementTooComplex();
  }
}

void KyrSqlParseTreeIterator::TraverseOnePredicate(const KyrSqlParseNode* column,
                                                   KyrPredicateType type, String& value,
                                                   bool nullTest, const KyrSqlParseNode* other) {
  String columnName;
  String range;
  GetColumnRange(column, columnName, range);
  String parameter;
  // The right side decides what the two texts mean. A parameter `:p` gives value "p" and parameter
  // ":", while a bare `?` gives "?" for both. Anything but a parameter or a column keeps the
  // caller's value and an empty parameter.
  if (Is(other, Rule::Parameter)) {
    const KyrSqlParseNode* mark = other->Child(0);
    if (IsPunctuation(mark, "?")) {
      value = "?";
      parameter = "?";
    } else if (IsPunctuation(mark, ":") || IsPunctuation(mark, "[")) {
      const KyrSqlParseNode* name = other->Child(1);
      value = name ? name->Text() : String();
      parameter = mark->Text();
    }
  } else if (Is(other, Rule::Column)) {
    // The column's name goes to `parameter` and its range to `value`: `a.x = b.y` reaches the hook
    // with value "b" and parameter "y".
    GetColumnRange(other, parameter, value);
  }
  if (nullTest) {
    SetPredicate(columnName, range, type, {}, {});
  } else {
    SetPredicate(columnName, range, type, value, parameter);
  }
}

const KyrSqlParseNode* KyrSqlParseTreeIterator::WhereTree() const {
  if (!tree_) return nullptr;
  if (kind_ == KyrStatementKind::Select)
    return Is(tree_, Rule::Union) ? nullptr : Child(Child(tree_, 3), 1);
  // The clause is taken as the last child, whereas TraverseSelectionCriteria reaches it by number,
  // child 4 of an UPDATE and child 3 of a DELETE; a change to either rule's shape must keep both
  // in step.
  if (Is(tree_, Rule::Update) || Is(tree_, Rule::Delete))
    return Child(tree_, tree_->ChildCount() - 1);
  return nullptr;
}

const KyrSqlParseNode* KyrSqlParseTreeIterator::OrderTree() const {
  if (!tree_ || kind_ != KyrStatementKind::Select || Is(tree_, Rule::Union)) return nullptr;
  const KyrSqlParseNode* orderBy = Child(Child(tree_, 3), 4);
  // A clause that was written has three children, the terms being the last; the node of a query
  // without one fails this test and gives null.
  return ChildCount(orderBy) == 3 ? orderBy : nullptr;
}

// The hooks of this class receive nothing.

void KyrSqlParseTreeIterator::SetTableName(const String&, const String&, const String&,
                                           const String&) {}
void KyrSqlParseTreeIterator::SetOrderByColumnName(const String&, const String&, bool) {}
// An override can stop a walk by leaving a failing code in `Status()`, since the walk tests it
// before it moves on to the next hook.
void KyrSqlParseTreeIterator::SetORCriteriaPre() {}
void KyrSqlParseTreeIterator::SetORCriteriaPost() {}
void KyrSqlParseTreeIterator::SetANDCriteriaPre() {}
void KyrSqlParseTreeIterator::SetANDCriteriaPost() {}
void KyrSqlParseTreeIterator::SetPredicate(const String&, const String&, KyrPredicateType,
                                           const String&, const String&) {}
void KyrSqlParseTreeIterator::SetAssign(const String&, const String&, bool, const String&) {}

}  // namespace kyr
