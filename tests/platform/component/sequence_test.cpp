/*
 * Checks that sequences share their elements until one of them is changed, that realloc keeps or
 * clears the right elements, and that equality looks at type, length and content. Bytes copies a
 * sequence into a vector, so results can be compared with plain expected data instead of with the
 * sequence's own operators.
 */
#include "kyr/platform/component/sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kyr/platform/component/any.h"

namespace kyr {
namespace {

std::vector<std::uint8_t> Bytes(const BaseSequence& sequence) {
  // The cast requires byte elements. For an empty sequence the pointer may be null, which with
  // length 0 makes an empty range.
  const auto* first = static_cast<const std::uint8_t*>(sequence.getConstArray_Void());
  return std::vector<std::uint8_t>(first, first + sequence.getLen());
}

TEST(Sequence, ChangingACopyLeavesTheOriginalAlone) {
  ByteSequence original{1, 2, 3};
  ByteSequence copy = original;
  EXPECT_EQ(copy.getConstArray(), original.getConstArray());  // shared until changed

  // Asking for the writable array gives the copy storage of its own; getConstArray leaves the
  // sharing as it is.
  copy.getArray()[0] = 9;
  EXPECT_EQ(Bytes(original), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Bytes(copy), (std::vector<std::uint8_t>{9, 2, 3}));

  // A sequence that a value holds stays as it was put in.
  XaqAny held(&original, Xaq_getSequenceReflection(BYTE_getReflection(), 1));
  // The value shares the elements put into it, so this write has to separate the two.
  original.getArray()[1] = 8;
  EXPECT_EQ(Bytes(*static_cast<const BaseSequence*>(held.get())),
            (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Bytes(original), (std::vector<std::uint8_t>{1, 8, 3}));
}

TEST(Sequence, ReallocKeepsTheLeadingElementsAndZeroesNewOnes) {
  std::vector<std::uint8_t> judge;
  ByteSequence sequence;
  EXPECT_EQ(sequence.getLen(), 0u);
  EXPECT_EQ(sequence.getConstArray_Void(), nullptr);
  EXPECT_EQ(ByteSequence(0), sequence);
  // Grown block by block, as a stored document's contents are read.
  for (std::uint32_t block = 1; block <= 5; ++block) {
    // Read before realloc, as it marks where the new elements begin.
    const std::uint32_t length = sequence.getLen();
    sequence.realloc(length + 1000);
    judge.resize(length + 1000);
    // Every seventh new element is checked for zero and then written; the rest stay untouched, so
    // the final comparison shows that they are zero too.
    for (std::uint32_t i = length; i < length + 1000; i += 7) {
      EXPECT_EQ(sequence[i], 0);
      sequence.getArray()[i] = static_cast<std::uint8_t>(block);
      judge[i] = static_cast<std::uint8_t>(block);
    }
  }
  EXPECT_EQ(Bytes(sequence), judge);
  sequence.realloc(3);
  judge.resize(3);
  EXPECT_EQ(Bytes(sequence), judge);
  sequence.realloc(0);
  EXPECT_EQ(sequence.getLen(), 0u);
}

TEST(Sequence, EqualityComparesLengthsAndElementsOfOneType) {
  struct Case {
    ByteSequence a, b;
    bool equal;
  };
  for (const Case& c : {Case{{}, {}, true},
                        {{1, 2}, {1, 2}, true},
                        {{1, 2}, {1, 2, 3}, false},
                        {{1, 2, 3}, {1, 2}, false},
                        {{1, 2}, {2, 1}, false},
                        {{}, {0}, false}}) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.getLen() << " against " << c.b.getLen();
  }
  const Sequence<std::int16_t> shorts{1, 2};
  const BaseSequence& asBase = shorts;
  // Lengths and numbers agree, so only the element type, INT16 against BYTE, makes these unequal.
  EXPECT_FALSE(asBase == ByteSequence({1, 2}));

  XaqAny one, two;
  one.setINT32(1);
  two.setString(u"two");
  EXPECT_TRUE((Sequence<XaqAny>{one, two}) == (Sequence<XaqAny>{one, two}));
  EXPECT_FALSE((Sequence<XaqAny>{one, two}) == (Sequence<XaqAny>{two, one}));
}

}  // namespace
}  // namespace kyr
