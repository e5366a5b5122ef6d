/*
 * Recognises number, date and time texts and keeps a registry of format codes by key. Keys below
 * `kFirstEntryKey` are computed: language and kind are packed into the key and the code is built
 * on demand, so nothing is stored for them. Registered codes live in two maps, key to entry and
 * language with code to key, which change together under the mutex. A code is classified by
 * scanning its sections before it is accepted, in `PutEntry` as in loading. `IsNumberFormat` takes
 * the language from the key, tries the readers in a fixed order and answers a standard key when
 * the kind differs.
 */
#include "kyr/platform/number/number_formatter.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "kyr/platform/io/stream.h"
#include "kyr/platform/number/ferro_math.h"

namespace kyr {
namespace {

// Standard keys are the language id shifted by kSlotBits, plus the slot of the kind.
constexpr std::uint32_t kSlotBits = 4;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
// The position fixes the slot, counted from 1, and with it the standard key, so reordering or
// inserting kinds would change the meaning of keys handed out before.
constexpr NumberFormatType kStandardKinds[] = {
    NumberFormatType::Number,  NumberFormatType::Currency, NumberFormatType::Date,
    NumberFormatType::Time,    NumberFormatType::DateTime, NumberFormatType::Text,
    NumberFormatType::Logical,
};
constexpr std::size_t kMaxSections = 4;
constexpr std::uint16_t kSavedFormVersion = 1;
// Not handed out as a key: when `nextKey_` arrives here the key space is used up, which keeps the
// increment from wrapping to 0.
constexpr std::uint32_t kNoMoreKeys = 0xFFFFFFFF;
constexpr std::uint16_t kMaxGeneratedDigits = 255;
constexpr std::uint16_t kCenturyWindowStart = 1930;  // two-digit years mean 1930 to 2029
constexpr std::int64_t kMsPerSecond = 1000;
constexpr double kMsPerDay = 86400000.0;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `word` must be in capitals, as only `text` is folded. This tests a prefix, so a caller that
// needs the whole word compares the lengths too, as `IsColour` does.
bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && std::equal(word.begin(), word.end(), text.begin(),
                                                  [](char w, char t) { return w == Upper(t); });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits at every `separator`; quotes and brackets are not looked at.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Checks neither for digits nor for overflow: the callers pass only digits, at most four of them.
// An empty text would give 0.
std::uint32_t ToNumber(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// ---- format codes ----------------------------------------------------------------------------

struct SectionScan {
  bool valid = true;
  bool date = false;
  bool time = false;
  bool digits = false;
  bool general = false;
  bool text = false;
  bool logical = false;
  bool currency = false;
};

constexpr std::string_view kColours[] = {"BLACK",   "BLUE", "CYAN",  "GREEN",
                                         "MAGENTA", "RED",  "WHITE", "YELLOW"};

bool IsColour(std::string_view name) {
  return std::any_of(std::begin(kColours), std::end(kColours), [&](std::string_view colour) {
    return name.size() == colour.size() && StartsWithWord(name, colour);
  });
}

/// Characters that stand for themselves in a format code; '%' also scales the number.
bool IsLiteral(char c) {
  return std::string_view(" -+/:()$',.%").find(c) != std::string_view::npos;
}

// Walks the section once, token by token, and collects flags rather than a type, since one section
// can hold several kinds of token. Quoted text, escaped characters and brackets are consumed
// whole, so letters in them are not taken for date letters. A character that no branch knows makes
// the section invalid.
SectionScan ScanSection(std::string_view section) {
  SectionScan scan;
  // The date and time letters in order, so that M can be told apart as month or minute.
  String letters;
  std::size_t i = 0;
  auto fail = [&scan] {
    scan.valid = false;
    return scan;
  };
  while (i < section.size()) {
    const char c = section[i];
    const char u = Upper(c);
    const std::string_view rest = section.substr(i);
    if (c == '"') {
      const std::size_t close = section.find('"', i + 1);
      if (close == std::string_view::npos) return fail();
      i = close + 1;
    } else if (c == '\\') {
      if (i + 1 >= section.size()) return fail();
      i += 2;
    } else if (c == '[') {
      const std::size_t close = section.find(']', i + 1);
      if (close == std::string_view::npos) return fail();
      const std::string_view inside = section.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.front() == '$')
        scan.currency = true;
      else if (!IsColour(inside))
        return fail();
      i = close + 1;
    } else if (c == '0' || c == '#' || c == '?') {
      scan.digits = true;
      ++i;
    } else if (u == 'E' && i + 1 < section.size() &&
               (section[i + 1] == '+' || section[i + 1] == '-')) {
      if (!scan.digits) return fail();
      i += 2;
    } else if (StartsWithWord(rest, "GENERAL")) {
      scan.general = true;
      i += 7;
    } else if (StartsWithWord(rest, "BOOLEAN")) {
      scan.logical = true;
      i += 7;
    } else if (StartsWithWord(rest, "AM/PM") || StartsWithWord(rest, "A/P")) {
      scan.time = true;
      i += StartsWithWord(rest, "AM/PM") ? 5 : 3;
    } else if (u == 'Y' || u == 'D' || u == 'M' || u == 'H' || u == 'S') {
      letters += u;
      ++i;
    } else if (c == '@') {
      scan.text = true;
      ++i;
    } else if (IsLiteral(c)) {
      ++i;
    } else {
      return fail();
    }
  }
  for (std::size_t k = 0; k < letters.size(); ++k) {
    switch (letters[k]) {
      case 'Y':
      case 'D':
        scan.date = true;
        break;
      case 'H':
      case 'S':
        scan.time = true;
        break;
      case 'M': {
        // The nearest letters other than M decide. In "YYYY-MM-DD HH:MM" the first pair stands
        // between Y and D and is a month, while the last follows H and is minutes; in "MM:SS" the
        // S behind makes it minutes. Without such a neighbour M is a month.
        const std::size_t before = letters.find_last_not_of('M', k);
        const std::size_t after = letters.find_first_not_of('M', k);
        const bool minute = (before != String::npos && letters[before] == 'H') ||
                            (after != String::npos && letters[after] == 'S');
        (minute ? scan.time : scan.date) = true;
        break;
      }
    }
  }
  return scan;
}

NumberFormatType SectionType(const SectionScan& scan) {
  // The order of the tests is the precedence: date and time letters outweigh everything else, and
  // '@' counts only without digit placeholders or General. A section of literals alone, or a
  // currency bracket without a number, gives Undefined.
  if (scan.date || scan.time) {
    return scan.date && scan.time ? NumberFormatType::DateTime
           : scan.date            ? NumberFormatType::Date
                                  : NumberFormatType::Time;
  }
  if (scan.logical) return NumberFormatType::Logical;
  const bool number = scan.digits || scan.general;
  if (scan.text && !number) return NumberFormatType::Text;
  if (number) return scan.currency ? NumberFormatType::Currency : NumberFormatType::Number;
  return NumberFormatType::Undefined;
}

// The kind of a format code: that of its first section, every section being well formed.
NumberFormatType Classify(std::string_view code) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '\\') {
      ++i;  // the escaped character, if any, is the section's to judge
      continue;
    }
    if (code[i] == '"') quoted = !quoted;
    if (code[i] == ';' && !quoted) {
      sections.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(code.substr(start));
  if (sections.size() > kMaxSections) return NumberFormatType::Undefined;

  NumberFormatType type = NumberFormatType::Undefined;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const SectionScan scan = ScanSection(sections[s]);
    if (!scan.valid) return NumberFormatType::Undefined;
    // Later sections need only be well formed: "0;" is a Number although its second section is
    // empty. An empty code is one empty section and so Undefined.
    if (s == 0) type = SectionType(scan);
  }
  return type;
}

