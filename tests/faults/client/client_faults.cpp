/*
 * Puts hooks in front of the database client functions, which the drivers call through pointer
 * variables, and makes a chosen call fail. WrapClientCalls replaces each loaded pointer with a
 * hook that keeps the original; InjectClientFaults then sets the plan, and StopClientFaults ends
 * it. Each counted hook asks Enter whether to fail, passing the call on if not. Call-level
 * failures leave a record per handle for the diagnostic hooks to answer, whereas Oracle 7 failures
 * put a code in the data area, whose text MessageHook supplies. One Injector behind a mutex holds
 * this state.
 */
#include "faults/client/client_faults.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>

#include "kyr/drivers/adabas/entry_points.h"
#include "kyr/drivers/cli/entry_points.h"
#include "kyr/drivers/db2/entry_points.h"
#include "kyr/drivers/oracle7/entry_points.h"

namespace kyr::test {
namespace {

constexpr SQLRETURN kCliError = -1;
constexpr SQLRETURN kCliNoData = 100;
constexpr SQLRETURN kCliSuccess = 0;
constexpr SQLRETURN kCliSuccessWithInfo = 1;

/// The failure that a struck call answers.
struct Failure {
  // Five characters and a terminator, since Fill copies six bytes.
  const char* state;
  const char* text;
  // Used by the Oracle hooks, which store it in 16 bits, so it has to fit there.
  int code;
};

struct Injector {
  std::mutex mutex;
  // While this is false, calls are neither counted, traced nor failed, but passing calls still
  // clear their handles' diagnostics.
  bool active = false;
  ClientFaultPlan plan;
  // Keyed by the bare name, so functions of different sets that are wrapped under the same name
  // share one count.
  std::map<std::string, std::uint64_t> counts;
  std::vector<std::string> trace;
  // Set when the planned call is hit, which limits a plan to one strike.
  bool struck = false;
  // Once set, later calls fail too, except releases.
  bool lost = false;
  /// The record that a diagnostic call answers for a handle, until a call on it passes.
  std::map<const void*, Failure> diagnostics;
};

Injector& State() {
  static Injector injector;
  return injector;
}

/// Counts the call and says whether it fails, and how; forgets the diagnostics of the handles
/// that a call passes on, as the client does, and keeps those of a failing one.
std::optional<Failure> Enter(const char* name, bool release, std::initializer_list<void*> handles) {
  Injector& s = State();
  const std::lock_guard guard(s.mutex);
  std::optional<Failure> failure;
  if (s.active) {
    s.trace.emplace_back(name);
    // Counting starts at 1, so nth = 3 lets two calls of that name pass and strikes the third; nth
    // = 0 strikes none.
    const std::uint64_t n = ++s.counts[name];
    if (s.lost && !release) failure = Failure{kLostState, kLostText, kLostCode};
    if (!s.struck && s.plan.nth != 0 && n == s.plan.nth && s.plan.call == name) {
      s.struck = true;
      s.lost = s.plan.lost;
      failure = s.plan.lost ? Failure{kLostState, kLostText, kLostCode}
                            : Failure{kFailedState, kFailedText, kFailedCode};
    }
  }
  for (void* handle : handles) {
    // Arguments that are not handles arrive as null from HandleOf and are skipped.
    if (!handle) continue;
    if (failure)
      s.diagnostics[handle] = *failure;
    else
      s.diagnostics.erase(handle);
  }
  return failure;
}

// Drops injected records so that a later diagnostic call reaches the client's own.
void ForgetDiagnostics(std::initializer_list<void*> handles) {
  Injector& s = State();
  const std::lock_guard guard(s.mutex);
  for (void* handle : handles) s.diagnostics.erase(handle);
}

std::optional<Failure> DiagnosticOf(const void* handle, bool consume) {
  Injector& s = State();
  const std::lock_guard guard(s.mutex);
  const auto found = s.diagnostics.find(handle);
  if (found == s.diagnostics.end()) return std::nullopt;
  // Copied out first, because the erase below ends the entry.
  const Failure failure = found->second;
  if (consume) s.diagnostics.erase(found);
  return failure;
}

void Fill(const Failure& failure, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text,
          SQLSMALLINT size, SQLSMALLINT* length) {
  // Copies the five characters of the state with their terminator.
  if (state) std::memcpy(state, failure.state, 6);
  if (native) *native = 0;
  const std::size_t full = std::strlen(failure.text);
  if (text && size > 0) {
    // One byte is kept for the terminator: a size of 10 takes at most 9 characters. The length
    // reported below is still that of the full text, so the caller can notice the cut.
    const std::size_t copied = std::min(full, static_cast<std::size_t>(size - 1));
    std::memcpy(text, failure.text, copied);
    text[copied] = 0;
  }
  if (length) *length = static_cast<SQLSMALLINT>(full);
}

// Recognizes handles by type alone: an argument of exactly void* is passed on, even if it is a
// data buffer, and other types become null.
template <class T>
void* HandleOf(T argument) {
  if constexpr (std::is_same_v<T, void*>)
    return argument;
  else
    return nullptr;
}

// Strips the reference that decltype(*Variable) adds and then the pointer, leaving the plain
// function type that the hooks are specialized on.
template <class Variable>
using FunctionOf = std::remove_pointer_t<std::remove_reference_t<Variable>>;

using GetDiagRecFunction = SQLRETURN(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*,
                                     SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);
using ErrorFunction = SQLRETURN(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,
                                SQLSMALLINT, SQLSMALLINT*);
using MessageFunction = int(oci::Area, std::int16_t, unsigned char*, int);

/// A call of a call-level set: fails with a record on every handle it was given.
template <auto* Variable, class Function = FunctionOf<decltype(*Variable)>>
struct CliHook;
// Takes the argument types from the variable's function type, so Call matches its signature.
// Because the variable is a template argument, each one has its own original and name.
template <auto* Variable, class... Args>
struct CliHook<Variable, SQLRETURN(Args...)> {
  static inline SQLRETURN (*original)(Args...) = nullptr;
  static inline const char* name = "";
  static SQLRETURN Call(Args... args) {
    const bool release = IsReleaseCall(name);
    const std::optional<Failure> failure = Enter(name, release, {HandleOf(args)...});
    if (!failure) return original(args...);
    // A release is carried out even when it is to fail; otherwise the client would keep the handle
    // and the test would see a leak. If the client succeeds, the injected error is still returned.
    if (release) {
      // A release that the client refuses answers with the client's own diagnostic.
      const SQLRETURN rc = original(args...);
      if (rc != kCliSuccess && rc != kCliSuccessWithInfo) {
        ForgetDiagnostics({HandleOf(args)...});
        return rc;
      }
    }
    return kCliError;
  }
};

/// SQLGetDiagRec: the record of a struck call first, and nothing after it.
template <auto* Variable>
struct DiagRecHook {
  static inline GetDiagRecFunction* original = nullptr;
  static SQLRETURN Call(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                        SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT size, SQLSMALLINT* length) {
    // The record is read without being removed, so it can be asked for repeatedly until a call on
    // the handle passes. The diagnostic hooks bypass Enter and so appear in neither counts nor
    // trace.
    const std::optional<Failure> failure = DiagnosticOf(handle, false);
    if (!failure) return original(type, handle, record, state, native, text, size, length);
    // Only one record exists, so a caller that loops over record numbers ends at 2.
    if (record != 1) return kCliNoData;
    Fill(*failure, state, native, text, size, length);
    return kCliSuccess;
  }
};

/// SQLError: the record of a struck call, once, on the handle that the call names first.
template <auto* Variable>
struct ErrorHook {
  static inline ErrorFunction* original = nullptr;
  static SQLRETURN Call(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* state,
                        SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT size, SQLSMALLINT* length) {
    // Picks the most specific handle given: the statement before the connection, and that before
    // the environment.
    const void* handle = statement ? statement : connection ? connection : environment;
    // Reading consumes the record; a second call goes to the client, which ends a caller's loop in
    // its own way.
    const std::optional<Failure> failure = DiagnosticOf(handle, true);
    if (!failure)
      return original(environment, connection, statement, state, native, text, size, length);
    Fill(*failure, state, native, text, size, length);
    return kCliSuccess;
  }
};

// Chooses the hook by function type at compile time, so the diagnostic functions get their own
// hooks whatever their names. A null pointer is left null, which keeps the function absent for the
// driver.
template <auto* Variable>
void WrapCli(const char* name) {
  if (!*Variable) return;
  using Function = FunctionOf<decltype(*Variable)>;
  if constexpr (std::is_same_v<Function, GetDiagRecFunction>) {
    if (*Variable == &DiagRecHook<Variable>::Call) return;
    DiagRecHook<Variable>::original = *Variable;
    *Variable = &DiagRecHook<Variable>::Call;
  } else if constexpr (std::is_same_v<Function, ErrorFunction>) {
    if (*Variable == &ErrorHook<Variable>::Call) return;
    ErrorHook<Variable>::original = *Variable;
    *Variable = &ErrorHook<Variable>::Call;
  } else {
    // Wrapping twice would store the hook as its own original and make it call itself without end.
    if (*Variable == &CliHook<Variable>::Call) return;
    CliHook<Variable>::original = *Variable;
    CliHook<Variable>::name = name;
    *Variable = &CliHook<Variable>::Call;
  }
}

/// A call of the Oracle 7 call layer: fails with its code in the data area it was given first.
template <auto* Variable, class Function = FunctionOf<decltype(*Variable)>>
struct OracleHook;
// Matches only functions that return int and take a data area first, as the failure code is
// written there.
template <auto* Variable, class... Args>
struct OracleHook<Variable, int(oci::Area, Args...)> {
  static inline int (*original)(oci::Area, Args...) = nullptr;
  static inline const char* name = "";
  static int Call(oci::Area area, Args... args) {
    const bool release = IsReleaseCall(name);
    // No handles are passed, because the code travels in the area instead of the diagnostics map.
    const std::optional<Failure> failure = Enter(name, release, {});
    if (!failure) return original(area, args...);
    if (release) {
      // The release really happens; the client's own error wins, and only a success is turned into
      // the injected code.
      const int code = original(area, args...);
      if (code != 0) return code;
    }
    const auto code = static_cast<std::uint16_t>(failure->code);
    // Written after any original call, so the client cannot overwrite it; memcpy avoids assuming
    // alignment at that offset.
    std::memcpy(area + oci::DataArea::kReturnCodeOffset, &code, sizeof code);
    return failure->code;
  }
};

/// oerhms: the texts of the injected codes.
struct MessageHook {
  static inline MessageFunction* original = nullptr;
  static int Call(oci::Area lda, std::int16_t code, unsigned char* buffer, int size) {
    const char* text = code == kFailedCode ? "ORA-00604: the call failed (injected)"
                       : code == kLostCode ? "ORA-03113: end-of-file on communication channel "
                                             "(injected)"
                                           : nullptr;
    // Codes other than the two injected ones, and buffers without room, go to the original.
    if (!text || size <= 0) return original(lda, code, buffer, size);
    const std::size_t copied = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text, copied);
    buffer[copied] = 0;
    return 0;
  }
};

template <auto* Variable>
void WrapOracle(const char* name) {
  // Skips a function that is not loaded or already has its hook, so repeated wrapping keeps the
  // true original.
  if (!*Variable || *Variable == &OracleHook<Variable>::Call) return;
  OracleHook<Variable>::original = *Variable;
  OracleHook<Variable>::name = name;
  *Variable = &OracleHook<Variable>::Call;
}

}  // namespace

