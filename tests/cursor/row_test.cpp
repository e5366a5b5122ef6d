/*
 * Checks how a row of values compares, copies, assigns, marks and resets its entries. Entry 0 is
 * the bookmark and the columns follow from 1, so comparison and modified marks start at 1 while a
 * reset clears entry 0 as well. The tests keep an entry without a value object apart from one that
 * holds a void value, because comparison and assignment treat the two differently.
 */
#include <gtest/gtest.h>

#include "cursor/cursor_fixture.h"
#include "kyr/cursor/row.h"
#include "kyr/cursor/value_row.h"

namespace kyr::test {
namespace {

/// Rows over a list of a bookmark and two columns.
class RowTest : public EngineTest {
 protected:
  RowTest() : connection(OpenTestConnection()), columns(connection->CreateColumns()) {
    for (const char* name : {"A", "B"}) {
      ODbRef<KyrColumn> column =
          connection->CreateColumn(name, KyrDatabaseType::Integer, 10, 0, ColumnFlag::Nullable);
      // Count() is read before the append and already includes the bookmark, so A gets position 1
      // and B gets 2, the same indexes their values have in a row.
      column->position = columns->Count();
      columns->Append(column);
    }
  }
  ODbRef<ODbRow> Row(std::int32_t bookmark, std::int32_t a, std::int32_t b) {
    // With true the row starts with a value object in each entry, which the dereferences below
    // need; with false the entries stay empty.
    ODbRef<ODbRow> row = new ODbRow(*columns, true);
    // AssignValue leaves the modified mark clear, unlike SetValue, so a row built here starts with
    // no column marked.
    AssignValue(*(*row)[0], Int(bookmark));
    AssignValue(*(*row)[1], Int(a));
    AssignValue(*(*row)[2], Int(b));
    return row;
  }

  KyrConnection* connection;
  ODbRef<KyrColumns> columns;
};

TEST_F(RowTest, ComparesValuesFromColumnOneOnAndEmptyEntriesOnlyWithEmptyOnes) {
  EXPECT_TRUE(*Row(1, 5, 6) == *Row(2, 5, 6)) << "the bookmark is not compared";
  EXPECT_FALSE(*Row(1, 5, 6) == *Row(1, 5, 7));
  ODbRef<ODbRow> holes = new ODbRow(*columns, false);
  ODbRef<ODbRow> voids = new ODbRow(*columns, true);
  EXPECT_FALSE(*holes == *voids) << "an empty entry is not a void value";
  EXPECT_TRUE(*holes == *ODbRef<ODbRow>(new ODbRow(*columns, false)));
  EXPECT_FALSE(*ODbRef<ODbRow>(new ODbRow()) == *voids) << "different sizes";
}

TEST_F(RowTest, CopiesOwnTheirValuesAndKeepMarksAndState) {
  ODbRef<ODbRow> row = Row(1, 5, 6);
  SetValue(row.get(), 2, Int(9));
  row->setState(RowState::Deleted);
  ODbRef<ODbRow> copy = new ODbRow(*row);
  EXPECT_TRUE(*copy == *row);
  EXPECT_NE((*copy)[1].get(), (*row)[1].get()) << "values are copied, never shared";
  EXPECT_TRUE((*copy)[2]->isModified());
  EXPECT_FALSE((*copy)[1]->isModified());
  EXPECT_EQ(copy->getState(), RowState::Deleted);
  SetValue(copy.get(), 1, Int(7));
  EXPECT_EQ(IntOf(row.get(), 1), 5);

  ODbRef<ODbRow> target = new ODbRow(*columns, false);
  *target = *row;
  EXPECT_EQ(target->getState(), RowState::Deleted) << "assignment copies the state";
  EXPECT_EQ(IntOf(target.get(), 2), 9);
  ODbVariant* kept = (*target)[1].get();
  *target = *Row(1, 8, 8);
  EXPECT_EQ((*target)[1].get(), kept) << "an existing value object is kept and filled";
  *target = *ODbRef<ODbRow>(new ODbRow(*columns, false));
  EXPECT_FALSE((*target)[1]) << "an empty entry empties the target";
  *row = *row;
  // Assigning a row to itself must not lose its values.
  EXPECT_EQ(IntOf(row.get(), 2), 9);
}

TEST_F(RowTest, MarksAndResetLeaveTheBookmarkOut) {
  ODbRef<ODbRow> row = Row(3, 1, 2);
  (*row)[0]->setModified(true);
  EXPECT_FALSE(row->isModified()) << "the bookmark's mark does not count";
  row->setModified(true);
  EXPECT_TRUE((*row)[1]->isModified() && (*row)[2]->isModified());
  row->reset();
  EXPECT_EQ(row->size(), 3u);
  EXPECT_FALSE(row->isModified());
  for (std::size_t i = 0; i < row->size(); ++i) EXPECT_TRUE((*row)[i]->isNull());
}

}  // namespace
}  // namespace kyr::test
