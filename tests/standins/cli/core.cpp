/*
 * Plays a call-level database client on top of a PostgreSQL session: it keeps the handles, checks
 * the order and arguments of calls, and moves values between the caller's buffers and the server's
 * texts. A statement's text is translated by the dialect, described or run by the connection's
 * session, and its rows stay in the statement, a block at a time, until they are fetched and read
 * column by column. A statement moves from allocated to prepared, to waiting for data where
 * parameters need it, and to executed. Breaches of the calling rules are also noted in a
 * process-wide list that tests can read.
 */
#include "core.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

#include "sql_text.h"

namespace standin {
namespace {

// Separate from any lock around the core, so a broken rule can be recorded whether or not the
// caller holds that one. As a local static it exists from its first use on.
std::mutex& BrokenMutex() {
  static std::mutex mutex;
  return mutex;
}

// To be touched only with `BrokenMutex` held; the three functions that use it take the mutex
// first.
std::vector<std::string>& BrokenList() {
  static std::vector<std::string> list;
  return list;
}

/// The C types of values.
enum CType : std::int16_t {
  kChar = 1,
  kLong = 4,
  kShort = 5,
  kFloat = 7,
  kDouble = 8,
  kDate = 9,
  kTime = 10,
  kTimestamp = 11,
  // A second set of numbers for date, time and stamp. Both sets are accepted for parameters and
  // for reads, and share the same structs below.
  kTypeDate = 91,
  kTypeTime = 92,
  kTypeTimestamp = 93,
  // Accepted by `GetData` only, where it reads as terminated text; `BindParameter` refuses it,
  // since a parameter needs a definite type.
  kDefault = 99,
  kBinary = -2,
  kBit = -7,
  kTinyInt = -6,
  kSBigInt = -25,
  kUBigInt = -27,
  kSLong = -16,
  kSShort = -15,
  kSTinyInt = -26,
};

// This struct and the two after it are copied byte for byte from and to the caller's buffers, so
// the order and width of their fields must stay those of the ODBC date, time and timestamp
// structs.
struct DateS {
  std::int16_t year;
  std::uint16_t month, day;
};
struct TimeS {
  std::uint16_t hour, minute, second;
};
struct StampS {
  std::int16_t year;
  std::uint16_t month, day, hour, minute, second;
  // Nanoseconds, from 0 to 999999999. The server keeps microseconds, so the last three digits are
  // lost on the way there and come back as zeros.
  std::uint32_t fraction;
};

/// Statement options that are kept.
enum StatementOption : std::uint16_t { kMaxRows = 1, kMaxLength = 3 };
/// Connection options.
enum ConnectOption : std::uint16_t {
  kAutoCommit = 102,
  kLoginTimeout = 103,
  kTrace = 104,
  kIsolation = 108,
};
/// SQLFreeStmt options.
enum FreeOption : std::uint16_t { kClose = 0, kDrop = 1, kUnbind = 2, kResetParams = 3 };

// A null pointer and an invalid negative length both give an empty text here, so a caller that has
// to tell them apart must check before it calls.
std::string Text(const unsigned char* text, std::int64_t length) {
  if (!text) return {};
  if (length == kNts) return reinterpret_cast<const char*>(text);
  if (length < 0) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// Writes a number without regard to the locale. For float and double it gives the shortest text
// that reads back as the same value, so the float 0.1 is sent as "0.1". The text is not
// terminated; the returned pointer marks its end.
template <class T>
std::string Decimal(T value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

/// A year of four digits at least: the server reads a shorter one as a year of this century.
std::string Year(int value) {
  // The sign is set aside while the zeros are added: 33 becomes "0033" and -44 becomes "-0044".
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return value < 0 ? '-' + digits : digits;
}

std::string Two(unsigned value) {
  char text[8];
  // The remainder keeps the result at two digits whatever the caller's struct holds: 7 gives "07".
  std::snprintf(text, sizeof text, "%02u", value % 100);
  return text;
}

// Reads the server's text of a date, a time or both into one struct, from which `GetData` takes
// the part asked for. Returns false when the text has neither form.
bool ParseStamp(const std::string& text, StampS& stamp) {
  stamp = StampS{};
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  const char* p = text.c_str();
  // Three fields make a date, and a missing time stays zero. A time such as "12:30:05" stops this
  // pattern after its first number, so it falls through to the second one, which sets the hour
  // anew.
  if (std::sscanf(p, "%u-%u-%u %u:%u:%lf", &year, &month, &day, &hour, &minute, &second) >= 3) {
    // A date, or a date and time.
  } else if (std::sscanf(p, "%u:%u:%lf", &hour, &minute, &second) == 3) {
    // A time alone gets the day 1900-01-01, so that reading it as a stamp or a date still gives a
    // valid day.
    year = 1900;
    month = day = 1;
  } else {
    return false;
  }
  stamp.year = static_cast<std::int16_t>(year);
  stamp.month = static_cast<std::uint16_t>(month);
  stamp.day = static_cast<std::uint16_t>(day);
  stamp.hour = static_cast<std::uint16_t>(hour);
  stamp.minute = static_cast<std::uint16_t>(minute);
  stamp.second = static_cast<std::uint16_t>(second);
  // Microseconds as the server writes them, in nanoseconds.
  const std::size_t dot = text.find('.');
  // The fraction is taken from the text and not from the double, which could be off by a rounding.
  // For "12:30:05.25" the digits "25" are filled up to "250000000", which is 250000000
  // nanoseconds.
  if (dot != std::string::npos) {
    std::string digits = text.substr(dot + 1, 9);
    digits.resize(9, '0');
    std::from_chars(digits.data(), digits.data() + 9, stamp.fraction);
  }
  return true;
}

}  // namespace

// Only records the rule. Whether the call then fails, and with which diagnostic, is left to the
// caller.
void Broken(const std::string& rule) {
  const std::lock_guard lock(BrokenMutex());
  BrokenList().push_back(rule);
}

std::string BrokenRules() {
  const std::lock_guard lock(BrokenMutex());
  std::string text;
  for (const std::string& rule : BrokenList()) text += rule + '\n';
  return text;
}

void ForgetBrokenRules() {
  const std::lock_guard lock(BrokenMutex());
  BrokenList().clear();
}

// Adds to the handle's diagnostics without clearing older ones, so a call has to clear them at its
// start. Returning the error code lets a caller record and return in one statement.
Return Handle::Fail(const char* state, const std::string& message, std::int32_t native) {
  diagnostics.push_back({state, message, native});
  return kError;
}

// For a call that has done its work but has something to tell; the outputs are valid with this
// return code.
Return Handle::Warn(const char* state, const std::string& message) {
  diagnostics.push_back({state, message, 0});
  return kSuccessWithInfo;
}

// Reads the caller's memory anew at each call, so the value at execution counts and not only the
// one at binding. Without an indicator the buffer length stands for the value's length. The width
// tells whether the caller's variable has 32 or 64 bits.
std::int64_t Binding::Indicator() const {
  if (!indicator) return bufferLength;
  if (indicatorWidth == 4) return *static_cast<const std::int32_t*>(indicator);
  return *static_cast<const std::int64_t*>(indicator);
}

// Copies as much as fits, ends it with a zero byte and tells whether all of it fitted. "ABCDE"
// into 4 bytes leaves "ABC" and returns false, while `length` still gets 5, so the caller can ask
// again with enough room. The reported length stops at 32767, the most its type can hold.
bool PutText(const std::string& text, unsigned char* buffer, std::int64_t size,
             std::int16_t* length) {
  if (length) *length = static_cast<std::int16_t>(std::min<std::size_t>(text.size(), 0x7FFF));
  // With no room for even the zero byte nothing is written, and only an empty text counts as
  // complete.
  if (!buffer || size <= 0) return text.empty();
  const std::size_t room = static_cast<std::size_t>(size) - 1;
  const std::size_t copied = std::min(room, text.size());
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = 0;
  return copied == text.size();
}

Core::~Core() {
  // Handles that outlive the library were leaked by the caller: the process fails.
  if (live_.empty()) return;
  std::fprintf(stderr, "call-level stand-in: %zu handles were never freed\n", live_.size());
  std::abort();
}

// From here on the set of live handles owns the object. The pointer handed to the caller is that
// of the `Handle` base, which `Run` relies on when it enters a statement as running.
void* Core::Register(Handle* handle) {
  live_.insert(handle);
  return handle;
}

// Deletes the object, so a caller must first take it out of its parent's set and must not use the
// pointer afterwards.
void Core::Unregister(Handle* handle) {
  live_.erase(handle);
  delete handle;
}

// Handles.

Return Core::AllocEnv(void** out) {
  // There is no handle yet that could carry a diagnostic, so the error code is the only answer.
  if (!out) {
    Broken("SQLAllocEnv without an output");
    return kError;
  }
  *out = Register(new EnvironmentHandle);
  return kSuccess;
}

Return Core::AllocConnect(void* env, void** out) {
  auto* e = Find<EnvironmentHandle>(env);
  if (!e) return kInvalidHandle;
  if (!out) {
    Broken("SQLAllocConnect without an output");
    return e->Fail("S1009", "no output for the handle");
  }
  auto* c = new ConnectionHandle(e);
  // The environment's own set is what later stops `FreeEnv` from deleting it under a live
  // connection.
  e->connections.insert(c);
  *out = Register(c);
  return kSuccess;
}

Return Core::AllocStmt(void* dbc, void** out) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  if (!c->connected) {
    Broken("SQLAllocStmt on a connection that is not connected");
    return c->Fail("08003", "connection not open");
  }
  auto* s = new StatementHandle(c);
  c->statements.insert(s);
  *out = Register(s);
  return kSuccess;
}

Return Core::FreeEnv(void* env) {
  auto* e = Find<EnvironmentHandle>(env);
  if (!e) return kInvalidHandle;
  // Each connection points back to its environment, so the environment has to outlive them.
  if (!e->connections.empty()) {
    Broken("SQLFreeEnv with connections still allocated");
    return e->Fail("S1010", "function sequence error");
  }
  Unregister(e);
  return kSuccess;
}

Return Core::FreeConnect(void* dbc) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  if (c->connected) {
    Broken("SQLFreeConnect on a connected connection");
    return c->Fail("S1010", "function sequence error");
  }
  // The way to the parent leads through `c`, so this has to come before `Unregister` deletes it.
  c->environment->connections.erase(c);
  Unregister(c);
  return kSuccess;
}

// Closing drops the result but keeps the prepared text and the bindings, dropping deletes the
// handle, and resetting forgets the bindings only.
Return Core::FreeStmt(void* stmt, std::uint16_t option) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  s->diagnostics.clear();
  switch (option) {
    case kClose:
      CloseResult(*s);
      return kSuccess;
    case kDrop:
      s->connection->statements.erase(s);
      Unregister(s);
      return kSuccess;
    case kUnbind:
      // Nothing to undo: result columns are read through `GetData` and no call binds them to
      // buffers.
      return kSuccess;
    case kResetParams:
      // The parameters still awaited are looked up in the bindings, which therefore must not
      // vanish during the exchange.
      if (s->state == StatementHandle::NeedData) {
        Broken("SQLFreeStmt(RESET_PARAMS) while data at execution is awaited");
        return s->Fail("S1010", "function sequence error");
      }
      s->bindings.clear();
      return kSuccess;
    default:
      Broken("SQLFreeStmt with an unknown option");
      return s->Fail("S1092", "option type out of range");
  }
}

