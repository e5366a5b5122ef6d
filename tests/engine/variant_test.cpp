/*
 * Checks how ODbVariant holds null, tracks its modified mark, copies, counts references and
 * converts, and what areEqual regards as the same value. The mark belongs to the variant object
 * and not to its value: set raises it, while construction, copying and assignment do not carry it
 * over. The conversion test needs a type converter in place and installs one through
 * ConverterScope; the other tests work without it. The equality cases run from a table, each in
 * both directions.
 */
#include "kyr/engine/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kyr/engine/ref.h"
#include "values.h"

namespace kyr {
namespace {

using namespace test;

TEST(ODbVariant, ANewValueIsNullUnmarkedAndConvertsOnlyToNoBytes) {
  // With a converter present, the exceptions below come from the null value and not from a missing
  // converter.
  const ConverterScope converter;
  const ODbVariant value{};
  EXPECT_TRUE(value.isNull());
  EXPECT_FALSE(value.isModified());
  EXPECT_EQ(value.toBytes().getLen(), 0u);
  // Wrapping each conversion in a callable lets one loop check them; toBytes is left out because
  // null converts to an empty sequence instead of throwing.
  const std::function<void()> conversions[] = {
      [&] { value.toBOOL(); },   [&] { value.toBYTE(); },     [&] { value.toINT16(); },
      [&] { value.toINT32(); },  [&] { value.toINT64(); },    [&] { value.toFloat(); },
      [&] { value.toDouble(); }, [&] { value.toString(); },   [&] { value.toDate(); },
      [&] { value.toTime(); },   [&] { value.toDateTime(); },
  };
  for (const auto& convert : conversions) EXPECT_THROW(convert(), CannotConvertException);
}

TEST(ODbVariant, SetMarksTheValueAlsoWhenItBecomesNull) {
  ODbVariant value(2.5);
  EXPECT_FALSE(value.isModified());
  value.set(nullptr, Void_getReflection());
  EXPECT_TRUE(value.isNull());
  EXPECT_TRUE(value.isModified());
  // Clears the mark left by the first set, so that the next check proves that the second set
  // raises it again.
  value.setModified(false);
  const std::int32_t seven = 7;
  value.set(&seven, INT32_getReflection());
  EXPECT_TRUE(value.isModified());
  EXPECT_EQ(value.toINT32(), 7);
}

TEST(ODbVariant, ACopyHasTheValueAndAnAssignmentKeepsTheMark) {
  ODbVariant marked(Text(u"abc"));
  marked.setModified(true);
  const ODbVariant copy(marked);
  EXPECT_EQ(copy.getValue().getString(), u"abc");
  EXPECT_FALSE(copy.isModified());

  ODbVariant target;
  // The target starts unmarked and stays so, although its source is marked: only the value crosses
  // over.
  target = marked;
  EXPECT_FALSE(target.isModified());
  EXPECT_EQ(target.getValue().getString(), u"abc");
}

TEST(ODbVariant, TheLastReferenceDeletesTheValue) {
  ODbRef<ODbVariant> first = new ODbVariant(1.0);
  {
    // A second reference to the same object raises the count to 2, and leaving the block brings it
    // back to 1.
    const ODbRef<ODbVariant> second = first;
    EXPECT_EQ(first->referenceCount(), 2u);
  }
  EXPECT_EQ(first->referenceCount(), 1u);
  first = nullptr;  // the sanitizers catch a leak or a double delete
}

TEST(AreEqual, ComparesKindAndContent) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr std::int64_t hyperMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t hyperMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* what;
    XaqAny a, b;
    bool equal;
  };
  // Kind counts before content, so short 5 differs from long 5. The 64-bit pair 1 and 4294967297
  // shares its low 32 bits and would pass as equal if compared in 32. NaN differs from itself and
  // 0.0 equals -0.0, as in IEEE comparison. The two points differ even though
  // PointReflection::equalObjects would call them equal.
  const Case cases[] = {
      {"two nulls", XaqAny(), XaqAny(), true},
      {"null and a number", XaqAny(), Long(0), false},
      {"short 5 and long 5", Short(5), Long(5), false},
      {"long 5 and long 5", Long(5), Long(5), true},
      {"characters", Char(u'x'), Char(u'x'), true},
      {"booleans", Bool(true), Bool(false), false},
      {"bytes", Byte(200), Byte(200), true},
      {"texts differing in case", Text(u"abc"), Text(u"ABC"), false},
      {"equal texts", Text(u"abc"), Text(u"abc"), true},
      {"a text and its prefix", Text(u"abc"), Text(u"ab"), false},
      {"two NaN floats", Float(static_cast<float>(nan)), Float(static_cast<float>(nan)), false},
      {"two NaN doubles", Double(nan), Double(nan), false},
      {"0.0 and -0.0", Double(0.0), Double(-0.0), true},
      {"float and double", Float(1.0f), Double(1.0), false},
      {"64-bit maxima", Hyper(hyperMax), Hyper(hyperMax), true},
      {"64-bit minima", Hyper(hyperMin), Hyper(hyperMin), true},
      {"64-bit numbers that differ beyond 32 bits", Hyper(1), Hyper(1 + (std::int64_t{1} << 32)),
       false},
      {"equal dates", DateOf(2000, 5, 8), DateOf(2000, 5, 8), true},
      {"a date and a date-time", DateOf(2000, 5, 8), DateTimeOf(20000508, 0), false},
      {"date-times with different times", DateTimeOf(20000508, 1), DateTimeOf(20000508, 2), false},
      {"equal date-times", DateTimeOf(20000508, 12301550), DateTimeOf(20000508, 12301550), true},
      {"equal times", TimeOf(-5300000), TimeOf(-5300000), true},
      {"equal byte sequences", Bytes({1, 2, 3}), Bytes({1, 2, 3}), true},
      {"a byte sequence and its prefix", Bytes({1, 2, 3}), Bytes({1, 2}), false},
      {"two empty byte sequences", Bytes({}), Bytes({}), true},
      {"one unknown structure", PointOf(1, 2), PointOf(1, 2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(areEqual(c.a, c.b), c.equal) << c.what;
    // Swapping the operands catches a comparison that looks at the kind of one side only.
    EXPECT_EQ(areEqual(c.b, c.a), c.equal) << c.what << ", reversed";
  }
}

}  // namespace
}  // namespace kyr
