/*
 * Moves values between the engine's variants and the raw buffers that the Oracle client reads and
 * writes. For results, DescribeResult makes one slot per select-list column and registers its
 * address, a fetch fills the slots, and FixResultRow turns them into row values. For parameters,
 * BindParameters has FillSlot choose an external type and write the bytes, then binds the slot by
 * name before execution. Slots are held by pointer because the client keeps their addresses
 * between calls. Text crosses through Encoded and Decoded, which convert between the system
 * encoding and the connection's character set.
 */
#include <charconv>
#include <cstring>
#include <limits>

#include "kyr/cursor/row.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/drivers/oracle7/connection.h"
#include "kyr/drivers/oracle7/cursor.h"
#include "kyr/drivers/oracle7/rewrite.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/value_kind.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using T = KyrDatabaseType;
using oci::Extype;

constexpr oci::ClientLong kNameRoom = 255;
/// Room for a number as text: 40 digits, sign, point, exponent and the terminator.
constexpr int kNumberTextSize = 64;
/// Room for a ROWID or another value that the server gives as text.
constexpr int kOtherTextSize = 256;
// One byte each for century, year, month, day, hour, minute and second.
constexpr int kDateSize = 7;
// Has to equal the size of the std::int64_t that FillSlot copies into the buffer; kFloatSize does
// the same for a double.
constexpr int kIntegerSize = 8;
constexpr int kFloatSize = 8;
/// The length that result columns of numbers report.
constexpr std::uint32_t kNumberColumnLength = 38;
/// The server's DATE form counts centuries and years from 100, and hours, minutes and
/// seconds from 1.
constexpr int kExcess = 100;
constexpr int kClockExcess = 1;

bool IsInteger(T type) {
  return type == T::TinyInt || type == T::SmallInt || type == T::Integer || type == T::BigInt;
}

// Decides which result columns are fetched as text and which parameters FillSlot may retype by
// their value.
bool IsNumber(T type) {
  return IsInteger(type) || type == T::Decimal || type == T::Numeric || type == T::Real ||
         type == T::Double || type == T::Currency;
}

template <class Integer>
bool Fits(std::int64_t value) {
  return value >= std::numeric_limits<Integer>::min() &&
         value <= std::numeric_limits<Integer>::max();
}

/// A number as the server wrote it, in the narrowest value that the column's type allows and
/// that holds it whole; false when no value holds it whole.
bool NumberValue(const char* text, std::size_t length, T type, XaqAny& value) {
  // The whole text must be consumed, so an empty text or trailing characters give false. In a
  // SmallInt column "123" becomes a 16-bit value and "40000" a 32-bit one; in a BigInt column
  // "123" is still 64-bit.
  const char* end = text + length;
  if (IsInteger(type)) {
    std::int64_t whole = 0;
    const auto [rest, error] = std::from_chars(text, end, whole);
    // Beyond 64 bits a double would keep only some of the digits.
    if (error == std::errc::result_out_of_range) return false;
    // A fraction such as "12.5" stops the integer parse at the point. It is not an error: the text
    // is read again below as a double.
    if (error == std::errc() && rest == end) {
      if ((type == T::TinyInt || type == T::SmallInt) && Fits<std::int16_t>(whole)) {
        value.setINT16(static_cast<std::int16_t>(whole));
      } else if (type != T::BigInt && Fits<std::int32_t>(whole)) {
        value.setINT32(static_cast<std::int32_t>(whole));
      } else {
        value.setINT64(whole);
      }
      return true;
    }
  }
  double real = 0;
  const auto [rest, error] = std::from_chars(text, end, real);
  if (error != std::errc() || rest != end) return false;
  value.setDouble(real);
  return true;
}

XaqAny BytesValue(const unsigned char* data, std::size_t length) {
  XaqAny value;
  // The value stays void, which the engine sees as null.
  if (length == 0) return value;  // the server stores no empty bytes
  const ByteSequence sequence(data, static_cast<std::uint32_t>(length));
  value.set(&sequence, ByteSequence_getReflection());
  return value;
}

