#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kyr/platform/text/string.h"

namespace kyr {

/// One message text and the number it is looked up by.
struct ResourceString {
  std::uint32_t id;
  const char* text;
};

/// Message texts by number, from a table compiled into the library.
class SimpleResMgr {
 public:
  /// The table is not copied: it must outlive the manager. Where a number appears twice the
  /// first entry holds.
  explicit SimpleResMgr(std::span<const ResourceString> table);

  /// The text of the message, or an empty text for a number that the table lacks.
  String ReadString(std::uint32_t id) const;
  bool Contains(std::uint32_t id) const;

 private:
  const ResourceString* Find(std::uint32_t id) const;

  std::vector<const ResourceString*> byId_;
};

}  // namespace kyr
