#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kyr/cursor/table_range_map.h"

namespace kyr {

class KyrColumn;
class KyrSqlParseNode;
class KyrSqlParseTreeIterator;
class KyrTable;

/// Decides whether the rows of a query can be told apart by key values, and by the keys of
/// which tables. It reads a walker that has walked the query's tables (and, for the key set
/// that uses it, its select columns).
///
/// A query over one table is keyed by that table (a view too). A query over several tables is
/// keyed only when its FROM clause is a single tree of INNER JOINs whose ON conditions equate,
/// with AND, qualified columns of two different tables, the same two throughout one condition.
/// The primary keys that these equations cover show which tables determine a result row: a
/// key table is one from whose row the equations lead to at most one row of every other table.
/// Never keyed: a UNION, a GROUP BY, a derived table, a list of tables with commas, a JOIN
/// without INNER, an outer, natural or cross join, a view among several tables, a table not
/// found, and a key table that the query names under more than one range (a self-join).
class KyrQueryAnalyzer {
 public:
  explicit KyrQueryAnalyzer(KyrSqlParseTreeIterator* iterator) : iterator_(iterator) {}
  KyrQueryAnalyzer(const KyrQueryAnalyzer&) = delete;
  KyrQueryAnalyzer& operator=(const KyrQueryAnalyzer&) = delete;

  /// Analyses the walker's query; true when its rows can be keyed, with the key tables filled.
  /// Call it once.
  bool execute();
  /// The query over several tables.
  bool checkMultiTableKeyset();
  /// One join, its nested joins first: records the tables whose keys identify its rows.
  bool checkJoin(const KyrSqlParseNode* join);
  /// One ON condition: records the pairs of equated columns of the join's two tables.
  bool checkJoinCondition(const KyrSqlParseNode* condition);

  /// The tables whose keys identify the rows, in the order they were decided; read it only
  /// after `execute` answered true. The walker's ranges hold the tables.
  const std::vector<KyrTable*>& GetKeyTables() const { return keyTables_; }

 private:
  /// How the joins analysed so far relate their tables.
  enum class JoinState : std::int32_t {
    None = 0,        ///< no join analysed yet
    OneToOne = 1,    ///< every key table identifies the rows
    OneTableKey = 3  ///< one table's key identifies the rows
  };
  /// How one join relates its two tables.
  enum class JoinKind : std::int32_t { OneToOne = 1, RightIdentifies = 3 };

  /// A join operand: a nested join, which is analysed first, or a table.
  bool CheckOperand(const KyrSqlParseNode* operand);
  /// The table and column that a qualified column reference names; false when it names none.
  bool ResolveColumn(const KyrSqlParseNode* reference, KyrTable*& table, KyrColumn*& column) const;
  /// Counts a table's primary-key columns and those of them among `joined`.
  static void CountKeys(const KyrTable& table, const std::vector<KyrColumn*>& joined,
                        std::size_t& keys, std::size_t& inJoin);
  bool HasKeyTable(const KyrTable* table) const;
  /// Takes one join's verdict into the key tables; false when the rows lose their key.
  bool Merge(JoinKind kind, KyrTable* left, KyrTable* right);
  /// Whether a key table stands under more than one range.
  bool KeyTableRepeated() const;
  /// Drops the key tables from whose row the joins do not lead to one row of every table;
  /// false when none is left.
  bool KeepDeterminingTables();

  JoinState state_ = JoinState::None;
  std::vector<KyrTable*> keyTables_;
  std::vector<KyrColumn*> leftColumns_;
  std::vector<KyrColumn*> rightColumns_;
  /// Pairs (a, b): a row of a meets at most one row of b, for the joins analysed so far.
  std::vector<std::pair<const KyrTable*, const KyrTable*>> determines_;
  KyrTableRef previousLeft_;
  KyrTableRef left_;
  KyrTableRef right_;
  KyrSqlParseTreeIterator* iterator_;
};

}  // namespace kyr
