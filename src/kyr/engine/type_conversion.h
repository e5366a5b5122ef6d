#pragma once

#include <cstdint>

#include "kyr/platform/component/sequence.h"
#include "kyr/platform/component/type_converter.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/time/date_time.h"

namespace kyr {

class ODbVariant;

/// Reads a value as one kind. Every conversion throws `CannotConvertException` when it cannot;
/// the value is never changed.
///
/// - Integers (character, boolean, byte, short, long, 64-bit) convert to one another directly,
///   narrowing to their low bits. A boolean is true for every number but 0.
/// - Floating numbers truncate toward zero to an integer; a NaN, or a number whose integral
///   part does not fit the 32 bits of a long (64 bits for `toINT64`), is refused with reason
///   `OutOfRange`. They narrow to a byte or a short from the long.
/// - Texts go through the runtime's type converter (`xTypeConverter`), except that `toDouble`,
///   `toDate`, `toTime` and `toDateTime` first read a date, time or date-and-time text with
///   `KyrTools::ToDateTime` and take its date number. Without a converter the conversions that
///   need one throw with reason `NoConverter`. Numbers become texts through the converter too.
/// - Date numbers (doubles) convert to the calendar types through `KyrTools`; the calendar
///   types to date numbers, to each other and to the texts of `KyrTools::ToDateString` and its
///   siblings.
///   A date number whose day lies outside the years 0 to 9999 is refused with reason
///   `OutOfRange` by `toDate` and `toDateTime`.
/// - `toBytes` gives the value's bytes in the host's byte order: a string its 16-bit units, a
///   calendar value the units of its text, a byte sequence a copy; a void value no bytes.
///
/// Anything else (void, other structures and sequences, unknown kinds) is refused with reason
/// `TypeNotSupported`.
class ODbTypeConversion {
 public:
  ODbTypeConversion() = delete;

  /// The converter that the conversions of texts and numbers share. The environment sets it when
  /// it is made and empties it when it goes.
  static XTypeConverterRef xTypeConverter;

  static bool toBOOL(const ODbVariant& value);
  static std::uint8_t toBYTE(const ODbVariant& value);
  static std::int16_t toINT16(const ODbVariant& value);
  static std::int32_t toINT32(const ODbVariant& value);
  static std::int64_t toINT64(const ODbVariant& value);
  static float toFloat(const ODbVariant& value);
  static double toDouble(const ODbVariant& value);
  static wum::OUString toString(const ODbVariant& value);
  static Date toDate(const ODbVariant& value);
  static Time toTime(const ODbVariant& value);
  static DateTime toDateTime(const ODbVariant& value);
  static ByteSequence toBytes(const ODbVariant& value);
};

}  // namespace kyr
