#pragma once

#include "support/temp_dir.h"

namespace kyr::test {

/// Makes German, whose decimal separator is a comma, the C locale of the process for the life of
/// the object. The locale is built from the system's locale sources into a folder of its own, so
/// the machine need not have it installed.
class DecimalCommaLocale {
 public:
  DecimalCommaLocale();
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
  ~DecimalCommaLocale();

  /// Whether the locale is in force: its decimal point is ','.
  bool Active() const;

 private:
  TempDir dir_;
};

}  // namespace kyr::test