// The bracket that names the currency in a code, such as "[$€]"; empty when it has none.
String CurrencyTag(std::string_view code) {
  const std::size_t open = code.find("[$");
  const std::size_t close = code.find(']', open);
  return open == std::string_view::npos || close == std::string_view::npos
             ? String()
             : String(code.substr(open, close - open + 1));
}

String DateCode(const International& intl) {
  const String sep(1, intl.GetDateSep());
  switch (intl.GetDateFormat()) {
    case DateOrder::MonthDayYear:
      return "MM" + sep + "DD" + sep + "YYYY";
    case DateOrder::DayMonthYear:
      return "DD" + sep + "MM" + sep + "YYYY";
    case DateOrder::YearMonthDay:
      break;
  }
  return "YYYY" + sep + "MM" + sep + "DD";
}

String TimeCode(const International& intl) {
  const String sep(1, intl.GetTimeSep());
  return "HH" + sep + "MM" + sep + "SS";
}

String StandardCode(NumberFormatType kind, const International& intl) {
  switch (kind) {
    case NumberFormatType::Number:
      return "General";
    case NumberFormatType::Currency:
      return "#,##0.00 [$" + intl.GetCurrSymbol() + "]";
    case NumberFormatType::Date:
      return DateCode(intl);
    case NumberFormatType::Time:
      return TimeCode(intl);
    case NumberFormatType::DateTime:
      return DateCode(intl) + " " + TimeCode(intl);
    case NumberFormatType::Text:
      return "@";
    case NumberFormatType::Logical:
      return "BOOLEAN";
    case NumberFormatType::Undefined:
      break;
  }
  return {};
}

