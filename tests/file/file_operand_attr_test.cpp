/*
 * Checks which WHERE terms are answered by a column's index and what row set comes back. The
 * analyzer here hands out column operands that carry an index for one column, and the index
 * answers a term by running the term's own operator over a fixed list of keys. Each case compiles
 * a statement, binds a result row and compares the entries of the set it gets with row positions
 * worked out by hand.
 */
#include "kyr/file/file_operand_attr.h"

#include <gtest/gtest.h>

#include "engine/values.h"
#include "kyr/file/operators.h"
#include "predicate_fixture.h"

namespace kyr::test {
namespace {

/// An index over fixed keys (row position i + 1 holds keys[i]) that answers a term by asking
/// the term's operator about each key, in the order given, repeats included.
class ListIndex : public KyrTermIndex {
 public:
  ListIndex(KyrColumns& width, std::vector<double> keys, bool usable)
      : width_(width), keys_(std::move(keys)), usable_(usable) {}

  std::unique_ptr<KyrTermIterator> CreateIterator(const KyrBoolOperator* op,
                                                  const KyrOperand* operand) const override {
    auto iterator = std::make_unique<Iterator>(usable_);
    for (int pass = 0; pass < 2; ++pass)  // every row twice: the set must keep it once
      for (std::uint32_t i = 0; i < keys_.size(); ++i) {
        // The key goes into slot 1 and the column below gets position 1, so the operand bound to
        // this row reads that key.
        ODbRef<ODbRow> row = new ODbRow(width_, true);
        *(*row)[1] = ODbVariant(Double(keys_[i]));
        ODbRef<KyrColumn> column =
            new KyrColumn("k", KyrDatabaseType::Double, 8, 0, ColumnFlags(), 0);
        column->position = 1;
        KyrOperandAttr key(column.get());
        key.BindValue(row);
        if (op->Operate(&key, operand)) iterator->rows.push_back(i + 1);
      }
    return iterator;
  }

 private:
  struct Iterator : KyrTermIterator {
    explicit Iterator(bool usable) : usable(usable) {}
    bool IsUsable() const override { return usable; }
    std::uint32_t First() override {
      // A walk can be started again: the rows stay collected and only the read position goes back.
      next = 0;
      return Next();
    }
    std::uint32_t Next() override { return next < rows.size() ? rows[next++] : kEnd; }
    std::vector<std::uint32_t> rows;
    std::size_t next = 0;
    bool usable;
  };
  KyrColumns& width_;
  std::vector<double> keys_;
  bool usable_;
};

class FileAnalyzer : public KyrSQLAnalyzer {
 public:
  FileAnalyzer(KyrStatus& status, const KyrTermIndex& priceIndex)
      : KyrSQLAnalyzer(status), priceIndex_(priceIndex) {}
  std::unique_ptr<KyrOperandAttr> CreateOperandAttr(const KyrColumn* column) override {
    // Only price gets an index, so a term on id has nothing to ask and stays with the rows.
    return std::make_unique<KyrFILEOperandAttr>(column,
                                                column->name == "price" ? &priceIndex_ : nullptr);
  }

 private:
  const KyrTermIndex& priceIndex_;
};

using FileOperandAttrTest = PredicateTest;

TEST_F(FileOperandAttrTest, TheIndexAnswersEachRowOnceOrLeavesTheTermToTheRows) {
  const std::vector<double> prices{3, 10, 7, 10, -2.5};
  struct Case {
    const char* where;
    bool usable;
    bool answered;
    std::vector<std::uint32_t> rows;
  };
  // In the second case the set holds the rows of the price term alone: keys 10, 7 and 10 exceed 3,
  // giving rows 2, 3 and 4, and id = 1 narrows nothing here.
  for (const Case& c : {Case{"price = 10", true, true, {2, 4}},
                        {"price > 3 AND id = 1", true, true, {2, 3, 4}},
                        {"price < -5", true, true, {}},
                        {"price IS NOT NULL", true, true, {1, 2, 3, 4, 5}},
                        {"price = 10", false, false, {}},
                        {"id = 1", true, false, {}}}) {
    status = KyrStatus();
    const ListIndex index(*columns, prices, c.usable);
    FileAnalyzer analyzer(status, index);
    ASSERT_TRUE(Compile(analyzer, std::string("SELECT * FROM t WHERE ") + c.where));
    ODbRef<ODbRow> row = new ODbRow(*columns, true);
    const std::unique_ptr<KyrFILESet> set = analyzer.BindResultRow(row);
    // No set and an empty set differ: price < -5 is answered with no rows, an unusable index gives
    // no set.
    ASSERT_EQ(set != nullptr, c.answered) << c.where;
    if (set) {
      EXPECT_EQ(set->Entries(), c.rows) << c.where;
    }
  }
}

}  // namespace
}  // namespace kyr::test
