#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/drivers/cli/connection.h"

namespace kyr {

/// A statement of an ODBC connection: direct or prepared, with parameters, and the catalog
/// results that the connection, tables and indexes read. Results are read forwards only; the
/// engine's key sets give scrolling, counting and edits by generated statements. A flavour may
/// fetch a result whose columns are all bound in blocks of rows, which reads the same values.
///
/// Every value is read whole: texts and bytes of any length are gathered from as many pieces as
/// the driver delivers and converted once (wide text where the driver reports wide types, else
/// the connection's character set). A value that cannot be read fails the move with the
/// driver's diagnostics, never giving NULL or a shortened value. Parameters are bound in the
/// encoding that they are declared in, long ones sent in pieces at execution; the first one
/// that cannot be bound stops the statement before it runs.
///
/// A cursor runs on its connection's handle unless the driver allows fewer active statements
/// than the connection has cursors; it then connects a handle of its own, which works outside
/// the connection's transaction.
class KyrODBCCursor : public KyrCursor {
 public:
  KyrODBCCursor(KyrODBCConnection* connection, KyrCursorType type, std::uint16_t options);
  ~KyrODBCCursor() override;

  // Catalog results: each runs its catalog function (a null argument for each null pointer,
  // an empty name for an empty String) and leaves the cursor on the first row or at the end.
  // Refused on an open or prepared cursor (13, "S1010", 10013), and where the driver lacks the
  // catalog function (13, "S1C00", 10014; every driver has SQLTables, SQLColumns and
  // SQLGetTypeInfo).

  bool OpenTables(const char* catalog, const char* schema, const char* table, const char* type);
  bool OpenTablePrivileges(const char* catalog, const char* schema, const char* table);
  bool OpenColumns(const char* catalog, const char* schema, const char* table, const char* column);
  bool OpenPrimaryKeys(const char* catalog, const char* schema, const char* table);
  bool OpenForeignKeys(const char* pkCatalog, const char* pkSchema, const char* pkTable,
                       const char* fkCatalog, const char* fkSchema, const char* fkTable);
  bool OpenIndices(const char* catalog, const char* schema, const char* table, bool unique);
  /// The row-version columns: those that change whenever the row does.
  bool OpenSpecialColumns(const char* catalog, const char* schema, const char* table);
  /// The procedures whose names match the patterns.
  bool OpenProcedures(const String& catalog, const String& schema, const String& procedure);
  /// The parameters and result columns of the procedures that match.
  bool OpenProcedureColumns(const String& catalog, const String& schema, const String& procedure,
                            const String& column);
  /// All types for 0.
  bool OpenTypeInfo(SQLSMALLINT sqlType);

  /// Whether the statement runs on the connection's own handle.
  bool RunsOnSharedHandle() const { return statement_ && !privateConnection_; }
  /// Whether the cursor connected a handle of its own.
  bool HasPrivateConnection() const { return privateConnection_ != nullptr; }

  void DescribeResult() override;
  void DescribeParameter() override;
  bool IsCapable(KyrCursorCapability capability) const override;

 protected:
  bool PrepareImpl() override;
  bool OpenImpl(KyrCursorType type, std::uint16_t options) override;
  bool CloseImpl() override;
  /// Rows are written by the engine's statements.
  bool InsertImpl() override;
  bool UpdateImpl() override;
  bool DeleteImpl() override;
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override;
  /// Describes a result that the driver made without a statement (a catalog result).
  bool OnOpen() override;
  void RemovingFromParent() override;

  /// Whether a cancel from another thread waits until the running call returns (rather than
  /// reaching the driver while the statement runs).
  virtual bool CancelWaitsForCall() const = 0;
  void CancelExecution() override;

  KyrODBCConnection* Odbc() const;
  /// The C types in which the driver takes dates, times and stamps.
  cli::CType DateCType(KyrDatabaseType type) const;

