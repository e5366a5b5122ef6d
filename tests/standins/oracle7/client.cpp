// The stand-in client library. Each logon is a PostgreSQL connection; each call of a logon
// made non-blocking (mode 1) first answers -3123 and must then be repeated with the same
// arguments until it answers anything else. Breaches of the calling rules are recorded and
// read through the oracle7_standin_* functions.
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dictionary.h"
#include "statement.h"

namespace {

// Codes are kept positive here: the caller's area receives them as they are and the calls return
// them negated, so 3123 in the area goes with a result of -3123.
constexpr int kBlocking = 3123;
constexpr int kNotInSelectList = 1007;
constexpr int kNoDataFound = 1403;
constexpr int kNull = 1405;
constexpr int kTruncated = 1406;
constexpr int kOverflow = 1455;
// The caller reads its areas as raw bytes, so these offsets are part of the interface: the row
// count is 4 bytes at offset 4 and the return code 2 bytes at offset 12.
constexpr std::size_t kReturnCodeOffset = 12;
constexpr std::size_t kRowCountOffset = 4;
// oopen clears this many bytes, so a cursor area must be at least that long.
constexpr std::size_t kAreaSize = 64;

// Guards the two lists below. oopen records a breach while it holds gAreasMutex, so the order is
// areas first, record second; taking gAreasMutex with this one held could deadlock.
std::mutex gRecordMutex;
std::vector<std::string> gBreaches;
std::vector<std::string> gReceived;
// The counters are atomic, so a test can poll them from another thread without taking a lock.
std::atomic<int> gBreaks{0};
std::atomic<int> gRunning{0};  // statements sent and not yet answered

// Only records. Whether the call then fails or carries on is decided where the breach is found.
void Breach(const std::string& what) {
  const std::lock_guard<std::mutex> lock(gRecordMutex);
  gBreaches.push_back(what);
}

// Copied bytewise because the area has no guaranteed alignment. The field has 16 bits, so a code
// must not exceed 65535.
void SetReturnCode(unsigned char* area, int code) {
  const std::uint16_t value = static_cast<std::uint16_t>(code);
  std::memcpy(area + kReturnCodeOffset, &value, sizeof value);
}

void SetRowCount(unsigned char* area, std::uint32_t rows) {
  std::memcpy(area + kRowCountOffset, &rows, sizeof rows);
}

// The place where ofetch puts one column. The pointers belong to the caller and are written at
// every fetch, so they must stay valid until the next parse or the close of the cursor.
struct Define {
  unsigned char* buffer = nullptr;
  int size = 0;
  int type = 0;
  short* indicator = nullptr;
  unsigned short* length = nullptr;
  unsigned short* code = nullptr;
};

// Keeps the address of a value, not the value. oexec reads it when it sends the statement, so the
// caller may change the data between executions without binding again.
struct Bind {
  unsigned char* data = nullptr;
  int size = 0;
  int type = 0;
  short* indicator = nullptr;
};

struct Session;

// One open cursor. It borrows its session, which ologof sets to null, and owns its result, which
// the destructor frees.
struct Cursor {
  Session* session = nullptr;
  standin::Translation statement;
  bool parsed = false;
  // Keyed by the variable's name in upper case without its colon.
  std::map<std::string, Bind> binds;
  // Keyed by the position in the select list, counted from 1; libpq counts fields from 0.
  std::map<int, Define> defines;
  PGresult* result = nullptr;
  // The index, from 0, of the row the next ofetch delivers.
  int row = 0;
  // Rows changed by the last statement or, for a query, rows fetched so far.
  std::uint32_t processed = 0;
  ~Cursor() {
    if (result) PQclear(result);
  }
};

/// The call that answered -3123 and must be repeated.
struct Pending {
  std::string function;
  // Addresses and numbers are compared as they are, so a repeat must pass the same pointers.
  // Changed contents behind the same pointer go unnoticed.
  std::vector<std::uintptr_t> arguments;
  bool sent = false;  // the statement went to the server
};

// One logon, found by the address of its area. It stays in the map after ologof with a null
// connection, so that oerhms can still give its messages and olog can use the area again.
struct Session {
  PGconn* pg = nullptr;
  bool nonBlocking = false;
  std::string user;
  // The number of calls now inside this session; more than one means that they overlap.
  std::atomic<int> inCall{0};
  std::unique_ptr<Pending> pending;
  std::map<int, std::string> messages;  // the texts of the codes left, by code
};

// Guards the two maps, not the objects in them. Those are used after the lock is released, and
// overlapping use of a session is what Call reports.
std::mutex gAreasMutex;
std::map<const unsigned char*, std::unique_ptr<Session>> gSessions;
std::map<const unsigned char*, std::unique_ptr<Cursor>> gCursors;

// The pointer stays good after the lock is released because sessions are not removed from the map.
Session* SessionOf(const unsigned char* lda) {
  const std::lock_guard<std::mutex> lock(gAreasMutex);
  const auto found = gSessions.find(lda);
  return found == gSessions.end() ? nullptr : found->second.get();
}

// The pointer is good until oclose removes the cursor or oopen puts a new one on the same area.
Cursor* CursorOf(const unsigned char* cda) {
  const std::lock_guard<std::mutex> lock(gAreasMutex);
  const auto found = gCursors.find(cda);
  return found == gCursors.end() ? nullptr : found->second.get();
}

// The usual way to fail: files the text under its code for oerhms, then writes the code to the
// area. Code 1017 leaves 1017 there and returns -1017. A null session is tolerated, a null area is
// not, and a later text for the same code replaces the earlier one.
int Error(Session* session, unsigned char* area, int code, const std::string& message) {
  if (session) session->messages[code] = message;
  SetReturnCode(area, code);
  return -code;
}

/// Guards one call of a session: reports overlapping calls and calls that do not repeat the
/// one that answered -3123, and decides whether this call must answer -3123 first.
class Call {
 public:
  // On a blocking logon this only watches for overlaps. On a non-blocking one the first call
  // leaves a Pending behind, and a call equal to it is taken as its repeat. A different call is a
  // breach, drops the old Pending and becomes a first call itself. Without a session the guard
  // does nothing.
  Call(Session* session, const char* function, std::vector<std::uintptr_t> arguments)
      : session_(session) {
    if (!session_) return;
    // fetch_add returns the count before the addition, so anything but 0 means another call is
    // inside. The overlap is recorded and the call goes on.
    if (session_->inCall.fetch_add(1) != 0)
      Breach(std::string(function) + ": called while another call of the logon runs");
    if (session_->pending) {
      if (session_->pending->function != function || session_->pending->arguments != arguments) {
        Breach(std::string(function) + ": called while " + session_->pending->function +
               " answered 3123 and was not repeated with the same arguments");
        session_->pending.reset();
      } else {
        repeated_ = true;
      }
    }
    // Skipped for a repeat, whose Pending is still there and may already say that the statement
    // was sent.
    if (!session_->pending && session_->nonBlocking) {
      session_->pending = std::make_unique<Pending>();
      session_->pending->function = function;
      session_->pending->arguments = std::move(arguments);
    }
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  // Runs on every way out of a call but leaves the Pending alone, since that has to outlast an
  // answer of -3123.
  ~Call() {
    if (session_) session_->inCall.fetch_sub(1);
  }
  /// Whether this call answers -3123 now: the first of a non-blocking call.
  bool BlocksFirst() const { return session_ && session_->nonBlocking && !repeated_; }
  // Null on a blocking logon; otherwise usable until Done or obreak drops it.
  Pending* pending() const { return session_ ? session_->pending.get() : nullptr; }
  /// The call completed: later calls start afresh.
  int Done(int result) {
    // Each final answer after the guard has to pass through here. One returned directly would
    // leave the Pending, and the next different call would be reported as a breach.
    if (session_) session_->pending.reset();
    return result;
  }

 private:
  Session* session_;
  bool repeated_ = false;
};

// Answers -3123 without touching the Pending, so the guard recognises the repeat.
int Block(unsigned char* area) {
  SetReturnCode(area, kBlocking);
  return -kBlocking;
}

// A negative length means text that ends at its terminator; otherwise exactly that many bytes are
// taken. Null gives empty text.
std::string Text(const unsigned char* text, int length) {
  if (!text) return {};
  if (length < 0) return reinterpret_cast<const char*>(text);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// Exchanges upper and lower case letter by letter, PEOPLE to people and Ab to aB, so applying it
// twice restores the name and its length never changes. The unsigned cast is needed because
// isupper is undefined for negative characters.
std::string Swap(std::string s) {
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isupper(u))
      c = static_cast<char>(std::tolower(u));
    else if (std::islower(u))
      c = static_cast<char>(std::toupper(u));
  }
  return s;
}

/// The server's code for a PostgreSQL error.
int CodeOf(const PGresult* result) {
  // The state is null when the error did not come from the server; as empty text it misses the
  // table and gives 20000.
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  const std::string s = state ? state : "";
  static const std::map<std::string, int> kCodes = {
      {"42P01", 942},  {"42703", 904},  {"23505", 1},   {"23503", 2291}, {"23502", 1400},
      {"22001", 1401}, {"57014", 1013}, {"42601", 900}, {"42P07", 955},  {"22003", 1438},
      {"40001", 8177}, {"2BP01", 2449}, {"42883", 904}, {"22P02", 1722}, {"42701", 957}};
  // State 42P01 becomes 942 and 23505 becomes 1; a state without an entry becomes 20000.
  const auto found = kCodes.find(s);
  return found == kCodes.end() ? 20000 : found->second;
}

// For statements of which only success matters. PQexec waits for the answer, and for a text of
// several commands such as "COMMIT; BEGIN" it returns the result of the last.
bool Exec(Session* session, const char* sql) {
  PGresult* result = PQexec(session->pg, sql);
  const bool ok =
      PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
  PQclear(result);
  return ok;
}

// One view stands for the whole dictionary, so a changed kDictionarySql does not replace an
// installed one as long as this view exists.
bool DictionaryPresent(PGconn* pg) {
  PGresult* probe = PQexec(pg,
                           "SELECT 1 FROM pg_views WHERE schemaname = 'oracle7_dictionary' "
                           "AND viewname = 'all_ind_columns'");
  const bool present = PQresultStatus(probe) == PGRES_TUPLES_OK && PQntuples(probe) == 1;
  PQclear(probe);
  return present;
}

/// Installs the dictionary once; replacing views that other sessions read could deadlock.
bool InstallDictionary(PGconn* pg) {
  if (DictionaryPresent(pg)) return true;
  // The advisory lock holds across connections, so installers in other processes wait here too.
  PQclear(PQexec(pg, "SELECT pg_advisory_lock(70071)"));
  bool ok = true;
  // Looks again under the lock, because another session may have finished the installation during
  // the wait.
  if (!DictionaryPresent(pg)) {
    PGresult* result = PQexec(pg, kDictionarySql);
    // Expects a command status, so the last command of the script must not return rows.
    ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) std::fprintf(stderr, "oracle7 stand-in: %s", PQerrorMessage(pg));
    PQclear(result);
  }
  // The lock belongs to the database session, not to a transaction, so without this it would last
  // until the connection closes.
  PQclear(PQexec(pg, "SELECT pg_advisory_unlock(70071)"));
  return ok;
}

