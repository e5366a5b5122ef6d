/*
 * Checks that the service manager makes objects by exact name, both the built-in type converter
 * and a service that a test registers itself. All tests use the one manager of the process, so
 * what a test registers stays until it is revoked. Recorder is the registered service: it keeps
 * its arguments and counts its instances, which shows what reached the factory and when the
 * objects are destroyed.
 */
#include "kyr/platform/component/service_manager.h"

#include <gtest/gtest.h>

#include "kyr/platform/component/listener_container.h"
#include "kyr/platform/component/object.h"
#include "kyr/platform/component/type_converter.h"

namespace kyr {
namespace {

/// A service that keeps the arguments it was made with and counts the instances alive.
class Recorder final : public XaqObject {
 public:
  // Inside the parentheses the name means the parameter, which is moved into the member of the
  // same name.
  explicit Recorder(Sequence<XaqAny> arguments) : arguments(std::move(arguments)) { ++alive; }
  ~Recorder() override { --alive; }

  static inline int alive = 0;
  const Sequence<XaqAny> arguments;
};

constexpr char16_t kRecorder[] = u"test.Recorder";

TEST(ServiceManager, MakesTheTypeConverterByName) {
  const XServiceManagerRef manager = xaq::getProcessServiceManager();
  ASSERT_TRUE(manager.is());
  EXPECT_EQ(manager, xaq::getProcessServiceManager());

  const XInterfaceRef service = manager->createInstance(kTypeConverterServiceName);
  ASSERT_TRUE(service.is());
  // The manager hands out a general reference, so the caller has to query for the interface it
  // needs.
  const XTypeConverterRef converter = XTypeConverterRef::query(service);
  ASSERT_TRUE(converter.is());
  EXPECT_EQ(converter, service);  // one object behind both references

  XaqAny five;
  five.setINT32(5);
  EXPECT_EQ(converter->convertToSimpleType(five, TypeClass::String).getString(), u"5");
  // The converter offers what it is and nothing more.
  EXPECT_FALSE(XEventListenerRef::query(service).is());
  EXPECT_EQ(XInterfaceRef::query(service), service);
  EXPECT_FALSE(XTypeConverterRef::query(nullptr).is());
}

TEST(ServiceManager, RefusesAnUnknownName) {
  const XServiceManagerRef manager = xaq::getProcessServiceManager();
  // An unknown name gives an empty reference and no exception, so callers must check it.
  EXPECT_FALSE(manager->createInstance(u"orvane.script.NoSuchService").is());
  EXPECT_FALSE(manager->createInstance(u"").is());
  EXPECT_FALSE(manager->createInstance(u"ORVANE.SCRIPT.CONVERTER").is());  // names are exact
  EXPECT_FALSE(manager->revokeService(u"orvane.script.NoSuchService"));
}

TEST(ServiceManager, MakesARegisteredServiceWithItsArgumentsUntilRevoked) {
  const XServiceManagerRef manager = xaq::getProcessServiceManager();
  // The stated return type turns the new object into a counted reference at once; without it the
  // lambda would return a bare pointer.
  manager->registerService(kRecorder, [](const Sequence<XaqAny>& arguments) -> XInterfaceRef {
    return new Recorder(arguments);
  });
  XaqAny first, second;
  first.setString(u"source");
  second.setINT32(2);
  {
    const XInterfaceRef made =
        manager->createInstanceWithArguments(kRecorder, Sequence<XaqAny>{first, second});
    ASSERT_TRUE(made.is());
    // Looks behind the interface at the class itself, to read the arguments it was made with.
    const auto* recorder = dynamic_cast<const Recorder*>(made.get());
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->arguments == (Sequence<XaqAny>{first, second}));

    const XInterfaceRef plain = manager->createInstance(kRecorder);
    EXPECT_FALSE(plain == made);  // a new instance each time
    // Without arguments the factory still runs, with an empty sequence.
    EXPECT_EQ(dynamic_cast<const Recorder*>(plain.get())->arguments.getLen(), 0u);
    EXPECT_EQ(Recorder::alive, 2);
  }
  EXPECT_EQ(Recorder::alive, 0);  // gone with their last references

  // The manager outlives the test, so the name has to be taken out again. Revoking answers true
  // only while the name is registered, hence false the second time.
  EXPECT_TRUE(manager->revokeService(kRecorder));
  EXPECT_FALSE(manager->createInstance(kRecorder).is());
  EXPECT_FALSE(manager->revokeService(kRecorder));
}

}  // namespace
}  // namespace kyr
