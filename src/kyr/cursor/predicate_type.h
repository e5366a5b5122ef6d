#pragma once

#include <cstdint>

namespace kyr {

/// The kind of one predicate of a WHERE condition, as the statement walk hands it to its
/// hooks and as the local file drivers evaluate it.
enum class KyrPredicateType : std::uint8_t {
  Equal = 97,
  NotEqual = 98,
  Less = 99,
  LessOrEqual = 100,
  Greater = 101,
  GreaterOrEqual = 102,
  Like = 103,
  IsNull = 104,
  IsNotNull = 105,
  NotLike = 106,
};

}  // namespace kyr
