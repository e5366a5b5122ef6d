#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/cursor/cancelable.h"
#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/object.h"
#include "kyr/engine/ref.h"
#include "kyr/platform/base/flags.h"
#include "kyr/platform/base/link.h"
#include "kyr/platform/component/any.h"
#include "kyr/platform/component/interface.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

class KyrSqlParseNode;
class OKeySet;
class ORowCache;

/// Where a move goes.
enum class KyrCursorPosition : std::uint8_t {
  Next = 0,
  Prior = 1,
  First = 2,
  Last = 3,
  Relative = 4,
  Absolute = 5,
};

/// What a driver's cursor can do (`KyrCursor::IsCapable`).
enum class KyrCursorCapability : std::uint8_t {
  Updatable = 0,  ///< the driver inserts, changes and deletes rows itself
  Always = 1,     ///< every driver answers true
  MoveNext = 2,
  MovePrior = 3,
  MoveFirst = 4,  ///< the driver can move backwards
  MoveLast = 5,
  MoveRelative = 6,
  MoveAbsolute = 7,
  Bookmarks = 8,       ///< the data source supports bookmarks
  BookmarksInUse = 9,  ///< column 0 of the result carries usable driver bookmarks
};

/// Whether a capability is `Always` or a move: all that a cursor answers which moves every way
/// and offers nothing else.
constexpr bool IsMoveCapability(KyrCursorCapability capability) {
  return capability >= KyrCursorCapability::Always &&
         capability <= KyrCursorCapability::MoveAbsolute;
}

/// How a cursor is opened.
enum class CursorOption : std::uint16_t {
  ReadOnly = 0x01,
  ForwardOnly = 0x02,  ///< the driver's result is read forwards only
  AppendOnly = 0x04,   ///< opened to insert rows; cleared whenever `ReadOnly` is given
  Translate = 0x08,    ///< the engine parses and rewrites the statement
  ShowDeleted = 0x10,  ///< rows marked deleted stay visible
  Info = 0x20,         ///< a catalog result that the driver produced
  /// A value key set compares more than the key when it writes an edited row back: the hidden
  /// columns, or else every unchanged searchable column.
  CompareUnchanged = 0x40,
  NoFirstMove = 0x80,  ///< opening leaves the cursor before the first row
};
using CursorOptions = Flags<CursorOption>;

/// The state bits of a cursor.
enum class CursorState : std::uint8_t {
  AfterLast = 0x01,    ///< EOF
  BeforeFirst = 0x02,  ///< BOF
  /// Rows are counted in a thread of their own rather than on the application's timer.
  BackgroundCounting = 0x08,
  /// The driver's bookmarks may serve the key set.
  BookmarksAllowed = 0x10,
  /// The statement is a prepared INSERT with one parameter per writable column.
  Bulk = 0x20,
  Prepared = 0x40,
  /// The cursor has had a key set; every later opening makes one again.
  HadKeySet = 0x80,
};
using CursorStates = Flags<CursorState>;

/// What a caller may do with a cursor's rows; the bits of a table's privileges.
enum class CursorPrivilege : std::uint8_t {
  Read = 0x10,
  Insert = 0x20,
  Update = 0x40,
  Delete = 0x80,
};
using CursorPrivileges = Flags<CursorPrivilege>;

/// One SQL statement (or one table) on one connection: its parameters, its result columns and
/// the row the caller looks at. The parent of a cursor is its connection, which lists it; the
/// last reference to a cursor takes it out of the list and destroys it.
///
/// The base keeps what is the same for every data source: the statement and its parse tree,
/// the rows, the position and row mode, a row cache of recently read rows, a key set that
/// remembers every row read so that a forward-only result can be moved through freely, edited
/// and counted, and the cursor's mutex. A driver supplies the data-source work through the
/// `Impl` operations; the base calls them at fixed points.
///
/// Every operation leaves its outcome in `Status()`. Moves, edits, position tests and the
/// row-count operations hold the cursor's (recursive) mutex; `Prepare`, `Open` with type and
/// options, `OnOpen` and `Cancel` do not. `Cancel` may come from any thread. Cursors of one
/// connection may be used on several threads at once (see `KyrConnection::GetMutex`).
///
/// A cursor counts its rows in the background once it has a row cache and a key set; the
/// counting stops before the cursor is closed, re-opened or destroyed through its reference
/// count. A driver whose destructor frees its statement relies on that: a cursor that is
/// deleted otherwise must be closed first.
class KyrCursor : public KyrObj, public KyrCancelable {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// The state of the current row.
  enum KyrCursorMode : std::uint8_t { OnRow = 0, Appending = 1, Editing = 2, NoRow = 3 };
  /// In `Open`: keep the type or the options in force.
  static constexpr std::uint8_t kKeep = 0xFF;
  /// `GetCurrentPos` and the position fields: the position is not known.
  static constexpr std::int32_t kUnknownPosition = -2;
  /// A cache size at or below this means no row cache.
  static constexpr std::uint16_t kNoCacheLimit = 2;