// libpq adds the surrounding quotes itself and returns null when it cannot escape the text, which
// becomes an empty literal.
std::string Quote(PGconn* pg, const std::string& text) {
  char* quoted = PQescapeLiteral(pg, text.data(), text.size());
  std::string out = quoted ? quoted : "''";
  PQfreemem(quoted);
  return out;
}

/// Splits "user/password@service" as the server does: at the first '/' and the first '@'.
void SplitConnect(std::string text, std::string& user, std::string& password,
                  std::string& service) {
  // The '@' is cut first so that a '/' in the service is not taken for the password's: "a/b@c/d"
  // gives a, b and c/d. Parts that are missing leave their outputs unchanged.
  const std::size_t at = text.find('@');
  if (at != std::string::npos) {
    service = text.substr(at + 1);
    text.erase(at);
  }
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    password = text.substr(slash + 1);
    text.erase(slash);
  }
  user = text;
}

// An unset variable counts as empty; a string must not be built from null.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Values.

int FromDate(const char* text, unsigned char* out) {
  // Packs a date into 7 bytes: century and year of the century plus 100, month, day, then hour,
  // minute and second plus 1. 1995-03-07 14:05:09 gives 119, 195, 3, 7, 15, 6, 10. A date without
  // a time gets midnight, and fewer than three numbers are refused.
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3) return -1;
  out[0] = static_cast<unsigned char>(y / 100 + 100);
  out[1] = static_cast<unsigned char>(y % 100 + 100);
  out[2] = static_cast<unsigned char>(mo);
  out[3] = static_cast<unsigned char>(d);
  out[4] = static_cast<unsigned char>(h + 1);
  out[5] = static_cast<unsigned char>(mi + 1);
  out[6] = static_cast<unsigned char>(s + 1);
  return 0;
}

