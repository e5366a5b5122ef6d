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

  /// A copy with the same index link.
  KyrColumn* Clone() const override;

  /// The index on the column; null for none.
  KyrFILEIndex* GetIndex() const { return index_.get(); }
  void SetIndex(KyrFILEIndex* index);

 protected:
  ~KyrFILEColumn() override;

 private:
  QwRef<KyrFILEIndex> index_;
};

}  // namespace kyr
