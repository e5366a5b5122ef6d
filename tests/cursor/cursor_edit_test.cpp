/*
 * Checks appending, editing, deleting and cancelling through a cursor, comparing what the cursor
 * shows with the rows held by the test source. CursorEdit runs its tests with several cache sizes,
 * while the other groups choose the size or the options themselves. Cursor positions and column
 * numbers start at 1, whereas the source's rows and values start at 0, so row 3 of the cursor is
 * data->rows[2].
 */
#include <gtest/gtest.h>

#include "cursor/cursor_fixture.h"
#include "kyr/cursor/row_cache.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

constexpr std::uint16_t Bits(CursorOptions options) { return options.ToBits(); }

/// Editing through the driver's own changes, with and without a cache.
class CursorEdit : public CursorTest, public ::testing::WithParamInterface<std::uint16_t> {
 protected:
  // The driver is set up for bookmarks before any cursor is opened, and each test begins with
  // eight rows of its own.
  void SetUp() override {
    BookmarkDriver();
    data = &Rows(8);
  }
  // The test parameter is the cache size; the options are left to the test.
  CursorRef OpenCursor(std::uint16_t options = 0) { return Open(options, GetParam()); }
  // Reads the name from the source past the cursor, so a test can tell a written change from one
  // that is merely shown. The row is zero-based: SourceName(3) is the row with id 4.
  std::string SourceName(std::size_t row) const {
    return OUStringToString(data->rows[row].values[1].getString(), TextEncoding::System);
  }

  TestData* data = nullptr;
};

TEST_P(CursorEdit, AppendingLeavesTheCursorOnItsRowAndCountsTheNewOne) {
  CursorRef cursor = OpenCursor();
  ASSERT_TRUE(cursor->Move(Position::Last, 0));  // the count is final
  ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
  ASSERT_TRUE(cursor->AppendRow());
  EXPECT_EQ(cursor->GetMode(), KyrCursor::Appending);
  SetValue(cursor->GetCurrentRow(), 1, Int(100));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  // Writing the new row takes the cursor back to row 3, where it stood before the append; the new
  // row is reached through its bookmark further down.
  EXPECT_EQ(Id(*cursor), 3);
  EXPECT_EQ(cursor->GetMode(), KyrCursor::OnRow);
  EXPECT_EQ(cursor->GetRowCount(), 9);
  ASSERT_EQ(data->rows.size(), 9u);
  EXPECT_EQ(data->rows.back().values[0].getINT32(), 100);
  EXPECT_TRUE(data->rows.back().values[1].hasValue() == false) << "a void value is not written";
  EXPECT_EQ(cursor->GetLastBookmark().getINT32(), data->rows.back().bookmark);
  ASSERT_TRUE(cursor->MoveBookmark(cursor->GetLastBookmark()));
  EXPECT_EQ(Id(*cursor), 100);
  EXPECT_EQ(cursor->GetCurrentPos(), 9);
}

TEST_P(CursorEdit, CancellingAnAppendOrAnEditGivesTheRowBack) {
  CursorRef cursor = OpenCursor();
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(55));
  cursor->CancelRow();
  EXPECT_EQ(Id(*cursor), 2);
  EXPECT_EQ(cursor->GetMode(), KyrCursor::OnRow);
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("changed"));
  cursor->CancelRow();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "row 2");
  ASSERT_TRUE(cursor->EditRow());
  // The number of statements is taken just before the update, so an equal number afterwards proves
  // that an edit without changes sent nothing.
  const std::size_t statements = source.statements.size();
  EXPECT_TRUE(cursor->UpdateRow()) << "nothing changed: nothing to write";
  EXPECT_EQ(cursor->GetMode(), KyrCursor::OnRow);
  EXPECT_EQ(source.statements.size(), statements);
  ASSERT_TRUE(cursor->AppendRow());
  // Unlike CancelRow, which returns to the row held before, DeleteRow during an append succeeds
  // and leaves the cursor on no row; none of the eight source rows is lost.
  EXPECT_TRUE(cursor->DeleteRow()) << "deleting during an append drops the append";
  EXPECT_EQ(cursor->GetMode(), KyrCursor::NoRow);
  EXPECT_EQ(data->rows.size(), 8u);
}

TEST_P(CursorEdit, AFailedUpdateKeepsTheEditPendingForARetry) {
  CursorRef cursor = OpenCursor();
  ASSERT_TRUE(cursor->Move(Position::Absolute, 4));
  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("kept"));
  source.Fail("Update", {"40001", "deadlock", 0, 0, 1});
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_EQ(cursor->Status().GetSQLState(), "40001");
  EXPECT_EQ(cursor->GetMode(), KyrCursor::Editing);
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "kept");
  EXPECT_EQ(SourceName(3), "row 4");
  // The retry needs neither a new EditRow nor a new value, because the failed call left the mode
  // and the changed text in place.
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(SourceName(3), "kept");
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "kept");
}

