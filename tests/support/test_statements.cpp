// The test source's reading of the structure statements that the engine writes itself. It is
// deliberately strict: a statement of these kinds that is not well formed fails, as it would
// on a server.

#include <algorithm>
#include <cctype>
#include <optional>

#include "kyr/engine/meta_data.h"
#include "kyr/engine/relation.h"
#include "support/test_driver_parts.h"

namespace kyr::test::detail {
namespace {

// Reads a structure statement and carries it out on the catalog that `TheTestSource` holds.
// `ApplyStatement` turns the whole text into tokens through a `Reader`, looks at the leading words
// and hands the same `Reader` to the function for that kind of statement, which reads on from
// there. Table names are completed from the connection before they are looked up. Syntax and names
// are checked before the catalog changes, so a refused statement leaves its tables and relations
// as they were. Statements of other kinds succeed without a change.
struct Token {
  enum Kind { Word, Name, Punctuation, End } kind = End;
  std::string text;
  std::size_t at = 0;  ///< where the token starts in the statement
};

// Sets `ok` to false for a quoted name that is not closed and otherwise leaves it alone, so the
// caller has to start it as true. In that case the list ends without an `End` token and may even
// be empty.
std::vector<Token> Tokenize(const std::string& text, bool& ok) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '"') {
      Token token{Token::Name, {}, i};
      for (++i;; ++i) {
        if (i >= text.size()) {
          ok = false;
          return tokens;
        }
        if (text[i] == '"') {
          // A doubled quote stands for one quote inside the name: "a""b" is read as the single
          // name a"b.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            token.text.push_back('"');
            ++i;
            continue;
          }
          // The `break` skips the loop's own `++i`, so the closing quote has to be passed here;
          // otherwise it would open another name.
          ++i;
          break;
        }
        token.text.push_back(text[i]);
      }
      tokens.push_back(token);
    } else if (std::isalnum(c) || c == '_') {
      Token token{Token::Word, {}, i};
      while (i < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        token.text.push_back(text[i++]);
      tokens.push_back(token);
    } else {
      tokens.push_back({Token::Punctuation, std::string(1, text[i]), i});
      ++i;
    }
  }
  tokens.push_back({Token::End, {}, text.size()});
  return tokens;
}

/// Whether the source's catalog or schema usage (metadata information) has "in statements".
bool UsedInStatements(const TestSource& source, MetaInfo information) {
  const auto found = source.infos.find(static_cast<std::int16_t>(information));
  return found != source.infos.end() && (found->second.getINT16() & 0x01) != 0;
}

/// A table name as the server understands it from a user of this connection: the user's
/// schema and the current catalog complete what the name leaves out, where the source uses
/// them.
std::string Complete(const TestSource& source, const KyrConnection& connection,
                     const std::string& name) {
  // A name that is a key already is taken as written, before schema and catalog come into play.
  if (source.tables.contains(name)) return name;
  const bool schemas = UsedInStatements(source, MetaInfo::SchemaUsage);
  const bool catalogs = UsedInStatements(source, MetaInfo::CatalogUsage);
  std::string full = name;
  const auto parts = GetTokenCount(full, '.');
  // The schema goes in front first, because the count for the catalog below includes it. For user
  // U and current catalog C, with both in use and '.' as separator, T becomes U.T and then C.U.T,
  // while with catalogs alone it becomes C.T.
  if (schemas && parts == 1 && !connection.GetUser().empty())
    full = connection.GetUser() + '.' + full;
  if (catalogs && GetTokenCount(full, '.') < (schemas ? 3u : 2u) &&
      !connection.GetCurrentCatalog().empty())
    full = connection.GetCurrentCatalog() + source.catalogSeparator + full;
  return full;
}

// Walks through the tokens with one position. `Word` and `Punctuation` try a token and leave the
// position alone when it does not match, while the `Expect` forms and `Name` record a mismatch in
// `ok_`, which no method sets back to true. Callers can therefore read several parts in a row and
// check once at the end.
class Reader {
 public:
  explicit Reader(const std::string& text) : tokens_(Tokenize(text, ok_)) {}