Return Core::Error(void* env, void* dbc, void* stmt, unsigned char* state, std::int32_t* native,
                   unsigned char* message, std::int16_t size, std::int16_t* length) {
  Handle* handle = nullptr;
  // The most specific handle given wins: a statement before a connection, a connection before an
  // environment.
  if (stmt) {
    handle = Find<StatementHandle>(stmt);
  } else if (dbc) {
    handle = Find<ConnectionHandle>(dbc);
  } else if (env) {
    handle = Find<EnvironmentHandle>(env);
  }
  if (!handle) return kInvalidHandle;
  if (handle->diagnostics.empty()) return kNoData;
  // Each record is given out once, oldest first. It is copied before it is removed, as the outputs
  // are filled from it afterwards.
  const Diagnostic record = handle->diagnostics.front();
  handle->diagnostics.erase(handle->diagnostics.begin());
  // Six bytes hold a state of five characters and its zero byte, which is the buffer a caller has
  // to provide.
  if (state) PutText(record.state.substr(0, 5), state, 6, nullptr);
  if (native) *native = record.native;
  if (size < 0) Broken("SQLError with a negative buffer size");
  return PutText(record.message, message, size, length) ? kSuccess : kSuccessWithInfo;
}

namespace {

/// The rows of a query that the stand-in fetches from the server at a time.
constexpr std::size_t kBlockRows = 64;

/// Whether a statement of the server is a query, whose rows a server cursor can hold.
bool IsQuery(const std::string& sql) {
  // Opening parentheses are skipped along with blanks, so "(SELECT 1) UNION (SELECT 2)" counts as
  // a query. A text without a leading word gives an empty word and counts as none.
  std::size_t start = sql.find_first_not_of(" \t\r\n(");
  if (start == std::string::npos) return false;
  std::string word;
  while (start < sql.size() && std::isalpha(static_cast<unsigned char>(sql[start])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[start++])));
  return word == "SELECT" || word == "VALUES" || word == "WITH";
}

}  // namespace

// Connections.

Return Core::DataSources(void* env, std::uint16_t direction, unsigned char* name,
                         std::int16_t nameSize, std::int16_t* nameLength,
                         unsigned char* description, std::int16_t descriptionSize,
                         std::int16_t* descriptionLength) {
  auto* e = Find<EnvironmentHandle>(env);
  if (!e) return kInvalidHandle;
  constexpr std::uint16_t kNext = 1, kFirst = 2;
  if (direction == kFirst) {
    // The position belongs to the core and not to the environment, so it is shared by all
    // environments. Asking for the next entry goes on from wherever the last call stopped.
    dataSourceCursor = 0;
  } else if (direction != kNext) {
    Broken("SQLDataSources with an unknown direction");
    return e->Fail("S1103", "direction option out of range");
  }
  const auto sources = dialect_.DataSources();
  if (dataSourceCursor >= sources.size()) return kNoData;
  const auto& [source, text] = sources[dataSourceCursor++];
  // A single `&` evaluates both sides, so the description is written even when the name did not
  // fit.
  const bool fit = PutText(source, name, nameSize, nameLength) &
                   PutText(text, description, descriptionSize, descriptionLength);
  return fit ? kSuccess : e->Warn("01004", "data truncated");
}

