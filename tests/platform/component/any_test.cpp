/*
 * Pins down how XaqAny stores, copies, compares and hands back values of every kind listed in
 * EveryTag. Most tests build values through Make, which pairs a C++ object with a reflection, and
 * read them back through the typed getters or the untyped get(). Record and RecordReflection stand
 * for a type that the runtime learns only from the caller; they show when objects are made, shared
 * and destroyed, and let a copy fail on request. The one RecordReflection is shared by the whole
 * program, so tests compare its count with the count at their start.
 */
#include "kyr/platform/component/any.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kyr/platform/component/sequence.h"
#include "kyr/platform/time/date_time.h"

namespace kyr {
namespace {

/// A structure the runtime does not know, as a caller describes one: three strings and a
/// number, with a count of the objects alive.
struct Record {
  String name, user, password;
  std::uint32_t state = 0;
  // Compares all four members, so tests can check the contents of a record taken out of a value.
  friend bool operator==(const Record&, const Record&) = default;
};

// Sizes, builds and destroys a Record in memory that the caller provides. Each successful
// initObject must be matched by one deinitObject, or the count of living objects drifts.
class RecordReflection : public Reflection {
 public:
  RecordReflection() : Reflection(TypeClass::Struct, u"test.Record") {}

  std::size_t getSize() const override { return sizeof(Record); }
  void initObject(void* object, const void* source) const override {
    // The flag is cleared before the throw, so exactly one copy fails. The throw also comes before
    // the construction and the count, so a failed copy leaves no object and no trace in alive.
    if (failNextCopy) {
      failNextCopy = false;
      throw std::runtime_error("copy failed");
    }
    // Without a source the object is a default Record, with empty strings and state 0.
    new (object) Record(source ? *static_cast<const Record*>(source) : Record{});
    ++alive;
  }
  void deinitObject(void* object) const override {
    // Runs the destructor only; the memory is not this function's to free.
    static_cast<Record*>(object)->~Record();
    --alive;
  }

