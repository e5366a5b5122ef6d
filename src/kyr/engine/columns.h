#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kyr/engine/column.h"
#include "kyr/engine/ref.h"
#include "kyr/engine/string_stl_map.h"

namespace kyr {

class KyrConnection;

/// An ordered list of columns with an index by name. Made on an open connection, its column 0 is
/// the bookmark column "[Bookmark]"; the case rule of the index (exact when the connection's
/// identifier case is case-sensitive) and the bookmark column are fixed when the list is made.
/// Reference-counted; held through `ODbRef`.
class KyrColumns : public qev::OReference {
 public:
  /// The position that stands for "no such column".
  static constexpr std::uint16_t kNotFound = 0xFFFF;
  static constexpr const char* kBookmarkName = "[Bookmark]";

  explicit KyrColumns(KyrConnection& connection);
  /// A deep copy, each column cloned and renumbered, with the case rule of `connection`.
  KyrColumns(KyrConnection& connection, const KyrColumns& other);
  KyrColumns(const KyrColumns&) = delete;
  KyrColumns& operator=(const KyrColumns&) = delete;

  /// Drops every column but column 0.
  void Reset();
  /// Same count and equal columns from 1 on; column 0 is not compared.
  bool operator==(const KyrColumns& other) const;
  /// As `==`, comparing only the flags in `mask`.
  bool Compare(const KyrColumns& other, std::uint16_t mask) const;

  std::uint16_t Count() const { return static_cast<std::uint16_t>(columns_.size()); }
  bool Empty() const { return columns_.empty(); }
  /// The column at the index; null past the end.
  KyrColumn* at(std::uint16_t index) const {
    return index < columns_.size() ? columns_[index].get() : nullptr;
  }
  /// The column of that name; null when none.
  KyrColumn* Find(const String& name) const;
  /// The position of the column of that name, or `kNotFound`.
  std::uint16_t FindPosition(const String& name) const;
  /// The position of the column whose name in the data source is `realName`, or `kNotFound`.
  std::uint16_t GetColumnNumberByRealName(const String& realName) const;
  /// The name for one more column of a result: the name itself, or where the list holds it
  /// already, the name followed by the first number from 1 that gives one it does not hold.
  /// So that each column of a result is found by its own name.
  String UnusedName(const String& name) const;
  /// The number of columns, column 0 included, that are not hidden.
  std::uint16_t GetVisibleCount() const;

  /// Appends the column and indexes its name (taking the name over from an earlier column).
  /// The caller sets the column's position, normally to the count before the append. A new,
  /// unreferenced column passes to the list.
  void Append(const ODbRef<KyrColumn>& column);
  /// Puts the column at the position in place of the one there, and gives it that position.
  /// False, changing nothing, past the end or for a null column; a refused column that nobody
  /// else holds is destroyed.
  bool Replace(std::uint16_t position, const ODbRef<KyrColumn>& column);
  /// Removes the column at the position from the list and the index; the columns behind it
  /// move up a position. An earlier column of the same name is found by name again.
  bool Remove(std::uint16_t position);

  bool IsCaseSensitive() const { return index_.key_comp().caseSensitive; }

  using const_iterator = std::vector<ODbRef<KyrColumn>>::const_iterator;
  const_iterator begin() const { return columns_.begin(); }
  const_iterator end() const { return columns_.end(); }

 private:
  ~KyrColumns() override;
  bool NamesEqual(const String& a, const String& b) const;
  /// Takes the column at the position out of the name index.
  void Unindex(std::uint16_t position);

  std::vector<ODbRef<KyrColumn>> columns_;
  std::map<String, ODbRef<KyrColumn>, KyrNameOrder> index_;
};

}  // namespace kyr