Return Core::DriverConnect(void* dbc, const unsigned char* text, std::int16_t length,
                           unsigned char* out, std::int16_t outSize, std::int16_t* outLength) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  c->diagnostics.clear();
  if (length < 0 && length != kNts) {
    Broken("SQLDriverConnect with an invalid length");
    return c->Fail("S1090", "invalid string or buffer length");
  }
  const std::string connect = Text(text, length);
  // Options as the client reads them: a value in braces runs to the brace that closes it, each
  // doubled '}' inside standing for one, and may hold ';' and '='.
  std::map<std::string, std::string> options;
  std::size_t start = 0;
  while (start < connect.size()) {
    const std::size_t equals = connect.find('=', start);
    const std::size_t semicolon = connect.find(';', start);
    // A piece without an equals sign before its semicolon is skipped: in "DSN=x;junk;UID=y" the
    // word in the middle has no effect.
    if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
      start = semicolon == std::string::npos ? connect.size() : semicolon + 1;
      continue;
    }
    std::string key = connect.substr(start, equals - start);
    // Keys are compared in upper case, so "dsn" and "DSN" are the same option. The values keep
    // their case.
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string value;
    std::size_t end = equals + 1;
    if (end < connect.size() && connect[end] == '{') {
      bool closed = false;
      // For "{a}}b;c}" the value is "a}b;c": the doubled brace gives one and steps over its second
      // half. On the closing brace the loop still advances once, so `end` stands just behind it.
      for (++end; end < connect.size() && !closed; ++end) {
        if (connect[end] != '}') {
          value += connect[end];
        } else if (end + 1 < connect.size() && connect[end + 1] == '}') {
          value += '}';
          ++end;
        } else {
          closed = true;
        }
      }
      // After the closing brace only a semicolon or the end of the text may follow, so "{ab}c" is
      // refused as well.
      if (!closed || (end < connect.size() && connect[end] != ';'))
        return c->Fail("08001", "the value of " + key + " is not closed by its brace");
    } else {
      // When no semicolon follows, `find` gives the largest possible position, which `min` brings
      // down to the end of the text.
      end = std::min(connect.find(';', end), connect.size());
      value = connect.substr(equals + 1, end - equals - 1);
    }
    // An option given twice keeps its last value.
    options[key] = value;
    start = end + 1;
  }
  // A password is the server's to check, for the user of that name; without one the client
  // connects as the user it is told, as a trusted local client does.
  if (const auto password = options.find("PWD");
      password != options.end() && !password->second.empty()) {
    std::string user = options["UID"];
    // The login is checked under the name in lower case, as PostgreSQL folds unquoted names, while
    // `Connect` gets the name as the caller wrote it.
    for (char& ch : user) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string message;
    if (!Session::CheckLogin(user, password->second, message))
      return c->Fail("08001", "security processing failed: " + message, -30082);
  }
  // A missing option reads as an empty string here, and the dialect decides what an empty source
  // or user means.
  const Return rc = Connect(dbc, options["DSN"], options["UID"]);
  if (rc == kSuccess || rc == kSuccessWithInfo) PutText(connect, out, outSize, outLength);
  return rc;
}

Return Core::Connect(void* dbc, const std::string& dsn, const std::string& user) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  if (c->connected) {
    Broken("a connect on a connected connection");
    return c->Fail("08002", "connection in use");
  }
  // No diagnostic is added for a refusal; one can only come from the dialect, which gets the
  // handle for that. The connection stays unconnected, so the caller can try again.
  if (!dialect_.Connect(*c, dsn, user)) return kError;
  c->connected = true;
  c->dataSource = dsn;
  return kSuccess;
}

Return Core::Disconnect(void* dbc) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  if (!c->connected) {
    Broken("SQLDisconnect on a connection that is not connected");
    return c->Fail("08003", "connection not open");
  }
  if (!c->statements.empty()) {
    // The client frees the statements; the caller should have done so first.
    Broken("SQLDisconnect with statements still allocated");
    // Walks over a copy while the statements are deleted. The set is emptied right after, so that
    // it holds no pointers to deleted statements.
    for (StatementHandle* s : std::set<StatementHandle*>(c->statements)) Unregister(s);
    c->statements.clear();
  }
  if (refusesDisconnectInTransaction && c->session.InTransaction())
    return c->Fail("25000", "invalid transaction state: a transaction is open");
  // Work that was not committed is rolled back before the session closes, so a caller has to
  // commit explicitly to keep it.
  c->session.Commit(false);
  c->session.Close();
  c->connected = false;
  return kSuccess;
}

// The type of the dialect's answer decides what is written: a terminated text, a number of 2 bytes
// or a number of 4 bytes.
Return Core::GetInfo(void* dbc, std::uint16_t id, void* value, std::int16_t size,
                     std::int16_t* length) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  c->diagnostics.clear();
  const std::optional<InfoValue> answer = dialect_.Info(id, *c);
  if (!answer) return c->Fail("S1096", "information type out of range");
  if (const auto* text = std::get_if<std::string>(&*answer)) {
    if (size < 0) {
      Broken("SQLGetInfo with a negative buffer size");
      return c->Fail("S1090", "invalid string or buffer length");
    }
    return PutText(*text, static_cast<unsigned char*>(value), size, length)
               ? kSuccess
               : c->Warn("01004", "data truncated");
  }
  const std::size_t needed = std::holds_alternative<std::uint16_t>(*answer) ? 2 : 4;
  // A size of 0 is let through, as a caller may leave the size out for an answer of fixed width.
  if (size != 0 && static_cast<std::size_t>(size) < needed) {
    Broken("SQLGetInfo " + std::to_string(id) + " into a buffer of " + std::to_string(size) +
           " bytes");
    return c->Fail("S1090", "invalid string or buffer length");
  }
  if (!value) {
    Broken("SQLGetInfo without a buffer");
    return c->Fail("S1009", "invalid use of null pointer");
  }
  if (const auto* word = std::get_if<std::uint16_t>(&*answer)) {
    // Copied as bytes, so the caller's buffer needs no particular alignment.
    std::memcpy(value, word, sizeof *word);
  } else {
    std::memcpy(value, &std::get<std::uint32_t>(*answer), 4);
  }
  if (length) *length = static_cast<std::int16_t>(needed);
  return kSuccess;
}

Return Core::GetFunctions(void* dbc, std::uint16_t id, std::uint16_t* exists) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  if (!exists) {
    Broken("SQLGetFunctions without a buffer");
    return c->Fail("S1009", "invalid use of null pointer");
  }
  *exists = dialect_.HasFunction(id) ? 1 : 0;
  return kSuccess;
}

Return Core::SetConnectOption(void* dbc, std::uint16_t option, std::uint64_t value) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  c->diagnostics.clear();
  switch (option) {
    case kAutoCommit:
      // Before the connect there is no open session to tell, and the value only goes into the
      // stored options.
      if (c->connected) c->session.SetAutoCommit(value != 0);
      break;
    case kIsolation: {
      if (!c->connected) {
        Broken("the isolation level set before connecting");
        return c->Fail("08003", "connection not open");
      }
      // The levels are single bits, and just one may be given: 2 means READ COMMITTED, while 3
      // finds no level and is refused.
      const char* level = value == 1   ? "READ UNCOMMITTED"
                          : value == 2 ? "READ COMMITTED"
                          : value == 4 ? "REPEATABLE READ"
                          : value == 8 ? "SERIALIZABLE"
                                       : nullptr;
      if (!level) return c->Fail("S1009", "invalid isolation level");
      // This sets the default for the session's coming transactions; one that is already open
      // keeps its level.
      const Outcome outcome = c->session.Run(
          std::string("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL ") + level);
      if (!outcome.ok) return c->Fail(outcome.sqlState.c_str(), outcome.message);
      break;
    }
    case kLoginTimeout:
    case kTrace:
      break;
    default:
      return c->Fail("S1092", "option type out of range");
  }
  // Reached only after the option took effect, so a refused value does not replace the stored one.
  c->options[option] = static_cast<std::uint32_t>(value);
  return kSuccess;
}

Return Core::GetConnectOption(void* dbc, std::uint16_t option, void* value) {
  auto* c = Find<ConnectionHandle>(dbc);
  if (!c) return kInvalidHandle;
  c->diagnostics.clear();
  if (!value) {
    Broken("SQLGetConnectOption without a buffer");
    return c->Fail("S1009", "invalid use of null pointer");
  }
  std::uint32_t answer = 0;
  switch (option) {
    case kAutoCommit:
      // Asked of the session and not of the stored options, because the session is what acts on
      // it.
      answer = c->session.AutoCommit() ? 1 : 0;
      break;
    case kIsolation:
    case kLoginTimeout:
      // An option that was never set answers 2, which for the isolation level is READ COMMITTED,
      // the server's usual default.
      answer = c->options.count(option) ? c->options[option] : 2;
      break;
    default:
      return c->Fail("S1092", "option type out of range");
  }
  std::memcpy(value, &answer, sizeof answer);
  return kSuccess;
}

