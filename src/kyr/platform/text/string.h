#pragma once

#include <string>
#include <string_view>

namespace kyr {

/// 8-bit text: UTF-8, unless a connection's CHARSET option says otherwise.
using String = std::string;

namespace wum {
/// UTF-16 text, as rows and component interfaces carry it.
using OUString = std::u16string;
}  // namespace wum

/// Replaces the first occurrence of `from`. Answers whether there was one.
bool SearchAndReplace(String& text, std::string_view from, std::string_view to);

}  // namespace kyr
