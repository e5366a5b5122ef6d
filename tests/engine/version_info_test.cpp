/*
 * Checks the exact bytes and the exported name of the version record, and that an
 * AdabasKernelState can travel inside an XaqAny. The second test first drives the reflection's
 * callbacks by hand on raw storage, then lets a value and its copy use them.
 */
#include "kyr/engine/version_info.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kyr/engine/adabas_kernel_state.h"
#include "kyr/platform/component/any.h"

namespace kyr {
namespace {

TEST(VersionInfo, IsTheFixedBuildRecordWithZeroPadding) {
  // The caller owns the returned array, which is released with delete[].
  const std::unique_ptr<char[]> record(GetVersionInfo());
  // Starting from zeros makes each gap part of the check: the time fills bytes 0 to 7, so bytes 8
  // to 19 must be zero.
  std::string expected(KyrVersionRecord::kSize, '\0');
  expected.replace(0, 8, "19:43:24");
  expected.replace(20, 11, "May  8 2000");
  expected.replace(40, 3, "569");
  expected[45] = 'a';
  expected.replace(46, 4, "5166");
  EXPECT_EQ(std::string(record.get(), KyrVersionRecord::kSize), expected);
  // The lookup succeeds only if the symbol is exported without C++ name mangling.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "GetVersionInfo"), reinterpret_cast<void*>(&GetVersionInfo))
      << "exported under its plain name";
}

TEST(AdabasKernelState, TravelsInAValueUnderItsOneReflection) {
  const Reflection* reflection = AdabasKernelState_getReflection();
  EXPECT_EQ(AdabasKernelState_getReflection(), reflection);
  EXPECT_EQ(reflection->getTypeClass(), TypeClass::Struct);
  EXPECT_EQ(reflection->getName(), u"kyr.internal.AdabasKernelState");
  EXPECT_EQ(reflection->getSize(), sizeof(AdabasKernelState));

  alignas(AdabasKernelState) unsigned char place[sizeof(AdabasKernelState)];
  reflection->initObject(place, nullptr);
  const auto* empty = reinterpret_cast<const AdabasKernelState*>(place);
  EXPECT_TRUE(empty->databaseName.empty() && empty->controlUser.empty() &&
              empty->controlPassword.empty());
  // Ends the object built by initObject, since the byte array has no destructor to do it.
  reflection->deinitObject(place);

  const AdabasKernelState state{"SALES", "control", "secret", 3};
  const XaqAny value(&state, reflection);
  const XaqAny copy = value;
  const auto* carried = static_cast<const AdabasKernelState*>(copy.get());
  ASSERT_NE(carried, nullptr);
  // A different address shows that the value carries its own copy.
  EXPECT_NE(carried, &state);
  EXPECT_EQ(carried->databaseName, "SALES");
  EXPECT_EQ(carried->controlPassword, "secret");
  EXPECT_EQ(carried->kernelState, 3);
}

}  // namespace
}  // namespace kyr