Return Core::Transact(void* env, void* dbc, std::uint16_t type) {
  auto* c = dbc ? Find<ConnectionHandle>(dbc) : nullptr;
  // With a valid environment and no connection the call succeeds without ending a transaction; the
  // connections are not visited.
  if (!c) {
    if (!Find<EnvironmentHandle>(env)) return kInvalidHandle;
    return kSuccess;
  }
  c->diagnostics.clear();
  if (!c->connected) {
    Broken("SQLTransact on a connection that is not connected");
    return c->Fail("08003", "connection not open");
  }
  // One statement in the middle of its data exchange blocks the whole connection, because its
  // execution has still to run in this transaction.
  for (StatementHandle* s : c->statements) {
    if (s->state == StatementHandle::NeedData) {
      Broken("SQLTransact while a statement awaits data at execution");
      return c->Fail("S1010", "function sequence error");
    }
  }
  // Type 0 commits and another value rolls back.
  const Outcome outcome = c->session.Commit(type == 0);
  if (!outcome.ok) return c->Fail(outcome.sqlState.c_str(), outcome.message);
  return kSuccess;
}

Return Core::SetStmtOption(void* stmt, std::uint16_t option, std::uint64_t value) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLSetStmtOption")) return kError;
  // The option is stored without being understood here. `Run` and `FetchBlock` read the row limit
  // and `GetData` the length limit, so a new length limit counts from the next read on.
  if (option > highestStatementOption) return s->Fail("S1092", "option type out of range");
  s->options[option] = static_cast<std::uint32_t>(value);
  return kSuccess;
}

Return Core::GetStmtOption(void* stmt, std::uint16_t option, void* value) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  s->diagnostics.clear();
  if (!value) {
    Broken("SQLGetStmtOption without a buffer");
    return s->Fail("S1009", "invalid use of null pointer");
  }
  if (option > highestStatementOption) return s->Fail("S1092", "option type out of range");
  const std::uint32_t answer = s->options.count(option) ? s->options[option] : 0;
  std::memcpy(value, &answer, sizeof answer);
  return kSuccess;
}

// Statements.

bool Core::Busy(StatementHandle& s, const char* call) {
  // Clears the old diagnostics too, which is why the calls that begin with this check do not do so
  // themselves. It has to run before a call adds a diagnostic of its own.
  s.diagnostics.clear();
  if (s.state != StatementHandle::NeedData) return false;
  Broken(std::string(call) + " while data at execution is awaited");
  s.Fail("S1010", "function sequence error");
  return true;
}

// Brings the statement back to where it can run again. The prepared text and the bindings survive,
// so `Execute` needs no new `Prepare`.
void Core::CloseResult(StatementHandle& s) {
  // The cursor was declared to outlive its transaction, so the server keeps it until it is closed
  // by name.
  if (!s.serverCursor.empty() && s.connection->session.IsOpen())
    s.connection->session.Run("CLOSE " + s.serverCursor);
  s.serverCursor.clear();
  s.delivered = 0;
  s.hasResult = false;
  s.rows.clear();
  s.columns.clear();
  s.row = -1;
  s.changed = -1;
  s.pending.clear();
  s.sending.reset();
  s.sent.clear();
  s.state = s.prepared ? StatementHandle::Prepared : StatementHandle::Allocated;
}

Return Core::Prepare(void* stmt, const unsigned char* text, std::int64_t length) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLPrepare")) return kError;
  if (s->hasResult) {
    Broken("SQLPrepare on a statement with an open result");
    return s->Fail("24000", "invalid cursor state");
  }
  if (!text || (length < 0 && length != kNts)) {
    Broken("SQLPrepare with an invalid text or length");
    return s->Fail("S1090", "invalid string or buffer length");
  }
  std::string error;
  const std::string serverSql = dialect_.Translate(Text(text, length), error);
  // An empty translation is how the dialect refuses a text, with the reason in `error`.
  if (serverSql.empty()) return s->Fail("42601", error);
  std::vector<std::uint32_t> types;
  // The server parses the statement and names its parameter types and result columns without
  // running it, so faulty SQL already fails here.
  const Outcome outcome = s->connection->session.Describe(serverSql, types);
  if (!outcome.ok) return s->Fail(outcome.sqlState.c_str(), outcome.message);
  // Nothing of the statement is changed before this point, so a failed prepare leaves an earlier
  // prepared text in place.
  s->prepared = true;
  s->serverSql = serverSql;
  s->parameterCount = static_cast<int>(types.size());
  s->parameters.clear();
  // Parameter types pass through the same description as result columns, as fields without a name,
  // so both report a server type in the same way.
  for (const std::uint32_t type : types)
    s->parameters.push_back(dialect_.Describe(Field{{}, type, -1}));
  s->described.clear();
  for (const Field& field : outcome.fields)
    s->described.push_back(Described(field, *s->connection));
  s->state = StatementHandle::Prepared;
  return kSuccess;
}

Return Core::BindParameter(void* stmt, std::uint16_t number, std::int16_t direction,
                           Binding binding) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLBindParameter")) return kError;
  if (number == 0) {
    Broken("SQLBindParameter of parameter 0");
    return s->Fail("S1093", "invalid parameter number");
  }
  // 1 is an input parameter, the only direction that is supported.
  if (direction != 1) return s->Fail("S1105", "invalid parameter type");
  switch (binding.cType) {
    case kChar:
    case kLong:
    case kShort:
    case kFloat:
    case kDouble:
    case kDate:
    case kTime:
    case kTimestamp:
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kBinary:
    case kBit:
    case kTinyInt:
    case kSBigInt:
    case kUBigInt:
    case kSLong:
    case kSShort:
    case kSTinyInt:
      break;
    default:
      Broken("SQLBindParameter with C type " + std::to_string(binding.cType));
      return s->Fail("S1003", "program type out of range");
  }
  // Already read at binding, so the caller has to set the indicator before this call. It is read
  // once more when the statement runs.
  const std::int64_t indicator = binding.Indicator();
  const bool atExecution = indicator == kDataAtExec || indicator <= kLenOffset;
  // Data at execution needs a pointer as well: it is not read then, but `ParamData` hands it back
  // to tell the caller which parameter is wanted.
  if (!binding.data && indicator != kNullData) {
    Broken("SQLBindParameter without a buffer for a value");
    return s->Fail("S1009", "invalid use of null pointer");
  }
  if (binding.bufferLength < 0) {
    Broken("SQLBindParameter with a negative buffer length");
    return s->Fail("S1090", "invalid string or buffer length");
  }
  if (indicator == kDataAtExec && dialect_.NeedsLongDataLength()) {
    Broken("SQLBindParameter of data at execution without its length");
    return s->Fail("S1090", "invalid string or buffer length");
  }
  (void)atExecution;
  // Replaces an earlier binding of the same number. The number is not compared with the
  // statement's parameters, since binding may come before the text is known.
  s->bindings[number] = binding;
  return kSuccess;
}

Return Core::NumParams(void* stmt, std::int16_t* count) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLNumParams")) return kError;
  if (!s->prepared) {
    Broken("SQLNumParams before SQLPrepare");
    return s->Fail("S1010", "function sequence error");
  }
  if (count) *count = static_cast<std::int16_t>(s->parameterCount);
  return kSuccess;
}

Return Core::DescribeParam(void* stmt, std::uint16_t number, std::int16_t* type,
                           std::uint64_t* size, std::int16_t* digits, std::int16_t* nullable) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLDescribeParam")) return kError;
  // Only `Prepare` learns the parameter types; `ExecDirect` clears them and the prepared mark, so
  // its parameters cannot be described.
  if (!s->prepared || number == 0 || number > s->parameterCount) {
    Broken("SQLDescribeParam of a parameter the statement does not have");
    return s->Fail("S1093", "invalid parameter number");
  }
  const ColumnInfo& parameter = s->parameters[number - 1];
  if (type) *type = parameter.sqlType;
  if (size) *size = parameter.size;
  if (digits) *digits = parameter.digits;
  if (nullable) *nullable = 1;
  return kSuccess;
}

