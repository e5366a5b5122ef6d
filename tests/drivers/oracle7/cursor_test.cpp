// Prepare, open and close in the orders that callers use, judged by the rows PostgreSQL holds.
#include <string>
#include <vector>

#include "kyr/cursor/row.h"
#include "kyr/engine/variant.h"
#include "oracle7_fixture.h"

namespace kyr::test {
namespace {

class Oracle7Sequences : public Oracle7Test {
 protected:
  void SetUp() override {
    Oracle7Test::SetUp();
    Pg("CREATE TABLE s (id integer, v integer); INSERT INTO s VALUES (1, 10), (2, 20), (3, 30)");
  }

  static void Set(KyrCursor& cursor, const std::vector<std::int32_t>& values) {
    ASSERT_TRUE(cursor.GetParameterRow());
    ASSERT_EQ(cursor.GetParameterRow()->size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
      XaqAny value;
      value.setINT32(values[i]);
      AssignValue(*(*cursor.GetParameterRow())[i + 1], value);
    }
  }
  static bool Run(KyrCursor& cursor) {
    const bool opened = cursor.Open(KyrCursor::kKeep, KyrCursor::kKeep);
    EXPECT_TRUE(opened) << cursor.Status().GetMessage();
    return opened;
  }
};

constexpr const char* kOne = "SELECT ID FROM S WHERE V > ? ORDER BY ID";
constexpr const char* kTwo = "SELECT V, ID FROM S WHERE ID < ? AND V > ? ORDER BY ID";

TEST_F(Oracle7Sequences, EachOpenRunsTheStatementPreparedLastWithItsOwnParameters) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  {
    CursorHold cursor(connection->CreateCursor(1, 0x08));
    ASSERT_TRUE(cursor->Prepare(kOne, false));
    ASSERT_TRUE(cursor->Prepare(kTwo, false)) << cursor->Status().GetMessage();
    Set(*cursor.get(), {3, 10});
    ASSERT_TRUE(Run(*cursor.get()));
    EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"20", "2"}}));
  }
  {
    // Opened again, closed or not, with new values.
    CursorHold cursor(connection->CreateCursor(1, 0x08));
    ASSERT_TRUE(cursor->Prepare(kOne, false));
    Set(*cursor.get(), {15});
    ASSERT_TRUE(Run(*cursor.get()));
    EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"2"}, {"3"}}));
    Set(*cursor.get(), {25});
    ASSERT_TRUE(Run(*cursor.get()));
    EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"3"}}));
    Set(*cursor.get(), {5});
    ASSERT_TRUE(Run(*cursor.get()));
    EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"1"}, {"2"}, {"3"}}));
    // Closing ends the preparation: nothing is left to open.
    cursor->Close();
    EXPECT_FALSE(cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    // A second statement after the first one ran, with another number of markers and columns.
    ASSERT_TRUE(cursor->Prepare(kTwo, false)) << cursor->Status().GetMessage();
    Set(*cursor.get(), {4, 15});
    ASSERT_TRUE(Run(*cursor.get()));
    EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"20", "2"}, {"30", "3"}}));
  }
  {
    // A statement that the server refuses leaves nothing of the one prepared before.
    CursorHold cursor(connection->CreateCursor(1, 0x08));
    ASSERT_TRUE(cursor->Prepare(kOne, false));
    Set(*cursor.get(), {15});
    ASSERT_TRUE(Run(*cursor.get()));
    cursor->Close();
    const bool prepared = cursor->Prepare("SELECT NOPE FROM S", false);
    EXPECT_FALSE(prepared && cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_TRUE(cursor->IsEOF() || !cursor->GetCurrentRow());
    // Nor does a refused statement stand in the way of the next one.
    EXPECT_FALSE(cursor->Prepare("SELECT S.ID FROM S FULL OUTER JOIN S T ON S.ID = T.ID", false));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    ASSERT_TRUE(cursor->Prepare(kTwo, false)) << cursor->Status().GetMessage();
    Set(*cursor.get(), {3, 10});
    ASSERT_TRUE(Run(*cursor.get()));
    EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"20", "2"}}));
  }
  {
    // Statements opened with their text, one after the other.
    CursorHold cursor(connection->CreateCursor(1, 0x08));
    ASSERT_TRUE(
        cursor->Open("SELECT ID FROM S WHERE ID = 1", false, KyrCursor::kKeep, KyrCursor::kKeep));
    EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"1"}}));
    cursor->Close();
    ASSERT_TRUE(
        cursor->Open("SELECT V, ID FROM S WHERE ID = 3", false, KyrCursor::kKeep, KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    EXPECT_EQ(Rows(*cursor.get()), (PgRows{{"30", "3"}}));
  }
}

}  // namespace
}  // namespace kyr::test
