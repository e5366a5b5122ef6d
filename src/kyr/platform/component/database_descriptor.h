#pragma once

#include <cstdint>

#include "kyr/platform/component/any.h"
#include "kyr/platform/component/interface.h"

namespace kyr {

/// Answers questions about one data source: what it can do, facts about it, its size limits and
/// the conversions it performs. The numbers of the questions are the engine's.
class XDatabaseDescriptor : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XDatabaseDescriptor; }

  virtual bool isCapable(std::int16_t capability) const = 0;
  /// The value of a fact; void when the source tells nothing.
  virtual XaqAny getInfo(std::int16_t information) const = 0;
  /// 0 for no limit.
  virtual std::int32_t getLimit(std::int16_t limit) const = 0;
  /// Whether the source converts values of the first type (a `KyrDatabaseType`) to the second.
  virtual bool canConvert(std::int16_t from, std::int16_t to) const = 0;
};
using XDatabaseDescriptorRef = Reference<XDatabaseDescriptor>;

}  // namespace kyr