// Turns a bound buffer, or the pieces sent for it, into the text or bytes for the server. False
// means that the caller broke a rule, with the reason in `error`, which `FinishExecution` records.
bool Core::ParameterValue(StatementHandle& s, std::uint16_t number, Value& value,
                          std::string& error) {
  const auto found = s.bindings.find(number);
  if (found == s.bindings.end()) {
    error = "parameter " + std::to_string(number) + " is not bound";
    return false;
  }
  const Binding& b = found->second;
  const std::int64_t indicator = b.Indicator();
  value = Value{};
  if (indicator == kNullData) return true;
  // Pieces sent during the exchange take the place of the buffer, whose pointer is then only a
  // token and must not be read.
  if (s.sent.count(number)) {
    // An announced length n arrives as `kLenOffset - n`, so the subtraction gives n back. A caller
    // that announced 50 bytes and sent 48 is refused, while a plain data-at-execution mark is held
    // to no length.
    if (indicator <= kLenOffset &&
        static_cast<std::int64_t>(s.sent[number].size()) != kLenOffset - indicator) {
      error = "parameter " + std::to_string(number) + " announced " +
              std::to_string(kLenOffset - indicator) + " bytes and sent " +
              std::to_string(s.sent[number].size());
      return false;
    }
    value.bytes = s.sent[number];
    value.binary = b.cType == kBinary;
    return true;
  }
  const auto* data = static_cast<const unsigned char*>(b.data);
  switch (b.cType) {
    case kChar:
    case kBinary: {
      std::int64_t length = indicator;
      // A terminated length is measured up to the first zero byte. Bytes may contain zeros as
      // data, so for them it is an error.
      if (length == kNts) {
        if (b.cType == kBinary) {
          error = "a binary parameter with a terminated length";
          return false;
        }
        length = static_cast<std::int64_t>(std::strlen(reinterpret_cast<const char*>(data)));
      }
      if (length < 0) {
        error = "a parameter with length " + std::to_string(length);
        return false;
      }
      value.bytes =
          std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
      value.binary = b.cType == kBinary;
      return true;
    }
    case kLong:
    case kSLong:
      value.bytes = Decimal(*reinterpret_cast<const std::int32_t*>(data));
      return true;
    case kShort:
    case kSShort:
      value.bytes = Decimal(*reinterpret_cast<const std::int16_t*>(data));
      return true;
    case kTinyInt:
    case kSTinyInt:
      value.bytes = Decimal(static_cast<int>(*reinterpret_cast<const std::int8_t*>(data)));
      return true;
    case kBit:
      value.bytes = Decimal(static_cast<int>(*data != 0));
      return true;
    case kSBigInt:
      value.bytes = Decimal(*reinterpret_cast<const std::int64_t*>(data));
      return true;
    case kUBigInt:
      value.bytes = Decimal(*reinterpret_cast<const std::uint64_t*>(data));
      return true;
    case kFloat:
      value.bytes = Decimal(*reinterpret_cast<const float*>(data));
      return true;
    case kDouble:
      value.bytes = Decimal(*reinterpret_cast<const double*>(data));
      return true;
    case kDate:
    case kTypeDate: {
      const auto* d = reinterpret_cast<const DateS*>(data);
      value.bytes = Year(d->year) + '-' + Two(d->month) + '-' + Two(d->day);
      return true;
    }
    case kTime:
    case kTypeTime: {
      const auto* t = reinterpret_cast<const TimeS*>(data);
      value.bytes = Two(t->hour) + ':' + Two(t->minute) + ':' + Two(t->second);
      return true;
    }
    // Only the two stamp types get here, because `BindParameter` lets no other unhandled type
    // through.
    default: {
      const auto* t = reinterpret_cast<const StampS*>(data);
      // Nine digits are written and the first six kept: 123456789 gives ".123456789" and then
      // ".123456". The rest is cut off, not rounded.
      char fraction[16];
      std::snprintf(fraction, sizeof fraction, ".%09u", t->fraction);
      value.bytes = Year(t->year) + '-' + Two(t->month) + '-' + Two(t->day) + ' ' + Two(t->hour) +
                    ':' + Two(t->minute) + ':' + Two(t->second) +
                    std::string(fraction).substr(0, 7);
      return true;
    }
  }
}

// Checks that each parameter is bound and lists those whose data is still to come. Without any it
// runs the statement at once; otherwise nothing goes to the server until `ParamData` has gone
// through the list.
Return Core::StartExecution(StatementHandle& s) {
  s.pending.clear();
  s.sent.clear();
  s.sending.reset();
  for (int i = 1; i <= s.parameterCount; ++i) {
    const auto found = s.bindings.find(static_cast<std::uint16_t>(i));
    if (found == s.bindings.end()) {
      Broken("a statement run with parameter " + std::to_string(i) + " unbound");
      return s.Fail("07001", "wrong number of parameters");
    }
    const std::int64_t indicator = found->second.Indicator();
    if (indicator == kDataAtExec || indicator <= kLenOffset)
      s.pending.push_back(static_cast<std::uint16_t>(i));
  }
  if (!s.pending.empty()) {
    s.state = StatementHandle::NeedData;
    return kNeedData;
  }
  return FinishExecution(s);
}

// Collects all values before it runs anything, so one bad parameter leaves the server untouched.
Return Core::FinishExecution(StatementHandle& s) {
  std::vector<Value> values;
  for (int i = 1; i <= s.parameterCount; ++i) {
    Value value;
    std::string error;
    if (!ParameterValue(s, static_cast<std::uint16_t>(i), value, error)) {
      Broken(error);
      // Leaves the waiting state, or the statement would refuse its next calls as busy.
      s.state = s.prepared ? StatementHandle::Prepared : StatementHandle::Allocated;
      return s.Fail("S1090", error);
    }
    // The dialect may refuse a value that is formally correct, and supplies the state and message
    // itself.
    if (Diagnostic refusal;
        !dialect_.Accepts(s.bindings[static_cast<std::uint16_t>(i)], value, refusal)) {
      s.state = s.prepared ? StatementHandle::Prepared : StatementHandle::Allocated;
      s.sent.clear();
      return s.Fail(refusal.state.c_str(), refusal.message);
    }
    values.push_back(std::move(value));
  }
  return Run(s, s.serverSql, std::move(values));
}

Return Core::Run(StatementHandle& s, const std::string& serverSql, std::vector<Value> parameters) {
  // The address of the `Handle` base is the one the caller holds, so `CancelRunning` finds the
  // statement under the pointer it is given.
  void* const handle = static_cast<Handle*>(&s);
  {
    // Held only while the map is changed and not while the server works, so that another thread
    // can get in to interrupt the session.
    const std::lock_guard lock(runningMutex_);
    running_[handle] = &s.connection->session;
  }
  // A query's rows are left in a cursor of the server and fetched as the caller fetches them;
  // a statement that the server cannot keep in a cursor runs whole.
  std::string cursor;
  if (fetchesFromServer && IsQuery(serverSql)) {
    static std::uint64_t counter = 0;
    // The counter makes each cursor's name new within the process, so several statements can have
    // results open at once. WITH HOLD keeps the rows available after a commit.
    cursor = "standin_rows_" + std::to_string(++counter);
    if (!s.connection->session
             .Run("DECLARE " + cursor + " NO SCROLL CURSOR WITH HOLD FOR " + serverSql, parameters)
             .ok)
      cursor.clear();
  }
  // The first block is fetched right away, so the columns are known, and an error in reading the
  // rows fails the execution itself.
  const Outcome outcome =
      cursor.empty() ? s.connection->session.Run(serverSql, parameters)
                     : s.connection->session.Run("FETCH FORWARD " + std::to_string(kBlockRows) +
                                                 " FROM " + cursor);
  {
    // Taken out before the outcome is looked at, so that a failed statement is no longer listed as
    // running either.
    const std::lock_guard lock(runningMutex_);
    running_.erase(handle);
  }
  s.sent.clear();
  if (!outcome.ok) {
    s.state = s.prepared ? StatementHandle::Prepared : StatementHandle::Allocated;
    // The server's "query canceled" is the call level's "operation canceled".
    if (outcome.sqlState == "57014") return s.Fail("S1008", "operation canceled");
    return s.Fail(outcome.sqlState.c_str(), outcome.message);
  }
  s.state = StatementHandle::Executed;
  s.changed = outcome.changed;
  s.columns.clear();
  for (const Field& field : outcome.fields) s.columns.push_back(Described(field, *s.connection));
  s.hasResult = !outcome.fields.empty();
  s.rows = outcome.rows;
  // A full block of 64 rows may have more behind it, so the cursor is kept for `FetchBlock`. With
  // exactly 64 rows in all, the next fetch brings an empty block and ends the result.
  if (!cursor.empty() && s.rows.size() == kBlockRows) s.serverCursor = cursor;
  const std::uint32_t maxRows = s.options.count(kMaxRows) ? s.options[kMaxRows] : 0;
  if (maxRows != 0 && s.rows.size() > maxRows) s.rows.resize(maxRows);
  // Counts the rows over all blocks, which `FetchBlock` needs to hold the row limit.
  s.delivered = static_cast<std::int64_t>(s.rows.size());
  // Stands before the first row; the first `Fetch` moves it to 0.
  s.row = -1;
  // As in ODBC 3, an UPDATE or DELETE that touched no row answers with no data instead of success.
  if (!s.hasResult && outcome.changed == 0 && serverSql.rfind("SELECT", 0) != 0 &&
      (serverSql.find("UPDATE") != std::string::npos ||
       serverSql.find("DELETE") != std::string::npos))
    return kNoData;
  return kSuccess;
}