  // Mutable because the overridden functions that change it are const.
  mutable std::atomic<int> alive{0};
  mutable bool failNextCopy = false;
};

RecordReflection& Records() {
  // Made on first use and never deleted, so a value destroyed late in the program can still reach
  // its reflection.
  static RecordReflection* const reflection = new RecordReflection;
  return *reflection;
}

template <class T>
XaqAny Make(const T& value, const Reflection* type) {
  // The value goes in by untyped address, so T must be exactly the type the reflection describes.
  // The compiler does not check this: a plain 5 with the INT64 reflection would pass the address
  // of an int. That is why callers write std::int64_t{5}.
  return XaqAny(&value, type);
}

/// Two different values of every kind of value.
struct Tag {
  const char* name;
  XaqAny one, other;
};

// Within a tag the two values differ, apart from void, which has a single value, and the
// structure, whose two values are separate copies of one record. Several entries sit at a limit of
// their type, such as 255 for a byte.
std::vector<Tag> EveryTag() {
  const Record record{"db", "control", "secret", 3};
  return {
      {"void", XaqAny(), XaqAny()},
      {"char", Make(u'a', Char_getReflection()), Make(u'\xFFFF', Char_getReflection())},
      {"boolean", Make(true, BOOL_getReflection()), Make(false, BOOL_getReflection())},
      {"byte", Make(std::uint8_t{255}, BYTE_getReflection()),
       Make(std::uint8_t{0}, BYTE_getReflection())},
      {"int16", Make(std::int16_t{-1}, INT16_getReflection()),
       Make(std::int16_t{1}, INT16_getReflection())},
      {"int32", Make(std::numeric_limits<std::int32_t>::min(), INT32_getReflection()),
       Make(std::int32_t{5}, INT32_getReflection())},
      {"int64", Make(std::numeric_limits<std::int64_t>::max(), INT64_getReflection()),
       Make(std::int64_t{5}, INT64_getReflection())},
      {"float", Make(1.5f, Float_getReflection()), Make(-0.25f, Float_getReflection())},
      {"double", Make(0.1, Double_getReflection()), Make(1e300, Double_getReflection())},
      {"string", Make(wum::OUString(u"abc"), OUString_getReflection()),
       Make(wum::OUString(u"ABC"), OUString_getReflection())},
      {"date", Make(Date(1, 1, 2000), Date_getReflection()),
       Make(Date(2, 1, 2000), Date_getReflection())},
      {"time", Make(Time(12, 30), Time_getReflection()), Make(Time(-123456), Time_getReflection())},
      {"date-time", Make(DateTime(Date(1, 1, 2000), Time(1, 2)), DateTime_getReflection()),
       Make(DateTime(Date(1, 1, 2000), Time(1, 3)), DateTime_getReflection())},
      {"bytes", Make(ByteSequence{1, 2, 3}, Xaq_getSequenceReflection(BYTE_getReflection(), 1)),
       Make(ByteSequence{1, 2}, Xaq_getSequenceReflection(BYTE_getReflection(), 1))},
      {"structure", Make(record, &Records()), Make(record, &Records())},
  };
}

TEST(XaqAny, CopiesAndMovesOfEveryTagEqualTheOriginal) {
  for (const Tag& tag : EveryTag()) {
    SCOPED_TRACE(tag.name);
    const XaqAny copy(tag.one);
    EXPECT_EQ(copy, tag.one);
    // Checked apart from equality, so that the type is seen to travel with the value.
    EXPECT_TRUE(copy.getReflection()->equals(tag.one.getReflection()));

    // Starting from the other value makes the assignment replace something already held.
    XaqAny assigned = tag.other;
    assigned = tag.one;
    EXPECT_EQ(assigned, tag.one);
    // Source and target are one object here, so an assignment that released its old content before
    // taking the new would lose it.
    XaqAny& alias = assigned;
    assigned = alias;  // assigning a value to itself keeps it
    EXPECT_EQ(assigned, tag.one);

    XaqAny moved(std::move(assigned));
    EXPECT_EQ(moved, tag.one);
    EXPECT_FALSE(assigned.hasValue());  // NOLINT(bugprone-use-after-move): moved-from is void

    // The source is the value already moved once above, so this also shows that a moved-to value
    // can be moved on.
    XaqAny moveAssigned = tag.other;
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned, tag.one);
  }
}

TEST(XaqAny, DifferentValuesAndDifferentTagsCompareUnequal) {
  const std::vector<Tag> tags = EveryTag();
  for (const Tag& tag : tags) {
    // Void has one value; the two records are equal only as copies of one value.
    if (tag.one.hasValue() && tag.one.getTypeClass() != TypeClass::Struct) {
      EXPECT_NE(tag.one, tag.other) << tag.name;
    }
    for (const Tag& otherTag : tags) {
      // Compared by address, so only the element itself is skipped. The 15 tags give 210
      // comparisons, with every pair taken in both orders.
      if (&otherTag == &tag) continue;
      EXPECT_NE(tag.one, otherTag.one) << tag.name << " " << otherTag.name;
    }
  }
  // The type is part of the value: 5 in two widths is two different values.
  EXPECT_NE(Make(std::int16_t{5}, INT16_getReflection()),
            Make(std::int32_t{5}, INT32_getReflection()));
}

TEST(XaqAny, FloatingValuesCompareAsIeeeNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const XaqAny notANumber = Make(nan, Double_getReflection());
  // A copy of a NaN has the same content, yet must not compare equal; a comparison of bytes would
  // get this wrong. The line below is the reverse case, as 0.0 and -0.0 differ in their sign bit
  // but are equal.
  EXPECT_NE(notANumber, XaqAny(notANumber));
  EXPECT_EQ(Make(0.0, Double_getReflection()), Make(-0.0, Double_getReflection()));
  EXPECT_NE(Make(std::numeric_limits<float>::quiet_NaN(), Float_getReflection()),
            Make(std::numeric_limits<float>::quiet_NaN(), Float_getReflection()));
}

TEST(XaqAny, GettersAnswerTheirValueOrTheirTypesZero) {
  XaqAny value;
  EXPECT_FALSE(value.hasValue());
  EXPECT_EQ(value.get(), nullptr);
  EXPECT_EQ(value.getTypeClass(), TypeClass::Void);

  value.setINT32(-7);
  EXPECT_EQ(value.getTypeClass(), TypeClass::Int32);
  EXPECT_EQ(value.getINT32(), -7);
  EXPECT_EQ(*static_cast<const std::int32_t*>(value.get()), -7);
  // Getters do not convert. An Int32 of -7 would fit both other widths, yet they answer 0, so a 0
  // alone does not tell a held zero from a value of another type; getTypeClass does.
  EXPECT_EQ(value.getINT16(), 0);
  EXPECT_EQ(value.getINT64(), 0);
  EXPECT_EQ(value.getDouble(), 0.0);
  EXPECT_EQ(value.getString(), u"");

  value.setString(u"text");
  EXPECT_EQ(value.getString(), u"text");
  EXPECT_EQ(value.getINT32(), 0);

  XaqAny c, b, y, s, l, h, f, d;
  c.setChar(u'\xFFFF');
  b.setBOOL(true);
  y.setBYTE(255);
  s.setINT16(-32768);
  l.setINT32(std::numeric_limits<std::int32_t>::max());
  h.setINT64(std::numeric_limits<std::int64_t>::min());
  f.setFloat(std::numeric_limits<float>::max());
  d.setDouble(std::numeric_limits<double>::lowest());
  EXPECT_EQ(c.getChar(), u'\xFFFF');
  EXPECT_TRUE(b.getBOOL());
  EXPECT_EQ(y.getBYTE(), 255);
  EXPECT_EQ(s.getINT16(), -32768);
  EXPECT_EQ(l.getINT32(), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(h.getINT64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(f.getFloat(), std::numeric_limits<float>::max());
  EXPECT_EQ(d.getDouble(), std::numeric_limits<double>::lowest());
  // Again no conversion, even where it would lose nothing, as from float to double.
  EXPECT_EQ(c.getBYTE(), 0);
  EXPECT_FALSE(y.getBOOL());
  EXPECT_EQ(f.getDouble(), 0.0);
}

TEST(XaqAny, NullDataGivesTheDefaultAndVoidClears) {
  XaqAny value;
  // Null data still sets the type, so the result is a typed default and not void.
  value.set(nullptr, INT64_getReflection());
  EXPECT_EQ(value.getTypeClass(), TypeClass::Int64);
  EXPECT_EQ(value.getINT64(), 0);
  value.set(nullptr, Date_getReflection());
  EXPECT_EQ(static_cast<const Date*>(value.get())->GetDate(), 0u);
  value.set(nullptr, OUString_getReflection());
  EXPECT_EQ(value.getString(), u"");
  EXPECT_TRUE(value.hasValue());

  const std::int32_t ignored = 5;
  // The void type wins over the data pointer, and the 5 is ignored.
  value.set(&ignored, Void_getReflection());
  EXPECT_FALSE(value.hasValue());
  EXPECT_EQ(value, XaqAny());
}

TEST(XaqAny, AValueRefilledRowAfterRowHoldsOnlyItsLastValue) {
  // Set after a wider value, then again with its own type, which writes only its own bytes.
  XaqAny value;
  // As an INT64, -1 fills eight bytes with ones, of which the following INT32 needs only four.
  value.setINT64(-1);
  value.setINT32(7);
  // Taken between two refills of the same type, so writing in place must not reach it.
  const XaqAny copy = value;
  value.setINT32(-9);
  EXPECT_EQ(value.getINT32(), -9);
  EXPECT_EQ(value.getINT64(), 0);
  EXPECT_EQ(copy.getINT32(), 7);
  XaqAny fresh;
  fresh.setINT32(-9);
  // Bytes left over from the wider value must not count in the comparison.
  EXPECT_EQ(value, fresh);
  value.setDouble(2.5);
  value.setDouble(-0.125);
  EXPECT_EQ(value.getDouble(), -0.125);
  EXPECT_EQ(value.getINT32(), 0);
  value.setBOOL(true);
  value.setBOOL(false);
  EXPECT_FALSE(value.getBOOL());
  EXPECT_EQ(value.getTypeClass(), TypeClass::Boolean);
}

TEST(XaqAny, CalendarValuesKeepTheirWords) {
  const DateTime stamp(Date(31, 12, 1999), Time(23, 59, 59, 99));
  const XaqAny value = Make(stamp, DateTime_getReflection());
  ASSERT_TRUE(value.getReflection()->equals(DateTime_getReflection()));
  // The type class alone is only Struct, as for a Record, so the reflection has to tell which
  // structure is held.
  EXPECT_FALSE(value.getReflection()->equals(Date_getReflection()));
  EXPECT_EQ(value.getTypeClass(), TypeClass::Struct);
  const auto* held = static_cast<const DateTime*>(value.get());
  // The date packs year, month and day as decimal digits, 1999, 12, 31, and the time does the same
  // with 23, 59, 59, 99.
  EXPECT_EQ(held->GetDate(), 19991231u);
  EXPECT_EQ(held->GetTime(), 23595999);
}

TEST(XaqAny, AStructureLivesOnceForAllCopiesAndGoesWithTheLast) {
  RecordReflection& records = Records();
  const int before = records.alive;
  const Record record{"db", "control", "secret", 7};
  {
    XaqAny value(&record, &records);
    std::vector<XaqAny> copies(10, value);
    // The value and its ten copies share one object, so the count rises by one and not by eleven.
    EXPECT_EQ(records.alive, before + 1);
    EXPECT_EQ(*static_cast<const Record*>(copies.back().get()), record);
    value.set(nullptr, &records);
    // The new default record belongs to value alone, while the copies keep the old one alive.
    EXPECT_EQ(records.alive, before + 2);
    EXPECT_EQ(*static_cast<const Record*>(value.get()), Record{});
  }
  EXPECT_EQ(records.alive, before);
}

TEST(XaqAny, AFailedCopyLeavesTheValueUnchanged) {
  RecordReflection& records = Records();
  const int before = records.alive;
  XaqAny value;
  value.setString(u"kept");
  const Record record{"a", "b", "c", 1};
  records.failNextCopy = true;
  EXPECT_THROW(value.set(&record, &records), std::runtime_error);
  // The new content has to be built before the old is let go, or the string would be gone after
  // the throw.
  EXPECT_EQ(value.getString(), u"kept");
  EXPECT_EQ(records.alive, before);
}

TEST(XaqAny, ByteSequencesTravelWithTheirBytes) {
  const Reflection* bytesType = Xaq_getSequenceReflection(BYTE_getReflection(), 1);
  // Asking twice gives the same object, so the pointers can be compared.
  EXPECT_EQ(bytesType, Xaq_getSequenceReflection(BYTE_getReflection(), 1));
  EXPECT_EQ(bytesType->getTypeClass(), TypeClass::Sequence);
  const Reflection* nested = Xaq_getSequenceReflection(BYTE_getReflection(), 2);
  EXPECT_FALSE(nested->equals(bytesType));
  // Two dimensions over bytes are one dimension over the sequence of bytes, and both routes end at
  // the same reflection.
  EXPECT_EQ(nested, Xaq_getSequenceReflection(bytesType, 1));
  EXPECT_FALSE(bytesType->equals(Xaq_getSequenceReflection(INT16_getReflection(), 1)));

  const std::vector<std::uint8_t> expected{0, 1, 254, 255};
  const XaqAny value = Make(ByteSequence(expected.data(), 4), bytesType);
  const auto* held = static_cast<const BaseSequence*>(value.get());
  ASSERT_EQ(held->getLen(), expected.size());
  // The array comes back untyped; the cast holds because the element type is BYTE.
  const auto* bytes = static_cast<const std::uint8_t*>(held->getConstArray_Void());
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + held->getLen()), expected);

  const XaqAny empty = Make(ByteSequence(), bytesType);
  EXPECT_NE(empty, value);
  EXPECT_EQ(static_cast<const BaseSequence*>(empty.get())->getLen(), 0u);
}

TEST(XaqAny, CopiesOnManyThreadsShareOneValueSafely) {
  XaqAny shared;
  shared.setString(wum::OUString(1000, u'x'));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads(8);
  for (std::thread& thread : threads) {
    thread = std::thread([&] {
      for (int i = 0; i < 2000; ++i) {
        // Each round makes two copies and drops one, so eight threads keep taking and releasing
        // the same string at once.
        std::vector<XaqAny> copies(2, shared);
        copies.pop_back();
        // Mismatches are counted and judged once, after the threads end.
        if (copies.front().getString().size() != 1000) ++mismatches;
      }
    });
  }
  // The threads use locals by reference, and destroying a thread that was not joined would end the
  // program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(shared.getString(), wum::OUString(1000, u'x'));
}

}  // namespace
}  // namespace kyr
