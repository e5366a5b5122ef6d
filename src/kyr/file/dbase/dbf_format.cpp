#include "kyr/file/dbase/dbf_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "kyr/engine/tools.h"
#include "kyr/file/dbase/file_bytes.h"
#include "kyr/file/field_number.h"

namespace kyr {

namespace {

using namespace dbase;

// Where the entries of the header sit.
enum HeaderAt : std::size_t {
  kVersionAt = 0,
  kDateAt = 1,
  kRecordCountAt = 4,
  kHeaderLengthAt = 8,
  kRecordLengthAt = 10,
  kReservedAt = 12,
};

// Where the entries of a field descriptor sit.
enum DescriptorAt : std::size_t {
  kNameAt = 0,
  kTypeAt = 11,
  kLengthAt = 16,
  kDecimalsAt = 17,
};

constexpr std::size_t kHeaderSize = static_cast<std::size_t>(DbfLayout::HeaderSize);
constexpr std::size_t kDescriptorSize = static_cast<std::size_t>(DbfLayout::DescriptorSize);
constexpr std::size_t kNameSize = static_cast<std::size_t>(DbfLayout::NameSize);

// The deletion flag that comes before the fields of a record.
constexpr std::uint32_t kFlagSize = 1;

constexpr DbfVersion kReadableVersions[] = {
    DbfVersion::DBase3,        DbfVersion::DBase4,        DbfVersion::DBase5,
    DbfVersion::DBase5Memo,    DbfVersion::DBase3Memo,    DbfVersion::DBase4Memo,
    DbfVersion::DBase4SqlMemo, DbfVersion::DBase5SqlMemo, DbfVersion::FoxProMemo,
};

// Zero bytes stand for blanks in every field but text, where they end the value. One left
// inside the field stops a number as a blank would, so it need not be replaced.
std::string_view Trimmed(std::string_view field) {
  const auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (!field.empty() && blank(field.front())) field.remove_prefix(1);
  while (!field.empty() && blank(field.back())) field.remove_suffix(1);
  return field;
}

}  // namespace

bool IsReadableDbfVersion(std::uint8_t version) {
  return std::find(std::begin(kReadableVersions), std::end(kReadableVersions),
                   static_cast<DbfVersion>(version)) != std::end(kReadableVersions);
}

std::string_view MemoExtension(std::uint8_t version) {
  return version == static_cast<std::uint8_t>(DbfVersion::FoxProMemo) ? "fpt" : "dbt";
}

DbfHeader DbfHeader::Decode(std::span<const std::uint8_t, 32> bytes) {
  DbfHeader header;
  header.version = bytes[kVersionAt];
  std::copy_n(bytes.begin() + kDateAt, header.date.size(), header.date.begin());
  header.recordCount = Get32(&bytes[kRecordCountAt]);
  header.headerLength = Get16(&bytes[kHeaderLengthAt]);
  header.recordLength = Get16(&bytes[kRecordLengthAt]);
  std::copy_n(bytes.begin() + kReservedAt, header.reserved.size(), header.reserved.begin());
  return header;
}

void DbfHeader::Encode(std::span<std::uint8_t, 32> bytes) const {
  bytes[kVersionAt] = version;
  std::copy(date.begin(), date.end(), bytes.begin() + kDateAt);
  Put32(&bytes[kRecordCountAt], recordCount);
  Put16(&bytes[kHeaderLengthAt], headerLength);
  Put16(&bytes[kRecordLengthAt], recordLength);
  std::copy(reserved.begin(), reserved.end(), bytes.begin() + kReservedAt);
}

std::uint32_t DbfHeader::DescriptorRoom() const {
  std::uint32_t slots = headerLength == 0 ? 0 : (headerLength - 1u) / kDescriptorSize;
  return slots == 0 ? 0 : slots - 1;
}

bool DbfHeader::IsValid() const {
  return headerLength > 0 && recordLength > 0 && DescriptorRoom() >= 1 &&
         IsReadableDbfVersion(version);
}

std::optional<std::uint16_t> DbfHeader::LengthFor(std::size_t fields) {
  std::size_t length = kHeaderSize + fields * kDescriptorSize + sizeof kDbfHeaderTerminator;
  if (length > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(length);
}

void DbfField::Encode(std::span<std::uint8_t, 32> bytes) const {
  std::fill(bytes.begin(), bytes.end(), 0);
  std::memcpy(&bytes[kNameAt], name.data(), std::min(name.size(), kNameSize));
  bytes[kTypeAt] = static_cast<std::uint8_t>(type);
  bytes[kLengthAt] = static_cast<std::uint8_t>(length);
  // A text field of more than 255 bytes, as other writers make them, keeps the high byte of its
  // length where numbers keep their decimals; the record length tells readers which it is.
  bytes[kDecimalsAt] =
      type == 'C' && length > 0xFF ? static_cast<std::uint8_t>(length >> 8) : decimals;
}

bool DecodeDbfFields(std::string_view bytes, const DbfHeader& header,
                     std::vector<DbfField>& fields) {
  fields.clear();
  std::uint32_t room =
      std::min<std::uint32_t>(header.DescriptorRoom(), bytes.size() / kDescriptorSize);
  std::uint32_t plain = kFlagSize;
  std::uint32_t wide = kFlagSize;
  for (std::uint32_t i = 0; i < room; ++i) {
    const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * kDescriptorSize;
    if (d[0] == kDbfHeaderTerminator) break;
    DbfField field;
    std::size_t nameLength = 0;
    while (nameLength < kNameSize && d[kNameAt + nameLength] != 0) ++nameLength;
    field.name.assign(reinterpret_cast<const char*>(d + kNameAt), nameLength);
    field.type = static_cast<char>(d[kTypeAt]);
    field.length = d[kLengthAt];
    field.decimals = d[kDecimalsAt];
    // No dBase III descriptor lacks its name, type or length: these bytes are of another layout,
    // such as the longer descriptors of dBase 7, and read as rows they would be garbage.
    const bool typed = d[kTypeAt] > ' ';
    const bool sized = field.length != 0 || (field.type == 'C' && field.decimals != 0);
    if (nameLength == 0 || !typed || !sized) return false;
    plain += field.length;
    wide += field.length + (field.type == 'C' ? field.decimals * 256u : 0u);
    fields.push_back(std::move(field));
  }
  // Some writers keep 'C' lengths above 255 in the decimals byte; only the record length tells.
  bool wideText = plain != header.recordLength && wide == header.recordLength;
  std::uint32_t offset = kFlagSize;
  for (DbfField& field : fields) {
    if (wideText && field.type == 'C') {
      field.length = static_cast<std::uint16_t>(field.length + field.decimals * 256u);
      field.decimals = 0;
    }
    field.offset = offset;
    offset += field.length;
  }
  return !fields.empty() && offset <= header.recordLength;
}

namespace {

/// The fixed-point text of `value` with `decimals` digits after the point, as to_chars writes
/// it, for the values whose rounding one multiplication decides: below 2^40 once scaled, where
/// the product is off by less than 2^-13, and not within a thousandth of a tie. Returns its
/// length, or 0 when to_chars must decide.
std::size_t QuickFixed(double value, std::uint8_t decimals, char* out) {
  if (decimals > kExactDigits) return 0;
  const double scaled = std::fabs(value) * kPowersOfTen[decimals];
  if (!(scaled < 0x1p40)) return 0;
  const double whole = std::floor(scaled);
  const double rest = scaled - whole;
  if (std::fabs(rest - 0.5) < 1e-3) return 0;
  auto units = static_cast<std::uint64_t>(whole) + (rest > 0.5 ? 1u : 0u);
  // A negative value that rounds to zero keeps its sign in to_chars' text.
  if (units == 0 && std::signbit(value)) return 0;
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  while (count <= decimals) digits[count++] = '0';
  std::size_t length = 0;
  if (std::signbit(value)) out[length++] = '-';
  for (std::size_t i = count; i-- > 0;) {
    out[length++] = digits[i];
    if (i == decimals && decimals > 0) out[length++] = '.';
  }
  return length;
}

/// The days from 1 January of the year 0 to a possible date, counted in cycles of 400 years
/// that begin on 1 March.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  constexpr std::int64_t kDaysPerEra = 146097;
  // One era on, so that January and February of the year 0 need no negative division.
  year += 400 - (month <= 2);
  const std::int64_t era = year / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return (era - 1) * kDaysPerEra + dayOfEra;
}

}  // namespace

std::string_view DecodeDbfText(std::string_view field) {
  std::size_t end = field.find('\0');
  if (end == std::string_view::npos) end = field.size();
  // Trailing blanks go eight at a time while there are that many.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
  for (std::uint64_t word = 0; end >= sizeof word; end -= sizeof word) {
    std::memcpy(&word, field.data() + end - sizeof word, sizeof word);
    if (word != kEightBlanks) break;
  }
  while (end > 0 && field[end - 1] == ' ') --end;
  return field.substr(0, end);
}

std::optional<double> DecodeDbfNumber(std::string_view field) {
  std::string_view text = Trimmed(field);
  if (text.empty() ||
      (text.front() == '*' && text.find_first_not_of('*') == std::string_view::npos))
    return std::nullopt;
  // One sign at most: the quick way below reads a '-' after the '+' as a sign of its own.
  if (text.size() > 1 && text.front() == '+' && (text[1] == '-' || text[1] == '+'))
    return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  if (const std::optional<double> plain = PlainDecimal(text)) return plain;
  return ParseFieldNumber(text);
}

bool IsPossibleDate(const Date& date) {
  static constexpr std::uint8_t kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::uint16_t year = date.GetYear();
  std::uint16_t month = date.GetMonth();
  std::uint16_t day = date.GetDay();
  if (year > 9999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day <= 28 || leap;
}

std::optional<Date> DecodeDbfDate(std::string_view field) {
  std::string_view text = Trimmed(field);
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint32_t word = 0;
  std::from_chars(text.data(), text.data() + 8, word);
  Date date(word);
  if (!IsPossibleDate(date)) return std::nullopt;
  return date;
}

std::optional<double> DecodeDbfDayNumber(std::string_view field) {
  const std::string_view text = Trimmed(field);
  if (text.size() != 8) return std::nullopt;
  std::uint32_t word = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    word = word * 10 + static_cast<std::uint32_t>(c - '0');
  }
  // The word is a date's own form, so the checks are those of the date it makes.
  const Date date(word);
  if (!IsPossibleDate(date)) return std::nullopt;
  static const std::int64_t nullDay = DaysFromCivil(
      KyrTools::kNullDate.GetYear(), KyrTools::kNullDate.GetMonth(), KyrTools::kNullDate.GetDay());
  return static_cast<double>(DaysFromCivil(date.GetYear(), date.GetMonth(), date.GetDay()) -
                             nullDay);
}

std::optional<bool> DecodeDbfLogical(std::string_view field) {
  std::string_view text = Trimmed(field);
  if (text.empty() || text.front() == '?') return std::nullopt;
  switch (text.front()) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
    case 'J':
    case 'j':
      return true;
    default:
      return false;
  }
}

