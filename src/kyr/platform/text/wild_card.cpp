#include "kyr/platform/text/wild_card.h"

namespace kyr {

bool WildCard::Matches(std::string_view text) const {
  // Greedy with one remembered star: on a mismatch only the last star absorbs one byte more,
  // which needs no recursion and no more than pattern × text steps.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern_.size() && (pattern_[p] == '?' || pattern_[p] == text[t]) &&
        pattern_[p] != '*') {
      ++p;
      ++t;
    } else if (p < pattern_.size() && pattern_[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern_.size() && pattern_[p] == '*') ++p;
  return p == pattern_.size();
}

}  // namespace kyr