// The pointer variables must be filled before this runs, since null ones are skipped. Calling it
// again is allowed and wraps only pointers that do not hold their hook.
void WrapClientCalls() {
// The call lists expand through these macros, which paste the name onto the set's prefix and also
// pass it as a string. In the DB2 list an entry Fetch would become
// WrapCli<&db2::pDB2Fetch>("Fetch"), the bare form that IsFetchCall and IsReleaseCall compare
// with.
#define KYR_WRAP_ODBC2(name, parameters) WrapCli<&p##name>(#name);
#define KYR_WRAP_ODBC3(name, parameters) WrapCli<&pODBC3##name>(#name);
#define KYR_WRAP_DB2(name, parameters) WrapCli<&db2::pDB2##name>(#name);
#define KYR_WRAP_ADA(name, parameters) WrapCli<&ada::pADA##name>(#name);
  KYR_ODBC2_CALLS(KYR_WRAP_ODBC2)
  KYR_ODBC3_CALLS(KYR_WRAP_ODBC3)
  KYR_DB2_CALLS(KYR_WRAP_DB2)
  KYR_ADA_CALLS(KYR_WRAP_ADA)
  WrapCli<&ada::pADABindCol>("BindCol");
#undef KYR_WRAP_ODBC2
#undef KYR_WRAP_ODBC3
#undef KYR_WRAP_DB2
#undef KYR_WRAP_ADA
  WrapOracle<&oci::pOlog>("olog");
  WrapOracle<&oci::pOlogof>("ologof");
  WrapOracle<&oci::pOopen>("oopen");
  WrapOracle<&oci::pOparse>("oparse");
  WrapOracle<&oci::pOexec>("oexec");
  WrapOracle<&oci::pOdescr>("odescr");
  WrapOracle<&oci::pOdefin>("odefin");
  WrapOracle<&oci::pOfetch>("ofetch");
  WrapOracle<&oci::pOclose>("oclose");
  WrapOracle<&oci::pOcom>("ocom");
  WrapOracle<&oci::pOrol>("orol");
  WrapOracle<&oci::pObndrv>("obndrv");
  WrapOracle<&oci::pOcan>("ocan");
  WrapOracle<&oci::pObreak>("obreak");
  // Handled apart from the others because message lookups are not counted and need no name.
  if (oci::pOerhms && oci::pOerhms != &MessageHook::Call) {
    MessageHook::original = oci::pOerhms;
    oci::pOerhms = &MessageHook::Call;
  }
}

