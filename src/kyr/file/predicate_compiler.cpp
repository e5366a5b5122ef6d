/*
 * Compiles a parsed WHERE condition into a postfix list by walking the parse tree depth first:
 * operands are appended before the operator that consumes them. Start finds the condition in the
 * statement, Execute picks a handler by the node's rule, and the handlers call Execute again for
 * their parts. Refusals travel through the shared status, and once it holds an error Execute does
 * nothing more. Enclosing handlers still append their operators after a refusal, so the list may
 * then be incomplete and the status must be checked before it is run. Columns and parameters have
 * to be set before Start, or references to them are refused.
 */
#include "kyr/file/predicate_compiler.h"

#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/file/operators.h"
#include "kyr/file/sql_analyzer.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/sql/parser.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using NodeType = KyrSqlParseNode::NodeType;
using Rule = KyrSqlParseNode::Rule;
using Code = KyrOperatorCode;

// The test for 0 keeps a token without an id from matching a keyword whose lookup also gives 0.
bool IsKeyword(const KyrSqlParseNode& node, std::string_view keyword) {
  return node.IsToken() && node.Id() != 0 && node.Id() == KyrSqlParser::StrToTokenID(keyword);
}

bool IsTruthLiteral(const KyrSqlParseNode& node) {
  return IsKeyword(node, "TRUE") || IsKeyword(node, "FALSE");
}

// A bare name counts as a literal here and becomes a constant, although ComparableOnTheRight does
// not accept one.
bool IsLiteral(const KyrSqlParseNode& node) {
  switch (node.Type()) {
    case NodeType::Name:
    case NodeType::String:
    case NodeType::Integer:
    case NodeType::Number:
      return true;
    default:
      return IsTruthLiteral(node);
  }
}

bool IsEscape(const KyrSqlParseNode& node) {
  return node.IsRule(Rule::Function) && node.ChildCount() > 0 && node.Child(0)->IsPunctuation("{");
}

/// The text of a date, time or timestamp escape; null for any other escape.
const KyrSqlParseNode* DateEscapeText(const KyrSqlParseNode& node) {
  // The accepted shape is a brace followed by a node of exactly two children, a keyword and a
  // string, as in {D '2001-02-03'}.
  if (!IsEscape(node) || node.ChildCount() < 2) return nullptr;
  const KyrSqlParseNode& content = *node.Child(1);
  if (content.ChildCount() != 2) return nullptr;
  const KyrSqlParseNode& kind = *content.Child(0);
  if (kind.Type() != NodeType::Keyword ||
      !(IsKeyword(kind, "D") || IsKeyword(kind, "T") || IsKeyword(kind, "TS")))
    return nullptr;
  return content.Child(1)->Type() == NodeType::String ? content.Child(1) : nullptr;
}

// Consulted only when the left side is not a column. So 5 = 5 passes, while 5 = a with a column on
// the right is refused, and so is 5 = -3, because a signed number is a node of two children and
// not a number token.
bool ComparableOnTheRight(const KyrSqlParseNode& node) {
  const NodeType type = node.Type();
  return type == NodeType::String || type == NodeType::Integer || type == NodeType::Number ||
         IsTruthLiteral(node) || node.IsRule(Rule::Parameter) || IsEscape(node);
}

// Anything unlisted becomes Equal, so callers must first check the token with IsComparisonToken.
Code ComparisonCode(NodeType type) {
  switch (type) {
    case NodeType::NotEqual:
      return Code::NotEqual;
    case NodeType::Less:
      return Code::Less;
    case NodeType::LessEqual:
      return Code::LessEqual;
    case NodeType::GreaterEqual:
      return Code::GreaterEqual;
    case NodeType::Greater:
      return Code::Greater;
    default:
      return Code::Equal;
  }
}