TEST_P(CursorEdit, AFailedAppendKeepsTheNewRowForARetry) {
  CursorRef cursor = OpenCursor();
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(77));
  source.Fail("Insert", {"23000", "duplicate", 0, 0, 1});
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_EQ(cursor->GetMode(), KyrCursor::Appending);
  EXPECT_EQ(data->rows.size(), 8u);
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(data->rows.back().values[0].getINT32(), 77);
  // The cursor was never moved after opening, so the end of the append brings it back to row 1.
  EXPECT_EQ(Id(*cursor), 1);
}

TEST_P(CursorEdit, ADeletedRowCanBeNeitherDeletedAgainNorEdited) {
  CursorRef cursor = OpenCursor();
  ASSERT_TRUE(cursor->Move(Position::Absolute, 5));
  ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
  EXPECT_TRUE(data->rows[4].deleted);
  // After the first delete the cursor stands on a gap, not on a neighbour. A second delete that
  // fell through to row 4 or 6 would destroy a row the caller never chose.
  EXPECT_FALSE(cursor->DeleteRow());
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
  EXPECT_FALSE(cursor->EditRow());
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
  EXPECT_FALSE(data->rows[3].deleted) << "the row before it is untouched";
  ASSERT_TRUE(cursor->Move(Position::Next, 1));
  EXPECT_EQ(Id(*cursor), 6);
  // The deleted row no longer counts: id 6 moves up to position 5, and one step back from there is
  // id 4.
  EXPECT_EQ(cursor->GetCurrentPos(), 5);
  ASSERT_TRUE(cursor->Move(Position::Prior, 1));
  EXPECT_EQ(Id(*cursor), 4);
}

TEST_P(CursorEdit, AfterDeletingPriorShowsTheRowBeforeAndADeleteThatFailsSilentlyFails) {
  CursorRef cursor = OpenCursor();
  ASSERT_TRUE(cursor->Move(Position::Absolute, 5));
  ASSERT_TRUE(cursor->DeleteRow());
  ASSERT_TRUE(cursor->Move(Position::Prior, 1));
  EXPECT_EQ(Id(*cursor), 4);
  EXPECT_EQ(cursor->GetCurrentPos(), 4);

  source.Fail("Delete", {"", ""});  // the driver answers false and says nothing
  EXPECT_FALSE(cursor->DeleteRow());
  // The driver reported no error of its own, so the cursor must set one for the caller to see why
  // false came back.
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_FALSE(data->rows[3].deleted);
  // Removes the prepared failure, so that the next delete gets through to the source.
  source.failures.clear();
  ASSERT_TRUE(cursor->DeleteRow());
  EXPECT_TRUE(data->rows[3].deleted);
}

TEST_P(CursorEdit, ADeleteAfterAnInsertDeletesTheRowItMeans) {
  CursorRef cursor = OpenCursor();
  // Going to the last row makes the count final before the insert; the case with an open count is
  // tested separately below.
  ASSERT_TRUE(cursor->Move(Position::Last, 0));
  ASSERT_TRUE(cursor->Move(Position::Absolute, 2));
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(90));
  ASSERT_TRUE(cursor->UpdateRow());
  ASSERT_EQ(Id(*cursor), 2);
  ASSERT_TRUE(cursor->DeleteRow());
  EXPECT_TRUE(data->rows[1].deleted);
  EXPECT_FALSE(data->rows.back().deleted) << "the new row stays";
  std::vector<std::int32_t> ids;
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  // The first row is current already, so its id is taken before the first Next; a plain while loop
  // would skip it.
  do ids.push_back(Id(*cursor));
  while (cursor->Move(Position::Next, 1));
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3, 4, 5, 6, 7, 8, 90}));
}

TEST_P(CursorEdit, AnInsertBeforeTheCountIsFinalIsReadOnceWhenTheCursorReadsOn) {
  // Thirty rows are more than the largest cache of 20, so opening cannot meet the end with any of
  // the parameters.
  Rows(30);
  CursorRef cursor = OpenCursor();
  ASSERT_FALSE(cursor->IsRowCountFinal());
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(91));
  ASSERT_TRUE(cursor->UpdateRow());
  std::vector<std::int32_t> ids{Id(*cursor)};
  while (cursor->Move(Position::Next, 1)) ids.push_back(Id(*cursor));
  std::vector<std::int32_t> expected(30);
  for (std::int32_t i = 0; i < 30; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
  // The new row may appear once, at the end. If it were noted at the insert and then read again
  // from the source, 91 would show up twice and the count would be 32.
  expected.push_back(91);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(cursor->GetRowCount(), 31);
}

