#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "kyr/platform/component/interface.h"

namespace kyr {

/// What an event is about: the object that sends it.
struct EventObject {
  XInterfaceRef source;
};

/// Told when an object that it listens to goes away.
class XEventListener : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XEventListener; }

  /// The object `event.source` is being disposed of; the listener should drop its
  /// references to it.
  virtual void disposing(const EventObject& event) = 0;
};
using XEventListenerRef = Reference<XEventListener>;

/// The listeners of one object, safe to use from several threads. A listener added twice is
/// listed twice and told twice.
class ListenerContainer {
 public:
  ListenerContainer() = default;
  ListenerContainer(const ListenerContainer&) = delete;
  ListenerContainer& operator=(const ListenerContainer&) = delete;

  /// An empty reference is not added.
  void addListener(const XEventListenerRef& listener);
  /// Removes one listing of the listener, when there is one.
  void removeListener(const XEventListenerRef& listener);
  std::size_t getCount() const;

  /// Empties the list, then tells each listener that was on it, in the order they came.
  /// The lock is not held while they are told, so a listener may add or remove listeners.
  /// When a listener throws, the others are still told and the first exception is thrown
  /// afterwards.
  void disposeAndClear(const EventObject& event);

 private:
  mutable std::mutex mutex_;
  std::vector<XEventListenerRef> listeners_;
};

}  // namespace kyr