// Relies on the comparison tokens lying together in the enumeration, from Equal to NotEqual.
// Another kind placed between them would pass here and be compiled as Equal.
bool IsComparisonToken(NodeType type) {
  return type >= NodeType::Equal && type <= NodeType::NotEqual;
}

wum::OUString ToUnicode(const String& text) { return StringToOUString(text, TextEncoding::System); }

}  // namespace

KyrPredicateCompiler::KyrPredicateCompiler(KyrSQLAnalyzer* analyzer, KyrStatus& status)
    : status_(status), analyzer_(analyzer) {}

void KyrPredicateCompiler::SetParameters(const ODbRef<KyrColumns>& parameterColumns,
                                         const String& parameterTexts) {
  parameterColumns_ = parameterColumns;
  parameterTexts_ = parameterTexts;
}

bool KyrPredicateCompiler::Failed() const { return status_.GetCode() == KyrStatusCode::Error; }

void KyrPredicateCompiler::SetNotConvertible() {
  status_.Set(KyrStatusCode::Error, sqlstate::kNotCapable,
              KyrStatus::CreateErrorMessage(KyrResId(KyrMessage::ValueNotConvertible).c_str()), 0,
              {});
}

// The list owns the operand. The returned pointer lets a caller adjust the operand in place and
// holds only until the list drops it, as Clean does.
KyrOperand* KyrPredicateCompiler::Append(std::unique_ptr<KyrOperand> operand) {
  KyrOperand* made = operand.get();
  codeList_.push_back(std::move(operand));
  return made;
}

void KyrPredicateCompiler::Append(std::unique_ptr<KyrOperator> op) {
  codeList_.push_back(std::move(op));
}

void KyrPredicateCompiler::Start(const KyrSqlParseNode* statement) {
  if (!statement || Failed()) return;
  const KyrSqlParseNode* where = nullptr;
  if (statement->IsRule(Rule::Select)) {
    // The clause's position depends on the statement: child 1 of a SELECT's table expression,
    // child 4 of an UPDATE, child 3 of a DELETE.
    const KyrSqlParseNode* tableExpression = statement->Child(3);
    where = tableExpression ? tableExpression->Child(1) : nullptr;
  } else if (statement->IsRule(Rule::Update)) {
    where = statement->Child(4);
  } else if (statement->IsRule(Rule::Delete)) {
    where = statement->Child(3);
  } else if (statement->IsRule(Rule::UpdateCurrent) || statement->IsRule(Rule::DeleteCurrent)) {
    // Without a cursor to name, WHERE CURRENT OF would leave no condition and touch every row.
    status_.SetStatementTooComplex();
    return;
  }
  // A clause of any other shape counts as no condition. The list then gains nothing, and the
  // interpreter takes an empty list as true for every row.
  if (where && where->IsRule(Rule::Where) && where->ChildCount() == 2) Execute(where->Child(1));
}

// Only a node that reaches Execute_Operand can return an operand. Conditions and parenthesised
// nodes return null even on success, so null alone does not mean failure.
KyrOperand* KyrPredicateCompiler::Execute(const KyrSqlParseNode* node) {
  if (!node || Failed()) return nullptr;
  if (node->ChildCount() == 3 && node->Child(0)->IsPunctuation("(") &&
      node->Child(2)->IsPunctuation(")")) {
    // Parentheses need no code of their own, since the postfix order already carries the grouping.
    Execute(node->Child(1));
    return nullptr;
  }
  if ((node->IsRule(Rule::Or) || node->IsRule(Rule::And)) && node->ChildCount() == 3) {
    // Both sides go before the junction: a = 1 AND b = 2 becomes a, 1, =, b, 2, =, AND.
    Execute(node->Child(0));
    Execute(node->Child(2));
    const KyrSqlParseNode& junction = *node->Child(1);
    if (IsKeyword(junction, "OR")) {
      Append(std::make_unique<KyrOp_OR>());
      hasOr_ = true;
    } else if (IsKeyword(junction, "AND")) {
      Append(std::make_unique<KyrOp_AND>());
    }
    return nullptr;
  }
  if (node->IsRule(Rule::Comparison)) {
    Execute_COMPARE(*node);
    return nullptr;
  }
  if (node->IsRule(Rule::Like)) {
    Execute_LIKE(*node);
    return nullptr;
  }
  if (node->IsRule(Rule::NullTest)) {
    Execute_ISNULL(*node);
    return nullptr;
  }
  return Execute_Operand(*node);
}

