#pragma once

#include <optional>
#include <string_view>

namespace kyr {

/// The number that the text of a field holds, as both file drivers read numbers: blanks and tabs
/// around it, a sign, digits with ',' between groups of them, a fraction after '.' and an
/// exponent. None for a text that is anything else, also for one that only begins with a number.
std::optional<double> ParseFieldNumber(std::string_view text);

}  // namespace kyr
