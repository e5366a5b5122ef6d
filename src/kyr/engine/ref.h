#pragma once

#include <cstddef>
#include <utility>

namespace kyr {

/// An intrusive counted pointer to an object that offers `acquire()` and `release()` and deletes
/// itself when its count drops to 0 (rows, values, columns and column lists).
template <class T>
class ODbRef {
 public:
  ODbRef() = default;
  ODbRef(std::nullptr_t) {}
  ODbRef(T* object) : object_(object) {
    if (object_) object_->acquire();
  }
  ODbRef(const ODbRef& other) : ODbRef(other.object_) {}
  ODbRef(ODbRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  ODbRef(const ODbRef<U>& other) : ODbRef(other.get()) {}
  ~ODbRef() {
    if (object_) object_->release();
  }

  ODbRef& operator=(T* object) {
    // The new object first, so that assigning an object to its own reference keeps it alive.
    if (object) object->acquire();
    T* old = std::exchange(object_, object);
    if (old) old->release();
    return *this;
  }
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): the new reference is taken first.
  ODbRef& operator=(const ODbRef& other) { return *this = other.object_; }
  ODbRef& operator=(ODbRef&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
      if (old) old->release();
    }
    return *this;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool is() const { return object_ != nullptr; }

  friend bool operator==(const ODbRef& a, const ODbRef& b) { return a.object_ == b.object_; }
  friend bool operator==(const ODbRef& a, const T* b) { return a.object_ == b; }

 private:
  T* object_ = nullptr;
};

}  // namespace kyr
