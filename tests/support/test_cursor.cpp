// The cursor of the test driver: canned results, rows kept in the test source, bookmarks,
// scrolling and row changes on request, and failures on request.

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/row.h"
#include "support/test_driver_parts.h"

namespace kyr::test::detail {
namespace {

TestSource& Source() { return TheTestSource(); }

// Serves a statement in one of two ways. With an entry in the source's data, data_ points to real
// rows that can be scrolled, bookmarked and changed; with only an entry in results, the cursor has
// columns and a number of rows to step over, but no values.
class TestCursor final : public KyrCursor {
 public:
  TestCursor(KyrConnection* connection, KyrCursorType type, std::uint16_t options)
      : KyrCursor(connection, type, options) {}

  void DescribeResult() override {
    const auto found = Source().results.find(GetStatement());
    KyrConnection* connection = GetConnection();
    // A list with more than one column counts as described, so opening after a prepare that
    // described the result does not append the columns twice. One column is let through because
    // slot 0 belongs to the bookmark.
    if (found == Source().results.end() || !connection || !GetResultColumns() ||
        GetResultColumns()->Count() > 1)
      return;
    if (Fails("Describe", Status(), GetConnection())) return;
    AppendColumns(*connection, *GetResultColumns(), found->second);
  }
  bool IsCapable(KyrCursorCapability capability) const override {
    const TestCursorAbilities& abilities = Source().cursors;
    switch (capability) {
      case KyrCursorCapability::Always:
      case KyrCursorCapability::MoveNext:
        return true;
      case KyrCursorCapability::Updatable:
        return abilities.edits;
      case KyrCursorCapability::Bookmarks:
      case KyrCursorCapability::BookmarksInUse:
        return abilities.bookmarks;
      default:
        return abilities.scrolls;
    }
  }

 protected:
  bool PrepareImpl() override {
    if (Source().translates) {
      Translate(true);
      if (!Status().IsSuccess()) return false;
    }
    if (Fails("Prepare", Status(), GetConnection())) return false;
    Source().prepared.push_back(GetStatement());
    if (Source().describesOnPrepare) DescribeResult();
    return true;
  }
  bool OpenImpl(KyrCursorType, std::uint16_t) override {
    // A prepared statement was already translated in PrepareImpl, so only a direct open translates
    // here.
    if (Source().translates && !IsPrepared()) {
      Translate(true);
      if (!Status().IsSuccess()) return false;
    }
    const String& statement = GetStatement();
    // "Execute" fails whichever statement comes next, "Execute:" plus the text just that one. When
    // the first fires, the second is not asked and its counters stay as they are.
    if (Fails("Execute", Status(), GetConnection()) ||
        Fails("Execute:" + statement, Status(), GetConnection()))
      return false;
    // Recorded before it is applied, so a statement that ApplyStatement refuses is still listed,
    // while one stopped by a requested failure is not.
    Source().statements.push_back(statement);
    if (!ApplyStatement(statement, *GetConnection(), Status())) return false;
    data_ = nullptr;
    at_ = -1;
    const auto rows = Source().data.find(statement);
    const auto count = Source().rowCounts.find(statement);
    // The count has two uses: for a canned result it is the number of Next moves that succeed, so
    // 3 gives three rows and then the end; for a statement without a result it is the reported row
    // count.
    const std::uint32_t counted = count == Source().rowCounts.end() ? 0 : count->second;
    if (rows != Source().data.end()) {
      DescribeResult();
      // Borrowed from the source, not copied: changes through this cursor reach later cursors on
      // the same statement, and the entry must stay in place while the cursor is open.
      data_ = &rows->second;
    } else if (Source().results.contains(statement)) {
      DescribeResult();
      rowsLeft_ = counted;
    } else {
      SetRowCount(counted);
    }
    return true;
  }
  void CancelExecution() override { ++Source().cancelExecutions; }
  bool SetUpdatableImpl(bool on) override {
    if (!on || !Source().cursors.edits || !Source().cursors.keepsRows)
      return KyrCursor::SetUpdatableImpl(on);
    SetPrivileges({CursorPrivilege::Read, CursorPrivilege::Insert, CursorPrivilege::Update});
    return true;
  }
  bool CloseImpl() override {
    data_ = nullptr;
    at_ = -1;
    rowsLeft_ = 0;
    return true;
  }
  bool InsertImpl() override {
    if (!Source().cursors.edits || !data_) return Refuse();
    if (Fails("Insert", Status(), GetConnection())) return false;
    ODbRow& row = *GetFetchRow();
    std::vector<XaqAny> values;
    // Slot 0 of the fetch row is the bookmark, so stored value i - 1 belongs to slot i, here and
    // in UpdateImpl and Fill.
    for (std::size_t i = 1; i < row.size(); ++i) values.push_back(row.getValue(i));
    XaqAny bookmark;
    bookmark.setINT32(data_->Add(std::move(values)));
    if (row[0]) AssignValue(*row[0], bookmark);
    // Relies on Add putting the new row at the end, which makes the inserted row the current one.
    at_ = static_cast<std::int32_t>(data_->rows.size()) - 1;
    return true;
  }
  bool UpdateImpl() override {
    if (!Source().cursors.edits || !data_) return Refuse();
    if (Fails("Update", Status(), GetConnection())) return false;
    TestRow* target = Current();
    if (!target) return NoRowToChange();
    const ODbRow& row = *GetFetchRow();
    for (std::size_t i = 1; i < row.size() && i <= target->values.size(); ++i)
      if (row[i] && row[i]->isModified()) target->values[i - 1] = row.getValue(i);
    return true;
  }
  bool DeleteImpl() override {
    if (!Source().cursors.edits || !data_) return Refuse();
    if (Fails("Delete", Status(), GetConnection())) return false;
    TestRow* target = Current();
    if (!target) return NoRowToChange();
    // The row is marked but stays in the list, so the positions of the rows after it do not shift.
    // A later move can still land on it and then succeeds with the mode NoRow.
    target->deleted = true;
    return true;
  }
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override {
    ++Source().moves;
    mode = NoRow;
    if (Fails("Move", Status(), GetConnection())) return false;
    // A counted result can only step forwards, and the fetch row is left untouched.
    if (!data_) {
      if (position != KyrCursorPosition::Next || rowsLeft_ == 0) return false;
      --rowsLeft_;
      mode = OnRow;
      return true;
    }
    if (position != KyrCursorPosition::Next && !Source().cursors.scrolls) return Refuse();
    const auto size = static_cast<std::int32_t>(data_->rows.size());
    // 64 bits wide, so that a large relative offset cannot overflow before the range checks below.
    std::int64_t target = at_;
    switch (position) {
      case KyrCursorPosition::Next:
        target = at_ + 1;
        break;
      case KyrCursorPosition::Prior:
        target = at_ - 1;
        break;
      case KyrCursorPosition::First:
        target = 0;
        break;
      case KyrCursorPosition::Last:
        target = size - 1;
        break;
      case KyrCursorPosition::Relative:
        target = std::int64_t{at_} + offset;
        break;
      case KyrCursorPosition::Absolute:
        // Absolute positions count from 1: offset 1 is index 0, while 0 and negative offsets end
        // up before the first row.
        target = std::int64_t{offset} - 1;
        break;
    }
    // A move outside the rows parks the cursor just before or just after them. With 3 rows, a
    // relative move of 10 from the first sets at_ to 3, and Prior then reaches index 2, the last
    // row.
    if (target < 0) {
      at_ = -1;
      return false;
    }
    if (target >= size) {
      at_ = size;
      return false;
    }
    at_ = static_cast<std::int32_t>(target);
    Fill(data_->rows[static_cast<std::size_t>(at_)], mode);
    return true;
  }
  bool MoveImpl(const XaqAny& bookmark, KyrCursorMode& mode, bool data) override {
    ++Source().moves;
    mode = NoRow;
    if (!Source().cursors.bookmarks || !data_) return false;
    if (Fails("MoveBookmark", Status(), GetConnection())) return false;
    for (std::size_t i = 0; i < data_->rows.size(); ++i) {
      if (data_->rows[i].bookmark != bookmark.getINT32()) continue;
      at_ = static_cast<std::int32_t>(i);
      // Without data, the position and mode change but the fetch row keeps its old values. An
      // unknown bookmark leaves the position as it was.
      if (data) {
        Fill(data_->rows[i], mode);
      } else {
        mode = data_->rows[i].deleted ? NoRow : OnRow;
      }
      return true;
    }
    return false;
  }

