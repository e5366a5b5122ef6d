/*
 * Calls the Oracle client library through function pointers that start out null, so `LoadLibrary`
 * has to succeed before a wrapper is used. A wrapper packs its arguments into a lambda and passes
 * it to `Repeat`, in most cases by way of `Locked`, which first takes the connection's operation
 * mutex. `Repeat` polls the client while it reports the call as unfinished and watches a cancel
 * flag that another thread may raise. That flag has its own mutex, so a cancel request need not
 * wait for the running call. Two further functions translate the dictionary's type names into
 * fetch types and engine types.
 */
#include "kyr/drivers/oracle7/call_layer.h"
#include "kyr/drivers/oracle7/entry_points.h"

#include <cstring>

#include "kyr/drivers/cli/library_loader.h"

namespace kyr::oci {

int (*pOlog)(Area lda, Area hda, const unsigned char* uid, int uidl, const unsigned char* pswd,
             int pswdl, const unsigned char* conn, int connl, ClientULong mode) = nullptr;
int (*pOlogof)(Area lda) = nullptr;
int (*pOopen)(Area cda, Area lda, const unsigned char* dbn, int dbnl, int arsize,
              const unsigned char* uid, int uidl) = nullptr;
int (*pOparse)(Area cda, const unsigned char* sqlstm, ClientLong sqllen, int defflg,
               ClientULong lngflg) = nullptr;
int (*pOexec)(Area cda) = nullptr;
int (*pOdescr)(Area cda, int pos, ClientLong* dbsize, std::int16_t* dbtype, signed char* cbuf,
               ClientLong* cbufl, ClientLong* dsize, std::int16_t* prec, std::int16_t* scale,
               std::int16_t* nullok) = nullptr;
int (*pOdefin)(Area cda, int pos, unsigned char* buf, int bufl, int ftype, int scale,
               std::int16_t* indp, const unsigned char* fmt, int fmtl, int fmtt,
               std::uint16_t* rlen, std::uint16_t* rcode) = nullptr;
int (*pOfetch)(Area cda) = nullptr;
int (*pOclose)(Area cda) = nullptr;
int (*pOcom)(Area lda) = nullptr;
int (*pOrol)(Area lda) = nullptr;
int (*pObndrv)(Area cda, const unsigned char* sqlvar, int sqlvl, unsigned char* progv, int progvl,
               int ftype, int scale, std::int16_t* indp, const unsigned char* fmt, int fmtl,
               int fmtt) = nullptr;
int (*pOerhms)(Area lda, std::int16_t rcode, unsigned char* buf, int bufsiz) = nullptr;
int (*pOcan)(Area cda) = nullptr;
int (*pObreak)(Area lda) = nullptr;

namespace {

const char* const kLibraryFiles[] = {"libclntsh.so"};

// Pairs an exported symbol with the pointer variable that receives its address. The cast to
// `void**` drops the signature, so the compiler can't notice a name paired with the wrong pointer
// or a declaration that differs from the client's. A new client call needs both a pointer above
// and a row here.
const cli::EntryPoint kEntryPoints[] = {
    {"olog", reinterpret_cast<void**>(&pOlog)},     {"ologof", reinterpret_cast<void**>(&pOlogof)},
    {"oopen", reinterpret_cast<void**>(&pOopen)},   {"oparse", reinterpret_cast<void**>(&pOparse)},
    {"oexec", reinterpret_cast<void**>(&pOexec)},   {"odescr", reinterpret_cast<void**>(&pOdescr)},
    {"odefin", reinterpret_cast<void**>(&pOdefin)}, {"ofetch", reinterpret_cast<void**>(&pOfetch)},
    {"oclose", reinterpret_cast<void**>(&pOclose)}, {"ocom", reinterpret_cast<void**>(&pOcom)},
    {"orol", reinterpret_cast<void**>(&pOrol)},     {"obndrv", reinterpret_cast<void**>(&pObndrv)},
    {"oerhms", reinterpret_cast<void**>(&pOerhms)}, {"ocan", reinterpret_cast<void**>(&pOcan)},
    {"obreak", reinterpret_cast<void**>(&pObreak)},
};

// The loader is built on first use and then shared, so `ForgetLibrary` acts on the same instance
// that `LoadLibrary` filled.
cli::LibraryLoader& Loader() {
  static cli::LibraryLoader loader(kLibraryFiles, kEntryPoints);
  return loader;
}

/// Runs a call until the server finished it or another thread asked to break it.
template <class Client>
int Repeat(ConnectionHandle& h, Client call) {
  // Clears a request left over from the previous call, which would otherwise stop this one after
  // its first pass.
  h.BeginCancelableOperation();
  int result;
  bool cancelled;
  do {
    result = call();
    // The flag is read after the call, so the client is entered at least once. The local copy
    // keeps the loop's exit and the decision to break below consistent, even if a request arrives
    // in between.
    cancelled = h.CancelRequested();
  } while (result == kStillRunning && !cancelled);
  h.EndCancelableOperation();
  // A call that finished in the same pass in which the cancel was seen needs no break: its real
  // result is returned. Only a result of -3123 together with a request reaches `pObreak`.
  if (cancelled && result == kStillRunning) pObreak(h.Lda().data());
  return result;
}

template <class Client>
int Locked(ConnectionHandle& h, Client call) {
  // Held until `Repeat` returns, so neither the pauses between two polls nor the break lets
  // another thread's call in on the same connection. The state mutex is taken inside this one, for
  // short moments.
  const qev::OGuard guard(h.OperationMutex());
  return Repeat(h, call);
}

}  // namespace

std::uint16_t DataArea::ReturnCode() const {
  std::uint16_t code;
  // Copies the bytes because the area is a plain byte array; the value is taken in the host's byte
  // order.
  std::memcpy(&code, bytes.data() + kReturnCodeOffset, sizeof code);
  return code;
}

std::uint32_t DataArea::RowCount() const {
  std::uint32_t rows;
  std::memcpy(&rows, bytes.data() + kRowCountOffset, sizeof rows);
  return rows;
}

void ConnectionHandle::BeginCancelableOperation() {
  const qev::OGuard guard(stateMutex_);
  executingCancelable_ = true;
  cancelRequested_ = false;
}

void ConnectionHandle::EndCancelableOperation() {
  const qev::OGuard guard(stateMutex_);
  executingCancelable_ = false;
}

bool ConnectionHandle::ExecutingCancelable() {
  const qev::OGuard guard(stateMutex_);
  return executingCancelable_;
}

void ConnectionHandle::RequestCancel() {
  const qev::OGuard guard(stateMutex_);
  if (ExecutingCancelable()) cancelRequested_ = true;
}

bool ConnectionHandle::CancelRequested() {
  const qev::OGuard guard(stateMutex_);
  return cancelRequested_;
}

bool LoadLibrary(KyrEnvironment* environment, String& libraryName) {
  return Loader().Load(environment, libraryName);
}

void ForgetLibrary() { Loader().Forget(); }

// Decides by the first letter, in upper case, and looks further only where two names share it.
// "LONG" has four characters and gives `Long`, while "LONG RAW" has eight and gives `LongRaw`;
// "ROWID" has an O in second place, "RAW" does not. A null or empty name gives `Unknown`.
Intype StringToIntype(const char* name) {
  if (!name) return Intype::Unknown;
  switch (name[0]) {
    case 'C':
      return Intype::Char;
    case 'D':
      return Intype::Date;
    case 'F':
      return Intype::Float;
    case 'L':
      return std::strlen(name) == 4 ? Intype::Long : Intype::LongRaw;
    case 'M':
      return Intype::MlsLabel;
    case 'N':
      return Intype::Number;
    case 'R':
      return name[1] == 'O' ? Intype::RowId : Intype::Raw;
    case 'V':
      return Intype::VarChar2;
    default:
      return Intype::Unknown;
  }
}

bool IntypeToExtype(Intype type, Extype& external, KyrDatabaseType& engine, std::int16_t precision,
                    std::int16_t scale) {
  // A scale of -127 marks a floating-point number.
  constexpr std::int16_t kFloatingScale = -127;
  // The limit is inclusive: a floating-point precision of 63 becomes `Real`, 64 becomes `Double`.
  constexpr std::int16_t kRealPrecision = 63;
  using T = KyrDatabaseType;
  switch (type) {
    case Intype::VarChar2:
      external = Extype::VarChar2;
      engine = T::VarChar;
      return true;
    case Intype::Number:
      // Must be tested before the general scale check, since -127 is also nonzero and would end up
      // as `Decimal`.
      if (scale == kFloatingScale) {
        external = Extype::Float;
        engine = precision <= kRealPrecision ? T::Real : T::Double;
      } else if (scale != 0) {
        // Takes in negative scales too. Precision 19 with scale 4 is presented as `Decimal` but
        // fetched as a float.
        external = Extype::Float;
        engine = T::Decimal;
      } else {
        external = Extype::Integer;
        // Zero means that no precision was given and must be tested first, or it would fall under
        // `TinyInt`. Otherwise the first limit that fits wins: 5 gives `SmallInt`, 10 gives
        // `Integer`, 11 gives `BigInt`.
        engine = precision == 0    ? T::Integer
                 : precision <= 3  ? T::TinyInt
                 : precision <= 5  ? T::SmallInt
                 : precision <= 10 ? T::Integer
                                   : T::BigInt;
      }
      return true;
    case Intype::Long:
      // Fetched like ordinary text; just the engine type tells it from a `VarChar2` column.
      external = Extype::VarChar2;
      engine = T::LongVarChar;
      return true;
    case Intype::RowId:
      external = Extype::RowId;
      engine = T::Bookmark;
      return true;
    case Intype::Date:
      external = Extype::Date;
      engine = T::Timestamp;
      return true;
    case Intype::Raw:
      external = Extype::Raw;
      engine = T::VarBinary;
      return true;
    case Intype::LongRaw:
      external = Extype::LongRaw;
      engine = T::LongVarBinary;
      return true;
    case Intype::Char:
      external = Extype::Char;
      engine = T::Char;
      return true;
    case Intype::MlsLabel:
      external = Extype::VarChar2;
      engine = T::VarChar;
      return true;
    case Intype::Float:
      external = Extype::Float;
      engine = precision <= kRealPrecision ? T::Real : T::Double;
      return true;
    case Intype::Unknown:
      break;
  }
  return false;
}

// Both data areas live inside the handle, which can't be copied, so the addresses given to the
// client here stay the same for later calls. The handle has to outlive the logon.
int olog(ConnectionHandle& h, const unsigned char* uid, int uidl, const unsigned char* pswd,
         int pswdl, const unsigned char* conn, int connl, LogonMode mode) {
  // Nothing else can use the handle before the logon, so it takes no operation lock.
  return Repeat(h, [&] {
    return pOlog(h.Lda().data(), h.Hda().bytes.data(), uid, uidl, pswd, pswdl, conn, connl,
                 static_cast<ClientULong>(mode));
  });
}

// Waits for a call that another thread has in progress on this connection before logging off.
int ologof(ConnectionHandle& h) {
  return Locked(h, [&] { return pOlogof(h.Lda().data()); });
}

int ocom(ConnectionHandle& h) {
  return Locked(h, [&] { return pOcom(h.Lda().data()); });
}

int orol(ConnectionHandle& h) {
  return Locked(h, [&] { return pOrol(h.Lda().data()); });
}

int oerhms(ConnectionHandle& h, std::int16_t code, unsigned char* buffer, int size) {
  return Locked(h, [&] { return pOerhms(h.Lda().data(), code, buffer, size); });
}

// The cursor's `connection` must be set beforehand: this and the other cursor wrappers dereference
// it to reach the lock. The logon area passed here ties the cursor area to its connection.
int oopen(CursorHandle& c, const unsigned char* dbn, int dbnl, int arsize, const unsigned char* uid,
          int uidl) {
  return Locked(*c.connection, [&] {
    return pOopen(c.cda.data(), c.connection->Lda().data(), dbn, dbnl, arsize, uid, uidl);
  });
}

// With `ParseFlag::Deferred` the client puts off the parse until a later call such as `oexec` or
// `odescr`, so an error in the statement may first show up there.
int oparse(CursorHandle& c, const unsigned char* statement, ClientLong length, ParseFlag defer,
           LanguageFlag language) {
  return Locked(*c.connection, [&] {
    return pOparse(c.cda.data(), statement, length, static_cast<int>(defer),
                   static_cast<ClientULong>(language));
  });
}

int oexec(CursorHandle& c) {
  return Locked(*c.connection, [&] { return pOexec(c.cda.data()); });
}

// Positions count from 1. One past the end of the select list leaves `kVarNotInSelectList` in the
// cursor area, which is how a caller finds the number of columns. `nameLength` works both ways: it
// holds the size of `name` on entry and the length of the column name on return.
int odescr(CursorHandle& c, int position, ClientLong* dbsize, std::int16_t* dbtype,
           signed char* name, ClientLong* nameLength, ClientLong* displaySize,
           std::int16_t* precision, std::int16_t* scale, std::int16_t* nullOk) {
  return Locked(*c.connection, [&] {
    return pOdescr(c.cda.data(), position, dbsize, dbtype, name, nameLength, displaySize, precision,
                   scale, nullOk);
  });
}

// Registers addresses without fetching anything. `ofetch` writes through them later, so the
// buffer, indicator, length and code variables must stay valid for as long as rows are fetched.
int odefin(CursorHandle& c, int position, unsigned char* buffer, int size, Extype type,
           std::int16_t* indicator, std::uint16_t* returnedLength, std::uint16_t* returnCode) {
  return Locked(*c.connection, [&] {
    return pOdefin(c.cda.data(), position, buffer, size, static_cast<int>(type), 0, indicator,
                   nullptr, 0, 0, returnedLength, returnCode);
  });
}

// The end of the rows shows as `kNoDataFound` in the cursor area's return code.
int ofetch(CursorHandle& c) {
  return Locked(*c.connection, [&] { return pOfetch(c.cda.data()); });
}

int oclose(CursorHandle& c) {
  return Locked(*c.connection, [&] { return pOclose(c.cda.data()); });
}

// The client keeps the address of `value` and reads it when the statement is executed, so the
// value and its indicator must still be in place at `oexec`.
int obndrv(CursorHandle& c, const unsigned char* name, unsigned char* value, int size, Extype type,
           std::int16_t* indicator) {
  return Locked(*c.connection, [&] {
    // The -1 tells the client that the placeholder's name is NUL-terminated, so `name` must be.
    return pObndrv(c.cda.data(), name, -1, value, size, static_cast<int>(type), 0, indicator,
                   nullptr, 0, 0);
  });
}

// Ends the cursor's current query without closing the cursor, which can then be executed again.
int ocan(CursorHandle& c) {
  return Locked(*c.connection, [&] { return pOcan(c.cda.data()); });
}

}  // namespace kyr::oci
