/*
 * Checks how ListenerContainer keeps its list and how disposeAndClear tells the listeners that an
 * object is going away. Each Listener writes its name into a log shared by the test, so the log
 * shows who was told and in which order. An optional action runs inside the call, which lets a
 * listener change the list or throw while the others still wait.
 */
#include "kyr/platform/component/listener_container.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kyr/platform/component/object.h"

namespace kyr {
namespace {

/// Writes its name into a shared log when told, and runs an optional action then.
class Listener final : public XEventListener, public XaqObject {
 public:
  // The log is held by reference and must outlive the listener.
  Listener(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}

  void disposing(const EventObject& event) override {
    // Logged before the action runs, so a listener that throws still shows that it was told.
    log_.push_back(name_);
    sources.push_back(event.source);
    if (action) action();
  }
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    // Answers for the listener interface itself and leaves the rest to the base class. The
    // assignment also gives the result of the query.
    if (uik == XEventListener::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }

  std::function<void()> action;
  std::vector<XInterfaceRef> sources;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

/// A stand-in for the object whose listeners are told.
class Source final : public XaqObject {};

TEST(ListenerContainer, TellsTheListenersLeftInTheOrderTheyCame) {
  std::vector<std::string> log;
  const Reference<Listener> first(new Listener(log, "first"));
  const Reference<Listener> second(new Listener(log, "second"));
  const Reference<Listener> third(new Listener(log, "third"));
  ListenerContainer listeners;
  listeners.addListener(first);
  listeners.addListener(second);
  listeners.addListener(third);
  // A null listener is not listed: three real ones less one removed leave the two counted below.
  listeners.addListener(nullptr);
  listeners.removeListener(second);
  listeners.removeListener(new Listener(log, "never added"));
  EXPECT_EQ(listeners.getCount(), 2u);

  const XInterfaceRef source(new Source);
  listeners.disposeAndClear(EventObject{source});
  EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
  ASSERT_EQ(first->sources.size(), 1u);
  EXPECT_EQ(first->sources.front(), source);
  EXPECT_EQ(listeners.getCount(), 0u);

  // The first call emptied the list, so a second one tells nobody.
  listeners.disposeAndClear(EventObject{source});
  EXPECT_EQ(log.size(), 2u);
}

TEST(ListenerContainer, AListenerAddedTwiceIsListedTwice) {
  std::vector<std::string> log;
  const Reference<Listener> listener(new Listener(log, "twice"));
  ListenerContainer listeners;
  listeners.addListener(listener);
  listeners.addListener(listener);
  // A removal takes out one entry, not all entries of that listener: two less one leaves one.
  listeners.removeListener(listener);
  EXPECT_EQ(listeners.getCount(), 1u);
  listeners.addListener(listener);
  listeners.disposeAndClear(EventObject{});
  EXPECT_EQ(log, (std::vector<std::string>{"twice", "twice"}));
}

TEST(ListenerContainer, ListenersMayChangeTheListWhileTheyAreTold) {
  std::vector<std::string> log;
  ListenerContainer listeners;
  const Reference<Listener> leaving(new Listener(log, "leaving"));
  const Reference<Listener> late(new Listener(log, "late"));
  // Runs while disposeAndClear is still telling listeners. If the list were cleared only after the
  // calls, the late listener would be lost.
  leaving->action = [&] {
    listeners.removeListener(leaving);
    listeners.addListener(late);
  };
  listeners.addListener(leaving);
  listeners.disposeAndClear(EventObject{});
  EXPECT_EQ(log, (std::vector<std::string>{"leaving"}));
  EXPECT_EQ(listeners.getCount(), 1u);  // the late one waits for the next time
}

TEST(ListenerContainer, AThrowingListenerDoesNotSilenceTheOthers) {
  std::vector<std::string> log;
  const Reference<Listener> failing(new Listener(log, "failing"));
  const Reference<Listener> after(new Listener(log, "after"));
  failing->action = [] { throw std::runtime_error("listener failed"); };
  ListenerContainer listeners;
  listeners.addListener(failing);
  listeners.addListener(after);
  // The exception reaches the caller, but only after the remaining listeners were told and the
  // list was emptied.
  EXPECT_THROW(listeners.disposeAndClear(EventObject{}), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"failing", "after"}));
  EXPECT_EQ(listeners.getCount(), 0u);
}

}  // namespace
}  // namespace kyr