 private:
  /// Writes a row into the value objects that the fetch row holds: a key set that counts takes
  /// the others out, so that only the bookmark is read.
  void Fill(const TestRow& source, KyrCursorMode& mode) {
    ODbRow& row = *GetFetchRow();
    XaqAny bookmark;
    if (Source().cursors.bookmarks) bookmark.setINT32(source.bookmark);
    if (row.size() > 0 && row[0]) AssignValue(*row[0], bookmark);
    // Slots taken out of the fetch row are skipped, and slots beyond the stored values receive an
    // empty value. A deleted row is filled in too; only the mode tells it apart.
    for (std::size_t i = 1; i < row.size(); ++i)
      if (row[i]) AssignValue(*row[i], i <= source.values.size() ? source.values[i - 1] : XaqAny());
    mode = source.deleted ? NoRow : OnRow;
  }
  // Null before the first row, after the last and on a deleted row, so updates and deletes share
  // one check.
  TestRow* Current() {
    if (!data_ || at_ < 0 || at_ >= static_cast<std::int32_t>(data_->rows.size())) return nullptr;
    TestRow& row = data_->rows[static_cast<std::size_t>(at_)];
    return row.deleted ? nullptr : &row;
  }
  bool Refuse() {
    Status().SetDriverNotCapableError();
    return false;
  }
  bool NoRowToChange() {
    Status().Set(KyrStatusCode::Error, "24000", "[test source] no row to change", 0, {});
    return false;
  }

  TestData* data_ = nullptr;
  // Index of the current row; -1 is before the first, and the number of rows is after the last.
  std::int32_t at_ = -1;
  std::uint32_t rowsLeft_ = 0;
};

}  // namespace

KyrCursor* MakeTestCursor(KyrConnection* connection, KyrCursorType type, std::uint16_t options) {
  return new TestCursor(connection, type, options);
}

}  // namespace kyr::test::detail
