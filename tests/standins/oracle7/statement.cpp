/*
 * Translates one Oracle-style SQL statement into PostgreSQL text. The statement is cut into
 * tokens, joins marked with (+) become LEFT JOINs, a few DDL forms are rearranged, and the tokens
 * are then printed with words, literals and binds in PostgreSQL form. The steps between cutting
 * and printing edit the token list rather than the text, so a keyword inside a string or a quoted
 * name is never mistaken for a real one. Input that is refused comes back as a Translation
 * carrying an error code and message, and the steps after it do not run.
 */
#include "statement.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace standin {
namespace {

enum class Kind { Word, Quoted, String, Number, Bind, Punct, Mark };

// Keywords are recognised by kind and text together, so a Quoted "DATE" is never read as the type.
// A String holds its content without the outer quotes and with doubled quotes collapsed; a Bind
// holds its name without the colon, in upper case.
struct Token {
  Kind kind;
  std::string text;  // for Word: upper case; for Quoted: the name as written
};

std::string Upper(std::string s) {
  // The cast to unsigned char is required: toupper is undefined for the negative values that bytes
  // from 0x80 up can have as plain char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// PostgreSQL folds unquoted names to lower case where Oracle folds them to upper case. Swapping
// the case of a quoted name keeps both spellings on the same object: "EMP" becomes "emp", which is
// also what an unquoted EMP reaches. Mixed names stay distinct, as "Emp" becomes "eMP".
std::string Swap(std::string s) {
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isupper(u))
      c = static_cast<char>(std::tolower(u));
    else if (std::islower(u))
      c = static_cast<char>(std::toupper(u));
  }
  return s;
}

bool IsNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as name characters so that a multi-byte UTF-8 letter stays within one
  // word. Digits count too, so Tokenize has to test for a number before it tests for a word.
  return std::isalnum(u) || c == '_' || c == '$' || c == '#' || u >= 0x80;
}

Translation Fail(int code, std::string message) {
  Translation t;
  t.error = code;
  t.message = std::move(message);
  return t;
}

// Appends the tokens of s to out. On false, failure holds the error and out may already hold the
// tokens read before it. The order of the branches matters: strings and quoted names come first,
// so their content is never checked for invalid characters or split.
bool Tokenize(const std::string& s, std::vector<Token>& out, Translation& failure) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '\'') {
      std::string value;
      ++i;
      for (;;) {
        if (i >= s.size()) {
          failure = Fail(1756, "quoted string not properly terminated");
          return false;
        }
        if (s[i] == '\'') {
          // Two quotes in a row stand for one quote inside the string, so 'it''s' yields it's.
          // Only a quote not followed by another ends the literal.
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            value += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += s[i++];
      }
      out.push_back({Kind::String, value});
    } else if (c == '"') {
      const std::size_t end = s.find('"', i + 1);
      if (end == std::string::npos) {
        failure = Fail(1740, "missing double quote in identifier");
        return false;
      }
      out.push_back({Kind::Quoted, s.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else if (c == ':' && i + 1 < s.size() && IsNameChar(s[i + 1])) {
      std::size_t end = i + 1;
      while (end < s.size() && IsNameChar(s[end])) ++end;
      out.push_back({Kind::Bind, Upper(s.substr(i + 1, end - i - 1))});
      i = end;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() &&
                std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      std::size_t end = i;
      // Letters are taken along with digits and dots, so 1e5 stays one token instead of splitting
      // into a number and a word.
      while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '.'))
        ++end;
      out.push_back({Kind::Number, s.substr(i, end - i)});
      i = end;
    } else if (IsNameChar(c)) {
      std::size_t end = i;
      while (end < s.size() && IsNameChar(s[end])) ++end;
      out.push_back({Kind::Word, Upper(s.substr(i, end - i))});
      i = end;
    } else if (c == '(' && s.compare(i, 3, "(+)") == 0) {
      out.push_back({Kind::Mark, "(+)"});
      i += 3;
    } else if (c == '?' || c == '{' || c == '}') {
      failure = Fail(911, "invalid character");
      return false;
    } else {
      static const char* const kPairs[] = {"<=", ">=", "<>", "!=", "||", "^="};
      std::string op(1, c);
      for (const char* pair : kPairs) {
        // A two-character operator has to stay one token, because Render puts a space between
        // tokens and "< =" would not parse.
        if (s.compare(i, 2, pair) == 0) op = pair;
      }
      out.push_back({Kind::Punct, op});
      i += op.size();
    }
  }
  return true;
}