  bool ok() const { return ok_; }
  // False after an earlier mismatch too, so one test of `AtEnd` covers both a malformed part and
  // leftover text.
  bool AtEnd() const { return ok_ && Peek().kind == Token::End; }
  std::size_t Where() const { return Peek().at; }

  /// Takes the word when it comes next.
  bool Word(const char* word) {
    // Keywords match in any case, but a quoted name is another kind of token: "ADD" in quotes is
    // not taken for the word.
    if (Peek().kind != Token::Word || !EqualsIgnoreCase(Peek().text, word)) return false;
    ++next_;
    return true;
  }
  void Expect(const char* word) {
    if (!Word(word)) ok_ = false;
  }
  bool Punctuation(char c) {
    if (Peek().kind != Token::Punctuation || Peek().text[0] != c) return false;
    ++next_;
    return true;
  }
  void ExpectPunctuation(char c) {
    if (!Punctuation(c)) ok_ = false;
  }
  std::string Name() {
    if (Peek().kind != Token::Name) {
      ok_ = false;
      return {};
    }
    return tokens_[next_++].text;
  }
  /// Names joined by '.' or the catalog separator, as the catalog keys them.
  std::string TableName(const TestSource& source, const KyrConnection& connection) {
    return Complete(source, connection, TableName(source.catalogSeparator));
  }
  std::string TableName(char separator) {
    std::string name = Name();
    for (;;) {
      if (Punctuation('.')) {
        name += '.' + Name();
      } else if (separator != '.' && Punctuation(separator)) {
        name += separator + Name();
      } else {
        return name;
      }
    }
  }
  /// "(" name {"," name} ")".
  std::vector<std::string> NameList() {
    std::vector<std::string> names;
    ExpectPunctuation('(');
    // At least one name is required, so () fails. Testing `ok_` first ends the list at the first
    // bad name.
    do names.push_back(Name());
    while (ok_ && Punctuation(','));
    ExpectPunctuation(')');
    return names;
  }

 private:
  const Token& Peek() const { return tokens_[std::min(next_, tokens_.size() - 1)]; }

