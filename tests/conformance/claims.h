#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kyr::test {

/// One row of the table that every driver's suite starts from: a number and a text (UTF-8,
/// empty for NULL).
struct PersonRow {
  double id;
  std::optional<std::string> name;
};

/// What a driver claims it can do, and how to give it the starting table. What it does not
/// claim must fail with a clear status; what it claims is checked.
struct DriverClaims {
  const char* name;
  /// The connect string for a folder.
  std::function<std::string(const TempDir&)> connect;
  /// Makes the table "people" (ID a number, NAME a text of up to 200 bytes) with the rows, by
  /// the driver's own means or by writing its file.
  std::function<void(const TempDir&, const std::vector<PersonRow>&)> seed;
  bool createsTables = false;  ///< create, rename and drop through the table objects
  bool altersTables = false;
  bool writesRows = false;  ///< INSERT, UPDATE, DELETE and cursor edits
  bool transactions = false;
  /// The name under which the catalog lists the table "people", for a source that lists
  /// names qualified or in another case; null: "people".
  std::function<std::string(const TempDir&)> listedName = {};
  /// The cursor options under which a statement's '?' markers are parameters.
  std::uint16_t parameterOptions = 0;
};

/// Names the driver in test output.
inline void PrintTo(const DriverClaims& claims, std::ostream* out) { *out << claims.name; }

/// The drivers that run the suite.
const std::vector<DriverClaims>& AllDrivers();

}  // namespace kyr::test
