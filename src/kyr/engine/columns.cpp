#include "kyr/engine/columns.h"

#include "kyr/engine/connection.h"

namespace kyr {
namespace {

bool HasCaseSensitiveNames(const KyrConnection& connection) {
  return connection.GetIdentifierCase() == IdentifierCase::CaseSensitive;
}

}  // namespace

KyrColumns::KyrColumns(KyrConnection& connection)
    : index_(KyrNameOrder{HasCaseSensitiveNames(connection)}) {
  if (!connection.CountsAsOpen()) return;
  const ColumnFlags flags = HasCaseSensitiveNames(connection)
                                ? ColumnFlags(ColumnFlag::CaseSensitiveName)
                                : ColumnFlags();
  KyrColumn* bookmark =
      connection.CreateColumn(kBookmarkName, KyrDatabaseType::Bookmark, 0, 0, flags);
  if (!bookmark) return;
  bookmark->position = 0;
  Append(bookmark);
}

KyrColumns::KyrColumns(KyrConnection& connection, const KyrColumns& other)
    : index_(KyrNameOrder{HasCaseSensitiveNames(connection)}) {
  if (!connection.CountsAsOpen()) return;
  for (const ODbRef<KyrColumn>& column : other.columns_) {
    KyrColumn* copy = column->Clone();
    copy->flags.Set(ColumnFlag::CaseSensitiveName, HasCaseSensitiveNames(connection));
    copy->position = Count();
    Append(copy);
  }
}

KyrColumns::~KyrColumns() = default;

void KyrColumns::Reset() {
  if (columns_.empty()) return;
  const ODbRef<KyrColumn> bookmark = columns_.front();
  columns_.clear();
  index_.clear();
  bookmark->position = 0;
  Append(bookmark.get());
}

bool KyrColumns::Compare(const KyrColumns& other, std::uint16_t mask) const {
  if (columns_.size() != other.columns_.size()) return false;
  for (std::size_t i = 1; i < columns_.size(); ++i)
    if (!columns_[i]->Compare(*other.columns_[i], mask)) return false;
  return true;
}

bool KyrColumns::operator==(const KyrColumns& other) const { return Compare(other, 0xFFFF); }

KyrColumn* KyrColumns::Find(const String& name) const {
  const auto found = index_.find(name);
  return found == index_.end() ? nullptr : found->second.get();
}

std::uint16_t KyrColumns::FindPosition(const String& name) const {
  const KyrColumn* column = Find(name);
  return column ? column->position : kNotFound;
}

bool KyrColumns::NamesEqual(const String& a, const String& b) const {
  return IsCaseSensitive() ? a == b : EqualsIgnoreCase(a, b);
}

std::uint16_t KyrColumns::GetColumnNumberByRealName(const String& realName) const {
  if (const KyrColumn* column = Find(realName); column && NamesEqual(column->realName, realName))
    return column->position;
  for (std::size_t i = 1; i < columns_.size(); ++i)
    if (NamesEqual(columns_[i]->realName, realName)) return static_cast<std::uint16_t>(i);
  return kNotFound;
}

std::uint16_t KyrColumns::GetVisibleCount() const {
  std::uint16_t visible = 0;
  for (const ODbRef<KyrColumn>& column : columns_)
    if (!column->flags.Has(ColumnFlag::Hidden)) ++visible;
  return visible;
}

void KyrColumns::Append(KyrColumn* column) {
  if (!column) return;
  columns_.emplace_back(column);
  index_.insert_or_assign(column->name, ODbRef<KyrColumn>(column));
}

void KyrColumns::Unindex(const KyrColumn& column) {
  const auto found = index_.find(column.name);
  if (found != index_.end() && found->second.get() == &column) index_.erase(found);
}

bool KyrColumns::Replace(std::uint16_t position, KyrColumn* column) {
  if (position >= columns_.size() || !column) return false;
  Unindex(*columns_[position]);
  columns_[position] = column;
  index_.insert_or_assign(column->name, ODbRef<KyrColumn>(column));
  return true;
}

bool KyrColumns::Remove(std::uint16_t position) {
  if (position >= columns_.size()) return false;
  Unindex(*columns_[position]);
  columns_.erase(columns_.begin() + position);
  return true;
}

}  // namespace kyr
