#pragma once

#include <string_view>

#include "kyr/platform/text/string.h"

namespace kyr {

/// A file-name style pattern: '*' stands for any run of bytes, '?' for any one byte, every other
/// byte for itself. The match is case-sensitive and covers the whole text.
class WildCard {
 public:
  explicit WildCard(std::string_view pattern) : pattern_(pattern) {}

  bool Matches(std::string_view text) const;
  const String& Pattern() const { return pattern_; }

 private:
  String pattern_;
};

}  // namespace kyr
