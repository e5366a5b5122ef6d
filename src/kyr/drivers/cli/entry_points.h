#pragma once

#include <cstdint>

#include "kyr/drivers/cli/types.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrEnvironment;

namespace odbc {

using namespace cli;  // NOLINT: the call-level names are this driver's vocabulary

/// The length, indicator and row-count types of the ODBC driver managers of 64-bit systems.
using SQLLEN = std::int64_t;
using SQLULEN = std::uint64_t;

}  // namespace odbc

// Both call sets list (name, parameter list) of every entry point that they look up, in lookup
// order. The pointer variables that hold them are the only way the driver calls the driver
// manager; tests wrap them to inject failures.

#define KYR_S(name) SQLCHAR *name, SQLSMALLINT name##Length
// clang-format off
#define KYR_ODBC2_CALLS(X)                                                                        \
  X(SQLAllocConnect, (SQLHENV, SQLHDBC*))                                                         \
  X(SQLAllocEnv, (SQLHENV*))                                                                      \
  X(SQLAllocStmt, (SQLHDBC, SQLHSTMT*))                                                           \
  X(SQLBindCol, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))               \
  X(SQLCancel, (SQLHSTMT))                                                                        \
  X(SQLColAttributes, (SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,             \
                       SQLSMALLINT*, SQLLEN*))                                                    \
  X(SQLConnect, (SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT))   \
  X(SQLDescribeCol, (SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,   \
                     SQLULEN*, SQLSMALLINT*, SQLSMALLINT*))                                       \
  X(SQLDisconnect, (SQLHDBC))                                                                     \
  X(SQLError, (SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,          \
               SQLSMALLINT*))                                                                     \
  X(SQLExecDirect, (SQLHSTMT, SQLCHAR*, SQLINTEGER))                                              \
  X(SQLExecute, (SQLHSTMT))                                                                       \
  X(SQLFetch, (SQLHSTMT))                                                                         \
  X(SQLFreeConnect, (SQLHDBC))                                                                    \
  X(SQLFreeEnv, (SQLHENV))                                                                        \
  X(SQLFreeStmt, (SQLHSTMT, SQLUSMALLINT))                                                        \
  X(SQLGetCursorName, (SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*))                            \
  X(SQLNumResultCols, (SQLHSTMT, SQLSMALLINT*))                                                   \
  X(SQLPrepare, (SQLHSTMT, SQLCHAR*, SQLINTEGER))                                                 \
  X(SQLRowCount, (SQLHSTMT, SQLLEN*))                                                             \
  X(SQLSetCursorName, (SQLHSTMT, SQLCHAR*, SQLSMALLINT))                                          \
  X(SQLTransact, (SQLHENV, SQLHDBC, SQLUSMALLINT))                                                \
  X(SQLColumns, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d)))                               \
  X(SQLDriverConnect, (SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,            \
                       SQLSMALLINT*, SQLUSMALLINT))                                               \
  X(SQLGetConnectOption, (SQLHDBC, SQLUSMALLINT, SQLPOINTER))                                     \
  X(SQLGetData, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))               \
  X(SQLGetFunctions, (SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*))                                      \
  X(SQLGetInfo, (SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*))                   \
  X(SQLGetStmtOption, (SQLHSTMT, SQLUSMALLINT, SQLPOINTER))                                       \
  X(SQLGetTypeInfo, (SQLHSTMT, SQLSMALLINT))                                                      \
  X(SQLParamData, (SQLHSTMT, SQLPOINTER*))                                                        \
  X(SQLPutData, (SQLHSTMT, SQLPOINTER, SQLLEN))                                                   \
  X(SQLSetConnectOption, (SQLHDBC, SQLUSMALLINT, SQLULEN))                                        \
  X(SQLSetStmtOption, (SQLHSTMT, SQLUSMALLINT, SQLULEN))                                          \
  X(SQLSpecialColumns, (SQLHSTMT, SQLUSMALLINT, KYR_S(a), KYR_S(b), KYR_S(c), SQLUSMALLINT,       \
                        SQLUSMALLINT))                                                            \
  X(SQLStatistics, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), SQLUSMALLINT, SQLUSMALLINT))          \
  X(SQLTables, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d)))                                \
  X(SQLBrowseConnect, (SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*))      \
  X(SQLColumnPrivileges, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d)))                      \
  X(SQLDataSources, (SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,        \
                     SQLSMALLINT, SQLSMALLINT*))                                                  \
  X(SQLDescribeParam, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,              \
                       SQLSMALLINT*))                                                             \
  X(SQLExtendedFetch, (SQLHSTMT, SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*))                  \
  X(SQLForeignKeys, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d), KYR_S(e), KYR_S(f)))       \
  X(SQLMoreResults, (SQLHSTMT))                                                                   \
  X(SQLNumParams, (SQLHSTMT, SQLSMALLINT*))                                                       \
  X(SQLParamOptions, (SQLHSTMT, SQLULEN, SQLULEN*))                                               \
  X(SQLPrimaryKeys, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c)))                                     \
  X(SQLProcedureColumns, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d)))                      \
  X(SQLProcedures, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c)))                                      \
  X(SQLSetPos, (SQLHSTMT, SQLULEN, SQLUSMALLINT, SQLUSMALLINT))                                   \
  X(SQLTablePrivileges, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c)))                                 \
  X(SQLBindParameter, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,    \
                       SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))

