#pragma once

#include <cstdint>
#include <map>

#include "kyr/platform/text/string.h"

namespace kyr {

/// Orders names with or without regard to case.
struct KyrNameOrder {
  bool caseSensitive = false;
  bool operator()(const String& a, const String& b) const {
    return (caseSensitive ? Compare(a, b) : ICompare(a, b)) == StringCompare::Less;
  }
};

/// The names of a data source's tables (true) and views (false), in name order.
class KyrStringStlMap : public std::map<String, bool, KyrNameOrder> {
 public:
  explicit KyrStringStlMap(bool caseSensitive)
      : std::map<String, bool, KyrNameOrder>(KyrNameOrder{caseSensitive}) {}
  bool IsCaseSensitive() const { return key_comp().caseSensitive; }
};

}  // namespace kyr
