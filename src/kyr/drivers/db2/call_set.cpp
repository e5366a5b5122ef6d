/*
 * Adapts the DB2 client's 32-bit calls to the 64-bit ODBC 2 call table. Calls whose signatures
 * need no width change go straight to the client's variables; the others pass through an adapter
 * that checks or caps what goes in and widens what comes out. Bound parameter indicators are the
 * state kept between calls: BindParameter stores one per statement and parameter number, and
 * FreeStmt removes them on a reset or drop. The loader must have filled the client's variables
 * before an adapter calls through them.
 */
#include "kyr/drivers/db2/call_set.h"

#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "kyr/drivers/db2/entry_points.h"

namespace kyr::db2 {

/// The client's variables as the loader fills them. Read through this table, whose contents the
/// compiler cannot assume, a variable that a test replaced is seen.
struct ClientVariables {
  // Each member holds the address of a pointer variable, not of a function, so one more `*` at the
  // call picks up whatever the loader stored last.
  decltype(pDB2DescribeCol)* describeCol = &pDB2DescribeCol;
  decltype(pDB2GetData)* getData = &pDB2GetData;
  decltype(pDB2PutData)* putData = &pDB2PutData;
  decltype(pDB2BindParameter)* bindParameter = &pDB2BindParameter;
  decltype(pDB2RowCount)* rowCount = &pDB2RowCount;
  decltype(pDB2ColAttributes)* colAttributes = &pDB2ColAttributes;
  decltype(pDB2DescribeParam)* describeParam = &pDB2DescribeParam;
  decltype(pDB2FreeStmt)* freeStmt = &pDB2FreeStmt;
  decltype(pDB2SetConnectOption)* setConnectOption = &pDB2SetConnectOption;
  decltype(pDB2SetStmtOption)* setStmtOption = &pDB2SetStmtOption;
};
// Neither const nor in the unnamed namespace: either would let the compiler work out the contents
// and bypass the table.
ClientVariables aDB2ClientVariables;

namespace {

using WideLen = odbc::SQLLEN;
using WideULen = odbc::SQLULEN;

/// SQLSTATE-free refusal of a length that the client cannot carry.
constexpr SQLRETURN kTooLong = kError;

// SQLLEN is the 32-bit type here, so 2147483647 passes and 2147483648 does not. Small negative
// lengths, such as the -1 that ODBC uses for null data, pass too.
bool Fits(WideLen length) {
  return length >= std::numeric_limits<SQLLEN>::min() &&
         length <= std::numeric_limits<SQLLEN>::max();
}

SQLULEN Narrow(WideULen size) {
  // The minimum is taken in 64 bits before the cast: 5000000000 becomes 4294967295, where a plain
  // cast would wrap it to 705032704.
  return static_cast<SQLULEN>(std::min<WideULen>(size, std::numeric_limits<SQLULEN>::max()));
}

/// The 32-bit indicators of bound parameters, which the client reads when the statement runs.
/// Map nodes keep their address, so a binding points at its entry for as long as it exists.
class BoundIndicators {
 public:
  SQLLEN* Bind(SQLHSTMT statement, SQLUSMALLINT number, SQLLEN value) {
    const std::lock_guard lock(mutex_);
    // Binding the same parameter again finds its existing entry and overwrites it, so a pointer
    // given to the client earlier stays valid.
    SQLLEN& slot = indicators_[{statement, number}];
    slot = value;
    return &slot;
  }
  void Forget(SQLHSTMT statement) {
    // Keys sort by statement, then by number, so the range from 0 to 65535 covers exactly this
    // statement's entries. With nothing bound the range is empty and nothing is erased.
    const std::lock_guard lock(mutex_);
    indicators_.erase(
        indicators_.lower_bound({statement, 0}),
        indicators_.upper_bound({statement, std::numeric_limits<SQLUSMALLINT>::max()}));
  }

