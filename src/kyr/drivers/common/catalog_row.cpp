/*
 * Gives null-tolerant reads of the row a catalog cursor stands on, and joins name parts. Each
 * accessor asks the cursor for its current row again, so one reader object follows the cursor as
 * it moves, and without a row it answers as for NULL. After such a loop, CatalogReadWhole tells a
 * real end from a failed move.
 */
#include "kyr/drivers/common/catalog_row.h"

#include <charconv>

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/value_kind.h"

namespace kyr {

bool CatalogReadWhole(const KyrCursor& cursor, KyrStatus& status) {
  if (!cursor.Status().IsError()) return true;
  status = cursor.Status();
  return false;
}

bool KyrCatalogRow::OnRow() const {
  return cursor_.GetMode() == KyrCursor::OnRow && cursor_.GetCurrentRow();
}

bool KyrCatalogRow::IsNull(std::size_t column) const {
  const ODbRow* row = cursor_.GetCurrentRow();
  return !row || !row->getValue(column).hasValue();
}

bool KyrCatalogRow::IsText(std::size_t column) const {
  const ODbRow* row = cursor_.GetCurrentRow();
  return row && KindOf(row->getValue(column)) == ValueKind::String;
}

// Empty also stands for no row, a column past the row's end and a failed conversion.
String KyrCatalogRow::Text(std::size_t column, TextEncoding encoding) const {
  const ODbRow* row = cursor_.GetCurrentRow();
  if (!row || column >= row->size() || !(*row)[column] || (*row)[column]->isNull()) return {};
  try {
    return OUStringToString((*row)[column]->toString(), encoding);
  } catch (...) {
    return {};
  }
}

std::optional<std::int64_t> KyrCatalogRow::Number(std::size_t column) const {
  const ODbRow* row = cursor_.GetCurrentRow();
  if (!row || column >= row->size() || !(*row)[column] || (*row)[column]->isNull()) return {};
  try {
    return (*row)[column]->toINT64();
  } catch (...) {
    // A value that refuses the conversion is parsed as text. Leading digits suffice, so "12 "
    // gives 12, while " 12" or an overflowing number gives nothing.
    const String text = Text(column);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return {};
    return value;
  }
}

String ComposeTableName(const String& catalog, bool useCatalog, char separator,
                        const String& schema, bool useSchema, const String& table) {
  String name;
  if (useCatalog && !catalog.empty()) name += catalog + separator;
  if (useSchema && !schema.empty()) name += schema + '.';
  return name + table;
}

}  // namespace kyr
