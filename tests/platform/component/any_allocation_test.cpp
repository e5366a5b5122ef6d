#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "kyr/platform/component/any.h"
#include "kyr/platform/time/date_time.h"

// Counts the allocations of this test program, so that a test can show that something needs
// none.
namespace {
thread_local std::size_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
// The library's own nothrow allocations (the buffers of std::stable_sort) must come from the
// same heap as the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size ? size : 1);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace kyr {
namespace {

TEST(XaqAny, HoldsNumbersAndCalendarValuesWithoutTheHeap) {
  const Date date(29, 12, 2026);
  const Time time(13, 45, 7, 50);
  const DateTime stamp(date, time);
  // The reflections are made on first use; that is not the values' cost.
  for (const Reflection* type :
       {Void_getReflection(), BOOL_getReflection(), BYTE_getReflection(), INT16_getReflection(),
        INT32_getReflection(), INT64_getReflection(), Float_getReflection(), Double_getReflection(),
        Date_getReflection(), Time_getReflection(), DateTime_getReflection()})
    EXPECT_NE(type, nullptr);

  const std::size_t before = allocations;
  XaqAny value;
  value.setBOOL(true);
  value.setBYTE(200);
  value.setINT16(-7);
  value.setINT32(1 << 30);
  value.setINT64(-(std::int64_t{1} << 62));
  value.setFloat(1.5f);
  value.setDouble(2.25);
  value.set(&date, Date_getReflection());
  value.set(&time, Time_getReflection());
  value.set(&stamp, DateTime_getReflection());
  XaqAny copy(value);
  copy = value;
  XaqAny moved(std::move(copy));
  EXPECT_EQ(allocations, before);
  EXPECT_EQ(*static_cast<const DateTime*>(moved.get()), stamp);

  value.setString(u"text needs a block");
  EXPECT_GT(allocations, before);
}

TEST(XaqAny, RefillsAStringItAloneHoldsInPlaceAndLeavesCopiesAlone) {
  XaqAny value;
  value.setStringToFill() = u"a text longer than the short string buffer";
  const XaqAny copy(value);
  // Shared with a copy: the refill gets storage of its own.
  value.setStringToFill() = u"another text, also too long to be short";
  EXPECT_EQ(copy.getString(), u"a text longer than the short string buffer");
  EXPECT_EQ(value.getString(), u"another text, also too long to be short");
  // Held alone: refilling with texts that fit needs no heap at all.
  const std::size_t before = allocations;
  value.setStringToFill().assign(u"shorter, yet not short at all");
  value.setStringToFill().clear();
  value.setStringToFill().assign(u"and one more text of some length");
  EXPECT_EQ(allocations, before);
  EXPECT_EQ(value.getString(), u"and one more text of some length");
  EXPECT_EQ(value.getTypeClass(), TypeClass::String);
  // From another kind the value becomes an empty string.
  value.setDouble(1.5);
  EXPECT_EQ(value.setStringToFill(), u"");
  EXPECT_EQ(value.getTypeClass(), TypeClass::String);
}

}  // namespace
}  // namespace kyr
