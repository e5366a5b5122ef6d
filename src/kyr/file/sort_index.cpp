#include "kyr/file/sort_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kyr/engine/variant.h"
#include "kyr/platform/component/exception.h"

namespace kyr {

KyrKeyType KeyTypeOf(KyrDatabaseType type) {
  switch (type) {
    case KyrDatabaseType::Bookmark:
    case KyrDatabaseType::Bit:
    case KyrDatabaseType::TinyInt:
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
    case KyrDatabaseType::Integer:
    case KyrDatabaseType::SmallInt:
    case KyrDatabaseType::Real:
    case KyrDatabaseType::Double:
    case KyrDatabaseType::Date:
    case KyrDatabaseType::Time:
    case KyrDatabaseType::Timestamp:
      return KyrKeyType::Numeric;
    case KyrDatabaseType::Char:
    case KyrDatabaseType::VarChar:
      return KyrKeyType::String;
    default:
      return KyrKeyType::None;
  }
}

bool KyrFILEKeyValue::AddKey(const ODbVariant* value, KyrKeyType type) {
  if (keys_.size() >= kMaxSortKeys) return false;
  const bool null = !value || value->isNull();
  switch (type) {
    case KyrKeyType::Numeric:
      try {
        keys_.emplace_back(null ? std::numeric_limits<double>::lowest() : value->toDouble());
      } catch (const CannotConvertException&) {
        return false;
      }
      return true;
    case KyrKeyType::String:
      keys_.emplace_back(null ? wum::OUString() : value->toString());
      return true;
    case KyrKeyType::None:
      break;
  }
  // A key that ends the comparison still holds its place.
  keys_.emplace_back(0.0);
  return true;
}

KyrFILESortIndex::KyrFILESortIndex(const std::array<KyrKeyType, kMaxSortKeys>& keyTypes,
                                   const std::array<bool, kMaxSortKeys>& ascending,
                                   std::uint32_t capacity)
    : keyTypes_(keyTypes), ascending_(ascending), capacity_(capacity) {
  while (keyCount_ < kMaxSortKeys && keyTypes_[keyCount_] != KyrKeyType::None) ++keyCount_;
}

std::uint32_t KyrFILESortIndex::Count() const {
  return static_cast<std::uint32_t>(frozen_ ? positions_.size() : keyValues_.size());
}

bool KyrFILESortIndex::AddKeyValue(std::unique_ptr<KyrFILEKeyValue> keyValue) {
  if (!keyValue || Count() >= capacity_) return false;
  if (frozen_)
    positions_.push_back(keyValue->GetRowPosition());
  else
    keyValues_.push_back(std::move(keyValue));
  return true;
}

bool KyrFILESortIndex::Before(const KyrFILEKeyValue& a, const KyrFILEKeyValue& b) const {
  const auto& x = a.Keys();
  const auto& y = b.Keys();
  for (std::size_t k = 0; k < keyCount_ && k < x.size() && k < y.size(); ++k) {
    int order = 0;
    if (keyTypes_[k] == KyrKeyType::Numeric) {
      const double p = std::get<double>(x[k]), q = std::get<double>(y[k]);
      order = p < q ? -1 : q < p ? 1 : 0;  // NaNs are equal to everything
    } else {
      const int c = std::get<wum::OUString>(x[k]).compare(std::get<wum::OUString>(y[k]));
      order = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (order != 0) return ascending_[k] ? order < 0 : order > 0;
  }
  return false;
}

namespace {

/// A row's place in the sort: the leading part of its first key, made so that two rows whose
/// prefixes differ compare as the prefixes do, and its place among the rows taken.
struct SortEntry {
  std::uint64_t prefix;
  std::uint32_t index;
};

/// The first four code units, the first one highest; a shorter text is filled with zeros, so
/// that it comes first or ties.
std::uint64_t TextPrefix(const wum::OUString& text) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 4; ++i) prefix = prefix << 16 | (i < text.size() ? text[i] : 0u);
  return prefix;
}

/// The bits of a double as an unsigned number that orders as the doubles do.
std::uint64_t NumberPrefix(double number) {
  if (number == 0) number = 0;  // -0.0 equals 0.0
  std::uint64_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

}  // namespace

void KyrFILESortIndex::Sort() {
  if (keyCount_ == 0) return;
  // Comparing through the key objects misses the cache at every step. Sorting a flat array by
  // the first key's leading part, with the whole comparison only where those parts tie, gives
  // the order of the stable sort: ties that remain keep the order in which the rows came.
  std::vector<SortEntry> entries;
  entries.reserve(keyValues_.size());
  const bool text = keyTypes_[0] == KyrKeyType::String;
  for (std::size_t i = 0; i < keyValues_.size(); ++i) {
    const auto& keys = keyValues_[i]->Keys();
    const wum::OUString* string = keys.empty() ? nullptr : std::get_if<wum::OUString>(&keys[0]);
    const double* number = keys.empty() ? nullptr : std::get_if<double>(&keys[0]);
    // A missing key or a NaN is equal to everything: only the plain comparison sorts those.
    if (text ? !string : !number || std::isnan(*number)) {
      std::stable_sort(keyValues_.begin(), keyValues_.end(),
                       [this](const auto& a, const auto& b) { return Before(*a, *b); });
      return;
    }
    const std::uint64_t prefix = text ? TextPrefix(*string) : NumberPrefix(*number);
    entries.push_back({ascending_[0] ? prefix : ~prefix, static_cast<std::uint32_t>(i)});
  }
  std::sort(entries.begin(), entries.end(), [this](const SortEntry& a, const SortEntry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const KyrFILEKeyValue& x = *keyValues_[a.index];
    const KyrFILEKeyValue& y = *keyValues_[b.index];
    if (Before(x, y)) return true;
    if (Before(y, x)) return false;
    return a.index < b.index;
  });
  std::vector<std::unique_ptr<KyrFILEKeyValue>> sorted;
  sorted.reserve(keyValues_.size());
  for (const SortEntry& entry : entries) sorted.push_back(std::move(keyValues_[entry.index]));
  keyValues_ = std::move(sorted);
}

void KyrFILESortIndex::Freeze() {
  if (frozen_) return;
  Sort();
  positions_.reserve(keyValues_.size());
  for (const auto& keyValue : keyValues_) positions_.push_back(keyValue->GetRowPosition());
  keyValues_.clear();
  keyValues_.shrink_to_fit();
  frozen_ = true;
}

std::uint32_t KyrFILESortIndex::GetValue(std::uint32_t i) const {
  if (i == 0 || i > Count()) return 0;
  if (frozen_) return positions_[i - 1];
  return keyCount_ == 0 ? keyValues_[i - 1]->GetRowPosition() : 0;
}

std::unique_ptr<KyrFILESet> KyrFILESortIndex::CreateKeySet() {
  Freeze();
  auto set = std::make_unique<KyrFILESet>();
  set->Reserve(positions_.size());
  for (const std::uint32_t position : positions_) set->Append(position);
  positions_.clear();
  set->SetComplete(true);
  return set;
}

}  // namespace kyr
