#include "kyr/platform/component/listener_container.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace kyr {

void ListenerContainer::addListener(const XEventListenerRef& listener) {
  if (!listener) return;
  std::lock_guard lock(mutex_);
  listeners_.push_back(listener);
}

void ListenerContainer::removeListener(const XEventListenerRef& listener) {
  std::lock_guard lock(mutex_);
  auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

std::size_t ListenerContainer::getCount() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

void ListenerContainer::disposeAndClear(const EventObject& event) {
  std::vector<XEventListenerRef> told;
  {
    std::lock_guard lock(mutex_);
    told.swap(listeners_);
  }
  std::exception_ptr first;
  for (const XEventListenerRef& listener : told) {
    try {
      listener->disposing(event);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace kyr