XaqAny DateValue(const unsigned char* d) {
  XaqAny value;
  // Bytes 120, 124, 2, 29, 15, 31, 1 give (120 - 100) * 100 + (124 - 100) = 2024, so 29 February
  // 2024, 14:30:00.
  const int year = (d[0] - kExcess) * kExcess + (d[1] - kExcess);
  const DateTime moment(Date(d[3], d[2], static_cast<std::uint16_t>(year)),
                        Time(static_cast<std::uint32_t>(d[4] - kClockExcess),
                             static_cast<std::uint32_t>(d[5] - kClockExcess),
                             static_cast<std::uint32_t>(d[6] - kClockExcess)));
  value.set(&moment, DateTime_getReflection());
  return value;
}

// The reverse of DateValue: the year 1999 is written as 119 and 199. The form has no place for
// fractions of a second, so they are not sent. The caller provides at least kDateSize bytes.
void PutDate(const DateTime& moment, unsigned char* d) {
  const int year = moment.GetYear();
  d[0] = static_cast<unsigned char>(year / kExcess + kExcess);
  d[1] = static_cast<unsigned char>(year % kExcess + kExcess);
  d[2] = static_cast<unsigned char>(moment.GetMonth());
  d[3] = static_cast<unsigned char>(moment.GetDay());
  d[4] = static_cast<unsigned char>(moment.GetHour() + kClockExcess);
  d[5] = static_cast<unsigned char>(moment.GetMin() + kClockExcess);
  d[6] = static_cast<unsigned char>(moment.GetSec() + kClockExcess);
}

}  // namespace

std::string KyrORCL7Cursor::Encoded(const String& text) const {
  const KyrORCL7Connection* connection = Connection();
  // Without a connection the text is taken to be in the system encoding and passes unchanged;
  // Decoded follows the same rule.
  const TextEncoding encoding = connection ? connection->GetCharacterSet() : TextEncoding::System;
  return encoding == TextEncoding::System ? std::string(text)
                                          : ConvertString(text, TextEncoding::System, encoding);
}

String KyrORCL7Cursor::Decoded(const char* text, std::size_t length) const {
  const KyrORCL7Connection* connection = Connection();
  const TextEncoding encoding = connection ? connection->GetCharacterSet() : TextEncoding::System;
  const std::string_view bytes(text, length);
  return encoding == TextEncoding::System ? String(bytes)
                                          : ConvertString(bytes, encoding, TextEncoding::System);
}

