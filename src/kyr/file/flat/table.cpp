/*
 * Serves one delimited text file as a table that can only be read. `DescribeColumns` builds the
 * column list from the header and one sample line; after that `SeekRow` places the stream,
 * `ReadCurrentLine` reads a line and splits it, and `FetchRow` turns the fields into values.
 * `fields_` holds views into `currentLine_`, so the two must change together. Line readers return
 * false both at the end of the file and on an error, and callers tell the two apart by whether the
 * status is still a success.
 */
#include "kyr/file/flat/table.h"

#include <limits>
#include <optional>

#include "kyr/engine/environment.h"
#include "kyr/engine/tools.h"
#include "kyr/file/field_number.h"
#include "kyr/file/file_column.h"
#include "kyr/file/flat/connection.h"
#include "kyr/platform/io/file_stat.h"
#include "kyr/platform/number/number_formatter.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

// Length and scale only describe a guessed DECIMAL column. `ReadValue` does not round to them, so
// 1.239 is delivered with all its decimals.
constexpr std::uint32_t kDecimalLength = 15;
constexpr std::uint16_t kDecimalScale = 2;
constexpr std::uint32_t kTextLength = 255;
/// Thousands delimiters stand between groups of this many digits.
constexpr std::size_t kThousandsGroup = 3;

// Row positions are byte offsets, so they hold only while the file's content stays as it is.
constexpr StreamModes kReadMode{StreamMode::Read, StreamMode::NoCreate, StreamMode::ShareDenyWrite};

// Compares with the ASCII digits directly, so neither the locale nor a negative `char` matters, as
// they would with `std::isdigit`.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The date of a text of exactly the form YYYY-MM-DD, or none; an impossible date is void.
/// Whatever its language, the number formatter reads such a text as this date (four digits
/// are neither a day nor a month) and nothing else, so its answer is known without it.
std::optional<std::optional<Date>> IsoDate(std::string_view text) {
  // The outer optional says whether the text has the form, the inner one whether the date exists:
  // "5.3.2024" gives no outer value, "2024-02-30" an outer value with nothing in it.
  constexpr std::size_t kLength = 10;
  if (text.size() != kLength || text[4] != '-' || text[7] != '-') return std::nullopt;
  std::uint32_t parts[3] = {};
  std::size_t part = 0;
  for (std::size_t i = 0; i < kLength; ++i) {
    if (i == 4 || i == 7) {
      ++part;
      continue;
    }
    if (!IsDigit(text[i])) return std::nullopt;
    parts[part] = parts[part] * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  // The parts are filled in reading order but passed as day, month, year: "2024-03-05" gives parts
  // 2024, 3, 5 and the date (5, 3, 2024).
  const Date date(static_cast<std::uint16_t>(parts[2]), static_cast<std::uint16_t>(parts[1]),
                  static_cast<std::uint16_t>(parts[0]));
  // Both branches have the type `std::optional<Date>`, so the `nullopt` here becomes an empty
  // inner value. A plain `return std::nullopt` would instead say that the text has another form.
  return date.IsValid() ? std::optional<Date>(date) : std::nullopt;
}

}  // namespace

// Without a connection or an environment `formatter_` stays null; `GuessType` then finds no dates
// or times, and `ReadValue` gives NULL for columns of those types.
KyrFLATTable::KyrFLATTable(KyrFLATConnection* connection) : KyrFILETable(connection) {
  if (KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr)
    formatter_ = environment->GetNumberFormatter();
}

KyrFLATTable::~KyrFLATTable() = default;

// The cast is unchecked and relies on the constructor taking no other kind of connection.
const KyrFLATConnection& KyrFLATTable::Layout() const {
  return *static_cast<const KyrFLATConnection*>(GetFileConnection());
}

bool KyrFLATTable::FileOpen(bool readOnly) {
  if (!readOnly) return false;
  // Closing first drops the line and fields of an earlier opening, so a failed open leaves no old
  // row behind.
  FileClose();
  Status().SetCode(KyrStatusCode::Success);
  if (!stream_.Open(TableFile().GetFull(), kReadMode)) return ReportStreamError();
  // The size is found by seeking to the end, so the stream must go back to 0 before anything is
  // read. A file of exactly 100000 bytes still gets the small buffer.
  const std::uint64_t size = stream_.Seek(QwStream::kSeekToEnd);
  stream_.Seek(0);
  stream_.SetBufferSize(size <= kSmallFile ? kSmallBuffer : kLargeBuffer);
  return true;
}

