#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

#include "kyr/platform/io/io_error.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The name of an element of a storage as the container holds it, and the key by which the
/// container orders and finds it. Names are at most 31 UTF-16 units long. They compare as the
/// container orders its trees: a shorter name first, names of one length by their upper-case
/// UTF-16 units; so two names that differ only in case are one name.
class ElementName {
 public:
  /// The name held as UTF-16 `units`, as a file holds it.
  explicit ElementName(std::u16string units);

  /// Makes the name of `text` (UTF-8). InvalidName when the container cannot hold it: an empty
  /// name, one over 31 UTF-16 units, or one holding a zero.
  static IoError Make(std::string_view text, ElementName& name);
  /// Whether a new element may take the name: '/', '\', ':' and '!' are refused there, as the
  /// container's rules say, although elements of files from elsewhere may carry them.
  bool MayBeCreated() const;

  const String& GetText() const { return text_; }
  const std::u16string& GetUnits() const { return units_; }

  friend std::weak_ordering operator<=>(const ElementName& a, const ElementName& b);
  friend bool operator==(const ElementName& a, const ElementName& b) { return std::is_eq(a <=> b); }

 private:
  ElementName() = default;
  void Fill();

  std::u16string units_;
  String text_;
  std::u16string key_;  // the upper case of units_
};

}  // namespace kyr
