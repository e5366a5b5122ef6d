#pragma once

#include "kyr/platform/text/string.h"

namespace kyr {

/// What printing a parse tree asks of the data source that will read the text.
class KyrSqlDescriptor {
 public:
  virtual ~KyrSqlDescriptor() = default;

  /// The text that encloses a quoted identifier, as the data source's metadata reports it.
  /// Empty or blank when the data source quotes no identifiers.
  virtual String IdentifierQuote() const = 0;
};

}  // namespace kyr