 private:
  // Guards the map itself, which all statements share. The client reads a slot through its pointer
  // without taking this lock.
  std::mutex mutex_;
  std::map<std::pair<SQLHSTMT, SQLUSMALLINT>, SQLLEN> indicators_;
};

BoundIndicators& Indicators() {
  // Built on first use and shared by all DB2 connections in the process.
  static BoundIndicators indicators;
  return indicators;
}

SQLRETURN DescribeCol(SQLHSTMT statement, SQLUSMALLINT number, SQLCHAR* name, SQLSMALLINT nameSize,
                      SQLSMALLINT* nameLength, SQLSMALLINT* type, WideULen* size,
                      SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  // The client writes 32 bits, so it gets a local of that width; given the caller's 64-bit
  // variable it would leave the other half unset. Starting at 0 gives the caller a defined size
  // even when the call fails without writing one.
  SQLULEN narrow = 0;
  const SQLRETURN rc = (*aDB2ClientVariables.describeCol)(
      statement, number, name, nameSize, nameLength, type, &narrow, digits, nullable);
  if (size) *size = narrow;
  return rc;
}

SQLRETURN GetData(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT type, SQLPOINTER buffer,
                  WideLen size, WideLen* indicator) {
  if (!Fits(size)) return kTooLong;
  SQLLEN narrow = 0;
  // A missing indicator is passed on as null, so the client can tell that the caller has nowhere
  // to learn of a null value.
  const SQLRETURN rc = (*aDB2ClientVariables.getData)(
      statement, number, type, buffer, static_cast<SQLLEN>(size), indicator ? &narrow : nullptr);
  // Widening keeps the sign: a null value's -1 arrives as -1, not as 4294967295.
  if (indicator) *indicator = narrow;
  return rc;
}

SQLRETURN PutData(SQLHSTMT statement, SQLPOINTER data, WideLen length) {
  if (!Fits(length)) return kTooLong;
  return (*aDB2ClientVariables.putData)(statement, data, static_cast<SQLLEN>(length));
}

SQLRETURN BindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT direction,
                        SQLSMALLINT cType, SQLSMALLINT sqlType, WideULen columnSize,
                        SQLSMALLINT digits, SQLPOINTER data, WideLen size, WideLen* indicator) {
  // Both lengths are checked before anything is stored, so a refused call leaves an earlier
  // binding's indicator as it was.
  if (!Fits(size) || (indicator && !Fits(*indicator))) return kTooLong;
  // The caller's indicator is copied now, so it must hold its value before the bind; a later
  // change to it does not reach the client.
  SQLLEN* bound =
      indicator ? Indicators().Bind(statement, number, static_cast<SQLLEN>(*indicator)) : nullptr;
  // An oversized column size is capped, unlike the buffer size and the indicator, which are
  // refused above.
  return (*aDB2ClientVariables.bindParameter)(statement, number, direction, cType, sqlType,
                                              Narrow(columnSize), digits, data,
                                              static_cast<SQLLEN>(size), bound);
}

SQLRETURN RowCount(SQLHSTMT statement, WideLen* rows) {
  SQLLEN narrow = 0;
  const SQLRETURN rc = (*aDB2ClientVariables.rowCount)(statement, &narrow);
  if (rows) *rows = narrow;
  return rc;
}

SQLRETURN ColAttributes(SQLHSTMT statement, SQLUSMALLINT number, SQLUSMALLINT field,
                        SQLPOINTER text, SQLSMALLINT textSize, SQLSMALLINT* textLength,
                        WideLen* value) {
  SQLLEN narrow = 0;
  const SQLRETURN rc = (*aDB2ClientVariables.colAttributes)(statement, number, field, text,
                                                            textSize, textLength, &narrow);
  // Signed widening again, so a negative attribute value stays negative.
  if (value) *value = narrow;
  return rc;
}

SQLRETURN DescribeParam(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT* type, WideULen* size,
                        SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  SQLULEN narrow = 0;
  const SQLRETURN rc =
      (*aDB2ClientVariables.describeParam)(statement, number, type, &narrow, digits, nullable);
  if (size) *size = narrow;
  return rc;
}

// Result columns are read with SQLGetData; binding them is not offered, since the client
// would write 32-bit indicators where 64-bit ones are expected.
SQLRETURN BindCol(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, WideLen, WideLen*) {
  return kError;
}

SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
  // Once the library is unloaded its handles are gone with it.
  if (!*aDB2ClientVariables.freeStmt) return kError;
  const SQLRETURN rc = (*aDB2ClientVariables.freeStmt)(statement, option);
  // Other options, such as closing the cursor, keep the entries, because the parameters stay bound
  // for the next execution.
  if (option == kResetParams || option == kDrop) Indicators().Forget(statement);
  return rc;
}

