// A prepared statement whose condition an index answered runs again after the index was
// dropped: the rows answer the condition then, with the same result.

#include "dbase_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

using DroppedIndex = DbaseTest;

std::vector<std::int32_t> Ids(KyrCursor& cursor) {
  std::vector<std::int32_t> ids;
  for (bool on = cursor.GetMode() == KyrCursor::OnRow; on;
       on = cursor.Move(KyrCursorPosition::Next, 1))
    ids.push_back((*cursor.GetCurrentRow())[1]->toINT32());
  return ids;
}

TEST_F(DroppedIndex, APreparedQueryRunsOnWithoutIt) {
  KyrDBFTable* table = Create("t", {{"ID", KyrDatabaseType::Decimal, 6, 0}});
  ASSERT_NE(table, nullptr);
  for (int id = 1; id <= 30; ++id) ASSERT_TRUE(Insert(*table, {Cell::Num(id % 10)}));
  KyrNDXIndex* index = CreateIndex(*table, "byid", "ID");
  ASSERT_NE(index, nullptr);
  QwRef<KyrCursor> cursor(Connection()->CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Prepare("SELECT ID FROM t WHERE ID = 4 OR ID > 8", false))
      << cursor->Status().GetMessage();
  const std::vector<std::int32_t> expected{4, 9, 4, 9, 4, 9};
  ASSERT_TRUE(cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << cursor->Status().GetMessage();
  EXPECT_EQ(Ids(*cursor), expected);
  // The cursor stays prepared, with the condition compiled while the index stood.
  ASSERT_TRUE(index->Drop()) << index->Status().GetMessage();
  ASSERT_TRUE(cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << cursor->Status().GetMessage();
  EXPECT_EQ(Ids(*cursor), expected);
}

}  // namespace
}  // namespace kyr::test
