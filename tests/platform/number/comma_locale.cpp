#include "comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "support/run.h"

namespace kyr::test {

DecimalCommaLocale::DecimalCommaLocale() {
  // Warnings about the sources make localedef answer 1; the locale is written all the same.
  RunProgram({"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", dir_ / "de_DE.UTF-8"});
  setenv("LOCPATH", dir_.Path().c_str(), 1);
  std::setlocale(LC_ALL, "de_DE.UTF-8");
}

DecimalCommaLocale::~DecimalCommaLocale() {
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

bool DecimalCommaLocale::Active() const {
  return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

}  // namespace kyr::test
