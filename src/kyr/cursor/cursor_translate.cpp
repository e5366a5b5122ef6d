/*
 * Rewrites a statement before it goes to the driver and describes its parameters. Translate()
 * parses the text, turns inner joins into a table list with a WHERE condition, parses the result
 * again, replaces named markers by question marks, qualifies bare table names, and prints the tree
 * back into the statement. On the way it collects the marker nodes and their names in statement
 * order, and DescribeParameter() later matches the two by index. The marker nodes point into the
 * parse tree, so they are good only as long as that tree lives.
 */
#include <memory>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/table.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/sql/parser.h"

namespace kyr {
namespace {

using Node = KyrSqlParseNode;
using Rule = KyrSqlParseNode::Rule;
using NodeType = KyrSqlParseNode::NodeType;

std::unique_ptr<Node> Punctuation(const char* text) {
  return std::make_unique<Node>(text, NodeType::Punctuation);
}

std::unique_ptr<Node> Name(const String& text) {
  return std::make_unique<Node>(text, NodeType::Name);
}

/// The condition `a AND b`, which prints its operands in parentheses where they need them.
std::unique_ptr<Node> And(std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
  auto node = std::make_unique<Node>("", NodeType::Sequence, KyrSqlParser::RuleID(Rule::And));
  node->Append(std::move(left));
  node->Append(std::make_unique<Node>("AND", NodeType::Keyword,
                                      static_cast<std::uint16_t>(Node::Keyword::And)));
  node->Append(std::move(right));
  return node;
}

/// The tables and ON conditions of a FROM item made only of inner joins, in the order the
/// statement writes them.
struct FlatJoin {
  // Both lists hold copies, so a flattening that gives up halfway leaves the statement's own tree
  // as it was. The flag tells a real join from a plain comma list, which needs no rewrite.
  std::vector<std::unique_ptr<Node>> tables;
  std::vector<std::unique_ptr<Node>> conditions;
  bool joined = false;
};

bool IsInnerJoinType(const Node& type) {
  // Exactly one INNER keyword is accepted; with any other join type node Flatten() gives up.
  return type.IsRule(Rule::JoinType) && type.ChildCount() == 1 &&
         type.Child(0)->Id() == static_cast<std::uint16_t>(Node::Keyword::Inner);
}

/// Flattens one FROM item or join operand; false when it holds anything whose meaning a
/// comma list and a WHERE condition cannot carry (outer, natural or cross joins, derived
/// tables).
bool Flatten(const Node& node, FlatJoin& flat) {
  if (node.IsRule(Rule::TableName)) {
    flat.tables.push_back(std::make_unique<Node>(node));
    return true;
  }
  if (node.IsRule(Rule::TableReference)) {
    // The reference is copied whole, so a correlation name stays with its table.
    if (node.ChildCount() == 4 && node.Child(0)->IsRule(Rule::TableName)) {
      flat.tables.push_back(std::make_unique<Node>(node));
      return true;
    }
    // The braces of an escape such as { oj ... } are dropped and only the join inside is
    // flattened.
    if (node.ChildCount() == 4 && node.Child(0)->IsPunctuation("{"))
      return Flatten(*node.Child(2), flat);
    return false;
  }
  if (node.IsRule(Rule::ParenthesizedJoin) && node.ChildCount() == 3)
    return Flatten(*node.Child(1), flat);
  if (node.IsRule(Rule::Join) && node.ChildCount() == 5 && IsInnerJoinType(*node.Child(1)) &&
      node.Child(4)->IsRule(Rule::JoinCondition) && node.Child(4)->ChildCount() == 2) {
    // Operands come before the join's own condition, which is the order of the text. For (a INNER
    // JOIN b ON c1) INNER JOIN c ON c2 this gives the tables a, b, c and the conditions c1, c2.
    if (!Flatten(*node.Child(0), flat) || !Flatten(*node.Child(3), flat)) return false;
    flat.conditions.push_back(std::make_unique<Node>(*node.Child(4)->Child(1)));
    flat.joined = true;
    return true;
  }
  return false;
}

/// The condition of a WHERE clause node, or null for an absent clause.
const Node* WhereCondition(const Node& where) {
  // The second child is the condition after the keyword; a node without two children stands for a
  // statement that has no such clause.
  return where.IsRule(Rule::Where) && where.ChildCount() == 2 ? where.Child(1) : nullptr;
}

/// The range of a range name, or null when the statement has none of that name. A table named
/// without a correlation name is found by its bare name too: the owner that the translation
/// put before its name must not hide it from the columns that name it as written.
const KyrTableRef* FindRange(const KyrTableRangeMap& ranges, const String& range) {
  // An exact match wins over one by bare name.
  if (const KyrTableRef* entry = ranges.Find(range)) return entry;
  for (std::uint32_t i = 0; i < ranges.Count(); ++i) {
    const String key = ranges.GetKey(i);
    // The key needs at least one character and a dot before the name. For ORDERS and the key
    // SALES.ORDERS, of 6 and 12 characters, the dot is looked for at index 5, and the last 6
    // characters are then compared. The first range that fits is returned.
    if (key.size() <= range.size() + 1 || key[key.size() - range.size() - 1] != '.') continue;
    const std::string_view last = std::string_view(key).substr(key.size() - range.size());
    if (ranges.IsCaseSensitive() ? last == range : EqualsIgnoreCase(last, range))
      return ranges.GetObject(i);
  }
  return nullptr;
}

const KyrSqlDescriptor* Descriptor(const XDatabaseDescriptorRef& metaData) {
  // Gives null when the metadata is absent or of another class.
  return dynamic_cast<const KyrSqlDescriptor*>(metaData.get());
}

}  // namespace

void KyrCursor::Translate(bool keepJoins) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return;
  }
  if (statement_.empty()) {
    Status().Set(KyrStatusCode::Error, sqlstate::kSyntaxOrAccess,
                 KyrResId(KyrMessage::EmptyStatement), 0, {});
    return;
  }
  Status().SetCode(KyrStatusCode::Success);
  // Cleared before the option is tested, so an untranslated statement never keeps the parameter
  // names of an earlier one.
  parameterText_.clear();
  if (!options_.Has(CursorOption::Translate)) return;
  if (!ParseStatement()) return;
  statement_ = ResolveInnerJoin(keepJoins);
  // The join rewrite produces text only. PrepareStatement() edits a tree and keeps pointers into
  // it, so the new text must have its own tree first.
  if (!ParseStatement()) return;
  PrepareStatement(connection, parseTree_.get(), parameterText_);
  while (parameterText_.ends_with(';')) parameterText_.pop_back();
  if (Status().IsError()) return;
  // Comes last, because it prints the tree with the edits that PrepareStatement() made.
  DriverTranslate();
}