void KyrFLATTable::FileClose() {
  stream_.Close();
  currentLine_.clear();
  fields_.clear();
}

bool KyrFLATTable::OpenImpl() {
  if (!KyrFILETable::OpenImpl()) return false;
  TablePrivileges privileges{TablePrivilege::Select};
  if (!FileStat::GetReadOnlyFlag(TableFile())) privileges.Set(TablePrivilege::Drop);
  SetPrivileges(privileges);
  return true;
}

bool KyrFLATTable::ReportStreamError() {
  Status().SetError(stream_, KyrFileType::Table);
  // The stream may have failed without an error that sets the status. The general error makes sure
  // that a caller who sees false does not take the failure for the end of the file.
  if (Status().IsSuccess())
    Status().SetError(static_cast<std::uint32_t>(IoError::General), KyrFileType::Table, GetName());
  stream_.ResetError();
  return false;
}

bool KyrFLATTable::ReadLine(String& line) {
  // Must be asked before the read, which moves the position. Only a line read from offset 0 can
  // carry the mark, and the row's position stays 0 although the mark is cut off.
  const bool first = stream_.Tell() == 0;
  if (stream_.ReadLine(line)) {
    // A byte-order mark that spreadsheet programs put before UTF-8 text is none of the text.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (first && line.starts_with(kUtf8Mark) && Layout().GetCharacterSet() == TextEncoding::System)
      line.erase(0, kUtf8Mark.size());
    return true;
  }
  // A false return always leaves the line empty, which `DescribeColumns` relies on when it tests
  // `header.empty()`.
  line.clear();
  if (!IsSuccess(stream_.GetError())) ReportStreamError();
  return false;
}

bool KyrFLATTable::ReadNonEmptyLine(String& line) {
  while (ReadLine(line))
    if (!line.empty()) return true;
  return false;
}

bool KyrFLATTable::DescribeColumns() {
  KyrColumns* columns = GetStoredColumns();
  if (!columns) return false;
  // More than one entry means that the file's columns were added before; adding them again would
  // double them.
  if (columns->Count() > 1) return true;
  const KyrFLATConnection& layout = Layout();
  stream_.Seek(0);
  String header;
  String sample;
  if (layout.HasHeader()) ReadNonEmptyLine(header);
  if (!Status().IsSuccess()) return false;
  const bool read = ReadLine(sample);
  // Without a header the first line that is not empty serves twice, giving the number of columns
  // and the sample. With a header, an empty line right after it stays the sample, and every column
  // becomes VARCHAR.
  if (!layout.HasHeader() || header.empty()) {
    if (read && sample.empty()) ReadNonEmptyLine(sample);
    header = sample;
  }
  if (!Status().IsSuccess()) return false;
  const char field = layout.GetFieldDelimiter();
  const char string = layout.GetStringDelimiter();
  const std::vector<KyrFLATString::Field> names = KyrFLATString::Split(header, field, string);
  const std::vector<KyrFLATString::Field> samples = KyrFLATString::Split(sample, field, string);
  for (std::size_t i = 0; i < names.size(); ++i) {
    String name = layout.HasHeader()
                      ? ConvertString(names[i].text, layout.GetCharacterSet(), TextEncoding::System)
                      : "C" + std::to_string(i + 1);
    const String plain = name;
    // The number is always added to `plain`, not to the last attempt: three columns named "a"
    // become a, a1, a2 and not a12. A header "a1", "a", "a" gives a1, a, a2, since a1 is taken.
    for (int k = 1; columns->Find(name); ++k) name = plain + std::to_string(k);
    ODbRef<KyrColumn> column =
        new KyrFILEColumn(name, KyrDatabaseType::VarChar, kTextLength, 0, {}, 0);
    // A sample line shorter than the header leaves its last columns with an empty field, which
    // makes them VARCHAR.
    GuessType(i < samples.size() ? samples[i] : KyrFLATString::Field(), *column);
    // The count before appending is the index that the column is about to get in the list.
    column->position = columns->Count();
    columns->Append(column);
  }
  return Status().IsSuccess();
}

