/*
 * Builds and copies index keys and makes their operand value on demand. The text or number is the
 * key's content, and value_ is only a cache that Value() fills from it, so copies and moves carry
 * both along.
 */
#include "kyr/file/dbase/ndx_key.h"

#include <utility>

namespace kyr {

KYR_DEFINE_TYPE(KyrNDXKey)

KyrNDXKey::KyrNDXKey(KyrDatabaseType type, std::uint32_t record)
    : KyrOperand(type), record_(record) {}

KyrNDXKey KyrNDXKey::Text(const wum::OUString& text, std::uint32_t record) {
  KyrNDXKey key(KyrDatabaseType::VarChar, record);
  // An empty text leaves hasValue_ false, so it becomes the same key as NULL and Value() gives it
  // a void value.
  if (!text.empty()) {
    key.hasValue_ = true;
    key.text_ = text;
  }
  return key;
}

KyrNDXKey KyrNDXKey::Number(double number, std::uint32_t record) {
  KyrNDXKey key(KyrDatabaseType::Double, record);
  key.hasValue_ = true;
  key.number_ = number;
  return key;
}

KyrNDXKey::KyrNDXKey(const KyrNDXKey& other)
    : KyrOperand(other.GetOperandType()),
      record_(other.record_),
      hasValue_(other.hasValue_),
      value_(other.value_),
      text_(other.text_),
      number_(other.number_) {}

KyrNDXKey& KyrNDXKey::operator=(const KyrNDXKey& other) {
  // The type must follow the content: a default key is VARCHAR, and without this line it would
  // compare its empty text after a number was assigned to it.
  operandType_ = other.GetOperandType();
  record_ = other.record_;
  hasValue_ = other.hasValue_;
  value_ = other.value_;
  text_ = other.text_;
  number_ = other.number_;
  return *this;
}

KyrNDXKey::KyrNDXKey(KyrNDXKey&& other) noexcept
    : KyrOperand(other.GetOperandType()),
      record_(other.record_),
      hasValue_(other.hasValue_),
      value_(std::move(other.value_)),
      text_(std::move(other.text_)),
      number_(other.number_) {}

KyrNDXKey& KyrNDXKey::operator=(KyrNDXKey&& other) noexcept {
  operandType_ = other.GetOperandType();
  record_ = other.record_;
  hasValue_ = other.hasValue_;
  value_ = std::move(other.value_);
  text_ = std::move(other.text_);
  number_ = other.number_;
  return *this;
}

const ODbVariant* KyrNDXKey::Value() const {
  if (!value_) {
    if (!hasValue_) {
      // The void value is cached too, so later calls for a NULL key return the same object.
      value_ = new ODbVariant();
    } else if (IsText(operandType_)) {
      XaqAny any;
      any.setString(text_);
      value_ = new ODbVariant(any);
    } else {
      value_ = new ODbVariant(number_);
    }
  }
  return value_.get();
}

}  // namespace kyr
