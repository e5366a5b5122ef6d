// Reading and changing dBase tables through the table objects.
#include "dbase_fixture.h"

namespace kyr::test {
namespace {

using DbaseTable = DbaseTest;

// Stores one value of each field type the driver has a column for here, the long text in a memo,
// and reads them back.
TEST_F(DbaseTable, WritesAndReadsEveryType) {
  KyrDBFTable* table = Create("t1", {{"NAME", KyrDatabaseType::VarChar, 10},
                                     {"AMOUNT", KyrDatabaseType::Decimal, 8, 2},
                                     {"BORN", KyrDatabaseType::Date},
                                     {"OK", KyrDatabaseType::Bit},
                                     {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Insert(*table, {Cell::Str("Ann"), Cell::Num(12.5), Cell::Num(36526), Cell::Bool(true),
                              Cell::Str("a memo")}));
  // A record without cells must read as NULL throughout: an empty Bit is not false, and an empty
  // number is not 0.
  ASSERT_TRUE(Insert(*table, {}));
  EXPECT_EQ(Rows(*table),
            (std::vector<std::string>{"Ann|12.5|36526|1|a memo", "NULL|NULL|NULL|NULL|NULL"}));
}

}  // namespace
}  // namespace kyr::test
