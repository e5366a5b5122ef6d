#pragma once

#include <cstdint>

#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/object.h"
#include "kyr/engine/ref.h"
#include "kyr/platform/base/flags.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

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
  MoveFirst = 4,
  MoveLast = 5,
  MoveRelative = 6,
  MoveAbsolute = 7,
  Bookmarks = 8,       ///< the data source supports bookmarks
  BookmarksInUse = 9,  ///< column 0 of the result carries usable driver bookmarks
};

/// How a cursor is opened.
enum class CursorOption : std::uint16_t {
  ReadOnly = 0x01,
  ForwardOnly = 0x02,  ///< the driver's result is read forwards only
  AppendOnly = 0x04,   ///< opened to insert rows; cleared whenever `ReadOnly` is given
  Translate = 0x08,    ///< the engine parses and rewrites the statement
  ShowDeleted = 0x10,  ///< rows marked deleted stay visible
  Info = 0x20,         ///< a catalog result that the driver produced
  WidenWhere = 0x40,
  NoFirstMove = 0x80,  ///< opening leaves the cursor before the first row
};
using CursorOptions = Flags<CursorOption>;

/// One SQL statement on one connection, with its result columns and the row the caller stands
/// on. The parent of a cursor is its connection, which lists it; the last reference to a
/// cursor takes it out of the list and destroys it.
///
/// This base prepares, opens and closes through the driver and reads the driver's result
/// forwards; the row a move reaches is the driver's to hold.
class KyrCursor : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// The state of the current row.
  enum KyrCursorMode : std::uint8_t { OnRow = 0, Appending = 1, Editing = 2, NoRow = 3 };
  /// In `Open`: keep the type or the options in force.
  static constexpr std::uint8_t kKeep = 0xFF;

  KyrCursor(KyrConnection* connection, KyrCursorType type, std::uint16_t options);
  ~KyrCursor() override;

  /// The parent connection; null once it has gone.
  KyrConnection* GetConnection() const;

  /// Stores the statement (for a table, one that selects all its columns) and prepares it.
  /// The statement is replaced even when the cursor is open and preparing is refused.
  virtual bool Prepare(const String& text, bool table);
  /// Prepares the stored statement through the driver; refused on an open cursor.
  bool Prepare();
  /// Stores the statement (or builds it for a table) and opens it; refused on an open or
  /// prepared cursor. A type or options of `kKeep` keep those in force.
  virtual bool Open(const String& text, bool table, KyrCursorType type, std::uint16_t options);
  /// Opens the stored or prepared statement; refused on an open cursor that is not prepared.
  virtual bool Open(KyrCursorType type, std::uint16_t options);
  bool Open() override { return Open(kKeep, kKeep); }
  /// Closes the driver's statement and goes back to the state after construction.
  void Close() override;
  /// Another cursor with the same statement.
  bool Compare(const KyrObj& other) const override;

  /// Moves through the driver's result and stands on the row it reaches.
  virtual bool Move(KyrCursorPosition position, std::int32_t offset);

  /// Fills the result columns (column 0 stays the bookmark column) from the prepared or opened
  /// statement.
  virtual void DescribeResult() = 0;
  /// What the driver's cursor can do.
  virtual bool IsCapable(KyrCursorCapability capability) const = 0;

  /// Records the number of rows a statement without result changed, once, while the cursor is
  /// not open yet; it becomes the final row count and the status's row count.
  void SetRowCount(std::uint32_t count);

  const String& GetStatement() const { return statement_; }
  KyrColumns* GetResultColumns() const { return resultColumns_.get(); }
  KyrColumns* GetParameterColumns() const { return parameterColumns_.get(); }
  KyrCursorMode GetMode() const { return mode_; }
  /// The rows known so far, or the final count.
  std::int32_t GetRowCount() const { return rowCount_; }
  bool IsRowCountFinal() const { return countFinal_; }
  /// -2 unknown, -1 before the first row, else the 0-based row.
  std::int32_t GetPosition() const { return position_; }
  bool IsBOF() const { return bof_; }
  bool IsEOF() const { return eof_; }
  bool IsPrepared() const { return prepared_; }
  KyrCursorType GetCursorType() const { return type_; }
  CursorOptions GetOptions() const { return options_; }
  qev::OMutex& GetMutex() { return mutex_; }

 protected:
  // The driver's part.

  /// Prepares the statement at the source and fills the parameter columns.
  virtual bool PrepareImpl() = 0;
  /// Executes the statement (the prepared one when prepared) and fills the result columns; may
  /// record a row count with `SetRowCount`. Type and options are `kKeep` unless this opening
  /// changed them.
  virtual bool OpenImpl(KyrCursorType type, std::uint16_t options) = 0;
  /// Closes the driver's statement or result, open or not.
  virtual bool CloseImpl() = 0;
  virtual bool InsertImpl() = 0;
  virtual bool UpdateImpl() = 0;
  virtual bool DeleteImpl() = 0;
  /// Moves the driver's result; leaves `mode` `OnRow` on a row. False when there is no row.
  virtual bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) = 0;
  /// The common part of opening, after the driver's `OpenImpl`: stands before the first row.
  /// Drivers that describe their result here call it last. False when the status holds an
  /// error or a cancellation.
  virtual bool OnOpen();

  void SetStatement(const String& statement) { statement_ = statement; }

 private:
  bool Open(bool notify, KyrCursorType type, std::uint16_t options);
  void SetOptions(CursorOptions options);
  String TableStatement(const String& table);
  void CallHook(const Link KyrEnvironment::*hook);
  /// No rows to read: stands after the end with a final count.
  void StandAtEnd();

  ODbRef<KyrColumns> parameterColumns_;
  ODbRef<KyrColumns> resultColumns_;
  qev::OMutex mutex_;
  String statement_;
  std::int32_t rowCount_ = 0;
  std::int32_t position_ = -2;
  KyrCursorMode mode_ = NoRow;
  KyrCursorType type_;
  CursorOptions options_;
  bool prepared_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool countFinal_ = false;
};

}  // namespace kyr
