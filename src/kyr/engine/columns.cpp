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
  Append(bookmark);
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

String KyrColumns::UnusedName(const String& name) const {
  String unused = name;
  for (unsigned n = 1; Find(unused); ++n) unused = name + std::to_string(n);
  return unused;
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

void KyrColumns::Append(const ODbRef<KyrColumn>& column) {
  if (!column) return;
  columns_.push_back(column);
  index_.insert_or_assign(column->name, column);
}

void KyrColumns::Unindex(std::uint16_t position) {
  const KyrColumn& leaving = *columns_[position];
  const auto found = index_.find(leaving.name);
  if (found == index_.end() || found->second.get() != &leaving) return;
  index_.erase(found);
  // An earlier column of an equal name that the leaving one hid is found again.
  for (std::size_t i = columns_.size(); i-- > 0;) {
    if (i != position && NamesEqual(columns_[i]->name, leaving.name)) {
      index_.emplace(columns_[i]->name, columns_[i]);
      return;
    }
  }
}

bool KyrColumns::Replace(std::uint16_t position, const ODbRef<KyrColumn>& column) {
  if (position >= columns_.size() || !column) return false;
  Unindex(position);
  column->position = position;
  columns_[position] = column;
  index_.insert_or_assign(column->name, column);
  return true;
}

bool KyrColumns::Remove(std::uint16_t position) {
  if (position >= columns_.size()) return false;
  Unindex(position);
  columns_.erase(columns_.begin() + position);
  for (std::size_t i = position; i < columns_.size(); ++i)
    columns_[i]->position = static_cast<std::uint16_t>(i);
  return true;
}

}  // namespace kyr
