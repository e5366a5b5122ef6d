#include "kyr/file/sort_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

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
      try {
        keys_.emplace_back(null ? wum::OUString() : value->toString());
      } catch (const CannotConvertException&) {
        return false;
      }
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
  return static_cast<std::uint32_t>(positions_.size());
}

bool KyrFILESortIndex::CanTake() { return Count() < capacity_; }

void KyrFILESortIndex::AddNumber(double number) {
  Slot slot;
  slot.number = number;
  slots_.push_back(slot);
}

void KyrFILESortIndex::AddText(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size() && i < 8; ++i)
    leadingUnits_ = std::max(leadingUnits_, text[i]);
  Slot slot;
  slot.offset = texts_.size();
  slot.length = static_cast<std::uint32_t>(text.size());
  slots_.push_back(slot);
  texts_.append(text);
}

std::u16string_view KyrFILESortIndex::TextOf(const Slot& slot) const {
  return std::u16string_view(texts_).substr(slot.offset, slot.length);
}

bool KyrFILESortIndex::AddKeyValue(std::unique_ptr<KyrFILEKeyValue> keyValue) {
  if (!keyValue || !CanTake()) return false;
  positions_.push_back(keyValue->GetRowPosition());
  if (frozen_ || keyCount_ == 0) return true;
  const auto& keys = keyValue->Keys();
  std::size_t taken = 0;
  for (; taken < keyCount_ && taken < keys.size(); ++taken) {
    const KyrFILEKeyValue::Key& key = keys[taken];
    if (keyTypes_[taken] == KyrKeyType::Numeric && std::holds_alternative<double>(key))
      AddNumber(std::get<double>(key));
    else if (keyTypes_[taken] == KyrKeyType::String && std::holds_alternative<wum::OUString>(key))
      AddText(std::get<wum::OUString>(key));
    else
      break;  // a key of another type than its column's compares with nothing
  }
  keysTaken_.push_back(static_cast<std::uint8_t>(taken));
  slots_.resize(positions_.size() * keyCount_);
  return true;
}

bool KyrFILESortIndex::AddRow(std::uint32_t rowPosition,
                              std::span<const ODbVariant* const> values) {
  if (!CanTake()) return false;
  positions_.push_back(rowPosition);
  if (frozen_ || keyCount_ == 0) return true;
  std::size_t taken = 0;
  for (; taken < keyCount_ && taken < values.size(); ++taken) {
    const ODbVariant* value = values[taken];
    const bool null = !value || value->isNull();
    if (keyTypes_[taken] == KyrKeyType::Numeric) {
      double number = std::numeric_limits<double>::lowest();
      if (!null) {
        try {
          number = value->toDouble();
        } catch (const CannotConvertException&) {
          break;
        }
      }
      AddNumber(number);
    } else if (null) {
      AddText({});
    } else if (value->getValue().getTypeClass() == TypeClass::String) {
      AddText(value->getValue().getString());
    } else {
      try {
        AddText(value->toString());
      } catch (const CannotConvertException&) {
        break;
      }
    }
  }
  keysTaken_.push_back(static_cast<std::uint8_t>(taken));
  slots_.resize(positions_.size() * keyCount_);
  return true;
}