  KyrCursor(KyrConnection* connection, KyrCursorType type, std::uint16_t options);
  ~KyrCursor() override;

  /// Stops the counting before the object goes.
  void QueryDelete() override;

  /// The parent connection; null once it has gone.
  virtual KyrConnection* GetConnection() const;

  // Preparing, opening and closing.

  /// Stores the statement (for a table, one that selects all its columns) and prepares it.
  /// The statement is replaced even when the cursor is open and preparing is refused.
  virtual bool Prepare(const String& text, bool table);
  /// Prepares the stored statement through the driver; refused on an open cursor.
  bool Prepare();
  /// Stores the statement (or builds it for a table) and opens it; refused on an open or
  /// prepared cursor. A type or options of `kKeep` keep those in force. An append-only cursor
  /// opened on a table of a connection that inserts in bulk becomes a bulk-insert cursor.
  /// False when the statement could not be executed; when it executed but the result could not
  /// be set up, false too, with the error in `Status()` and the cursor not open.
  virtual bool Open(const String& text, bool table, KyrCursorType type, std::uint16_t options);
  /// Opens the stored or prepared statement; refused on an open cursor that is not prepared. A
  /// prepared cursor may be opened again: the driver executes its statement anew.
  virtual bool Open(KyrCursorType type, std::uint16_t options);
  bool Open() override { return Open(kKeep, kKeep); }
  /// Finishes opening over a catalog result that the driver produced itself: read-only,
  /// forward-only, no driver execution. True when open with status 10 or 11, or with status 12
  /// when the result is empty.
  bool Open4Info();
  /// Stops the counting, drops the key set, the cache, the rows and the statement, closes the
  /// driver's statement (also on a cursor that was never opened) and goes back to the state
  /// after construction. Type, options, cache size, limits and counting mode stay.
  void Close() override;
  /// Another cursor with the same statement.
  bool Compare(const KyrObj& other) const override;
  /// Reads the current row again (`Move(Relative, 0)`).
  bool Refresh() override;

  /// Sets the number of rows to cache around the current one; `kNoCacheLimit` or less, and
  /// any size on an insert-only cursor, means no cache. On a closed cursor the size is only
  /// recorded. An edit or append in progress stays pending with the caller's values. A
  /// forward-only cursor without key set keeps its cache, and its size, while the cache holds
  /// rows read ahead of the current one, which the source cannot give again.
  void SetCacheSize(std::uint16_t size);
  std::uint16_t GetCacheSize() const { return cacheSize_; }

  // Moving (cursor_move.cpp).

  /// Moves to a row: next, prior, first, last, relative `offset` rows, or the absolute row
  /// `offset` (1-based). Skips rows marked deleted unless `ShowDeleted`. An edit in progress is
  /// abandoned. False, with the mode `NoRow`, when there is no such row (status 12) or on a
  /// failure or cancel (its status). Refused on a closed or insert-only cursor and, at an
  /// unknown position, for next, prior and relative moves.
  virtual bool Move(KyrCursorPosition position, std::int32_t offset);
  /// Moves to the row of a bookmark taken from column 0 of a row of this cursor. Needs a key
  /// set. Throws `IllegalArgumentException` for a bookmark that is not a 32-bit integer.
  bool MoveBookmark(const XaqAny& bookmark);
  /// The 1-based position: -2 unknown, -1 before the first row, the row count + 1 after the
  /// last one.
  std::int32_t GetCurrentPos() const;
  bool IsBOF() const;
  /// With a row cache this may read one row ahead to decide.
  bool IsEOF() const;
  bool IsOnFirst() const;
  bool IsOnLast() const;

  // Editing, counting and updatability (cursor_edit.cpp).