bool KyrCursor::ParseStatement() {
  // The old tree goes before the parse, so a failure leaves no tree that belongs to another
  // statement.
  DropParseTree();
  const KyrSqlParser* parser = GetConnection()->GetSqlParser();
  if (!parser) {
    Status().SetConnectionLost();
    return false;
  }
  String error;
  std::unique_ptr<Node> tree = parser->ParseTree(error, statement_);
  if (!tree) {
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, error, 0, {});
    return false;
  }
  parseTree_ = std::move(tree);
  return true;
}

void KyrCursor::DriverTranslate() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return;
  }
  if (!parseTree_) return;
  const XDatabaseDescriptorRef metaData = connection->GetMetaData();
  // ParseNodeToStr() adds to the string it is given, so the old text has to be removed first.
  statement_.clear();
  parseTree_->ParseNodeToStr(statement_, Descriptor(metaData), false, true);
}

// Walks the tree depth first from left to right, so nodes and names are collected in the order of
// the markers. A marker :id adds "id;" to the names and becomes a question mark; a plain question
// mark adds "?;".
void KyrCursor::PrepareStatement(KyrConnection* connection, KyrSqlParseNode* node, String& names) {
  if (!node) return;
  if (node->IsRule(Rule::Parameter)) {
    // The marker's node stays in the tree and only its children are exchanged below, so this
    // pointer remains valid after the edit.
    parameterNodes_.push_back(node);
    const Node* mark = node->Child(0);
    if (mark && (mark->IsPunctuation(":") || mark->IsPunctuation("[")) && node->Child(1)) {
      // The name must be read before the children are removed, since it belongs to one of them.
      names += node->Child(1)->Text();
      while (node->ChildCount() > 0) node->Remove(node->ChildCount() - 1);
      node->Append(Punctuation("?"));
    } else {
      names += '?';
    }
    names += ';';
    return;
  }
  // A single child means an unqualified name; one that already carries an owner is left as
  // written.
  if (node->IsRule(Rule::TableName) && node->ChildCount() == 1 && connection) {
    const XDatabaseDescriptorRef metaData = connection->GetMetaData();
    const bool catalogs = meta::Uses(metaData, MetaInfo::CatalogUsage, NameUsage::DataManipulation);
    const bool schemas = meta::Uses(metaData, MetaInfo::SchemaUsage, NameUsage::DataManipulation);
    // An empty catalog or user names nothing: leaving it out keeps the name valid.
    const bool withCatalog = catalogs && !connection->GetCurrentCatalog().empty();
    const bool withSchema = schemas && !connection->GetUser().empty();
    if (withCatalog || withSchema) {
      // The table's own name node stays, so that a quoted name keeps its mark.
      std::unique_ptr<Node> table = node->Remove(std::size_t{0});
      // Catalog comes first, then user, then the table: with catalog db, user scott and table emp
      // the node ends up as db.scott.emp. If only one of the two applies, the other part and its
      // dot are left out.
      if (withCatalog) {
        node->Append(Name(connection->GetCurrentCatalog()));
        node->Append(Punctuation("."));
      }
      if (withSchema) {
        node->Append(Name(connection->GetUser()));
        node->Append(Punctuation("."));
      }
      node->Append(std::move(table));
    }
    return;
  }
  for (std::size_t i = 0; i < node->ChildCount(); ++i)
    PrepareStatement(connection, node->Child(i), names);
}

