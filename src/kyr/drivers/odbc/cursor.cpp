// The ODBC 3 cursor's static results: bookmarks, scrolling and changes where the driver stands.

#include "kyr/drivers/odbc/cursor.h"
#include "kyr/cursor/row.h"
#include "kyr/drivers/cli/data_transfer.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/status.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using cli::StatementAttribute;

/// SQL_UB_VARIABLE: bookmarks of the driver's own length.
constexpr SQLULEN kVariableBookmarks = 2;
/// SQLSetPos operations, its lock argument and SQLBulkOperations' insert.
enum PositionedOperation : SQLUSMALLINT { kPosition = 0, kUpdate = 2, kDelete = 3 };
constexpr SQLUSMALLINT kLockNoChange = 0;
constexpr SQLSMALLINT kAddRows = 4;
/// The indicator of a bound column that a positioned change leaves alone.
constexpr SQLLEN kColumnIgnore = -6;
/// Row statuses of a change done: SQL_ROW_UPDATED and SQL_ROW_ADDED.
constexpr SQLUSMALLINT kRowUpdated = 2;
constexpr SQLUSMALLINT kRowAdded = 4;
/// The warning of a positioned change that met no row, or more than one.
constexpr const char* kCursorConflict = "01001";

/// SQL_STATIC_CURSOR_ATTRIBUTES1 bits.
enum StaticAttributes : std::uint32_t {
  kAbsolute = 0x02,
  kBookmark = 0x08,
  kPositionedUpdate = 0x400,
  kPositionedDelete = 0x800,
  kBulkAdd = 0x10000,
};

}  // namespace

// Works out the kind without touching the statement. Bookmarks and absolute moves are needed
// together (bits 0x0A), and writing needs 0x10C00 on top, so that updates, deletes and inserts are
// offered as a set or not at all. A mask of 0xC0A therefore gives bookmarks on a read-only result;
// 0x10C0A gives both, unless the options or the connection forbid writing.
KyrODBC3Cursor::Kind KyrODBC3Cursor::WantedKind() const {
  const KyrODBCConnection* connection = Odbc();
  const std::uint32_t attributes = connection ? connection->StaticAttributes1() : 0;
  const CursorOptions options = GetOptions();
  if (!connection || options.Has(CursorOption::ForwardOnly) || options.Has(CursorOption::Info) ||
      (attributes & (kBookmark | kAbsolute)) != (kBookmark | kAbsolute))
    return {};
  const bool writes = !options.Has(CursorOption::ReadOnly) && !connection->IsReadOnly() &&
                      (attributes & (kPositionedUpdate | kPositionedDelete | kBulkAdd)) ==
                          (kPositionedUpdate | kPositionedDelete | kBulkAdd);
  return {true, writes};
}

// The members hold what the driver granted, not what was asked, so this compares the present wish
// with the kind in use.
bool KyrODBC3Cursor::KindChanged() const {
  const Kind wanted = WantedKind();
  return wanted.bookmarks != bookmarks_ || wanted.writes != updatable_;
}

// Records the kind only once the driver has taken the attributes. Both members start as false, so
// an early return leaves a forward-only cursor that the base class serves.
void KyrODBC3Cursor::ChooseCursorKind() {
  bookmarks_ = false;
  updatable_ = false;
  const KyrODBCConnection* connection = Odbc();
  const Kind wanted = WantedKind();
  if (!wanted.bookmarks) return;
  const bool writes = wanted.writes;
  // The driver must take every attribute as asked; one it changes makes a result that the
  // cursor cannot rely on.
  const auto concurrency = [&](SQLULEN value) {
    return connection->SetStatementAttribute(statement_, StatementAttribute::Concurrency, value) ==
           cli::kSuccess;
  };
  // A writing cursor tries row versions first and comparison by values second. The last attribute
  // lets the driver write row statuses straight into `rowStatus_`, which the moves and `Confirmed`
  // read, so this object must keep its address while the statement is in use.
  const bool taken =
      connection->SetStatementAttribute(statement_, StatementAttribute::CursorType, cli::kStatic) ==
          cli::kSuccess &&
      (writes ? concurrency(cli::kRowVersions) || concurrency(cli::kValues)
              : concurrency(cli::kReadOnly)) &&
      connection->SetStatementAttribute(statement_, StatementAttribute::UseBookmarks,
                                        kVariableBookmarks) == cli::kSuccess &&
      connection->SetStatementAttribute(statement_, StatementAttribute::RowStatusPointer,
                                        reinterpret_cast<SQLULEN>(&rowStatus_)) == cli::kSuccess;
  // Attributes taken before the refusal would stay on the statement, so they are put back. The
  // refusal only decides the kind of cursor and is no error of the open.
  if (!taken) {
    connection->SetStatementAttribute(statement_, StatementAttribute::UseBookmarks, 0);
    connection->SetStatementAttribute(statement_, StatementAttribute::Concurrency, cli::kReadOnly);
    connection->SetStatementAttribute(statement_, StatementAttribute::CursorType,
                                      cli::kForwardOnly);
    Status().SetCode(KyrStatusCode::Success);
    return;
  }
  bookmarks_ = true;
  updatable_ = writes;
}

