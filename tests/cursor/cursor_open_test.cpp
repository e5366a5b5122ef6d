/*
 * Checks what preparing, opening and closing leave behind in a cursor: its first position, the
 * kind of key set, the row cache, the options and limits in force, and the status after a failure.
 * The fixture's `Open` serves the plain cases; tests that set a limit or a permission, prepare
 * first or expect a failure create the cursor themselves, because such settings must be in place
 * between creating and opening. Driver abilities and armed failures likewise come before the call
 * they are to affect.
 */
#include <gtest/gtest.h>

#include "cursor/cursor_fixture.h"
#include "kyr/cursor/bookmark_set.h"
#include "kyr/cursor/row_cache.h"
#include "kyr/cursor/value_set.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;
using CursorOpen = CursorTest;

constexpr std::uint16_t Bits(CursorOptions options) { return options.ToBits(); }

// The two options exclude each other and read-only wins. This already holds for the options given
// at creation, before anything is opened.
TEST_F(CursorOpen, ReadOnlyClearsAppendOnlyWheneverOptionsAreStored) {
  KyrConnection* made = OpenTestConnection();
  CursorRef cursor(made->CreateCursor(1, Bits({CursorOption::ReadOnly, CursorOption::AppendOnly})));
  EXPECT_EQ(cursor->GetOptions(), CursorOptions{CursorOption::ReadOnly});
}

// A statement without result columns opens successfully but has no rows to stand on. `GetPosition`
// is 0, the same value as on a first row, so only the mode and `IsEOF` tell the two apart. The
// requested cache of 10 is not made either.
TEST_F(CursorOpen, AResultOfOnlyTheBookmarkStandsAtTheEndWithACountOfNothing) {
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  cursor->SetCacheSize(10);
  ASSERT_TRUE(cursor->Open("UPDATE T SET A = 1", false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ(cursor->GetPosition(), 0);
  EXPECT_TRUE(cursor->IsEOF());
  EXPECT_FALSE(cursor->IsBOF());
  EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
  EXPECT_TRUE(cursor->IsRowCountFinal());
  EXPECT_EQ(cursor->GetRowCount(), 0);
  EXPECT_EQ(cursor->GetKeySet(), nullptr);
  EXPECT_EQ(cursor->GetRowCache(), nullptr);
}

// Opening normally fetches row 1. With this option no driver move happens, and the first `Next`
// delivers row 1 instead of row 2.
TEST_F(CursorOpen, NoFirstMoveLeavesTheCursorBeforeTheFirstRow) {
  BookmarkDriver();
  Rows(3);
  CursorRef cursor = Open(Bits(CursorOption::NoFirstMove));
  EXPECT_EQ(source.moves, 0);
  EXPECT_EQ(cursor->GetPosition(), -1);
  EXPECT_TRUE(cursor->IsBOF());
  EXPECT_EQ(cursor->GetCurrentPos(), -1);
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 1);
}

// The three existing rows are not for reading: the cursor goes to the end after a single driver
// move, and even `First` is refused.
TEST_F(CursorOpen, AnInsertOnlyCursorMovesTheDriverOnceAndStandsAtTheEnd) {
  Rows(3);
  CursorRef cursor = Open(Bits(CursorOption::AppendOnly));
  EXPECT_EQ(source.moves, 1);
  EXPECT_EQ(cursor->GetPosition(), 0);
  EXPECT_TRUE(cursor->IsEOF());
  EXPECT_EQ(cursor->GetMaxRows(), 1);
  EXPECT_FALSE(cursor->Move(Position::First, 0));
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
}

TEST_F(CursorOpen, TheLimitOfOneRowForAppendingHoldsForThatOpeningOnly) {
  Rows(3);
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, Bits(CursorOption::AppendOnly)));
  // The caller's own limit, which the opening covers with 1 and `Close` has to bring back.
  cursor->SetMaxRows(50);
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ(cursor->GetMaxRows(), 1);
  cursor->Close();
  EXPECT_EQ(cursor->GetMaxRows(), 50);
  // The final 0 in place of `kKeep` replaces the append-only option, so this opening reads rows
  // and keeps the limit of 50.
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, 0));
  EXPECT_EQ(cursor->GetMaxRows(), 50);
  // Starts at 1 because opening already stands on the first row; two more steps make 3.
  int rows = 1;
  while (cursor->Move(Position::Next, 1)) ++rows;
  EXPECT_EQ(rows, 3);
}