int KyrFILESortIndex::Compare(std::size_t a, std::size_t b) const {
  const std::size_t keys = std::min<std::size_t>(keysTaken_[a], keysTaken_[b]);
  for (std::size_t k = 0; k < keys; ++k) {
    const Slot& x = slots_[a * keyCount_ + k];
    const Slot& y = slots_[b * keyCount_ + k];
    int order = 0;
    if (keyTypes_[k] == KyrKeyType::Numeric) {
      order = x.number < y.number ? -1 : y.number < x.number ? 1 : 0;  // NaNs equal everything
    } else {
      const int c = TextOf(x).compare(TextOf(y));
      order = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (order != 0) return ascending_[k] ? order : -order;
  }
  return 0;
}

namespace {

/// A row's place in the sort: the leading part of its first key, made so that two rows whose
/// prefixes differ compare as the prefixes do, and its place among the rows taken.
struct SortEntry {
  std::uint64_t prefix;
  std::uint32_t index;
};

/// The first code units, the first one highest: eight of 8 bits when no text has a higher one
/// among its first eight, else four of 16 bits. A shorter text is filled with zeros, so that it
/// comes first or ties.
std::uint64_t TextPrefix(std::u16string_view text, bool narrow) {
  std::uint64_t prefix = 0;
  const std::size_t units = narrow ? 8 : 4;
  const int width = narrow ? 8 : 16;
  for (std::size_t i = 0; i < units; ++i)
    prefix = prefix << width | (i < text.size() ? text[i] : 0u);
  return prefix;
}

/// The bits of a double as an unsigned number that orders as the doubles do.
std::uint64_t NumberPrefix(double number) {
  if (number == 0) number = 0;  // -0.0 equals 0.0
  std::uint64_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

/// Below this many rows the comparison sort is as quick.
constexpr std::size_t kRadixRows = 4096;

/// Orders by prefix alone, keeping the order of equal prefixes: one pass a byte, from the
/// lowest, skipping the bytes that every entry shares.
void SortByPrefix(std::vector<SortEntry>& entries) {
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (const SortEntry& entry : entries)
    for (std::size_t b = 0; b < 8; ++b) ++counts[b][(entry.prefix >> (8 * b)) & 0xffu];
  std::vector<SortEntry> moved(entries.size());
  for (std::size_t b = 0; b < 8; ++b) {
    std::array<std::size_t, 256>& count = counts[b];
    if (std::find(count.begin(), count.end(), entries.size()) != count.end()) continue;
    std::size_t start = 0;
    for (std::size_t& c : count) start += std::exchange(c, start);
    for (const SortEntry& entry : entries)
      moved[count[(entry.prefix >> (8 * b)) & 0xffu]++] = entry;
    entries.swap(moved);
  }
}

}  // namespace

void KyrFILESortIndex::Sort() {
  const std::size_t rows = positions_.size();
  if (keyCount_ == 0 || rows < 2) return;
  // Sorting a flat array by the first key's leading part, with the whole comparison only where
  // those parts tie, gives the order of the stable sort: ties that remain keep the order in
  // which the rows came.
  std::vector<SortEntry> entries(rows);
  const bool text = keyTypes_[0] == KyrKeyType::String;
  const bool narrow = leadingUnits_ < 0x100;
  bool prefixes = true;
  for (std::size_t i = 0; i < rows; ++i) {
    const Slot& first = slots_[i * keyCount_];
    // A missing key or a NaN is equal to everything: only the plain comparison sorts those.
    if (keysTaken_[i] == 0 || (!text && std::isnan(first.number))) prefixes = false;
    const std::uint64_t prefix =
        text ? TextPrefix(TextOf(first), narrow) : NumberPrefix(first.number);
    entries[i] = {ascending_[0] ? prefix : ~prefix, static_cast<std::uint32_t>(i)};
  }
  if (prefixes && rows >= kRadixRows) {
    // The entries come in row order, which the prefix order keeps among equals, so only the
    // runs of equal prefixes need the whole comparison.
    SortByPrefix(entries);
    const auto byKeys = [this](const SortEntry& a, const SortEntry& b) {
      const int order = Compare(a.index, b.index);
      return order != 0 ? order < 0 : a.index < b.index;
    };
    for (auto run = entries.begin(); run != entries.end();) {
      const std::uint64_t prefix = run->prefix;
      const auto end = std::find_if(run + 1, entries.end(),
                                    [prefix](const SortEntry& e) { return e.prefix != prefix; });
      if (end - run > 1) std::sort(run, end, byKeys);
      run = end;
    }
  } else if (prefixes) {
    std::sort(entries.begin(), entries.end(), [this](const SortEntry& a, const SortEntry& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      const int order = Compare(a.index, b.index);
      return order != 0 ? order < 0 : a.index < b.index;
    });
  } else {
    std::stable_sort(
        entries.begin(), entries.end(),
        [this](const SortEntry& a, const SortEntry& b) { return Compare(a.index, b.index) < 0; });
  }
  std::vector<std::uint32_t> sorted(rows);
  for (std::size_t i = 0; i < rows; ++i) sorted[i] = positions_[entries[i].index];
  positions_ = std::move(sorted);
}

void KyrFILESortIndex::Freeze() {
  if (frozen_) return;
  Sort();
  slots_ = {};
  keysTaken_ = {};
  texts_ = {};
  frozen_ = true;
}

std::uint32_t KyrFILESortIndex::GetValue(std::uint32_t i) const {
  if (i == 0 || i > Count()) return 0;
  return frozen_ || keyCount_ == 0 ? positions_[i - 1] : 0;
}

std::unique_ptr<KyrFILESet> KyrFILESortIndex::CreateKeySet() {
  Freeze();
  auto set = std::make_unique<KyrFILESet>();
  set->Reserve(positions_.size());
  for (const std::uint32_t position : positions_) set->Append(position);
  positions_ = {};
  set->SetComplete(true);
  return set;
}

}  // namespace kyr
