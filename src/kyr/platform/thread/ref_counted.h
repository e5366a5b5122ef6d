#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kyr {

/// Reference-counted base of the engine's tree objects. A new object holds the mark
/// `kNeverReferenced`; the first reference clears it. When the last reference goes the object
/// is not destroyed at once but asked through `QueryDelete`, which decides whether it stays
/// (say, listed in its parent), leaves its parent or is deleted.
class QwRefBase {
 public:
  static constexpr std::uint32_t kNeverReferenced = 0x80000000u;

  QwRefBase() = default;
  QwRefBase(const QwRefBase&) : QwRefBase() {}
  QwRefBase& operator=(const QwRefBase&) { return *this; }
  virtual ~QwRefBase() = default;

  /// Adds one reference; the never-referenced mark goes with the first.
  void AddRef() {
    std::uint32_t count = count_.load(std::memory_order_relaxed);
    while (!count_.compare_exchange_weak(
        count, (count >= kNeverReferenced ? count - kNeverReferenced : count) + 1,
        std::memory_order_relaxed)) {
    }
  }
  /// Drops one reference. The last one calls `QueryDelete`.
  void ReleaseRef() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) QueryDelete();
  }
  /// The count, with the never-referenced mark where it is still set.
  std::uint32_t RefCount() const { return count_.load(std::memory_order_acquire); }
  bool IsNeverReferenced() const { return RefCount() == kNeverReferenced; }

  /// Called when the last reference goes. Deletes the object.
  virtual void QueryDelete() { delete this; }

 protected:
  /// Sets the never-referenced mark again, for an object that outlives its last reference.
  void RestoreNeverReferencedMark() {
    std::uint32_t count = count_.load(std::memory_order_relaxed);
    while (
        count < kNeverReferenced &&
        !count_.compare_exchange_weak(count, count + kNeverReferenced, std::memory_order_relaxed)) {
    }
  }

 private:
  std::atomic<std::uint32_t> count_{kNeverReferenced};
};

/// A counted reference to a `QwRefBase` object: holds one reference while it points at the
/// object.
template <class T>
class QwRef {
 public:
  QwRef() = default;
  QwRef(std::nullptr_t) {}
  explicit QwRef(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  QwRef(const QwRef& other) : QwRef(other.object_) {}
  QwRef(QwRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~QwRef() {
    if (object_) object_->ReleaseRef();
  }

  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): the new reference is taken first.
  QwRef& operator=(const QwRef& other) {
    // The new object first, so that assigning an object to its own reference keeps it alive.
    if (other.object_) other.object_->AddRef();
    T* old = std::exchange(object_, other.object_);
    if (old) old->ReleaseRef();
    return *this;
  }
  QwRef& operator=(QwRef&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
      if (old) old->ReleaseRef();
    }
    return *this;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

namespace qev {

/// A plain reference count: the object deletes itself when `release` brings the count to 0.
class OReference {
 public:
  OReference() = default;
  OReference(const OReference&) : OReference() {}
  OReference& operator=(const OReference&) { return *this; }
  virtual ~OReference() = default;

  void acquire() const { count_.fetch_add(1, std::memory_order_relaxed); }
  /// Out of line: seen inline, `delete this` through a second base reads to some compilers as
  /// freeing a pointer into the middle of an object, which the virtual destructor makes right.
  void release() const;
  std::uint32_t referenceCount() const { return count_.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<std::uint32_t> count_{0};
};

}  // namespace qev
}  // namespace kyr