TEST_F(CursorOpen, ChoosesTheKeySetByBookmarksTheirPermissionAndWhoWrites) {
  struct Case {
    // In order: the driver's cursors deliver bookmarks, scroll, and edit rows.
    TestCursorAbilities abilities;
    bool bookmarksAllowed;
    // Whether the key set is expected to be an `OBookmarkSet`.
    bool bookmarkSet;
  };
  // Only the first case has everything a bookmark set needs. Each of the others takes away one
  // condition: editing by the driver, the caller's permission, or the bookmarks themselves.
  for (const Case& c : {Case{{true, true, true}, true, true},
                        {{true, true, false}, true, false},  // writable source, driver can't edit
                        {{true, true, true}, false, false},
                        {{false, true, true}, true, false}}) {
    source.cursors = c.abilities;
    Rows(3);
    if (!connection) connection = OpenTestConnection();
    CursorRef cursor(connection->CreateCursor(1, 0));
    cursor->SetBookmarksAllowed(c.bookmarksAllowed);
    ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
    // A key set exists in every case; only its kind differs.
    OKeySet* keySet = cursor->GetKeySet();
    ASSERT_NE(keySet, nullptr);
    EXPECT_EQ(dynamic_cast<OBookmarkSet*>(keySet) != nullptr, c.bookmarkSet);
    EXPECT_EQ(cursor->GetOptions().Has(CursorOption::ForwardOnly), !c.bookmarkSet)
        << "a value key set reads the driver's result forwards only";
  }
}

TEST_F(CursorOpen, AForwardOnlyCursorGetsAKeySetOnlyOnceItHasHadOne) {
  Rows(3);
  CursorRef forward = Open(Bits(CursorOption::ForwardOnly));
  EXPECT_EQ(forward->GetKeySet(), nullptr);

  CursorRef keyed = Open();
  ASSERT_NE(keyed->GetKeySet(), nullptr);
  // Nobody asked for this option: opening with a value key set added it. Kept for the next
  // opening, it would rule out a key set as it did for `forward`, so the cursor has to go by
  // having had one before.
  EXPECT_TRUE(keyed->GetOptions().Has(CursorOption::ForwardOnly));
  keyed->Close();
  ASSERT_TRUE(keyed->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_NE(keyed->GetKeySet(), nullptr);
}

TEST_F(CursorOpen, SetsTheCacheSizeOnlyAboveTwoAndMakesItAtTheNextOpening) {
  BookmarkDriver();
  Rows(20);
  CursorRef cursor = Open(0, 10);
  ASSERT_NE(cursor->GetRowCache(), nullptr);
  // The window has two slots more than the size asked for, 10 + 2 = 12, and reads half the size, 5
  // rows, at a time.
  EXPECT_EQ(cursor->GetRowCache()->slotCount(), 12);
  EXPECT_EQ(cursor->GetRowCache()->blockSize(), 5);
  // 2 is too small for a window, so the size becomes 0 and the cache goes at once, while the open
  // cursor stays on its row.
  cursor->SetCacheSize(2);
  EXPECT_EQ(cursor->GetRowCache(), nullptr);
  EXPECT_EQ(cursor->GetCacheSize(), 0);
  EXPECT_EQ(Id(*cursor), 1);
  cursor->Close();
  // On a closed cursor the size is only noted; the cache is made by the next opening.
  cursor->SetCacheSize(3);
  EXPECT_EQ(cursor->GetRowCache(), nullptr);
  EXPECT_EQ(cursor->GetCacheSize(), 3);
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_NE(cursor->GetRowCache(), nullptr);
}

TEST_F(CursorOpen, TheLargestCacheSizeHoldsAllItsSlots) {
  BookmarkDriver();
  Rows(10);
  CursorRef cursor = Open(0, 0xFFFF);
  ASSERT_NE(cursor->GetRowCache(), nullptr);
  // 65535 + 2 = 65537 does not fit in 16 bits and would wrap to 1, so the slots must be counted in
  // a wider type than the size.
  EXPECT_EQ(cursor->GetRowCache()->slotCount(), 0x10001u);
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(Id(*cursor), 10);
  ASSERT_TRUE(cursor->Move(Position::Relative, -9));
  EXPECT_EQ(Id(*cursor), 1);
}

// Closing works on a cursor that was never opened and also clears an error left in the status.
// Before and after the rows are both reported at once, which marks a cursor without a result.
TEST_F(CursorOpen, CloseReachesTheDriverAndRestoresTheStateAfterConstruction) {
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  cursor->Status().Set(KyrStatusCode::Error);
  cursor->Close();
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Success);
  EXPECT_TRUE(cursor->IsBOF());
  EXPECT_TRUE(cursor->IsEOF());
  EXPECT_EQ(cursor->GetPosition(), KyrCursor::kUnknownPosition);
  EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
}

TEST_F(CursorOpen, PrepareRefusesAnOpenCursorButTakesTheNewText) {
  Rows(2);
  CursorRef cursor = Open();
  EXPECT_FALSE(cursor->Prepare());
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
  EXPECT_FALSE(cursor->Prepare("SELECT 1", false));
  // The refused call still replaces the statement, so from here on the text no longer describes
  // the open result.
  EXPECT_EQ(cursor->GetStatement(), "SELECT 1");
  EXPECT_EQ(Id(*cursor), 1) << "the cursor stays as it was";
}

