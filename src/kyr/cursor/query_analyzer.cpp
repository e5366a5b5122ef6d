/*
 * Works out which tables' keys can identify a result row, from a parsed SELECT and the table
 * ranges its walker collected. A single table is settled at once in execute; for several,
 * checkJoin descends the join tree, and checkJoinCondition gathers one join's equated columns in
 * left_, right_ and the two column lists. checkJoin then weighs these against the primary keys,
 * notes in determines_ which table fixes a row of the other, and has Merge update keyTables_. The
 * per-join members must be empty again before the next condition is read. At the end execute tests
 * and trims keyTables_.
 */
#include "kyr/cursor/query_analyzer.h"

#include <algorithm>
#include <utility>

#include "kyr/cursor/parse_node_shape.h"
#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/table.h"

namespace kyr {

using namespace shape;

namespace {

const KyrSqlParseNode* FromList(const KyrSqlParseNode* select) {
  return Child(Child(Child(select, 3), 0), 1);
}

bool Contains(const std::vector<KyrColumn*>& columns, const KyrColumn* column) {
  return std::find(columns.begin(), columns.end(), column) != columns.end();
}

}  // namespace

bool KyrQueryAnalyzer::execute() {
  const KyrSqlParseNode* root = iterator_ ? iterator_->GetParseTree() : nullptr;
  // A UNION is never keyed.
  if (!Is(root, Rule::Select)) return false;
  if (ChildCount(Child(Child(root, 3), 2)) == 3) return false;  // GROUP BY
  const KyrTableRangeMap& ranges = iterator_->GetTableRanges();
  const KyrSqlParseNode* from = FromList(root);
  if (ranges.Count() == 1) {
    // The one range must be the one table of the FROM list: a derived table's rows are not
    // those of the table inside it, and a join with one range is one whose walk stopped.
    if (ChildCount(from) != 1 ||
        !(Is(from->Child(0), Rule::TableName) || IsNamedTable(from->Child(0))))
      return false;
    KyrTable* table = ranges.GetTable(0);
    if (!table) return false;
    keyTables_.push_back(table);
    return true;
  }
  // The order matters: checkMultiTableKeyset fills keyTables_ and determines_, which the other two
  // read. The repeat test sees the list before anything is dropped, so a repeated table rejects
  // the query even if it would have been dropped.
  return ranges.Count() > 1 && checkMultiTableKeyset() && !KeyTableRepeated() &&
         KeepDeterminingTables();
}

bool KyrQueryAnalyzer::checkMultiTableKeyset() {
  const KyrTableRangeMap& ranges = iterator_->GetTableRanges();
  for (std::uint32_t i = 0; i < ranges.Count(); ++i) {
    const KyrTable* table = ranges.GetTable(i);
    if (!table || table->IsView()) return false;
  }
  const KyrSqlParseNode* from = FromList(iterator_->GetParseTree());
  if (ChildCount(from) != 1) return false;
  const KyrSqlParseNode* item = from->Child(0);
  if (Is(item, Rule::Join) || Is(item, Rule::ParenthesizedJoin) || IsJoinEscape(item))
    return checkJoin(item);
  return false;
}

bool KyrQueryAnalyzer::checkJoin(const KyrSqlParseNode* join) {
  if (Is(join, Rule::ParenthesizedJoin)) return checkJoin(Child(join, 1));
  if (IsJoinEscape(join)) return checkJoin(Child(join, 2));
  if (!Is(join, Rule::Join)) return false;

  // Joins nested in either operand run to their end here and clear left_, right_ and the column
  // lists, so both operands must be done before this join's own condition fills them.
  if (!CheckOperand(Child(join, 0))) return false;
  const KyrSqlParseNode* type = Child(join, 1);
  if (!Is(type, Rule::JoinType) || !IsKeyword(Child(type, 0), "INNER")) return false;
  if (!CheckOperand(Child(join, 3))) return false;
  const KyrSqlParseNode* specification = Child(join, 4);
  if (!Is(specification, Rule::JoinCondition) || !checkJoinCondition(Child(specification, 1)))
    return false;

  std::size_t leftKeys = 0;
  std::size_t leftJoined = 0;
  std::size_t rightKeys = 0;
  std::size_t rightJoined = 0;
  CountKeys(*left_, leftColumns_, leftKeys, leftJoined);
  CountKeys(*right_, rightColumns_, rightKeys, rightJoined);

  KyrTable* leftTable = left_.get();
  KyrTable* rightOne = right_.get();
  // A row of one table meets at most one row of a table whose whole key it equates.
  if (leftKeys > 0 && leftJoined == leftKeys) determines_.push_back({rightOne, leftTable});
  // Asking for more than 0 keys keeps out a table without a primary key, for which 0 of 0 would
  // pass as a whole key.
  if (rightKeys > 0 && rightJoined == rightKeys) determines_.push_back({leftTable, rightOne});
  JoinKind kind = JoinKind::RightIdentifies;
  if (leftJoined == 0 && rightJoined == 0) return false;
  // Only the right table's key is touched. For orders.customer_id = customers.id, orders has 0 of
  // 1 key columns joined and customers 1 of 1, so the swap makes orders the right, identifying
  // table. A key equated in part, such as 1 of 2, is refused because several rows could match.
  if (leftJoined == 0) {
    if (rightJoined != rightKeys) return false;
    std::swap(leftTable, rightOne);
  } else if (rightJoined == 0) {
    if (leftJoined != leftKeys) return false;
  } else {
    if (leftJoined != rightJoined || (leftJoined != leftKeys && rightJoined != rightKeys))
      return false;
    // At least one key is whole and the joined counts agree, so equal key sizes mean both are
    // whole. If items is keyed by (order_id, line), items.order_id = orders.id gives 1 of 2 and 1
    // of 1: orders is moved to the left and items identifies.
    if (leftKeys == rightKeys) {
      kind = JoinKind::OneToOne;
    } else if (rightKeys < leftKeys) {
      std::swap(leftTable, rightOne);
    }
  }
  // From here on, for a join of one table's key: the left table's key is fully equated, so
  // each row of the right table meets at most one of the left, and the right identifies.
  if (!Merge(kind, leftTable, rightOne)) return false;

  previousLeft_ = leftTable;
  left_ = nullptr;
  right_ = nullptr;
  leftColumns_.clear();
  rightColumns_.clear();
  return true;
}

bool KyrQueryAnalyzer::Merge(JoinKind kind, KyrTable* left, KyrTable* right) {
  const bool leftListed = HasKeyTable(left);
  const bool rightListed = HasKeyTable(right);
  switch (state_) {
    case JoinState::None:
      if (kind == JoinKind::OneToOne) keyTables_.push_back(left);
      keyTables_.push_back(right);
      break;
    case JoinState::OneToOne:
      if (kind == JoinKind::OneToOne) {
        if (!leftListed) keyTables_.push_back(left);
        if (!HasKeyTable(right)) keyTables_.push_back(right);
      } else if (!rightListed) {
        // One row of an old key table can now stand beside several rows of the new table, so the
        // new one replaces the whole list.
        keyTables_.assign(1, right);
      }
      break;
    case JoinState::OneTableKey:
      if (kind == JoinKind::OneToOne) {
        if (leftListed) {
          if (left != right) keyTables_.push_back(right);
        } else if (rightListed) {
          if (left != right) keyTables_.push_back(left);
        }
      } else if (leftListed) {
        // The key table is the one side of this join and hands over to the many side: if orders is
        // the key table and items is joined to it by the key of orders, the list becomes items.
        keyTables_.assign(1, right);
      } else if (!rightListed && previousLeft_.get() == left) {
        // Both the key table and the new one meet the previous left table, many to one:
        // neither identifies the rows any more.
        return false;
      }
      break;
  }
  state_ = kind == JoinKind::OneToOne ? JoinState::OneToOne : JoinState::OneTableKey;
  return true;
}

bool KyrQueryAnalyzer::checkJoinCondition(const KyrSqlParseNode* condition) {
  if (IsInParentheses(condition)) return checkJoinCondition(condition->Child(1));
  if (Is(condition, Rule::Or) || Is(condition, Rule::And, 3)) {
    // Only AND passes: an OR gives no single partner to a row.
    return IsKeyword(Child(condition, 1), "AND") && checkJoinCondition(condition->Child(0)) &&
           checkJoinCondition(condition->Child(2));
  }
  if (!Is(condition, Rule::Comparison, 3) || !Is(condition->Child(0), Rule::Column) ||
      !Is(condition->Child(2), Rule::Column) ||
      condition->Child(1)->Type() != KyrSqlParseNode::NodeType::Equal)
    return false;

  KyrTable* firstTable = nullptr;
  KyrColumn* first = nullptr;
  KyrTable* secondTable = nullptr;
  KyrColumn* second = nullptr;
  if (!ResolveColumn(condition->Child(0), firstTable, first) ||
      !ResolveColumn(condition->Child(2), secondTable, second))
    return false;
  // An equation within one table relates no rows of the two.
  if (first == second || firstTable == secondTable) return false;
  // The first equation fixes the sides by its own order, not by the operands of the JOIN. After
  // b.x = a.y the left table is b, so a following a.z = b.w matches crosswise and is swapped,
  // which puts b.w in the left list and a.z in the right.
  if (!left_) {
    left_ = firstTable;
    right_ = secondTable;
  }
  if (right_.get() == firstTable && left_.get() == secondTable) {
    std::swap(first, second);
  } else if (left_.get() != firstTable || right_.get() != secondTable) {
    // Every equation must relate the same two tables.
    return false;
  }
  // A column already paired adds nothing, yet the condition passes: in a.id = b.x AND a.id = b.y
  // the second pair is left out, so b.y does not count towards b's key.
  if (Contains(leftColumns_, first) || Contains(rightColumns_, second)) return true;
  leftColumns_.push_back(first);
  rightColumns_.push_back(second);
  return true;
}

bool KyrQueryAnalyzer::CheckOperand(const KyrSqlParseNode* operand) {
  if (Is(operand, Rule::Join)) return checkJoin(operand);
  if (Is(operand, Rule::ParenthesizedJoin)) return checkJoin(Child(operand, 1));
  if (!IsNamedTable(operand)) return false;
  // A table that the walk did not record (it stopped before) would escape the analysis.
  String range = operand->Child(2)->Text();
  if (range.empty()) operand->Child(0)->ParseNodeToStr(range);
  return iterator_->GetTableRanges().FindTable(range) != nullptr;
}

// An unqualified column fails even if its name is unique. The table may already be set when the
// answer is false, so use the outputs only after true.
bool KyrQueryAnalyzer::ResolveColumn(const KyrSqlParseNode* reference, KyrTable*& table,
                                     KyrColumn*& column) const {
  String name;
  String range;
  iterator_->GetColumnRange(reference, name, range);
  if (range.empty()) return false;
  table = iterator_->GetTableRanges().FindTable(range);
  const KyrColumns* columns = table ? table->GetStoredColumns() : nullptr;
  column = columns ? columns->Find(name) : nullptr;
  return column != nullptr;
}

void KyrQueryAnalyzer::CountKeys(const KyrTable& table, const std::vector<KyrColumn*>& joined,
                                 std::size_t& keys, std::size_t& inJoin) {
  keys = 0;
  inJoin = 0;
  const KyrColumns* columns = table.GetStoredColumns();
  if (!columns) return;
  // Entry 0 is the bookmark, so the table's own columns start at 1.
  for (std::uint16_t i = 1; i < columns->Count(); ++i) {
    KyrColumn* column = columns->at(i);
    if (!column->flags.Has(ColumnFlag::Key) || !column->flags.Has(ColumnFlag::PrimaryKey)) continue;
    ++keys;
    if (Contains(joined, column)) ++inJoin;
  }
}

bool KyrQueryAnalyzer::HasKeyTable(const KyrTable* table) const {
  return std::find(keyTables_.begin(), keyTables_.end(), table) != keyTables_.end();
}

// A key table stays only if the pairs of determines_, followed step by step, reach the table of
// every range. With items to orders and orders to customers, items reaches all three and stays,
// while orders does not reach items and is dropped.
bool KyrQueryAnalyzer::KeepDeterminingTables() {
  const KyrTableRangeMap& ranges = iterator_->GetTableRanges();
  std::erase_if(keyTables_, [&](KyrTable* keyTable) {
    std::vector<const KyrTable*> reached{keyTable};
    // The vector grows inside this loop, and push_back can invalidate iterators, so it is walked
    // by index.
    for (std::size_t i = 0; i < reached.size(); ++i)
      for (const auto& [from, to] : determines_)
        if (from == reached[i] && std::find(reached.begin(), reached.end(), to) == reached.end())
          reached.push_back(to);
    for (std::uint32_t i = 0; i < ranges.Count(); ++i)
      if (std::find(reached.begin(), reached.end(), ranges.GetTable(i)) == reached.end())
        return true;
    return false;
  });
  return !keyTables_.empty();
}

// The key list names tables, not ranges, so with two ranges on one table it could not say which of
// them supplies the key.
bool KyrQueryAnalyzer::KeyTableRepeated() const {
  const KyrTableRangeMap& ranges = iterator_->GetTableRanges();
  for (const KyrTable* table : keyTables_) {
    std::uint32_t uses = 0;
    for (std::uint32_t i = 0; i < ranges.Count(); ++i)
      if (ranges.GetTable(i) == table) ++uses;
    if (uses > 1) return true;
  }
  return false;
}

}  // namespace kyr