Return Core::Execute(void* stmt) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLExecute")) return kError;
  if (!s->prepared) {
    Broken("SQLExecute without SQLPrepare");
    return s->Fail("S1010", "function sequence error");
  }
  // A result has to be closed first, while a statement without one, such as an INSERT, can be
  // executed again and again.
  if (s->hasResult) {
    Broken("SQLExecute on a statement with an open result");
    return s->Fail("24000", "invalid cursor state");
  }
  return StartExecution(*s);
}

Return Core::ExecDirect(void* stmt, const unsigned char* text, std::int64_t length) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLExecDirect")) return kError;
  if (s->hasResult) {
    Broken("SQLExecDirect on a statement with an open result");
    return s->Fail("24000", "invalid cursor state");
  }
  if (!text || (length < 0 && length != kNts)) {
    Broken("SQLExecDirect with an invalid text or length");
    return s->Fail("S1090", "invalid string or buffer length");
  }
  std::string error;
  const std::string serverSql = dialect_.Translate(Text(text, length), error);
  if (serverSql.empty()) return s->Fail("42601", error);
  // The direct text replaces the prepared one: once its result is closed the statement is back at
  // allocated, and `Execute` needs a new `Prepare`.
  s->prepared = false;
  s->serverSql = serverSql;
  // The parameters are counted in the client's text, as the server is not asked to describe the
  // statement on this path.
  s->parameterCount = CountParameters(Tokenize(Text(text, length)));
  s->parameters.clear();
  return StartExecution(*s);
}

// With two parameters awaited, the first call names one, the second call the other and the third
// runs the statement. The caller sends each one's data between these calls.
Return Core::ParamData(void* stmt, void** token) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  s->diagnostics.clear();
  if (s->state != StatementHandle::NeedData) {
    Broken("SQLParamData when no data at execution is awaited");
    return s->Fail("S1010", "function sequence error");
  }
  if (s->sending && !s->sent.count(*s->sending)) {
    Broken("SQLParamData before any SQLPutData for a parameter");
    // Looking the entry up creates it empty, so the parameter counts as sent with no bytes and its
    // buffer is not read as a value.
    s->sent[*s->sending];
  }
  if (!s->pending.empty()) {
    s->sending = s->pending.front();
    s->pending.erase(s->pending.begin());
    // The token is the data pointer given at binding, by which the caller recognises the
    // parameter.
    if (token) *token = s->bindings[*s->sending].data;
    return kNeedData;
  }
  s->sending.reset();
  return FinishExecution(*s);
}

Return Core::PutData(void* stmt, const void* data, std::int64_t length) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  s->diagnostics.clear();
  if (s->state != StatementHandle::NeedData || !s->sending) {
    Broken("SQLPutData without a parameter asked for by SQLParamData");
    return s->Fail("S1010", "function sequence error");
  }
  const Binding& b = s->bindings[*s->sending];
  // Fails before the piece is stored and leaves the statement waiting, so the exchange can still
  // be cancelled.
  if (failSend > 0 && --failSend == 0) return s->Fail("58004", "injected send failure");
  if (length == kNullData) {
    Broken("SQLPutData of NULL");
    return s->Fail("S1090", "invalid string or buffer length");
  }
  if (length == kNts && b.cType == kChar)
    length = static_cast<std::int64_t>(std::strlen(static_cast<const char*>(data)));
  if (length < 0 || (!data && length > 0)) {
    Broken("SQLPutData with length " + std::to_string(length));
    return s->Fail("S1090", "invalid string or buffer length");
  }
  // Pieces are joined in the order they come: "ab" and then "cd" make "abcd". A piece of length 0
  // also creates the entry, which marks an empty value as sent.
  s->sent[*s->sending].append(static_cast<const char*>(data), static_cast<std::size_t>(length));
  if (warnSend > 0 && --warnSend == 0) return s->Warn("01000", "injected warning");
  return kSuccess;
}

// Meant to be called while `Run` waits on another thread, so it takes only the short-held mutex
// and touches no state of the statement. The interrupted `Run` then fails with "S1008". False
// means that the statement was not running.
bool Core::CancelRunning(void* stmt) {
  const std::lock_guard lock(runningMutex_);
  const auto found = running_.find(stmt);
  if (found == running_.end()) return false;
  found->second->Interrupt();
  return true;
}

Return Core::Cancel(void* stmt) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  s->diagnostics.clear();
  // Gives up a data exchange: the pieces are dropped and nothing runs. In another state the call
  // only clears the diagnostics.
  if (s->state == StatementHandle::NeedData) {
    s->pending.clear();
    s->sending.reset();
    s->sent.clear();
    s->state = s->prepared ? StatementHandle::Prepared : StatementHandle::Allocated;
  }
  return kSuccess;
}

Return Core::NumResultCols(void* stmt, std::int16_t* count) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLNumResultCols")) return kError;
  if (s->state == StatementHandle::Allocated) {
    Broken("SQLNumResultCols before the statement was prepared or run");
    return s->Fail("S1010", "function sequence error");
  }
  // After a run the columns are those of the actual result, before it those that `Prepare` was
  // told. A statement that returns no rows has none, and the count is 0.
  const auto& columns = s->state == StatementHandle::Executed ? s->columns : s->described;
  if (count) *count = static_cast<std::int16_t>(columns.size());
  return kSuccess;
}

Return Core::DescribeCol(void* stmt, std::uint16_t number, unsigned char* name, std::int16_t size,
                         std::int16_t* length, std::int16_t* type, std::uint64_t* columnSize,
                         std::int16_t* digits, std::int16_t* nullable) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLDescribeCol")) return kError;
  if (failDescribe > 0 && --failDescribe == 0) return s->Fail("58004", "injected describe failure");
  const auto& columns = s->state == StatementHandle::Executed ? s->columns : s->described;
  if (number == 0 || number > columns.size()) {
    Broken("SQLDescribeCol of column " + std::to_string(number) + " of " +
           std::to_string(columns.size()));
    return s->Fail("S1002", "invalid column number");
  }
  if (size < 0) {
    Broken("SQLDescribeCol with a negative buffer size");
    return s->Fail("S1090", "invalid string or buffer length");
  }
  const ColumnInfo& column = columns[number - 1];
  // All outputs are filled before the name is tried, so a name that is cut short costs the caller
  // only a warning.
  if (type) *type = column.sqlType;
  if (columnSize) *columnSize = column.size;
  if (digits) *digits = column.digits;
  if (nullable) *nullable = column.nullable ? 1 : 0;
  return PutText(column.name, name, size, length) ? kSuccess : s->Warn("01004", "data truncated");
}

