#pragma once

#include <cstdint>

#include "kyr/platform/component/any.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// Whether a property holds a value of its own.
enum class PropertyState : std::int32_t { DirectValue = 0, DefaultValue = 1, AmbiguousValue = 2 };

/// One named value of a property set.
struct PropertyValue {
  wum::OUString Name;
  /// The property's number in its set; -1 when it has none.
  std::int32_t Handle = -1;
  XaqAny Value;
  PropertyState State = PropertyState::DirectValue;

  friend bool operator==(const PropertyValue&, const PropertyValue&) = default;
};

/// The reflection of `PropertyValue` (a structure, type class 17). Every call gives the same
/// object.
const Reflection* PropertyValue_getReflection();

}  // namespace kyr
