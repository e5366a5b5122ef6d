#pragma once

#include <cstdint>

#include "kyr/platform/component/any.h"

namespace kyr {

/// The kinds of value that the engine gives a meaning to. A value is of one of them only when its
/// reflection is the runtime's own for that kind; any other reflection is `Other`, whatever its
/// type class.
enum class ValueKind : std::uint8_t {
  Void,  ///< no value: the NULL of SQL
  Char,
  Boolean,
  Byte,
  Int16,
  Int32,
  Int64,
  Float,
  Double,
  String,
  Date,
  Time,
  DateTime,
  Bytes,  ///< a sequence of bytes
  Other,
};

/// The kind of the value.
ValueKind KindOf(const XaqAny& value);

/// The reflection of a sequence of bytes.
const Reflection* ByteSequence_getReflection();

}  // namespace kyr
