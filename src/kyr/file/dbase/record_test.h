#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kyr/file/operators.h"
#include "kyr/file/record_test.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The quick test of a dBase table's current record: texts of 'C' fields and numbers of 'N',
/// 'F' and 'D' fields compared with literals, straight from the record's bytes. A text with a
/// byte outside ASCII is left to the evaluation, as its characters depend on the character set.
class KyrDBFRecordTest : public KyrFILERecordTest {
 public:
  struct Term {
    std::uint32_t offset;  ///< of the field in the record
    std::uint32_t length;
    char type;  ///< the field's letter
    KyrOperatorCode code;
    bool columnFirst;
    wum::OUString upperText;  ///< the literal of a text term, in upper case
    double number;            ///< the literal of a number term
  };

  /// `record` is the table's current record, which the test reads at every call; `singleByte`
  /// tells that the table's character set has one code unit a byte.
  KyrDBFRecordTest(const std::string& record, std::vector<Term> terms, bool singleByte)
      : record_(record), terms_(std::move(terms)), singleByte_(singleByte) {}

  bool Refuses() const override;

 private:
  bool RefusesText(const Term& term, std::string_view field) const;
  /// The equality of a text with a literal in a character set of one unit a byte, where texts
  /// of other lengths are never equal: read from the field without decoding its text first.
  bool RefusesEqualText(const wum::OUString& literal, std::string_view field) const;
  bool RefusesNumber(const Term& term, std::string_view field) const;

  const std::string& record_;
  std::vector<Term> terms_;
  bool singleByte_;
};

}  // namespace kyr