Return Core::ColAttributes(void* stmt, std::uint16_t number, std::uint16_t field, void* text,
                           std::int16_t size, std::int16_t* length, std::int64_t* value) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLColAttributes")) return kError;
  const auto& columns = s->state == StatementHandle::Executed ? s->columns : s->described;
  if (number == 0 || number > columns.size()) {
    Broken("SQLColAttributes of a column the result does not have");
    return s->Fail("S1002", "invalid column number");
  }
  const ColumnInfo& column = columns[number - 1];
  constexpr std::uint16_t kName = 1, kType = 2, kLength = 3, kMoney = 9, kUpdatable = 10,
                          kAutoIncrement = 11, kSearchable = 13, kTypeName = 14;
  /// SQL_ATTR_READONLY and SQL_ATTR_READWRITE_UNKNOWN; SQL_PRED_NONE, SQL_PRED_CHAR and
  /// SQL_PRED_SEARCHABLE.
  constexpr std::int64_t kReadOnly = 0, kMayWrite = 2;
  constexpr std::int64_t kNoPredicate = 0, kLikeOnly = 1, kAnyPredicate = 3;
  constexpr std::int16_t kLongText = -1, kLongBytes = -4, kLob = -98;
  std::int64_t answer = 0;
  // What the dialect stored for the column comes first and may answer fields that the switch below
  // does not know. The entry's type decides whether the number or the text output is filled.
  if (const auto found = column.attributes.find(field); found != column.attributes.end()) {
    if (const auto* number = std::get_if<std::int64_t>(&found->second)) {
      if (value) *value = *number;
      return kSuccess;
    }
    return PutText(std::get<std::string>(found->second), static_cast<unsigned char*>(text), size,
                   length)
               ? kSuccess
               : s->Warn("01004", "data truncated");
  }
  switch (field) {
    case kMoney:
      answer = 0;
      break;
    case kUpdatable:
      // An expression cannot be changed; a table's column may be.
      answer = column.computed ? kReadOnly : kMayWrite;
      break;
    case kSearchable:
      // A long text can only be searched with LIKE, long bytes and large objects not at all, and a
      // column of another type with any comparison.
      answer = column.sqlType == kLongText                              ? kLikeOnly
               : column.sqlType == kLongBytes || column.sqlType == kLob ? kNoPredicate
                                                                        : kAnyPredicate;
      break;
    case kName:
      return PutText(column.name, static_cast<unsigned char*>(text), size, length)
                 ? kSuccess
                 : s->Warn("01004", "data truncated");
    case kTypeName:
      return PutText(column.typeName, static_cast<unsigned char*>(text), size, length)
                 ? kSuccess
                 : s->Warn("01004", "data truncated");
    case kType:
      answer = column.sqlType;
      break;
    case kLength:
      answer = column.size;
      break;
    case kAutoIncrement:
      answer = 0;
      break;
    default:
      return s->Fail("S1091", "descriptor type out of range");
  }
  if (value) *value = answer;
  return kSuccess;
}

ColumnInfo Core::Described(const Field& field, ConnectionHandle& connection) const {
  ColumnInfo info = dialect_.Describe(field);
  // Set between the two dialect calls, so that the second one finds it filled in and may still
  // change it.
  info.computed = field.Computed();
  dialect_.DescribeFurther(field, info, connection);
  return info;
}

Return Core::RowCount(void* stmt, std::int64_t* rows) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLRowCount")) return kError;
  if (s->state != StatementHandle::Executed) {
    Broken("SQLRowCount before the statement ran");
    return s->Fail("S1010", "function sequence error");
  }
  if (rows) *rows = s->changed;
  return kSuccess;
}

Return Core::Fetch(void* stmt) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLFetch")) return kError;
  if (!s->hasResult) {
    Broken("SQLFetch without a result");
    return s->Fail("24000", "invalid cursor state");
  }
  // Each row starts with no column read. Without this, the first column of a new row would be
  // refused as lying behind the last one read.
  s->lastColumn = 0;
  s->consumed = 0;
  s->columnDone = false;
  // The block is used up and the server may have more. A fetched block resets `row` to -1, so the
  // check that follows works on the new rows.
  if (s->row + 1 >= static_cast<std::int64_t>(s->rows.size()) && !s->serverCursor.empty()) {
    if (const Return rc = FetchBlock(*s); rc != kSuccess) return rc;
  }
  if (s->row + 1 >= static_cast<std::int64_t>(s->rows.size())) {
    // Parked behind the last row: a further fetch again finds no data, and `GetData` is refused.
    s->row = static_cast<std::int64_t>(s->rows.size());
    return kNoData;
  }
  ++s->row;
  return kSuccess;
}

Return Core::FetchBlock(StatementHandle& s) {
  const Outcome block = s.connection->session.Run("FETCH FORWARD " + std::to_string(kBlockRows) +
                                                  " FROM " + s.serverCursor);
  if (!block.ok) {
    s.serverCursor.clear();
    return s.Fail(block.sqlState.c_str(), block.message);
  }
  // A short block is the last one, so the server's cursor is closed now and later fetches do not
  // ask again.
  if (block.rows.size() < kBlockRows) {
    s.connection->session.Run("CLOSE " + s.serverCursor);
    s.serverCursor.clear();
  }
  s.rows = block.rows;
  const std::uint32_t maxRows = s.options.count(kMaxRows) ? s.options[kMaxRows] : 0;
  // With a limit of 100 and 64 rows delivered, a second full block would make 128, so it is cut to
  // 36. Once the limit is reached the difference is 0 and the block comes out empty.
  if (maxRows != 0 && s.delivered + static_cast<std::int64_t>(s.rows.size()) > maxRows)
    s.rows.resize(static_cast<std::size_t>(std::max<std::int64_t>(maxRows - s.delivered, 0)));
  s.delivered += static_cast<std::int64_t>(s.rows.size());
  s.row = -1;
  return kSuccess;
}

