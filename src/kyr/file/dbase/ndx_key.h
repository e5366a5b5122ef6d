#pragma once

#include <cstdint>

#include "kyr/file/code.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// One key of an NDX index with the record it belongs to. It is an operand, so that the
/// condition operators can judge it: VARCHAR for a character key, DOUBLE for a numeric one.
///
/// Keys are ordered by value, then by record: texts by their UTF-16 code units (a proper prefix
/// first), numbers numerically. NULL and the empty text are equal and come before every other
/// text; a numeric key has no NULL of its own (the index stores one as 0). Record 0 matches
/// every record, so that a search by value alone finds the first key of that value.
class KyrNDXKey : public KyrOperand {
  KYR_DECLARE_TYPE(KyrOperand)

 public:
  /// A key without value (NULL) of `type`.
  explicit KyrNDXKey(KyrDatabaseType type = KyrDatabaseType::VarChar, std::uint32_t record = 0);
  /// A text key; an empty text is NULL.
  static KyrNDXKey Text(const wum::OUString& text, std::uint32_t record);
  static KyrNDXKey Number(double number, std::uint32_t record);
  KyrNDXKey(const KyrNDXKey& other);
  KyrNDXKey& operator=(const KyrNDXKey& other);
  KyrNDXKey(KyrNDXKey&& other) noexcept;
  KyrNDXKey& operator=(KyrNDXKey&& other) noexcept;

  /// Whether keys of this column type are texts.
  static bool IsText(KyrDatabaseType type) {
    return type == KyrDatabaseType::VarChar || type == KyrDatabaseType::Char;
  }

  /// Never null: a NULL key holds a void value. The value is made when first asked for, as
  /// only the condition operators read it; searches and page reads compare text and number.
  const ODbVariant* Value() const override;
  bool IsNull() const { return !hasValue_; }
  /// The text of a character key (empty for NULL), the number of a numeric key (0 for NULL).
  const wum::OUString& GetText() const { return text_; }
  double GetNumber() const { return number_; }
  std::uint32_t GetRecord() const { return record_; }
  void SetRecord(std::uint32_t record) { record_ = record; }

  /// Less, Equal or Greater, this against `other`, as the class comment orders keys.
  StringCompare Compare(const KyrNDXKey& other) const {
    StringCompare order = CompareValue(other);
    if (order != StringCompare::Equal || record_ == 0 || other.record_ == 0) return order;
    if (record_ == other.record_) return StringCompare::Equal;
    return record_ > other.record_ ? StringCompare::Greater : StringCompare::Less;
  }
  /// The same, by value only.
  StringCompare CompareValue(const KyrNDXKey& other) const {
    if (IsText(operandType_)) {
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

 private:
  std::uint32_t record_ = 0;
  bool hasValue_ = false;
  /// The value as an operand, once Value() made it.
  mutable ODbRef<ODbVariant> value_;
  wum::OUString text_;
  double number_ = 0;
};

}  // namespace kyr
