#pragma once

// Failures of the client libraries, injected by wrapping the entry-point variables of every call
// set (ODBC 2 and 3, DB2, Adabas D) and of the Oracle 7 call layer. A struck call answers an
// error the way the real client does: SQL_ERROR with a record that SQLGetDiagRec or SQLError
// then returns, or the call layer's error return with its code in the data area and a text that
// oerhms gives. A lost connection answers every later call so, too, until the plan ends.
#include <cstdint>
#include <string>
#include <vector>

namespace kyr::test {

/// The SQLSTATE, text and Oracle 7 code of an injected failure and of a lost connection.
inline constexpr const char* kFailedState = "HY000";
inline constexpr const char* kFailedText = "General error: the call failed (injected)";
inline constexpr int kFailedCode = 604;
inline constexpr const char* kLostState = "08S01";
inline constexpr const char* kLostText = "Communication link failure (injected)";
inline constexpr int kLostCode = 3113;

/// What the wrappers do until the next plan.
struct ClientFaultPlan {
  /// The entry point struck, by its name in the call set ("SQLFetch", "Fetch", "ofetch");
  /// empty to strike nothing and only count.
  std::string call;
  /// Which call of it is struck, from 1; 0 strikes none.
  std::uint64_t nth = 0;
  /// The connection is lost at the struck call, rather than that call failing alone.
  bool lost = false;
};

/// Wraps every entry point that a loaded call set holds, once; a call set loaded later is
/// wrapped by the next call. The wrappers pass every call through until a plan is given.
void WrapClientCalls();

/// Starts counting the calls, and strikes as the plan says.
void InjectClientFaults(const ClientFaultPlan& plan);
/// Stops counting and striking; diagnostics of struck calls stay until their handle is used.
void StopClientFaults();

/// The names of the calls made since the plan was given, in their order, diagnostics left out.
const std::vector<std::string>& ClientCallTrace();
/// Whether the plan's call was reached and struck.
bool ClientFaultStruck();

/// Whether a call reads rows, and so may meet a lost connection.
bool IsFetchCall(const std::string& name);
/// Whether a call gives back a handle or resource: struck, it still does that, then fails.
bool IsReleaseCall(const std::string& name);

}  // namespace kyr::test