bool IsWord(const Token& t, const char* word) { return t.kind == Kind::Word && t.text == word; }

/// A marked condition of the outermost WHERE: `outer` gains a LEFT JOIN on `condition`.
struct MarkedCondition {
  std::string table;  // the optional table's name or alias, upper case
  std::vector<Token> tokens;
};

// Joins the tokens with single spaces. It reads t.ddl, which the caller must have set, and appends
// to t.binds; binds maps each name to its parameter number.
std::string Render(const std::vector<Token>& tokens, Translation& t,
                   std::map<std::string, int>& binds) {
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (!out.empty()) out += ' ';
    switch (token.kind) {
      case Kind::Word:
        // Type names are replaced only in DDL. Each continue here moves on to the next token of
        // the for loop and so skips the plain output of the word further down.
        if (t.ddl) {
          if (token.text == "NUMBER") {
            out += "NUMERIC";
            continue;
          }
          if (token.text == "VARCHAR2") {
            out += "VARCHAR";
            continue;
          }
          // An Oracle DATE also carries a time of day to the second, which a PostgreSQL DATE would
          // drop.
          if (token.text == "DATE") {
            out += "TIMESTAMP(0)";
            continue;
          }
          if (token.text == "LONG") {
            // LONG RAW is one type made of two words. Stepping over RAW here keeps it from being
            // printed as a second type.
            if (i + 1 < tokens.size() && IsWord(tokens[i + 1], "RAW")) {
              out += "oracle7_dictionary.long_raw";
              ++i;
            } else {
              out += "oracle7_dictionary.long_text";
            }
            continue;
          }
          if (token.text == "RAW") {
            out += "oracle7_dictionary.raw";
            // The domain has no length: skip "(n)".
            if (i + 3 < tokens.size() && tokens[i + 1].text == "(" && tokens[i + 3].text == ")")
              i += 3;
            continue;
          }
        }
        if (token.text == "SYSDATE") {
          out += "LOCALTIMESTAMP(0)";
          continue;
        }
        if (token.text == "NVL") {
          out += "COALESCE";
          continue;
        }
        out += token.text;
        break;
      case Kind::Quoted:
        out += '"' + Swap(token.text) + '"';
        break;
      case Kind::String:
        // Oracle treats an empty string as NULL while PostgreSQL keeps the two apart, so the
        // literal is written as NULL.
        if (token.text.empty()) {
          out += "NULL";
        } else {
          std::string quoted = "'";
          // Doubles the quotes again that Tokenize collapsed; otherwise a quote in the content
          // would end the literal early.
          for (char c : token.text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
          out += quoted + "'";
        }
        break;
      case Kind::Number:
      case Kind::Punct:
        out += token.text;
        break;
      case Kind::Bind: {
        // A name gets the next number at its first appearance and keeps it afterwards: ":a + :b +
        // :a" gives "$1 + $2 + $1" with t.binds holding A, B. Numbers follow the order of the
        // rewritten tokens, which can differ from the statement as given, so callers must supply
        // values in the order of t.binds.
        auto found = binds.find(token.text);
        if (found == binds.end()) {
          t.binds.push_back(token.text);
          found = binds.emplace(token.text, static_cast<int>(t.binds.size())).first;
        }
        out += "$" + std::to_string(found->second);
        break;
      }
      // RewriteOuterJoins has removed or refused the marks before rendering, so nothing is printed
      // for one.
      case Kind::Mark:
        break;
    }
  }
  return out;
}

