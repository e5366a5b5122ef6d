#pragma once

#include <mutex>

namespace kyr::qev {

/// A re-entrant mutex: the thread that holds it may take it again, and must release it as often.
class OMutex {
 public:
  OMutex() = default;
  OMutex(const OMutex&) = delete;
  OMutex& operator=(const OMutex&) = delete;

  /// Waits until the mutex is free or held by this thread, then takes it.
  void acquire() { mutex_.lock(); }
  /// Takes the mutex when that needs no waiting; answers whether it did.
  bool tryToAcquire() { return mutex_.try_lock(); }
  void release() { mutex_.unlock(); }

  // For std::lock_guard and friends.
  void lock() { acquire(); }
  bool try_lock() { return tryToAcquire(); }
  void unlock() { release(); }

 private:
  std::recursive_mutex mutex_;
};

/// Holds a mutex for its lifetime. A null mutex is not taken.
class OGuard {
 public:
  explicit OGuard(OMutex& mutex) : mutex_(&mutex) { mutex_->acquire(); }
  explicit OGuard(OMutex* mutex) : mutex_(mutex) {
    if (mutex_) mutex_->acquire();
  }
  OGuard(const OGuard&) = delete;
  OGuard& operator=(const OGuard&) = delete;
  ~OGuard() {
    if (mutex_) mutex_->release();
  }

 private:
  OMutex* mutex_;
};

/// Like `OGuard`, but may give the mutex back before it goes.
class OClearableGuard {
 public:
  explicit OClearableGuard(OMutex& mutex) : mutex_(&mutex) { mutex_->acquire(); }
  OClearableGuard(const OClearableGuard&) = delete;
  OClearableGuard& operator=(const OClearableGuard&) = delete;
  ~OClearableGuard() { clear(); }

  /// Releases the mutex now; later calls do nothing.
  void clear() {
    if (mutex_) mutex_->release();
    mutex_ = nullptr;
  }

 private:
  OMutex* mutex_;
};

}  // namespace kyr::qev
