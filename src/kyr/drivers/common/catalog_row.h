#pragma once

#include <cstdint>
#include <optional>

#include "kyr/platform/text/encoding.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrCursor;
class KyrStatus;

/// The current row of a catalog cursor (a result that a catalog function of the client made),
/// read by column number from 1.
class KyrCatalogRow {
 public:
  explicit KyrCatalogRow(const KyrCursor& cursor) : cursor_(cursor) {}

  /// Whether the cursor stands on a row.
  bool OnRow() const;
  bool IsNull(std::size_t column) const;
  /// Whether the column holds a text (rather than a number, a truth value or NULL).
  bool IsText(std::size_t column) const;
  /// The text of a column in `encoding`; empty for NULL.
  String Text(std::size_t column, TextEncoding encoding = TextEncoding::System) const;
  /// The column as a number; nothing for NULL or a value that is no number.
  std::optional<std::int64_t> Number(std::size_t column) const;
  /// The number, or `otherwise` for NULL.
  std::int64_t NumberOr(std::size_t column, std::int64_t otherwise) const {
    return Number(column).value_or(otherwise);
  }

 private:
  const KyrCursor& cursor_;
};

/// Whether the rows of a catalog cursor, read until it stood on none, ended at their end. A move
/// that fails leaves the cursor on no row as the end does: then its error goes to `status`,
/// so that a catalog read cut short never answers as whole.
bool CatalogReadWhole(const KyrCursor& cursor, KyrStatus& status);

/// A catalog, schema and table name put together as the data source uses the parts: the catalog
/// and `separator` when the catalog is used and not empty, the schema and '.' when the schema
/// is used and not empty, then the table.
String ComposeTableName(const String& catalog, bool useCatalog, char separator,
                        const String& schema, bool useSchema, const String& table);

}  // namespace kyr