TEST_F(CursorOpen, ComparesCursorsByTheirStatements) {
  Rows(1);
  CursorRef first = Open();
  CursorRef second = Open();
  EXPECT_TRUE(first->Compare(*second));
  // Closing one of the two is enough to make them differ, although both were opened on the same
  // query.
  second->Close();
  EXPECT_FALSE(first->Compare(*second));
  // An object that is no cursor compares as unequal.
  EXPECT_FALSE(first->Compare(*connection));
}

TEST_F(CursorOpen, FailsWhenTheResultCannotBeSetUpAfterTheStatementRan) {
  Rows(2);
  source.Fail("Describe", {"HY001", "no memory for the description"});
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  EXPECT_FALSE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ(cursor->Status().GetSQLState(), "HY001");
  // The statement ran, but without a description there is no usable result, so the cursor must not
  // pass for open.
  EXPECT_FALSE(cursor->CountsAsOpen());
  source.failures.clear();
  cursor->Close();
  EXPECT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
}

TEST_F(CursorOpen, AFailedExecutionIsReportedAndARetryOpens) {
  Rows(2);
  source.Fail("Execute", {"08S01", "link lost", 0, 0, 1});
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  EXPECT_FALSE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(cursor->Status().GetSQLState(), "08S01");
  // Retried without `Close` in between: a failed execution must leave nothing that blocks the next
  // opening.
  ASSERT_TRUE(cursor->Open(kQuery, false, KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ(Id(*cursor), 1);
}

TEST_F(CursorOpen, APreparedCursorOpensAgainWithoutClosing) {
  BookmarkDriver();
  Rows(3);
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  cursor->SetCacheSize(5);
  ASSERT_TRUE(cursor->Prepare(kQuery, false));
  ASSERT_TRUE(cursor->Open());
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  EXPECT_EQ(Id(*cursor), 3);
  // Opening again from row 3 must drop the old window, position and count, and start on row 1 of a
  // new result.
  ASSERT_TRUE(cursor->Open());
  EXPECT_EQ(Id(*cursor), 1);
  EXPECT_EQ(cursor->GetCurrentPos(), 1);
  EXPECT_FALSE(cursor->IsRowCountFinal()) << "a new result is counted anew";
}

TEST_F(CursorOpen, ASecondPrepareForgetsTheParametersOfTheFirstTree) {
  source.translates = true;
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, Bits(CursorOption::Translate)));
  // Two named parameters give two nodes; the next statement has one unnamed parameter, and nodes
  // kept from this tree would make three.
  ASSERT_TRUE(cursor->Prepare("SELECT ID FROM T WHERE ID = :a AND NAME = :b", false));
  EXPECT_EQ(cursor->GetParameterNodes().size(), 2u);
  EXPECT_EQ(cursor->GetParameterText(), "a;b");
  ASSERT_TRUE(cursor->Prepare("SELECT ID FROM T WHERE ID = ?", false));
  EXPECT_EQ(cursor->GetParameterNodes().size(), 1u);
  EXPECT_EQ(cursor->GetParameterText(), "?");
  // Describing walks the nodes, which must be those of the tree now held.
  cursor->DescribeParameter();
  // One parameter gives a count of 2, because index 0 is taken and the parameter stands at 1.
  ASSERT_EQ(cursor->GetParameterColumns()->Count(), 2);
  EXPECT_TRUE(cursor->GetParameterColumns()->at(1)->flags.Has(ColumnFlag::InputParameter));
}

TEST_F(CursorOpen, OpensAnInfoResultWithoutTheDriversExecution) {
  Rows(2);
  connection = OpenTestConnection();
  CursorRef cursor(connection->CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Prepare(kQuery, false));  // describes the result, as a catalog call does
  // The result opens, and its first move finds no row.
  EXPECT_TRUE(cursor->Open4Info());
  // Opening reports success and the status still says that there is no data; neither contradicts
  // the other.
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
  ASSERT_TRUE(cursor->IsOpenBitSet());
  // The cursor was created with no options, so all three come from `Open4Info`.
  EXPECT_TRUE(cursor->GetOptions().Has(
      {CursorOption::ReadOnly, CursorOption::ForwardOnly, CursorOption::Info}));
  // No statement reached the driver, which is why the two rows set up for the query do not appear.
  EXPECT_TRUE(source.statements.empty());
  EXPECT_EQ(cursor->GetKeySet(), nullptr);
  EXPECT_TRUE(cursor->IsEOF()) << "the driver produced no rows";
}

}  // namespace
}  // namespace kyr::test
