#pragma once

#include <cstdint>

#include "kyr/drivers/cli/types.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrEnvironment;

namespace db2 {

using namespace cli;  // NOLINT: the call-level names are this driver's vocabulary

/// The DB2 client keeps 32-bit lengths, indicators and row counts on 64-bit systems too.
using SQLLEN = std::int32_t;
using SQLULEN = std::uint32_t;

/// The SQL type with which the client reports and takes a BLOB, its long binary type.
inline constexpr SQLSMALLINT kBlob = -98;

}  // namespace db2

// The DB2 call set: (name, parameter list) of every entry point that the driver looks up, in
// lookup order. The pointer variables that hold them are the only way the driver calls the
// client; tests wrap them to inject failures.

#define KYR_DB2_S(name) db2::SQLCHAR *name, db2::SQLSMALLINT name##Length
// clang-format off
#define KYR_DB2_CALLS(X)                                                                          \
  X(AllocConnect, (SQLHENV, SQLHDBC*))                                                            \
  X(AllocEnv, (SQLHENV*))                                                                         \
  X(AllocStmt, (SQLHDBC, SQLHSTMT*))                                                              \
  X(BindCol, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))                  \
  X(Cancel, (SQLHSTMT))                                                                           \
  X(ColAttributes, (SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,  \
                    SQLLEN*))                                                                     \
  X(Connect, (SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT))      \
  X(DescribeCol, (SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,      \
                  SQLULEN*, SQLSMALLINT*, SQLSMALLINT*))                                          \
  X(Disconnect, (SQLHDBC))                                                                        \
  X(Error, (SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,             \
            SQLSMALLINT*))                                                                        \
  X(ExecDirect, (SQLHSTMT, SQLCHAR*, SQLINTEGER))                                                 \
  X(Execute, (SQLHSTMT))                                                                          \
  X(Fetch, (SQLHSTMT))                                                                            \
  X(FreeConnect, (SQLHDBC))                                                                       \
  X(FreeEnv, (SQLHENV))                                                                           \
  X(FreeStmt, (SQLHSTMT, SQLUSMALLINT))                                                           \
  X(GetCursorName, (SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*))                               \
  X(NumResultCols, (SQLHSTMT, SQLSMALLINT*))                                                      \
  X(Prepare, (SQLHSTMT, SQLCHAR*, SQLINTEGER))                                                    \
  X(RowCount, (SQLHSTMT, SQLLEN*))                                                                \
  X(SetCursorName, (SQLHSTMT, SQLCHAR*, SQLSMALLINT))                                             \
  X(Transact, (SQLHENV, SQLHDBC, SQLUSMALLINT))                                                   \
  X(Columns, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c), KYR_DB2_S(d)))                  \
  X(DriverConnect, (SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, \
                    SQLUSMALLINT))                                                                \
  X(GetConnectOption, (SQLHDBC, SQLUSMALLINT, SQLPOINTER))                                        \
  X(GetData, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))                  \
  X(GetFunctions, (SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*))                                         \
  X(GetInfo, (SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*))                      \
  X(GetStmtOption, (SQLHSTMT, SQLUSMALLINT, SQLPOINTER))                                          \
  X(GetTypeInfo, (SQLHSTMT, SQLSMALLINT))                                                         \
  X(ParamData, (SQLHSTMT, SQLPOINTER*))                                                           \
  X(PutData, (SQLHSTMT, SQLPOINTER, SQLLEN))                                                      \
  X(SetConnectOption, (SQLHDBC, SQLUSMALLINT, SQLULEN))                                           \
  X(SetStmtOption, (SQLHSTMT, SQLUSMALLINT, SQLULEN))                                             \
  X(SpecialColumns, (SQLHSTMT, SQLUSMALLINT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c),            \
                     SQLUSMALLINT, SQLUSMALLINT))                                                 \
  X(Statistics, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c), SQLUSMALLINT, SQLUSMALLINT)) \
  X(Tables, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c), KYR_DB2_S(d)))                   \
  X(ColumnPrivileges, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c), KYR_DB2_S(d)))         \
  X(DataSources, (SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,           \
                  SQLSMALLINT, SQLSMALLINT*))                                                     \
  X(DescribeParam, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*))  \
  X(ExtendedFetch, (SQLHSTMT, SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*))                     \
  X(ForeignKeys, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c), KYR_DB2_S(d), KYR_DB2_S(e), \
                  KYR_DB2_S(f)))                                                                  \
  X(MoreResults, (SQLHSTMT))                                                                      \
  X(NumParams, (SQLHSTMT, SQLSMALLINT*))                                                          \
  X(ParamOptions, (SQLHSTMT, SQLULEN, SQLULEN*))                                                  \
  X(PrimaryKeys, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c)))                            \
  X(ProcedureColumns, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c), KYR_DB2_S(d)))         \
  X(Procedures, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c)))                             \
  X(TablePrivileges, (SQLHSTMT, KYR_DB2_S(a), KYR_DB2_S(b), KYR_DB2_S(c)))                        \
  X(BindParameter, (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,       \
                    SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*))
// clang-format on

namespace db2 {
#define KYR_DB2_DECLARE(name, parameters) extern SQLRETURN(*pDB2##name) parameters;
/// The DB2 call set: `pDB2` + the function's name without "SQL".
KYR_DB2_CALLS(KYR_DB2_DECLARE)
#undef KYR_DB2_DECLARE
}  // namespace db2

/// Loads the DB2 client and fills the call set; false when the library or an entry point is
/// missing. `libraryName` receives the file names tried.
bool LoadLibrary_DB2(KyrEnvironment* environment, String& libraryName);
/// Clears the call set and its loaded state: the environment unloads the library.
void ForgetLibrary_DB2();

/// The client's file names, in the order they are tried. Tests may change them before the
/// first load.
extern const char* aDB2LibraryFiles[1];

}  // namespace kyr
