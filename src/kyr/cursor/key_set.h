#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "kyr/cursor/cancelable.h"
#include "kyr/cursor/cursor.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/ref.h"
#include "kyr/platform/component/any.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class ORowCounter;
class Timer;

/// Remembers one key per row of a cursor's result, in the order the driver delivered the rows,
/// so that the n-th row can be found again, re-read and written back, and counts the rows.
/// `OBookmarkSet` keeps the driver's bookmarks, `OValueSet` the values of key columns.
///
/// The cursor owns its key set and calls it under the cursor's mutex. A set counts the rows of
/// a cursor that has a row cache: in a thread of its own (`ORowCounter`), started 1500 ms after
/// the set is made, or, without background counting, 25 rows per 100 ms tick of the
/// application's timers; a tick that finds the cursor busy on another thread counts nothing and
/// waits for the next. Counting never changes the cursor's status, rows or position; it stops
/// before the set is deleted (`prepareDelete`), which waits for a running tick.
///
/// Positions run from -1 (before the first key) through 0 .. count-1 to count (after the last).
class OKeySet : public KyrCancelable {
 public:
  /// Milliseconds before the counting thread starts.
  static constexpr std::uint32_t kThreadDelay = 1500;
  /// Milliseconds between two counting ticks on the timer.
  static constexpr std::uint32_t kTickInterval = 100;
  /// Rows per tick, and while the user is giving input.
  static constexpr std::uint32_t kRowsPerTick = 25;
  static constexpr std::uint32_t kRowsPerBusyTick = 5;
  /// Rows counted between two announcements of the row count.
  static constexpr std::uint32_t kBatch = 100;
  /// The running count of a batch at which the environment's progress hook is told.
  static constexpr std::uint32_t kProgressAt = 50;
  /// How long a seek that needs the driver pauses the counting thread.
  static constexpr std::chrono::seconds kPause{2};

  explicit OKeySet(KyrCursor& cursor);
  OKeySet(const OKeySet&) = delete;
  OKeySet& operator=(const OKeySet&) = delete;
  /// Stops the counting as `prepareDelete` does.
  virtual ~OKeySet();

  /// The number of keys.
  virtual std::uint32_t count() const = 0;
  /// Makes the set, and the cursor, editable or read-only; true when editable afterwards.
  virtual bool setUpdatable(bool on);
  bool isUpdatable() const;
  /// Reads keys to the end of the result; the count becomes final unless cancelled.
  virtual void determineRowCount();

  /// Starts the counting when the cursor has a row cache and its count is not final.
  void startCounting();
  /// Stops the counting: joins the counting thread, deletes the timer.
  void prepareDelete();

  /// Reads one key; `rows` counts it. With `unbind` the fetch row carries only the key while the
  /// driver reads.
  bool getNext(std::uint32_t& rows, bool unbind);
  /// Reads keys until the set holds `target`; false at the end of the result or on a failure.
  bool fillSet(std::uint32_t target);

  /// Moves the position and fills the fetch row: from the set's keys, re-reading the row, or
  /// reading on from the driver. `mode` becomes `NoRow` for a row that has vanished.
  bool seek(KyrCursorPosition position, std::int32_t rows, KyrCursor::KyrCursorMode& mode,
            bool data);
  /// The same for the row of a bookmark. Throws `IllegalArgumentException` for a bookmark that
  /// is not a 32-bit integer.
  bool seek(const XaqAny& bookmark, KyrCursor::KyrCursorMode& mode, bool data);

  /// Fills the auto-increment columns of a row being appended with the next values.
  void prepareAppendRow(const ODbRef<ODbRow>& row);
  /// Write the cursor's fetch row through the subclass.
  bool insertRow();
  bool updateRow();
  bool deleteRow();

  /// The key index the cursor stands on.
  std::int32_t getPosition() const { return position_; }
  /// Stands before the first key or after the last one, where a failed move would leave it.
  void standBeforeFirst() { position_ = -1; }
  void standAfterLast() { position_ = static_cast<std::int32_t>(count()); }
  bool isKeyable() const { return !notKeyable_; }
  bool isBound() const { return bound_; }
  const String& getTableName() const { return tableName_; }
  CursorPrivileges getPrivileges() const { return privileges_; }
  /// Whether a counting thread has been started and not yet ended.
  bool isCounting() const;

 protected:
  /// The value objects of the fetch row go back in place.
  virtual void bind() = 0;
  /// Takes value objects out of the fetch row into the buffer row, so that a driver move fills
  /// only the key.
  virtual void unBind() = 0;
  virtual bool doInsertRow() = 0;
  virtual bool doUpdateRow() = 0;
  virtual bool doDeleteRow() = 0;
  /// Reads the next row after the last key read, appends its key and leaves the row in the
  /// fetch row; false at the end of the result (or on a failure, with status 13).
  virtual bool fetchNext(KyrCursor::KyrCursorMode& mode) = 0;
  /// Fills the fetch row with the row of the key at the position; false when it is gone.
  virtual bool seekPositioned(bool data) = 0;
  /// The index of the key of a bookmark; throws `IllegalArgumentException` for a bookmark that
  /// is not a 32-bit integer.
  virtual bool getBookmarkPos(std::int32_t& position, const XaqAny& bookmark) const = 0;

  /// Asks a running counting thread to pause, so that it does not compete for the driver.
  void pauseCounting();
  /// Tells the row-count link; from a timer tick or the thread only under the application's
  /// mutex.
  void announce();

  KyrCursor& cursor_;
  ODbRef<KyrColumns> resultColumns_;
  /// The quoted name of the one table the set re-reads and writes.
  String tableName_;
  /// Holds the values of the fetch row while the set is unbound.
  ODbRef<ODbRow> bufferRow_;
  /// The key of the last row appended to the set.
  XaqAny lastKeyRead_;
  std::int32_t position_ = -1;
  CursorPrivileges privileges_{CursorPrivilege::Read};
  bool notKeyable_ = false;
  bool bound_ = true;

 private:
  friend class ORowCounter;

  static long LinkStubonTimeout(void* self, void* timer);
  static long LinkStubonCount(void* self, void* timer);
  long onTimeout(void* timer);
  long onCount(void* timer);
  /// The thread's body.
  void countInThread(ORowCounter& thread);
  bool getNext(std::uint32_t& rows, bool unbind, bool onThread);
  /// Seeks by position after the position has been moved; see `seek`.
  bool seekAt(KyrCursor::KyrCursorMode& mode, bool data);
  bool ApplicationMutexTry();

  /// Guards the timer and the thread against a timer pumped on another thread.
  mutable std::mutex countingMutex_;
  std::unique_ptr<Timer> timer_;
  std::unique_ptr<ORowCounter> counter_;
};

}  // namespace kyr
