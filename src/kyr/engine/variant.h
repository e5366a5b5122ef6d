#pragma once

#include <cstdint>

#include "kyr/platform/component/any.h"
#include "kyr/platform/component/sequence.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/ref_counted.h"
#include "kyr/platform/time/date_time.h"

namespace kyr {

/// One value of the component runtime. A void value is the NULL of SQL.
class OVariant {
 public:
  OVariant() = default;
  explicit OVariant(const XaqAny& value) : value_(value) {}
  OVariant(const OVariant&) = default;
  OVariant& operator=(const OVariant&) = default;
  virtual ~OVariant() = default;

  /// The value becomes a copy of the object at `data` read as `type`; a null `data` with the
  /// void reflection makes it void.
  virtual void set(const void* data, const Reflection* type);

  const XaqAny& getValue() const { return value_; }
  /// The value itself, for a reader that refills it in place; unlike `set`, this raises no
  /// modified mark.
  XaqAny& getValueToFill() { return value_; }
  bool isNull() const { return !value_.hasValue(); }

 private:
  XaqAny value_;
};

/// A column or parameter value: reference-counted (held through `ODbRef`) and carrying a
/// modified mark that `set` raises and the rows clear, by which a row edit tells the columns it
/// touched.
///
/// The conversions read the value as the kind they name, by the rules of `ODbTypeConversion`,
/// and throw `CannotConvertException` when it cannot be read so. Every conversion refuses a
/// void value, except `toBytes`, which gives no bytes.
class ODbVariant : public OVariant, public qev::OReference {
 public:
  /// A void value with a clear mark.
  ODbVariant() = default;
  explicit ODbVariant(double value);
  explicit ODbVariant(const XaqAny& value) : OVariant(value) {}
  /// The same value with a clear mark and a count of its own.
  ODbVariant(const ODbVariant& other) : OVariant(other), qev::OReference(other) {}
  /// Copies the value only: the mark and the count stay.
  ODbVariant& operator=(const ODbVariant& other);
  ~ODbVariant() override = default;

  /// As `OVariant::set`, and raises the mark, also when the value becomes void.
  void set(const void* data, const Reflection* type) override;

  bool isModified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }

  virtual bool toBOOL() const;
  virtual std::uint8_t toBYTE() const;
  virtual std::int16_t toINT16() const;
  virtual std::int32_t toINT32() const;
  virtual std::int64_t toINT64() const;
  virtual float toFloat() const;
  virtual double toDouble() const;
  virtual wum::OUString toString() const;
  virtual Date toDate() const;
  virtual Time toTime() const;
  virtual DateTime toDateTime() const;
  virtual ByteSequence toBytes() const;

 private:
  bool modified_ = false;
};

/// Whether two values are equal: of one type (equal reflections) and holding the same number,
/// text, calendar word or bytes. Two voids are equal; floating numbers compare as IEEE numbers
/// do (a NaN equals nothing, 0.0 equals -0.0); texts compare unit by unit, with regard to case.
/// Structures other than the calendar types, and sequences other than of bytes, are never equal.
bool areEqual(const XaqAny& a, const XaqAny& b);

}  // namespace kyr
