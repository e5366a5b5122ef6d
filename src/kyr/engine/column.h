#pragma once

#include <cstdint>

#include "kyr/engine/database_type.h"
#include "kyr/engine/runtime_type.h"
#include "kyr/platform/base/flags.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

/// What a column is and may do.
enum class ColumnFlag : std::uint16_t {
  Nullable = 0x0001,
  Writable = 0x0002,      ///< can be changed through the cursor
  Descending = 0x0004,    ///< sorted downwards as an index key
  Key = 0x0008,           ///< belongs to the primary key, a unique key or an index
  PrimaryKey = 0x0010,    ///< always together with `Key`
  NotAlterable = 0x0020,  ///< a driver's own mark
  CaseSensitiveName = 0x0040,
  LikeSearchable = 0x0080,  ///< can be searched with LIKE
  Searchable = 0x0100,      ///< can be searched with the other comparisons
  AutoIncrement = 0x0200,   ///< the data source fills the value
  InputParameter = 0x1000,  ///< describes a statement parameter
  OutputParameter = 0x2000,
  Hidden = 0x4000,  ///< kept by the data source for itself (a row version, a system key)
};
using ColumnFlags = Flags<ColumnFlag>;

/// Where a result column comes from.
struct KyrColumnOrigin {
  /// An expression of the select list rather than a column of a table.
  bool computed = false;
  bool secondMark = false;
  /// The full name of the table the column comes from.
  String sourceTable;
};

/// The description of one column: of a table, an index's keys, a cursor's result or a
/// statement's parameters. Reference-counted; held through `ODbRef`. The fields are read and
/// written directly by tables, cursors and drivers.
class KyrColumn : public qev::OReference {
  KYR_DECLARE_ROOT_TYPE()

 public:
  KyrColumn(const String& name, KyrDatabaseType type, std::uint32_t length, std::uint16_t scale,
            ColumnFlags flags, std::uint32_t formatKey);
  /// A copy without the description.
  KyrColumn(const KyrColumn& other);
  /// An alias: the given name, the other's name as real name, no description.
  KyrColumn(const String& name, const KyrColumn& other);
  /// A copy under the other's name (as name and real name) with only the flags in `mask`.
  KyrColumn(const KyrColumn& other, std::uint16_t mask);
  KyrColumn& operator=(const KyrColumn&) = delete;

  /// Same type, same length and scale where the type has them, same flags and same name (with
  /// regard to case when this column's name is case-sensitive).
  bool operator==(const KyrColumn& other) const;
  /// As `==`, but only the flags in `mask` are compared.
  bool Compare(const KyrColumn& other, std::uint16_t mask) const;
  /// As `Compare`, without the names.
  bool CompareWithOutName(const KyrColumn& other, std::uint16_t mask) const;

  /// A new column of the same kind, made like the copy.
  virtual KyrColumn* Clone() const;
  /// Marks the column filled by the data source, and so not writable.
  void SetAutoIncrement();

  std::uint32_t length;
  std::uint32_t formatKey;
  KyrColumnOrigin origin;
  String name;
  String description;
  String defaultValue;
  String realName;
  KyrDatabaseType type;
  std::uint16_t position = 0;
  ColumnFlags flags;
  std::uint16_t scale;

 protected:
  ~KyrColumn() override;
};

}  // namespace kyr
