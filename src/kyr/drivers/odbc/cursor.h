#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kyr/drivers/cli/cursor.h"

namespace kyr {

/// The cursor of the ODBC 3 call set: a cancel from another thread waits for the running call.
/// Where the driver offers bookmarks on static cursors, a cursor that may scroll reads a static
/// result, gives every row its bookmark (kept as the driver's bytes, handed out as ascending
/// numbers in reading order), moves to rows by them and changes rows where it stands.
class KyrODBC3Cursor : public KyrODBCCursor {
 public:
  using KyrODBCCursor::KyrODBCCursor;

  bool IsCapable(KyrCursorCapability capability) const override;

 protected:
  bool CancelWaitsForCall() const override { return true; }
  /// A forward-only result's columns are bound; a result with bookmarks reads each value.
  bool BindsResultColumns() const override { return !bookmarks_; }
  /// A forward-only result is fetched in blocks of rows.
  bool FetchesBlocks() const override { return !bookmarks_; }
  SQLRETURN PositionInBlock(SQLULEN number) override;
  void ChooseCursorKind() override;
  bool KindChanged() const override;
  void ResultReady() override;
  bool CloseImpl() override;
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override;
  bool MoveImpl(const XaqAny& bookmark, KyrCursorMode& mode, bool data) override;
  bool InsertImpl() override;
  bool UpdateImpl() override;
  bool DeleteImpl() override;

 private:
  /// The static result with bookmarks, and positioned changes, that the options and the
  /// driver's attributes ask for.
  struct Kind {
    bool bookmarks = false;
    bool writes = false;
  };
  Kind WantedKind() const;
  /// Reads the bookmark of the row the driver stands on into column 0 of the fetch row.
  bool ReadBookmark();
  /// The engine's number of the driver's bookmark, a new one for bytes not seen before.
  std::int32_t NumberOf(const std::string& bytes);
  /// Binds the fetch row's values for a positioned change: the changed ones (all with `all`),
  /// the others ignored.
  bool BindRow(bool all);
  void UnbindRow();
  bool Positioned(SQLUSMALLINT operation);
  /// Whether the change that the status reports was done: a warning counts as done only when
  /// the row status is `done`, and otherwise becomes an error with its texts.
  bool Confirmed(SQLUSMALLINT done);

  bool bookmarks_ = false;
  bool updatable_ = false;
  std::vector<std::string> bookmarkBytes_;
  std::map<std::string, std::int32_t> bookmarkNumbers_;
  std::string fetchBookmark_;
  SQLUSMALLINT rowStatus_ = 0;
};

}  // namespace kyr