String KyrCursor::ResolveInnerJoin(bool keepJoins) {
  String statement = statement_;
  // The text is returned unchanged for anything but a SELECT, and also when RewriteJoins()
  // declines, because that function touches the string only after its checks have passed.
  if (keepJoins || !parseTree_ || !parseTree_->IsRule(Rule::Select)) return statement;
  RewriteJoins(*parseTree_, statement);
  return statement;
}

bool KyrCursor::RewriteJoins(const KyrSqlParseNode& select, String& statement) {
  const Node* tableExpression = select.ChildCount() == 4 ? select.Child(3) : nullptr;
  if (!tableExpression || !tableExpression->IsRule(Rule::TableExpression) ||
      tableExpression->ChildCount() < 2)
    return false;
  const Node* from = tableExpression->Child(0);
  const Node* items = from && from->ChildCount() == 2 ? from->Child(1) : nullptr;
  if (!items) return false;
  FlatJoin flat;
  // All or nothing: one outer join or derived table among the items keeps the whole statement as
  // it was.
  for (std::size_t i = 0; i < items->ChildCount(); ++i)
    if (!Flatten(*items->Child(i), flat)) return false;
  // Past this point there is at least one ON condition, since the flag is set only along with one;
  // the condition built below is therefore never null.
  if (!flat.joined) return false;

  // The rewrite edits a copy: the ON conditions come before the WHERE condition, so that the
  // markers of the statement keep their order, and an OR among them keeps its parentheses.
  Node rewritten(select);
  // The copy has the same shape as the checked original, so these child accesses need no tests of
  // their own.
  Node& list = *rewritten.Child(3)->Child(0)->Child(1);
  while (list.ChildCount() > 0) list.Remove(list.ChildCount() - 1);
  for (std::unique_ptr<Node>& table : flat.tables) list.Append(std::move(table));
  std::unique_ptr<Node> condition;
  // Joins the conditions from the left: c1, c2, c3 become (c1 AND c2) AND c3.
  for (std::unique_ptr<Node>& on : flat.conditions)
    condition = condition ? And(std::move(condition), std::move(on)) : std::move(on);
  Node& expression = *rewritten.Child(3);
  // A node is present here even for a statement without WHERE, as the table expression was checked
  // to have two children; it serves as the place to replace.
  const Node* oldWhere = expression.Child(1);
  if (const Node* existing = WhereCondition(*oldWhere)) {
    // Copied rather than moved, because the old clause still owns it until it is replaced.
    condition = And(std::move(condition), std::make_unique<Node>(*existing));
  }
  auto where = std::make_unique<Node>("", NodeType::Sequence, KyrSqlParser::RuleID(Rule::Where));
  where->Append(std::make_unique<Node>("WHERE", NodeType::Keyword,
                                       static_cast<std::uint16_t>(Node::Keyword::Where)));
  where->Append(std::move(condition));
  expression.Replace(std::move(where), oldWhere);
  const XDatabaseDescriptorRef metaData = GetConnection()->GetMetaData();
  statement.clear();
  rewritten.ParseNodeToStr(statement, Descriptor(metaData), false, true);
  return true;
}