  /// Starts a new row: the current row becomes an empty one to fill. Needs the insert
  /// privilege.
  bool AppendRow();
  /// Lets a key set fill the auto-increment columns of the row being appended.
  void PrepareAppendRow(const ODbRef<ODbRow>& row);
  /// Starts editing the current row. Needs the update privilege and a row.
  bool EditRow();
  /// Writes the new or edited row. On failure the edit stays pending and `Status()` tells why;
  /// after a successful append the cursor shows again the row it stood on.
  bool UpdateRow();
  /// Abandons an append or edit: the current row and the mode are as before.
  void CancelRow();
  /// Deletes the current row; the next move steps off it. Needs the delete privilege. During an
  /// append, only drops the append.
  bool DeleteRow();
  /// Makes the row count final: the driver's count when it can tell one, else the key set reads
  /// to the end of the result. Without either, as on a forward-only cursor without a key set,
  /// nothing is counted and the count stays as it is, not final. May be cancelled, which leaves
  /// status 15 and a count that is not final.
  void DetermineRowCount();
  /// Records the number of rows a statement without result changed, once, while the cursor is
  /// not open yet; it becomes the final row count and the status's row count.
  void SetRowCount(std::uint32_t count);
  /// False only when the key set cannot tell the rows apart.
  bool IsUpdateAllowed() const;
  /// Allows editing (as far as the driver or the key set can) or makes the cursor read-only.
  bool SetUpdatable(bool on);

  // Cancelling.

  /// Asks a running cancelable operation to stop; from any thread. Cancels the driver's running
  /// statement and the key set's operation too.
  void Cancel() override;
  bool WasCanceled(bool onlyInSection) override;
  /// Closes the section; a cancel that arrived in it leaves status 15.
  bool EndCancelable() override;

  // Statements (cursor_translate.cpp).

  /// Turns the statement into the text the driver sends. With `Translate` set the statement is
  /// parsed, inner joins are rewritten into WHERE conditions unless `keepJoins`, parameters
  /// become '?' with their names in `GetParameterText()`, bare table names are qualified where
  /// the source uses catalogs or schemas, and the driver's `DriverTranslate` writes the text.
  /// A statement the parser refuses gives 13, "01000" and no parse tree.
  void Translate(bool keepJoins);
  /// Appends one parameter column per parameter of the parse tree, described by the column it
  /// is compared with; a text column of length 255 where there is none.
  virtual void DescribeParameter();
  /// Appends "name;" (or "name range;") for each table the subtree names.
  void GetTableNamesOfSQL(const KyrSqlParseNode* node, String& names);
  /// The statement rewritten without inner joins (unchanged with `keepJoins`, or when it cannot
  /// be rewritten without changing its meaning).
  String ResolveInnerJoin(bool keepJoins);

  // The driver's description.

  /// Fills the result columns (column 0 stays the bookmark column) from the prepared or opened
  /// statement. An auto-increment column whose values the data source makes itself (a serial or
  /// identity column) carries no default: a default on an auto-increment column marks a stamp,
  /// whose value a value key set makes on insert as the next hexadecimal number after the
  /// greatest in the table.
  virtual void DescribeResult() = 0;
  /// What the driver's cursor can do.
  virtual bool IsCapable(KyrCursorCapability capability) const = 0;
  /// The component object behind the cursor, for drivers that work through one.
  virtual XInterfaceRef GetDriverInterface() { return {}; }
  /// A new void value that the caller owns.
  ODbVariant* CreateVariant() const { return new ODbVariant(); }

  // What the cursor holds.

