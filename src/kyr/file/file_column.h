#pragma once

#include <cstdint>

#include "kyr/engine/column.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

class KyrFILEIndex;

/// A column of a file table, which may carry a link to the index on it. The link holds a
/// reference to the index; the index answers the terms of conditions on the column.
class KyrFILEColumn : public KyrColumn {
 public:
  /// Its name in the data source is `name` too.
  KyrFILEColumn(const String& name, KyrDatabaseType type, std::uint32_t length, std::uint16_t scale,
                ColumnFlags flags, std::uint32_t formatKey);
  /// A copy without an index link.
  explicit KyrFILEColumn(const KyrColumn& other);
  /// A copy under another name, without an index link.
  KyrFILEColumn(const String& name, const KyrColumn& other);

  /// A copy without the index link: copies (the edited columns of a table, a cursor's result
  /// columns) may outlive the table, while an index must go before its table. Only the
  /// table's stored columns link to indexes.
  KyrColumn* Clone() const override;

  /// The index on the column; null for none.
  KyrFILEIndex* GetIndex() const { return index_.get(); }
  /// Links the index, or none. The index's last reference may go with the link, which takes it
  /// out of its table; the file table clears the links of its stored columns when it closes and
  /// when it goes. An index that its table does not list is kept by nothing else, so it must
  /// not be kept in its parent either.
  void SetIndex(KyrFILEIndex* index);

 protected:
  ~KyrFILEColumn() override;

 private:
  QwRef<KyrFILEIndex> index_;
};

}  // namespace kyr