  /// One bound parameter: its bytes in the bound encoding and its length or indicator.
  struct Parameter {
    std::string bytes;
    SQLLEN indicator = 0;
    bool atExecution = false;
    std::int64_t integer = 0;
    double real = 0;
    cli::DateStruct date{};
    cli::TimeStruct time{};
    cli::TimestampStruct stamp{};
  };

  void SetStatus(SQLRETURN rc, const String& context = {});
  /// Starts a catalog result; false on an open or prepared cursor, or where the driver lacks
  /// the `required` catalog function.
  bool BeginCatalog(std::optional<cli::Function> required = std::nullopt);
  /// Makes the catalog result readable.
  bool FinishCatalog(SQLRETURN rc);
  bool AllocateStatement();
  void FreeStatement();
  /// Drops the statement handle and allocates another on the same connection handle; without
  /// one the cursor is left with the failure.
  void ReplaceStatement();
  /// Gives the statement the cursor's wanted field length and row count where they changed.
  virtual void ApplyLimits();
  bool BindParameters();
  /// Where a value placed in a parameter's buffer lies: the C type it is in, the SQL type it is
  /// declared as, its bytes and the column size and digits to declare.
  struct Placement {
    cli::CType cType = cli::CType::Char;
    cli::SqlType declared = cli::SqlType::VarChar;
    SQLPOINTER data = nullptr;
    SQLLEN size = 0;
    SQLULEN columnSize = 1;
    SQLSMALLINT digits = 0;
  };
  /// Puts a value into the parameter's buffer in the C type of the column's type and sets its
  /// indicator (SQL_NULL_DATA for NULL, whose buffer is still named). False, with
  /// "S1000" (10099), for a value that cannot be converted.
  bool PlaceValue(const KyrColumn& column, const XaqAny& value, Parameter& parameter,
                  Placement& placement);
  /// Binds a value as parameter `number` (SQLBindParameter): a NULL without a buffer, a long
  /// value for sending at execution.
  bool BindParameter(std::uint16_t number, const KyrColumn& column, const XaqAny& value,
                     Parameter& parameter);
  /// Binds a value as the buffer of result column `number` (SQLBindCol), from which positioned
  /// changes take it: a NULL in the column's own buffer with the NULL indicator, since a null
  /// buffer would unbind the column.
  bool BindColumnValue(std::uint16_t number, const KyrColumn& column, const XaqAny& value,
                       Parameter& parameter);
  /// Sets what a result column may be used for as the driver answers it: writable, a currency
  /// (`type`), filled by the data source, searchable with LIKE or the other comparisons.
  void DescribeColumnUse(SQLUSMALLINT number, KyrDatabaseType& type, ColumnFlags& flags);
  /// Reads the columns of the fetched row into the fetch row's value objects.
  bool ReadRow();
  /// The orientation of SQLExtendedFetch and SQLFetchScroll for a move.
  static cli::FetchDirection Orientation(KyrCursorPosition position);
  /// After a statement without a result: the rows it affected, where the driver tells them.
  void ReadRowCount();
  /// Sets the statement's cursor kind before it is prepared or executed; the base reads
  /// forwards only.
  virtual void ChooseCursorKind() {}
  /// Whether the cursor kind that the statement was prepared with is not the one that the
  /// cursor's options now ask for.
  virtual bool KindChanged() const { return false; }
  /// Prepares the statement text on the statement handle, with the cursor kind that the
  /// options ask for.
  bool PrepareNative();
  /// Looks at a result just executed or prepared.
  virtual void ResultReady() {}
  /// Whether dates and times are read as stamps, the way the client delivers them.
  virtual bool ReadsCalendarAsStamps() const { return false; }
  /// The SQL type that the client is told for a parameter declared as `standard`.
  virtual SQLSMALLINT DeclaredType(cli::SqlType standard) const {
    return static_cast<SQLSMALLINT>(standard);
  }
  /// Whether a binary parameter whose value is no byte sequence is sent as the bytes of its
  /// value's conversion (`toBytes`) rather than refused.
  virtual bool ConvertsParametersToBytes() const { return false; }
  /// Whether a catalog function is first looked up in SQLGetFunctions, so that one the driver
  /// lacks is refused as not capable rather than called.
  virtual bool AsksForCatalogFunctions() const { return true; }
  /// Whether a searched statement that touched no row ends with status NoData and fails,
  /// rather than succeeding with a row count of 0.
  virtual bool ReportsUntouchedRows() const { return false; }
  /// Runs the statement and answers the driver's requests for data at execution.
  bool Execute();
  bool SendAtExecution(SQLRETURN& rc);
  /// Reads one column of the fetched row into its value; false with the driver's diagnostics.
  bool ReadColumn(std::uint16_t number, const KyrColumn& column, ODbVariant& value);
  /// Reads a text column into `value` in place (void for NULL); on failure `value` stays.
  bool ReadText(std::uint16_t number, const KyrColumn& column, XaqAny& value);
  /// Sets `value` to the text of the driver's bytes, narrow ones read in `encoding`, a CHAR
  /// column's trailing blanks removed.
  static void StoreText(std::string_view bytes, bool wide, TextEncoding encoding,
                        const KyrColumn& column, XaqAny& value);
  /// The character set of the connection's narrow texts.
  TextEncoding NarrowEncoding() const;

