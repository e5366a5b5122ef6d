#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kyr {
class KyrConnection;
class KyrEnvironment;
}  // namespace kyr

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
  bool countsChangedRows = false;  ///< a statement's row count is the rows it changed
  bool lowerCaseNames = false;     ///< unquoted names are kept as the data source folds them
  /// Makes and opens a connection for the connect string, referenced once for the caller, who
  /// closes it and lets the reference go. Throws with the reason when it does not open. Unset:
  /// the environment opens and lists it.
  std::function<KyrConnection*(KyrEnvironment&, const std::string&)> open = {};
  /// The rows of a query as the data source's own program prints them (fields separated by
  /// '|', rows by newlines); unset for a driver that is its data source's only reader.
  std::function<std::string(const TempDir&, const std::string&)> peer = {};
};

/// Names the driver in test output.
inline void PrintTo(const DriverClaims& claims, std::ostream* out) { *out << claims.name; }

/// The drivers that run the suite.
const std::vector<DriverClaims>& AllDrivers();

}  // namespace kyr::test