void KyrORCL7Cursor::DescribeResult() {
  KyrORCL7Connection* connection = Connection();
  KyrColumns* columns = GetResultColumns();
  // Needs a parsed statement, since odescr reads the select list from the client cursor. A count
  // above 1 means that the columns are already there.
  if (!connection || !columns || columns->Count() > 1 || !parsed_) return;
  results_.clear();
  // The number of columns is not known beforehand. Positions count from 1, and the loop runs until
  // the client says that there is no such column, which is the normal end and sets no error.
  for (int position = 1;; ++position) {
    oci::ClientLong size = 0;
    // Goes in as the room in the name buffer and comes back as the length of the name, so it is
    // set afresh for each column.
    oci::ClientLong nameLength = kNameRoom;
    oci::ClientLong displaySize = 0;
    std::int16_t serverType = 0;
    std::int16_t precision = 0;
    std::int16_t scale = 0;
    std::int16_t nullOk = 1;
    std::array<signed char, kNameRoom + 1> name{};
    oci::odescr(handle_, position, &size, &serverType, name.data(), &nameLength, &displaySize,
                &precision, &scale, &nullOk);
    const std::uint16_t code = handle_.cda.ReturnCode();
    if (code == oci::kVarNotInSelectList) return;
    if (code != oci::kSuccess) {
      SetNativeError();
      return;
    }
    Extype external = Extype::VarChar2;
    T type = T::VarChar;
    const bool known =
        oci::IntypeToExtype(static_cast<oci::Intype>(serverType), external, type, precision, scale);
    // A ROWID or a type without a mapping reads as text.
    if (!known || type == T::Bookmark) type = T::VarChar;
    auto slot = std::make_unique<Slot>();
    slot->type = type;
    // At least 1, so that a column described with size 0 still gets a buffer.
    const int described = std::max<oci::ClientLong>(size, 1);
    std::uint32_t length = static_cast<std::uint32_t>(described);
    std::uint16_t columnScale = static_cast<std::uint16_t>(std::max<std::int16_t>(scale, 0));
    int bound = described;
    if (IsNumber(type)) {
      // Numbers come as text, so that every digit and the fraction arrive.
      slot->external = Extype::String;
      bound = kNumberTextSize;
      length = kNumberColumnLength;
      if (!IsInteger(type)) columnScale = 0;
    } else if (type == T::LongVarChar || type == T::LongVarBinary) {
      slot->external = type == T::LongVarChar ? Extype::Long : Extype::LongRaw;
      bound = static_cast<int>(oci::kLongBufferSize);
      length = oci::kLongBufferSize;
    } else if (type == T::VarBinary) {
      slot->external = Extype::Raw;
    } else if (type == T::Timestamp) {
      slot->external = Extype::Date;
      bound = kDateSize;
      length = kDateSize;
    } else {
      slot->external = Extype::VarChar2;
      // The text form of such a value can be longer than the size the server describes, so the
      // buffer gets at least 256 bytes.
      if (!known) bound = std::max(bound, kOtherTextSize);
    }
    // One byte more than the client may fill, for the terminator.
    slot->data.assign(static_cast<std::size_t>(bound) + 1, 0);
    // The client is told the size without the spare byte, which therefore stays zero and ends the
    // text.
    slot->bound = bound;
    // Held between 0 and 255, so that the decoding cannot run past the name buffer whatever length
    // came back.
    const std::size_t nameSize = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<oci::ClientLong>(nameLength, 0)), kNameRoom);
    const String columnName = Decoded(reinterpret_cast<const char*>(name.data()), nameSize);
    ColumnFlags flags{ColumnFlag::Writable};
    if (nullOk != 0) flags.Set(ColumnFlag::Nullable);
    if (const KyrTypeInfo* info = connection->GetColumnTypeInfo(type))
      flags.Set(catalog::SearchFlags(*info));
    ODbRef<KyrColumn> column =
        connection->CreateColumn(columnName, type, length, columnScale, flags);
    if (!column) return;
    // Taken before the append, so the position equals the column's index: the first described
    // column gets 1 when entry 0 is present.
    column->position = columns->Count();
    columns->Append(column);
    // Taken before the pointer moves into the list. The slot itself lives on the heap, so growth
    // of the list does not shift the addresses given to odefin, which each later fetch writes to.
    Slot& s = *slot;
    results_.push_back(std::move(slot));
    if (oci::odefin(handle_, position, s.data.data(), s.bound, s.external, &s.indicator, &s.length,
                    &s.code) != 0) {
      SetNativeError();
      return;
    }
  }
}

