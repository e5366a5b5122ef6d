/*
 * Stores values, tracks whether a column value was set, and compares two values. `ODbVariant` adds
 * the modified mark to the plain storage of `OVariant` and passes itself to `ODbTypeConversion`
 * for each conversion. `areEqual` stands apart from both: it works on the bare runtime values, so
 * marks and reference counts play no part in it.
 */
#include "kyr/engine/variant.h"

#include <cstring>

#include "kyr/engine/type_conversion.h"
#include "kyr/engine/value_kind.h"

namespace kyr {

void OVariant::set(const void* data, const Reflection* type) { value_.set(data, type); }

// Calls the base `set` by its qualified name, so the new value starts with a clear mark.
ODbVariant::ODbVariant(double value) { OVariant::set(&value, Double_getReflection()); }

ODbVariant& ODbVariant::operator=(const ODbVariant& other) {
  OVariant::operator=(other);
  return *this;
}

// The mark goes up without a comparison: setting the value already held counts as a modification
// too.
void ODbVariant::set(const void* data, const Reflection* type) {
  OVariant::set(data, type);
  modified_ = true;
}

bool ODbVariant::toBOOL() const { return ODbTypeConversion::toBOOL(*this); }
std::uint8_t ODbVariant::toBYTE() const { return ODbTypeConversion::toBYTE(*this); }
std::int16_t ODbVariant::toINT16() const { return ODbTypeConversion::toINT16(*this); }
std::int32_t ODbVariant::toINT32() const { return ODbTypeConversion::toINT32(*this); }
std::int64_t ODbVariant::toINT64() const { return ODbTypeConversion::toINT64(*this); }
float ODbVariant::toFloat() const { return ODbTypeConversion::toFloat(*this); }
double ODbVariant::toDouble() const { return ODbTypeConversion::toDouble(*this); }
wum::OUString ODbVariant::toString() const { return ODbTypeConversion::toString(*this); }
Date ODbVariant::toDate() const { return ODbTypeConversion::toDate(*this); }
Time ODbVariant::toTime() const { return ODbTypeConversion::toTime(*this); }
DateTime ODbVariant::toDateTime() const { return ODbTypeConversion::toDateTime(*this); }
ByteSequence ODbVariant::toBytes() const { return ODbTypeConversion::toBytes(*this); }

namespace {

// The cast is unchecked: the caller must have established the kind of the value with `KindOf`
// first.
template <class T>
const T& As(const XaqAny& value) {
  return *static_cast<const T*>(value.get());
}

// The length serves as the byte count for `memcmp`, which holds only for one-byte elements. Empty
// sequences are equal without their pointers being read.
bool SameBytes(const BaseSequence& a, const BaseSequence& b) {
  return a.getLen() == b.getLen() &&
         (a.getLen() == 0 ||
          std::memcmp(a.getConstArray_Void(), b.getConstArray_Void(), a.getLen()) == 0);
}

}  // namespace

bool areEqual(const XaqAny& a, const XaqAny& b) {
  // Equal reflections let the kind of `a` speak for `b` in every case below. A 32-bit 5 and a
  // 64-bit 5 stop here as unequal; nothing is converted.
  if (!a.getReflection()->equals(b.getReflection())) return false;
  switch (KindOf(a)) {
    case ValueKind::Void:
      return true;
    case ValueKind::Char:
      return a.getChar() == b.getChar();
    case ValueKind::Boolean:
      return a.getBOOL() == b.getBOOL();
    case ValueKind::Byte:
      return a.getBYTE() == b.getBYTE();
    case ValueKind::Int16:
      return a.getINT16() == b.getINT16();
    case ValueKind::Int32:
      return a.getINT32() == b.getINT32();
    case ValueKind::Int64:
      return a.getINT64() == b.getINT64();
    case ValueKind::Float:
      return a.getFloat() == b.getFloat();
    case ValueKind::Double:
      return a.getDouble() == b.getDouble();
    case ValueKind::String:
      return a.getString() == b.getString();
    case ValueKind::Date:
      return As<Date>(a).GetDate() == As<Date>(b).GetDate();
    case ValueKind::Time:
      return As<Time>(a).GetTime() == As<Time>(b).GetTime();
    case ValueKind::DateTime:
      return As<DateTime>(a).GetDate() == As<DateTime>(b).GetDate() &&
             As<DateTime>(a).GetTime() == As<DateTime>(b).GetTime();
    case ValueKind::Bytes:
      return SameBytes(As<BaseSequence>(a), As<BaseSequence>(b));
    case ValueKind::Other:
      break;
  }
  // Reached by kind `Other`, even when a value is compared with itself.
  return false;
}

}  // namespace kyr
