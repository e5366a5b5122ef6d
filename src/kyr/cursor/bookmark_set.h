#pragma once

#include <cstdint>
#include <deque>

#include "kyr/cursor/key_set.h"

namespace kyr {

/// The key set of a driver that delivers a usable bookmark (a 32-bit integer) in column 0 of
/// every row and moves to a row by its bookmark: it keeps the bookmark of every row read, in
/// reading order, and finds, re-reads, changes and deletes rows through the driver.
///
/// The drivers number rows in reading order, so the list is ascending and found by binary
/// search. The set remembers where the driver stands: after a seek, an insert or a delete the
/// driver is moved back to the last row read before it reads on.
class OBookmarkSet : public OKeySet {
 public:
  explicit OBookmarkSet(KyrCursor& cursor);
  ~OBookmarkSet() override;

  std::uint32_t count() const override { return static_cast<std::uint32_t>(bookmarks_.size()); }
  /// Appends a bookmark: a driver may give the set its rows before the first move.
  void appendRow(const XaqAny& bookmark);
  /// As the driver allows; the set's privileges follow the cursor's.
  bool setUpdatable(bool on) override;
  /// Counts to the end and puts the driver back on its row.
  void determineRowCount() override;

 protected:
  void bind() override;
  void unBind() override;
  bool doInsertRow() override;
  bool doUpdateRow() override;
  bool doDeleteRow() override;
  bool fetchNext(KyrCursor::KyrCursorMode& mode) override;
  bool seekPositioned(bool data) override;
  bool getBookmarkPos(std::int32_t& position, const XaqAny& bookmark) const override;

 private:
  /// Moves the driver to a row by its bookmark and records where it stands.
  bool moveDriverTo(const XaqAny& bookmark, KyrCursor::KyrCursorMode& mode, bool data);
  /// Whether binding moves value objects at all.
  bool bindsValues() const;

  std::deque<std::int32_t> bookmarks_;
  /// The highest bookmark ever listed, deleted keys included.
  std::int32_t highestRead_ = 0;
  bool anyRead_ = false;
  /// The bookmark of the row the driver stands on; void when that is not known.
  XaqAny driverPosition_;
};

}  // namespace kyr