void KyrPredicateCompiler::Execute_COMPARE(const KyrSqlParseNode& node) {
  if (node.ChildCount() != 3 || !IsComparisonToken(node.Child(1)->Type())) {
    status_.SetStatementTooComplex();
    return;
  }
  const KyrSqlParseNode& leftNode = *node.Child(0);
  const KyrSqlParseNode& rightNode = *node.Child(2);
  // With a column on the left the right side is not restricted here; Execute_Operand refuses what
  // it cannot compile.
  if (!leftNode.IsRule(Rule::Column) && !ComparableOnTheRight(rightNode)) {
    status_.SetStatementTooComplex();
    return;
  }
  const Code code = ComparisonCode(node.Child(1)->Type());
  const KyrOperand* left = Execute(&leftNode);
  KyrOperand* right = Execute(&rightNode);
  Append(std::make_unique<KyrOp_COMPARE>(code));
  // Only a string token written directly on the right is checked. The operand is already in the
  // list, so a conversion changes the compiled program itself. The type test must precede the
  // cast.
  if (left && right && rightNode.Type() == NodeType::String && !Failed() &&
      right->IsA(KyrOperandConst::StaticType()))
    CheckLiteral(*left, static_cast<KyrOperandConst&>(*right));
}

void KyrPredicateCompiler::CheckLiteral(const KyrOperand& left, KyrOperandConst& literal) {
  switch (left.GetOperandType()) {
    // Whole-number and bit columns refuse every string literal, even one that spells a number, so
    // a = '5' fails on an INTEGER column.
    case KyrDatabaseType::Integer:
    case KyrDatabaseType::SmallInt:
    case KyrDatabaseType::TinyInt:
    case KyrDatabaseType::Bit:
      SetNotConvertible();
      return;
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
    case KyrDatabaseType::Real:
    case KyrDatabaseType::Double:
    case KyrDatabaseType::Date:
    case KyrDatabaseType::Time:
    case KyrDatabaseType::Timestamp:
      // Converting now reports unusable text once, at compile time, instead of while rows are
      // evaluated.
      try {
        literal.ConvertToDouble();
      } catch (const CannotConvertException&) {
        SetNotConvertible();
      }
      return;
    // Other types, character columns among them, keep the literal as text.
    default:
      return;
  }
}

void KyrPredicateCompiler::Execute_LIKE(const KyrSqlParseNode& node) {
  // The children are the column, an optional NOT, the LIKE keyword, the pattern and the escape
  // clause. All are checked before the first append, so a malformed LIKE adds nothing to the list.
  if (node.ChildCount() != 5 || !node.Child(0)->IsRule(Rule::Column)) {
    status_.SetInvalidStatement();
    return;
  }
  const bool negated = IsKeyword(*node.Child(1), "NOT");
  const KyrSqlParseNode& pattern = *node.Child(3);
  if (pattern.Type() != NodeType::String && !pattern.IsRule(Rule::Parameter)) {
    status_.SetInvalidStatement();
    return;
  }
  // Zero means no escape character; an absent clause and an empty literal both leave it so.
  char16_t escape = 0;
  const KyrSqlParseNode& escapeClause = *node.Child(4);
  if (escapeClause.ChildCount() == 2 && escapeClause.Child(1)->Type() == NodeType::String) {
    // The escape is the literal's first character, whole.
    const wum::OUString text = ToUnicode(escapeClause.Child(1)->Text());
    escape = text.empty() ? 0 : text[0];
  } else if (escapeClause.ChildCount() != 0) {
    // A clause that is present but does not end in a string, such as one with a parameter, is
    // refused.
    status_.SetInvalidStatement();
    return;
  }
  Execute(node.Child(0));
  Execute(&pattern);
  if (negated)
    Append(std::make_unique<KyrOp_NOTLIKE>(escape));
  else
    Append(std::make_unique<KyrOp_LIKE>(escape));
}

