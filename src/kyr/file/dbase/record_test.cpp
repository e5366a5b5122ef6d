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

bool KyrDBFRecordTest::RefusesText(const Term& term, std::string_view field) const {
  const std::string_view text = DecodeDbfText(field);
  if (text.empty()) return true;  // NULL
  const wum::OUString& literal = term.upperText;
  // In a character set of one unit a byte, texts of other lengths are never equal.
  if (singleByte_ && term.code == KyrOperatorCode::Equal && text.size() != literal.size())
    return true;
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
