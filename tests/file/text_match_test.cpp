/*
 * Tests the LIKE matcher `match` and the ordering of `compareIgnoreCase`. Hand-written cases fix
 * the edge cases, and random patterns are then compared with SQLite's own LIKE. Most texts pass
 * through `U16`, and the accented ones are written as UTF-8 bytes, so their results hold only if
 * the system encoding is UTF-8.
 */
#include "kyr/file/text_match.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <string>

#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

wum::OUString U16(std::string_view text) { return StringToOUString(text, TextEncoding::System); }

// SQLite's LIKE folds ASCII case as ours does; its escape makes any character ordinary, so the
// generated patterns put the escape only before '%' and '_', where both agree.
class SqliteLike {
 public:
  SqliteLike() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw std::runtime_error("no SQLite");
    db_.reset(db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_.get(), "SELECT ?1 LIKE ?2 ESCAPE '!'", -1, &statement, nullptr);
    // Prepared once and run again for each pair; only the bindings change.
    statement_.reset(statement);
  }
  bool Matches(const std::string& pattern, const std::string& text) {
    sqlite3_stmt* s = statement_.get();
    // Needed before binding, because the previous call left the statement standing on its result
    // row.
    sqlite3_reset(s);
    // The text is ?1 and the pattern ?2, the reverse of this function's parameters.
    sqlite3_bind_text(s, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, pattern.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    return sqlite3_column_int(s, 0) != 0;
  }

 private:
  struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  // Declared before the statement so that it is destroyed after it: SQLite won't close a
  // connection with a live statement.
  std::unique_ptr<sqlite3, CloseDb> db_;
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

bool Matches(std::string_view pattern, std::string_view text, char16_t escape = u'!') {
  return match(U16(pattern), U16(text), escape);
}

TEST(Like, MatchesWildcardsEscapesAndCase) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // With "%aab" on "aaab" the first try, at the start, fails at the third letter, and only letting
  // % take one "a" succeeds. In "x!y" the escape stands before no wildcard and counts as itself.
  // The last text is split in two because the E would otherwise be read as a further digit of the
  // hex escape.
  for (const Case& c : {Case{"a%", "abc", true},
                        {"%b%", "abc", true},
                        {"aB", "ab", true},
                        {"%B", "ab", true},
                        {"%aab", "aaab", true},
                        {"%ab", "aab", true},
                        {"a_c", "ac", false},
                        {"a_c", "abc", true},
                        {"%", "", true},
                        {"", "a", false},
                        {"", "", true},
                        {"%_", "", false},
                        {"%_b", "ab", true},
                        {"%!%", "50%", true},
                        {"%!%", "50", false},
                        {"%!_x", "a_X", true},
                        {"x!%y", "x%y", true},
                        {"x!%y", "xay", false},
                        {"x!y", "x!y", true},
                        {"!", "!", true},
                        {"%a%a%a%b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
                        {"%\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", true},
                        {"stra_e",
                         "STRA\xc3\x9f"
                         "E",
                         true}})
    EXPECT_EQ(Matches(c.pattern, c.text), c.matches) << c.pattern << " on " << c.text;
}

TEST(Like, EscapeIsAWholeCharacter) {
  // The escape turns % into a plain character, so the pattern fits "a%b" alone and, on the next
  // line, not "axb".
  EXPECT_TRUE(match(u"a\u00e9%b", u"a%b", u'\u00e9'));
  EXPECT_FALSE(match(u"a\u00e9%b", u"axb", u'\u00e9'));
  // An escape of 0 means there is none: % stays a wildcard and takes "xyz".
  EXPECT_TRUE(match(u"a\u0101%b", u"a\u0101xyzb", 0));
  // Only the whole unit escapes: its low byte alone is an ordinary character.
  EXPECT_FALSE(match(u"a\u01e9%b", u"a%b", u'\u00e9'));
}

TEST(Like, AgreesWithSqliteOnRandomPatterns) {
  SqliteLike sqlite;
  std::mt19937 random(20261229);
  const std::string patternUnits = "aAbB%_!";
  const std::string textUnits = "aAbB%_!";
  auto pick = [&](const std::string& units) {
    return units[std::uniform_int_distribution<std::size_t>(0, units.size() - 1)(random)];
  };
  // Counts draws, not characters: 0 gives an empty pattern or text, and 7 escaped draws give a
  // pattern of 14 characters.
  auto length = [&] { return std::uniform_int_distribution<int>(0, 7)(random); };
  for (int round = 0; round < 20000; ++round) {
    std::string pattern;
    for (int i = length(); i > 0; --i) {
      char unit = pick(patternUnits);
      // A lone escape would make the two disagree: for "!a" ours expects the text "!a", SQLite
      // expects "a".
      if (unit == '!')
        pattern += random() % 2 ? "!%" : "!_";
      else
        pattern += unit;
    }
    std::string text;
    for (int i = length(); i > 0; --i) text += pick(textUnits);
    ASSERT_EQ(Matches(pattern, text), sqlite.Matches(pattern, text)) << pattern << " on " << text;
  }
}

TEST(CompareIgnoreCase, FoldsCaseThenComparesUnits) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Folding comes first: by raw units "B" (66) would sort before "apple" (97). When one text
  // begins with the other, the longer is greater.
  for (const Case& c : {Case{"rose", "ROSE", 0},
                        {"apple", "B", -1},
                        {"APPLE", "b", -1},
                        {"ab", "a", 1},
                        {"", "", 0},
                        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", 0},
                        {"z", "\xc3\xa9", -1}}) {
    const int result = compareIgnoreCase(U16(c.a), U16(c.b));
    // Reduces the result to -1, 0 or 1, as only its sign counts: 5 gives 1 - 0 = 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " with " << c.b;
  }
}

}  // namespace
}  // namespace kyr
