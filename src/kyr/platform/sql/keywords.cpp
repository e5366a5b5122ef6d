/*
 * Ties each SQL keyword's upper-case text to its enumerator and to a flag for words that count as
 * keywords only inside escapes. Lookup by text folds ASCII case and then does a binary search in
 * the sorted table; lookup by enumerator scans the same table from the front. The lexer uses both
 * to classify a word and normalize its text, and the printer uses the plain-name test to decide
 * which identifiers need quotes. The table is constant, so no call depends on an earlier one.
 */
#include "kyr/platform/sql/keywords.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace kyr {
namespace {

using Keyword = KyrSqlParseNode::Keyword;

struct KeywordInfo {
  std::string_view text;
  Keyword keyword;
  bool escapeOnly;
};

// Sorted by text, for the binary search.
constexpr KeywordInfo kKeywords[] = {
    {"ALL", Keyword::All, false},
    {"AND", Keyword::And, false},
    {"AS", Keyword::As, false},
    {"ASC", Keyword::Asc, false},
    {"BETWEEN", Keyword::Between, false},
    {"BY", Keyword::By, false},
    {"CALL", Keyword::Call, true},
    {"CROSS", Keyword::Cross, false},
    {"CURRENT", Keyword::Current, false},
    {"D", Keyword::D, true},
    {"DELETE", Keyword::Delete, false},
    {"DESC", Keyword::Desc, false},
    {"DISTINCT", Keyword::Distinct, false},
    {"ESCAPE", Keyword::Escape, false},
    {"EXISTS", Keyword::Exists, false},
    {"FALSE", Keyword::False, false},
    {"FN", Keyword::Fn, true},
    {"FROM", Keyword::From, false},
    {"FULL", Keyword::Full, false},
    {"GROUP", Keyword::Group, false},
    {"HAVING", Keyword::Having, false},
    {"IN", Keyword::In, false},
    {"INNER", Keyword::Inner, false},
    {"INSERT", Keyword::Insert, false},
    {"INTO", Keyword::Into, false},
    {"IS", Keyword::Is, false},
    {"JOIN", Keyword::Join, false},
    {"LEFT", Keyword::Left, false},
    {"LIKE", Keyword::Like, false},
    {"NATURAL", Keyword::Natural, false},
    {"NOT", Keyword::Not, false},
    {"NULL", Keyword::Null, false},
    {"OF", Keyword::Of, false},
    {"OJ", Keyword::Oj, true},
    {"ON", Keyword::On, false},
    {"OR", Keyword::Or, false},
    {"ORDER", Keyword::Order, false},
    {"OUTER", Keyword::Outer, false},
    {"RIGHT", Keyword::Right, false},
    {"SELECT", Keyword::Select, false},
    {"SET", Keyword::Set, false},
    {"T", Keyword::T, true},
    {"TRUE", Keyword::True, false},
    {"TS", Keyword::Ts, true},
    {"UNION", Keyword::Union, false},
    {"UPDATE", Keyword::Update, false},
    {"VALUES", Keyword::Values, false},
    {"WHERE", Keyword::Where, false},
};

// DISTINCT, with 8 letters, sets this length. A longer keyword in the table needs a larger value,
// or Find turns it away before searching.
constexpr std::size_t kLongestKeyword = 8;

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The length test must come before the copy, since the buffer holds just kLongestKeyword bytes.
// The result points into the table, not the buffer, so it outlives the call. `selects` becomes
// `SELECTS`, the search stops at `SET`, and the unequal text gives null.
const KeywordInfo* Find(std::string_view word) {
  if (word.empty() || word.size() > kLongestKeyword) return nullptr;
  std::array<char, kLongestKeyword> buffer{};
  std::transform(word.begin(), word.end(), buffer.begin(), ToUpperAscii);
  std::string_view upper(buffer.data(), word.size());
  auto it = std::lower_bound(
      std::begin(kKeywords), std::end(kKeywords), upper,
      [](const KeywordInfo& info, std::string_view text) { return info.text < text; });
  return it != std::end(kKeywords) && it->text == upper ? &*it : nullptr;
}

// Dereferences the search result unchecked, so the enumerator passed in must have a row in the
// table.
const KeywordInfo& InfoOf(Keyword keyword) {
  return *std::find_if(std::begin(kKeywords), std::end(kKeywords),
                       [keyword](const KeywordInfo& info) { return info.keyword == keyword; });
}

}  // namespace

std::optional<Keyword> FindSqlKeyword(std::string_view word) {
  const KeywordInfo* info = Find(word);
  if (!info) return std::nullopt;
  return info->keyword;
}

std::string_view SqlKeywordText(Keyword keyword) { return InfoOf(keyword).text; }

bool IsSqlEscapeKeyword(Keyword keyword) { return InfoOf(keyword).escapeOnly; }

bool IsSqlNameByte(char byte) {
  // Where char is signed, bytes from 0x80 up are negative and would fail the last test without
  // this cast.
  auto c = static_cast<unsigned char>(byte);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

bool IsPlainSqlName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  if (!std::all_of(name.begin(), name.end(), IsSqlNameByte)) return false;
  // Find ignores case, so `Order` needs quotes as much as `ORDER`, while `ts` passes as
  // escape-only.
  const KeywordInfo* info = Find(name);
  return !info || info->escapeOnly;
}

}  // namespace kyr