  /// Whether the current result's columns that fit a kept buffer are bound, so that each fetch
  /// fills them; the others are still read one by one after the fetch. Values, NULLs and
  /// failures read the same either way. The base reads every value by itself.
  virtual bool BindsResultColumns() const { return false; }
  /// The buffer of one value of a fixed size.
  union FixedBuffer {
    SQLSMALLINT int16;
    SQLINTEGER int32;
    std::int64_t int64;
    float real;
    double real64;
    cli::DateStruct date;
    cli::TimeStruct time;
    cli::TimestampStruct stamp;
  };
  /// How a value of a fixed-size column type is read: the C type asked for and the engine type
  /// whose value it gives (a date read as a stamp gives a stamp).
  struct FixedTransfer {
    cli::CType cType;
    KyrDatabaseType gives;
  };
  /// Null for the types that are not read into a buffer of a fixed size.
  std::optional<FixedTransfer> FixedTransferOf(KyrDatabaseType type) const;
  /// Sets `value` to the value in the buffer that `transfer` filled.
  static void StoreFixed(const FixedTransfer& transfer, const FixedBuffer& buffer, XaqAny& value);
  /// A result column bound for fetching: where the fetch puts its value and its indicator in
  /// each row of the block.
  struct BoundColumn {
    bool bound = false;
    bool text = false;
    /// A text bound as wide characters.
    bool wide = false;
    FixedTransfer transfer{};
    /// Offsets within a row of the block: the value, its indicator; the size of the value's
    /// room (a text's with its terminator).
    std::size_t value = 0;
    std::size_t indicator = 0;
    std::size_t size = 0;
  };
  /// Binds the columns of the current result before its first fetch where `BindsResultColumns`
  /// allows; a column that the driver refuses to bind leaves every column read one by one.
  /// Where `FetchesBlocks` allows and every column is bound, a fetch fills a block of rows.
  /// False, with an error, only where the statement cannot be put back to one row a fetch.
  bool BindResultColumns();
  /// False where the statement still fetches blocks of rows.
  bool UnbindResultColumns();
  /// Takes a bound column's value from its buffer in the current row of the block; a text
  /// longer than the buffer is read again whole.
  bool ReadBound(std::uint16_t number, const BoundColumn& bound, TextEncoding encoding,
                 const KyrColumn& column, ODbVariant& value);
  /// Whether the driver may fill several rows a fetch into the bound columns, and position
  /// on one of them (`PositionInBlock`) for the values read again.
  virtual bool FetchesBlocks() const { return false; }
  /// Stands the statement on row `number` (from 1) of the block that the last fetch gave.
  virtual SQLRETURN PositionInBlock(SQLULEN number);
  /// Asks the driver for `rows` rows at each fetch; false, leaving one row a fetch, where it
  /// takes no part of it.
  bool StartBlocks(SQLULEN rows);
  /// Puts the statement back to one row a fetch; false where the driver keeps its block size.
  bool EndBlocks();
  /// The next row of the block, fetching the next block after its last row. False at the end
  /// and on a row that the driver could not read, with its diagnostics.
  bool NextInBlock(KyrCursorMode& mode);
  /// Fetches the next block; false at its end, or with the driver's diagnostics when no row of
  /// it was read.
  bool FetchBlock();
  /// Stands the statement on the current row of the block for SQLGetData.
  bool PositionOnRow();
  unsigned char* RowSlot(std::size_t offset) {
    return reinterpret_cast<unsigned char*>(rowBuffer_.data()) + blockAt_ * rowSize_ + offset;
  }
  bool ReadBytes(std::uint16_t number, XaqAny& value);
  /// The text in the connection's character set.
  std::string Encoded(const String& text) const;