bool KyrFLATTable::IsNumeric(const String& text, bool& decimal) const {
  const KyrFLATConnection& layout = Layout();
  const char decimalDelimiter = layout.GetDecimalDelimiter();
  const char thousands = layout.GetThousandsDelimiter();
  std::size_t decimals = 0;
  std::size_t integerLength = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (decimalDelimiter != 0 && c == decimalDelimiter) {
      if (++decimals > 1) return false;
      // The integer part ends at the decimal delimiter; without one it is the whole text.
      integerLength = i;
    } else if (!IsDigit(c) && (thousands == 0 || c != thousands)) {
      return false;
    }
  }
  decimal = decimals > 0;
  if (thousands == 0) return true;
  // Thousands delimiters, and only they, stand between the groups of the integer part.
  const std::string_view integer(text.data(), integerLength);
  // Groups are counted from the right. With ',' as the delimiter, "1,234" has length 5 and needs a
  // delimiter at i = 1, as (5 - 1) % 4 is 0. "1234" fails at i = 0, where (4 - 0) % 4 is 0 and a
  // digit stands.
  for (std::size_t i = 0; i < integer.size(); ++i) {
    const bool groupGap = (integer.size() - i) % (kThousandsGroup + 1) == 0;
    if ((integer[i] == thousands) != groupGap || (groupGap && i == 0)) return false;
  }
  return true;
}

void KyrFLATTable::GuessType(const KyrFLATString::Field& field, KyrColumn& column) const {
  constexpr ColumnFlags kNumberFlags{ColumnFlag::Searchable};
  constexpr ColumnFlags kTextFlags{ColumnFlag::Searchable, ColumnFlag::LikeSearchable,
                                   ColumnFlag::Nullable};
  // The text type is set first, so each early return below leaves a complete VARCHAR column.
  column.type = KyrDatabaseType::VarChar;
  column.length = kTextLength;
  column.scale = 0;
  column.flags = kTextFlags;
  // Quoted digits are text: the quotes say so.
  if (field.text.empty() || field.quoted) return;
  const KyrFLATConnection& layout = Layout();
  bool decimal = false;
  if (IsNumeric(field.text, decimal)) {
    column.flags = kNumberFlags;
    column.length = 0;
    // With no decimal delimiter set, no row can hold a fraction. With one set but absent from the
    // sample, other rows may still have decimals, hence DOUBLE.
    if (layout.GetDecimalDelimiter() == 0) {
      column.type = KyrDatabaseType::Integer;
    } else if (decimal) {
      column.type = KyrDatabaseType::Decimal;
      column.length = kDecimalLength;
      column.scale = kDecimalScale;
    } else {
      column.type = KyrDatabaseType::Double;
    }
    return;
  }
  std::uint32_t key = 0;
  double number = 0;
  if (!formatter_ || !formatter_->IsNumberFormat(field.text, key, number)) return;
  switch (formatter_->GetType(key)) {
    case NumberFormatType::Date:
      column.type = KyrDatabaseType::Date;
      break;
    case NumberFormatType::Time:
      column.type = KyrDatabaseType::Time;
      break;
    case NumberFormatType::DateTime:
      column.type = KyrDatabaseType::Timestamp;
      break;
    // What the formatter reads as another kind of number stays text, with its length of 255.
    default:
      return;
  }
  // Dates and times keep the text flags set above; only the length changes.
  column.length = 0;
}

bool KyrFLATTable::ReadCurrentLine(KyrRowPosition& rowPosition) {
  // The fields lie in the line that is read over now: each way out without a new split drops
  // them.
  const std::uint64_t start = stream_.Tell();
  if (!ReadLine(currentLine_)) {
    fields_.clear();
    // An error reported by `ReadLine` must not be overwritten by the end-of-data code.
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::NoData);
    return false;
  }
  const std::uint64_t end = stream_.Tell();
  // Row positions are 32 bits wide: a line that begins or ends beyond them cannot be named.
  if (end > std::numeric_limits<KyrRowPosition>::max()) {
    fields_.clear();
    Status().SetError(static_cast<std::uint32_t>(IoError::BadData), KyrFileType::Table, GetName());
    return false;
  }
  // The start is never beyond `end`, so the check above covers both casts. For "a;b" and "c;d",
  // each ended by LF, the first row is at 0 and `rowPosition` becomes 4, where the second begins.
  SetCurrentRowPosition(static_cast<KyrRowPosition>(start));
  rowPosition = static_cast<KyrRowPosition>(end);
  const KyrFLATConnection& layout = Layout();
  KyrFLATString::SplitInPlace(currentLine_, layout.GetFieldDelimiter(), layout.GetStringDelimiter(),
                              fields_);
  return true;
}

