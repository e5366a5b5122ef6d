// The 38 entry points of the Adabas D client that the driver looks up (the ODBC 3 calls with
// 64-bit lengths, indicators and row counts), and the stand-in's own controls for the tests.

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
using Len = std::int64_t;
using ULen = std::uint64_t;
using Char = unsigned char;
using Short = std::int16_t;
using UShort = std::uint16_t;
using Integer = std::int32_t;
using Handle = void*;

/// The handle types of SQLAllocHandle, SQLFreeHandle, SQLGetDiagRec and SQLEndTran.
enum HandleType : Short { kEnvironment = 1, kConnection = 2, kStatement = 3 };
constexpr UShort kDrop = 1;
// These numbers reach the core unchanged as option numbers, so they must stay equal to the ones
// under which it looks up the row and length limits.
constexpr Integer kMaxRowsAttribute = 1;
constexpr Integer kMaxLengthAttribute = 3;
/// The longest value and the most rows that the stand-in's server sends for one statement.
constexpr std::uint64_t kServerMaxLength = 32767;
constexpr std::uint64_t kServerMaxRows = 100000;

// The dialect is built before the core that uses it, so it is destroyed after it. The core's
// destructor runs when the library goes, and aborts the process if handles are still allocated.
Core& TheCore() {
  static const standin::adabas::Dialect dialect;
  static Core core(dialect);
  return core;
}

/// Calls are served one at a time.
std::recursive_mutex& Lock() {
  // The mutex is held for a call's whole length, the server's work included. Being recursive, it
  // lets the thread that holds it enter again without blocking itself.
  static std::recursive_mutex mutex;
  return mutex;
}

// Expands to two statements that end in a return, so it has to stand last in a function body and
// cannot be the unbraced branch of an `if`. The arguments are evaluated and the result is made
// while the lock is held.
#define KYR_STANDIN_CALL(...)          \
  const std::lock_guard guard(Lock()); \
  return TheCore().__VA_ARGS__

