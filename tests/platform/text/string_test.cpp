/*
 * Checks the string helpers, the wild-card matcher and the numbered text table by comparing the
 * result of each call with a literal. The comparison and wild-card tests walk a table of cases,
 * and a failing row prints its inputs. Letters outside ASCII are spelled as UTF-8 byte escapes, so
 * inputs and results hold exactly the bytes shown.
 */
#include "kyr/platform/text/string.h"

#include <gtest/gtest.h>

#include "kyr/platform/text/resource_manager.h"
#include "kyr/platform/text/wild_card.h"

namespace kyr {
namespace {

TEST(String, ComparesWithAndWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    StringCompare exact, folded;
  };
  using enum StringCompare;
  // Exact order goes by code point: 'a' (0x61) lies above 'A' (0x41), so "abc" is Greater than
  // "ABC" until case is folded.
  const Case cases[] = {
      {"abc", "abc", Equal, Equal},
      {"abc", "ABC", Greater, Equal},
      {"ab", "abc", Less, Less},
      {"b", "A", Greater, Greater},
      {"\xC3\xA4", "\xC3\x84", Greater, Equal},  // ä and Ä
      {"\xE4", "\xC4", Greater, Greater},        // stray bytes are not folded
      {"z", "\xC3\xA4", Less, Less},             // by code point
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.exact) << c.a << " : " << c.b;
    EXPECT_EQ(ICompare(c.a, c.b), c.folded) << c.a << " : " << c.b;
  }
  EXPECT_TRUE(EqualsIgnoreCase("Select", "SELECT"));
}

TEST(String, ChangesCaseWithoutSplittingCharacters) {
  // The literal is split before "e" because a hex escape takes in every hex digit that follows it.
  // The sharp s keeps its two bytes, and the stray \xE4 passes through unchanged.
  EXPECT_EQ(ToUpper("stra\xC3\x9F"
                    "e \xC3\xA4\xC3\xB6 x\xE4"),
            "STRA\xC3\x9F"
            "E \xC3\x84\xC3\x96 X\xE4");
  EXPECT_EQ(ToLower("\xC3\x84Z"), "\xC3\xA4z");
}

TEST(String, SplitsIntoTokens) {
  EXPECT_EQ(GetTokenCount("", ';'), 0u);
  // Each separator ends a token, so two of them give three, the outer ones empty; only empty text
  // has none.
  EXPECT_EQ(GetTokenCount(";a;", ';'), 3u);
  EXPECT_EQ(GetToken("TABLE;VIEW;ALIAS", 1, ';'), "VIEW");
  // An index past the end and an empty token look alike; the token count tells them apart.
  EXPECT_EQ(GetToken("a;b", 5, ';'), "");
  EXPECT_EQ(GetToken(";a", 0, ';'), "");
}

TEST(String, QuotesKeepSeparatorsInsideOneToken) {
  const char* text = R"(TYP=ODBC;PWD="a;b=c";;X='1;2')";
  // The quote argument lists opening and closing characters in pairs. With the double pair alone,
  // the ';' in '1;2' still splits, which makes five tokens; adding the single pair leaves four.
  EXPECT_EQ(GetQuotedTokenCount(text, "\"\"", ';'), 5u);
  EXPECT_EQ(GetQuotedToken(text, 1, "\"\"", ';'), R"(PWD="a;b=c")");
  EXPECT_EQ(GetQuotedToken(text, 2, "\"\"", ';'), "");
  EXPECT_EQ(GetQuotedToken(text, 3, "\"\"''", ';'), "X='1;2'");
  EXPECT_EQ(GetQuotedTokenCount(text, "\"\"''", ';'), 4u);
  // An open quote runs to the end.
  EXPECT_EQ(GetQuotedToken(R"(A="x;y)", 0, "\"\"", ';'), R"(A="x;y)");
}

TEST(String, ReplacesOnceOrEverywhere) {
  String text = "a-b-c";
  EXPECT_TRUE(SearchAndReplace(text, "-", "--"));
  EXPECT_FALSE(SearchAndReplace(text, "+", ""));
  EXPECT_EQ(text, "a--b-c");
  String quoted = "it's 'x'";
  // The replacement contains the text searched for, so the search must go on behind what it
  // inserted, or it would never end.
  EXPECT_EQ(SearchAndReplaceAll(quoted, "'", "''"), 3u);
  EXPECT_EQ(quoted, "it''s ''x''");
  EXPECT_EQ(SearchAndReplaceAll(quoted, "", "x"), 0u);
}

TEST(WildCard, MatchesStarsAndQuestionMarks) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*", "anything", true},
      {"a*c", "abbbc", true},
      {"a*c", "abcd", false},
      {"?b", "ab", true},
      {"?b", "b", false},
      {"*.dbf", "x.dbf", true},
      {"*.dbf", "x.DBF", false},
      {"a**b*c", "axxbyyc", true},
      {"", "", true},
      {"", "a", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildCard(c.pattern).Matches(c.text), c.matches) << c.pattern << " on " << c.text;
}

TEST(SimpleResMgr, FindsTextsByNumber) {
  // The numbers are neither sorted nor unique: a lookup may not rely on order, and the first of
  // two equal entries wins.
  static constexpr ResourceString kTable[] = {
      {10073, "Table $name$ was not found."}, {10001, "first"}, {10001, "second"}};
  const SimpleResMgr messages(kTable);
  EXPECT_EQ(messages.ReadString(10073), "Table $name$ was not found.");
  EXPECT_EQ(messages.ReadString(10001), "first");
  EXPECT_EQ(messages.ReadString(4), "");
  EXPECT_FALSE(messages.Contains(4));
}

}  // namespace
}  // namespace kyr
