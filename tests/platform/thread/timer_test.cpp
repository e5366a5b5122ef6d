/*
 * Tests timers by hand-driven pumping: a test starts timers, moves a fake clock and calls
 * RunDueTimers, and handlers append letters to a Log whose string shows who fired and in which
 * order. The later tests cover the input probe, the language settings and the data slots. All of
 * them share the one application object, so each puts back what it changed.
 */
#include "kyr/platform/thread/timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kyr/platform/thread/application.h"

namespace kyr {
namespace {

using std::chrono::milliseconds;

/// Drives the application's timers by a clock that moves only when told.
class FakeClock : public ::testing::Test {
 protected:
  void SetUp() override {
    GetpApp()->SetClock([this] { return now_; });
  }
  // The clock function holds this fixture's address, so it has to be dropped before the fixture is
  // destroyed.
  void TearDown() override { GetpApp()->SetClock({}); }
  void Advance(milliseconds by) { now_ += by; }

  milliseconds now_{1000};
};

// A Link pairs an instance with a plain function, so the handlers are static and get their Log as
// a void pointer; the second argument is the timer that fired.
struct Log {
  std::string events;
  std::unique_ptr<Timer> other;  // a timer that a handler deletes
  bool restart = false;

  static long OnA(void* instance, void* timer) {
    auto* log = static_cast<Log*>(instance);
    log->events += 'a';
    if (log->restart) static_cast<Timer*>(timer)->Start();
    return 1;
  }
  static long OnB(void* instance, void*) {
    static_cast<Log*>(instance)->events += 'b';
    return 1;
  }
  static long DeleteOther(void* instance, void*) {
    auto* log = static_cast<Log*>(instance);
    log->events += 'd';
    // This destroys a timer while the pump is still running, so the pump may not touch it
    // afterwards.
    log->other.reset();
    return 1;
  }
};

TEST_F(FakeClock, TimersFireOnceInTheOrderTheyFallDue) {
  Log log;
  Timer a, b;
  a.SetTimeout(100);
  a.SetTimeoutHdl(Link(&log, Log::OnA));
  b.SetTimeout(50);
  b.SetTimeoutHdl(Link(&log, Log::OnB));
  a.Start();
  b.Start();
  EXPECT_EQ(GetpApp()->RunDueTimers(), 0u);
  // The nearer of the two due times counts, 50 and not 100, although a was started first.
  EXPECT_EQ(GetpApp()->TimeToNextTimer(), milliseconds(50));
  Advance(milliseconds(100));
  EXPECT_EQ(GetpApp()->RunDueTimers(), 2u);
  // From 1000 ms on, b falls due at 1050 and a at 1100; both have passed, and b goes first.
  EXPECT_EQ(log.events, "ba");
  EXPECT_FALSE(a.IsActive());
  Advance(milliseconds(1000));
  EXPECT_EQ(GetpApp()->RunDueTimers(), 0u);
  EXPECT_FALSE(GetpApp()->TimeToNextTimer());
}

TEST_F(FakeClock, ATimerRestartedByItsHandlerWaitsForTheNextPump) {
  Log log;
  log.restart = true;
  Timer a;
  a.SetTimeout(0);
  a.SetTimeoutHdl(Link(&log, Log::OnA));
  a.Start();
  // With a timeout of 0 the restarted timer is due again at once. Had the same pump picked it up,
  // the pump would never finish.
  EXPECT_EQ(GetpApp()->RunDueTimers(), 1u);
  EXPECT_TRUE(a.IsActive());
  EXPECT_EQ(GetpApp()->RunDueTimers(), 1u);
  EXPECT_EQ(log.events, "aa");
  a.Stop();
  EXPECT_EQ(GetpApp()->RunDueTimers(), 0u);
}

TEST_F(FakeClock, AHandlerMayDeleteAnotherDueTimer) {
  Log log;
  Timer deleter;
  deleter.SetTimeout(10);
  deleter.SetTimeoutHdl(Link(&log, Log::DeleteOther));
  log.other = std::make_unique<Timer>();
  log.other->SetTimeout(20);
  log.other->SetTimeoutHdl(Link(&log, Log::OnB));
  deleter.Start();
  log.other->Start();
  Advance(milliseconds(30));
  // Both timers are due, at 1010 and 1020, but the first handler removes the second, so only one
  // counts as fired.
  EXPECT_EQ(GetpApp()->RunDueTimers(), 1u);
  EXPECT_EQ(log.events, "d");
}

TEST_F(FakeClock, ADestroyedTimerNeverFires) {
  Log log;
  {
    Timer a;
    a.SetTimeoutHdl(Link(&log, Log::OnA));
    // The timer leaves its scope while active, so its destructor must withdraw it from the
    // application.
    a.Start();
  }
  Advance(milliseconds(1));
  EXPECT_EQ(GetpApp()->RunDueTimers(), 0u);
}

TEST(Application, AsksTheHostsProbeForInput) {
  EXPECT_FALSE(GetpApp()->AnyInput());
  GetpApp()->SetInputProbe([](std::uint16_t mask) {
    return (mask & static_cast<std::uint16_t>(InputKind::Keyboard)) != 0;
  });
  // Without an argument the mask includes the keyboard bit.
  EXPECT_TRUE(GetpApp()->AnyInput());
  EXPECT_FALSE(GetpApp()->AnyInput(static_cast<std::uint16_t>(InputKind::Mouse)));
  GetpApp()->SetInputProbe({});
}

TEST(Application, HandsOutTheInternationalSettingsTheHostSet) {
  const International before = GetpApp()->GetAppInternational();
  GetpApp()->SetAppInternational(International(Language::German));
  EXPECT_EQ(GetpApp()->GetAppInternational().GetLanguage(), Language::German);
  GetpApp()->SetAppInternational(before);
}

TEST(Application, KeepsOnePointerPerSlot) {
  int value = 0;
  EXPECT_TRUE(SetAppData(29, &value));
  EXPECT_EQ(GetAppData(29), &value);
  EXPECT_EQ(GetAppData(28), nullptr);
  // Valid slots run from 0 to kAppDataSlots - 1; others are refused on writing and read as null.
  EXPECT_FALSE(SetAppData(kAppDataSlots, &value));
  EXPECT_EQ(GetAppData(kAppDataSlots), nullptr);
  // The slot outlives this test, so it may not keep the address of a local variable.
  SetAppData(29, nullptr);
}

}  // namespace
}  // namespace kyr
