// The 50 entry points of the DB2 call level interface that the driver looks up, with the
// client's 32-bit lengths, indicators and row counts, and the stand-in's own controls for the
// tests.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/core.h"
#include "dialect.h"

namespace {

using standin::Core;
using Return = std::int16_t;
using Len = std::int32_t;
using ULen = std::uint32_t;
using Char = unsigned char;
using Short = std::int16_t;
using UShort = std::uint16_t;
using Handle = void*;

/// The highest statement option of the call set, SQL_USE_BOOKMARKS.
constexpr std::uint16_t kHighestStatementOption = 12;

// The statics are built on the first call, in the order written: the dialect must exist before the
// core that is constructed with it, and it outlives the core because statics are destroyed in
// reverse order. Static initialisation runs once even when threads race, which matters because
// SQLCancel comes here without holding the lock.
Core& TheCore() {
  static const standin::db2::ClientDialect dialect;
  static Core core(dialect);
  // This static exists for its side effect. Its initialiser sets the core's options exactly once,
  // and a second thread arriving meanwhile waits until they are set, so no call sees a core with
  // half its settings.
  static const bool refusing = [] {
    core.highestStatementOption = kHighestStatementOption;
    core.refusesDisconnectInTransaction = true;
    core.fetchesFromServer = true;
    return true;
  }();
  (void)refusing;
  return core;
}

/// Calls are served one at a time.
std::recursive_mutex& Lock() {
  // Recursive, so a thread that already holds the lock can take it again without deadlocking.
  static std::recursive_mutex mutex;
  return mutex;
}

// The guard lives until the enclosing function returns, so the arguments of the call are evaluated
// under the lock too. The macro expands to a declaration and a return, so it must stand last in a
// braced body and cannot follow an unbraced condition. Functions with work left after the core's
// answer take the lock by hand.
#define KYR_STANDIN_CALL(...)          \
  const std::lock_guard guard(Lock()); \
  return TheCore().__VA_ARGS__

// Turns a pointer and length into text while keeping an absent argument (null pointer, no value)
// apart from an empty one (length 0, empty text). With length 3, "PEOPLE" gives "PEO"; with the
// kNts marker it is read up to its terminator.
std::optional<std::string> Argument(const Char* text, Short length) {
  if (!text) return std::nullopt;
  if (length == standin::kNts) return std::string(reinterpret_cast<const char*>(text));
  // The kNts marker has been dealt with above, so a negative length here is a broken calling rule.
  // It must not reach the cast below, which would turn it into a huge size.
  if (length < 0) {
    standin::Broken("a catalog argument with length " + std::to_string(length));
    return std::string();
  }
  // Reads exactly the given number of bytes, so the caller's text needs no terminator.
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// The shared path of the catalog functions: the name tells the core which one was called, and the
// arguments arrive already converted, in the order of that function's parameters.
Return CatalogCall(Handle stmt, const char* function,
                   std::vector<std::optional<std::string>> arguments) {
  KYR_STANDIN_CALL(Catalog(stmt, function, arguments));
}

}  // namespace

// C linkage keeps the plain name that a lookup by name needs, and default visibility exports the
// function even when the library is built with hidden symbols.
#define KYR_EXPORT extern "C" __attribute__((visibility("default")))

KYR_EXPORT Return SQLAllocEnv(Handle* env) { KYR_STANDIN_CALL(AllocEnv(env)); }
KYR_EXPORT Return SQLAllocConnect(Handle env, Handle* dbc) {
  KYR_STANDIN_CALL(AllocConnect(env, dbc));
}
KYR_EXPORT Return SQLAllocStmt(Handle dbc, Handle* stmt) { KYR_STANDIN_CALL(AllocStmt(dbc, stmt)); }
KYR_EXPORT Return SQLFreeEnv(Handle env) { KYR_STANDIN_CALL(FreeEnv(env)); }
KYR_EXPORT Return SQLFreeConnect(Handle dbc) { KYR_STANDIN_CALL(FreeConnect(dbc)); }
KYR_EXPORT Return SQLFreeStmt(Handle stmt, UShort option) {
  KYR_STANDIN_CALL(FreeStmt(stmt, option));
}
KYR_EXPORT Return SQLError(Handle env, Handle dbc, Handle stmt, Char* state, std::int32_t* native,
                           Char* message, Short size, Short* length) {
  KYR_STANDIN_CALL(Error(env, dbc, stmt, state, native, message, size, length));
}
// The last two parameters are unnamed because nothing here uses them. A null data source or user
// name reaches the core as empty text, so the two cases are not told apart.
KYR_EXPORT Return SQLConnect(Handle dbc, Char* dsn, Short dsnLength, Char* uid, Short uidLength,
                             Char*, Short) {
  KYR_STANDIN_CALL(
      Connect(dbc, Argument(dsn, dsnLength).value_or(""), Argument(uid, uidLength).value_or("")));
}
KYR_EXPORT Return SQLDriverConnect(Handle dbc, Handle, Char* text, Short length, Char* out,
                                   Short outSize, Short* outLength, UShort completion) {
  // Completions 0 to 3 are the known ones. A higher value is recorded but does not stop the call,
  // and the core is not told the completion at all.
  constexpr UShort kPromptingOptions = 3;
  if (completion > kPromptingOptions)
    standin::Broken("SQLDriverConnect with an unknown completion");
  KYR_STANDIN_CALL(DriverConnect(dbc, text, length, out, outSize, outLength));
}
KYR_EXPORT Return SQLDisconnect(Handle dbc) { KYR_STANDIN_CALL(Disconnect(dbc)); }
KYR_EXPORT Return SQLDataSources(Handle env, UShort direction, Char* name, Short nameSize,
                                 Short* nameLength, Char* description, Short descriptionSize,
                                 Short* descriptionLength) {
  KYR_STANDIN_CALL(DataSources(env, direction, name, nameSize, nameLength, description,
                               descriptionSize, descriptionLength));
}
KYR_EXPORT Return SQLGetInfo(Handle dbc, UShort id, void* value, Short size, Short* length) {
  KYR_STANDIN_CALL(GetInfo(dbc, id, value, size, length));
}
KYR_EXPORT Return SQLGetFunctions(Handle dbc, UShort id, UShort* exists) {
  KYR_STANDIN_CALL(GetFunctions(dbc, id, exists));
}
KYR_EXPORT Return SQLSetConnectOption(Handle dbc, UShort option, ULen value) {
  KYR_STANDIN_CALL(SetConnectOption(dbc, option, value));
}
KYR_EXPORT Return SQLGetConnectOption(Handle dbc, UShort option, void* value) {
  KYR_STANDIN_CALL(GetConnectOption(dbc, option, value));
}
KYR_EXPORT Return SQLTransact(Handle env, Handle dbc, UShort type) {
  KYR_STANDIN_CALL(Transact(env, dbc, type));
}
KYR_EXPORT Return SQLSetStmtOption(Handle stmt, UShort option, ULen value) {
  KYR_STANDIN_CALL(SetStmtOption(stmt, option, value));
}
KYR_EXPORT Return SQLGetStmtOption(Handle stmt, UShort option, void* value) {
  KYR_STANDIN_CALL(GetStmtOption(stmt, option, value));
}
KYR_EXPORT Return SQLPrepare(Handle stmt, Char* text, std::int32_t length) {
  KYR_STANDIN_CALL(Prepare(stmt, text, length));
}
KYR_EXPORT Return SQLExecute(Handle stmt) { KYR_STANDIN_CALL(Execute(stmt)); }
KYR_EXPORT Return SQLExecDirect(Handle stmt, Char* text, std::int32_t length) {
  KYR_STANDIN_CALL(ExecDirect(stmt, text, length));
}
// Collects the description of one parameter into a Binding. The data and indicator pointers are
// passed on as pointers; under the ODBC rules they are read at execution, so the caller must keep
// both alive until then.
KYR_EXPORT Return SQLBindParameter(Handle stmt, UShort number, Short direction, Short cType,
                                   Short sqlType, ULen columnSize, Short digits, void* data,
                                   Len bufferLength, Len* indicator) {
  standin::Binding binding;
  binding.cType = cType;
  binding.sqlType = sqlType;
  binding.columnSize = columnSize;
  binding.digits = digits;
  binding.data = data;
  binding.bufferLength = bufferLength;
  binding.indicator = indicator;
  // Indicators are 4 bytes wide in this interface. The width travels with the pointer so that the
  // core can read the caller's variable without going beyond it.
  binding.indicatorWidth = sizeof(Len);
  KYR_STANDIN_CALL(BindParameter(stmt, number, direction, binding));
}
KYR_EXPORT Return SQLNumParams(Handle stmt, Short* count) {
  KYR_STANDIN_CALL(NumParams(stmt, count));
}
// The core reports sizes in 64 bits and the caller holds 32, so the size passes through a local
// variable. That starts at 0, which is what the caller receives when the core leaves it untouched;
// it is written whatever the return code.
KYR_EXPORT Return SQLDescribeParam(Handle stmt, UShort number, Short* type, ULen* size,
                                   Short* digits, Short* nullable) {
  std::uint64_t wide = 0;
  const std::lock_guard guard(Lock());
  const Return rc = TheCore().DescribeParam(stmt, number, type, &wide, digits, nullable);
  if (size) *size = static_cast<ULen>(wide);
  return rc;
}
KYR_EXPORT Return SQLParamData(Handle stmt, void** token) {
  KYR_STANDIN_CALL(ParamData(stmt, token));
}
KYR_EXPORT Return SQLPutData(Handle stmt, void* data, Len length) {
  KYR_STANDIN_CALL(PutData(stmt, data, length));
}
// Accepts one parameter row per execution, which needs nothing stored. The handle is checked
// before anything is written, and the processed count is set to 0 even when the row count is then
// refused.
KYR_EXPORT Return SQLParamOptions(Handle stmt, ULen rows, ULen* processed) {
  const std::lock_guard guard(Lock());
  if (!TheCore().Find<standin::StatementHandle>(stmt)) return standin::kInvalidHandle;
  if (processed) *processed = 0;
  // Catches 0 as well as 2 and above; either is recorded as a broken rule and fails the call.
  if (rows != 1) {
    standin::Broken("SQLParamOptions with several rows");
    return standin::kError;
  }
  return standin::kSuccess;
}
// CancelRunning has to come before the lock: the call to be interrupted holds the lock until it
// ends, so waiting for it would deliver the cancel too late.
KYR_EXPORT Return SQLCancel(Handle stmt) {
  // A cancel from another thread comes while that thread's call is being served.
  if (TheCore().CancelRunning(stmt)) return standin::kSuccess;
  // Nothing was cancelled in flight, so this is an ordinary call on the statement and waits its
  // turn like the others.
  KYR_STANDIN_CALL(Cancel(stmt));
}
KYR_EXPORT Return SQLNumResultCols(Handle stmt, Short* count) {
  KYR_STANDIN_CALL(NumResultCols(stmt, count));
}
// As in SQLDescribeParam, the column size is received in 64 bits and narrowed for the caller, with
// 0 when the core sets none.
KYR_EXPORT Return SQLDescribeCol(Handle stmt, UShort number, Char* name, Short size, Short* length,
                                 Short* type, ULen* columnSize, Short* digits, Short* nullable) {
  std::uint64_t wide = 0;
  const std::lock_guard guard(Lock());
  const Return rc =
      TheCore().DescribeCol(stmt, number, name, size, length, type, &wide, digits, nullable);
  if (columnSize) *columnSize = static_cast<ULen>(wide);
  return rc;
}
// The numeric attribute is signed, so a negative value keeps its sign when narrowed. When the core
// leaves the number alone the caller's variable becomes 0.
KYR_EXPORT Return SQLColAttributes(Handle stmt, UShort number, UShort field, void* text, Short size,
                                   Short* length, Len* value) {
  std::int64_t wide = 0;
  const std::lock_guard guard(Lock());
  const Return rc = TheCore().ColAttributes(stmt, number, field, text, size, length, &wide);
  if (value) *value = static_cast<Len>(wide);
  return rc;
}
// Fails with S1C00 for a valid statement, whatever the column, so a caller has to read its columns
// through SQLGetData after each fetch.
KYR_EXPORT Return SQLBindCol(Handle stmt, UShort, Short, void*, Len, Len*) {
  const std::lock_guard guard(Lock());
  auto* s = TheCore().Find<standin::StatementHandle>(stmt);
  if (!s) return standin::kInvalidHandle;
  return s->Fail("S1C00", "column binding is not offered");
}
// The count is narrowed from 64 to 32 bits; being signed, -1 stays -1.
KYR_EXPORT Return SQLRowCount(Handle stmt, Len* rows) {
  std::int64_t wide = 0;
  const std::lock_guard guard(Lock());
  const Return rc = TheCore().RowCount(stmt, &wide);
  if (rows) *rows = static_cast<Len>(wide);
  return rc;
}
KYR_EXPORT Return SQLFetch(Handle stmt) { KYR_STANDIN_CALL(Fetch(stmt)); }
// Serves the extended fetch as a plain fetch of one row. The direction is checked first, so a
// refused one neither moves the cursor nor touches the caller's row count and status. The unnamed
// row offset has no use when the next row is the one direction accepted.
KYR_EXPORT Return SQLExtendedFetch(Handle stmt, UShort direction, Len, ULen* rows, UShort* status) {
  constexpr UShort kNext = 1;
  const std::lock_guard guard(Lock());
  if (direction != kNext) {
    auto* s = TheCore().Find<standin::StatementHandle>(stmt);
    if (!s) return standin::kInvalidHandle;
    return s->Fail("S1106", "fetch type out of range");
  }
  const Return rc = TheCore().Fetch(stmt);
  if (rows) *rows = rc == standin::kSuccess ? 1 : 0;
  if (status) *status = 0;
  return rc;
}
// The core gets a null length pointer when the caller gave no indicator, so it can tell that there
// is nowhere to report a length or a NULL.
KYR_EXPORT Return SQLGetData(Handle stmt, UShort number, Short cType, void* buffer, Len size,
                             Len* indicator) {
  std::int64_t wide = 0;
  const std::lock_guard guard(Lock());
  const Return rc =
      TheCore().GetData(stmt, number, cType, buffer, size, indicator ? &wide : nullptr);
  // After an error or the end of the data the caller's indicator keeps its former value. Negative
  // markers such as -1 for NULL survive the narrowing because both types are signed.
  if (indicator && (rc == standin::kSuccess || rc == standin::kSuccessWithInfo))
    *indicator = static_cast<Len>(wide);
  return rc;
}
KYR_EXPORT Return SQLMoreResults(Handle stmt) { KYR_STANDIN_CALL(MoreResults(stmt)); }
KYR_EXPORT Return SQLGetCursorName(Handle stmt, Char* name, Short size, Short* length) {
  KYR_STANDIN_CALL(CursorName(stmt, name, size, length));
}
// Checks the handle and drops the name, so a later SQLGetCursorName does not learn of it from
// here.
KYR_EXPORT Return SQLSetCursorName(Handle stmt, Char*, Short) {
  const std::lock_guard guard(Lock());
  return TheCore().Find<standin::StatementHandle>(stmt) ? standin::kSuccess
                                                        : standin::kInvalidHandle;
}

// Catalog functions.

#define KYR_ARG(name) Argument(name, name##Length)
// KYR_ARG(a) expands to Argument(a, aLength), so each text parameter needs a partner of the same
// name ending in Length. The dialect knows the arguments by position alone, so their order in the
// list must not change.
KYR_EXPORT Return SQLTables(Handle stmt, Char* a, Short aLength, Char* b, Short bLength, Char* c,
                            Short cLength, Char* d, Short dLength) {
  return CatalogCall(stmt, "SQLTables", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d)});
}
KYR_EXPORT Return SQLColumns(Handle stmt, Char* a, Short aLength, Char* b, Short bLength, Char* c,
                             Short cLength, Char* d, Short dLength) {
  return CatalogCall(stmt, "SQLColumns", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d)});
}
KYR_EXPORT Return SQLColumnPrivileges(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                      Char* c, Short cLength, Char* d, Short dLength) {
  return CatalogCall(stmt, "SQLColumnPrivileges", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d)});
}
// The uniqueness choice travels as text in the fourth place, 1 as "1". The unnamed last parameter
// is not passed on, so it cannot influence the answer.
KYR_EXPORT Return SQLStatistics(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                Char* c, Short cLength, UShort unique, UShort) {
  return CatalogCall(stmt, "SQLStatistics",
                     {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), std::to_string(unique)});
}
KYR_EXPORT Return SQLPrimaryKeys(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                 Char* c, Short cLength) {
  return CatalogCall(stmt, "SQLPrimaryKeys", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c)});
}
// In the ODBC order the first three arguments name the table with the primary key and the last
// three the table with the foreign key. Either group may be absent, which arrives as missing
// values, not as empty text.
KYR_EXPORT Return SQLForeignKeys(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                 Char* c, Short cLength, Char* d, Short dLength, Char* e,
                                 Short eLength, Char* f, Short fLength) {
  return CatalogCall(stmt, "SQLForeignKeys",
                     {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d), KYR_ARG(e), KYR_ARG(f)});
}
KYR_EXPORT Return SQLTablePrivileges(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                     Char* c, Short cLength) {
  return CatalogCall(stmt, "SQLTablePrivileges", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c)});
}
// Passes on only the three name parts; the kind of column, the scope and the nullability are
// unnamed and have no effect on the answer.
KYR_EXPORT Return SQLSpecialColumns(Handle stmt, UShort, Char* a, Short aLength, Char* b,
                                    Short bLength, Char* c, Short cLength, UShort, UShort) {
  return CatalogCall(stmt, "SQLSpecialColumns", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c)});
}
KYR_EXPORT Return SQLProcedures(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                Char* c, Short cLength) {
  return CatalogCall(stmt, "SQLProcedures", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c)});
}
KYR_EXPORT Return SQLProcedureColumns(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                      Char* c, Short cLength, Char* d, Short dLength) {
  return CatalogCall(stmt, "SQLProcedureColumns", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d)});
}
// The type number is sent as text with its sign, so -98 becomes "-98".
KYR_EXPORT Return SQLGetTypeInfo(Handle stmt, Short type) {
  return CatalogCall(stmt, "SQLGetTypeInfo", {std::to_string(type)});
}
#undef KYR_ARG