  // Declared before `tokens_` because members are initialized in this order: `Tokenize` writes to
  // `ok_` while `tokens_` is built, and a later initializer would set it back to true.
  bool ok_ = true;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

bool Refuse(KyrStatus& status, const char* state, const std::string& message) {
  status.Set(KyrStatusCode::Error, state, "[test source] " + message, 0, {});
  return false;
}

bool SyntaxError(KyrStatus& status, const std::string& statement, std::size_t at) {
  return Refuse(status, "42000", "syntax error at " + std::to_string(at) + " in: " + statement);
}

TestColumn* FindColumn(TestTableDefinition& table, const std::string& name) {
  const auto found = std::find_if(table.columns.begin(), table.columns.end(),
                                  [&](const TestColumn& column) { return column.name == name; });
  return found == table.columns.end() ? nullptr : &*found;
}

// Counts up before use, so the first name is SYS_1. `TestSqlTable::CreateImpl` draws on the same
// counter for its primary keys.
std::string SourceName(TestSource& source) {
  return "SYS_" + std::to_string(++source.constraintsNamed);
}

std::optional<std::uint16_t> ReadRuleAction(Reader& reader) {
  if (reader.Word("CASCADE")) return RelationRule::Cascade;
  if (reader.Word("RESTRICT")) return RelationRule::Restrict;
  if (reader.Word("NO")) {
    // When ACTION is missing the rule is still returned, and the failure recorded in the reader
    // makes the caller's `AtEnd` check refuse the statement.
    reader.Expect("ACTION");
    return RelationRule::Restrict;
  }
  if (reader.Word("SET")) {
    if (reader.Word("NULL")) return RelationRule::SetNull;
    if (reader.Word("DEFAULT")) return RelationRule::SetDefault;
  }
  return std::nullopt;
}

bool AddForeignKey(TestSource& source, const KyrConnection& connection,
                   const std::string& statement, Reader& reader, const std::string& table,
                   std::string name, KyrStatus& status) {
  TestRelationDefinition relation;
  relation.referencingTable = table;
  reader.Expect("KEY");
  const std::vector<std::string> columns = reader.NameList();
  reader.Expect("REFERENCES");
  relation.referencedTable = reader.TableName(source, connection);
  const std::vector<std::string> related = reader.NameList();
  // The clauses may come in either order or not at all; a rule not given stays 0, and of two
  // clauses for the same rule the later one counts.
  while (reader.ok() && reader.Word("ON")) {
    const bool update = reader.Word("UPDATE");
    if (!update) reader.Expect("DELETE");
    const std::optional<std::uint16_t> action = ReadRuleAction(reader);
    if (!action) return SyntaxError(status, statement, reader.Where());
    (update ? relation.updateRule : relation.deleteRule) = *action;
  }
  if (!reader.AtEnd()) return SyntaxError(status, statement, reader.Where());
  const auto referencing = source.tables.find(table);
  const auto referenced = source.tables.find(relation.referencedTable);
  if (referencing == source.tables.end() || referenced == source.tables.end())
    return Refuse(status, "S0002", "no such table in: " + statement);
  if (columns.size() != related.size())
    return Refuse(status, "42000", "column counts differ in: " + statement);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!FindColumn(referencing->second, columns[i]) || !FindColumn(referenced->second, related[i]))
      return Refuse(status, "S0022", "no such column in: " + statement);
    relation.columns.emplace_back(columns[i], related[i]);
  }
  // Drawn after the checks above, so a statement they refuse uses up no number.
  if (name.empty()) name = SourceName(source);
  if (source.FindRelation(name)) return Refuse(status, "42000", "constraint exists: " + name);
  relation.name = name;
  source.relations.push_back(relation);
  return true;
}

bool AddPrimaryKey(TestSource& source, const std::string& statement, Reader& reader,
                   const std::string& table, std::string name, KyrStatus& status) {
  reader.Expect("KEY");
  const std::vector<std::string> columns = reader.NameList();
  if (!reader.AtEnd()) return SyntaxError(status, statement, reader.Where());
  const auto found = source.tables.find(table);
  if (found == source.tables.end()) return Refuse(status, "S0002", "no such table: " + table);
  TestTableDefinition& definition = found->second;
  if (!definition.primaryKey.empty())
    return Refuse(status, "42000", "the table has a primary key: " + table);
  // The whole list is checked before the first flag is set, so an unknown column cannot leave half
  // a key behind. It also means that `FindColumn` in the loop below does not return null.
  for (const std::string& column : columns)
    if (!FindColumn(definition, column))
      return Refuse(status, "S0022", "no such column: " + column);
  for (const std::string& column : columns)
    FindColumn(definition, column)->flags.Set({ColumnFlag::Key, ColumnFlag::PrimaryKey});
  definition.primaryKey = name.empty() ? SourceName(source) : name;
  return true;
}

bool DropConstraint(TestSource& source, const std::string& statement, Reader& reader,
                    const std::string& table, KyrStatus& status) {
  const std::string name = reader.Name();
  if (!reader.AtEnd()) return SyntaxError(status, statement, reader.Where());
  const auto found = source.tables.find(table);
  if (found == source.tables.end()) return Refuse(status, "S0002", "no such table: " + table);
  // A table without a primary key stores an empty name, so an empty name in the statement must not
  // match it.
  if (!name.empty() && found->second.primaryKey == name) {
    for (TestColumn& column : found->second.columns)
      column.flags.Clear({ColumnFlag::Key, ColumnFlag::PrimaryKey});
    found->second.primaryKey.clear();
    return true;
  }
  const auto relation =
      std::find_if(source.relations.begin(), source.relations.end(),
                   [&](const auto& r) { return r.name == name && r.referencingTable == table; });
  if (relation == source.relations.end())
    return Refuse(status, "S0002", "no such constraint: " + name);
  source.relations.erase(relation);
  return true;
}