TEST_P(CursorEdit, AFailedMoveLeavesNoCurrentRowAndTheCursorGoesOn) {
  CursorRef cursor = OpenCursor();
  // Position 40 is beyond the eight rows. The failed move leaves nothing to edit, delete or
  // update, but an append needs no current row and must still work.
  EXPECT_FALSE(cursor->Move(Position::Absolute, 40));
  EXPECT_FALSE(cursor->EditRow());
  EXPECT_FALSE(cursor->DeleteRow());
  EXPECT_FALSE(cursor->UpdateRow());
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(60));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  ASSERT_TRUE(cursor->Move(Position::First, 0));
  EXPECT_EQ(Id(*cursor), 1);
  ASSERT_TRUE(cursor->EditRow());
}

TEST_P(CursorEdit, AReadOnlyCursorRefusesEveryChange) {
  CursorRef cursor = OpenCursor(Bits(CursorOption::ReadOnly));
  EXPECT_EQ(cursor->GetPrivileges(), CursorPrivileges{CursorPrivilege::Read});
  EXPECT_FALSE(cursor->AppendRow());
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
  EXPECT_FALSE(cursor->EditRow());
  EXPECT_FALSE(cursor->DeleteRow());
  // The restriction can be lifted on the open cursor and put back, and the privileges follow both
  // times.
  ASSERT_TRUE(cursor->SetUpdatable(true));
  EXPECT_TRUE(cursor->GetPrivileges().Has(CursorPrivilege::Delete));
  ASSERT_TRUE(cursor->SetUpdatable(false));
  EXPECT_EQ(cursor->GetPrivileges(), CursorPrivileges{CursorPrivilege::Read});
}

TEST_P(CursorEdit, ACursorThatMayNotDeleteStillInsertsAndUpdates) {
  // Set before the cursor is opened, so that its privileges are worked out without the right to
  // delete.
  source.cursors.keepsRows = true;
  CursorRef cursor = OpenCursor();
  EXPECT_EQ(
      cursor->GetPrivileges(),
      (CursorPrivileges{CursorPrivilege::Read, CursorPrivilege::Insert, CursorPrivilege::Update}));
  ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
  EXPECT_FALSE(cursor->DeleteRow());
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1010");
  EXPECT_FALSE(data->rows[2].deleted);
  EXPECT_EQ(Id(*cursor), 3) << "the refusal leaves the cursor on its row";
  EXPECT_EQ(cursor->GetMode(), KyrCursor::OnRow);

  ASSERT_TRUE(cursor->EditRow());
  SetValue(cursor->GetCurrentRow(), 2, Text("kept"));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(SourceName(2), "kept");
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(9));
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  EXPECT_EQ(data->rows.size(), 9u);
  // Looks at all the rows, including the new one, since the refused delete must not have hit
  // another row either.
  for (const TestRow& row : data->rows) EXPECT_FALSE(row.deleted);
}

// Against the usual eight rows, 0 means no cache, 4 a cache that cannot hold them all, and 20 one
// that can.
INSTANTIATE_TEST_SUITE_P(Caches, CursorEdit, ::testing::Values(0, 4, 20),
                         [](const ::testing::TestParamInfo<std::uint16_t>& info) {
                           return "Cache" + std::to_string(info.param);
                         });

using CursorEditWindow = CursorTest;

TEST_F(CursorEditWindow, PositionTestsLeaveAnEditOrAnAppendPending) {
  BookmarkDriver();
  for (const bool append : {false, true}) {
    // Fresh rows for each pass, so the edit of the first pass cannot satisfy the checks of the
    // second.
    TestData& data = Rows(8);
    // A window of three rows that reads one row at a time: the tests read around the row.
    CursorRef cursor = Open(0, 3);
    ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
    ASSERT_TRUE(append ? cursor->AppendRow() : cursor->EditRow());
    if (append) SetValue(cursor->GetCurrentRow(), 1, Int(9));
    SetValue(cursor->GetCurrentRow(), 2, Text("pending"));
    // The answers are dropped on purpose: what matters is that finding them may read other rows
    // and must not disturb the pending one.
    cursor->IsOnFirst();
    cursor->IsOnLast();
    cursor->IsBOF();
    cursor->IsEOF();
    cursor->GetCurrentPos();
    EXPECT_EQ(cursor->GetMode(), append ? KyrCursor::Appending : KyrCursor::Editing);
    EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "pending");
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
    // An append lands behind the eight old rows at index 8, an edit stays on the third row at
    // index 2.
    const TestRow& written = data.rows[append ? 8 : 2];
    EXPECT_EQ(OUStringToString(written.values[1].getString(), TextEncoding::System), "pending");
    EXPECT_EQ(Id(*cursor), 3);
  }
}

