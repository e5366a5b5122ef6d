/*
 * Checks conversion between byte strings and UTF-16 text in both directions. The single-byte sets
 * are compared with Python's codec tables, fetched by running python3, so that test needs the
 * interpreter. The system set, the replacement characters and the set numbers are checked against
 * fixed examples.
 */
#include "kyr/platform/text/encoding.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/run.h"

namespace kyr {
namespace {

struct Set {
  TextEncoding encoding;
  const char* pythonCodec;
};

constexpr Set kSets[] = {
    {TextEncoding::Windows1252, "cp1252"}, {TextEncoding::MacRoman, "mac_roman"},
    {TextEncoding::Ibm437, "cp437"},       {TextEncoding::Ibm850, "cp850"},
    {TextEncoding::Ibm860, "cp860"},       {TextEncoding::Ibm861, "cp861"},
    {TextEncoding::Ibm863, "cp863"},       {TextEncoding::Ibm865, "cp865"},
};

/// The code point of each byte 0x80..0xFF by another program's tables; -1 where it has none.
std::vector<long> TableByPython(const char* codec) {
  const std::string script =
      "import sys\n"
      "for b in range(128, 256):\n"
      "  try: print(ord(bytes([b]).decode(sys.argv[1])))\n"
      "  except UnicodeDecodeError: print(-1)\n";
  // With "-c", the first argument after the script is sys.argv[1], which is how the codec's name
  // arrives.
  std::istringstream lines(test::OutputOf({"python3", "-c", script, codec}));
  std::vector<long> table;
  for (long point; lines >> point;) table.push_back(point);
  return table;
}

TEST(Encoding, SingleByteSetsAgreeWithAnIndependentTable) {
  for (const Set& set : kSets) {
    const std::vector<long> expected = TableByPython(set.pythonCodec);
    // Fewer lines come back when Python is missing or lacks the codec. Stopping here keeps the
    // index `byte - 0x80` within the table.
    ASSERT_EQ(expected.size(), 128u) << set.pythonCodec;
    for (int byte = 0; byte < 256; ++byte) {
      // Built by length, so that byte 0 also gives a string of one character.
      const String text(1, static_cast<char>(byte));
      const wum::OUString unicode = StringToOUString(text, set.encoding);
      ASSERT_EQ(unicode.size(), 1u);
      // Bytes that the set leaves undefined stand for the C1 control of the same number.
      const long wanted = byte < 0x80                 ? byte
                          : expected[byte - 0x80] < 0 ? byte
                                                      : expected[byte - 0x80];
      EXPECT_EQ(static_cast<long>(unicode[0]), wanted) << set.pythonCodec << " byte " << byte;
      // The way back must hold for undefined bytes too: 0x81 has no character in cp1252, becomes
      // U+0081 and has to return as 0x81.
      EXPECT_EQ(OUStringToString(unicode, set.encoding), text)
          << set.pythonCodec << " byte " << byte;
    }
  }
}

TEST(Encoding, SystemSetIsUtf8WithWindows1252ForStrayBytes) {
  struct Case {
    const char* bytes;
    std::u16string unicode;
  };
  // When the bytes are not valid UTF-8, each one is read as Windows-1252: ED A0 80 gives three
  // characters, the last being the euro sign for 0x80.
  const Case cases[] = {
      {"plain", u"plain"},
      {"K\xC3\xA4se \xE2\x82\xAC", u"K\u00E4se \u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},      // a pair of surrogates
      {"\x80\xE4", u"\u20AC\u00E4"},            // not UTF-8: Windows-1252
      {"\xC3", u"\u00C3"},                      // cut short
      {"\xC0\xAF", u"\u00C0\u00AF"},            // overlong
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},  // an encoded surrogate is not UTF-8
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringToOUString(c.bytes, TextEncoding::System), c.unicode) << c.bytes;
  EXPECT_EQ(OUStringToString(u"K\u00E4se \U0001F600", TextEncoding::System),
            "K\xC3\xA4se \xF0\x9F\x98\x80");
  // Half a surrogate pair has no UTF-8 form, so U+FFFD is written, which is EF BF BD.
  EXPECT_EQ(OUStringToString(std::u16string(1, u'\xD800'), TextEncoding::System), "\xEF\xBF\xBD");
}

TEST(Encoding, CharactersThatASetLacksBecomeTheReplacement) {
  // The emoji takes two UTF-16 units but yields one "?", so a pair counts as one character.
  EXPECT_EQ(OUStringToString(u"a\u4E2Db\U0001F600", TextEncoding::Ibm437), "a?b?");
  EXPECT_EQ(OUStringToString(u"\u20AC", TextEncoding::Ibm850, '_'), "_");
  EXPECT_EQ(ConvertString("K\xC3\xA4se", TextEncoding::System, TextEncoding::Ibm850), "K\x84se");
  EXPECT_EQ(ConvertString("K\x84se", TextEncoding::Ibm850, TextEncoding::System), "K\xC3\xA4se");
}

TEST(Encoding, NumbersOutsideTheSetsMeanTheSystemSet) {
  // A known number selects its set; 77 has none and falls back to the system set instead of
  // failing.
  EXPECT_EQ(TextEncodingFromNumber(4), TextEncoding::Ibm850);
  EXPECT_EQ(TextEncodingFromNumber(0), TextEncoding::System);
  EXPECT_EQ(TextEncodingFromNumber(77), TextEncoding::System);
}

}  // namespace
}  // namespace kyr