/// Depth-0 ranges of the outermost SELECT.
struct Clauses {
  // Zero can mean absent because token 0 is SELECT itself whenever the search runs. rest is the
  // first token after the WHERE conditions, or the token count if nothing follows them.
  std::size_t select = 0, from = 0, where = 0, rest = 0;  // token indexes; 0 for absent
  bool found = false;
};

Clauses FindClauses(const std::vector<Token>& tokens) {
  Clauses c;
  if (tokens.empty() || !IsWord(tokens[0], "SELECT")) return c;
  int depth = 0;
  c.rest = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].text == "(" && tokens[i].kind == Kind::Punct) ++depth;
    if (tokens[i].text == ")" && tokens[i].kind == Kind::Punct) --depth;
    // Anything inside parentheses is passed over, so the FROM or WHERE of a subquery is not taken
    // for the outer one.
    if (depth != 0) continue;
    if (!c.from && IsWord(tokens[i], "FROM"))
      c.from = i;
    else if (c.from && !c.where && IsWord(tokens[i], "WHERE"))
      c.where = i;
    else if (c.from && (IsWord(tokens[i], "GROUP") || IsWord(tokens[i], "ORDER") ||
                        IsWord(tokens[i], "HAVING") || IsWord(tokens[i], "UNION") ||
                        IsWord(tokens[i], "CONNECT") || IsWord(tokens[i], "MINUS") ||
                        IsWord(tokens[i], "INTERSECT"))) {
      if (c.rest == tokens.size()) c.rest = i;
    }
  }
  c.found = c.from != 0;
  return c;
}