// Starts a new plan with fresh counts and trace, so nth counts from this call on. Diagnostics of
// earlier failures stay until their handles are used again.
void InjectClientFaults(const ClientFaultPlan& plan) {
  Injector& s = State();
  const std::lock_guard guard(s.mutex);
  s.plan = plan;
  s.counts.clear();
  s.trace.clear();
  s.struck = false;
  s.lost = false;
  s.active = true;
}

// The trace and the struck flag are kept, so a test can read them after stopping.
void StopClientFaults() {
  Injector& s = State();
  const std::lock_guard guard(s.mutex);
  s.active = false;
  s.lost = false;
}

// Refers to the live vector, which later calls extend and the next plan clears; copy it to keep
// it.
const std::vector<std::string>& ClientCallTrace() { return State().trace; }

bool ClientFaultStruck() { return State().struck; }

bool IsFetchCall(const std::string& name) {
  for (const char* fetch : {"SQLFetch", "SQLFetchScroll", "SQLExtendedFetch", "SQLGetData", "Fetch",
                            "ExtendedFetch", "GetData", "ofetch"})
    if (name == fetch) return true;
  return false;
}

// Matches whole names, with the prefix for ODBC and without it for the other sets. A name in this
// list still reaches the client when it is struck and is spared after a lost connection, so a
// release function missing here would leave its resource held.
bool IsReleaseCall(const std::string& name) {
  for (const char* release : {"SQLFreeHandle", "SQLFreeStmt", "SQLFreeConnect", "SQLFreeEnv",
                              "SQLDisconnect", "SQLCloseCursor", "FreeHandle", "FreeStmt",
                              "FreeConnect", "FreeEnv", "Disconnect", "oclose", "ologof"})
    if (name == release) return true;
  return false;
}

}  // namespace kyr::test