std::uint32_t DecodeDbfMemoBlock(std::string_view field) {
  std::string_view text = Trimmed(field);
  std::uint32_t block = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), block);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return block;
}

void EncodeDbfText(std::string_view text, TextEncoding encoding, std::span<char> field) {
  std::size_t length = encoding == TextEncoding::System ? Utf8Cut(text, field.size())
                                                        : std::min(text.size(), field.size());
  std::fill(field.begin(), field.end(), ' ');
  std::copy_n(text.data(), length, field.begin());
}

bool EncodeDbfNumber(double value, std::uint8_t decimals, std::span<char> field, double& stored) {
  // The fixed-point text that KyrTools::ToString(value, decimals, 'F') gives, written without
  // an allocation; a text that does not fit the room does not fit the field either.
  std::array<char, 64> room{};
  if (!std::isfinite(value) || field.size() >= room.size()) {
    String text = KyrTools::ToString(value, decimals, 'F');
    if (text.size() > field.size()) return false;
    std::fill(field.begin(), field.end(), '\0');
    std::copy(text.begin(), text.end(), field.begin());
  } else {
    std::size_t length = QuickFixed(value, decimals, room.data());
    if (length == 0) {
      const auto [end, error] = std::to_chars(room.data(), room.data() + room.size(), value,
                                              std::chars_format::fixed, int{decimals});
      if (error != std::errc()) return false;
      length = static_cast<std::size_t>(end - room.data());
    }
    if (length > field.size()) return false;
    std::fill(field.begin(), field.end(), '\0');
    std::copy_n(room.data(), length, field.begin());
  }
  stored = DecodeDbfNumber(std::string_view(field.data(), field.size())).value_or(0);
  return true;
}

bool EncodeDbfDate(const Date& date, std::span<char> field) {
  if (field.size() != 8 || !IsPossibleDate(date)) return false;
  char text[9];
  std::uint32_t word = date.GetDate();
  for (int i = 7; i >= 0; --i, word /= 10) text[i] = static_cast<char>('0' + word % 10);
  std::copy_n(text, 8, field.begin());
  return true;
}

void EncodeDbfLogical(bool value, std::span<char> field) {
  std::fill(field.begin(), field.end(), ' ');
  if (!field.empty()) field[0] = value ? 'T' : 'F';
}

bool EncodeDbfMemoBlock(std::uint32_t block, std::span<char> field) {
  char digits[16];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, block);
  auto count = static_cast<std::size_t>(end - digits);
  if (error != std::errc() || count > field.size()) return false;
  std::fill(field.begin(), field.end(), '0');
  std::copy(digits, end, field.end() - static_cast<std::ptrdiff_t>(count));
  return true;
}

void EncodeDbfNull(std::span<char> field) { std::fill(field.begin(), field.end(), ' '); }

}  // namespace kyr