/// Turns `SELECT .. FROM a x, b y WHERE x.k = y.k(+) AND ...` into LEFT JOINs. Each FROM item is
/// a name and an optional alias; a marked condition names one optional table (the table of
/// its marked columns) and joins it to the tables before it.
bool RewriteOuterJoins(std::vector<Token>& tokens, Translation& failure) {
  const bool marked = std::any_of(tokens.begin(), tokens.end(),
                                  [](const Token& t) { return t.kind == Kind::Mark; });
  if (!marked) return true;
  const Clauses c = FindClauses(tokens);
  if (!c.found || !c.where) {
    failure = Fail(1416, "two tables cannot be outer-joined to each other");
    return false;
  }
  // A mark anywhere else than the outermost WHERE, or under OR or IN, is refused.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Kind::Mark && (i < c.where || i > c.rest)) {
      failure = Fail(1705, "an outer join is not allowed here");
      return false;
    }
  }
  // FROM items.
  struct Item {
    std::vector<Token> tokens;
    std::string name;  // alias or table name
  };
  std::vector<Item> items;
  {
    Item current;
    int depth = 0;
    for (std::size_t i = c.from + 1; i < c.where; ++i) {
      const Token& t = tokens[i];
      if (t.kind == Kind::Punct && t.text == "(") ++depth;
      if (t.kind == Kind::Punct && t.text == ")") --depth;
      // Only commas outside parentheses separate items; those within a subquery's select list
      // belong to the item.
      if (depth == 0 && t.kind == Kind::Punct && t.text == ",") {
        items.push_back(current);
        current = Item();
        continue;
      }
      current.tokens.push_back(t);
    }
    items.push_back(current);
    for (Item& item : items) {
      if (item.tokens.empty()) {
        failure = Fail(903, "invalid table name");
        return false;
      }
      const Token& last = item.tokens.back();
      // The last token names the item: E for "emp e", EMP for "scott.emp".
      item.name = last.kind == Kind::Quoted ? last.text : last.text;
    }
  }
  // WHERE conditions split at depth-0 AND.
  std::vector<std::vector<Token>> conditions(1);
  {
    int depth = 0;
    for (std::size_t i = c.where + 1; i < c.rest; ++i) {
      const Token& t = tokens[i];
      if (t.kind == Kind::Punct && t.text == "(") ++depth;
      if (t.kind == Kind::Punct && t.text == ")") --depth;
      if (depth == 0 && IsWord(t, "AND")) {
        conditions.emplace_back();
        continue;
      }
      conditions.back().push_back(t);
    }
  }
  std::vector<std::vector<Token>> plain;
  std::map<std::size_t, std::vector<std::vector<Token>>> joins;  // item index -> ON conditions
  for (auto& condition : conditions) {
    std::string optional;
    bool hasMark = false;
    for (std::size_t i = 0; i < condition.size(); ++i) {
      const Token& t = condition[i];
      // An OR outside parentheses does not split conditions, so both its sides are in this one
      // group and a mark on either side is found.
      if (IsWord(t, "OR") || IsWord(t, "IN")) {
        if (std::any_of(condition.begin(), condition.end(),
                        [](const Token& x) { return x.kind == Kind::Mark; })) {
          failure = Fail(1719, "outer join operator (+) not allowed in operand of OR or IN");
          return false;
        }
      }
      if (t.kind != Kind::Mark) continue;
      hasMark = true;
      // The marked column is "name . column" before the mark.
      if (i < 3 || condition[i - 2].text != ".") {
        failure = Fail(918, "column ambiguously defined");
        return false;
      }
      const std::string table = condition[i - 3].text;
      if (!optional.empty() && optional != table) {
        failure = Fail(1468, "a predicate may reference only one outer-joined table");
        return false;
      }
      optional = table;
    }
    if (!hasMark) {
      plain.push_back(condition);
      continue;
    }
    std::size_t index = items.size();
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (Upper(items[k].name) == Upper(optional)) index = k;
    }
    if (index == items.size()) {
      failure = Fail(904, "invalid column name");
      return false;
    }
    std::vector<Token> stripped;
    for (const Token& t : condition) {
      if (t.kind != Kind::Mark) stripped.push_back(t);
    }
    // Several marked conditions on one table collect under its index and end up in a single ON.
    // They must not stay in WHERE, where a test such as y.s(+) = 'A' would discard the rows that
    // found no match.
    joins[index].push_back(stripped);
  }
  // The listed tables that an optional table's conditions name besides itself.
  const auto partnersOf = [&](std::size_t k) {
    const std::string self = Upper(items[k].name);
    std::set<std::string> partners;
    for (const auto& on : joins[k]) {
      for (std::size_t i = 0; i + 1 < on.size(); ++i) {
        if (on[i + 1].text != "." || on[i].kind == Kind::Punct) continue;
        const std::string named = Upper(on[i].text);
        const bool listed = std::any_of(items.begin(), items.end(), [&](const Item& item) {
          return Upper(item.name) == named;
        });
        if (listed && named != self) partners.insert(named);
      }
    }
    return partners;
  };
  for (const auto& entry : joins) {
    if (partnersOf(entry.first).size() > 1) {
      failure = Fail(1417, "a table may be outer joined to at most one other table");
      return false;
    }
  }
  // The FROM list again: the first item that is not optional leads, the others follow as
  // cross joins, each optional one as a LEFT JOIN on its conditions.
  std::vector<Token> from;
  bool first = true;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (joins.count(k)) continue;
    // CROSS JOIN replaces the comma because JOIN binds tighter than a comma in PostgreSQL: after
    // "a, b LEFT JOIN c" the ON clause could not refer to a. The conditions between these tables
    // stay in WHERE.
    if (!first) from.push_back({Kind::Word, "CROSS"}), from.push_back({Kind::Word, "JOIN"});
    first = false;
    from.insert(from.end(), items[k].tokens.begin(), items[k].tokens.end());
  }
  // Each optional table joins once the tables that its conditions name stand before it.
  std::set<std::string> placed;
  for (std::size_t k = 0; k < items.size(); ++k)
    if (!joins.count(k)) placed.insert(Upper(items[k].name));
  std::vector<std::size_t> order;
  // Each pass places at least one table or fails, so the loop ends. For FROM c, b, a with a.k =
  // b.k(+) and b.k = c.k(+), the first pass skips c, as b is not placed, and takes b; the second
  // takes c. Two tables that are each optional to the other never become ready and are refused.
  while (order.size() < joins.size()) {
    bool progressed = false;
    for (const auto& entry : joins) {
      const std::size_t k = entry.first;
      if (std::find(order.begin(), order.end(), k) != order.end()) continue;
      const std::set<std::string> partners = partnersOf(k);
      const bool ready = std::all_of(partners.begin(), partners.end(),
                                     [&](const std::string& named) { return placed.count(named); });
      if (!ready) continue;
      order.push_back(k);
      placed.insert(Upper(items[k].name));
      progressed = true;
    }
    if (!progressed) {
      failure = Fail(1416, "two tables cannot be outer-joined to each other");
      return false;
    }
  }
  for (std::size_t k : order) {
    const std::vector<std::vector<Token>>& ons = joins[k];
    from.push_back({Kind::Word, "LEFT"});
    from.push_back({Kind::Word, "JOIN"});
    from.insert(from.end(), items[k].tokens.begin(), items[k].tokens.end());
    from.push_back({Kind::Word, "ON"});
    for (std::size_t n = 0; n < ons.size(); ++n) {
      if (n) from.push_back({Kind::Word, "AND"});
      from.push_back({Kind::Punct, "("});
      from.insert(from.end(), ons[n].begin(), ons[n].end());
      from.push_back({Kind::Punct, ")"});
    }
  }
  std::vector<Token> out(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(c.from) + 1);
  out.insert(out.end(), from.begin(), from.end());
  // WHERE is written only if an unmarked condition is left. "FROM a x, b y WHERE x.k = y.k(+) AND
  // x.n > 1" becomes "FROM a x LEFT JOIN b y ON (x.k = y.k) WHERE (x.n > 1)"; without the second
  // condition the statement ends after ON.
  if (!plain.empty()) {
    out.push_back({Kind::Word, "WHERE"});
    for (std::size_t n = 0; n < plain.size(); ++n) {
      if (n) out.push_back({Kind::Word, "AND"});
      out.push_back({Kind::Punct, "("});
      out.insert(out.end(), plain[n].begin(), plain[n].end());
      out.push_back({Kind::Punct, ")"});
    }
  }
  out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(c.rest), tokens.end());
  tokens = out;
  return true;
}

}  // namespace

