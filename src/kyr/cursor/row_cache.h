#pragma once

#include <cstdint>
#include <vector>

#include "kyr/cursor/row.h"
#include "kyr/engine/ref.h"
#include "kyr/platform/component/any.h"

namespace kyr {

class KyrCursor;

/// The direction of travel through a row cache.
enum class KyrDirection : std::uint8_t { Backward = 0, Forward = 1 };

/// A window of recently read rows around a cursor's current row, so that moving back and forth
/// near it costs no driver call. The window has the cache size + 2 slots, is filled in blocks of
/// half the cache size in the direction of travel and shifted when the current row reaches an
/// edge; two sentinel rows mark the places before the first and after the last row.
///
/// Behind the cache the cursor keeps its underlying position (its position field and BOF and
/// EOF bits), the one the key set or the driver stands on; the cache remembers which slot holds
/// that row and moves it only through the cursor. The row in slot s has the position
/// p + s - d, p the cursor's position and d the driver slot.
///
/// The cursor owns the cache and calls it under its mutex. The position tests may read ahead,
/// which changes the window but not what it shows.
class ORowCache {
 public:
  /// `atStart`: the cursor has just opened and stands before the first row; otherwise the
  /// window starts from the cursor's current state.
  ORowCache(KyrCursor& cursor, std::uint16_t size, bool atStart);
  ORowCache(const ORowCache&) = delete;
  ORowCache& operator=(const ORowCache&) = delete;
  ~ORowCache();

  /// The 1-based position that means the last row.
  static constexpr std::uint32_t kLast = 0xFFFFFFFF;

  /// Steps `rows` rows; false (status 12, mode `NoRow`, the current row left alone) when an end
  /// comes first, or with the driver's status on a failure.
  bool positionRelative(KyrDirection direction, std::uint32_t rows);
  /// Goes to a 1-based row (0 and 1 the first, `kLast` the last); `reload` reads the rows again.
  bool positionAbsolute(std::uint32_t position, bool reload);
  bool positionBookmark(const XaqAny& bookmark);
  /// Stands before the first row, as a move that aims before it ends: false, status 12.
  bool positionBeforeFirst();
  /// Reads the window around the current row again.
  bool refresh();
  /// Brings the underlying position onto the current row before it is edited or deleted; false
  /// when the row is gone (status 12) or on a failure.
  bool synchronize(bool data);
  /// Brings the underlying position onto the place the window shows, a row or either end,
  /// before the cache goes.
  void handOver();
  /// Whether the underlying position stands beyond the current row: rows were read ahead that
  /// only the cache still holds where the source cannot be read back.
  bool readAhead() const { return driver_ > current_; }
  /// Brings the underlying position back onto the current row for a write of the edit it
  /// shows, leaving the rows, their marks and the cursor's mode alone; false on a failure.
  bool align();
  /// The cursor appended the row in its fetch row.
  void rowInserted();
  /// The current row, deleted through the cursor, is left.
  void rowDeleted();

  /// The 0-based position of the current row; -2 when unknown.
  std::int32_t getCurrentPos() const;
  bool isOffLeft() const;
  /// With `probe`, reads one row ahead when the window cannot tell.
  bool isOffRight(bool probe) const;
  bool isOnFirst() const;
  bool isOnLast() const;

  /// The cache size + 2, which a 16-bit cache size may exceed.
  std::uint32_t slotCount() const { return static_cast<std::uint32_t>(slots_.size()); }
  std::uint32_t blockSize() const { return blockSize_; }

 private:
  /// The slot at a logical index; the slots form a ring, so that a shift moves no rows.
  ODbRef<ODbRow>& slot(std::size_t index) { return slots_[(head_ + index) % slots_.size()]; }
  const ODbRef<ODbRow>& slot(std::size_t index) const {
    return slots_[(head_ + index) % slots_.size()];
  }
  bool isObsolete(const ODbRef<ODbRow>& row) const;
  bool holdsRow(const ODbRef<ODbRow>& slot) const;
  bool isBeforeFirst(const ODbRef<ODbRow>& slot) const { return slot == beforeFirst_; }
  bool isAfterLast(const ODbRef<ODbRow>& slot) const { return slot == afterLast_; }
  /// One step; `checkEnds` first asks whether the window stands at an end already.
  bool implPositionRelative(KyrDirection direction, bool checkEnds = true);
  void shift(KyrDirection direction, std::uint32_t by);
  bool fetch(std::uint8_t position, std::int32_t rows);
  void fill(KyrDirection direction, std::uint32_t count);
  /// Empties the slots from `from` to the end (forward) or down to 0 (backward).
  void clear(KyrDirection direction, std::int32_t from);
  void clearAll();
  void takeFetchRow(std::size_t slot);
  /// Makes the row in the current slot the cursor's current row.
  bool makeCurrent();
  /// Mode `NoRow` and status 12, unless a failure left its own status.
  bool failAtEnd();

  /// The window in logical order with its two slots, to put back when a rebuild fails.
  struct Window {
    std::vector<ODbRef<ODbRow>> slots;
    std::uint32_t current;
    std::uint32_t driver;
  };
  Window save() const;
  void restore(const Window& window);

  /// Reads the row beyond the current one into the window and stands where it stood, with the
  /// cursor's mode and current row as they were.
  void readAhead(KyrDirection direction);
  // The tests are const to their callers but may read ahead.
  bool offLeft();
  bool offRight(bool probe);
  bool onFirst();
  bool onLast();

  KyrCursor& cursor_;
  ODbRef<ODbRow> beforeFirst_;
  ODbRef<ODbRow> afterLast_;
  std::vector<ODbRef<ODbRow>> slots_;
  std::size_t head_ = 0;
  std::uint32_t blockSize_;
  std::uint32_t current_ = 0;
  std::uint32_t driver_ = 0;
  /// Slots shifted forward minus slots shifted backward, so that a failed step finds its row.
  std::int64_t shifted_ = 0;
};

}  // namespace kyr