// Slots begin at 1 so that 0 can mean no standard format; Currency at index 1 gets slot 2.
std::uint32_t Slot(NumberFormatType kind) {
  const auto found = std::find(std::begin(kStandardKinds), std::end(kStandardKinds), kind);
  return found == std::end(kStandardKinds)
             ? 0
             : static_cast<std::uint32_t>(found - std::begin(kStandardKinds)) + 1;
}

// ---- reading texts ---------------------------------------------------------------------------

// A number in the language's notation, thousands separators only in groups of three.
std::optional<double> ReadNumber(std::string_view text, const International& intl) {
  const char decimalSep = intl.GetNumDecimalSep();
  const char thousandSep = intl.GetNumThousandSep();
  if (std::none_of(text.begin(), text.end(), IsDigit)) return std::nullopt;  // not inf or nan
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
  const std::size_t integerEnd = std::min(rest.find(decimalSep), rest.find_first_of("eE"));
  const std::string_view integer = rest.substr(0, integerEnd);
  // `StringToDouble` skips a thousands separator between any two digits, so the groups are checked
  // here first. With '.' as thousands separator, "1.234.567" is a number, while "01.02.2003" fails
  // on its second group and is left for `ReadDate`.
  if (integer.find(thousandSep) != std::string_view::npos) {
    const std::vector<std::string_view> groups = Split(integer, thousandSep);
    if (groups.front().empty() || groups.front().size() > 3) return std::nullopt;
    for (std::size_t g = 0; g < groups.size(); ++g)
      if (!AllDigits(groups[g]) || (g > 0 && groups[g].size() != 3)) return std::nullopt;
  }
  ParseStatus status = ParseStatus::Ok;
  const double value = FerroMath::StringToDouble(text, thousandSep, decimalSep, &status);
  if (status != ParseStatus::Ok) return std::nullopt;
  return value;
}

std::optional<std::uint16_t> ReadYear(std::string_view digits) {
  if (!AllDigits(digits) || (digits.size() != 2 && digits.size() != 4)) return std::nullopt;
  std::uint32_t year = ToNumber(digits);
  if (digits.size() == 2) {
    // The century of the window start is 1900, so "30" gives 1930, while "29" gives 1929, which
    // lies before the window and becomes 2029.
    const std::uint32_t windowCentury = kCenturyWindowStart / 100 * 100;
    year += windowCentury;
    if (year < kCenturyWindowStart) year += 100;
  }
  return static_cast<std::uint16_t>(year);
}

std::optional<Date> MakeDate(std::string_view day, std::string_view month, std::string_view year) {
  const auto dayOrMonth = [](std::string_view digits) {
    return AllDigits(digits) && digits.size() <= 2;
  };
  const std::optional<std::uint16_t> y = ReadYear(year);
  if (!y || !dayOrMonth(day) || !dayOrMonth(month)) return std::nullopt;
  const Date date(static_cast<std::uint16_t>(ToNumber(day)),
                  static_cast<std::uint16_t>(ToNumber(month)), *y);
  if (!date.IsValid()) return std::nullopt;
  return date;
}

std::optional<Date> ReadDate(std::string_view text, const International& intl) {
  const std::vector<std::string_view> fields = Split(text, intl.GetDateSep());
  if (fields.size() == 3) {
    std::optional<Date> date;
    switch (intl.GetDateFormat()) {
      case DateOrder::MonthDayYear:
        date = MakeDate(fields[1], fields[0], fields[2]);
        break;
      case DateOrder::DayMonthYear:
        date = MakeDate(fields[0], fields[1], fields[2]);
        break;
      case DateOrder::YearMonthDay:
        date = MakeDate(fields[2], fields[1], fields[0]);
        break;
    }
    if (date) return date;
  }
  // Reached also when there were three fields but no valid date. With '-' as date separator and
  // the day first, "2003-02-01" fails above because its first field is too long for a day, and is
  // read here as year, month, day. The year must have four characters, so "03-02-01" is not taken
  // here.
  const std::vector<std::string_view> iso = Split(text, '-');
  if (iso.size() == 3 && iso[0].size() == 4) return MakeDate(iso[2], iso[1], iso[0]);
  return std::nullopt;
}