  const String& GetStatement() const { return statement_; }
  /// The names of the statement's parameters, ';' between them, "?" for an unnamed one.
  const String& GetParameterText() const { return parameterText_; }
  const String& GetCursorName() const { return cursorName_; }
  KyrColumns* GetResultColumns() const { return resultColumns_.get(); }
  KyrColumns* GetParameterColumns() const { return parameterColumns_.get(); }
  ODbRow* GetParameterRow() const { return parameterRow_.get(); }
  /// The row the caller reads and edits; null before the cursor opens.
  ODbRow* GetCurrentRow() const { return currentRow_.get(); }
  /// The row the driver fills.
  ODbRow* GetFetchRow() const { return fetchRow_.get(); }
  KyrCursorMode GetMode() const { return mode_; }
  /// The rows known so far, or the final count.
  std::int32_t GetRowCount() const { return rowCount_.load(std::memory_order_relaxed); }
  bool IsRowCountFinal() const { return countFinal_.load(std::memory_order_relaxed); }
  /// The underlying 0-based position: -2 unknown, -1 before the first row.
  std::int32_t GetPosition() const { return position_; }
  bool IsPrepared() const { return state_.Has(CursorState::Prepared); }
  bool IsBulk() const { return state_.Has(CursorState::Bulk); }
  KyrCursorType GetCursorType() const { return type_; }
  CursorOptions GetOptions() const { return options_; }
  CursorStates GetState() const { return state_; }
  CursorPrivileges GetPrivileges() const { return privileges_; }
  /// Chooses counting in a thread (the default) or on the application's timer; before opening.
  void SetBackgroundCounting(bool on) { state_.Set(CursorState::BackgroundCounting, on); }
  /// Allows or forbids the driver's bookmarks for the key set; before opening.
  void SetBookmarksAllowed(bool on) { state_.Set(CursorState::BookmarksAllowed, on); }
  /// The bookmark of the row inserted or updated last through the cursor.
  const XaqAny& GetLastBookmark() const { return lastBookmark_; }
  /// Called with the cursor after each batch of rows counted in the background.
  void SetRowCountLink(const Link& link) { rowCountLink_ = link; }
  const Link& GetRowCountLink() const { return rowCountLink_; }
  std::int32_t GetMaxFieldLength() const { return maxFieldLength_; }
  void SetMaxFieldLength(std::int32_t length) { maxFieldLength_ = length; }
  std::int32_t GetMaxRows() const { return maxRows_; }
  void SetMaxRows(std::int32_t rows) { maxRows_ = rows; }
  const KyrSqlParseNode* GetParseTree() const { return parseTree_.get(); }
  /// The walker over the parse tree that opening made; null without a parse tree.
  const KyrSqlParseTreeIterator* GetTreeIterator() const { return treeIterator_.get(); }
  /// The parameter nodes of the parse tree, in statement order.
  const std::vector<KyrSqlParseNode*>& GetParameterNodes() const { return parameterNodes_; }
  OKeySet* GetKeySet() const { return keySet_.get(); }
  ORowCache* GetRowCache() const { return rowCache_.get(); }
  qev::OMutex& GetMutex() const { return mutex_; }

 protected:
  // The driver's part.

