#pragma once

#include <cstdint>

namespace kyr::cli {

// The scalar types of the call-level interface as the clients' headers define them. The length
// and row-count types differ between clients (64 bits in the ODBC driver managers of 64-bit
// systems, 32 bits in others), so nothing here fixes them: each driver names its own.
using SQLSMALLINT = std::int16_t;
using SQLUSMALLINT = std::uint16_t;
using SQLINTEGER = std::int32_t;
using SQLUINTEGER = std::uint32_t;
using SQLRETURN = std::int16_t;
using SQLCHAR = unsigned char;
using SQLWCHAR = char16_t;
using SQLPOINTER = void*;
using SQLHANDLE = void*;
using SQLHENV = void*;
using SQLHDBC = void*;
using SQLHSTMT = void*;
using SQLHWND = void*;

/// What a call answers.
enum Return : SQLRETURN {
  kSuccess = 0,
  kSuccessWithInfo = 1,
  kStillExecuting = 2,
  kNeedData = 99,
  kNoData = 100,
  kError = -1,
  kInvalidHandle = -2,
};

inline bool Succeeded(SQLRETURN rc) { return rc == kSuccess || rc == kSuccessWithInfo; }

/// Length and indicator values with a meaning of their own.
enum LengthIndicator : int {
  kNullData = -1,
  kDataAtExecution = -2,
  kNullTerminated = -3,
  kNoTotal = -4,
  /// The length of a data-at-execution value given in advance is kLengthOffset - length.
  kLengthOffset = -100,
};

/// SQL_GETDATA_EXTENSIONS bits: SQLGetData may read columns before the last bound one, rows of
/// a block of several, and bound columns themselves.
enum GetDataExtension : std::uint32_t {
  kGetDataAnyColumn = 0x01,
  kGetDataBlock = 0x04,
  kGetDataBound = 0x08,
};

/// The C buffer types of values.
enum class CType : SQLSMALLINT {
  Char = 1,
  Long = 4,
  Short = 5,
  Float = 7,
  Double = 8,
  Date = 9,
  Time = 10,
  Timestamp = 11,
  TypeDate = 91,
  TypeTime = 92,
  TypeTimestamp = 93,
  Default = 99,
  Binary = -2,
  Bit = -7,
  TinyInt = -6,
  SBigInt = -25,
  WChar = -8,
};

/// The SQL types that clients report and that parameters are declared as.
enum class SqlType : SQLSMALLINT {
  Unknown = 0,
  Char = 1,
  Numeric = 2,
  Decimal = 3,
  Integer = 4,
  SmallInt = 5,
  Float = 6,
  Real = 7,
  Double = 8,
  Date = 9,
  Time = 10,
  Timestamp = 11,
  VarChar = 12,
  TypeDate = 91,
  TypeTime = 92,
  TypeTimestamp = 93,
  LongVarChar = -1,
  Binary = -2,
  VarBinary = -3,
  LongVarBinary = -4,
  BigInt = -5,
  TinyInt = -6,
  Bit = -7,
  WChar = -8,
  WVarChar = -9,
  WLongVarChar = -10,
};

/// Parameter directions.
enum ParameterKind : SQLSMALLINT { kParamInput = 1 };

/// The options of SQLFreeStmt.
enum FreeStatementOption : SQLUSMALLINT { kClose = 0, kDrop = 1, kUnbind = 2, kResetParams = 3 };

/// Completion of SQLDriverConnect.
enum DriverCompletion : SQLUSMALLINT { kNoPrompt = 0, kComplete = 1 };

/// Directions of SQLDataSources and the scrolling fetches.
enum FetchDirection : SQLUSMALLINT {
  kFetchNext = 1,
  kFetchFirst = 2,
  kFetchLast = 3,
  kFetchPrior = 4,
  kFetchAbsolute = 5,
  kFetchRelative = 6,
  kFetchBookmark = 8,
};

/// The moves that a driver serves (bits of SQLGetInfo SQL_FETCH_DIRECTION).
enum FetchDirectionBit : SQLUINTEGER {
  kFdFetchNext = 0x01,
  kFdFetchFirst = 0x02,
  kFdFetchLast = 0x04,
  kFdFetchPrior = 0x08,
  kFdFetchAbsolute = 0x10,
  kFdFetchRelative = 0x20,
};

/// The status of a fetched row: read, deleted since the result was made, not there (behind
/// the last row of a block), read with a warning, or not read.
enum RowStatus : SQLUSMALLINT {
  kRowSuccess = 0,
  kRowDeleted = 1,
  kRowNoRow = 3,
  kRowError = 5,
  kRowSuccessWithInfo = 6,
};

/// Values of SQLStatistics' unique argument.
enum StatisticsUnique : SQLUSMALLINT { kIndexUnique = 0, kIndexAll = 1 };
enum StatisticsAccuracy : SQLUSMALLINT { kQuick = 0, kEnsure = 1 };

/// Arguments of SQLSpecialColumns.
enum SpecialColumnKind : SQLUSMALLINT { kBestRowId = 1, kRowVersion = 2 };
enum SpecialColumnScope : SQLUSMALLINT { kScopeCurrentRow = 0, kScopeTransaction = 1 };
enum Nullability : SQLUSMALLINT { kNoNulls = 0, kNullable = 1 };

/// Transaction isolation bits (SQLGetInfo 72 and the isolation attribute).
enum TransactionIsolation : SQLUINTEGER {
  kReadUncommitted = 1,
  kReadCommitted = 2,
  kRepeatableRead = 4,
  kSerializable = 8,
};

/// The information ids of SQLGetInfo that the drivers ask.
enum class Info : SQLUSMALLINT {
  ActiveStatements = 1,
  DataSourceName = 2,
  DriverName = 6,
  DriverVersion = 7,
  FetchDirection = 8,
  OdbcVersion = 10,
  SearchPatternEscape = 14,
  DatabaseName = 16,
  DbmsName = 17,
  DbmsVersion = 18,
  AccessibleTables = 19,
  CursorCommitBehavior = 23,
  CursorRollbackBehavior = 24,
  DataSourceReadOnly = 25,
  DefaultTransactionIsolation = 26,
  ExpressionsInOrderBy = 27,
  IdentifierCase = 28,
  IdentifierQuoteChar = 29,
  MaxColumnNameLength = 30,
  MaxCursorNameLength = 31,
  MaxSchemaNameLength = 32,
  MaxProcedureNameLength = 33,
  MaxCatalogNameLength = 34,
  MaxTableNameLength = 35,
  MultipleResultSets = 36,
  ProcedureTerm = 40,
  CatalogNameSeparator = 41,
  CatalogTerm = 42,
  ScrollConcurrency = 43,
  ScrollOptions = 44,
  TableTerm = 45,
  TransactionCapable = 46,
  UserName = 47,
  ConvertFunctions = 48,
  NumericFunctions = 49,
  StringFunctions = 50,
  SystemFunctions = 51,
  ConvertBigInt = 53,
  ConvertBinary = 54,
  ConvertBit = 55,
  ConvertChar = 56,
  ConvertDate = 57,
  ConvertDecimal = 58,
  ConvertDouble = 59,
  ConvertFloat = 60,
  ConvertInteger = 61,
  ConvertLongVarChar = 62,
  ConvertNumeric = 63,
  ConvertReal = 64,
  ConvertSmallInt = 65,
  ConvertTime = 66,
  ConvertTimestamp = 67,
  ConvertTinyInt = 68,
  ConvertVarBinary = 69,
  ConvertVarChar = 70,
  ConvertLongVarBinary = 71,
  TransactionIsolationOption = 72,
  IntegrityEnhancementFacility = 73,
  CorrelationName = 74,
  NonNullableColumns = 75,
  OdbcSqlConformance = 15,
  OdbcApiConformance = 9,
  Procedures = 21,
  ConcatNullBehavior = 22,
  PositionedOperations = 79,
  GetDataExtensions = 81,
  StaticSensitivity = 83,
  FileUsage = 84,
  NullCollation = 85,
  AlterTable = 86,
  ColumnAlias = 87,
  GroupBy = 88,
  Keywords = 89,
  OrderByColumnsInSelect = 90,
  SchemaUsage = 91,
  CatalogUsage = 92,
  QuotedIdentifierCase = 93,
  SpecialCharacters = 94,
  Subqueries = 95,
  Union = 96,
  MaxColumnsInGroupBy = 97,
  MaxColumnsInIndex = 98,
  MaxColumnsInOrderBy = 99,
  MaxColumnsInSelect = 100,
  MaxColumnsInTable = 101,
  MaxIndexSize = 102,
  MaxRowSizeIncludesLong = 103,
  MaxRowSize = 104,
  MaxStatementLength = 105,
  MaxTablesInSelect = 106,
  MaxUserNameLength = 107,
  MaxCharLiteralLength = 108,
  NeedLongDataLength = 111,
  MaxBinaryLiteralLength = 112,
  CatalogLocation = 114,
  OuterJoinCapabilities = 115,
  ForwardOnlyCursorAttributes1 = 146,
  ForwardOnlyCursorAttributes2 = 147,
  KeysetCursorAttributes1 = 150,
  KeysetCursorAttributes2 = 151,
  StaticCursorAttributes1 = 167,
  StaticCursorAttributes2 = 168,
  SqlConformance = 118,
};

/// The answers of `Info::IdentifierCase` and `Info::QuotedIdentifierCase` (SQL_IC_...).
enum class IdentifierCaseAnswer : std::uint16_t {
  Upper = 1,
  Lower = 2,
  Sensitive = 3,
  Mixed = 4,
};

/// The function ids of SQLGetFunctions that the drivers ask.
enum class Function : SQLUSMALLINT {
  ColAttributes = 6,
  DescribeCol = 8,
  Disconnect = 9,
  Error = 10,
  ExecDirect = 11,
  Execute = 12,
  Fetch = 13,
  NumResultCols = 18,
  Prepare = 19,
  RowCount = 20,
  SetParam = 22,
  Columns = 40,
  DriverConnect = 41,
  GetConnectOption = 42,
  GetData = 43,
  GetFunctions = 44,
  GetInfo = 45,
  GetStmtOption = 46,
  GetTypeInfo = 47,
  ParamData = 48,
  PutData = 49,
  SetConnectOption = 50,
  SetStmtOption = 51,
  SpecialColumns = 52,
  Statistics = 53,
  Tables = 54,
  DescribeParam = 58,
  ForeignKeys = 60,
  PrimaryKeys = 65,
  ProcedureColumns = 66,
  Procedures = 67,
  TablePrivileges = 70,
  BindParameter = 72,
  GetConnectAttr = 1007,
  GetDiagRec = 1011,
  GetStmtAttr = 1014,
  SetConnectAttr = 1016,
};

/// Connection attributes (ODBC 3 names; the ODBC 2 options have the same numbers).
enum class ConnectAttribute : SQLINTEGER {
  AutoCommit = 102,
  LoginTimeout = 103,
  Trace = 104,
  TransactionIsolation = 108,
  CurrentCatalog = 109,
  ConnectionDead = 1209,  ///< read only: 1 once the driver knows the connection lost
};

/// Statement attributes (ODBC 3 names; the ODBC 2 options have the same numbers).
enum class StatementAttribute : SQLINTEGER {
  QueryTimeout = 0,
  MaxRows = 1,
  MaxLength = 3,
  CursorType = 6,
  Concurrency = 7,
  UseBookmarks = 12,
  RowBindType = 5,  ///< 0 binds by column, a row's size binds by row
  RowStatusPointer = 25,
  RowsFetchedPointer = 26,
  RowArraySize = 27,
  FetchBookmarkPointer = 16,
};

/// Cursor types and concurrencies of the statement attributes.
enum CursorKind : SQLUINTEGER { kForwardOnly = 0, kKeysetDriven = 1, kDynamic = 2, kStatic = 3 };
enum Concurrency : SQLUINTEGER { kReadOnly = 1, kLock = 2, kRowVersions = 3, kValues = 4 };

/// The date and time structures that values are exchanged in.
struct DateStruct {
  SQLSMALLINT year;
  SQLUSMALLINT month;
  SQLUSMALLINT day;
};
struct TimeStruct {
  SQLUSMALLINT hour;
  SQLUSMALLINT minute;
  SQLUSMALLINT second;
};
struct TimestampStruct {
  SQLSMALLINT year;
  SQLUSMALLINT month;
  SQLUSMALLINT day;
  SQLUSMALLINT hour;
  SQLUSMALLINT minute;
  SQLUSMALLINT second;
  SQLUINTEGER fraction;  ///< nanoseconds
};

}  // namespace kyr::cli