SQLRETURN SetConnectOption(SQLHDBC connection, SQLUSMALLINT option, WideULen value) {
  return (*aDB2ClientVariables.setConnectOption)(connection, option, Narrow(value));
}

SQLRETURN SetStmtOption(SQLHSTMT statement, SQLUSMALLINT option, WideULen value) {
  return (*aDB2ClientVariables.setStmtOption)(statement, option, Narrow(value));
}

// The adapters as variables of the ODBC 2 call set's types, so that the table below can hold
// their addresses like those of the client's own variables.
decltype(pSQLDescribeCol) vDescribeCol = DescribeCol;
decltype(pSQLGetData) vGetData = GetData;
decltype(pSQLPutData) vPutData = PutData;
decltype(pSQLBindParameter) vBindParameter = BindParameter;
decltype(pSQLRowCount) vRowCount = RowCount;
decltype(pSQLColAttributes) vColAttributes = ColAttributes;
decltype(pSQLDescribeParam) vDescribeParam = DescribeParam;
decltype(pSQLBindCol) vBindCol = BindCol;
decltype(pSQLFreeStmt) vFreeStmt = FreeStmt;
decltype(pSQLSetConnectOption) vSetConnectOption = SetConnectOption;
decltype(pSQLSetStmtOption) vSetStmtOption = SetStmtOption;

// The entries are matched by position, so their order must follow the members of KyrODBC2Client.
// Neighbours with the same signature, such as Tables and Columns, could be swapped without a
// compile error. Only addresses are stored, which lets the table exist before the library is
// loaded.
const KyrODBC2Client kClient{
    {
        &pDB2DriverConnect,  &pDB2Disconnect,  &pDB2GetInfo,     &pDB2GetFunctions,
        &pDB2DataSources,    &pDB2Prepare,     &pDB2Execute,     &pDB2ExecDirect,
        &pDB2NumResultCols,  &vDescribeCol,    &vGetData,        &vPutData,
        &pDB2ParamData,      &vBindParameter,  &vRowCount,       &pDB2Fetch,
        &vFreeStmt,          &pDB2Cancel,      &pDB2Tables,      &pDB2Columns,
        &pDB2Statistics,     &pDB2PrimaryKeys, &pDB2ForeignKeys, &pDB2TablePrivileges,
        &pDB2SpecialColumns, &pDB2GetTypeInfo, &vColAttributes,  &pDB2NumParams,
        &vDescribeParam,     &vBindCol,        &pDB2Procedures,  &pDB2ProcedureColumns,
    },
    &pDB2AllocEnv,
    &pDB2FreeEnv,
    &pDB2AllocConnect,
    &pDB2FreeConnect,
    &pDB2AllocStmt,
    &pDB2Error,
    &vSetConnectOption,
    &pDB2GetConnectOption,
    &vSetStmtOption,
    &pDB2Transact,
    LoadLibrary_DB2,
    KyrDriverHandle::Db2,
    KyrMessage::Db2ClientMissing,
};

}  // namespace

const KyrODBC2Client& Client() { return kClient; }

}  // namespace kyr::db2
