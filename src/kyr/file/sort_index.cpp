#include "kyr/file/sort_index.h"

#include <algorithm>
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

void KyrFILESortIndex::Sort() {
  if (keyCount_ == 0) return;
  std::stable_sort(keyValues_.begin(), keyValues_.end(),
                   [this](const auto& a, const auto& b) { return Before(*a, *b); });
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
