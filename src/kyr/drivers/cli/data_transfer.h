#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "kyr/drivers/cli/types.h"
#include "kyr/platform/time/date_time.h"

namespace kyr::cli {

/// The bytes of one piece of a long value, read or sent.
inline constexpr std::size_t kPieceSize = 4096;

/// What reading a value gave.
struct ReadOutcome {
  SQLRETURN rc = kSuccess;  ///< the first failing answer, else that of the last call
  bool null = false;
};

/// Reads the whole value of one column of the current row with as many calls as the client
/// needs, and gathers every byte it delivered into `bytes`, so that a character split between
/// two pieces is converted whole. `getPiece(buffer, size, indicator)` is one call of the
/// client's SQLGetData for the column with the target type; `terminator` is the size of the NUL
/// that the client puts behind each piece of text (1 for 8-bit, 2 for wide text, 0 for bytes).
/// A piece that fails ends the reading with its answer: the value is then not to be used.
template <class Len, class GetPiece>
ReadOutcome ReadWhole(GetPiece&& getPiece, std::size_t terminator, std::string& bytes) {
  bytes.clear();
  unsigned char buffer[kPieceSize];
  const std::size_t room = kPieceSize - terminator;
  ReadOutcome outcome;
  for (bool first = true;; first = false) {
    Len indicator = 0;
    const SQLRETURN rc = getPiece(buffer, static_cast<Len>(kPieceSize), &indicator);
    // A client answers no data once a value has been read whole.
    if (rc == kNoData && !first) return outcome;
    if (!Succeeded(rc)) {
      outcome.rc = rc;
      return outcome;
    }
    outcome.rc = rc;
    if (indicator == kNullData) {
      outcome.null = first;
      return outcome;
    }
    // Only a piece cut short (a warning) is followed by more. A last piece without its length
    // holds what stands before the terminator (a text) or fills the buffer (bytes).
    const bool more = rc == kSuccessWithInfo &&
                      (indicator == kNoTotal || static_cast<std::size_t>(indicator) > room);
    std::size_t delivered = room;
    if (indicator != kNoTotal) {
      delivered = std::min(static_cast<std::size_t>(indicator), room);
    } else if (!more && terminator > 0) {
      delivered = 0;
      while (delivered + terminator <= room &&
             std::memcmp(buffer + delivered, "\0\0", terminator) != 0)
        delivered += terminator;
    }
    bytes.append(reinterpret_cast<const char*>(buffer), delivered);
    if (!more) return outcome;
  }
}

/// Sends `size` bytes in pieces through `putPiece(data, length)`, one call of the client's
/// SQLPutData. Every byte is sent unless a call fails; a warning does not stop the sending.
/// The answer is the failing one, else the last warning, else success.
template <class Len, class PutPiece>
SQLRETURN SendWhole(PutPiece&& putPiece, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  SQLRETURN answer = kSuccess;
  std::size_t sent = 0;
  do {
    const std::size_t piece = std::min(kPieceSize, size - sent);
    const SQLRETURN rc =
        putPiece(const_cast<unsigned char*>(bytes + sent), static_cast<Len>(piece));
    if (!Succeeded(rc)) return rc;
    if (rc == kSuccessWithInfo) answer = rc;
    sent += piece;
  } while (sent < size);
  return answer;
}

/// The engine's calendar values from the client's structures and back. Times carry
/// hundredths of a second; finer fractions are dropped.
Date ToDate(const DateStruct& date);
Time ToTime(const TimeStruct& time);
DateTime ToDateTime(const TimestampStruct& stamp);
DateStruct ToDateStruct(const Date& date);
TimeStruct ToTimeStruct(const Time& time);
TimestampStruct ToTimestampStruct(const DateTime& stamp);

}  // namespace kyr::cli