void KyrPredicateCompiler::Execute_ISNULL(const KyrSqlParseNode& node) {
  if (node.ChildCount() < 3 || !node.Child(0)->IsRule(Rule::Column)) {
    status_.SetInvalidStatement();
    return;
  }
  // NOT, when present, is the third child, after the column and IS. Only one operand is appended,
  // as the test takes a single value.
  const bool negated = IsKeyword(*node.Child(2), "NOT");
  Execute(node.Child(0));
  if (negated)
    Append(std::make_unique<KyrOp_ISNOTNULL>());
  else
    Append(std::make_unique<KyrOp_ISNULL>());
}

KyrOperand* KyrPredicateCompiler::Execute_Operand(const KyrSqlParseNode& node) {
  if (node.IsRule(Rule::Column)) {
    // A qualifier is not compared: the condition is about the one table of the statement.
    const KyrSqlParseNode* name = node.ChildCount() ? node.Child(node.ChildCount() - 1) : nullptr;
    // The name is the last child, so T.A is looked up as A. Without a column list every reference
    // counts as unknown.
    const KyrColumn* column = name && columns_ ? columns_->Find(name->Text()) : nullptr;
    if (!column) {
      // The statement is valid SQL; only the name tells the user what to mend.
      status_.SetInvalidStatement();
      // Sets the same code, state and message again, now with the column's name attached.
      if (name)
        status_.Set(status_.GetCode(), status_.GetSQLState(), status_.GetMessage(), 0,
                    name->Text());
      return nullptr;
    }
    // An analyzer may supply its own kind of column operand; without one a plain operand is made.
    return Append(analyzer_ ? analyzer_->CreateOperandAttr(column)
                            : std::make_unique<KyrOperandAttr>(column));
  }
  if (node.IsRule(Rule::Parameter)) {
    if (!parameterColumns_) {
      status_.SetInvalidStatement();
      return nullptr;
    }
    return Append(std::make_unique<KyrOperandParam>(node, parameterTexts_, *parameterColumns_));
  }
  if (IsLiteral(node))
    return Append(std::make_unique<KyrOperandConst>(node, ToUnicode(node.Text())));
  // A signed number arrives as two nodes. The texts are joined, so - and 5 give "-5", while the
  // number's own node is passed on with it.
  if (node.ChildCount() == 2 &&
      (node.Child(0)->IsPunctuation("+") || node.Child(0)->IsPunctuation("-")) &&
      (node.Child(1)->Type() == NodeType::Integer || node.Child(1)->Type() == NodeType::Number))
    return Append(std::make_unique<KyrOperandConst>(
        *node.Child(1), ToUnicode(node.Child(0)->Text() + node.Child(1)->Text())));
  if (IsEscape(node)) {
    const KyrSqlParseNode* text = DateEscapeText(node);
    if (!text) {
      status_.SetStatementTooComplex();
      return nullptr;
    }
    // The text is converted whatever it is compared with, unlike a plain string literal, whose
    // conversion depends on the column's type.
    auto constant = std::make_unique<KyrOperandConst>(*text, ToUnicode(text->Text()));
    try {
      constant->ConvertToDouble();
    } catch (const CannotConvertException&) {
      SetNotConvertible();
      return nullptr;
    }
    return Append(std::move(constant));
  }
  status_.SetStatementTooComplex();
  return nullptr;
}

}  // namespace kyr
