#include "claims.h"

#include <charconv>
#include <stdexcept>

namespace kyr::test {
namespace {

std::string Number(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(value)).ptr;
  return std::string(text, end);
}

}  // namespace

const std::vector<DriverClaims>& AllDrivers() {
  static const std::vector<DriverClaims> drivers = {
      {
          "dBase",
          [](const TempDir& dir) { return "TYP=DBF;CHARSET=SYSTEM;DSN=" + dir.Path(); },
          [](const TempDir& dir, const std::vector<PersonRow>& rows) {
            SeedThroughDriver("TYP=DBF;CHARSET=SYSTEM;DSN=" + dir.Path(), rows);
          },
          /*createsTables=*/true,
          /*altersTables=*/true,
          /*writesRows=*/true,
          /*transactions=*/false,
      },
      {
          "text",
          [](const TempDir& dir) { return "TYP=TXT;HDR=1;DSN=" + dir.Path(); },
          [](const TempDir& dir, const std::vector<PersonRow>& rows) {
            std::string file = "ID;NAME\n";
            for (const PersonRow& row : rows)
              file += Number(row.id) + ";" + row.name.value_or("") + "\n";
            WriteFile(dir / "people.txt", file);
          },
      },
  };
  return drivers;
}

}  // namespace kyr::test
