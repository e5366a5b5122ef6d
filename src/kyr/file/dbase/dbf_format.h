#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kyr/platform/text/encoding.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/time/date_time.h"

namespace kyr {

/// The bytes of a dBase table file: the 32-byte header, the 32-byte field descriptors after it,
/// and the records from the header length on, each a deletion flag and the fields without
/// separators. Integers are little-endian. docs/formats/dbase.md describes the layout.
enum class DbfLayout : std::uint16_t {
  HeaderSize = 32,
  DescriptorSize = 32,
  NameSize = 11,        ///< a field name, zero-padded
  MaxNameLength = 10,   ///< the longest name that is written
  MaxTextLength = 254,  ///< the longest 'C' field that is written
  MemoFieldLength = 10,
  DateFieldLength = 8,
  LogicalFieldLength = 1,
  CurrencyFieldLength = 10,
  CurrencyDecimals = 4,
};

inline constexpr std::uint8_t kDbfHeaderTerminator = 0x0D;
inline constexpr char kDbfLiveRecord = ' ';
inline constexpr char kDbfDeletedRecord = '*';

/// The version bytes that the driver reads; it writes DBase3 and DBase3Memo.
enum class DbfVersion : std::uint8_t {
  DBase3 = 0x03,
  DBase4 = 0x04,
  DBase5 = 0x05,
  DBase5Memo = 0x43,
  DBase3Memo = 0x83,
  DBase4Memo = 0x8B,
  DBase4SqlMemo = 0x8E,
  DBase5SqlMemo = 0xB3,
  FoxProMemo = 0xF5,
};

/// Whether the driver reads files that start with this version byte.
bool IsReadableDbfVersion(std::uint8_t version);
/// Whether a table of this version has a memo file beside it.
inline bool HasMemoFile(std::uint8_t version) { return version > 4; }
/// The extension of the memo file of a table of this version: "fpt" or "dbt".
std::string_view MemoExtension(std::uint8_t version);
/// Whether a field of this type letter holds the number of a block of the memo file: memos, and
/// the binary, general and picture fields that dBase IV and FoxPro keep there too.
inline bool HoldsMemoBlock(char type) {
  return type == 'M' || type == 'B' || type == 'G' || type == 'P';
}

/// The header of a table file.
struct DbfHeader {
  std::uint8_t version = static_cast<std::uint8_t>(DbfVersion::DBase3);
  std::array<std::uint8_t, 3> date{};  ///< year modulo 100, month, day of the last change
  std::uint32_t recordCount = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  std::array<std::uint8_t, 20> reserved{};

  /// Reads the 32 header bytes.
  static DbfHeader Decode(std::span<const std::uint8_t, 32> bytes);
  void Encode(std::span<std::uint8_t, 32> bytes) const;
  /// Whether the lengths and the version are ones the driver reads: a known version, a header
  /// long enough for one descriptor, and a record length above 0.
  bool IsValid() const;
  /// The number of descriptors that the header length leaves room for.
  std::uint32_t DescriptorRoom() const;
  /// The offset of record `record` (from 1).
  std::uint64_t RecordOffset(std::uint32_t record) const {
    return headerLength + std::uint64_t{record - 1} * recordLength;
  }
  /// The header length of a table of `fields` fields as written: the descriptors, then the
  /// terminator. Fails beyond 16 bits.
  static std::optional<std::uint16_t> LengthFor(std::size_t fields);
};

/// One field of a record, as its descriptor gives it.
struct DbfField {
  String name;  ///< the stored bytes up to the first zero, in the table's character set
  char type = 'C';
  std::uint16_t length = 0;
  std::uint8_t decimals = 0;
  std::uint32_t offset = 0;  ///< within the record, after the deletion flag

  /// Writes the 32-byte descriptor; the name is cut at 11 bytes. A 'C' field longer than 255
  /// bytes writes the high byte of its length as its decimals, as DecodeDbfFields reads it.
  void Encode(std::span<std::uint8_t, 32> bytes) const;
};

/// Reads the descriptors from `bytes`, the header bytes after the first 32. They end at a
/// descriptor that begins with the terminator, or when the header length is used up. A 'C'
/// field's decimals byte is taken as the high byte of its length when only that makes the
/// record length add up. False when there is no field or the fields overrun the record.
bool DecodeDbfFields(std::string_view bytes, const DbfHeader& header,
                     std::vector<DbfField>& fields);

/// The value decoders; each takes the field's bytes, and an empty result means NULL.
/// Text up to the first zero byte, without trailing blanks.
std::string_view DecodeDbfText(std::string_view field);
/// A number; blanks, zero bytes, asterisks (an overflowed field) or no number at all are NULL.
std::optional<double> DecodeDbfNumber(std::string_view field);
/// A date YYYYMMDD; any other text, 00000000 and impossible dates are NULL.
std::optional<Date> DecodeDbfDate(std::string_view field);
/// The same date as its day number (`KyrTools::ToDouble(Date)`), without making the date.
std::optional<double> DecodeDbfDayNumber(std::string_view field);
/// T, Y and J in either case are true, '?' and blanks NULL, any other letter false.
std::optional<bool> DecodeDbfLogical(std::string_view field);
/// The memo block a field refers to; 0 for none.
std::uint32_t DecodeDbfMemoBlock(std::string_view field);

/// The value encoders; each fills the whole field and answers false, leaving it alone, for a
/// value the field cannot hold.
/// Text left-aligned and blank-filled; cut at the field, but never inside a UTF-8 character
/// when `encoding` is the system's.
void EncodeDbfText(std::string_view text, TextEncoding encoding, std::span<char> field);
/// A number with `decimals` decimals, left-aligned and zero-filled. `stored` receives the
/// number as the field now reads.
bool EncodeDbfNumber(double value, std::uint8_t decimals, std::span<char> field, double& stored);
/// A date of the years 0 to 9999 as YYYYMMDD.
bool EncodeDbfDate(const Date& date, std::span<char> field);
void EncodeDbfLogical(bool value, std::span<char> field);
/// A block number with leading zeros.
bool EncodeDbfMemoBlock(std::uint32_t block, std::span<char> field);
/// Blanks: NULL in every field type.
void EncodeDbfNull(std::span<char> field);

/// Whether a date has a real month and day (and a year of 0 to 9999).
bool IsPossibleDate(const Date& date);

}  // namespace kyr