TEST_F(CursorEditWindow, AnEditOrAnAppendOutlivesAChangeOfTheCacheSize) {
  BookmarkDriver();
  for (const bool append : {false, true}) {
    // The sizes cover no cache, one smaller than the eight rows and one that holds them all,
    // before and after the change, for an edit and for an append: 18 combinations, told apart by
    // the text in what.
    for (const std::uint16_t from : {0, 3, 10}) {
      for (const std::uint16_t to : {0, 4, 20}) {
        const std::string what = std::string(append ? "append" : "edit") + " with a cache of " +
                                 std::to_string(from) + " then " + std::to_string(to);
        TestData& data = Rows(8);
        CursorRef cursor = Open(0, from);
        ASSERT_TRUE(cursor->Move(Position::Absolute, 3));
        ASSERT_TRUE(append ? cursor->AppendRow() : cursor->EditRow());
        if (append) SetValue(cursor->GetCurrentRow(), 1, Int(9));
        SetValue(cursor->GetCurrentRow(), 2, Text("pending"));
        // The cache is exchanged while the row is still unwritten, so the mode and the values set
        // so far have to be carried over, or the update below would write nothing or the old text.
        cursor->SetCacheSize(to);
        EXPECT_EQ(cursor->GetMode(), append ? KyrCursor::Appending : KyrCursor::Editing) << what;
        EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "pending") << what;
        ASSERT_TRUE(cursor->UpdateRow()) << what << ": " << cursor->Status().GetMessage();
        const TestRow& written = data.rows[append ? 8 : 2];
        EXPECT_EQ(OUStringToString(written.values[1].getString(), TextEncoding::System), "pending")
            << what;
        EXPECT_EQ(Id(*cursor), 3) << what;
      }
    }
  }
}

using CursorInsertOnly = CursorTest;

TEST_F(CursorInsertOnly, InsertsOneRowPerUpdateAndStaysAtTheEnd) {
  BookmarkDriver();
  TestData& data = Rows(2);
  CursorRef cursor = Open(Bits(CursorOption::AppendOnly));
  EXPECT_FALSE(cursor->GetPrivileges().Has(CursorPrivilege::Update));
  for (int i = 0; i < 3; ++i) {
    // Every new row needs its own AppendRow: the update before it wrote exactly one row and left
    // the cursor at the end.
    ASSERT_TRUE(cursor->AppendRow());
    SetValue(cursor->GetCurrentRow(), 1, Int(20 + i));
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
    EXPECT_TRUE(cursor->IsEOF());
  }
  ASSERT_EQ(data.rows.size(), 5u);
  // The two old rows keep indexes 0 and 1, so the new ones stand at 2 to 4 with the values 20 to
  // 22, in the order of their inserts.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(data.rows[2 + i].values[0].getINT32(), 20 + i);
  EXPECT_FALSE(cursor->EditRow());
  EXPECT_FALSE(cursor->DeleteRow());
}

TEST_F(CursorInsertOnly, AFailedInsertKeepsTheCallersValuesForARetry) {
  BookmarkDriver();
  TestData& data = Rows(2);
  CursorRef cursor = Open(Bits(CursorOption::AppendOnly));
  ASSERT_TRUE(cursor->AppendRow());
  SetValue(cursor->GetCurrentRow(), 1, Int(42));
  SetValue(cursor->GetCurrentRow(), 2, Text("kept"));
  source.Fail("Insert", {"23000", "duplicate", 0, 0, 1});
  EXPECT_FALSE(cursor->UpdateRow());
  EXPECT_EQ(cursor->GetMode(), KyrCursor::Appending);
  EXPECT_EQ(TextOf(cursor->GetCurrentRow(), 2), "kept");
  // The refused insert must not have left a row behind, or the retry would make two of them
  // instead of the one expected.
  ASSERT_EQ(data.rows.size(), 2u);
  ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  ASSERT_EQ(data.rows.size(), 3u);
  EXPECT_EQ(data.rows[2].values[0].getINT32(), 42);
  EXPECT_EQ(OUStringToString(data.rows[2].values[1].getString(), TextEncoding::System), "kept");
}

}  // namespace
}  // namespace kyr::test
