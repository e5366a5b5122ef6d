#pragma once

#include <atomic>
#include <cstdint>

#include "kyr/platform/thread/mutex.h"

namespace kyr {

/// Cooperative cancelling of long operations. An operation that may be cancelled opens a
/// section with `BeginCancelable`, asks `WasCanceled` between its steps and closes the section
/// with `EndCancelable`; `Cancel`, from any thread, is recorded only while a section is open.
/// Sections nest; every `BeginCancelable` clears an earlier request, the nested ones too.
///
/// The cursor carries this as its second base and every key set as its only one. Objects of
/// this kind are destroyed only as part of the object that contains them.
class KyrCancelable {
 public:
  KyrCancelable() = default;
  KyrCancelable(const KyrCancelable&) = delete;
  KyrCancelable& operator=(const KyrCancelable&) = delete;

  /// Records a cancel request when a section is open; otherwise does nothing. Waits while a
  /// core call of this object runs on another thread.
  virtual void Cancel();
  /// Whether a cancel was requested. With `onlyInSection`, false while no section is open.
  virtual bool WasCanceled(bool onlyInSection);
  /// Opens a section and clears any earlier request.
  virtual void BeginCancelable();
  /// Closes the section opened last; answers whether a cancel was requested in it. The request
  /// stays recorded until the next `BeginCancelable`.
  virtual bool EndCancelable();

  /// Whether a `KyrCancelableCoreCall` of this object is alive.
  bool IsCoreCall() const { return coreCall_.load(std::memory_order_acquire); }
  /// The number of open sections.
  std::uint16_t OpenSections() const;

  /// Marks a blocking call into a client library for the whole of its scope, so that the
  /// driver's `CancelExecution` knows a statement is running. Holds the object's mutex for its
  /// lifetime: a `Cancel` from another thread waits until the call has returned.
  class KyrCancelableCoreCall {
   public:
    explicit KyrCancelableCoreCall(KyrCancelable& cancelable);
    KyrCancelableCoreCall(const KyrCancelableCoreCall&) = delete;
    KyrCancelableCoreCall& operator=(const KyrCancelableCoreCall&) = delete;
    ~KyrCancelableCoreCall();

   private:
    KyrCancelable& cancelable_;
    qev::OGuard guard_;
  };

 protected:
  ~KyrCancelable() = default;

  /// Guards the section count and the request; recursive.
  qev::OMutex& CancelableMutex() const { return mutex_; }

 private:
  mutable qev::OMutex mutex_;
  // Changed under the mutex; `WasCanceled`, asked once a row, reads them without it.
  std::atomic<std::uint16_t> sections_{0};
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> coreCall_{false};
};

}  // namespace kyr
