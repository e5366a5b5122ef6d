#include "kyr/file/dbase/ndx_key.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrNDXKey)

KyrNDXKey::KyrNDXKey(KyrDatabaseType type, std::uint32_t record)
    : KyrOperand(type), record_(record), value_(new ODbVariant()) {}

KyrNDXKey KyrNDXKey::Text(const wum::OUString& text, std::uint32_t record) {
  KyrNDXKey key(KyrDatabaseType::VarChar, record);
  if (!text.empty()) {
    XaqAny any;
    any.setString(text);
    key.value_ = new ODbVariant(any);
    key.text_ = text;
  }
  return key;
}

KyrNDXKey KyrNDXKey::Number(double number, std::uint32_t record) {
  KyrNDXKey key(KyrDatabaseType::Double, record);
  key.value_ = new ODbVariant(number);
  key.number_ = number;
  return key;
}

KyrNDXKey::KyrNDXKey(const KyrNDXKey& other)
    : KyrOperand(other.GetOperandType()),
      record_(other.record_),
      value_(other.value_),
      text_(other.text_),
      number_(other.number_) {}

KyrNDXKey& KyrNDXKey::operator=(const KyrNDXKey& other) {
  operandType_ = other.GetOperandType();
  record_ = other.record_;
  value_ = other.value_;
  text_ = other.text_;
  number_ = other.number_;
  return *this;
}

StringCompare KyrNDXKey::CompareValue(const KyrNDXKey& other) const {
  if (IsText(GetOperandType())) {
    // NULL keys hold the empty text, so the code-unit order alone puts them first.
    int order = text_.compare(other.text_);
    return order < 0   ? StringCompare::Less
           : order > 0 ? StringCompare::Greater
                       : StringCompare::Equal;
  }
  if (number_ > other.number_) return StringCompare::Greater;
  if (number_ == other.number_) return StringCompare::Equal;
  return StringCompare::Less;
}

StringCompare KyrNDXKey::Compare(const KyrNDXKey& other) const {
  StringCompare order = CompareValue(other);
  if (order != StringCompare::Equal || record_ == 0 || other.record_ == 0) return order;
  if (record_ == other.record_) return StringCompare::Equal;
  return record_ > other.record_ ? StringCompare::Greater : StringCompare::Less;
}

}  // namespace kyr
