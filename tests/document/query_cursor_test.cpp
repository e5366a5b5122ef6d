/*
 * Runs a stored query against the cursor fixture's data source and reads its rows. The statement
 * is saved in a document first, and the cursor is then opened through the query object and not
 * from the text.
 */
#include <gtest/gtest.h>

#include "cursor/cursor_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/document/database.h"
#include "kyr/document/query.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

class StoredQueryRows : public test::CursorTest {};

TEST_F(StoredQueryRows, AStoredQueryGivesTheRowsOfItsStatement) {
  Rows(3);
  const test::TempDir dir;
  ASSERT_TRUE(environment->CreateDatabase(dir / "rows", "R", test::kTestConnect));
  KyrDatabase* database = environment->OpenDatabase(dir / "rows");
  ASSERT_NE(database, nullptr) << environment->Status().GetMessage();
  auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "all"));
  ASSERT_NE(query, nullptr);
  ASSERT_TRUE(query->Update(kQuery, false));

  // The cursor already stands on the first row, so the loop reads before it moves.
  test::CursorRef cursor(query->OpenCursor(1, 0));
  ASSERT_TRUE(cursor) << query->Status().GetMessage();
  std::vector<std::string> names;
  do {
    names.push_back(test::TextOf(cursor->GetCurrentRow(), 2));
  } while (cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(names, (std::vector<std::string>{"row 1", "row 2", "row 3"}));

  // With the source's Execute failing, no cursor comes back and the error is in the query's
  // status.
  source.Fail("Execute");
  EXPECT_EQ(query->OpenCursor(1, 0), nullptr);
  EXPECT_TRUE(query->Status().IsError());
}

}  // namespace
}  // namespace kyr
