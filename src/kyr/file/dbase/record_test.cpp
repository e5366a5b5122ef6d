#include "kyr/file/dbase/record_test.h"

#include <algorithm>

#include "kyr/file/dbase/dbf_format.h"
#include "kyr/file/text_match.h"

namespace kyr {

bool KyrDBFRecordTest::Refuses() const {
  for (const Term& term : terms_) {
    // A field beyond the record reads as NULL, which satisfies no comparison.
    if (term.offset + term.length > record_.size()) return true;
    const std::string_view field(record_.data() + term.offset, term.length);
    if (term.type == 'C' ? RefusesText(term, field) : RefusesNumber(term, field)) return true;
  }
  return false;
}

bool KyrDBFRecordTest::RefusesEqualText(const wum::OUString& literal,
                                        std::string_view field) const {
  // The text is the field up to its first zero byte, without trailing blanks. Only one of the
  // literal's length can be equal, so none whose field holds a blank in the literal's last
  // place.
  const std::size_t length = literal.size();
  if (length == 0 || length > field.size() || field[length - 1] == ' ') return true;
  bool differs = false;
  bool beyondAscii = false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte == 0) return true;  // a shorter text
    if (byte >= 0x80) {
      beyondAscii = true;
    } else if (ToUpperCase(byte) != literal[i]) {
      differs = true;
    }
  }
  // An ASCII unit that differs refuses the row whatever the text's length.
  if (differs && !beyondAscii) return true;
  const std::string_view rest = field.substr(length, field.find('\0', length) - length);
  if (rest.find_first_not_of(' ') != std::string_view::npos) return true;  // a longer text
  // A text of the literal's length: bytes beyond ASCII leave it to the evaluation.
  return !beyondAscii && differs;
}

bool KyrDBFRecordTest::RefusesText(const Term& term, std::string_view field) const {
  if (singleByte_ && term.code == KyrOperatorCode::Equal)
    return RefusesEqualText(term.upperText, field);
  const std::string_view text = DecodeDbfText(field);
  if (text.empty()) return true;  // NULL
  const wum::OUString& literal = term.upperText;
  // ASCII bytes are their own code units in every character set: the comparison of the
  // interpreter, unit by unit in upper case and a prefix first, can run on the bytes.
  // The first unit that differs decides; every byte after it need only be ASCII.
  int order = 0;
  const std::size_t common = std::min(text.size(), literal.size());
  const char16_t* units = literal.data();
  std::size_t i = 0;
  for (; i < common; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) return false;
    const char16_t unit = ToUpperCase(byte);
    if (unit != units[i]) {
      order = unit < units[i] ? -1 : 1;
      break;
    }
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  if (order == 0) order = text.size() < literal.size() ? -1 : text.size() > literal.size() ? 1 : 0;
  return !Satisfies(term.code, term.columnFirst ? order : -order);
}

bool KyrDBFRecordTest::RefusesNumber(const Term& term, std::string_view field) const {
  const std::optional<double> value =
      term.type == 'D' ? DecodeDbfDayNumber(field) : DecodeDbfNumber(field);
  if (!value) return true;  // NULL
  const double x = *value, y = term.number;
  if (x != x || y != y) return true;  // a NaN stands in no order
  const int order = x < y ? -1 : x > y ? 1 : 0;
  return !Satisfies(term.code, term.columnFirst ? order : -order);
}

}  // namespace kyr