void KyrODBC3Cursor::ResultReady() {
  if (!bookmarks_) return;
  // A driver that offers bookmarks but cannot describe them is read without.
  SQLLEN length = 0;
  constexpr SQLUSMALLINT kOctetLength = 1013;
  // Column 0 is ODBC's bookmark column; its length serves only as a test of whether the driver
  // describes it.
  if (!cli::Succeeded(
          pODBC3SQLColAttribute(statement_, 0, kOctetLength, nullptr, 0, nullptr, &length))) {
    bookmarks_ = false;
    updatable_ = false;
  }
  // Numbers belong to one result: those of the last one must not name rows here, so counting
  // starts again at 1.
  bookmarkBytes_.clear();
  bookmarkNumbers_.clear();
  Status().SetCode(KyrStatusCode::Success);
}

// The base class closes first, because ODBC refuses a new cursor type or concurrency while a
// result is open. The statement then goes back to forward-only and read-only for its next use.
bool KyrODBC3Cursor::CloseImpl() {
  bookmarkBytes_.clear();
  bookmarkNumbers_.clear();
  const bool closed = KyrODBCCursor::CloseImpl();
  if (Odbc() && statement_ && bookmarks_) {
    Odbc()->SetStatementAttribute(statement_, StatementAttribute::UseBookmarks, 0);
    Odbc()->SetStatementAttribute(statement_, StatementAttribute::Concurrency, cli::kReadOnly);
    Odbc()->SetStatementAttribute(statement_, StatementAttribute::CursorType, cli::kForwardOnly);
  }
  bookmarks_ = false;
  updatable_ = false;
  return closed;
}

// The scrolling answers follow the result in use, so they turn false again after a close.
bool KyrODBC3Cursor::IsCapable(KyrCursorCapability capability) const {
  switch (capability) {
    case KyrCursorCapability::Updatable:
      return bookmarks_ && updatable_;
    case KyrCursorCapability::MovePrior:
    case KyrCursorCapability::MoveFirst:
    case KyrCursorCapability::MoveLast:
    case KyrCursorCapability::MoveRelative:
    case KyrCursorCapability::MoveAbsolute:
    case KyrCursorCapability::Bookmarks:
    case KyrCursorCapability::BookmarksInUse:
      return bookmarks_;
    default:
      return KyrODBCCursor::IsCapable(capability);
  }
}

// A number is the 1-based position in `bookmarkBytes_`: the first new bookmark goes to index 0 and
// gets 1. The map finds the bytes of a row met before, so returning to it gives the same number.
// Vector and map must change together.
std::int32_t KyrODBC3Cursor::NumberOf(const std::string& bytes) {
  const auto found = bookmarkNumbers_.find(bytes);
  if (found != bookmarkNumbers_.end()) return found->second;
  // Each bookmark keeps its own bytes, whatever the length of the others.
  bookmarkBytes_.push_back(bytes);
  const auto number = static_cast<std::int32_t>(bookmarkBytes_.size());
  bookmarkNumbers_.emplace(bytes, number);
  return number;
}

// Has to run before the row's other columns are read, because `SQLGetData` in general takes
// columns in ascending order and the bookmark is column 0.
bool KyrODBC3Cursor::ReadBookmark() {
  std::string bytes;
  const cli::ReadOutcome outcome = cli::ReadWhole<SQLLEN>(
      [&](void* buffer, SQLLEN size, SQLLEN* indicator) {
        return pODBC3SQLGetData(statement_, 0, static_cast<SQLSMALLINT>(cli::CType::Binary), buffer,
                                size, indicator);
      },
      0, bytes);
  if (!cli::Succeeded(outcome.rc) || outcome.null) {
    SetStatus(outcome.rc);
    // A null bookmark can come with a successful return code, but a false result needs an error in
    // the status.
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    return false;
  }
  XaqAny number;
  number.setINT32(NumberOf(bytes));
  ODbRow& row = *GetFetchRow();
  if (row.size() > 0 && row[0]) AssignValue(*row[0], number);
  return true;
}