// Undoes the packing of FromDate: 119 and 195 give 19 * 100 + 95 = 1995. The buffer behind the
// pointer must hold 7 bytes.
std::string ToDate(const unsigned char* in) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
                (in[0] - 100) * 100 + (in[1] - 100), in[2], in[3], in[4] - 1, in[5] - 1, in[6] - 1);
  return text;
}

// Decodes the server's text form of bytes, so \x4142 becomes AB. Text without the prefix is
// returned as it is, and a single digit left at the end is dropped.
std::string Unhex(const char* text) {
  std::string out;
  if (std::strncmp(text, "\\x", 2) != 0) return text;
  for (const char* p = text + 2; p[0] && p[1]; p += 2) {
    char pair[3] = {p[0], p[1], 0};
    out += static_cast<char>(std::strtol(pair, nullptr, 16));
  }
  return out;
}

// Tells whether a size suits a type: 1, 2, 4 or 8 bytes for integers, 4 or 8 for floating point, 7
// for the packed date, and any size from 0 for text and bytes. Callers use it to record breaches,
// not to refuse the call.
bool ValidSize(int type, int size) {
  switch (type) {
    case 3:
      return size == 1 || size == 2 || size == 4 || size == 8;
    case 4:
      return size == 4 || size == 8;
    case 12:
      return size == 7;
    case 1:
    case 5:
    case 8:
    case 11:
    case 23:
    case 24:
    case 96:
    case 97:
      return size >= 0;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

// The rules' record, for the tests.
int oracle7_standin_breach_count() {
  const std::lock_guard<std::mutex> lock(gRecordMutex);
  return static_cast<int>(gBreaches.size());
}
// Null outside 0 to count - 1. The text should be copied before a further breach can be recorded,
// because a growing vector may move its strings.
const char* oracle7_standin_breach(int i) {
  const std::lock_guard<std::mutex> lock(gRecordMutex);
  return i >= 0 && i < static_cast<int>(gBreaches.size())
             ? gBreaches[static_cast<std::size_t>(i)].c_str()
             : nullptr;
}
int oracle7_standin_received_count() {
  const std::lock_guard<std::mutex> lock(gRecordMutex);
  return static_cast<int>(gReceived.size());
}
// Gives the statements as oparse received them, before translation. As with the breaches, the
// pointer may not outlast the next addition.
const char* oracle7_standin_received(int i) {
  const std::lock_guard<std::mutex> lock(gRecordMutex);
  return i >= 0 && i < static_cast<int>(gReceived.size())
             ? gReceived[static_cast<std::size_t>(i)].c_str()
             : nullptr;
}
// Counts calls of obreak, including those that find nothing to interrupt or no logon.
int oracle7_standin_break_count() { return gBreaks.load(); }
int oracle7_standin_running() { return gRunning.load(); }

// A logon runs in order: session record, connection, dictionary, account check, then search path
// and transaction. A non-blocking logon answers -3123 once and does all of this in the repeat.
int olog(unsigned char* lda, unsigned char* hda, unsigned char* uid, int uidl, unsigned char* pswd,
         int pswdl, unsigned char* conn, int connl, std::uint32_t mode) {
  if (!lda || !hda) return -1;
  Session* session = SessionOf(lda);
  if (!session) {
    // The record is made before anything can fail, so the message of a refused logon has a place
    // to be kept.
    const std::lock_guard<std::mutex> lock(gAreasMutex);
    auto made = std::make_unique<Session>();
    session = made.get();
    gSessions[lda] = std::move(made);
  }
  if (session->pg) {
    Breach("olog: logon data area already logged on");
    return Error(session, lda, 1012, "already logged on");
  }
  session->nonBlocking = mode == 1;
  {
    // The guard has a block of its own and completes before the work starts, so none of the
    // failing returns below can leave a Pending behind.
    Call call(session, "olog",
              {reinterpret_cast<std::uintptr_t>(uid), static_cast<std::uintptr_t>(uidl),
               reinterpret_cast<std::uintptr_t>(pswd), static_cast<std::uintptr_t>(pswdl),
               reinterpret_cast<std::uintptr_t>(conn), static_cast<std::uintptr_t>(connl)});
    if (call.BlocksFirst()) return Block(lda);
    call.Done(0);
  }
  std::string user, password, service;
  SplitConnect(Text(uid, uidl), user, password, service);
  // A password or service given as its own argument replaces the part found in the combined text.
  if (pswd) password = Text(pswd, pswdl);
  if (conn) service = Text(conn, connl);
  // Unquoted user names fold to upper case.
  if (user.size() >= 2 && user.front() == '"' && user.back() == '"') {
    user = user.substr(1, user.size() - 2);
  } else {
    for (char& c : user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string database = Env("KYR_TEST_PG_DATABASE");
  // An empty service means the test database; any other name must equal it.
  if (!service.empty() && service != database)
    return Error(session, lda, 12154, "TNS:could not resolve service name");
  const std::string info = "host=" + Env("KYR_TEST_PG_HOST") + " port=" + Env("KYR_TEST_PG_PORT") +
                           " dbname=" + database + " user=" + Env("KYR_TEST_PG_USER");
  PGconn* pg = PQconnectdb(info.c_str());
  if (PQstatus(pg) != CONNECTION_OK) {
    // Copied before PQfinish, which frees the connection and its message with it.
    const std::string message = PQerrorMessage(pg);
    PQfinish(pg);
    return Error(session, lda, 12541, "TNS:no listener: " + message);
  }
  PQclear(PQexec(pg, "SET client_min_messages = warning"));
  // The client's character set, as the client's environment names it.
  if (Env("NLS_LANG").find("WE8MSWIN1252") != std::string::npos) PQsetClientEncoding(pg, "WIN1252");
  if (!InstallDictionary(pg)) {
    PQfinish(pg);
    return Error(session, lda, 12541, "TNS:no listener: dictionary missing");
  }
  // The name is compared after folding, so tester without quotes looks for TESTER, while a quoted
  // name keeps its case.
  const std::string check =
      "SELECT 1 FROM oracle7_dictionary.accounts WHERE username = " + Quote(pg, user) +
      " AND password = " + Quote(pg, password);
  PGresult* found = PQexec(pg, check.c_str());
  const bool known = PQresultStatus(found) == PGRES_TUPLES_OK && PQntuples(found) == 1;
  PQclear(found);
  if (!known) {
    PQfinish(pg);
    return Error(session, lda, 1017, "invalid username/password; logon denied");
  }
  // The user's schema has the name with its case exchanged, TESTER as tester. The length of the
  // original can be passed because Swap keeps it.
  char* schema = PQescapeIdentifier(pg, Swap(user).c_str(), user.size());
  // Ends with BEGIN because a logged-on session has a transaction open throughout; the savepoints
  // of oexec need one. The false given to set_config makes the user name last for the session and
  // not just a transaction.
  const std::string setup = "SET search_path = " + std::string(schema) +
                            ", oracle7_dictionary, public; SELECT set_config('oracle7.user', " +
                            Quote(pg, user) + ", false); BEGIN";
  PQfreemem(schema);
  PQclear(PQexec(pg, setup.c_str()));
  // Set only after all checks have passed, so a failed logon leaves the area logged off and olog
  // may be tried again.
  session->pg = pg;
  session->user = user;
  SetReturnCode(lda, 0);
  return 0;
}

int ologof(unsigned char* lda) {
  Session* session = SessionOf(lda);
  if (!session || !session->pg) {
    Breach("ologof: not logged on");
    return Error(session, lda, 1012, "not logged on");
  }
  Call call(session, "ologof", {});
  if (call.BlocksFirst()) return Block(lda);
  // Logging off commits.
  PGresult* result = PQexec(session->pg, "COMMIT");
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  const int code = ok ? 0 : CodeOf(result);
  // The text belongs to the result, so it is saved before PQclear.
  if (!ok) session->messages[code] = PQresultErrorMessage(result);
  PQclear(result);
  // The connection is closed even when the commit failed; the code and its message remain for the
  // caller.
  PQfinish(session->pg);
  session->pg = nullptr;
  {
    const std::lock_guard<std::mutex> lock(gAreasMutex);
    // Open cursors would otherwise point to a session without a connection. With a null session
    // they can still be closed, while the other cursor calls refuse them.
    for (auto& [area, cursor] : gCursors) {
      if (cursor->session == session) cursor->session = nullptr;
    }
  }
  SetReturnCode(lda, code);
  return call.Done(ok ? 0 : -code);
}

int oopen(unsigned char* cda, unsigned char* lda, unsigned char* dbn, int dbnl, int arsize,
          unsigned char* uid, int uidl) {
  Session* session = SessionOf(lda);
  if (!session || !session->pg) {
    Breach("oopen: logon data area not logged on");
    SetReturnCode(cda, 1012);
    return -1012;
  }
  Call call(session, "oopen",
            {reinterpret_cast<std::uintptr_t>(cda), reinterpret_cast<std::uintptr_t>(dbn),
             static_cast<std::uintptr_t>(dbnl), static_cast<std::uintptr_t>(arsize),
             reinterpret_cast<std::uintptr_t>(uid), static_cast<std::uintptr_t>(uidl)});
  if (call.BlocksFirst()) return Block(cda);
  {
    const std::lock_guard<std::mutex> lock(gAreasMutex);
    // Recorded but not refused: the new cursor takes the place of the old one, whose result is
    // freed with it.
    if (gCursors.count(cda)) Breach("oopen: cursor data area already open");
    auto cursor = std::make_unique<Cursor>();
    cursor->session = session;
    gCursors[cda] = std::move(cursor);
  }
  // Sets the return code and the row count to 0, but only when the call completes; a first answer
  // of -3123 leaves the rest of the area alone.
  std::memset(cda, 0, kAreaSize);
  return call.Done(0);
}

int oclose(unsigned char* cda) {
  Cursor* cursor = CursorOf(cda);
  if (!cursor) {
    Breach("oclose: cursor data area not open");
    SetReturnCode(cda, 1001);
    return -1001;
  }
  // Null after a logoff. The guard then does nothing and the cursor closes at once.
  Session* session = cursor->session;
  Call call(session, "oclose", {});
  if (call.BlocksFirst()) return Block(cda);
  {
    const std::lock_guard<std::mutex> lock(gAreasMutex);
    // Destroys the cursor and its result, so the cursor pointer must not be used below this point.
    gCursors.erase(cda);
  }
  SetReturnCode(cda, 0);
  return call.Done(0);
}

int oparse(unsigned char* cda, unsigned char* sqlstm, std::int32_t sqllen, int defflg,
           std::uint32_t lngflg) {
  Cursor* cursor = CursorOf(cda);
  if (!cursor || !cursor->session) {
    Breach("oparse: cursor data area not open");
    SetReturnCode(cda, 1001);
    return -1001;
  }
  Session* session = cursor->session;
  Call call(session, "oparse",
            {reinterpret_cast<std::uintptr_t>(sqlstm), static_cast<std::uintptr_t>(sqllen),
             static_cast<std::uintptr_t>(defflg), lngflg});
  if (call.BlocksFirst()) return Block(cda);
  // A parse that is not deferred would have to wait for the server, so on a non-blocking logon
  // flag 1 is expected.
  if (session->nonBlocking && defflg != 1) Breach("oparse: not deferred on a non-blocking logon");
  if (lngflg > 2) Breach("oparse: unknown language flag");
  const std::string text = Text(sqlstm, sqllen);
  {
    const std::lock_guard<std::mutex> lock(gRecordMutex);
    // Reached once per parse, since the first non-blocking answer has returned above. Statements
    // that the translation refuses are recorded too.
    gReceived.push_back(text);
  }
  // A refusal is stored in the translation and not returned here; odescr and oexec report it.
  cursor->statement = standin::Translate(text);
  cursor->parsed = true;
  // Binds and defines belong to one parse, so the caller must bind and define again after parsing,
  // even for the same text.
  cursor->binds.clear();
  cursor->defines.clear();
  if (cursor->result) PQclear(cursor->result);
  cursor->result = nullptr;
  SetReturnCode(cda, 0);
  // The parse is deferred: a refused statement fails at the describe or the execution.
  return call.Done(0);
}

int obndrv(unsigned char* cda, unsigned char* sqlvar, int sqlvl, unsigned char* progv, int progvl,
           int ftype, int scale, short* indp, unsigned char* fmt, int fmtl, int fmtt) {
  Cursor* cursor = CursorOf(cda);
  if (!cursor || !cursor->session || !cursor->parsed) {
    Breach("obndrv: no parsed statement");
    SetReturnCode(cda, 1001);
    return -1001;
  }
  Session* session = cursor->session;
  // The scale, the format arguments and the cursor area are not among the compared values, so a
  // repeat that differs only there passes.
  Call call(session, "obndrv",
            {reinterpret_cast<std::uintptr_t>(sqlvar), static_cast<std::uintptr_t>(sqlvl),
             reinterpret_cast<std::uintptr_t>(progv), static_cast<std::uintptr_t>(progvl),
             static_cast<std::uintptr_t>(ftype), reinterpret_cast<std::uintptr_t>(indp)});
  if (call.BlocksFirst()) return Block(cda);
  (void)scale;
  (void)fmtt;
  if (fmt || fmtl) Breach("obndrv: a format is given");
  if (!ValidSize(ftype, progvl))
    Breach("obndrv: type " + std::to_string(ftype) + " with size " + std::to_string(progvl));
  std::string name = Text(sqlvar, sqlvl);
  // The name must start with a colon and is kept without it in upper case, so :id is stored as ID.
  if (name.empty() || name[0] != ':') {
    return call.Done(Error(session, cda, 1036, "illegal variable name/number"));
  }
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  name.erase(0, 1);
  const auto& names = cursor->statement.binds;
  // Names are checked only when the translation succeeded. After a failed one the bind is
  // accepted, so that the caller meets the statement's own error at the execution.
  if (cursor->statement.error == 0 && std::find(names.begin(), names.end(), name) == names.end())
    return call.Done(Error(session, cda, 1036, "illegal variable name/number"));
  // Binding the same name again replaces the earlier bind.
  cursor->binds[name] = Bind{progv, progvl, ftype, indp};
  SetReturnCode(cda, 0);
  return call.Done(0);
}

namespace {

/// The value of a bind for PostgreSQL: text, or bytes for RAW. False when the type is unknown.
static bool BindValue(const Bind& bind, std::string& value, bool& null, bool& binary) {
  // An indicator of -1 means NULL, and the data pointer is then not read.
  null = bind.indicator && *bind.indicator == -1;
  binary = false;
  if (null) return true;
  const unsigned char* d = bind.data;
  switch (bind.type) {
    case 1:
    case 8:
    case 96:
      // Takes the full size, trailing blanks included, unlike the terminated types below.
      value.assign(reinterpret_cast<const char*>(d), static_cast<std::size_t>(bind.size));
      break;
    case 5:
    case 97:
      // Stops at the terminator or at the size given, whichever comes first, so an unterminated
      // buffer is not read beyond its end.
      value.assign(reinterpret_cast<const char*>(d),
                   strnlen(reinterpret_cast<const char*>(d), static_cast<std::size_t>(bind.size)));
      break;
    case 3: {
      std::int64_t v = 0;
      if (bind.size == 1) v = *reinterpret_cast<const std::int8_t*>(d);
      if (bind.size == 2) {
        std::int16_t x;
        // Copied because the caller's buffer need not be aligned for the type.
        std::memcpy(&x, d, 2);
        v = x;
      }
      if (bind.size == 4) {
        std::int32_t x;
        std::memcpy(&x, d, 4);
        v = x;
      }
      if (bind.size == 8) std::memcpy(&v, d, 8);
      value = std::to_string(v);
      break;
    }
    case 4: {
      double v = 0;
      if (bind.size == 4) {
        float x;
        std::memcpy(&x, d, 4);
        v = x;
      }
      if (bind.size == 8) std::memcpy(&v, d, 8);
      char text[64];
      // 17 significant digits are enough for a double to be read back unchanged.
      std::snprintf(text, sizeof text, "%.17g", v);
      value = text;
      break;
    }
    case 12:
      value = ToDate(d);
      break;
    case 23:
    case 24:
      value.assign(reinterpret_cast<const char*>(d), static_cast<std::size_t>(bind.size));
      // Makes oexec send the value in binary form, so zero bytes in it survive.
      binary = true;
      break;
    default:
      return false;
  }
  // The server stores an empty text as NULL.
  if (value.empty() && !binary) null = true;
  return true;
}

/// Finishes the statement once the server answered; the code left, 0 on success.
static int Finish(Session* session, Cursor* cursor) {
  int code = 0;
  PGresult* last = nullptr;
  // libpq accepts no further command until PQgetResult has returned null, so all results are read
  // and the last one is kept.
  while (PGresult* result = PQgetResult(session->pg)) {
    if (last) PQclear(last);
    last = result;
  }
  const ExecStatusType status = last ? PQresultStatus(last) : PGRES_FATAL_ERROR;
  if (status == PGRES_TUPLES_OK) {
    // The cursor takes over the result; clearing the pointer keeps it from being freed below.
    cursor->result = last;
    last = nullptr;
    cursor->row = 0;
    cursor->processed = 0;
    Exec(session, "RELEASE SAVEPOINT oracle7_statement");
  } else if (status == PGRES_COMMAND_OK) {
    const char* tuples = PQcmdTuples(last);
    // The count is empty text for commands that affect no rows as such, which gives 0.
    cursor->processed =
        tuples && *tuples ? static_cast<std::uint32_t>(std::strtoul(tuples, nullptr, 10)) : 0;
    Exec(session, "RELEASE SAVEPOINT oracle7_statement");
  } else {
    // Without any result the connection itself failed, which is reported as 3114 with the
    // connection's message.
    code = last ? CodeOf(last) : 3114;
    session->messages[code] = last ? PQresultErrorMessage(last) : PQerrorMessage(session->pg);
    // PostgreSQL refuses further work in a transaction after an error. Going back to the savepoint
    // undoes the failed statement alone and makes the transaction usable again.
    Exec(session, "ROLLBACK TO SAVEPOINT oracle7_statement");
  }
  if (last) PQclear(last);
  // A definition statement ends its transaction whether or not it succeeded, and a new one is
  // opened at once.
  if (cursor->statement.ddl) Exec(session, "COMMIT; BEGIN");
  return code;
}

}  // namespace

// On a non-blocking logon the first call sends the statement and answers -3123, repeats answer the
// same while the server is busy, and the call that finds the answer finishes. On a blocking logon
// one call does it all and waits inside Finish. Errors found before sending are returned at once,
// without a -3123.
int oexec(unsigned char* cda) {
  Cursor* cursor = CursorOf(cda);
  if (!cursor || !cursor->session || !cursor->parsed) {
    Breach("oexec: no parsed statement");
    SetReturnCode(cda, 1001);
    return -1001;
  }
  Session* session = cursor->session;
  Call call(session, "oexec", {});
  Pending* pending = call.pending();
  if (!pending || !pending->sent) {
    if (cursor->statement.error)
      return call.Done(Error(session, cda, cursor->statement.error, cursor->statement.message));
    std::vector<std::string> values;
    std::vector<const char*> pointers;
    std::vector<int> lengths, formats;
    std::vector<Oid> types;
    // Follows the order of the translated statement, because parameters are matched by position
    // and not by the order in which they were bound.
    for (const std::string& name : cursor->statement.binds) {
      const auto bound = cursor->binds.find(name);
      if (bound == cursor->binds.end())
        return call.Done(Error(session, cda, 1008, "not all variables bound"));
      std::string value;
      bool null = false, binary = false;
      if (!BindValue(bound->second, value, null, binary)) {
        Breach("oexec: bind of unknown type " + std::to_string(bound->second.type));
        return call.Done(Error(session, cda, 1036, "illegal variable name/number"));
      }
      values.push_back(null ? std::string() : value);
      // The real pointers cannot be taken yet: the vector of values may still grow and move its
      // strings.
      pointers.push_back(nullptr);
      lengths.push_back(static_cast<int>(value.size()));
      formats.push_back(binary ? 1 : 0);
      // 17 is PostgreSQL's type number for bytea; 0 lets the server infer the type from the
      // statement.
      types.push_back(binary ? 17 : 0);
      if (null) pointers.back() = reinterpret_cast<const char*>(1);  // marks NULL below
    }
    for (std::size_t i = 0; i < values.size(); ++i)
      pointers[i] = pointers[i] ? nullptr : values[i].c_str();
    if (cursor->result) PQclear(cursor->result);
    cursor->result = nullptr;
    // Commits the earlier work first, so it stays even if the definition statement fails. It must
    // come before the savepoint, which ends with its transaction.
    if (cursor->statement.ddl) Exec(session, "COMMIT; BEGIN");
    Exec(session, "SAVEPOINT oracle7_statement");
    if (!PQsendQueryParams(session->pg, cursor->statement.text.c_str(),
                           static_cast<int>(values.size()), types.data(), pointers.data(),
                           lengths.data(), formats.data(), 0)) {
      return call.Done(Error(session, cda, 3114, PQerrorMessage(session->pg)));
    }
    if (pending) {
      // Tells the repeats not to send the statement again, and obreak that there is something to
      // cancel.
      pending->sent = true;
      gRunning.fetch_add(1);
      return Block(cda);
    }
  }
  // Takes in what has arrived without waiting; PQisBusy can only judge by input already read.
  PQconsumeInput(session->pg);
  if (pending && PQisBusy(session->pg)) return Block(cda);
  if (pending) gRunning.fetch_sub(1);
  const int code = Finish(session, cursor);
  SetRowCount(cda, cursor->processed);
  SetReturnCode(cda, code);
  return call.Done(code ? -code : 0);
}

int odescr(unsigned char* cda, int pos, std::int32_t* dbsize, short* dbtype, signed char* cbuf,
           std::int32_t* cbufl, std::int32_t* dsize, short* prec, short* scale, short* nullok) {
  Cursor* cursor = CursorOf(cda);
  if (!cursor || !cursor->session || !cursor->parsed) {
    Breach("odescr: no parsed statement");
    SetReturnCode(cda, 1001);
    return -1001;
  }
  Session* session = cursor->session;
  Call call(session, "odescr",
            {static_cast<std::uintptr_t>(pos), reinterpret_cast<std::uintptr_t>(cbuf)});
  if (call.BlocksFirst()) return Block(cda);
  if (cursor->statement.error)
    return call.Done(Error(session, cda, cursor->statement.error, cursor->statement.message));
  const PGresult* result = cursor->result;
  // Columns are known only once oexec has stored a result. The position after the last column
  // gives 1007, by which a caller can find the end of the select list.
  if (!result || pos < 1 || pos > PQnfields(result)) {
    SetReturnCode(cda, kNotInSelectList);
    return call.Done(-kNotInSelectList);
  }
  const int field = pos - 1;
  const Oid type = PQftype(result, field);
  const int modifier = PQfmod(result, field);
  std::string domain;
  // The server reports a domain column under its base type, so the domain's name has to be looked
  // up. A computed column has no table and keeps an empty domain.
  if (const Oid table = PQftable(result, field); table != InvalidOid) {
    const std::string q =
        "SELECT t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
        "WHERE a.attrelid = " +
        std::to_string(table) + " AND a.attnum = " + std::to_string(PQftablecol(result, field));
    PGresult* r = PQexec(session->pg, q.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) domain = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  short t = 1, p = 0, s = 0;
  std::int32_t size = 4000;
  switch (type) {
    // Integer columns are described as numbers with the digits their widest value needs: 19 for 8
    // bytes, 5 for 2 and 10 for 4.
    case 20:
      t = 2;
      p = 19;
      break;
    case 21:
      t = 2;
      p = 5;
      break;
    case 23:
      t = 2;
      p = 10;
      break;
    case 700:
      t = 2;
      p = 63;
      s = -127;
      size = 22;
      break;
    case 701:
      t = 2;
      p = 126;
      s = -127;
      size = 22;
      break;
    case 1700:
      t = 2;
      size = 22;
      // The modifier is the precision shifted by 16 bits, plus the scale, plus 4. NUMERIC(10,2)
      // has 655366: less 4 it gives 10 above and 2 in the low half. Without a modifier both stay
      // 0.
      if (modifier > 4) {
        p = static_cast<short>((modifier - 4) >> 16);
        s = static_cast<short>((modifier - 4) & 0xffff);
      }
      break;
    case 1042:
      t = 96;
      // The modifier of a character type is its length plus 4, so 12 means 8 characters.
      size = modifier > 4 ? modifier - 4 : 1;
      break;
    case 1043:
      t = 1;
      size = modifier > 4 ? modifier - 4 : 4000;
      break;
    case 25:
      // The domain tells a long column from a plain text; the long one is described with size 0
      // because it has no declared limit.
      t = domain == "long_text" ? 8 : 1;
      size = domain == "long_text" ? 0 : 4000;
      break;
    case 17:
      t = domain == "long_raw" ? 24 : 23;
      size = domain == "long_raw" ? 0 : 255;
      break;
    case 1114:
    case 1082:
      t = 12;
      size = 7;
      break;
    default:
      t = 1;
      size = 4000;
      break;
  }
  // The integer cases leave the size at its default of 4000, which is no size for a number.
  if (t == 2 && size == 4000) size = 22;
  std::string name = Swap(PQfname(result, field));
  if (cbufl && cbuf) {
    if (*cbufl < 0) Breach("odescr: negative name buffer length");
    // On entry the length holds the room in the buffer and on return the bytes written. A longer
    // name is cut, no terminator is added, and a negative room counts as 0.
    const std::size_t room = static_cast<std::size_t>(std::max<std::int32_t>(*cbufl, 0));
    if (name.size() > room) name.resize(room);
    std::memcpy(cbuf, name.data(), name.size());
    *cbufl = static_cast<std::int32_t>(name.size());
  }
  if (dbsize) *dbsize = size;
  if (dbtype) *dbtype = t;
  if (dsize) *dsize = size;
  if (prec) *prec = p;
  if (scale) *scale = s;
  // Nullability is not looked up; every column is described as able to hold NULL.
  if (nullok) *nullok = 1;
  SetReturnCode(cda, 0);
  return call.Done(0);
}

int odefin(unsigned char* cda, int pos, unsigned char* buf, int bufl, int ftype, int scale,
           short* indp, unsigned char* fmt, int fmtl, int fmtt, unsigned short* rlen,
           unsigned short* rcode) {
  Cursor* cursor = CursorOf(cda);
  if (!cursor || !cursor->session || !cursor->parsed) {
    Breach("odefin: no parsed statement");
    SetReturnCode(cda, 1001);
    return -1001;
  }
  Session* session = cursor->session;
  Call call(session, "odefin",
            {static_cast<std::uintptr_t>(pos), reinterpret_cast<std::uintptr_t>(buf),
             static_cast<std::uintptr_t>(bufl), static_cast<std::uintptr_t>(ftype)});
  if (call.BlocksFirst()) return Block(cda);
  (void)scale;
  (void)fmtt;
  if (fmt || fmtl) Breach("odefin: a format is given");
  // A wrong size or a missing buffer is recorded, but the define is still stored if the position
  // exists.
  if (!buf || !ValidSize(ftype, bufl) || (ftype != 3 && ftype != 4 && ftype != 12 && bufl == 0))
    Breach("odefin: type " + std::to_string(ftype) + " with size " + std::to_string(bufl));
  // The statement must have been executed first, since the positions are checked against its
  // result.
  if (!cursor->result || pos < 1 || pos > PQnfields(cursor->result))
    return call.Done(Error(session, cda, kNotInSelectList, "variable not in select list"));
  cursor->defines[pos] = Define{buf, bufl, ftype, indp, rlen, rcode};
  SetReturnCode(cda, 0);
  return call.Done(0);
}

namespace {

/// Writes one value into its buffer; the column's return code.
static int Deliver(const Define& d, const char* value, int pgLength, Oid pgType) {
  std::string text(value, static_cast<std::size_t>(pgLength));
  // Results are asked for as text, so bytea arrives in hexadecimal and has to be decoded before it
  // is measured or copied.
  if (pgType == 17) text = Unhex(value);
  // Copies without checking for room, so the size passed must be the one the define was made with.
  auto put = [&](const void* data, std::size_t size) {
    std::memcpy(d.buffer, data, size);
    if (d.length) *d.length = static_cast<unsigned short>(size);
  };
  switch (d.type) {
    case 1:
    case 8:
    case 11:
    case 23:
    case 24:
    case 96:
    case 5:
    case 97: {
      const bool terminated = d.type == 5 || d.type == 97;
      // Terminated types give up one byte for the zero: a size of 10 has room for 9 characters.
      const std::size_t room = static_cast<std::size_t>(d.size) - (terminated ? 1 : 0);
      // Too long a value is cut and the indicator gets its full length, capped at what a short
      // holds. "PEOPLE" in a terminated buffer of 4 leaves "PEO", length 3, indicator 6 and code
      // 1406.
      if (text.size() > room) {
        std::memcpy(d.buffer, text.data(), room);
        if (terminated) d.buffer[room] = 0;
        if (d.length) *d.length = static_cast<unsigned short>(room);
        if (d.indicator)
          *d.indicator = static_cast<short>(std::min<std::size_t>(text.size(), 32767));
        return kTruncated;
      }
      std::memcpy(d.buffer, text.data(), text.size());
      if (terminated) d.buffer[text.size()] = 0;
      if (d.length) *d.length = static_cast<unsigned short>(text.size());
      return 0;
    }
    case 3: {
      char* end = nullptr;
      // The floating-point value serves the range check and the integer one is delivered; strtoll
      // stops at the decimal point, so 12.7 gives 12.
      const double real = std::strtod(text.c_str(), &end);
      const long long whole = std::strtoll(text.c_str(), nullptr, 10);
      const double limit = d.size == 8   ? 9.3e18
                           : d.size == 4 ? 2147483647.0
                           : d.size == 2 ? 32767.0
                                         : 127.0;
      // The lower bound lies one further out, as in two's complement: a single byte takes -128 to
      // 127. Nothing is written to the buffer on overflow.
      if (real > limit || real < -limit - 1) return kOverflow;
      if (d.size == 8) {
        std::int64_t v = whole;
        put(&v, 8);
      }
      if (d.size == 4) {
        std::int32_t v = static_cast<std::int32_t>(whole);
        put(&v, 4);
      }
      if (d.size == 2) {
        std::int16_t v = static_cast<std::int16_t>(whole);
        put(&v, 2);
      }
      if (d.size == 1) {
        std::int8_t v = static_cast<std::int8_t>(whole);
        put(&v, 1);
      }
      return 0;
    }
    case 4: {
      const double real = std::strtod(text.c_str(), nullptr);
      if (d.size == 8)
        put(&real, 8);
      else {
        const float f = static_cast<float>(real);
        put(&f, 4);
      }
      return 0;
    }
    case 12: {
      unsigned char date[7];
      // Text that does not begin with year, month and day gives 1840 and leaves the buffer
      // unchanged.
      if (FromDate(text.c_str(), date) != 0) return 1840;
      put(date, 7);
      return 0;
    }
    default:
      return 3115;
  }
}

}  // namespace

int ofetch(unsigned char* cda) {
  Cursor* cursor = CursorOf(cda);
  if (!cursor || !cursor->session) {
    Breach("ofetch: cursor data area not open");
    SetReturnCode(cda, 1001);
    return -1001;
  }
  Session* session = cursor->session;
  Call call(session, "ofetch", {});
  if (call.BlocksFirst()) return Block(cda);
  // There is no result before the first execution, after a statement that returns no rows, or
  // after ocan.
  if (!cursor->result) return call.Done(Error(session, cda, 1002, "fetch out of sequence"));
  // Finish has already brought all rows to the client, so the end is found by comparing counts and
  // fetching needs no server.
  if (cursor->row >= PQntuples(cursor->result)) {
    SetReturnCode(cda, kNoDataFound);
    return call.Done(-kNoDataFound);
  }
  int code = 0;
  for (auto& [pos, define] : cursor->defines) {
    const int field = pos - 1;
    int column = 0;
    // A NULL with an indicator is an ordinary value and sets it to -1. Without one the caller
    // could not notice it, so the fetch itself reports 1405. The column's own code is 1405 either
    // way.
    if (PQgetisnull(cursor->result, cursor->row, field)) {
      if (define.indicator)
        *define.indicator = -1;
      else
        column = kNull;
      if (define.code) *define.code = kNull;
      if (define.length) *define.length = 0;
      if (!define.indicator) code = kNull;
      continue;
    }
    // Cleared before the delivery, which overwrites it with the full length when the value is cut.
    if (define.indicator) *define.indicator = 0;
    column =
        Deliver(define, PQgetvalue(cursor->result, cursor->row, field),
                PQgetlength(cursor->result, cursor->row, field), PQftype(cursor->result, field));
    if (define.code) *define.code = static_cast<unsigned short>(column);
    // Keeps the first failing code while the remaining columns are still delivered.
    if (column && !code) code = column;
  }
  // The row counts as fetched even when a column failed, so the next call moves on instead of
  // repeating it.
  ++cursor->row;
  ++cursor->processed;
  SetRowCount(cda, cursor->processed);
  if (code)
    session->messages[code] = code == kTruncated  ? "fetched column value was truncated"
                              : code == kOverflow ? "overflow converting numeric value to integer"
                                                  : "conversion failed";
  SetReturnCode(cda, code);
  return call.Done(code ? -code : 0);
}

int ocan(unsigned char* cda) {
  Cursor* cursor = CursorOf(cda);
  if (!cursor || !cursor->session) {
    Breach("ocan: cursor data area not open");
    return -1001;
  }
  Call call(cursor->session, "ocan", {});
  if (call.BlocksFirst()) return Block(cda);
  // Drops the unread rows but keeps the parse, the binds and the defines, so the statement can be
  // executed again as it stands.
  if (cursor->result) PQclear(cursor->result);
  cursor->result = nullptr;
  SetReturnCode(cda, 0);
  return call.Done(0);
}

namespace {

// Ends the transaction and opens the next. Rows already held by cursors stay readable, since they
// are in the client's memory. The function's name is compared as text below, so callers must pass
// it exactly.
static int EndTransaction(unsigned char* lda, const char* function, const char* sql) {
  Session* session = SessionOf(lda);
  if (!session || !session->pg) {
    Breach(std::string(function) + ": not logged on");
    return Error(session, lda, 1012, "not logged on");
  }
  Call call(session, function, {});
  if (call.BlocksFirst()) return Block(lda);
  PGresult* result = PQexec(session->pg, sql);
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  int code = 0;
  if (!ok) {
    // A failed commit is reported as 2091 whatever the server's state says; the server's own text
    // follows in the message.
    code = std::strcmp(function, "ocom") == 0 ? 2091 : CodeOf(result);
    session->messages[code] =
        std::string("transaction rolled back: ") + PQresultErrorMessage(result);
  }
  PQclear(result);
  // Reopens a transaction even after a failure, because the next oexec sets a savepoint in it.
  Exec(session, "BEGIN");
  SetReturnCode(lda, code);
  return call.Done(code ? -code : 0);
}

}  // namespace

int ocom(unsigned char* lda) { return EndTransaction(lda, "ocom", "COMMIT"); }

int orol(unsigned char* lda) { return EndTransaction(lda, "orol", "ROLLBACK"); }

// Makes no Call, so it never answers -3123 and works after a logoff. Asking while another call
// waits to be repeated is recorded, and the message is given all the same.
int oerhms(unsigned char* lda, short rcode, unsigned char* buf, int bufsiz) {
  Session* session = SessionOf(lda);
  if (!buf || bufsiz <= 0) {
    Breach("oerhms: no buffer");
    return -1;
  }
  std::string message;
  if (session) {
    if (session->pending)
      Breach("oerhms: called while " + session->pending->function + " answered 3123");
    const auto found = session->messages.find(rcode);
    if (found != session->messages.end()) message = found->second;
  }
  if (message.empty()) message = rcode == kBlocking ? "operation would block" : "message not found";
  char head[16];
  // Pads the code to five digits, so 942 starts the message with "ORA-00942: ".
  std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(rcode));
  std::string text = head + message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // One byte is kept for the terminator, which the returned length does not count.
  const std::size_t room = static_cast<std::size_t>(bufsiz) - 1;
  if (text.size() > room) text.resize(room);
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

// Makes no Call, because it is meant to arrive while another call waits to be repeated and must
// not count as a wrong repeat.
int obreak(unsigned char* lda) {
  gBreaks.fetch_add(1);
  Session* session = SessionOf(lda);
  if (!session || !session->pg) {
    Breach("obreak: not logged on");
    return -1012;
  }
  // With no call waiting there is nothing to interrupt, which is a success.
  if (!session->pending) return 0;
  // The interrupted call is abandoned: its statement is cancelled and its answer drained.
  if (session->pending->sent) {
    gRunning.fetch_sub(1);
    if (PGcancel* cancel = PQgetCancel(session->pg)) {
      char error[256];
      // Only asks the server to stop; the statement may still complete. Its results must therefore
      // be read to the end before the connection takes another command.
      PQcancel(cancel, error, sizeof error);
      PQfreeCancel(cancel);
    }
    while (PGresult* result = PQgetResult(session->pg)) PQclear(result);
    // Undoes the statement whether it was stopped or had finished, and keeps the earlier work of
    // the transaction.
    Exec(session, "ROLLBACK TO SAVEPOINT oracle7_statement");
  }
  // The interrupted call need not be repeated: the next call of any kind starts afresh.
  session->pending.reset();
  return 0;
}

}  // extern "C"
