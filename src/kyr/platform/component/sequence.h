#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace kyr {

/// A sequence as the component runtime sees it: a length and the address of its elements.
/// Copies share the elements, which stay unchanged while they are shared: a `Sequence<T>`
/// makes its own copy before the first change. Copying or reading one sequence on several
/// threads is safe; changing it is not.
class BaseSequence {
 public:
  BaseSequence() = default;
  BaseSequence(const BaseSequence& other) noexcept : elements_(other.elements_) {
    if (elements_) elements_->count.fetch_add(1, std::memory_order_relaxed);
  }
  BaseSequence(BaseSequence&& other) noexcept : elements_(std::exchange(other.elements_, {})) {}
  ~BaseSequence() {
    if (elements_ && elements_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete elements_;
    }
  }

  std::uint32_t getLen() const { return elements_ ? elements_->size() : 0; }
  /// The first element, null when the sequence is empty.
  const void* getConstArray_Void() const { return elements_ ? elements_->data() : nullptr; }

  /// Equal lengths and equal elements of one type, one by one. Elements without `==` are equal
  /// only when both sequences share them.
  friend bool operator==(const BaseSequence& a, const BaseSequence& b) {
    if (a.elements_ == b.elements_) return true;
    if (a.getLen() != b.getLen()) return false;
    return a.getLen() == 0 || a.elements_->equals(*b.elements_);
  }

 protected:
  /// Elements of one type, counted by the sequences that share them; never empty.
  class Elements {
   public:
    virtual ~Elements() = default;
    virtual std::uint32_t size() const = 0;
    virtual const void* data() const = 0;
    /// Requires the same length; elements of another type are unequal.
    virtual bool equals(const Elements& other) const = 0;

    std::atomic<std::uint32_t> count{1};
  };

  /// Takes over the first count of `elements`, which may be null.
  explicit BaseSequence(Elements* elements) : elements_(elements) {}

  // Only a `Sequence<T>` may take new elements, so that its elements are always T's.
  BaseSequence& operator=(BaseSequence other) noexcept {
    std::swap(elements_, other.elements_);
    return *this;
  }

  /// Whether other sequences share the elements. When none does, their reads all came before.
  bool IsShared() const { return elements_->count.load(std::memory_order_acquire) != 1; }

  Elements* elements_ = nullptr;
};

/// A sequence of T (not `bool`) with value semantics.
template <class T>
class Sequence : public BaseSequence {
  static_assert(!std::is_same_v<T, bool>, "a sequence of bool has no array of elements");

 public:
  Sequence() = default;
  /// `length` value-initialised elements.
  explicit Sequence(std::uint32_t length)
      : BaseSequence(length > 0 ? new Items(std::vector<T>(length)) : nullptr) {}
  Sequence(const T* items, std::uint32_t length)
      : BaseSequence(length > 0 ? new Items(std::vector<T>(items, items + length)) : nullptr) {}
  Sequence(std::initializer_list<T> items) : Sequence(items.begin(), Length(items.size())) {}

  const T* getConstArray() const { return elements_ ? items().data() : nullptr; }
  /// The elements for writing; makes the sequence's own copy first when they are shared.
  T* getArray() { return elements_ ? own().data() : nullptr; }
  /// Changes the length, keeping the leading elements and value-initialising new ones.
  void realloc(std::uint32_t length) {
    if (length == getLen()) return;
    if (length == 0) {
      *this = Sequence();
    } else if (!elements_) {
      *this = Sequence(length);
    } else {
      own().resize(length);
    }
  }

  /// Requires `index < getLen()`.
  const T& operator[](std::uint32_t index) const { return getConstArray()[index]; }
  const T* begin() const { return getConstArray(); }
  const T* end() const { return getConstArray() + getLen(); }

 private:
  class Items : public Elements {
   public:
    explicit Items(std::vector<T> values) : values(std::move(values)) {}
    std::uint32_t size() const override { return static_cast<std::uint32_t>(values.size()); }
    const void* data() const override { return values.data(); }
    bool equals(const Elements& other) const override {
      const auto* theirs = dynamic_cast<const Items*>(&other);
      if (theirs == nullptr) return false;
      if constexpr (std::equality_comparable<T>) {
        return std::equal(values.begin(), values.end(), theirs->values.begin(),
                          theirs->values.end());
      } else {
        return this == &other;
      }
    }
    std::vector<T> values;
  };

  struct Adopt {};
  Sequence(Items* items, Adopt) : BaseSequence(items) {}

  static std::uint32_t Length(std::size_t size) { return static_cast<std::uint32_t>(size); }
  const std::vector<T>& items() const { return static_cast<const Items&>(*elements_).values; }
  std::vector<T>& own() {
    if (IsShared()) *this = Sequence(new Items(items()), Adopt{});
    return static_cast<Items&>(*elements_).values;
  }
};

using ByteSequence = Sequence<std::uint8_t>;

}  // namespace kyr