// A null pointer means that the argument was not given, which is kept apart from an empty text. An
// explicit length decides alone how much is read: "TAB" with length 2 gives "TA", and length 0
// gives an empty text.
std::optional<std::string> Argument(const Char* text, Short length) {
  if (!text) return std::nullopt;
  if (length == standin::kNts) return std::string(reinterpret_cast<const char*>(text));
  if (length < 0) {
    standin::Broken("a text argument with length " + std::to_string(length));
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

/// A connect argument: the client takes an empty value as one zero byte.
std::string ConnectArgument(const Char* text, Short length, const char* what) {
  // A null pointer or a zero length breaks the rule above and is recorded, but the connect goes on
  // with an empty value. `what` only names the argument in the record.
  if (!text || length == 0) {
    standin::Broken(std::string("SQLConnect with an empty ") + what +
                    " not given as one zero byte");
    return {};
  }
  std::string value = Argument(text, length).value_or("");
  if (value == std::string(1, '\0')) return {};
  // Only a value with an explicit length can hold a zero byte here, since a terminated one ends at
  // the first. The value is still passed on whole.
  if (value.find('\0') != std::string::npos)
    standin::Broken(std::string("SQLConnect with a zero byte inside the ") + what);
  return value;
}

// The name tells the dialect which query to build and names the call in the broken rules. The
// arguments keep their order and their nulls on the way to `Dialect::Catalog`.
Return CatalogCall(Handle stmt, const char* function,
                   std::vector<std::optional<std::string>> arguments) {
  KYR_STANDIN_CALL(Catalog(stmt, function, arguments));
}

}  // namespace

// C linkage keeps the plain names by which a driver looks the functions up, and the visibility
// attribute keeps them exported from a library built with hidden symbols.
#define KYR_EXPORT extern "C" __attribute__((visibility("default")))

// `input` is the parent: none for an environment, an environment for a connection, a connection
// for a statement. A parent given for an environment is recorded, and the environment is allocated
// all the same.
KYR_EXPORT Return SQLAllocHandle(Short type, Handle input, Handle* output) {
  const std::lock_guard guard(Lock());
  switch (type) {
    case kEnvironment:
      if (input) standin::Broken("an environment allocated on a handle");
      return TheCore().AllocEnv(output);
    case kConnection:
      return TheCore().AllocConnect(input, output);
    case kStatement:
      return TheCore().AllocStmt(input, output);
    default:
      standin::Broken("SQLAllocHandle with an unknown handle type");
      return standin::kError;
  }
}
// Children go first: the core refuses to free an environment that has connections, or a connection
// that is still connected. A statement goes through the core's drop option, which deletes it.
KYR_EXPORT Return SQLFreeHandle(Short type, Handle handle) {
  const std::lock_guard guard(Lock());
  switch (type) {
    case kEnvironment:
      return TheCore().FreeEnv(handle);
    case kConnection:
      return TheCore().FreeConnect(handle);
    case kStatement:
      return TheCore().FreeStmt(handle, kDrop);
    default:
      standin::Broken("SQLFreeHandle with an unknown handle type");
      return standin::kError;
  }
}
KYR_EXPORT Return SQLFreeStmt(Handle stmt, UShort option) {
  // The drop is recorded as a breach but still carried out below, so the handle is gone
  // afterwards. `Broken` has its own mutex and can be called before the lock is taken.
  if (option == kDrop) standin::Broken("SQLFreeStmt(DROP), which the ODBC 3 calls do not have");
  KYR_STANDIN_CALL(FreeStmt(stmt, option));
}
// The core hands out a handle's oldest diagnostic and removes it, so record 1 asked for again
// gives the next one. A record above 1 is answered with no data.
KYR_EXPORT Return SQLGetDiagRec(Short type, Handle handle, Short record, Char* state,
                                Integer* native, Char* message, Short size, Short* length) {
  if (record < 1) {
    standin::Broken("SQLGetDiagRec with a record number below 1");
    return standin::kError;
  }
  if (record > 1) return standin::kNoData;
  const std::lock_guard guard(Lock());
  // The type puts the handle in one of the three positions and leaves the others null. An unknown
  // type leaves all three null, which the core answers as an invalid handle.
  return TheCore().Error(
      type == kEnvironment ? handle : nullptr, type == kConnection ? handle : nullptr,
      type == kStatement ? handle : nullptr, state, native, message, size, length);
}
KYR_EXPORT Return SQLGetInfo(Handle dbc, UShort id, void* value, Short size, Short* length) {
  KYR_STANDIN_CALL(GetInfo(dbc, id, value, size, length));
}
KYR_EXPORT Return SQLDisconnect(Handle dbc) { KYR_STANDIN_CALL(Disconnect(dbc)); }
KYR_EXPORT Return SQLSetConnectAttr(Handle dbc, Integer attribute, void* value, Integer) {
  KYR_STANDIN_CALL(SetConnectOption(dbc, static_cast<UShort>(attribute),
                                    reinterpret_cast<std::uintptr_t>(value)));
}
KYR_EXPORT Return SQLPrepare(Handle stmt, Char* text, Integer length) {
  KYR_STANDIN_CALL(Prepare(stmt, text, length));
}
KYR_EXPORT Return SQLNumResultCols(Handle stmt, Short* count) {
  KYR_STANDIN_CALL(NumResultCols(stmt, count));
}
KYR_EXPORT Return SQLDescribeCol(Handle stmt, UShort number, Char* name, Short size, Short* length,
                                 Short* type, ULen* columnSize, Short* digits, Short* nullable) {
  KYR_STANDIN_CALL(
      DescribeCol(stmt, number, name, size, length, type, columnSize, digits, nullable));
}
KYR_EXPORT Return SQLColAttribute(Handle stmt, UShort number, UShort field, void* text, Short size,
                                  Short* length, Len* value) {
  KYR_STANDIN_CALL(ColAttributes(stmt, number, field, text, size, length, value));
}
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
  // Tells the core to read the indicator as 64 bits. The binding keeps the caller's data and
  // indicator pointers, which are read again at execution, so both must stay valid until then.
  binding.indicatorWidth = sizeof(Len);
  KYR_STANDIN_CALL(BindParameter(stmt, number, direction, binding));
}
KYR_EXPORT Return SQLConnect(Handle dbc, Char* dsn, Short dsnLength, Char* uid, Short uidLength,
                             Char* pwd, Short pwdLength) {
  const std::string source = ConnectArgument(dsn, dsnLength, "data source");
  const std::string user = ConnectArgument(uid, uidLength, "user");
  const std::string password = ConnectArgument(pwd, pwdLength, "password");
  const std::lock_guard guard(Lock());
  // Set and used under one hold of the lock, so a connect on another thread cannot replace the
  // password before the dialect reads it.
  standin::adabas::ConnectPassword() = password;
  return TheCore().Connect(dbc, source, user);
}
KYR_EXPORT Return SQLDriverConnect(Handle dbc, Handle, Char* text, Short length, Char* out,
                                   Short outSize, Short* outLength, UShort) {
  KYR_STANDIN_CALL(DriverConnect(dbc, text, length, out, outSize, outLength));
}
KYR_EXPORT Return SQLSetStmtAttr(Handle stmt, Integer attribute, void* value, Integer) {
  const std::lock_guard guard(Lock());
  const auto wanted = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
  std::uint64_t limit = 0;
  if (attribute == kMaxLengthAttribute) limit = kServerMaxLength;
  if (attribute == kMaxRowsAttribute) limit = kServerMaxRows;
  // A limit beyond the server's (none, 0, included) is lowered to the server's.
  const bool lowered = limit != 0 && (wanted == 0 || wanted > limit);
  // With the row limit, 0 and 200000 are both stored as 100000 with a warning, while 500 is stored
  // as 500 without one. An attribute without a ceiling keeps the caller's value.
  const Return rc =
      TheCore().SetStmtOption(stmt, static_cast<UShort>(attribute), lowered ? limit : wanted);
  // The lookup finds the statement, because the call just made on it succeeded under the same
  // lock. That call also cleared the old diagnostics, so the warning is the first one read.
  if (rc != standin::kSuccess || !lowered) return rc;
  return TheCore().Find<standin::StatementHandle>(stmt)->Warn("01S02", "option value changed");
}
KYR_EXPORT Return SQLGetStmtAttr(Handle stmt, Integer attribute, void* value, Integer, Integer*) {
  KYR_STANDIN_CALL(GetStmtOption(stmt, static_cast<UShort>(attribute), value));
}
KYR_EXPORT Return SQLExecute(Handle stmt) { KYR_STANDIN_CALL(Execute(stmt)); }
KYR_EXPORT Return SQLExecDirect(Handle stmt, Char* text, Integer length) {
  KYR_STANDIN_CALL(ExecDirect(stmt, text, length));
}
KYR_EXPORT Return SQLCancel(Handle stmt) { KYR_STANDIN_CALL(Cancel(stmt)); }
KYR_EXPORT Return SQLEndTran(Short type, Handle handle, Short completion) {
  const std::lock_guard guard(Lock());
  // Transactions are ended per connection here. An environment handle is refused, although the
  // core would accept one and do nothing.
  if (type != kConnection) {
    standin::Broken("SQLEndTran on a handle that is no connection");
    return standin::kError;
  }
  return TheCore().Transact(nullptr, handle, static_cast<UShort>(completion));
}
KYR_EXPORT Return SQLParamData(Handle stmt, void** token) {
  KYR_STANDIN_CALL(ParamData(stmt, token));
}
KYR_EXPORT Return SQLRowCount(Handle stmt, Len* rows) { KYR_STANDIN_CALL(RowCount(stmt, rows)); }
KYR_EXPORT Return SQLGetData(Handle stmt, UShort number, Short cType, void* buffer, Len size,
                             Len* indicator) {
  KYR_STANDIN_CALL(GetData(stmt, number, cType, buffer, size, indicator));
}
KYR_EXPORT Return SQLPutData(Handle stmt, void* data, Len length) {
  KYR_STANDIN_CALL(PutData(stmt, data, length));
}
KYR_EXPORT Return SQLFetch(Handle stmt) { KYR_STANDIN_CALL(Fetch(stmt)); }
KYR_EXPORT Return SQLDescribeParam(Handle stmt, UShort number, Short* type, ULen* size,
                                   Short* digits, Short* nullable) {
  KYR_STANDIN_CALL(DescribeParam(stmt, number, type, size, digits, nullable));
}
KYR_EXPORT Return SQLNumParams(Handle stmt, Short* count) {
  KYR_STANDIN_CALL(NumParams(stmt, count));
}