// The stand-in's controls, for the tests.

/// The calling rules broken since the last `StandinForgetBrokenRules`, one a line.
/// The text stays until the next call. It is no thread-local: the library may be unloaded while
/// threads that asked still run, which would leave their storage to a module that is gone.
KYR_EXPORT const char* StandinBrokenRules() {
  const std::lock_guard guard(Lock());
  static std::string text;
  text = standin::BrokenRules();
  return text.c_str();
}
KYR_EXPORT void StandinForgetBrokenRules() { standin::ForgetBrokenRules(); }
/// The handles of a kind (0 environments, 1 connections, 2 statements) allocated and not freed.
KYR_EXPORT int StandinLiveHandles(int kind) {
  // The kind is cast without a range check, so callers must keep to 0, 1 and 2.
  const std::lock_guard guard(Lock());
  return TheCore().LiveHandles(static_cast<standin::Handle::Kind>(kind));
}
/// Whether long values report no total length while pieces remain.
KYR_EXPORT void StandinSetNoTotal(int on) {
  const std::lock_guard guard(Lock());
  TheCore().noTotal = on != 0;
}
/// Makes the `n`th read or send call from now fail with "58004"; 0 for none.
KYR_EXPORT void StandinFailRead(int n) {
  const std::lock_guard guard(Lock());
  TheCore().failRead = n;
}
KYR_EXPORT void StandinFailSend(int n) {
  const std::lock_guard guard(Lock());
  TheCore().failSend = n;
}
/// Whether primary keys are listed without their names.
KYR_EXPORT void StandinSetUnnamedKeys(int on) { standin::db2::Dialect::SetUnnamedKeys(on != 0); }
/// Makes the `n`th send call from now take its piece with a warning; 0 for none.
KYR_EXPORT void StandinWarnSend(int n) {
  const std::lock_guard guard(Lock());
  TheCore().warnSend = n;
}
