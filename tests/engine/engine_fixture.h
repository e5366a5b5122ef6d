#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "support/test_driver.h"

namespace kyr::test {

/// Records the environment's begin, progress and end hooks as "begin", "progress", "end".
class HookLog {
 public:
  void Install(KyrEnvironment& environment) {
    environment.beginHook = Link(this, &Begin);
    environment.progressHook = Link(this, &Progress);
    environment.endHook = Link(this, &End);
  }
  std::vector<std::string> events;

 private:
  static long Begin(void* self, void*) { return Record(self, "begin"); }
  static long Progress(void* self, void*) { return Record(self, "progress"); }
  static long End(void* self, void*) { return Record(self, "end"); }
  static long Record(void* self, const char* event) {
    static_cast<HookLog*>(self)->events.emplace_back(event);
    return 0;
  }
};

/// An environment with the test driver, over an empty test source.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    ResetTestSource();
    AddTestDriver(*environment);
  }
  ~EngineTest() override { ResetTestSource(); }

  /// A connection of the test driver, opened and listed; the test fails without one.
  KyrConnection* OpenTestConnection(const std::string& extra = "") {
    KyrConnection* connection = environment->OpenConnection(kTestConnect + extra);
    EXPECT_NE(connection, nullptr) << environment->Status().GetMessage();
    return connection;
  }

  KyrEnvironmentRef environment;
  TestSource& source = TheTestSource();
};

}  // namespace kyr::test
