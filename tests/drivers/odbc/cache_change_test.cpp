// A forward-only result cannot be read back: a row cache that changes its size part-way through
// the rows must not drop the rows that it read ahead of the current one.

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

using CacheChange = OdbcTest;

TEST_P(CacheChange, KeepsEveryRowOfAForwardOnlyResult) {
  const std::string table = Name("cc");
  Peer("CREATE TABLE " + table + " (id INTEGER)");
  std::string insert;
  for (int id = 1; id <= 60; ++id)
    insert += "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ");";
  Peer("BEGIN;" + insert + "COMMIT;");
  const std::string sql = "SELECT id FROM " + table + " ORDER BY id";
  const std::vector<std::string> expected = Lines(PeerQuery(sql));
  ASSERT_EQ(expected.size(), 60u);
  // The size set on the tenth row, and the one set on the twentieth (none for -1).
  struct Case {
    int first;
    int second;
  };
  for (const Case& c : {Case{40, 0}, Case{40, 7}, Case{5, 40}, Case{40, -1}, Case{0, 40}}) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    CursorRef cursor(Connection().CreateCursor(
        1, CursorOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly}.ToBits()));
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    std::vector<std::string> read;
    for (bool onRow = !cursor->IsEOF(); onRow; onRow = cursor->Move(KyrCursorPosition::Next, 1)) {
      read.push_back(TextOf(cursor->GetCurrentRow(), 1));
      if (read.size() == 10) cursor->SetCacheSize(static_cast<std::uint16_t>(c.first));
      if (read.size() == 20 && c.second >= 0)
        cursor->SetCacheSize(static_cast<std::uint16_t>(c.second));
    }
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData) << cursor->Status().GetMessage();
    EXPECT_EQ(read, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Odbc, CacheChange, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kyr::test
