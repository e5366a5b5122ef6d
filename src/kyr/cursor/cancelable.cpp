/*
 * Cancelling is a flag that running work polls: a request counts only while a section is open, and
 * beginning a section clears earlier ones.
 */
#include "kyr/cursor/cancelable.h"

namespace kyr {

void KyrCancelable::Cancel() {
  qev::OGuard guard(mutex_);
  if (sections_ != 0) cancelRequested_ = true;
}

bool KyrCancelable::WasCanceled(bool onlyInSection) {
  // A cancel that comes while this asks is seen by the next question, as with the mutex.
  if (onlyInSection && sections_.load() == 0) return false;
  return cancelRequested_.load();
}

void KyrCancelable::BeginCancelable() {
  qev::OGuard guard(mutex_);
  cancelRequested_ = false;
  ++sections_;
}

bool KyrCancelable::EndCancelable() {
  qev::OGuard guard(mutex_);
  // An end without a begin must not wrap the counter, since nonzero means an open section.
  if (sections_ != 0) --sections_;
  return cancelRequested_;
}

std::uint16_t KyrCancelable::OpenSections() const { return sections_.load(); }

KyrCancelable::KyrCancelableCoreCall::KyrCancelableCoreCall(KyrCancelable& cancelable)
    : cancelable_(cancelable), guard_(cancelable.mutex_) {
  cancelable_.coreCall_.store(true, std::memory_order_release);
}

KyrCancelable::KyrCancelableCoreCall::~KyrCancelableCoreCall() {
  // This body runs before guard_ is destroyed, so the flag drops before the lock does.
  cancelable_.coreCall_.store(false, std::memory_order_release);
}

}  // namespace kyr