// Makes a row of the fetched block, counted from 1, the one that later single reads take.
SQLRETURN KyrODBC3Cursor::PositionInBlock(SQLULEN number) {
  return pODBC3SQLSetPos(statement_, number, kPosition, kLockNoChange);
}

bool KyrODBC3Cursor::MoveImpl(KyrCursorPosition position, std::int32_t offset,
                              KyrCursorMode& mode) {
  if (!bookmarks_) return KyrODBCCursor::MoveImpl(position, offset, mode);
  // Set first, so that the failing returns below leave the cursor on no row. Moving past either
  // end gives false without setting an error.
  mode = NoRow;
  const SQLRETURN rc =
      pODBC3SQLFetchScroll(statement_, static_cast<SQLSMALLINT>(Orientation(position)), offset);
  if (rc == cli::kNoData) return false;
  if (!cli::Succeeded(rc)) {
    SetStatus(rc);
    return false;
  }
  if (!ReadBookmark() || !ReadRow()) return false;
  // A deleted row keeps its place in the result: the move succeeds, but the cursor stands on no
  // row.
  mode = rowStatus_ == cli::kRowDeleted ? NoRow : OnRow;
  return true;
}

// Turns the engine's number back into the driver's bytes and fetches by them. With `data` false,
// only the position and column 0 change and the other columns are not read.
bool KyrODBC3Cursor::MoveImpl(const XaqAny& bookmark, KyrCursorMode& mode, bool data) {
  mode = NoRow;
  if (!bookmarks_) {
    Status().SetSequenceError();
    return false;
  }
  // Only the numbers handed out name rows; any other is the caller's mistake.
  const std::int32_t number = bookmark.getTypeClass() == TypeClass::Int32 ? bookmark.getINT32() : 0;
  // A value of another type has become 0 and is refused with the negatives. With three bookmarks
  // known, 1 to 3 pass and 4 throws.
  if (number < 1 || static_cast<std::size_t>(number) > bookmarkBytes_.size())
    throw IllegalArgumentException(
        StringToOUString(KyrResId(KyrMessage::BookmarkNotInteger), TextEncoding::System), {}, 1);
  // The attribute passes a pointer that the driver reads during the fetch, so the bytes live in a
  // member.
  fetchBookmark_ = bookmarkBytes_[static_cast<std::size_t>(number) - 1];
  // A bookmark the driver did not take would fetch by the one set before: another row.
  SQLRETURN rc = Odbc()->SetStatementAttribute(statement_, StatementAttribute::FetchBookmarkPointer,
                                               reinterpret_cast<SQLULEN>(fetchBookmark_.data()));
  if (!cli::Succeeded(rc)) {
    SetStatus(rc);
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    return false;
  }
  rc = pODBC3SQLFetchScroll(statement_, cli::kFetchBookmark, 0);
  if (rc == cli::kNoData) return false;
  if (!cli::Succeeded(rc)) {
    SetStatus(rc);
    return false;
  }
  ODbRow& row = *GetFetchRow();
  if (row.size() > 0 && row[0]) AssignValue(*row[0], bookmark);
  if (data && !ReadRow()) return false;
  Status().SetCode(KyrStatusCode::Success);
  mode = rowStatus_ == cli::kRowDeleted ? NoRow : OnRow;
  return true;
}