// Lists each table followed by a semicolon, with the correlation name after a space where there is
// one: FROM emp e, dept gives "emp e;dept;".
void KyrCursor::GetTableNamesOfSQL(const KyrSqlParseNode* node, String& names) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return;
  }
  if (!node) return;
  if (node->IsRule(Rule::TableName)) {
    // The whole name: a qualified one is one name.
    node->ParseNodeToStr(names, nullptr, false, false);
    const Node* parent = node->Parent();
    if (parent && parent->IsRule(Rule::TableReference) && parent->ChildCount() == 4 &&
        parent->Child(2)->IsToken() && !parent->Child(2)->Text().empty()) {
      names += ' ';
      parent->Child(2)->ParseNodeToStr(names, nullptr, false, false);
    }
    names += ';';
    return;
  }
  for (std::size_t i = 0; i < node->ChildCount(); ++i) GetTableNamesOfSQL(node->Child(i), names);
}

void KyrCursor::DescribeParameter() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return;
  }
  if (!parseTree_ || parameterNodes_.empty() || !parameterColumns_) return;
  KyrSqlParseTreeIterator tables(connection, parseTree_.get());
  tables.TraverseTableNames();
  const KyrTableRangeMap& ranges = tables.GetTableRanges();
  std::vector<String> names;
  // Splits the collected names at the semicolons. For "id;?" the pieces are "id" and "?"; after
  // the last piece the start moves past the end of the text and the loop stops. An empty text
  // gives one empty name.
  for (std::size_t start = 0; start <= parameterText_.size();) {
    const std::size_t end = std::min(parameterText_.find(';', start), parameterText_.size());
    names.push_back(parameterText_.substr(start, end - start));
    start = end + 1;
  }
  for (const Node* parameter : parameterNodes_) {
    // Entry 0 of the list is not a parameter, so the count less one is the index of the next
    // parameter, starting at 0.
    const std::size_t index = parameterColumns_->Count() - 1u;
    const String name = index < names.size() ? names[index] : String();
    String column;
    String range;
    const Node* parent = parameter->Parent();
    // The first child of the marker's parent is taken as the column it is compared with: in emp.id
    // = ? that is column id of range emp.
    if (parent && parent->ChildCount() > 0) tables.GetColumnRange(parent->Child(0), column, range);
    const KyrColumn* found = nullptr;
    if (!range.empty()) {
      const KyrTableRef* entry = FindRange(ranges, range);
      KyrTable* table = entry ? entry->get() : nullptr;
      // A range that names no table of the statement ends the description.
      if (!table) break;
      if (table->GetStoredColumns()) found = table->GetStoredColumns()->Find(column);
    } else if (!column.empty()) {
      // Without a range the tables are searched in order, and the first one that has the column
      // decides the type.
      for (std::uint32_t i = 0; i < ranges.Count() && !found; ++i) {
        const KyrTable* table = ranges.GetTable(i);
        if (table && table->GetStoredColumns()) found = table->GetStoredColumns()->Find(column);
      }
    }
    ODbRef<KyrColumn> described;
    if (found) {
      // An unnamed marker takes over a copy of the table's column, name included; a named one
      // keeps its own name and borrows only the type, while realName records the column behind it.
      if (name.empty() || name.starts_with('?')) {
        described = found->Clone();
      } else {
        described =
            connection->CreateColumn(name, found->type, found->length, found->scale, found->flags);
        described->realName = found->name;
      }
    } else {
      // With no column to go by, the parameter becomes text of length 255 under the first free
      // name out of a, a1, a2 and so on.
      String generated = "a";
      for (int n = 1; parameterColumns_->Find(generated); ++n) generated = "a" + std::to_string(n);
      described = connection->CreateColumn(generated, KyrDatabaseType::VarChar, 255, 0,
                                           ColumnFlag::InputParameter);
    }
    if (!described) continue;
    // Needed for the found columns too, whose flags come from the table.
    described->flags.Set(ColumnFlag::InputParameter);
    // Read before the append, so the first parameter gets position 1.
    described->position = parameterColumns_->Count();
    parameterColumns_->Append(described);
  }
}

}  // namespace kyr