// The milliseconds since midnight of a time of day.
std::optional<std::int64_t> ReadTime(std::string_view text, const International& intl) {
  constexpr std::uint32_t kHours = 24, kMinutes = 60, kSeconds = 60;
  constexpr std::size_t kMsDigits = 3;
  const std::vector<std::string_view> fields = Split(text, intl.GetTimeSep());
  if (fields.size() != 2 && fields.size() != 3) return std::nullopt;
  std::string_view seconds = fields.size() == 3 ? fields[2] : "00";
  std::string_view fraction;
  if (const std::size_t point = seconds.find(intl.GetNumDecimalSep());
      point != std::string_view::npos) {
    fraction = seconds.substr(point + 1);
    seconds = seconds.substr(0, point);
    if (!AllDigits(fraction)) return std::nullopt;
  }
  if (!AllDigits(fields[0]) || fields[0].size() > 2 || !AllDigits(fields[1]) ||
      fields[1].size() != 2 || !AllDigits(seconds) || seconds.size() != 2)
    return std::nullopt;
  const std::uint32_t h = ToNumber(fields[0]), m = ToNumber(fields[1]), s = ToNumber(seconds);
  if (h >= kHours || m >= kMinutes || s >= kSeconds) return std::nullopt;
  // The fraction is cut to three digits, not rounded, and filled up with zeros: "5" becomes 500
  // ms, "9999" becomes 999. With ':' and '.' as separators, "9:05:07.5" gives ((9 * 60 + 5) * 60 +
  // 7) * 1000 + 500 = 32707500.
  String ms(fraction.substr(0, kMsDigits));
  ms.resize(kMsDigits, '0');
  return ((std::int64_t{h} * kMinutes + m) * kSeconds + s) * kMsPerSecond + ToNumber(ms);
}

struct Reading {
  NumberFormatType type;
  double number;
};

}  // namespace

// The language is resolved once and is const afterwards, so the methods read `language_` without
// the lock.
QwNumberFormatter::QwNumberFormatter(Language language)
    : language_(International(language).GetLanguage()) {}

QwNumberFormatter::~QwNumberFormatter() = default;

Date QwNumberFormatter::GetNullDate() const {
  // The mutex is not recursive, so a method that holds it must not call this one or `Lookup`.
  std::lock_guard lock(mutex_);
  return nullDate_;
}

bool QwNumberFormatter::ChangeNullDate(Date date) {
  if (!date.IsValid()) return false;
  std::lock_guard lock(mutex_);
  nullDate_ = date;
  return true;
}

std::uint32_t QwNumberFormatter::GetStandardFormat(NumberFormatType kind, Language language) const {
  const std::uint32_t slot = Slot(kind);
  if (slot == 0) return 0;
  const Language resolved = language == Language::System || language == Language::DontKnow
                                ? language_
                                : International(language).GetLanguage();
  // The slot takes the low four bits: language id 0x0409 and Currency, slot 2, give 0x4092. An id
  // of at most 16 bits keeps the key at or below 0xFFFFF, so it cannot meet a registered key.
  return (static_cast<std::uint32_t>(resolved) << kSlotBits) | slot;
}

