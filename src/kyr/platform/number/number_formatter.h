#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "kyr/platform/text/string.h"
#include "kyr/platform/time/date_time.h"
#include "kyr/platform/time/international.h"

namespace kyr {

class QwStream;

/// The kind of a number format. Date and time together make `DateTime`.
enum class NumberFormatType : std::uint16_t {
  Undefined = 0x000,  ///< no format, or a key the formatter does not know
  Date = 0x002,
  Time = 0x004,
  DateTime = 0x006,
  Currency = 0x008,
  Number = 0x010,
  Text = 0x100,
  Logical = 0x400,
};

/// Number formats by key, for one language, and the reading of number, date and time texts.
///
/// A format is a format code (see docs/formats/number-formats.md) with the language it was made
/// for. Every language has standard formats of each kind under fixed keys; other formats are
/// registered with `PutEntry` and numbered from `kFirstEntryKey` on. Key 0 is no format.
///
/// Date and time values are date numbers: days since the null date, the fraction being the time
/// of day. Every operation may be called from several threads at once.
class QwNumberFormatter {
 public:
  /// The first key that `PutEntry` hands out; the standard formats lie below it.
  static constexpr std::uint32_t kFirstEntryKey = 0x100000;
  /// The null date of a new formatter.
  static constexpr Date kDefaultNullDate{30, 12, 1899};

  /// A formatter whose own texts follow `language` (`System` is resolved at once).
  explicit QwNumberFormatter(Language language);
  QwNumberFormatter(const QwNumberFormatter&) = delete;
  QwNumberFormatter& operator=(const QwNumberFormatter&) = delete;
  ~QwNumberFormatter();

  /// The day that date number 0 stands for.
  Date GetNullDate() const;
  /// Moves the count of date numbers to begin at `date`, which must be valid. Answers whether it
  /// was.
  bool ChangeNullDate(Date date);

  /// The key of the standard format of a kind (one of `NumberFormatType` but Undefined) for a
  /// language; `System` and `DontKnow` stand for the formatter's language. 0 for other kinds.
  std::uint32_t GetStandardFormat(NumberFormatType kind, Language language) const;

  /// The code of a number format with `decimals` decimals (at most 255) and `leadingZeros`
  /// digits before the decimal point that are always shown (at least 1, at most 255), with a
  /// thousands separator when asked, and with negative numbers in red when asked. When `baseKey`
  /// names a currency format the result carries its currency symbol; otherwise it is a plain
  /// number format (as for the key 0). Codes are written alike in every language, so `language`
  /// changes nothing. The code is not registered.
  String GenerateFormat(std::uint32_t baseKey, Language language, bool thousands, bool negativeRed,
                        std::uint16_t decimals, std::uint16_t leadingZeros) const;

  /// Registers a format code for a language and answers its key: the key it already had when
  /// the same code was registered for the same language before, or 0 when the code is not a
  /// valid format code or no key is left.
  std::uint32_t PutEntry(const String& code, Language language);

  /// The kind of the format under a key; Undefined for 0 and for keys it does not know.
  NumberFormatType GetType(std::uint32_t key) const;

  /// Whether the text, blanks around it aside, is a number, a date, a time or a date and time.
  /// `key` on entry chooses the language the text is read in (that of its format; the
  /// formatter's for 0 or an unknown key). On success `number` is the value (a date number for
  /// dates and times) and `key` stays when its format is of the kind found, else becomes the
  /// standard format of that kind in that language; on failure both stay as they were.
  ///
  /// Numbers take the language's decimal and thousands separators (thousands in groups of
  /// three), a sign and an exponent. Dates are day, month and year in the language's order and
  /// with its date separator, or year-month-day with '-'; a year of two digits means 1930 to
  /// 2029. Times are hours and minutes, optionally seconds and a fraction of a second behind the
  /// decimal separator, with the language's time separator, on the 24-hour clock. A date and time
  /// are a date, blanks and a time.
  bool IsNumberFormat(std::string_view text, std::uint32_t& key, double& number) const;

  /// Writes the null date and the registered formats at the stream's position, in the saved form
  /// of docs/formats/number-formats.md, and flushes the stream. Answers whether the stream took
  /// all of it.
  bool Save(QwStream& stream) const;
  /// Reads what `Save` wrote, from the stream's position, in place of the null date and the
  /// registered formats. A failed read, an unknown version or damaged contents answer false and
  /// leave the formatter as it was. Either way the stream's byte order stays as it was.
  bool Load(QwStream& stream);

 private:
  struct Entry {
    String code;
    Language language;
    NumberFormatType type;
  };
  struct State;

  /// The format under a key, standard or registered.
  std::optional<Entry> Lookup(std::uint32_t key) const;
  static std::optional<State> ReadState(QwStream& stream);

  const Language language_;
  mutable std::mutex mutex_;
  Date nullDate_ = kDefaultNullDate;
  std::map<std::uint32_t, Entry> entries_;
  std::map<std::pair<Language, String>, std::uint32_t> keysByCode_;
  std::uint32_t nextKey_ = kFirstEntryKey;
};

}  // namespace kyr