// Catalog functions.

#define KYR_ARG(name) Argument(name, name##Length)
// `KYR_ARG(a)` joins `a` with `aLength` by name, so each text parameter and its length must keep
// that naming.
KYR_EXPORT Return SQLTablePrivileges(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                     Char* c, Short cLength) {
  return CatalogCall(stmt, "SQLTablePrivileges", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c)});
}
KYR_EXPORT Return SQLTables(Handle stmt, Char* a, Short aLength, Char* b, Short bLength, Char* c,
                            Short cLength, Char* d, Short dLength) {
  return CatalogCall(stmt, "SQLTables", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d)});
}
KYR_EXPORT Return SQLColumns(Handle stmt, Char* a, Short aLength, Char* b, Short bLength, Char* c,
                             Short cLength, Char* d, Short dLength) {
  return CatalogCall(stmt, "SQLColumns", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d)});
}
KYR_EXPORT Return SQLGetTypeInfo(Handle stmt, Short type) {
  return CatalogCall(stmt, "SQLGetTypeInfo", {std::to_string(type)});
}
KYR_EXPORT Return SQLSpecialColumns(Handle stmt, UShort, Char* a, Short aLength, Char* b,
                                    Short bLength, Char* c, Short cLength, UShort, UShort) {
  return CatalogCall(stmt, "SQLSpecialColumns", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c)});
}
KYR_EXPORT Return SQLStatistics(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                Char* c, Short cLength, UShort unique, UShort) {
  return CatalogCall(stmt, "SQLStatistics",
                     {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), std::to_string(unique)});
}
KYR_EXPORT Return SQLColumnPrivileges(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                      Char* c, Short cLength, Char* d, Short dLength) {
  return CatalogCall(stmt, "SQLColumnPrivileges", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d)});
}
KYR_EXPORT Return SQLForeignKeys(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                 Char* c, Short cLength, Char* d, Short dLength, Char* e,
                                 Short eLength, Char* f, Short fLength) {
  return CatalogCall(stmt, "SQLForeignKeys",
                     {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d), KYR_ARG(e), KYR_ARG(f)});
}
KYR_EXPORT Return SQLPrimaryKeys(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                 Char* c, Short cLength) {
  return CatalogCall(stmt, "SQLPrimaryKeys", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c)});
}
KYR_EXPORT Return SQLProcedureColumns(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                      Char* c, Short cLength, Char* d, Short dLength) {
  return CatalogCall(stmt, "SQLProcedureColumns", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c), KYR_ARG(d)});
}
KYR_EXPORT Return SQLProcedures(Handle stmt, Char* a, Short aLength, Char* b, Short bLength,
                                Char* c, Short cLength) {
  return CatalogCall(stmt, "SQLProcedures", {KYR_ARG(a), KYR_ARG(b), KYR_ARG(c)});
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
  // These kinds count from 0, unlike the handle types of SQLAllocHandle, which count from 1: a
  // statement is 2 here and 3 there.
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
  // With 2, the next read that gets as far as the data passes and the one after it fails; the
  // count then rests at 0 and reads work again. The count is shared by all connections.
  TheCore().failRead = n;
}
KYR_EXPORT void StandinFailSend(int n) {
  const std::lock_guard guard(Lock());
  TheCore().failSend = n;
}
KYR_EXPORT void StandinFailDescribe(int n) {
  const std::lock_guard guard(Lock());
  // Counts SQLDescribeCol calls in the same way; the failing call writes none of its outputs.
  TheCore().failDescribe = n;
}