// The driver keeps pointers into `parameters_` until the change is carried out, so the vector gets
// its full size before the first binding and must not grow afterwards. Column 0 is skipped, being
// the bookmark. A false return may leave some columns bound, so callers run `UnbindRow` either
// way.
bool KyrODBC3Cursor::BindRow(bool all) {
  const KyrColumns& columns = *GetResultColumns();
  const ODbRow& row = *GetFetchRow();
  parameters_.clear();
  parameters_.resize(columns.Count());
  for (std::uint16_t i = 1; i < columns.Count() && i < row.size(); ++i) {
    const KyrColumn& column = *columns.at(i);
    const bool changes = row[i] && (all || row[i]->isModified()) &&
                         column.flags.Has(ColumnFlag::Writable) &&
                         !column.flags.Has(ColumnFlag::AutoIncrement);
    if (!changes) {
      parameters_[i].indicator = kColumnIgnore;
      const SQLRETURN rc =
          pODBC3SQLBindCol(statement_, i, static_cast<SQLSMALLINT>(cli::CType::Char), nullptr, 0,
                           &parameters_[i].indicator);
      if (!cli::Succeeded(rc)) {
        SetStatus(rc);
        return false;
      }
      continue;
    }
    if (!BindColumnValue(i, column, row.getValue(i), parameters_[i])) return false;
  }
  return true;
}

// Unbinding comes first, since the bindings point into the vector cleared next.
void KyrODBC3Cursor::UnbindRow() {
  pODBC3SQLFreeStmt(statement_, cli::kUnbind);
  parameters_.clear();
}

// The result is read row by row, so row 1 is where the cursor stands; 0 would address the whole
// rowset.
bool KyrODBC3Cursor::Positioned(SQLUSMALLINT operation) {
  const SQLRETURN rc = pODBC3SQLSetPos(statement_, 1, operation, kLockNoChange);
  SetStatus(rc);
  return Confirmed(operation == kUpdate ? kRowUpdated : SQLUSMALLINT{cli::kRowDeleted});
}

bool KyrODBC3Cursor::Confirmed(SQLUSMALLINT done) {
  if (Status().GetCode() != KyrStatusCode::SuccessWithInfo) return Status().IsSuccess();
  // A warning passes only where the row's status shows the change. "01001" says that the
  // server changed no row, or more than one, whatever the row status claims: a driver may
  // mark a row deleted whose delete the server refused.
  if (rowStatus_ == done && Status().GetSQLState() != kCursorConflict) return true;
  // Copied because `Set` overwrites the status that these texts come from.
  const KyrStatus warning = Status();
  Status().Set(KyrStatusCode::Error, warning.GetSQLState(), warning.GetMessage(),
               warning.GetNativeError(), warning.GetContext());
  return false;
}

bool KyrODBC3Cursor::UpdateImpl() {
  if (!updatable_) {
    Status().SetDriverNotCapableError();
    return false;
  }
  const bool updated = BindRow(false) && Positioned(kUpdate);
  // Needed after a failure too, or the next fetch would write into the leftover bindings.
  UnbindRow();
  return updated;
}

bool KyrODBC3Cursor::DeleteImpl() {
  if (!updatable_) {
    Status().SetDriverNotCapableError();
    return false;
  }
  return Positioned(kDelete);
}

bool KyrODBC3Cursor::InsertImpl() {
  if (!updatable_) {
    Status().SetDriverNotCapableError();
    return false;
  }
  // The driver gives the new row's bookmark in the bound column 0.
  std::string bookmark(256, '\0');
  SQLLEN bookmarkLength = 0;
  bool inserted = BindRow(false);
  if (inserted) {
    // The driver holds the address of this local buffer until `UnbindRow`, which therefore runs
    // before the function returns.
    const SQLRETURN bound =
        pODBC3SQLBindCol(statement_, 0, static_cast<SQLSMALLINT>(cli::CType::Binary),
                         bookmark.data(), static_cast<SQLLEN>(bookmark.size()), &bookmarkLength);
    inserted = cli::Succeeded(bound);
    if (!inserted) SetStatus(bound);
  }
  if (inserted) {
    const SQLRETURN rc = pODBC3SQLBulkOperations(statement_, kAddRows);
    SetStatus(rc);
    inserted = Confirmed(kRowAdded);
  }
  UnbindRow();
  if (!inserted) return false;
  // A length of 0, a negative one or one above 256 gives no whole bookmark; the insert still
  // counts and column 0 keeps its value. A 12-byte bookmark is cut to 12 bytes, so that it matches
  // the bytes read when the cursor meets the row again.
  if (bookmarkLength > 0 && static_cast<std::size_t>(bookmarkLength) <= bookmark.size()) {
    bookmark.resize(static_cast<std::size_t>(bookmarkLength));
    XaqAny number;
    number.setINT32(NumberOf(bookmark));
    ODbRow& row = *GetFetchRow();
    if (row.size() > 0 && row[0]) AssignValue(*row[0], number);
  }
  return true;
}

}  // namespace kyr