bool KyrFLATTable::SeekRow(KyrFileCursorPosition position, std::int64_t offset,
                           KyrRowPosition& rowPosition) {
  if (!stream_.IsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  switch (position) {
    case KyrFileCursorPosition::Bookmark:
      // A bookmark is used as a byte offset without looking for a line start, so it should be a
      // position that an earlier row gave.
      if (offset < 0 || offset > std::numeric_limits<KyrRowPosition>::max()) {
        Status().Set(KyrStatusCode::NoData);
        return false;
      }
      stream_.Seek(static_cast<std::uint64_t>(offset));
      return ReadCurrentLine(rowPosition);
    case KyrFileCursorPosition::First:
      rowPosition = 0;
      [[fallthrough]];
    case KyrFileCursorPosition::Next:
      break;
    default:
      Status().SetDriverNotCapableError();
      return false;
  }
  stream_.Seek(rowPosition);
  // Offset 0 means the header is still ahead. With "id;name" and "1;x", each ended by LF, First
  // skips 8 bytes, so the row is at 8 and the next position is 12.
  if (rowPosition == 0 && Layout().HasHeader()) {
    String header;
    if (!ReadNonEmptyLine(header)) {
      if (Status().IsSuccess()) Status().Set(KyrStatusCode::NoData);
      return false;
    }
  }
  return ReadCurrentLine(rowPosition);
}

void KyrFLATTable::ReadValue(std::string_view field, const KyrColumn& column,
                             const KyrFLATConnection& layout, ODbVariant& value) const {
  // Decoded into the value itself, which keeps its text's storage from row to row.
  XaqAny& target = value.getValueToFill();
  if (field.empty()) {
    target.clear();
    return;
  }
  switch (column.type) {
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
    case KyrDatabaseType::Integer:
    case KyrDatabaseType::Double: {
      const char thousands = layout.GetThousandsDelimiter();
      const char decimal = layout.GetDecimalDelimiter();
      if (thousands == 0 && (decimal == 0 || decimal == '.')) {
        // Already in the C form.
        if (const std::optional<double> number = ParseFieldNumber(field))
          target.setDouble(*number);
        else
          target.clear();
        break;
      }
      // The number in the C form; a field of the usual size needs no allocation for it.
      char room[kNumberRoom];
      String longer;
      char* plain = room;
      // Each character yields at most one in the result, so the field's own size is always room
      // enough.
      if (field.size() > sizeof room) {
        longer.resize(field.size());
        plain = longer.data();
      }
      std::size_t length = 0;
      for (const char c : field) {
        // With '.' for thousands and ',' for decimals, "1.234,5" becomes "1234.5".
        if (thousands != 0 && c == thousands) continue;
        plain[length++] = decimal != 0 && c == decimal ? '.' : c;
      }
      // Text that is no number is no value, rather than some number.
      if (const std::optional<double> number = ParseFieldNumber(std::string_view(plain, length)))
        target.setDouble(*number);
      else
        target.clear();
      break;
    }
    case KyrDatabaseType::Date:
    case KyrDatabaseType::Time:
    case KyrDatabaseType::Timestamp: {
      std::uint32_t key = 0;
      double number = 0;
      if (!formatter_) {
        target.clear();
      } else if (const std::optional<std::optional<Date>> iso = IsoDate(field)) {
        if (*iso)
          target.setDouble(KyrTools::ToDouble(**iso));
        else
          target.clear();
      } else if (formatter_->IsNumberFormat(field, key, number))
        target.setDouble(KyrTools::ToStandardDate(*formatter_, number));
      else
        target.clear();
      break;
    }
    default:
      StringToOUString(field, layout.GetCharacterSet(), target.setStringToFill());
      break;
  }
}

bool KyrFLATTable::FetchRow(ODbRow& row, const KyrColumns& columns, bool withValues) {
  SetRowPositionValue(row, GetCurrentRowPosition());
  row.setState(RowState::Present);
  if (!withValues || columns.Count() < 2) return Status().IsSuccess();
  const KyrFLATConnection& layout = Layout();
  // Entry 0 is no field of the file, so column i takes field i - 1.
  for (std::uint16_t i = 1; i < columns.Count() && i < row.size(); ++i) {
    if (!row[i]) continue;
    // A line with too few fields gives NULL for the rest; surplus fields are ignored.
    const std::string_view field = i - 1u < fields_.size() ? fields_[i - 1u].text : "";
    ReadValue(field, *columns.at(i), layout, *row[i]);
  }
  return Status().IsSuccess();
}

}  // namespace kyr