  SQLHSTMT statement_ = nullptr;
  SQLHDBC privateConnection_ = nullptr;
  std::vector<Parameter> parameters_;
  std::int32_t appliedMaxLength_ = 0;
  std::int32_t appliedMaxRows_ = 0;
  bool catalog_ = false;
  /// The bytes of the text column being read, kept so that reading allocates only as they grow.
  std::string textBytes_;
  /// By column number, sized once per result.
  std::vector<BoundColumn> boundColumns_;
  /// The rows of a block one after the other, each holding every bound value and indicator;
  /// their addresses are bound. Held as 64-bit words for the alignment of every value.
  std::vector<std::uint64_t> rowBuffer_;
  std::size_t rowSize_ = 0;
  /// The rows that a fetch asks for, the rows it gave, the row that the cursor stands on and
  /// the status of each (a block of one row has none).
  SQLULEN blockSize_ = 1;
  SQLULEN blockRows_ = 0;
  SQLULEN blockAt_ = 0;
  std::vector<SQLUSMALLINT> rowStatuses_;
  /// Whether the statement stands on the current row of the block (after a fetch, on its first).
  bool onBlockRow_ = true;
  /// The driver's diagnostics of the rows of the block that it could not read, taken when the
  /// fetch answered; a move to such a row fails with them.
  KyrStatus blockFailure_;
  /// Whether the current result's columns have been bound (or left unbound) for its fetches.
  bool bindingSettled_ = false;
  /// A statement executes now: the only call that a cancel from another thread may meet. The
  /// driver manager does not take a cancel during any other call of the statement (a fetch).
  std::atomic<bool> executing_{false};
};

/// The cursor of the ODBC 2 call set: a cancel reaches the driver at once. It changes no rows
/// itself and has no bookmarks, so the engine keeps its rows in a value key set, which reads
/// the result forwards. A cursor that is not forward-only moves through SQLExtendedFetch
/// wherever the driver serves more than the next row.
class KyrODBC2Cursor : public KyrODBCCursor {
 public:
  using KyrODBCCursor::KyrODBCCursor;

  /// The moves that the driver serves (`FetchDirections`): the next row always as the driver
  /// says, the others only while the cursor is not forward-only. No changes, no bookmarks.
  bool IsCapable(KyrCursorCapability capability) const override;

 protected:
  bool CancelWaitsForCall() const override { return false; }
  /// Moves through SQLExtendedFetch when the cursor is not forward-only and the driver serves
  /// more than the next row; a row that the driver reports deleted leaves the mode `NoRow`.
  /// Otherwise only the next row is read (SQLFetch), and any other move is refused
  /// (13, "S1C00", 10014).
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override;
  /// The moves that the driver serves, as SQL_FETCH_DIRECTION bits: the connection's answer.
  /// SQLExtendedFetch is the driver manager's: a flavour over another client answers
  /// `kFdFetchNext` unless that client is the driver manager.
  virtual std::uint32_t FetchDirections() const;

 private:
  /// Whether moves go through SQLExtendedFetch.
  bool Scrolls() const;

  SQLUSMALLINT rowStatus_ = 0;
};

}  // namespace kyr
