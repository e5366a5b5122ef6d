#pragma once

#include <cstdint>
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

/// The kinds of value that the suite stores in a table of its own, one column each.
enum class Kind { Integer, Decimal, Text, LongText, Date, Bool };

/// One value as the suite writes and reads it, whatever the driver: a number in its shortest
/// form ("-12.5"), a date as YYYY-MM-DD, a truth value as TRUE or FALSE, a text in UTF-8;
/// nullopt for NULL.
using KindValue = std::optional<std::string>;

/// The rows of the table "kinds": column ID (a number, "1", "2", ...), then one column for each
/// kind, named as `KindColumn` says, in the order of the kinds given.
using KindRows = std::vector<std::vector<KindValue>>;

/// The name of the column of a kind in the table "kinds".
inline const char* KindColumn(Kind kind) {
  switch (kind) {
    case Kind::Integer:
      return "I";
    case Kind::Decimal:
      return "D";
    case Kind::Text:
      return "T";
    case Kind::LongText:
      return "M";
    case Kind::Date:
      return "DT";
    case Kind::Bool:
      return "B";
  }
  return "?";
}

/// What a driver claims it can do, and how to give it the starting table. What it does not
/// claim must fail with a clear status; what it claims is checked.
struct DriverClaims {
  const char* name = nullptr;
  /// The connect string for a folder.
  std::function<std::string(const TempDir&)> connect{};
  /// Makes the table "people" (ID a number, NAME a text of up to 200 bytes) with the rows, by
  /// the driver's own means or by writing its file.
  std::function<void(const TempDir&, const std::vector<PersonRow>&)> seed{};
  bool createsTables = false;  ///< create, rename and drop through the table objects
  bool altersTables = false;
  /// Cursor edits, and INSERT, UPDATE and DELETE unless it runs only SELECT.
  bool writesRows = false;
  bool transactions = false;
  /// The kinds of value its tables hold, as the suite makes them (see ColumnTypeOf in the
  /// suite); a driver that creates tables refuses a table made with any other kind.
  std::vector<Kind> kinds{};
  /// Makes the table "kinds" with the rows, for a driver that does not create tables; a driver
  /// that does is given it through its table objects and cursors.
  std::function<void(const TempDir&, const std::vector<Kind>&, const KindRows&)> seedKinds{};
  /// The catalog lists a table's columns in the order they were made in; when not, only the
  /// names are checked.
  bool keepsColumnOrder = true;
  /// An empty text is stored, or read, as NULL.
  bool emptyTextIsNull = false;
  /// Cursors on its results carry bookmarks that lead back to their row.
  bool bookmarks = false;
  bool countsChangedRows = false;  ///< a statement's row count is the rows it changed
  /// A searched UPDATE or DELETE that touches no row ends with status NoData rather than
  /// success.
  bool untouchedRowsAreNoData = false;
  /// Unquoted names are kept as the data source folds them, to lower case: the tables and columns
  /// that the suite makes through the table objects, which quote names, are named so.
  bool lowerCaseNames = false;
  /// Makes and opens a connection for the connect string, referenced once for the caller, who
  /// closes it and lets the reference go. Throws with the reason when it does not open. Unset:
  /// the environment opens and lists it.
  std::function<KyrConnection*(KyrEnvironment&, const std::string&)> open = {};
  /// The rows of a query as the data source's own program prints them (fields separated by
  /// '|', rows by newlines); unset for a driver that is its data source's only reader.
  std::function<std::string(const TempDir&, const std::string&)> peer = {};
  /// A prepared statement's parameters are described by the driver or its data source; when
  /// not, only the engine's translation describes them, and without it there are none.
  bool describesParameters = true;
  /// Unquoted names are upper case, and the catalog lists them so: the starting table is
  /// "PEOPLE", which statements still name as people.
  bool upperCaseNames = false;

  /// The name under which the driver offers the table that the suite calls `name`, in
  /// statements and in the catalog; unset where the name stands as it is.
  std::function<std::string(const std::string& name)> table = {};
  /// It runs no SQL but SELECT: every other statement must be refused with a clear status.
  bool selectOnly = false;
  /// Every column holds text: numbers, dates and truth values are given and read in the text
  /// form of `KindValue`, and rows are ordered by those texts.
  bool valuesAsText = false;
  /// A result holds every column of the table, whatever the select list names (those it does
  /// not name may be NULL): the suite finds the selected columns by name, not by place.
  bool wholeRows = false;
  /// The most bytes that a long text holds when it is read back, where there is such a limit
  /// (0: none); the suite's long texts then are no longer.
  std::size_t longTextLimit = 0;

  /// The name under which the catalog lists the starting table.
  std::string People() const {
    if (table) return table("people");
    return upperCaseNames ? "PEOPLE" : "people";
  }
};

/// Names the driver in test output.
inline void PrintTo(const DriverClaims& claims, std::ostream* out) { *out << claims.name; }

/// The drivers that run the suite. A driver enters it with one entry in claims.cpp: how to
/// connect to a folder (or to a server, the folder then only naming a scratch place), how to
/// make the table "people" (and "kinds", when it creates no tables), and what it claims. Every
/// test runs for every driver; a test asks only the claims, never the driver's name.
const std::vector<DriverClaims>& AllDrivers();

}  // namespace kyr::test
