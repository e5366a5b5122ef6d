#pragma once

#include "kyr/drivers/cli/entry_points.h"

namespace kyr {

// The Adabas D client's call set: (name, parameter list) of every entry point that the driver
// looks up, in lookup order. The client speaks the ODBC 3 calls with the lengths, indicators
// and row counts of the ODBC driver managers (64 bits wide). The pointer variables are the only
// way the driver calls the client.

#define KYR_ADA_S(name) SQLCHAR *name, SQLSMALLINT name##Length
// clang-format off
#define KYR_ADA_CALLS(X)                                                                          \
  X(AllocHandle, (SQLSMALLINT, SQLHANDLE, SQLHANDLE*))                                            \
  X(FreeHandle, (SQLSMALLINT, SQLHANDLE))                                                         \
  X(FreeStmt, (SQLHSTMT, SQLUSMALLINT))                                                           \
  X(GetDiagRec, (SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,            \
                 SQLSMALLINT, SQLSMALLINT*))                                                      \
  X(GetInfo, (SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*))                      \
  X(Disconnect, (SQLHDBC))                                                                        \
  X(SetConnectAttr, (SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER))                                \
  X(Prepare, (SQLHSTMT, SQLCHAR*, SQLINTEGER))                                                    \
  X(NumResultCols, (SQLHSTMT, SQLSMALLINT*))                                                      \
  X(DescribeCol, (SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,      \
                  SQLULEN*, SQLSMALLINT*, SQLSMALLINT*))                                          \
  X(ColAttribute, (SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,   \
                   SQLLEN*))                                                                      \
  X(BindParameter, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,       \
                    SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))                                    \
  X(Connect, (SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT))      \
  X(DriverConnect, (SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, \
                    SQLUSMALLINT))                                                                \
  X(SetStmtAttr, (SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER))                                  \
  X(GetStmtAttr, (SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*))                     \
  X(Execute, (SQLHSTMT))                                                                          \
  X(ExecDirect, (SQLHSTMT, SQLCHAR*, SQLINTEGER))                                                 \
  X(Cancel, (SQLHSTMT))                                                                           \
  X(EndTran, (SQLSMALLINT, SQLHANDLE, SQLSMALLINT))                                               \
  X(ParamData, (SQLHSTMT, SQLPOINTER*))                                                           \
  X(RowCount, (SQLHSTMT, SQLLEN*))                                                                \
  X(GetData, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))                  \
  X(PutData, (SQLHSTMT, SQLPOINTER, SQLLEN))                                                      \
  X(Fetch, (SQLHSTMT))                                                                            \
  X(DescribeParam, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*))  \
  X(NumParams, (SQLHSTMT, SQLSMALLINT*))                                                          \
  X(TablePrivileges, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c)))                        \
  X(Tables, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c), KYR_ADA_S(d)))                   \
  X(Columns, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c), KYR_ADA_S(d)))                  \
  X(GetTypeInfo, (SQLHSTMT, SQLSMALLINT))                                                         \
  X(SpecialColumns, (SQLHSTMT, SQLUSMALLINT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c),            \
                     SQLUSMALLINT, SQLUSMALLINT))                                                 \
  X(Statistics, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c), SQLUSMALLINT, SQLUSMALLINT)) \
  X(ColumnPrivileges, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c), KYR_ADA_S(d)))         \
  X(ForeignKeys, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c), KYR_ADA_S(d), KYR_ADA_S(e), \
                  KYR_ADA_S(f)))                                                                  \
  X(PrimaryKeys, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c)))                            \
  X(ProcedureColumns, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c), KYR_ADA_S(d)))         \
  X(Procedures, (SQLHSTMT, KYR_ADA_S(a), KYR_ADA_S(b), KYR_ADA_S(c)))
// clang-format on

namespace ada {
#define KYR_ADA_DECLARE(name, parameters) extern SQLRETURN(*pADA##name) parameters;
/// The Adabas D call set: `pADA` + the function's name without "SQL".
KYR_ADA_CALLS(KYR_ADA_DECLARE)
#undef KYR_ADA_DECLARE
/// Exported for callers that bind result columns; the driver reads every value with GetData
/// and never fills it.
extern SQLRETURN (*pADABindCol)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
}  // namespace ada

/// Loads the client ("odbclib.so", under `DBROOT`/lib when `DBROOT` is set, else where the
/// system's loader finds it) with local symbols, since it exports the names of the ODBC driver
/// manager, and fills the call set; false when the library or an entry point is missing.
/// `libraryName` receives the file name tried. Safe from any thread.
bool LoadLibrary_Adabas(KyrEnvironment* environment, String& libraryName);
/// Clears the call set and its loaded state: the environment unloads the library.
void ForgetLibrary_Adabas();

}  // namespace kyr