  /// Prepares the statement at the source (after `Translate`) and fills the parameter columns.
  virtual bool PrepareImpl() = 0;
  /// Executes the statement (the prepared one when prepared) and fills the result columns; may
  /// record a row count with `SetRowCount`. Type and options are `kKeep` unless this opening
  /// changed them.
  virtual bool OpenImpl(KyrCursorType type, std::uint16_t options) = 0;
  /// Closes the driver's statement or result, open or not.
  virtual bool CloseImpl() = 0;
  /// Inserts the fetch row; leaves the new row's bookmark in its column 0.
  virtual bool InsertImpl() = 0;
  /// Writes the changed values of the fetch row to the row the driver stands on.
  virtual bool UpdateImpl() = 0;
  /// Deletes the row the driver stands on.
  virtual bool DeleteImpl() = 0;
  /// Moves the driver's result and fills the value objects that the fetch row holds (column 0
  /// the bookmark). Leaves `mode` `OnRow` on a row; any other mode marks the row deleted. False
  /// when there is no such row, with status 13 on a failure.
  virtual bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) = 0;
  /// Moves to the row of a bookmark (a 32-bit integer) and fills the fetch row. The base cannot.
  virtual bool MoveImpl(const XaqAny& bookmark, KyrCursorMode& mode, bool data);
  /// Moves a forward scan to the next row and fills the fetch row, as `MoveImpl(Next, 1, mode)`
  /// does, with the same answers, status and rows. Asked only while nothing else is asked of a
  /// forward-only cursor: no key set, no row cache, no edit, no hooks. A driver serves it from
  /// its buffer without what a scrollable move needs; the base moves as `MoveImpl` does.
  virtual bool StreamImpl(KyrCursorMode& mode);
  /// Stores the number of rows and answers true when the source can tell it. The base cannot.
  virtual bool DetermineRowCountImpl(std::int32_t& count);
  /// Makes the cursor editable or read-only without a key set; the base refuses unless the
  /// driver edits rows itself.
  virtual bool SetUpdatableImpl(bool on);
  /// The common part of opening, after the driver's `OpenImpl`: stands before the first row,
  /// names the result columns from the parse tree, makes the row cache and the key set and
  /// allows editing. Drivers that describe their result here call it last. False when the
  /// status holds an error or a cancellation.
  virtual bool OnOpen();
  /// Writes the statement from the parse tree; the base prints the whole tree.
  virtual void DriverTranslate();
  /// Turns the parameters of the subtree into '?' markers, appending each one's name and ';'
  /// to `names`, and qualifies bare table names where the source uses catalogs or schemas.
  virtual void PrepareStatement(KyrConnection* connection, KyrSqlParseNode* node, String& names);
  /// Cancels the statement that runs in a core call of this cursor. The base does nothing.
  /// Runs under `CancelGuard()`, from any thread.
  virtual void CancelExecution() {}
  /// Held by `Cancel` around `CancelExecution`, and by `Close` around `CloseImpl`: a driver
  /// takes it wherever else it replaces or frees what `CancelExecution` reaches, so that a
  /// cancel from another thread never meets those objects half gone. Take it after the
  /// cursor's mutex, never before.
  qev::OMutex& CancelGuard() { return cancelGuard_; }

  /// Makes the fetch row, or clears it, and makes it the current row.
  void InitResultRow();
  /// Keeps a copy of the current row and the mode; `RestoreStatus` puts them back.
  void SaveStatus();
  void RestoreStatus();

  /// What the caller may do with the rows; a driver's `SetUpdatableImpl` sets them, each edit
  /// needing its own bit (`DeleteRow` is refused without `Delete` whatever else is allowed).
  void SetPrivileges(CursorPrivileges privileges) { privileges_ = privileges; }
  void SetStatement(const String& statement) { statement_ = statement; }
  void SetCursorName(const String& name) { cursorName_ = name; }
  void SetParseTree(std::unique_ptr<KyrSqlParseNode> tree);

 private:
  friend class OKeySet;
  friend class OBookmarkSet;
  friend class OValueSet;
  friend class ORowCache;
  friend class ORowCounter;

  // Opening (cursor_open.cpp).
  bool Open(bool notify, KyrCursorType type, std::uint16_t options);
  bool OpenBulk(const String& table, KyrCursorType type);
  void SetOptions(CursorOptions options);
  String TableStatement(const String& table);
  void NameResultColumns();
  void ChooseKeySet();
  /// Puts the position below the row cache where a move that ran off the start or the end
  /// would: with a key set, whose position moves along; after the last row only once the count
  /// is final.
  void StandBeforeFirst();
  void StandAfterLast();
  /// Withdraws a final count that the key set has not read to, so that it counts by reading.
  void CountWithTheKeys();
  /// Whether the key set, if any, holds a key for each of `rows` rows.
  bool KnowsEveryKey(std::int32_t rows) const;
  /// Stands after the end with a final count: a result with nothing to read.
  void StandAtEnd();
  /// Deletes the parse tree with everything that points into it.
  void DropParseTree();
  /// Stops the counting and deletes the key set, out of `Cancel`'s reach.
  void DropKeySet();
  void CallHook(const Link KyrEnvironment::*hook);

  // Moving (cursor_move.cpp).
  /// Whether a move to the next row may take the forward scan's path: a forward-only cursor
  /// without key set or row cache, on a row it did not delete, with no edit pending and no
  /// hook that a move would call.
  bool Streams(const KyrConnection& connection) const;
  /// The move to the next row of a forward scan, as `DoMove(Next, 1, ...)` makes it.
  bool StreamNext();
  bool MoveInCache(KyrCursorPosition position, std::int32_t offset);
  /// Closes the cancel section of a move through the row cache and gives its answer.
  bool EndCachedMove(bool moved);
  bool MoveOffDeletedRow(KyrCursorPosition& position, std::int32_t& offset, bool& done);
  bool DoMove(KyrCursorPosition position, std::int32_t offset, bool skipDeleted, bool setCurrent,
              bool data);
  bool DoMove(const XaqAny& bookmark, bool setCurrent, bool data);
  /// Goes back to the row a cancelled move started from; no cancel stops it.
  void ReturnAfterCancel(const XaqAny& bookmark, bool setCurrent, bool data);
  bool StepForward(std::int32_t& remaining);
  bool Seek(KyrCursorPosition position, std::int32_t offset, bool data);
  /// A step that passes over rows marked deleted; `skipped` counts those it stood on.
  bool SkipDeleted(KyrCursorPosition position, std::int32_t offset, bool data,
                   std::int32_t& skipped);
  void ShiftPosition(KyrCursorPosition position, std::int32_t offset, std::int32_t skipped);
  void SetPositionFlags(bool found, KyrCursorPosition position, std::int32_t offset,
                        std::int32_t skipped = 0);
  /// After a far move forwards without a row cache that found no row: places the cursor on the
  /// last row, for the bookkeeping to step past it, when the count is final.
  bool StandsPastTheEnd(std::int32_t offset);
  void RaiseRowCount(bool found, std::int32_t rows);
  void StepOffDeletedRow();
  bool IsInsertOnly() const;
  bool IsBOFBit() const { return state_.Has(CursorState::BeforeFirst); }
  bool IsEOFBit() const { return state_.Has(CursorState::AfterLast); }
  void SetBOF(bool on) { state_.Set(CursorState::BeforeFirst, on); }
  void SetEOF(bool on) { state_.Set(CursorState::AfterLast, on); }
  void SetCountFinal(bool on) { countFinal_.store(on, std::memory_order_relaxed); }
  void SetRowCountField(std::int32_t rows) { rowCount_.store(rows, std::memory_order_relaxed); }
  void AddToRowCount(std::int32_t rows) { rowCount_.fetch_add(rows, std::memory_order_relaxed); }

  // Editing (cursor_edit.cpp).
  bool InsertAppendedRow();
  bool WriteEditedRow();
  /// Whether the edit changes a column that a write carries; if not, the status says which
  /// column cannot be written.
  bool ChangesWritableColumn();
  bool BulkCopy();
  String BuildBulkSQL(const String& table) const;
  bool HasPrivilege(CursorPrivilege privilege) const { return privileges_.Has(privilege); }
  /// Refuses an edit that the cursor's privileges do not allow: with the source's error when
  /// the source failed to describe the table for writing, as out of order otherwise.
  void RefuseEdit();

  /// The quoted name of the one table a query reads, by the parse tree; empty otherwise.
  String SingleTableName() const;

  // Statements (cursor_translate.cpp).
  bool ParseStatement();
  bool RewriteJoins(const KyrSqlParseNode& select, String& statement);

  ODbRef<KyrColumns> parameterColumns_;
  ODbRef<KyrColumns> resultColumns_;
  ODbRef<ODbRow> parameterRow_;
  ODbRef<ODbRow> currentRow_;
  ODbRef<ODbRow> fetchRow_;
  ODbRef<ODbRow> savedRow_;
  std::unique_ptr<KyrSqlParseNode> parseTree_;
  std::unique_ptr<KyrSqlParseTreeIterator> treeIterator_;
  std::vector<KyrSqlParseNode*> parameterNodes_;
  mutable qev::OMutex mutex_;
  std::unique_ptr<ORowCache> rowCache_;
  std::unique_ptr<OKeySet> keySet_;
  /// Taken by `Cancel` while it reaches the driver's statement and the key set, and by whoever
  /// replaces or frees either (`CancelGuard`).
  qev::OMutex cancelGuard_;
  String cursorName_;
  String statement_;
  String parameterText_;
  Link rowCountLink_;
  XaqAny lastBookmark_;
  std::int32_t maxFieldLength_ = 0;
  std::int32_t maxRows_ = 0;
  /// The caller's maximum rows while an insert-only opening limits them to one.
  std::int32_t callersMaxRows_ = 0;
  bool rowsLimitedForAppend_ = false;
  std::atomic<std::int32_t> rowCount_{0};
  std::int32_t position_ = kUnknownPosition;
  KyrCursorMode mode_ = NoRow;
  KyrCursorMode savedMode_ = NoRow;
  std::uint16_t cacheSize_ = 0;
  KyrCursorType type_;
  CursorOptions options_;
  CursorPrivileges privileges_{CursorPrivilege::Read};
  CursorStates state_{CursorState::AfterLast, CursorState::BeforeFirst,
                      CursorState::BackgroundCounting, CursorState::BookmarksAllowed};
  std::atomic<bool> countFinal_{false};
  /// Above 0 while a cancelled move returns to its row (`ReturnAfterCancel`).
  std::atomic<std::uint32_t> returning_{0};
};

}  // namespace kyr