// Runs the steps in a fixed order. The DDL rewrites come before Render, so they match Oracle's
// words, and the types inside them are still converted afterwards.
Translation Translate(const std::string& statement) {
  Translation failure;
  std::vector<Token> tokens;
  if (!Tokenize(statement, tokens, failure)) return failure;
  for (const Token& t : tokens) {
    // This check has to precede RewriteOuterJoins, which adds JOIN words of its own.
    if (IsWord(t, "JOIN")) return Fail(933, "SQL command not properly ended");
  }
  if (!RewriteOuterJoins(tokens, failure)) return failure;
  Translation t;
  if (!tokens.empty() && tokens[0].kind == Kind::Word) {
    const std::string& w = tokens[0].text;
    // ddl is set only when a first token exists, so the blocks below that test it first may read
    // tokens[0].
    t.ddl = w == "CREATE" || w == "ALTER" || w == "DROP" || w == "RENAME" || w == "COMMENT" ||
            w == "GRANT" || w == "REVOKE" || w == "TRUNCATE";
    t.query = w == "SELECT";
  }
  // RENAME a TO b is ALTER TABLE a RENAME TO b.
  if (t.ddl && tokens.size() == 4 && IsWord(tokens[0], "RENAME") && IsWord(tokens[2], "TO")) {
    // The list copies tokens[1] and tokens[3] before the assignment replaces the vector they come
    // from.
    tokens = {{Kind::Word, "ALTER"},  {Kind::Word, "TABLE"}, tokens[1],
              {Kind::Word, "RENAME"}, {Kind::Word, "TO"},    tokens[3]};
  }
  // CREATE [UNIQUE] INDEX owner.name ON ...: PostgreSQL puts an index in its table's schema
  // and takes no schema before its name.
  if (t.ddl && IsWord(tokens[0], "CREATE")) {
    // at is the position of INDEX. In CREATE INDEX own . nm ON it is 1, and erasing tokens 2 and 3
    // drops the owner and the dot; with UNIQUE everything sits one further on.
    const std::size_t at = tokens.size() > 2 && IsWord(tokens[1], "UNIQUE") ? 2 : 1;
    if (tokens.size() > at + 4 && IsWord(tokens[at], "INDEX") &&
        tokens[at + 2].kind == Kind::Punct && tokens[at + 2].text == ".")
      tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                   tokens.begin() + static_cast<std::ptrdiff_t>(at) + 3);
  }
  // ALTER TABLE t MODIFY (c NULL) or (c NOT NULL) changes the column's nullability; the
  // stand-in knows no other MODIFY.
  if (t.ddl && tokens.size() > 5 && IsWord(tokens[0], "ALTER") && IsWord(tokens[1], "TABLE")) {
    for (std::size_t i = 2; i + 2 < tokens.size(); ++i) {
      if (!IsWord(tokens[i], "MODIFY") || tokens[i + 1].text != "(") continue;
      // rest is what follows the column name. For MODIFY ( c NOT NULL ) it is NOT, NULL and the
      // closing parenthesis, giving ALTER COLUMN c SET NOT NULL. The exact sizes tested below turn
      // away a type, a default or a second column.
      const std::vector<Token> rest(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 3,
                                    tokens.end());
      std::vector<Token> out(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(i));
      out.push_back({Kind::Word, "ALTER"});
      out.push_back({Kind::Word, "COLUMN"});
      out.push_back(tokens[i + 2]);
      if (rest.size() == 2 && IsWord(rest[0], "NULL") && rest[1].text == ")") {
        out.push_back({Kind::Word, "DROP"});
      } else if (rest.size() == 3 && IsWord(rest[0], "NOT") && IsWord(rest[1], "NULL") &&
                 rest[2].text == ")") {
        out.push_back({Kind::Word, "SET"});
      } else {
        return Fail(1735, "stand-in: MODIFY of anything but NULL or NOT NULL");
      }
      out.push_back({Kind::Word, "NOT"});
      out.push_back({Kind::Word, "NULL"});
      tokens = out;
      break;
    }
  }
  // ALTER TABLE t ADD (a ..., b ...) is one ADD per column.
  if (t.ddl && tokens.size() > 5 && IsWord(tokens[0], "ALTER") && IsWord(tokens[1], "TABLE")) {
    for (std::size_t i = 2; i + 1 < tokens.size(); ++i) {
      if (!IsWord(tokens[i], "ADD") || tokens[i + 1].text != "(" || tokens.back().text != ")")
        continue;
      std::vector<Token> out(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      int depth = 0;
      // Starts after the opening parenthesis and stops before the last token, which drops the
      // outer pair. "ADD (a NUMBER(3,1), b DATE)" becomes "ADD a NUMBER(3,1), ADD b DATE": the
      // comma in (3,1) is at depth 1 and gets no ADD.
      for (std::size_t k = i + 2; k + 1 < tokens.size(); ++k) {
        const Token& token = tokens[k];
        if (token.kind == Kind::Punct && token.text == "(") ++depth;
        if (token.kind == Kind::Punct && token.text == ")") --depth;
        out.push_back(token);
        if (depth == 0 && token.kind == Kind::Punct && token.text == ",")
          out.push_back({Kind::Word, "ADD"});
      }
      tokens = out;
      break;
    }
  }
  // The map lives for one call, so numbering starts at $1 for each statement.
  std::map<std::string, int> binds;
  t.text = Render(tokens, t, binds);
  return t;
}

}  // namespace standin
