#pragma once

#include <array>
#include <cstdint>

#include "kyr/engine/database_type.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr {

class KyrEnvironment;

namespace oci {

/// The client's `long` arguments, which are 32 bits wide.
using ClientLong = std::int32_t;
using ClientULong = std::uint32_t;

/// The return codes that the driver tests, as the client leaves them in a data area.
enum ReturnCode : std::uint16_t {
  kSuccess = 0,
  kVarNotInSelectList = 1007,
  kNoDataFound = 1403,
  kFetchedColumnNull = 1405,
  kFetchedColumnTruncated = 1406,
  kNumericOverflow = 1455,
  kBlockingOperation = 3123,
};

/// The function result of a call that the server is still working on.
constexpr int kStillRunning = -kBlockingOperation;

/// Precision and scale of the currency type.
constexpr std::int16_t kCurrencyPrecision = 19;
constexpr std::int16_t kCurrencyScale = 4;

/// Sizes of the buffers of LONG and LONG RAW values.
constexpr std::uint32_t kLongBufferSize = 10000;

/// The server's column types, as the data dictionary names them.
enum class Intype : std::int16_t {
  Unknown = 0,
  VarChar2 = 1,
  Number = 2,
  Long = 8,
  RowId = 11,
  Date = 12,
  Raw = 23,
  LongRaw = 24,
  Char = 96,
  MlsLabel = 105,
  Float = 117,
};

/// The client's external (fetch and bind) type codes.
enum class Extype : int {
  VarChar2 = 1,
  Integer = 3,
  Float = 4,
  String = 5,
  Long = 8,
  RowId = 11,
  Date = 12,
  Raw = 23,
  LongRaw = 24,
  Char = 96,
  CharZ = 97,
};

/// The modes of a logon.
enum class LogonMode : ClientULong { Blocking = 0, NonBlocking = 1 };

/// The parse flags.
enum class ParseFlag : int { Immediate = 0, Deferred = 1 };
enum class LanguageFlag : ClientULong { Version6 = 0, Native = 1, Version7 = 2 };

/// A logon or cursor data area. The client writes more than the 64 bytes of its published
/// layout on 64-bit hosts, so the area is larger, aligned and zeroed.
struct alignas(16) DataArea {
  static constexpr std::size_t kReturnCodeOffset = 12;
  static constexpr std::size_t kRowCountOffset = 4;
  std::array<unsigned char, 256> bytes{};

  unsigned char* data() { return bytes.data(); }
  /// The code that the last call left.
  std::uint16_t ReturnCode() const;
  /// The rows that the last statement processed.
  std::uint32_t RowCount() const;
};

/// The client's host data area, handed to the logon.
struct alignas(16) HostDataArea {
  std::array<unsigned char, 1024> bytes{};
};

/// Everything of one connection that a client call needs: the logon's data areas, the lock
/// that lets one call run at a time, and the flags through which another thread breaks the
/// call in progress.
class ConnectionHandle {
 public:
  ConnectionHandle() = default;
  ConnectionHandle(const ConnectionHandle&) = delete;
  ConnectionHandle& operator=(const ConnectionHandle&) = delete;

  DataArea& Lda() { return lda_; }
  HostDataArea& Hda() { return hda_; }
  qev::OMutex& OperationMutex() { return operationMutex_; }

  void BeginCancelableOperation();
  void EndCancelableOperation();
  bool ExecutingCancelable();
  /// Asks the call in progress to break; does nothing while no call runs.
  void RequestCancel();
  bool CancelRequested();

 private:
  DataArea lda_;
  HostDataArea hda_;
  qev::OMutex operationMutex_;
  qev::OMutex stateMutex_;
  bool executingCancelable_ = false;
  bool cancelRequested_ = false;
};

/// A client cursor: its data area and the connection's handle.
struct CursorHandle {
  DataArea cda;
  ConnectionHandle* connection = nullptr;
};

/// Loads the client library "libclntsh.so" and its 15 entry points, under a lock. The
/// library belongs to the environment: `Forget` (called when the environment goes) clears the
/// entry points so that a later environment loads it again. `libraryName` receives the file
/// name for messages.
bool LoadLibrary(KyrEnvironment* environment, String& libraryName);
void ForgetLibrary();

/// The server type of a DATA_TYPE text of the data dictionary.
Intype StringToIntype(const char* name);
/// The external type to fetch a column of that server type with and the engine type to
/// present it as; false, with both left alone, for a type that has none.
bool IntypeToExtype(Intype type, Extype& external, KyrDatabaseType& engine, std::int16_t precision,
                    std::int16_t scale);

// The client calls. Each but `olog` holds the connection's operation lock for the whole call,
// repeats the call while the server is still working and breaks it when another thread asked
// for that, returning -3123 then. The code of the call stays in the data area.

int olog(ConnectionHandle& h, const unsigned char* uid, int uidl, const unsigned char* pswd,
         int pswdl, const unsigned char* conn, int connl, LogonMode mode);
int ologof(ConnectionHandle& h);
int ocom(ConnectionHandle& h);
int orol(ConnectionHandle& h);
/// The NUL-terminated message text of a code.
int oerhms(ConnectionHandle& h, std::int16_t code, unsigned char* buffer, int size);
int oopen(CursorHandle& c, const unsigned char* dbn, int dbnl, int arsize, const unsigned char* uid,
          int uidl);
int oparse(CursorHandle& c, const unsigned char* statement, ClientLong length, ParseFlag defer,
           LanguageFlag language);
int oexec(CursorHandle& c);
int odescr(CursorHandle& c, int position, ClientLong* dbsize, std::int16_t* dbtype,
           signed char* name, ClientLong* nameLength, ClientLong* displaySize,
           std::int16_t* precision, std::int16_t* scale, std::int16_t* nullOk);
int odefin(CursorHandle& c, int position, unsigned char* buffer, int size, Extype type,
           std::int16_t* indicator, std::uint16_t* returnedLength, std::uint16_t* returnCode);
int ofetch(CursorHandle& c);
int oclose(CursorHandle& c);
int obndrv(CursorHandle& c, const unsigned char* name, unsigned char* value, int size, Extype type,
           std::int16_t* indicator);
int ocan(CursorHandle& c);

}  // namespace oci
}  // namespace kyr