// Reads one column of the current row, in pieces if the buffer is small. `lastColumn`, `consumed`
// and `columnDone` remember between calls how far the reading has come.
Return Core::GetData(void* stmt, std::uint16_t number, std::int16_t cType, void* buffer,
                     std::int64_t size, std::int64_t* indicator) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLGetData")) return kError;
  if (!s->hasResult || s->row < 0 || s->row >= static_cast<std::int64_t>(s->rows.size())) {
    Broken("SQLGetData without a fetched row");
    return s->Fail("24000", "invalid cursor state");
  }
  if (number == 0 || number > s->columns.size()) {
    Broken("SQLGetData of column " + std::to_string(number) + " of " +
           std::to_string(s->columns.size()));
    return s->Fail("S1002", "invalid column number");
  }
  // Columns are read from left to right; only the last one may be asked for again, to get its next
  // piece.
  if (number < s->lastColumn) {
    Broken("SQLGetData of column " + std::to_string(number) + " after column " +
           std::to_string(s->lastColumn));
    return s->Fail("S1002", "invalid column number");
  }
  if (size < 0) {
    Broken("SQLGetData with a negative buffer length");
    return s->Fail("S1090", "invalid string or buffer length");
  }
  if (!buffer) {
    Broken("SQLGetData without a buffer");
    return s->Fail("S1009", "invalid use of null pointer");
  }
  if (number != s->lastColumn) {
    s->lastColumn = number;
    s->consumed = 0;
    s->columnDone = false;
  }
  // The value was given out completely, so asking once more answers no data. That is how a loop
  // over the pieces ends.
  if (s->columnDone) return kNoData;
  // Calls that were refused above, or that only found the column finished, do not count towards
  // the injected failure.
  if (failRead > 0 && --failRead == 0) return s->Fail("58004", "injected read failure");
  const std::optional<std::string>& cell = s->rows[static_cast<std::size_t>(s->row)][number - 1];
  const ColumnInfo& column = s->columns[number - 1];
  // NULL can only be told through the indicator, so it is an error to leave that out.
  if (!cell) {
    if (!indicator) {
      Broken("SQLGetData of NULL without an indicator");
      return s->Fail("22002", "indicator variable required but not supplied");
    }
    *indicator = kNullData;
    s->columnDone = true;
    return kSuccess;
  }
  const std::string& text = *cell;
  bool fractionDropped = false;
  // Converts the server's text to the type of `target` and returns false if it does not fit. The
  // server writes booleans as "t" and "f", which count as 1 and 0.
  const auto number64 = [&](auto& target) {
    using T = std::remove_reference_t<decltype(target)>;
    std::string digits = text;
    if (digits == "t") digits = "1";
    if (digits == "f") digits = "0";
    double real = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), target);
    if (error == std::errc() && end == digits.data() + digits.size()) return true;
    // "12.7" read as an integer stops at the point and comes here: it is parsed as a double, gives
    // 12 and notes the lost fraction. The range is checked before the cast, so "70000" for 16 bits
    // is refused.
    if constexpr (std::is_integral_v<T>) {
      // A decimal with a fraction: its integer part.
      const auto [rend, rerror] =
          std::from_chars(digits.data(), digits.data() + digits.size(), real);
      if (rerror != std::errc() || real < static_cast<double>(std::numeric_limits<T>::min()) ||
          real > static_cast<double>(std::numeric_limits<T>::max()))
        return false;
      target = static_cast<T>(real);
      fractionDropped = static_cast<double>(target) != real;
      return true;
    }
    return false;
  };
  // The argument only selects the type; its value is overwritten. On success the column is
  // finished, since a number is not read in pieces.
  const auto fixed = [&](auto value) -> Return {
    if (!number64(value)) return s->Fail("22003", "numeric value out of range: " + text);
    std::memcpy(buffer, &value, sizeof value);
    if (indicator) *indicator = sizeof value;
    s->columnDone = true;
    // As the clients do, the dropped fraction is told.
    return fractionDropped ? s->Warn("01S07", "fractional truncation") : kSuccess;
  };
  switch (cType) {
    case kShort:
    case kSShort:
      return fixed(std::int16_t{});
    case kLong:
    case kSLong:
      return fixed(std::int32_t{});
    case kSBigInt:
      return fixed(std::int64_t{});
    case kUBigInt:
      return fixed(std::uint64_t{});
    case kTinyInt:
    case kSTinyInt:
    case kBit: {
      // Goes through 16 bits and copies the low byte, so a boolean sent as "t" arrives as the byte
      // 1.
      std::int16_t wide = 0;
      if (!number64(wide)) return s->Fail("22003", "numeric value out of range: " + text);
      const auto narrow = static_cast<std::int8_t>(wide);
      std::memcpy(buffer, &narrow, 1);
      if (indicator) *indicator = 1;
      s->columnDone = true;
      return kSuccess;
    }
    case kFloat:
      return fixed(float{});
    case kDouble:
      return fixed(double{});
    case kDate:
    case kTypeDate:
    case kTime:
    case kTypeTime:
    case kTimestamp:
    case kTypeTimestamp: {
      // The whole text is parsed first and then the part asked for is copied out, so a timestamp
      // can be read as a date or a time alone.
      StampS stamp;
      if (!ParseStamp(text, stamp)) return s->Fail("22007", "invalid datetime format: " + text);
      if (cType == kDate || cType == kTypeDate) {
        const DateS date{stamp.year, stamp.month, stamp.day};
        if (size != 0 && size < static_cast<std::int64_t>(sizeof date))
          Broken("a date read into a small buffer");
        std::memcpy(buffer, &date, sizeof date);
        if (indicator) *indicator = sizeof date;
      } else if (cType == kTime || cType == kTypeTime) {
        const TimeS time{stamp.hour, stamp.minute, stamp.second};
        std::memcpy(buffer, &time, sizeof time);
        if (indicator) *indicator = sizeof time;
      } else {
        if (size != 0 && size < static_cast<std::int64_t>(sizeof stamp))
          Broken("a stamp read into a small buffer");
        std::memcpy(buffer, &stamp, sizeof stamp);
        if (indicator) *indicator = sizeof stamp;
      }
      s->columnDone = true;
      return kSuccess;
    }
    case kChar:
    case kBinary:
    case kDefault:
      break;
    default:
      Broken("SQLGetData with C type " + std::to_string(cType));
      return s->Fail("S1003", "program type out of range");
  }
  // Texts and bytes, piece by piece.
  std::string value = text;
  if (column.sqlType == 1 || column.sqlType == -8) {
    // Fixed-length texts come blank-padded, as the server stores them.
  }
  // The limit cuts the value itself and gives no warning: with a limit of 4, "abcdef" is read as
  // "abcd" with length 4, as if that were all.
  const std::uint32_t maxLength = s->options.count(kMaxLength) ? s->options[kMaxLength] : 0;
  if (maxLength != 0 && value.size() > maxLength) value.resize(maxLength);
  const bool binary = cType == kBinary;
  // The indicator gets the bytes left before this piece. A text of 10 bytes read into 5 comes as
  // pieces of 4, 4 and 2 bytes, with 10, 6 and 2 in the indicator.
  const std::size_t remaining = value.size() - s->consumed;
  // Text keeps one byte free for the zero at its end, while bytes use the whole buffer. With size
  // 0 nothing is copied, and the call only tells the length.
  const std::size_t room =
      binary ? static_cast<std::size_t>(size) : (size > 0 ? static_cast<std::size_t>(size) - 1 : 0);
  const std::size_t piece = std::min(room, remaining);
  std::memcpy(buffer, value.data() + s->consumed, piece);
  if (!binary && size > 0) static_cast<char*>(buffer)[piece] = 0;
  const bool truncated = piece < remaining;
  if (!indicator) {
    if (truncated) Broken("SQLGetData of a long value without an indicator");
  } else {
    *indicator = truncated && noTotal ? kNoTotal : static_cast<std::int64_t>(remaining);
  }
  s->consumed += piece;
  // An empty value also ends here: the first read succeeds with length 0 and the next one answers
  // no data.
  if (!truncated) {
    s->columnDone = true;
    return kSuccess;
  }
  return s->Warn("01004", "data truncated");
}

Return Core::MoreResults(void* stmt) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLMoreResults")) return kError;
  // A statement has a single result, so moving on from it closes it and finds nothing further.
  CloseResult(*s);
  return kNoData;
}

Return Core::Catalog(void* stmt, const std::string& function,
                     const std::vector<std::optional<std::string>>& arguments) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, function.c_str())) return kError;
  if (s->hasResult) {
    Broken(function + " on a statement with an open result");
    return s->Fail("24000", "invalid cursor state");
  }
  std::string sql;
  std::vector<Value> parameters;
  // The dialect turns the function into a query with its own parameter values, so bindings made by
  // the caller play no part. False means that it does not support the function.
  if (!dialect_.Catalog(function, arguments, *s->connection, sql, parameters))
    return s->Fail("S1C00", "driver not capable");
  // The catalog query takes the statement over, so a text prepared earlier has to be prepared
  // again.
  s->prepared = false;
  const Return rc = Run(*s, sql, std::move(parameters));
  // Every column of a catalog result is reported as nullable, whatever the dialect's description
  // said.
  for (ColumnInfo& column : s->columns) column.nullable = true;
  return rc == kNoData ? kSuccess : rc;
}

Return Core::CursorName(void* stmt, unsigned char* name, std::int16_t size, std::int16_t* length) {
  auto* s = Find<StatementHandle>(stmt);
  if (!s) return kInvalidHandle;
  if (Busy(*s, "SQLGetCursorName")) return kError;
  // Made from the handle's address, so it stays the same for the statement's life. It is not the
  // name of the server's cursor, which `Run` makes.
  const std::string text = "SQLCUR" + std::to_string(reinterpret_cast<std::uintptr_t>(s) % 100000);
  return PutText(text, name, size, length) ? kSuccess : s->Warn("01004", "data truncated");
}

}  // namespace standin
