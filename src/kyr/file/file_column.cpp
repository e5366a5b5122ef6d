/*
 * Builds and copies the columns of file tables; the copying constructors hand on the base column's
 * data alone, so an index reference stays with the column that SetIndex gave it to.
 */
#include "kyr/file/file_column.h"

#include "kyr/file/file_index.h"

namespace kyr {

KyrFILEColumn::KyrFILEColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                             std::uint16_t scale, ColumnFlags flags, std::uint32_t formatKey)
    : KyrColumn(name, type, length, scale, flags, formatKey) {
  realName = name;
}

KyrFILEColumn::KyrFILEColumn(const KyrColumn& other) : KyrColumn(other) {}

KyrFILEColumn::KyrFILEColumn(const String& name, const KyrColumn& other) : KyrColumn(name, other) {}

KyrFILEColumn::~KyrFILEColumn() = default;

KyrColumn* KyrFILEColumn::Clone() const {
  // Without the cast, overload resolution would pick the implicit copy constructor, which copies
  // index_ as well.
  return new KyrFILEColumn(static_cast<const KyrColumn&>(*this));
}

void KyrFILEColumn::SetIndex(KyrFILEIndex* index) { index_ = QwRef<KyrFILEIndex>(index); }

}  // namespace kyr