void KyrORCL7Cursor::FixResultRow() {
  ODbRow* row = GetFetchRow();
  const KyrColumns* columns = GetResultColumns();
  if (!row || !columns || results_.empty() || columns->Count() < 2) return;
  // Row entry 0 has no slot, so entry p belongs to results_[p - 1]. The loop stops at the shorter
  // of the two.
  for (std::size_t p = 1; p < row->size() && p <= results_.size(); ++p) {
    if (!(*row)[p]) continue;
    Slot& slot = *results_[p - 1];
    // A null leaves this void, and it is still assigned below, so the value of the row before does
    // not linger.
    XaqAny value;
    if (slot.indicator != -1 && slot.code != oci::kFetchedColumnNull) {
      // Capped at the buffer without its spare byte, in case the reported length is larger than
      // what was delivered.
      const std::size_t length = std::min<std::size_t>(slot.length, slot.data.size() - 1);
      const char* text = reinterpret_cast<const char*>(slot.data.data());
      switch (slot.external) {
        case Extype::String:
          // Numbers arrive ended by a zero byte, so their length comes from the text and not from
          // the slot. On failure the status names the column, and MoveImpl returns false because
          // of it.
          if (!NumberValue(text, std::strlen(text), slot.type, value)) {
            String message = KyrResId(KyrMessage::OracleNumberNotReadable);
            SearchAndReplace(message, "$name$", columns->at(static_cast<std::uint16_t>(p))->name);
            Status().Set(KyrStatusCode::Error, sqlstate::kOutOfRange, message, 0, {});
            return;
          }
          break;
        case Extype::Date:
          value = DateValue(slot.data.data());
          break;
        case Extype::Raw:
        case Extype::LongRaw:
          value = BytesValue(slot.data.data(), length);
          break;
        default:
          value.setString(StringToOUString(Decoded(text, length), TextEncoding::System));
          break;
      }
    }
    AssignValue(*(*row)[p], value);
  }
}

// Works in two steps: the parameter's type is first adjusted to the kind of the value, then the
// final type selects the external form and the bytes. A conversion that throws is caught in
// BindParameters.
bool KyrORCL7Cursor::FillSlot(Slot& slot, const KyrColumn& parameter, const ODbVariant& value) {
  const bool null = value.isNull();
  T type = parameter.type;
  const ValueKind kind = KindOf(value.getValue());
  // A parameter that the engine could only describe as text keeps the kind of its value.
  if (type == T::Char || type == T::VarChar) {
    // A 64-bit value in a VarChar parameter thus goes as an 8-byte integer. Kinds not named here,
    // such as Int32, go as text.
    if (kind == ValueKind::Bytes) type = T::VarBinary;
    if (kind == ValueKind::Int64) type = T::BigInt;
    if (kind == ValueKind::DateTime || kind == ValueKind::Date) type = T::Timestamp;
  }
  // A number goes as the value holds it, so that no fraction or digit is cut on the way: the
  // server compares and stores it by the column.
  const bool integral = kind == ValueKind::Byte || kind == ValueKind::Int16 ||
                        kind == ValueKind::Int32 || kind == ValueKind::Int64;
  const bool real = kind == ValueKind::Double || kind == ValueKind::Float;
  if (!null && type != T::Bit && IsNumber(type)) {
    // An Integer parameter holding 2.5 goes as a double and keeps its fraction, a Decimal one
    // holding 5 goes as an integer, and the string "12.34" goes as number text. A null keeps the
    // declared type.
    if (integral) type = T::BigInt;
    if (real) type = T::Double;
    if (kind == ValueKind::String) type = T::Numeric;
  }
  // An indicator of -1 makes the server take null and ignore the buffer, so the branches below
  // merely fill in zeros or leave it empty.
  slot.indicator = null ? -1 : 0;
  switch (type) {
    case T::Bit:
    case T::TinyInt:
    case T::SmallInt:
    case T::Integer:
    case T::BigInt:
    case T::Bookmark: {
      slot.external = Extype::Integer;
      slot.data.assign(kIntegerSize, 0);
      const std::int64_t whole = null             ? 0
                                 : type == T::Bit ? (value.toBOOL() ? 1 : 0)
                                                  : value.toINT64();
      std::memcpy(slot.data.data(), &whole, sizeof whole);
      break;
    }
    case T::Numeric:
    case T::Decimal:
    case T::Currency:
      // A number given as text may hold more digits than a double.
      if (!null && kind == ValueKind::String) {
        slot.external = Extype::String;
        const std::string text = OUStringToString(value.toString(), TextEncoding::System);
        slot.data.assign(text.begin(), text.end());
        // The terminator belongs to this external form and counts in the bound size: "12.34" is
        // bound with 6 bytes.
        slot.data.push_back(0);
        break;
      }
      [[fallthrough]];
    case T::Real:
    case T::Double: {
      slot.external = Extype::Float;
      slot.data.assign(kFloatSize, 0);
      const double real = null ? 0.0 : value.toDouble();
      std::memcpy(slot.data.data(), &real, sizeof real);
      break;
    }
    case T::Date:
    case T::Time:
    case T::Timestamp:
      slot.external = Extype::Date;
      slot.data.assign(kDateSize, 0);
      if (!null) PutDate(value.toDateTime(), slot.data.data());
      break;
    case T::Binary:
    case T::VarBinary:
    case T::LongVarBinary: {
      // The LONG RAW form is used just for LongVarBinary; both forms carry plain bytes without a
      // terminator.
      slot.external = type == T::LongVarBinary ? Extype::LongRaw : Extype::Raw;
      slot.data.clear();
      if (!null) {
        const ByteSequence bytes = value.toBytes();
        slot.data.assign(bytes.begin(), bytes.end());
      }
      break;
    }
    default: {
      slot.external = type == T::LongVarChar ? Extype::Long : Extype::VarChar2;
      slot.data.clear();
      if (!null) {
        // The size is taken after the conversion, because the number of bytes can change: "Müller"
        // has 6 characters but 7 bytes in UTF-8.
        const std::string text = Encoded(OUStringToString(value.toString(), TextEncoding::System));
        slot.data.assign(text.begin(), text.end());
      }
      break;
    }
  }
  slot.bound = static_cast<int>(slot.data.size());
  // The client needs an address even for an empty value.
  if (slot.data.empty()) slot.data.reserve(1);
  return true;
}