String QwNumberFormatter::GenerateFormat(std::uint32_t baseKey, Language, bool thousands,
                                         bool negativeRed, std::uint16_t decimals,
                                         std::uint16_t leadingZeros) const {
  constexpr std::uint16_t kGroup = 3;
  decimals = std::min(decimals, kMaxGeneratedDigits);
  leadingZeros = std::clamp<std::uint16_t>(leadingZeros, 1, kMaxGeneratedDigits);
  // With thousands the integer part shows one whole group and the separator: #,##0.
  const std::uint16_t places =
      thousands ? std::max<std::uint16_t>(leadingZeros, kGroup + 1) : leadingZeros;
  String code;
  // Counts down to the units place. With thousands and one leading zero there are 4 places: place
  // 3 gives '#' and, as a multiple of three, a ',', then places 2 and 1 give '#' and place 0 gives
  // '0', making "#,##0".
  for (std::uint16_t place = places; place-- > 0;) {
    code += place < leadingZeros ? '0' : '#';
    if (thousands && place > 0 && place % kGroup == 0) code += ',';
  }
  if (decimals > 0) code += '.' + String(decimals, '0');

  if (const std::optional<Entry> base = Lookup(baseKey);
      base && base->type == NumberFormatType::Currency)
    code += ' ' + CurrencyTag(base->code);
  // Comes last, so that the section for negative numbers repeats decimals and currency: "0.00"
  // becomes "0.00;[RED]-0.00". The right side is built from the old `code` before it is appended.
  if (negativeRed) code += ";[RED]-" + code;
  return code;
}

std::uint32_t QwNumberFormatter::PutEntry(const String& code, Language language) {
  const NumberFormatType type = Classify(code);
  if (type == NumberFormatType::Undefined) return 0;
  // System is replaced before the map is searched, or the same code would get one key for System
  // and another for the language it stands for.
  if (language == Language::System) language = language_;
  std::lock_guard lock(mutex_);
  // With the keys used up, codes registered earlier still get their key; only new ones are
  // answered with 0.
  if (nextKey_ == kNoMoreKeys) {
    const auto known = keysByCode_.find({language, code});
    return known == keysByCode_.end() ? 0 : known->second;
  }
  const auto [known, isNew] = keysByCode_.try_emplace({language, code}, nextKey_);
  if (isNew) {
    entries_.emplace(nextKey_, Entry{code, language, type});
    ++nextKey_;
  }
  return known->second;
}

NumberFormatType QwNumberFormatter::GetType(std::uint32_t key) const {
  const std::optional<Entry> format = Lookup(key);
  return format ? format->type : NumberFormatType::Undefined;
}