#define KYR_ODBC3_CALLS(X)                                                                        \
  X(SQLAllocHandle, (SQLSMALLINT, SQLHANDLE, SQLHANDLE*))                                         \
  X(SQLConnect, (SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT))   \
  X(SQLDriverConnect, (SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,            \
                       SQLSMALLINT*, SQLUSMALLINT))                                               \
  X(SQLBrowseConnect, (SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*))      \
  X(SQLDataSources, (SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,        \
                     SQLSMALLINT, SQLSMALLINT*))                                                  \
  X(SQLDrivers, (SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,            \
                 SQLSMALLINT, SQLSMALLINT*))                                                      \
  X(SQLGetInfo, (SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*))                   \
  X(SQLGetFunctions, (SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*))                                      \
  X(SQLGetTypeInfo, (SQLHSTMT, SQLSMALLINT))                                                      \
  X(SQLSetConnectAttr, (SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER))                             \
  X(SQLGetConnectAttr, (SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*))                \
  X(SQLSetEnvAttr, (SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER))                                 \
  X(SQLGetEnvAttr, (SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*))                    \
  X(SQLSetStmtAttr, (SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER))                               \
  X(SQLGetStmtAttr, (SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*))                  \
  X(SQLPrepare, (SQLHSTMT, SQLCHAR*, SQLINTEGER))                                                 \
  X(SQLBindParameter, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,    \
                       SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))                                 \
  X(SQLExecute, (SQLHSTMT))                                                                       \
  X(SQLExecDirect, (SQLHSTMT, SQLCHAR*, SQLINTEGER))                                              \
  X(SQLDescribeParam, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,              \
                       SQLSMALLINT*))                                                             \
  X(SQLNumParams, (SQLHSTMT, SQLSMALLINT*))                                                       \
  X(SQLParamData, (SQLHSTMT, SQLPOINTER*))                                                        \
  X(SQLPutData, (SQLHSTMT, SQLPOINTER, SQLLEN))                                                   \
  X(SQLRowCount, (SQLHSTMT, SQLLEN*))                                                             \
  X(SQLNumResultCols, (SQLHSTMT, SQLSMALLINT*))                                                   \
  X(SQLDescribeCol, (SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,   \
                     SQLULEN*, SQLSMALLINT*, SQLSMALLINT*))                                       \
  X(SQLColAttribute, (SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,              \
                      SQLSMALLINT*, SQLLEN*))                                                     \
  X(SQLBindCol, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))               \
  X(SQLFetch, (SQLHSTMT))                                                                         \
  X(SQLFetchScroll, (SQLHSTMT, SQLSMALLINT, SQLLEN))                                              \
  X(SQLGetData, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))               \
  X(SQLSetPos, (SQLHSTMT, SQLULEN, SQLUSMALLINT, SQLUSMALLINT))                                   \
  X(SQLBulkOperations, (SQLHSTMT, SQLSMALLINT))                                                   \
  X(SQLGetDiagRec, (SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,         \
                    SQLSMALLINT, SQLSMALLINT*))                                                   \
  X(SQLColumnPrivileges, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d)))                      \
  X(SQLColumns, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d)))                               \
  X(SQLForeignKeys, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d), KYR_S(e), KYR_S(f)))       \
  X(SQLPrimaryKeys, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c)))                                     \
  X(SQLProcedureColumns, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d)))                      \
  X(SQLProcedures, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c)))                                      \
  X(SQLSpecialColumns, (SQLHSTMT, SQLUSMALLINT, KYR_S(a), KYR_S(b), KYR_S(c), SQLUSMALLINT,       \
                        SQLUSMALLINT))                                                            \
  X(SQLStatistics, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), SQLUSMALLINT, SQLUSMALLINT))          \
  X(SQLTablePrivileges, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c)))                                 \
  X(SQLTables, (SQLHSTMT, KYR_S(a), KYR_S(b), KYR_S(c), KYR_S(d)))                                \
  X(SQLFreeStmt, (SQLHSTMT, SQLUSMALLINT))                                                        \
  X(SQLCloseCursor, (SQLHSTMT))                                                                   \
  X(SQLCancel, (SQLHSTMT))                                                                        \
  X(SQLEndTran, (SQLSMALLINT, SQLHANDLE, SQLSMALLINT))                                            \
  X(SQLDisconnect, (SQLHDBC))                                                                     \
  X(SQLFreeHandle, (SQLSMALLINT, SQLHANDLE))