bool KyrORCL7Cursor::BindParameters() {
  const KyrColumns* columns = GetParameterColumns();
  const ODbRow* row = GetParameterRow();
  if (!columns) return true;
  // Slots are made once per statement and bound again before every execution, since their
  // values' lengths, and so their addresses, may change.
  if (parameters_.size() != columns->Count()) {
    parameters_.clear();
    for (std::uint16_t i = 0; i < columns->Count(); ++i)
      parameters_.push_back(std::make_unique<Slot>());
  }
  // Entry 0 is not a marker, so with a count of 3 the parameters 1 and 2 are bound. Slot 0 exists
  // just to keep the indexes equal.
  for (std::uint16_t i = 1; i < columns->Count(); ++i) {
    const KyrColumn& parameter = *columns->at(i);
    Slot& slot = *parameters_[i];
    bool filled = false;
    try {
      const ODbVariant null{};
      // A parameter without an entry in the row is bound as null; it is not an error.
      const ODbVariant* value = row && i < row->size() && (*row)[i] ? (*row)[i].get() : &null;
      filled = FillSlot(slot, parameter, *value);
    } catch (const Exception&) {
      filled = false;
    }
    // The first parameter that cannot be converted ends the binding, and OpenImpl then returns
    // before executing.
    if (!filled) {
      String message = KyrResId(KyrMessage::ParameterNotSet);
      SearchAndReplace(message, "$name$", parameter.name);
      Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
      return false;
    }
    // Must give the same name that NameParameters wrote into the statement for this marker, ":a1"
    // for the first.
    const String name = ":" + oracle7::BindName(i);
    // The client keeps the addresses of the data and the indicator and reads them at oexec, so the
    // slot must stay unchanged until then.
    if (oci::obndrv(handle_, reinterpret_cast<const unsigned char*>(name.c_str()), slot.data.data(),
                    slot.bound, slot.external, &slot.indicator) != 0) {
      SetNativeError();
      return false;
    }
  }
  return true;
}

}  // namespace kyr
