#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kyr {

/// The most digits whose value a double holds exactly (below 2^53).
inline constexpr std::size_t kExactDigits = 15;
inline constexpr double kPowersOfTen[kExactDigits + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

/// The number that the text of a field holds, as both file drivers read numbers: blanks and tabs
/// around it, a sign, digits with ',' between groups of them, a fraction after '.' and an
/// exponent. None for a text that is anything else, also for one that only begins with a number,
/// and for the C library's words for infinities and for no number.
std::optional<double> ParseFieldNumber(std::string_view text);

/// The value of an optional '-', digits and at most one '.', with at most 15 digits, as
/// `from_chars` reads it; none for anything else, which the caller reads the long way.
std::optional<double> PlainDecimal(std::string_view text);

}  // namespace kyr