// clang-format on

#define KYR_ODBC2_DECLARE(name, parameters) extern odbc::SQLRETURN(*p##name) parameters;
#define KYR_ODBC3_DECLARE(name, parameters) extern odbc::SQLRETURN(*pODBC3##name) parameters;
using odbc::SQLCHAR;
using odbc::SQLHANDLE;
using odbc::SQLHDBC;
using odbc::SQLHENV;
using odbc::SQLHSTMT;
using odbc::SQLHWND;
using odbc::SQLINTEGER;
using odbc::SQLLEN;
using odbc::SQLPOINTER;
using odbc::SQLRETURN;
using odbc::SQLSMALLINT;
using odbc::SQLUINTEGER;
using odbc::SQLULEN;
using odbc::SQLUSMALLINT;

/// The ODBC 2 call set: `p` + the function's name.
KYR_ODBC2_CALLS(KYR_ODBC2_DECLARE)
/// The ODBC 3 call set: `pODBC3` + the function's name.
KYR_ODBC3_CALLS(KYR_ODBC3_DECLARE)
/// Two more variables of the ODBC 2 call set's form, which no loader fills and no call reads:
/// they stay null.
extern SQLRETURN (*pSQLDrivers)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);
extern SQLRETURN (*pSQLNativeSql)(SQLHDBC, SQLCHAR*, SQLINTEGER, SQLCHAR*, SQLINTEGER, SQLINTEGER*);

/// Loads the driver manager for the ODBC 2 call set and fills its variables; false when the
/// library or an entry point is missing. `libraryName` receives the file names tried.
bool LoadLibrary_ODBC(KyrEnvironment* environment, String& libraryName);
/// As `LoadLibrary_ODBC`, for the ODBC 3 call set.
bool LoadLibrary_ODBC3(KyrEnvironment* environment, String& libraryName);
/// Clear the call sets and their loaded state: the environment unloads the library.
void ForgetLibrary_ODBC();
void ForgetLibrary_ODBC3();

/// The driver manager's file names, in the order they are tried. Tests may change them before
/// the first load.
extern const char* aODBCLibraryFiles[2];

}  // namespace kyr