// Returns a copy, since `Load` may replace the map that holds the entry once the lock is released.
// Standard formats need no lock: they are built from the key alone.
std::optional<QwNumberFormatter::Entry> QwNumberFormatter::Lookup(std::uint32_t key) const {
  if (key < kFirstEntryKey) {
    const std::uint32_t slot = key & kSlotMask;
    const auto language = static_cast<Language>(key >> kSlotBits);
    const International intl(language);
    // Rejects slot 0, slots 8 to 15 and ids that `International` resolves to another language, so
    // that only keys of the form `GetStandardFormat` makes are known.
    if (slot == 0 || slot > std::size(kStandardKinds) || intl.GetLanguage() != language)
      return std::nullopt;
    const NumberFormatType kind = kStandardKinds[slot - 1];
    return Entry{StandardCode(kind, intl), language, kind};
  }
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

bool QwNumberFormatter::IsNumberFormat(std::string_view text, std::uint32_t& key,
                                       double& number) const {
  Language language = language_;
  // Stays Undefined for an unknown key; no reading has that type, so such a key is replaced on
  // success.
  NumberFormatType keyType = NumberFormatType::Undefined;
  if (const std::optional<Entry> format = Lookup(key)) {
    keyType = format->type;
    if (format->language != Language::DontKnow) language = format->language;
  }
  const Date nullDate = GetNullDate();
  const International intl(language);
  text = Trim(text);

  // With the null date 30 December 1899, 31 December 1899 at 06:00 gives 1 + 21600000 / 86400000 =
  // 1.25.
  const auto dateNumber = [&](Date date, std::int64_t ms) {
    return static_cast<double>(date - nullDate) + static_cast<double>(ms) / kMsPerDay;
  };
  std::optional<Reading> reading;
  // The order settles texts that more than one reader might take: a number wins over a date and a
  // date over a time. The split at a blank is tried last, and both of its parts must then be
  // readable on their own.
  if (const std::optional<double> value = ReadNumber(text, intl)) {
    reading = Reading{NumberFormatType::Number, *value};
  } else if (const std::optional<Date> date = ReadDate(text, intl)) {
    reading = Reading{NumberFormatType::Date, dateNumber(*date, 0)};
  } else if (const std::optional<std::int64_t> ms = ReadTime(text, intl)) {
    reading = Reading{NumberFormatType::Time, static_cast<double>(*ms) / kMsPerDay};
  } else if (const std::size_t blank = text.find_first_of(" \t"); blank != std::string_view::npos) {
    const std::optional<Date> datePart = ReadDate(text.substr(0, blank), intl);
    const std::optional<std::int64_t> timePart = ReadTime(Trim(text.substr(blank)), intl);
    if (datePart && timePart)
      reading = Reading{NumberFormatType::DateTime, dateNumber(*datePart, *timePart)};
  }
  if (!reading) return false;
  // The outputs are written only from here on, which leaves both untouched on failure. The kinds
  // must match exactly: a Currency key with a plain number becomes the standard Number key of the
  // same language.
  number = reading->number;
  if (keyType != reading->type) key = GetStandardFormat(reading->type, language);
  return true;
}

// Loaded contents are gathered here, apart from the members, so a stream that fails halfway
// changes nothing in the formatter.
struct QwNumberFormatter::State {
  Date nullDate;
  std::map<std::uint32_t, Entry> entries;
  std::map<std::pair<Language, String>, std::uint32_t> keysByCode;
};

bool QwNumberFormatter::Save(QwStream& stream) const {
  std::unique_lock lock(mutex_);
  // Copying under the lock and writing after it keeps other threads from waiting on the stream,
  // and the count and the entries written come from the same moment.
  const Date nullDate = nullDate_;
  const std::map<std::uint32_t, Entry> entries = entries_;
  lock.unlock();

  // The saved form is little-endian whatever the stream's own setting.
  const NumberFormatInt byteOrder = stream.GetNumberFormatInt();
  stream.SetNumberFormatInt(NumberFormatInt::LittleEndian);
  stream << kSavedFormVersion << nullDate.GetDate() << static_cast<std::uint32_t>(entries.size());
  // The map gives ascending keys, which `ReadState` insists on. The type is not written, since
  // `Classify` derives it again from the code.
  for (const auto& [key, entry] : entries)
    stream << key << static_cast<std::uint16_t>(entry.language) << entry.code;
  stream.SetNumberFormatInt(byteOrder);
  return stream.Flush();
}

bool QwNumberFormatter::Load(QwStream& stream) {
  const NumberFormatInt byteOrder = stream.GetNumberFormatInt();
  stream.SetNumberFormatInt(NumberFormatInt::LittleEndian);
  std::optional<State> state = ReadState(stream);
  // Restored before the test, so the byte order comes back on failure too.
  stream.SetNumberFormatInt(byteOrder);
  if (!state) return false;

  std::lock_guard lock(mutex_);
  nullDate_ = state->nullDate;
  // Must precede the move of `entries`. Numbering continues behind the highest loaded key,
  // 0x100004 giving 0x100005; `ReadState` refuses `kNoMoreKeys`, so the addition cannot wrap.
  nextKey_ = state->entries.empty() ? kFirstEntryKey : state->entries.rbegin()->first + 1;
  entries_ = std::move(state->entries);
  keysByCode_ = std::move(state->keysByCode);
  return true;
}

std::optional<QwNumberFormatter::State> QwNumberFormatter::ReadState(QwStream& stream) {
  // Every read is checked before its value is used: a short stream ends the loop at once, so a
  // damaged count costs nothing.
  const auto readOk = [&stream] { return IsSuccess(stream.GetError()) && !stream.IsEof(); };
  std::uint16_t version = 0;
  std::uint32_t nullDate = 0, count = 0;
  stream >> version >> nullDate >> count;
  if (!readOk() || version != kSavedFormVersion) return std::nullopt;

  State state{Date(nullDate), {}, {}};
  if (!state.nullDate.IsValid()) return std::nullopt;
  std::uint32_t lastKey = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t key = 0;
    std::uint16_t language = 0;
    String code;
    stream >> key >> language >> code;
    if (!readOk()) return std::nullopt;
    // Keys are written in ascending order, so this also refuses a key seen twice.
    if (key < kFirstEntryKey || key == kNoMoreKeys || key <= lastKey) return std::nullopt;
    const NumberFormatType type = Classify(code);
    if (type == NumberFormatType::Undefined) return std::nullopt;
    const auto lang = static_cast<Language>(language);
    // A code may appear once per language, otherwise the two maps would disagree about its key.
    // `code` is copied here and moved only in the next statement.
    if (!state.keysByCode.try_emplace({lang, code}, key).second) return std::nullopt;
    state.entries.emplace(key, Entry{std::move(code), lang, type});
    lastKey = key;
  }
  return state;
}

}  // namespace kyr