bool AlterTable(TestSource& source, const KyrConnection& connection, const std::string& statement,
                Reader& reader, KyrStatus& status) {
  const std::string table = reader.TableName(source, connection);
  if (!reader.ok()) return SyntaxError(status, statement, reader.Where());
  if (reader.Word("DROP")) {
    if (!reader.Word("CONSTRAINT")) return true;  // a column: the driver's to carry out
    return DropConstraint(source, statement, reader, table, status);
  }
  if (!reader.Word("ADD")) return true;
  std::string name;
  if (reader.Word("CONSTRAINT")) {
    name = reader.Name();
    if (!reader.ok()) return SyntaxError(status, statement, reader.Where());
  }
  if (reader.Word("FOREIGN"))
    return AddForeignKey(source, connection, statement, reader, table, name, status);
  if (reader.Word("PRIMARY")) return AddPrimaryKey(source, statement, reader, table, name, status);
  // A constraint name must be followed by a key; without this test a named ADD of another sort
  // would pass as adding columns.
  if (!name.empty()) return SyntaxError(status, statement, reader.Where());
  return true;  // columns: the driver's to carry out
}

bool CreateView(TestSource& source, const KyrConnection& connection, const std::string& statement,
                Reader& reader, KyrStatus& status) {
  const std::string name = reader.TableName(source, connection);
  // Taken before `Expect` consumes the word, so it marks where AS starts and `queryAt + 2` where
  // it ends. In CREATE VIEW "V" AS SELECT 1 it is 16, the search from 18 finds 19, and the
  // definition is SELECT 1.
  const std::size_t queryAt = reader.Where();
  reader.Expect("AS");
  // Something has to follow AS; otherwise the search below would find nothing and `substr` would
  // throw.
  if (!reader.ok() || reader.AtEnd()) return SyntaxError(status, statement, reader.Where());
  if (source.tables.contains(name)) return Refuse(status, "S0001", "exists already: " + name);
  TestTableDefinition view;
  view.view = true;
  view.definition = statement.substr(statement.find_first_not_of(' ', queryAt + 2));
  const auto result = source.results.find(view.definition);
  if (result != source.results.end()) view.columns = result->second;
  source.tables[name] = view;
  return true;
}

bool DropView(TestSource& source, const KyrConnection& connection, const std::string& statement,
              Reader& reader, KyrStatus& status) {
  const std::string name = reader.TableName(source, connection);
  if (!reader.AtEnd()) return SyntaxError(status, statement, reader.Where());
  const auto found = source.tables.find(name);
  if (found == source.tables.end() || !found->second.view)
    return Refuse(status, "S0002", "no such view: " + name);
  source.tables.erase(found);
  return true;
}

}  // namespace

bool ApplyStatement(const std::string& statement, const KyrConnection& connection,
                    KyrStatus& status) {
  TestSource& source = TheTestSource();
  Reader reader(statement);
  // An unclosed quote fails a statement of any kind. This has to come before the first `Word`,
  // because such a token list may have no element to look at.
  if (!reader.ok()) return SyntaxError(status, statement, 0);
  if (reader.Word("CREATE")) {
    return reader.Word("VIEW") ? CreateView(source, connection, statement, reader, status) : true;
  }
  if (reader.Word("DROP")) {
    return reader.Word("VIEW") ? DropView(source, connection, statement, reader, status) : true;
  }
  if (reader.Word("ALTER") && reader.Word("TABLE")) {
    return AlterTable(source, connection, statement, reader, status);
  }
  return true;
}

}  // namespace kyr::test::detail
